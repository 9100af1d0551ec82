// The application's process: started on the job and waited for. The host's
// thread keeps answering the system meanwhile but takes no user input, as
// under a task-modal message box.
#include <windows.h>

#include <vector>

#include "common/result_codes.h"
#include "common/text.h"
#include "launcher/application_launch.h"
#include "launcher/application_record.h"
#include "workspace/paths.h"

namespace {

const DWORD kWaitSlice = 100;  // ms
// A window that never validates its paint would keep the queue full for
// ever; after this many messages the process is looked at again.
const int kMessagesPerRound = 256;

bool IsThreadWindow(HWND window) {
    return window != nullptr && IsWindow(window) && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

BOOL CALLBACK NoteWindow(HWND, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}

// Top-level windows, or message-only ones (which EnumThreadWindows does not
// list: a COM apartment's, say), whose senders would hang on a thread that
// only blocks.
bool ThreadHasWindows() {
    bool found = false;
    EnumThreadWindows(GetCurrentThreadId(), &NoteWindow, reinterpret_cast<LPARAM>(&found));
    for (HWND window = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); !found && window != nullptr;
         window = FindWindowExA(HWND_MESSAGE, window, nullptr, nullptr))
        found = GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
    return found;
}

// The calling thread's enabled top-level windows, disabled for the object's
// life; the window that was active gets the activation back (and the front,
// when it had it) and the window that had the focus the focus.
class CDisabledThreadWindows {
public:
    CDisabledThreadWindows() : active_(GetActiveWindow()), focus_(GetFocus()) {
        inFront_ = active_ != nullptr && GetForegroundWindow() == active_;
        EnumThreadWindows(GetCurrentThreadId(), &Disable, reinterpret_cast<LPARAM>(this));
    }
    ~CDisabledThreadWindows() {
        for (auto window = windows_.rbegin(); window != windows_.rend(); ++window)
            if (IsWindow(*window)) EnableWindow(*window, TRUE);
        // When the application's window closes, the system activates the
        // next enabled window: another program's, ours being disabled then.
        if (IsThreadWindow(active_)) {
            if (inFront_) SetForegroundWindow(active_);
            SetActiveWindow(active_);
        }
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

    HWND active_;
    HWND focus_;
    bool inFront_ = false;
    std::vector<HWND> windows_;
};

// What the wait takes off the queue that belongs to the host's own loop:
// messages posted to the thread itself, which no window procedure would
// see, and a WM_QUIT. They are posted again when the object goes, in their
// order, the WM_QUIT last.
class CKeptThreadMessages {
public:
    CKeptThreadMessages() = default;
    ~CKeptThreadMessages() {
        for (const MSG& message : messages_)
            PostThreadMessageA(GetCurrentThreadId(), message.message, message.wParam, message.lParam);
        if (quit_) PostQuitMessage(quitCode_);
    }
    CKeptThreadMessages(const CKeptThreadMessages&) = delete;
    CKeptThreadMessages& operator=(const CKeptThreadMessages&) = delete;

