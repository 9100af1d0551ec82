/*
 * Closes a plug-in's modal dialog unattended: the constructor, on the thread that will show the
 * dialog, starts a watcher thread that polls that thread's top-level windows every kPollMs for a
 * visible standard dialog, records what it shows into the caller's DialogSeen and then posts an OK
 * click. The destructor signals the stop event and joins the watcher, so seen is complete only
 * once the watch is destroyed.
 */
#include "tools/hostsim/dialog_watch.h"

#include "tools/hostsim/host_simulator.h"

namespace hostsim {

namespace {

const DWORD kPollMs = 50;

// With a time limit: the dialog's thread may stop serving messages at any moment.
std::string WindowText(HWND window) {
    char text[1024] = {};
    DWORD_PTR copied = 0;
    // If the window does not answer within 1000 ms, text stays empty.
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 1000, &copied);
    text[sizeof text - 1] = 0;
    return text;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    if (IsWindowVisible(window) && lstrcmpA(name, "#32770") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK AddChildText(HWND child, LPARAM texts) {
    reinterpret_cast<std::vector<std::string>*>(texts)->push_back(WindowText(child));
    return TRUE;
}

}  // namespace

DialogWatch::DialogWatch(int closeAfterMs, DialogSeen* seen)
    : threadId_(GetCurrentThreadId()), closeAfterMs_(closeAfterMs), seen_(seen) {
    *seen_ = DialogSeen();
    // A negative delay only resets seen; no thread is started and the destructor has nothing to
    // join.
    if (closeAfterMs_ < 0) return;
    stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &DialogWatch::Run, this, 0, nullptr);
}

DialogWatch::~DialogWatch() {
    if (thread_) {
        SetEvent(stop_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    if (stop_) CloseHandle(stop_);
}

DWORD WINAPI DialogWatch::Run(void* self) {
    static_cast<DialogWatch*>(self)->Watch();
    return 0;
}

void DialogWatch::Watch() {
    HWND dialog = nullptr;
    while (dialog == nullptr) {
        if (WaitForSingleObject(stop_, kPollMs) == WAIT_OBJECT_0) return;
        EnumThreadWindows(threadId_, FindDialog, reinterpret_cast<LPARAM>(&dialog));
    }
    // Let the dialog finish its initialisation before reading it.
    if (WaitForSingleObject(stop_, kPollMs) == WAIT_OBJECT_0) return;
    seen_->shown = true;
    seen_->title = WindowText(dialog);
    EnumChildWindows(dialog, AddChildText, reinterpret_cast<LPARAM>(&seen_->texts));
    GetWindowRect(dialog, &seen_->rect);
    seen_->owner = GetWindow(dialog, GW_OWNER);
    // The interval already waited above is subtracted: closeAfterMs 1000 waits 950 ms more,
    // anything up to 50 posts the click at once.
    const DWORD wait = DWORD(closeAfterMs_) > kPollMs ? DWORD(closeAfterMs_) - kPollMs : 0;
    if (WaitForSingleObject(stop_, wait) == WAIT_OBJECT_0) return;
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

}  // namespace hostsim
