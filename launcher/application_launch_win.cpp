// The application's process: started on the job and waited for.
#include <windows.h>

#include "common/result_codes.h"
#include "common/text.h"
#include "launcher/application_launch.h"

namespace {
const DWORD kWaitSlice = 100;  // ms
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

    if (wait) {
        for (;;) {
            const DWORD state = WaitForSingleObject(process.hProcess, kWaitSlice);
            if (state == WAIT_OBJECT_0) {
                code = result::kSuccess;
                break;
            }
            if (state != WAIT_TIMEOUT) break;
        }
    } else {
        code = result::kSuccess;
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
}
