// Watches a thread for the modal dialog a plug-in shows, notes what it
// shows and presses OK after a while, so that About runs unattended.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace hostsim {

struct DialogSeen;

class DialogWatch {
public:
    // Watches the calling thread; closeAfterMs counts from the dialog's appearance.
    DialogWatch(int closeAfterMs, DialogSeen* seen);
    ~DialogWatch();  // stops watching
    DialogWatch(const DialogWatch&) = delete;
    DialogWatch& operator=(const DialogWatch&) = delete;

private:
    static DWORD WINAPI Run(void* self);
    void Watch();

    DWORD threadId_;
    int closeAfterMs_;
    DialogSeen* seen_;
    HANDLE stop_ = nullptr;
    HANDLE thread_ = nullptr;
};

}  // namespace hostsim
