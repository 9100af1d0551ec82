// Whether a recorded application still runs, asked of the system.
#include <windows.h>

#include "launcher/application_record.h"

namespace {

uint64_t FromFileTime(const FILETIME& time) {
    return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

bool CreationTime(HANDLE process, uint64_t& creationTime) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
    creationTime = FromFileTime(created);
    return creationTime != 0;
}

}  // namespace

bool DescribeProcess(void* process, ApplicationRecord& record) {
    record = ApplicationRecord();
    const DWORD processId = GetProcessId(process);
    uint64_t creationTime = 0;
    if (processId == 0 || !CreationTime(process, creationTime)) return false;
    record.processId = processId;
    record.creationTime = creationTime;
    return true;
}

bool RecordedApplicationRuns(const std::string& path) {
    ApplicationRecord record;
    if (!ReadApplicationRecord(path, record)) return false;
    // No process of that id, or one this user may not look at: neither is
    // the application a run of this user started.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, record.processId);
    if (process == nullptr) return false;
    uint64_t creationTime = 0;
    const bool runs = CreationTime(process, creationTime) && creationTime == record.creationTime &&
                      WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}
