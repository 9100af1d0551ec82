// The working folder on disk: made, listed, emptied and held by one run.
#include <windows.h>

#include "common/error.h"
#include "workspace/paths.h"
#include "workspace/working_folder.h"

bool PrepareWorkingFolder(std::string& folder, bool cleanup) {
    folder.clear();
    if (!GetTempFolder(folder)) return false;
    folder = JoinPath(folder, kWorkingFolderName);
    // A folder made just now has nothing to clean. Another run may make it
    // between the test and the creation: then it is there, which is enough.
    if (!FolderExists(folder)) return CreateFolder(folder) || FolderExists(folder);
    if (cleanup) DeleteFolderFiles(folder);
    return true;
}

std::vector<std::string> ListFolderFiles(const std::string& folder) {
    std::vector<std::string> names;
    if (folder.empty()) return names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinPath(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

void DeleteFolderFiles(const std::string& folder) {
    Require(!folder.empty());
    // List first: deleting while the search runs could skip entries.
    const std::vector<std::string> names = ListFolderFiles(folder);
    for (const std::string& name : names) DeleteFileA(JoinPath(folder, name).c_str());
}

CWorkingFolderLock::~CWorkingFolderLock() {
    if (handle_ != nullptr) CloseHandle(handle_);
}

bool CWorkingFolderLock::Acquire(const std::string& folder) {
    Require(!folder.empty() && handle_ == nullptr);
    // Delete-on-close: a lock left by a run that ended abruptly goes with
    // the process's handles, and a finished run leaves nothing behind.
    HANDLE file = CreateFileA(JoinPath(folder, kLockFileName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        heldElsewhere_ = GetLastError() == ERROR_SHARING_VIOLATION;
        return false;
    }
    handle_ = file;
    return true;
}

