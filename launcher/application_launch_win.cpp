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

// Collects what EnumThreadWindows lists. No exception may cross the
// system's frames: out of memory, the listing ends with what it has, and
// the windows left out wait for the next round.
BOOL CALLBACK NoteWindow(HWND window, LPARAM windows) {
    try {
        reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
    } catch (...) {
        return FALSE;
    }
    return TRUE;
}

// Top-level windows, and message-only ones (which EnumThreadWindows does not
// list: a COM apartment's, say), whose senders would hang on a thread that
// only blocks. A window's children come with it.
std::vector<HWND> ThreadWindows() {
    std::vector<HWND> windows;
    const LPARAM list = reinterpret_cast<LPARAM>(&windows);
    EnumThreadWindows(GetCurrentThreadId(), &NoteWindow, list);
    for (HWND window = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); window != nullptr;
         window = FindWindowExA(HWND_MESSAGE, window, nullptr, nullptr))
        if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId() && !NoteWindow(window, list)) break;
    return windows;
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

// A WM_QUIT for the host's own loop, taken off during the wait and posted
// again when the object goes: it ends that loop after everything else
// waiting in the queue, as it did before the run.
class CKeptQuit {
public:
    CKeptQuit() = default;
    ~CKeptQuit() {
        if (kept_) PostQuitMessage(code_);
    }
    CKeptQuit(const CKeptQuit&) = delete;
    CKeptQuit& operator=(const CKeptQuit&) = delete;

    void Keep(const MSG& message) {
        kept_ = true;
        code_ = static_cast<int>(message.wParam);
    }

private:
    bool kept_ = false;
    int code_ = 0;
};

// Filter that matches only messages without a window: the thread's own.
HWND const kThreadOnly = reinterpret_cast<HWND>(-1);

// The same message: what a look at the queue found is what a take gives.
bool SameMessage(const MSG& a, const MSG& b) {
    return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam &&
           a.time == b.time;
}

// Which of two windows' first messages was posted first. Only a look at the
// whole queue tells, and only over a range of message numbers: the first
// message in the range that holds both is one of them unless a message for
// the thread itself lies between. Then the times the system stamped decide.
bool PostedBefore(const MSG& a, const MSG& b) {
    MSG first;
    const UINT low = a.message < b.message ? a.message : b.message;
    const UINT high = a.message < b.message ? b.message : a.message;
    // A range of 0 ... 0 would mean the whole queue.
    if (high != 0 && PeekMessageA(&first, nullptr, low, high, PM_NOREMOVE | PM_NOYIELD)) {
        if (SameMessage(first, a)) return true;
        if (SameMessage(first, b)) return false;
    }
    return static_cast<LONG>(a.time - b.time) < 0;
}

// The first message for one of the thread's windows when the queue starts
// with a message for the thread itself, which stays where it is: each
// window's first, and the earliest of those.
bool FirstWindowMessage(const std::vector<HWND>& windows, MSG& found) {
    bool any = false;
    for (HWND window : windows) {
        MSG head;
        if (!IsWindow(window) || !PeekMessageA(&head, window, 0, 0, PM_NOREMOVE | PM_NOYIELD)) continue;
        if (head.hwnd == nullptr) continue;  // a quit, which answers any filter
        if (!any || PostedBefore(head, found)) found = head;
        any = true;
    }
    return any;
}

// Takes off the queue and dispatches the first message of this number
// that the filter lets through: the one a look found, as nothing the filter
// lets through came before it.
void TakeAndDispatch(HWND filter, UINT number, CKeptQuit& quit) {
    MSG message;
    if (!PeekMessageA(&message, filter, number, number, PM_REMOVE | PM_NOYIELD)) return;
    if (message.message == WM_QUIT) {
        quit.Keep(message);
        return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

// Messages for the thread's windows, in the order they were posted, as the
// host's own loop would take them. Messages posted to the thread itself are
// never taken off: a queue that held its limit could not take them all
// back. Only a thread timer's tick, made by the system rather than posted,
// is served as it comes (a new one follows the wait anyway), and a WM_QUIT
// is kept for the end.
void PumpMessages(CKeptQuit& quit) {
    const std::vector<HWND> windows = ThreadWindows();
    MSG head;
    for (int count = 0; count < kMessagesPerRound && PeekMessageA(&head, nullptr, 0, 0, PM_NOREMOVE); ++count) {
        if (head.hwnd != nullptr) {
            // Taken by number alone: a window gone meanwhile must not block the queue.
            TakeAndDispatch(nullptr, head.message, quit);
        } else if (head.message == WM_QUIT) {
            if (PeekMessageA(&head, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) quit.Keep(head);
        } else if (head.message == WM_TIMER && PeekMessageA(&head, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
            DispatchMessageA(&head);
        } else {
            MSG next = {};
            if (!FirstWindowMessage(windows, next)) break;
            TakeAndDispatch(next.hwnd, next.message, quit);
        }
    }
    // A filter of the thread's own messages does not find ticks under
    // Wine, and a message for the thread ahead of them hides them from the
    // look at the head.
    MSG message;
    for (int count = 0; count < kMessagesPerRound && PeekMessageA(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE);
         ++count)
        DispatchMessageA(&message);
    while (PeekMessageA(&message, kThreadOnly, WM_QUIT, WM_QUIT, PM_REMOVE)) quit.Keep(message);
}

// How a wait ended: the failing call's error, taken before anything else
// could set another.
struct WaitEnd {
    bool exited;
    DWORD error;
};

WaitEnd Exited() { return WaitEnd{true, ERROR_SUCCESS}; }
WaitEnd Failed() { return WaitEnd{false, GetLastError()}; }

WaitEnd WaitPumping(HANDLE process) {
    // Declared first, gone last: the quit is posted once the windows are back.
    CKeptQuit quit;
    const CDisabledThreadWindows disabled;
    for (;;) {
        PumpMessages(quit);
        // Wakes for what arrived since the last look only: a thread's own
        // message left in the queue does not keep it spinning.
        const DWORD state = MsgWaitForMultipleObjects(1, &process, FALSE, kWaitSlice, QS_ALLINPUT);
        if (state == WAIT_OBJECT_0) return Exited();
        if (state != WAIT_OBJECT_0 + 1 && state != WAIT_TIMEOUT) return Failed();
    }
}

// A thread without windows has nothing to keep answering: its queue is
// left to its own loop, exactly as it was.
// It waits in slices all the same: a handle that stops being waitable
// (closed behind the plug-in's back) must end the wait, not the
// application's exit long after.
WaitEnd WaitForExit(HANDLE process) {
    if (!ThreadWindows().empty()) return WaitPumping(process);
    for (;;) {
        const DWORD state = WaitForSingleObject(process, kWaitSlice);
        if (state == WAIT_OBJECT_0) return Exited();
        if (state != WAIT_TIMEOUT) return Failed();
    }
}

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
    const WaitEnd end = wait ? WaitForExit(process.hProcess) : WaitEnd{false, ERROR_SUCCESS};
    const bool exited = end.exited;
    if (!wait || exited) code = result::kSuccess;
    else Note(why, Failure(EFailureReason::WaitFailed, std::string(), end.error));
    // An application that may still run keeps its record.
    if (recorded && exited) DeleteFileA(recordPath.c_str());
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
}
