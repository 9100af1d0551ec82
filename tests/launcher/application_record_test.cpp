// The record of a run's application: its text, its file, and whether the
// process it names still runs.
#include <gtest/gtest.h>

#include <string>

#include "launcher/application_record.h"
#include "tests/support/test_support.h"

using testing_support::PrivateTempFolder;
using testing_support::WriteFileText;

namespace {

// One table row: the record text to parse, whether parsing should succeed, and the two fields
// expected afterwards (both zero on every failing row).
struct ParseCase {
    const char* name;
    std::string text;
    bool parsed;
    uint32_t processId;
    uint64_t creationTime;
};

TEST(ApplicationRecord, ParseTable) {
    const ParseCase cases[] = {
        {"plain", "1234 133456789012345678\r\n", true, 1234, 133456789012345678ull},
        {"largest", "4294967295 18446744073709551615\r\n", true, 4294967295u, 18446744073709551615ull},
        {"smallest", "1 1\r\n", true, 1, 1},
        {"empty", "", false, 0, 0},
        {"line end only", "\r\n", false, 0, 0},
        {"no line end", "1234 5678", false, 0, 0},
        {"LF only", "1234 5678\n", false, 0, 0},
        {"two line ends", "1234 5678\r\n\r\n", false, 0, 0},
        {"zero id", "0 5678\r\n", false, 0, 0},
        {"zero time", "1234 0\r\n", false, 0, 0},
        {"leading zero", "01234 5678\r\n", false, 0, 0},
        {"sign", "+1234 5678\r\n", false, 0, 0},
        {"negative", "-1234 5678\r\n", false, 0, 0},
        {"id past 32 bits", "4294967296 5678\r\n", false, 0, 0},
        {"time past 64 bits", "1234 18446744073709551616\r\n", false, 0, 0},
        {"time far past 64 bits", "1234 999999999999999999999999\r\n", false, 0, 0},
        {"two blanks", "1234  5678\r\n", false, 0, 0},
        {"tab", "1234\t5678\r\n", false, 0, 0},
        {"leading blank", " 1234 5678\r\n", false, 0, 0},
        {"third number", "1234 5678 9\r\n", false, 0, 0},
        {"letter", "1234 5678x\r\n", false, 0, 0},
        {"NUL inside", std::string("1234 56\0" "78\r\n", 12), false, 0, 0},
        {"one number", "1234\r\n", false, 0, 0},
    };
    // The cases together require exactly one CRLF at the end and two decimal numbers joined by a
    // single blank. Neither number may have a sign or a leading zero, be zero, or exceed 32 bits
    // for the id or 64 bits for the time.
    for (const ParseCase& c : cases) {
        ApplicationRecord record;
        // Seeding both fields with 99 shows that a failed parse still overwrites them with zero
        // instead of leaving old values behind.
        record.processId = 99;
        record.creationTime = 99;
        EXPECT_EQ(ParseApplicationRecord(c.text, record), c.parsed) << c.name;
        EXPECT_EQ(record.processId, c.processId) << c.name;
        EXPECT_EQ(record.creationTime, c.creationTime) << c.name;
    }
}

// Formatting and parsing must round-trip at the smallest and largest values. Each formatted text
// must fit in kApplicationRecordMaxSize, which the largest pair checks at full width.
TEST(ApplicationRecord, FormatReadsBack) {
    const ApplicationRecord records[] = {
        {1, 1}, {4294967295u, 18446744073709551615ull}, {4660, 133456789012345678ull}};
    for (const ApplicationRecord& written : records) {
        const std::string text = FormatApplicationRecord(written);
        EXPECT_LE(text.size(), size_t(kApplicationRecordMaxSize)) << text;
        ApplicationRecord read;
        ASSERT_TRUE(ParseApplicationRecord(text, read)) << text;
        EXPECT_EQ(read.processId, written.processId);
        EXPECT_EQ(read.creationTime, written.creationTime);
    }
    // Pins the exact written form: decimal id, one blank, decimal time, CRLF.
    EXPECT_EQ(FormatApplicationRecord(ApplicationRecord{1234, 5678}), "1234 5678\r\n");
}

// Builds a record for the running test process through DescribeProcess, giving a record that
// certainly names a live process.
ApplicationRecord ThisProcess() {
    ApplicationRecord record;
    EXPECT_TRUE(DescribeProcess(GetCurrentProcess(), record));
    EXPECT_EQ(record.processId, GetCurrentProcessId());
    return record;
}

// One table row: the file contents to write and whether RecordedApplicationRuns should report the
// recorded process as running.
struct RunsCase {
    const char* name;
    std::string text;  // empty: no record file at all
    bool runs;
};

// Bites when a record of a reused process id or one that cannot be read
// holds the folder, or a running one does not (an ended application:
// LaunchTest.RecordNamesTheApplicationUntilItIsSeenToEnd).
TEST(ApplicationRecord, RecordedApplicationRunsTable) {
    const std::string path = PrivateTempFolder() + "record-check.pid";
    const ApplicationRecord self = ThisProcess();
    // The case with the same id and creation time plus one must not count as running, so a process
    // is matched by both id and creation time, not by id alone.
    const RunsCase cases[] = {
        {"this program, running", FormatApplicationRecord(self), true},
        {"this program's id, another creation time",
         FormatApplicationRecord(ApplicationRecord{self.processId, self.creationTime + 1}), false},
        {"no such process", FormatApplicationRecord(ApplicationRecord{4294967292u, self.creationTime}), false},
        {"garbage", "not a record\r\n", false},
        {"longer than a record", FormatApplicationRecord(self) + std::string(kApplicationRecordMaxSize, ' '), false},
        {"no record", "", false},
    };
    for (const RunsCase& c : cases) {
        // Deleting first keeps one case's file from leaking into the next; an empty text leaves no
        // file at all.
        DeleteFileA(path.c_str());
        if (!c.text.empty()) {
            ASSERT_TRUE(WriteFileText(path, c.text)) << c.name;
        }
        EXPECT_EQ(RecordedApplicationRuns(path), c.runs) << c.name;
    }
    DeleteFileA(path.c_str());
    // A folder standing at the record's path must read as no running application.
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    EXPECT_FALSE(RecordedApplicationRuns(path)) << "a folder of that name";
    RemoveDirectoryA(path.c_str());
}

// Writes a record to disk, reads it back, then checks that reading fails with no file and that
// both writing and reading fail when a folder holds the path.
TEST(ApplicationRecord, WrittenRecordReadsBack) {
    const std::string path = PrivateTempFolder() + "record-write.pid";
    const ApplicationRecord written{4660, 133456789012345678ull};
    ASSERT_TRUE(WriteApplicationRecord(path, written));
    // Equal sizes show the file holds exactly the formatted text with nothing appended.
    EXPECT_EQ(testing_support::ReadFileBytes(path).size(), FormatApplicationRecord(written).size());
    ApplicationRecord read;
    ASSERT_TRUE(ReadApplicationRecord(path, read));
    EXPECT_EQ(read.processId, written.processId);
    EXPECT_EQ(read.creationTime, written.creationTime);
    DeleteFileA(path.c_str());
    EXPECT_FALSE(ReadApplicationRecord(path, read)) << "no file";
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    EXPECT_FALSE(WriteApplicationRecord(path, written)) << "a folder of that name";
    EXPECT_FALSE(ReadApplicationRecord(path, read)) << "a folder of that name";
    RemoveDirectoryA(path.c_str());
}

}  // namespace
