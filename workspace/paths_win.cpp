// The system's folder queries and file-system tests.
#include <windows.h>
#include <shlobj.h>
#include <sys/stat.h>

#include "common/error.h"
#include "common/text.h"
#include "workspace/paths.h"

namespace {
const DWORD kFolderBufferSize = MAX_PATH;
}

bool GetTempFolder(std::string& path) {
    path.clear();
    char buffer[kFolderBufferSize];
    FillBytes(buffer, sizeof buffer, 0);
    const DWORD length = GetTempPathA(kFolderBufferSize, buffer);
    // A length of MAX_PATH or more means the path did not fit.
    if (length < 1 || length >= kFolderBufferSize) return false;
    path = AddTrailingBackslash(buffer);
    return true;
}

bool GetProfileFolder(std::string& path) {
    path.clear();
    char buffer[kFolderBufferSize];
    FillBytes(buffer, sizeof buffer, 0);
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, 0, buffer))) return false;
    buffer[kFolderBufferSize - 1] = '\0';
    path = AddTrailingBackslash(buffer);
    return true;
}

bool FolderExists(const std::string& path) {
    Require(!path.empty());
    // The runtime's status query refuses a trailing backslash.
    const std::string plain = RemoveTrailingBackslash(path);
    struct _stat status;
    return _stat(plain.c_str(), &status) == 0;
}

bool CreateFolder(const std::string& path) {
    Require(!path.empty());
    return CreateDirectoryA(path.c_str(), nullptr) != FALSE;
}

bool PathExists(const std::string& path) {
    Require(!path.empty());
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}
