// Reading and closing the message boxes a call shows, from a helper thread
// (window_probe::CHelperThread) while the calling thread sits in the box.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/support/window_probe.h"

namespace window_probe {

// What a helper thread saw of a message box before pressing its OK button.
struct SeenBox {
    bool found = false;
    DialogInfo info;
    HICON icon = nullptr;
    bool closedByOk = false;
};

// Waits up to timeoutMs for a message box, reads it and presses OK (or
// closes it anyway, so that the calling thread never stays blocked).
void WatchBox(SeenBox& seen, DWORD timeoutMs);

// Every message box shown until `done` is set, each read and closed.
std::vector<SeenBox> WatchBoxesUntil(const std::atomic<bool>& done);

// Every message box this thread shows while the object lives, read and
// closed from inside the box's own modal loop: no second thread, which
// 32-bit Wine under qemu does not run reliably. A box of another thread
// goes unseen.
class CBoxesOfThisThread {
public:
    CBoxesOfThisThread();
    ~CBoxesOfThisThread();
    // Stops watching and hands over what was seen, in order.
    std::vector<SeenBox> Stop();
    CBoxesOfThisThread(const CBoxesOfThisThread&) = delete;
    CBoxesOfThisThread& operator=(const CBoxesOfThisThread&) = delete;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    static void CALLBACK ReadAndClose(HWND box, UINT message, UINT_PTR timer, DWORD time);

    HHOOK hook_ = nullptr;
    CBoxesOfThisThread* outer_ = nullptr;
    std::vector<SeenBox> boxes_;
};

// The message text: the one visible static that is not an icon, or a
// "<n texts>" note when there is not exactly one.
std::string MessageText(const DialogInfo& info);

}  // namespace window_probe