    // False for a message that is not the host loop's own.
    bool Keep(const MSG& message) {
        if (message.message == WM_QUIT) {
            quit_ = true;
            quitCode_ = static_cast<int>(message.wParam);
            return true;
        }
        // A thread timer's tick is made by the system, not posted: it is
        // served as it comes, and a new one follows the wait.
        if (message.hwnd != nullptr || message.message == WM_TIMER) return false;
        // Out of memory, the message is lost rather than the wait broken off.
        try {
            messages_.push_back(message);
        } catch (...) {
        }
        return true;
    }

private:
    std::vector<MSG> messages_;
    bool quit_ = false;
    int quitCode_ = 0;
};

void PumpMessages(CKeptThreadMessages& kept) {
    MSG message;
    for (int count = 0; count < kMessagesPerRound && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++count) {
        if (kept.Keep(message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// True once the process has exited; false when the wait failed.
bool WaitPumping(HANDLE process) {
    // Declared first, gone last: the messages are posted again once the
    // windows are back.
    CKeptThreadMessages kept;
    const CDisabledThreadWindows disabled;
    for (;;) {
        PumpMessages(kept);
        const DWORD state = MsgWaitForMultipleObjects(1, &process, FALSE, kWaitSlice, QS_ALLINPUT);
        if (state == WAIT_OBJECT_0) return true;
        if (state != WAIT_OBJECT_0 + 1 && state != WAIT_TIMEOUT) return false;
    }
}

// A thread without windows has nothing to keep answering: its queue is
// left to its own loop, exactly as it was.
// It waits in slices all the same: a handle that stops being waitable
// (closed behind the plug-in's back) must end the wait, not the
// application's exit long after.
bool WaitForExit(HANDLE process) {
    if (ThreadHasWindows()) return WaitPumping(process);
    for (;;) {
        const DWORD state = WaitForSingleObject(process, kWaitSlice);
        if (state == WAIT_OBJECT_0) return true;
        if (state != WAIT_TIMEOUT) return false;
    }
}

}  // namespace

namespace {

bool IsNotThere(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_NETPATH ||
           error == ERROR_BAD_NET_NAME || error == ERROR_INVALID_NAME;
}

// Why the executable cannot be started, as far as its path tells before
// the start: not there, or a folder of its name. 0 when the start may go on
// (other doubts are the system's to settle when it starts the program).
DWORD ExecutableProblem(const std::string& executable) {
    const DWORD attributes = GetFileAttributesA(executable.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return IsNotThere(error) ? error : 0;
    }
    // What the system answers when asked to start a folder.
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ERROR_ACCESS_DENIED : 0;
}

}  // namespace

int16_t PrepareLaunch(const std::string& jobFile, LaunchCommand& command, CFailure* why) {
    command = LaunchCommand();
    std::string folder;
    if (!FindApplicationFolder(folder, why)) return result::kLaunchFailed;
    command.executable = JoinPath(folder, kExecutableName);
    const DWORD problem = folder.empty() ? 0 : ExecutableProblem(command.executable);
    if (problem != 0) {
        Note(why, Failure(EFailureReason::ApplicationNotStarted, command.executable, problem));
        // Left for the host as a failed start would leave it.
        SetLastError(problem);
        return result::kLaunchFailed;
    }
    char commandLine[kCommandLineSize];
    if (!BuildCommandLine(folder, jobFile, commandLine, sizeof commandLine)) {
        Note(why, Failure(EFailureReason::ApplicationNotStarted, command.executable, ERROR_FILENAME_EXCED_RANGE));
        return result::kLaunchFailed;
    }
    command.commandLine = commandLine;
    return result::kSuccess;
}

int16_t StartApplication(const LaunchCommand& command, const std::string& recordPath, bool wait, CFailure* why) {
    int16_t code = result::kLaunchFailed;
    // CreateProcessA may write into the command line it is given.
    char commandLine[kCommandLineSize];
    if (command.commandLine.empty() || command.commandLine.size() >= sizeof commandLine) return code;
    CopyString(commandLine, sizeof commandLine, command.commandLine.c_str());

    STARTUPINFOA startup;
    FillBytes(&startup, sizeof startup, 0);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    FillBytes(&process, sizeof process, 0);
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                        &startup, &process)) {
        Note(why, Failure(EFailureReason::ApplicationNotStarted, command.executable, GetLastError()));
        return code;
    }
    // Before the wait, which the host may not survive. A record that cannot
    // be written leaves this run unguarded, as runs were before records,
    // rather than stopping it: a folder or a held file of that name would
    // otherwise stop every run.
    ApplicationRecord record;
    const bool recorded = DescribeProcess(process.hProcess, record) && WriteApplicationRecord(recordPath, record);
    const bool exited = wait && WaitForExit(process.hProcess);
    if (!wait || exited) code = result::kSuccess;
    else Note(why, Failure(EFailureReason::WaitFailed, std::string(), GetLastError()));
    // An application that may still run keeps its record.
    if (recorded && exited) DeleteFileA(recordPath.c_str());
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
}

int16_t LaunchApplication(const std::string& jobFile, const std::string& recordPath, bool wait, CFailure* why) {
    LaunchCommand command;
    const int16_t prepared = PrepareLaunch(jobFile, command, why);
    return prepared != result::kSuccess ? prepared : StartApplication(command, recordPath, wait, why);
}
