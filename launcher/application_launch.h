// Finds "Lumivane Studio.exe" through plugin.ini in the user's profile and
// runs it on a job file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/failure.h"

extern const char kSettingsFolderName[];  // "Lumivane Desk"
extern const char kSettingsFileName[];    // "plugin.ini"
extern const char kExecutableName[];      // "Lumivane Studio.exe"

// Folder of the application, ending in a backslash (or empty). A settings
// file that is missing or names no folder is described in `why`, when given.
bool FindApplicationFolder(std::string& folder, CFailure* why = nullptr);
// Room for the command line the application is started with.
const size_t kCommandLineSize = 519;
// Builds the command line: quoted executable path, one blank, the job path.
// False when it does not fit the buffer.
bool BuildCommandLine(const std::string& folder, const std::string& jobFile, char* buffer, size_t size);
// How the application is started, worked out before anything of a run is
// written: a launch that cannot happen is told before the export, not
// after it.
struct LaunchCommand {
    std::string executable;
    std::string commandLine;
};
// result::kSuccess, or kLaunchFailed with why in `why` when given: no
// settings file, no usable ApplicationPath, no executable there as a file
// (not checked when the path names no folder: the system searches then),
// or a command line beyond kCommandLineSize.
int16_t PrepareLaunch(const std::string& jobFile, LaunchCommand& command, CFailure* why = nullptr);
// result::kSuccess or kLaunchFailed. The started application is recorded at
// recordPath (launcher/application_record.h) before any wait, and the record
// deleted once the application is known to have exited. With wait set,
// returns once the application has exited; meanwhile a thread with windows
// has its top-level windows disabled and their messages dispatched, so that
// the host stays painted and answering but takes no input, and gets back
// its activation and its focus; messages posted to the thread itself stay
// in its queue, in their order, a WM_QUIT behind them all.
// A thread without windows only waits, its message queue untouched.
// Why it failed, where the user can act, goes to `why` when given; a failed
// wait names the error of the wait itself.
int16_t StartApplication(const LaunchCommand& command, const std::string& recordPath, bool wait,
                         CFailure* why = nullptr);
