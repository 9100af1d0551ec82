/*
 * Records the message boxes a thread shows and closes each one so the thread is not left blocked.
 * CBoxesOfThisThread hooks its own thread's window procedures. When a "#32770" dialog returns from
 * WM_INITDIALOG, a one-shot timer lets ReadAndClose read and dismiss it from inside the box's
 * modal loop, adding it to the watcher held in the Boxes() slot. Watchers nest: each keeps the one
 * it displaced, and Stop puts that one back. WatchBox and WatchBoxesUntil do the same job from
 * another thread by waiting for a dialog.
 */
#include "tests/support/message_box_watch.h"

#include "host/thread_slot_win.h"

namespace window_probe {

namespace {

const UINT_PTR kReadTimer = 0x4C42;  // on the box, which sets none of its own
const UINT kReadAfterMs = 20;

const CThreadSlot<CBoxesOfThisThread>& Boxes() { return CThreadSlot<CBoxesOfThisThread>::Instance(); }

// What a box shows, and its icon.
SeenBox Read(HWND box) {
    SeenBox seen;
    seen.found = true;
    seen.info = ReadDialog(box);
    for (const ChildInfo& child : seen.info.children)
        if (_stricmp(child.className.c_str(), "Static") == 0 && (child.style & SS_TYPEMASK) == SS_ICON)
            seen.icon = reinterpret_cast<HICON>(SendMessageA(child.window, STM_GETICON, 0, 0));
    return seen;
}

// Presses the box's OK button; false when it has none.
bool PressOk(const SeenBox& seen) {
    for (const ChildInfo* button : seen.info.VisibleOfClass("Button"))
        if (button->text == "OK") {
            SendMessageA(button->window, BM_CLICK, 0, 0);
            return true;
        }
    return false;
}

}  // namespace

// outer_ is read from the slot before Set replaces it, so Stop can restore the enclosing watcher.
CBoxesOfThisThread::CBoxesOfThisThread() : outer_(Boxes().Get()) {
    hook_ = SetWindowsHookExA(WH_CALLWNDPROCRET, &Hook, nullptr, GetCurrentThreadId());
    Boxes().Set(this);
}

CBoxesOfThisThread::~CBoxesOfThisThread() { Stop(); }

std::vector<SeenBox> CBoxesOfThisThread::Stop() {
    if (hook_ != nullptr) {
        UnhookWindowsHookEx(hook_);
        hook_ = nullptr;
        // This is guarded by hook_, so a second Stop, such as the destructor after an explicit
        // call, does not restore the slot again.
        Boxes().Set(outer_);
    }
    // Closed by OK once the box's loop has ended on the press.
    for (SeenBox& seen : boxes_) seen.closedByOk = seen.closedByOk && !IsWindow(seen.info.window);
    return boxes_;
}

// Once the box is laid out, it is read as soon as its loop runs: shown then.
LRESULT CALLBACK CBoxesOfThisThread::Hook(int code, WPARAM wParam, LPARAM lParam) {
    const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && Boxes().Get() != nullptr && call->message == WM_INITDIALOG) {
        char name[16] = {};
        GetClassNameA(call->hwnd, name, sizeof name);
        if (lstrcmpA(name, "#32770") == 0) SetTimer(call->hwnd, kReadTimer, kReadAfterMs, &ReadAndClose);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK CBoxesOfThisThread::ReadAndClose(HWND box, UINT, UINT_PTR timer, DWORD) {
    // The timer is killed first so each box is read only once.
    KillTimer(box, timer);
    CBoxesOfThisThread* boxes = Boxes().Get();
    // A box whose timer fires after Stop is neither read nor closed.
    if (boxes == nullptr) return;
    SeenBox seen = Read(box);
    seen.closedByOk = PressOk(seen);
    // With no OK button, a posted IDOK command still ends the loop, and closedByOk stays false.
    if (!seen.closedByOk) PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    boxes->boxes_.push_back(seen);
}

void WatchBox(SeenBox& seen, DWORD timeoutMs) {
    HWND box = WaitForDialog(timeoutMs);
    if (!box) return;
    seen = Read(box);
    PressOk(seen);
    seen.closedByOk = WaitForClose(box, 10000);
    // closedByOk is true only when the box closed within ten seconds of the press; otherwise IDOK
    // is posted and the second wait's result is dropped.
    if (!seen.closedByOk) {
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        WaitForClose(box, 10000);
    }
}

std::vector<SeenBox> WatchBoxesUntil(const std::atomic<bool>& done) {
    std::vector<SeenBox> boxes;
    while (!done) {
        SeenBox seen;
        // Short 50 ms waits keep done checked between boxes, and a fresh SeenBox each round leaves
        // found false when no box appeared.
        WatchBox(seen, 50);
        if (seen.found) boxes.push_back(seen);
    }
    return boxes;
}

std::string MessageText(const DialogInfo& info) {
    std::string text;
    int count = 0;
    for (const ChildInfo* child : info.VisibleOfClass("Static")) {
        if ((child->style & SS_TYPEMASK) == SS_ICON) continue;
        if (child->text.empty()) continue;
        text = child->text;
        ++count;
    }
    // One message static gives its text; two give "<2 texts>", and none gives "<0 texts>".
    return count == 1 ? text : "<" + std::to_string(count) + " texts>";
}

}  // namespace window_probe
