#include "launcher/application_launch.h"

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
}  // namespace

bool FindApplicationFolder(std::string& folder, CFailure* why) {
    folder.clear();
    std::string profile;
    if (!GetProfileFolder(profile)) return false;
    const std::string settingsPath = JoinPath(JoinPath(profile, kSettingsFolderName), kSettingsFileName);
    CIniFile settings;
    if (!settings.Load(settingsPath.c_str())) {
        // A file that is there but unusable needs mending, not writing anew.
        Note(why, settings.FileOpened()
                      ? Failure(EFailureReason::SettingsWithoutFolder, settingsPath, 0, kFolderKey)
                      : Failure(EFailureReason::SettingsMissing, settingsPath));
        return false;
    }
    const char* value = settings.GetValue(kSettingsSection, kFolderKey, nullptr);
    if (value == nullptr) {
        Note(why, Failure(EFailureReason::SettingsWithoutFolder, settingsPath, 0, kFolderKey));
        return false;
    }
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
