// The private working folder in the user's temp folder and the names of the
// files exchanged with the application.
#pragma once
#include <string>
#include <vector>

extern const char kWorkingFolderName[];  // "lumivanefilter"
extern const char kProductName[];        // "Lumivane Studio"
extern const char kJobFileName[];        // "Data.lif"
extern const char kLockFileName[];       // "Lumivane_Studio.lock"
extern const char kApplicationRecordName[];  // "Lumivane_Studio.pid"

// folder = temp folder + "lumivanefilter" (no trailing backslash); creates it
// when missing; when it existed and cleanup is set, deletes its plain files.
bool PrepareWorkingFolder(std::string& folder, bool cleanup);
std::vector<std::string> ListFolderFiles(const std::string& folder);
void DeleteFolderFiles(const std::string& folder);  // throws EError if empty
bool IsFileNameChar(char c);
std::string SanitizeFileName(const std::string& text);
std::string GetFileStem();

// The files of one run in the working folder.
struct RunFiles {
    std::string folder;  // no trailing backslash
    std::string exchangeImageName, processedImageName;
    std::string exchangeImagePath, processedImagePath, jobFilePath;
    std::string applicationRecordPath;  // the application the run started
};
// The names and paths for exchange images of `extension` ("ppm" or "pfm").
// False for a null extension, or when a path would not fit a 260-byte
// buffer: a cut path would name another file than the one written.
bool MakeRunFiles(const std::string& folder, const char* extension, RunFiles& files);

// One run at a time in the working folder: every host, 64- or 32-bit, shares
// it, and a second run's clean-up would delete the first run's files while
// its application works on them. The lock is a file opened without sharing
// and deleted when closed; the destructor closes it on every way out.
class CWorkingFolderLock {
public:
    CWorkingFolderLock() = default;
    ~CWorkingFolderLock();
    CWorkingFolderLock(const CWorkingFolderLock&) = delete;
    CWorkingFolderLock& operator=(const CWorkingFolderLock&) = delete;

    // False when another run holds the folder or the lock cannot be made.
    bool Acquire(const std::string& folder);
    bool Held() const { return handle_ != nullptr; }
    // After a failed Acquire: whether another run holds the lock, rather
    // than the folder being unusable (a plain file of its name, say).
    bool HeldElsewhere() const { return heldElsewhere_; }

private:
    void* handle_ = nullptr;
    bool heldElsewhere_ = false;
};
