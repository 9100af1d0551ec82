/*
 * Guards the profile's plugin.ini around a test. The constructor notes whether its folder and file
 * exist, saves the file's bytes and creates the folder. The destructor writes those bytes back, or
 * otherwise deletes the file, and removes the folder only if the folder was new.
 */
#include "tests/support/settings_file.h"

#include <windows.h>

#include "tests/support/test_support.h"
#include "workspace/paths.h"

namespace testing_support {

std::string CSavedSettings::Folder() {
    std::string profile;
    GetProfileFolder(profile);
    return JoinPath(profile, "Lumivane Desk");
}

std::string CSavedSettings::Path() { return JoinPath(Folder(), "plugin.ini"); }

std::string CSavedSettings::ApplicationFolderText(const std::string& folder) {
    return "[General]\r\nApplicationPath=" + folder + "\r\n";
}

bool CSavedSettings::WriteApplicationFolder(const std::string& folder) {
    return WriteFileText(Path(), ApplicationFolderText(folder));
}

CSavedSettings::CSavedSettings()
    : hadFolder_(FileExists(Folder())), hadFile_(FileExists(Path())) {
    if (hadFile_) saved_ = ReadFileBytes(Path());
    CreateDirectoryA(Folder().c_str(), nullptr);
}

CSavedSettings::~CSavedSettings() {
    if (hadFile_) {
        WriteFileBytes(Path(), saved_.data(), saved_.size());
        return;
    }
    DeleteFileA(Path().c_str());
    if (!hadFolder_) RemoveDirectoryA(Folder().c_str());
}

}  // namespace testing_support
