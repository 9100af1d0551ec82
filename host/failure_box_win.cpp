#include <windows.h>

#include <string>
#include <vector>

#include "host/about_dialog.h"
#include "host/failure_box.h"
#include "host/failure_message.h"
#include "host/thread_slot_win.h"
#include "resources/resource_ids.h"

namespace {

// The plug-in's text is in the ANSI code page; the box shows it in full
// whatever that page is.
std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::vector<wchar_t> wide(static_cast<size_t>(length));
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return std::wstring(wide.data(), wide.size());
}

// The box is placed once the system has laid it out (its dialog procedure
// has answered WM_INITDIALOG), before it is shown. A box shown from inside
// this one (a nested call) has a placement of its own.
struct CBoxPlacement {
    HHOOK hook = nullptr;
    HWND over = nullptr;
    bool inFront = false;
    bool placed = false;
    CBoxPlacement* outer = nullptr;
};
const CThreadSlot<CBoxPlacement>& Placement() { return CThreadSlot<CBoxPlacement>::Instance(); }

LRESULT CALLBACK PlaceBox(int code, WPARAM wParam, LPARAM lParam) {
    CBoxPlacement* placement = Placement().Get();
    if (placement == nullptr) return CallNextHookEx(nullptr, code, wParam, lParam);
    const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && call != nullptr && call->message == WM_INITDIALOG && !placement->placed) {
        char className[16] = {};
        GetClassNameA(call->hwnd, className, sizeof className);
        if (lstrcmpA(className, "#32770") == 0) {
            placement->placed = true;
            CenterDialogOver(call->hwnd, placement->over);
            // What MB_TOPMOST asks for, which not every system honours.
            if (placement->inFront)
                SetWindowPos(call->hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
    return CallNextHookEx(placement->hook, code, wParam, lParam);
}

// A box on this thread whose hook goes when the box does.
class CPlacedBox {
public:
    CPlacedBox(HWND over, bool inFront) {
        placement_.over = over;
        placement_.inFront = inFront;
        placement_.outer = Placement().Get();
        placement_.hook = SetWindowsHookExW(WH_CALLWNDPROCRET, &PlaceBox, nullptr, GetCurrentThreadId());
        Placement().Set(&placement_);
    }
    ~CPlacedBox() {
        Placement().Set(placement_.outer);
        if (placement_.hook != nullptr) UnhookWindowsHookEx(placement_.hook);
    }
    CPlacedBox(const CPlacedBox&) = delete;
    CPlacedBox& operator=(const CPlacedBox&) = delete;

private:
    CBoxPlacement placement_;
};

}  // namespace

bool ShowFailureBox(intptr_t ownerWindow, const CFailure& failure) {
    std::string clause;
    if (!LoadFailureClause(failure, clause)) return false;
    const std::wstring text = Widen(LoadTableString(LUMIVANE_FAILURE_BOX_OPENING_ID) + clause);
    const std::wstring caption = Widen(LoadTableString(LUMIVANE_FAILURE_BOX_CAPTION_ID));
    if (text.empty() || caption.empty()) return false;
    HWND over = reinterpret_cast<HWND>(ownerWindow);
    if (over != nullptr && !IsWindow(over)) over = nullptr;
    // An owner is disabled by a message sent to its thread: a host that
    // calls from a worker while its window's thread waits, answering
    // nothing, would never get this call back. Such a window only places
    // the box, which has no owner then and goes in front of everything.
    const bool ownable = over != nullptr && GetWindowThreadProcessId(over, nullptr) == GetCurrentThreadId();
    HWND owner = ownable ? over : nullptr;
    // Without an owner, the thread's windows still wait for the answer.
    const bool inFront = over != nullptr && !ownable;
    UINT style = MB_OK | MB_ICONERROR;
    if (owner == nullptr) style |= MB_TASKMODAL;
    if (inFront) style |= MB_SETFOREGROUND | MB_TOPMOST;
    const CPlacedBox placed(over, inFront);
    return MessageBoxW(owner, text.c_str(), caption.c_str(), style) != 0;
}
