#include "workspace/working_folder.h"

#include <windows.h>

#include "common/error.h"
#include "workspace/paths.h"

const char kWorkingFolderName[] = "lumivanefilter";
const char kProductName[] = "Lumivane Studio";
const char kJobFileName[] = "Data.lif";
const char kLockFileName[] = "Lumivane_Studio.lock";

namespace {
const char kFileNameChars[] = "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ0123456789+-()_";
const char kProcessedSuffix[] = "_Processed";

const size_t kPathLimit = 260;  // MAX_PATH, with its NUL

std::string BuildImageName(const char* extension, bool processed) {
    std::string name = GetFileStem();
    if (!name.empty()) {
        if (processed) name += kProcessedSuffix;
        name += '.';
    }
    return name + extension;
}

bool Fits(const std::string& path) { return path.size() < kPathLimit; }
}  // namespace

bool PrepareWorkingFolder(std::string& folder, bool cleanup) {
    folder.clear();
    if (!GetTempFolder(folder)) return false;
    folder = JoinPath(folder, kWorkingFolderName);
    // A folder made just now has nothing to clean.
    if (!FolderExists(folder)) return CreateFolder(folder);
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
    if (file == INVALID_HANDLE_VALUE) return false;
    handle_ = file;
    return true;
}

bool IsFileNameChar(char c) {
    // The table's terminating NUL must not count as allowed.
    if (c == '\0') return false;
    for (const char* allowed = kFileNameChars; *allowed != '\0'; ++allowed)
        if (*allowed == c) return true;
    return false;
}

std::string SanitizeFileName(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (!IsFileNameChar(c)) c = '_';
    return result;
}

std::string GetFileStem() { return SanitizeFileName(kProductName); }

bool MakeRunFiles(const std::string& folder, const char* extension, RunFiles& files) {
    files = RunFiles();
    if (extension == nullptr) return false;
    files.folder = folder;
    files.exchangeImageName = BuildImageName(extension, false);
    files.processedImageName = BuildImageName(extension, true);
    files.exchangeImagePath = JoinPath(folder, files.exchangeImageName);
    files.processedImagePath = JoinPath(folder, files.processedImageName);
    files.jobFilePath = JoinPath(folder, kJobFileName);
    if (Fits(files.exchangeImagePath) && Fits(files.processedImagePath) && Fits(files.jobFilePath)) return true;
    files = RunFiles();
    return false;
}
