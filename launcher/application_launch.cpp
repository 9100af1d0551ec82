#include "launcher/application_launch.h"

#include <windows.h>

#include "common/error.h"
#include "common/result_codes.h"
#include "common/text.h"
#include "launcher/ini_file.h"
#include "workspace/paths.h"

const char kSettingsFolderName[] = "Lumivane Desk";
const char kSettingsFileName[] = "plugin.ini";
const char kExecutableName[] = "Lumivane Studio.exe";

namespace {
const char kSettingsSection[] = "General";
const char kFolderKey[] = "ApplicationPath";
const size_t kCommandLineSize = 519;
const DWORD kWaitSlice = 100;  // ms
}  // namespace

bool FindApplicationFolder(std::string& folder) {
    folder.clear();
    std::string profile;
    if (!GetProfileFolder(profile)) return false;
    const std::string settingsPath = JoinPath(JoinPath(profile, kSettingsFolderName), kSettingsFileName);
    CIniFile settings;
    if (!settings.Load(settingsPath.c_str())) return false;
    const char* value = settings.GetValue(kSettingsSection, kFolderKey, nullptr);
    if (value == nullptr) return false;
    // An empty value leaves the folder empty: the system then searches for the executable.
    folder = AddTrailingBackslash(value);
    settings.Close();
    return true;
}

bool BuildCommandLine(const std::string& folder, const std::string& jobFile, char* buffer, size_t size) {
    Require(buffer != nullptr && size != 0);
    FillBytes(buffer, size, 0);
    const std::string executable = JoinPath(folder, kExecutableName);
    // Quoting the executable keeps the system from trying the blank-separated
    // pieces of its path; the job path stays unquoted as the application expects.
    if (FormatString(buffer, size, "\"%s\" %s", executable.c_str(), jobFile.c_str())) return true;
    FillBytes(buffer, size, 0);
    return false;
}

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
