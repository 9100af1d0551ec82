/*
 * Test helpers that point TMP and TEMP at a given folder and put the saved values back on
 * destruction, build the expected temp and working folder paths from the private temp folder, and
 * hold a file open with no sharing so that other opens of it fail.
 */
#include "tests/workspace/workspace_fixture.h"

#include "tests/support/test_support.h"

namespace workspace_tests {

namespace {
std::string ReadVariable(const char* name) {
    char value[1024] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    // A length of 0 means the variable is unset. A length at or above the buffer size means the
    // value did not fit, since the call then returns the size it needs. Both cases give an empty
    // string.
    return length == 0 || length >= sizeof value ? std::string() : std::string(value);
}
}  // namespace

ScopedTempFolder::ScopedTempFolder(const std::string& folder)
    : oldTmp(ReadVariable("TMP")), oldTemp(ReadVariable("TEMP")) {
    SetEnvironmentVariableA("TMP", folder.c_str());
    SetEnvironmentVariableA("TEMP", folder.c_str());
}

ScopedTempFolder::~ScopedTempFolder() {
    SetEnvironmentVariableA("TMP", oldTmp.c_str());
    SetEnvironmentVariableA("TEMP", oldTemp.c_str());
}

std::string TempFolderWithoutBackslash() {
    std::string folder = testing_support::PrivateTempFolder();
    // Drops the last character, which is the trailing backslash that ExpectedWorkingFolder relies
    // on when it appends a name straight onto the same folder.
    folder.pop_back();
    return folder;
}

std::string ExpectedWorkingFolder() { return testing_support::PrivateTempFolder() + "lumivanefilter"; }

ExclusiveLock::ExclusiveLock(const std::string& path)
    : handle(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

ExclusiveLock::~ExclusiveLock() {
    if (Held()) CloseHandle(handle);
}

bool ExclusiveLock::Held() const { return handle != INVALID_HANDLE_VALUE; }

}  // namespace workspace_tests
