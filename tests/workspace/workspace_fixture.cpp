#include "tests/workspace/workspace_fixture.h"

#include <cstring>

#include "tests/support/test_support.h"

namespace workspace_tests {

namespace {
std::string ReadVariable(const char* name) {
    char value[1024] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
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

HandMadeContext::HandMadeContext(int16_t imageMode, int32_t depth, int16_t planes) {
    std::memset(&record, 0, sizeof record);
    std::memset(&context, 0, sizeof context);
    record.imageMode = imageMode;
    record.depth = depth;
    record.planes = planes;
    context.filterRecord = &record;
    context.exchangeFile.fd = -1;
    context.processedFile.fd = -1;
    context.pluginKind = kPluginFilter;
}

}  // namespace workspace_tests
