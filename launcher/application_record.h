// The application a run started, recorded in the working folder for as long
// as it may run: a host that ends during the wait (a crash, the task ended)
// leaves the application working there, and a later run must neither clean
// its files nor take its result for its own.
#pragma once
#include <cstdint>
#include <string>

struct ApplicationRecord {
    uint32_t processId = 0;
    // The process's creation time (FILETIME, 100 ns units): the system hands
    // an ended process's id to a new one, which this tells apart.
    uint64_t creationTime = 0;
};

// A record is a short file, "<process id> <creation time>" in decimal and
// CR LF; anything longer is not one.
const int kApplicationRecordMaxSize = 48;
std::string FormatApplicationRecord(const ApplicationRecord& record);
// False for any text FormatApplicationRecord does not write: no zero, sign,
// leading zero, overflow, other separator or further text.
bool ParseApplicationRecord(const std::string& text, ApplicationRecord& record);
bool WriteApplicationRecord(const std::string& path, const ApplicationRecord& record);
// False for a missing, unreadable, oversized or garbled record.
bool ReadApplicationRecord(const std::string& path, ApplicationRecord& record);

// The process behind a process handle, as a record; false when the system
// does not tell its id or creation time.
bool DescribeProcess(void* process, ApplicationRecord& record);
// Whether the process the record at `path` names still runs. A record that
// cannot be read or parsed names none, so that it cannot hold the working
// folder for ever.
bool RecordedApplicationRuns(const std::string& path);
