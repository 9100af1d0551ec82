// Finds "Lumivane Studio.exe" through plugin.ini in the user's profile and
// runs it on a job file.
#pragma once
#include <cstdint>
#include <string>

extern const char kSettingsFolderName[];  // "Lumivane Desk"
extern const char kSettingsFileName[];    // "plugin.ini"
extern const char kExecutableName[];      // "Lumivane Studio.exe"

// Folder of the application, ending in a backslash (or empty).
bool FindApplicationFolder(std::string& folder);
// Builds the command line: quoted executable path, one blank, the job path.
// False when it does not fit the 519-byte buffer.
bool BuildCommandLine(const std::string& folder, const std::string& jobFile, char* buffer, size_t size);
// 0 or -30901. With wait set, blocks until the application has exited.
int16_t LaunchApplication(const std::string& jobFile, bool wait);
