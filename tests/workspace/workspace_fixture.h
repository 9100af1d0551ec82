// Shared set-up of the workspace tests: a scoped TMP/TEMP override and a
// file held open.
#pragma once
#include <string>


namespace workspace_tests {

// Points TMP and TEMP elsewhere for the lifetime of the object.
class ScopedTempFolder {
public:
    explicit ScopedTempFolder(const std::string& folder);
    ~ScopedTempFolder();

private:
    std::string oldTmp;
    std::string oldTemp;
};

// The program's private temp folder without its trailing backslash, as the
// working folder's parent is reported inside paths.
std::string TempFolderWithoutBackslash();
// The working folder the plug-in uses: private temp folder + "lumivanefilter".
std::string ExpectedWorkingFolder();

// Holds a file open without sharing, so that nobody else can open it.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const std::string& path);
    ~ExclusiveLock();
    bool Held() const;

private:
    void* handle;
};

}  // namespace workspace_tests
