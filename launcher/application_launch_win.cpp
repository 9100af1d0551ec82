// The application's process: started on the job and waited for. The host's
// thread keeps answering the system meanwhile but takes no user input, as
// under a task-modal message box.
#include <windows.h>

#include <vector>

#include "common/result_codes.h"
#include "common/text.h"
#include "launcher/application_launch.h"

namespace {

const DWORD kWaitSlice = 100;  // ms
// A window that never validates its paint would keep the queue full for
// ever; after this many messages the process is looked at again.
const int kMessagesPerRound = 256;

// The calling thread's enabled top-level windows, disabled for the object's
// life; the window that had the focus gets it back.
class CDisabledThreadWindows {
public:
    CDisabledThreadWindows() : focus_(GetFocus()) {
        EnumThreadWindows(GetCurrentThreadId(), &Disable, reinterpret_cast<LPARAM>(this));
    }
    ~CDisabledThreadWindows() {
        for (auto window = windows_.rbegin(); window != windows_.rend(); ++window)
            if (IsWindow(*window)) EnableWindow(*window, TRUE);
        if (focus_ != nullptr && IsWindow(focus_)) SetFocus(focus_);
    }
    CDisabledThreadWindows(const CDisabledThreadWindows&) = delete;
    CDisabledThreadWindows& operator=(const CDisabledThreadWindows&) = delete;

private:
    static BOOL CALLBACK Disable(HWND window, LPARAM self) {
        if (!IsWindowEnabled(window)) return TRUE;
        // Only a window on the list is disabled, so that none stays so; no
        // exception may cross the system's frames.
        try {
            reinterpret_cast<CDisabledThreadWindows*>(self)->windows_.push_back(window);
        } catch (...) {
            return FALSE;
        }
        EnableWindow(window, FALSE);
        return TRUE;
    }

    HWND focus_;
    std::vector<HWND> windows_;
};

// Dispatches what is queued. A WM_QUIT belongs to the host's own loop: it
// is kept and posted again after the wait.
void PumpMessages(bool& quit, int& quitCode) {
    MSG message;
    for (int count = 0; count < kMessagesPerRound && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++count) {
        if (message.message == WM_QUIT) {
            quit = true;
            quitCode = static_cast<int>(message.wParam);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// True once the process has exited; false when the wait failed.
bool WaitPumping(HANDLE process) {
    const CDisabledThreadWindows disabled;
    bool quit = false;
    int quitCode = 0;
    bool exited = false;
    for (;;) {
        PumpMessages(quit, quitCode);
        const DWORD state = MsgWaitForMultipleObjects(1, &process, FALSE, kWaitSlice, QS_ALLINPUT);
        if (state == WAIT_OBJECT_0) {
            exited = true;
            break;
        }
        if (state != WAIT_OBJECT_0 + 1 && state != WAIT_TIMEOUT) break;
    }
    if (quit) PostQuitMessage(quitCode);
    return exited;
}

}  // namespace

int16_t LaunchApplication(const std::string& jobFile, bool wait) {
    int16_t code = result::kLaunchFailed;
    std::string folder;
    if (!FindApplicationFolder(folder)) return code;
    char commandLine[kCommandLineSize];
    if (!BuildCommandLine(folder, jobFile, commandLine, sizeof commandLine)) return code;

    STARTUPINFOA startup;
    FillBytes(&startup, sizeof startup, 0);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    FillBytes(&process, sizeof process, 0);
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                        &startup, &process))
        return code;

    if (!wait || WaitPumping(process.hProcess)) code = result::kSuccess;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
}
