// Two hosts run the filter at the same time: they share one working folder,
// and a second run that cleaned it would delete the first run's files under
// its application, so that the first document could receive the second's
// result. The first run is another host process (the 64-bit host simulator
// with the 64-bit plug-in, so the 32-bit build of this test pairs the two
// builds), held inside its application; the second is this program's. The
// first host may also end during its wait while its application goes on.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/result_codes.h"
#include "launcher/application_record.h"
#include "tests/e2e/exchange_samples.h"
#include "tests/e2e/run_fixture.h"
#include "tests/support/test_support.h"
#include "tools/hostsim/image_files.h"
#include "workspace/paths.h"

using hostsim::Format;
using hostsim::Image;

namespace e2e {
namespace {



bool WaitFor(const std::string& path, HANDLE process, DWORD milliseconds) {
    for (DWORD waited = 0; waited < milliseconds; waited += 20) {
        if (testing_support::FileExists(path)) return true;
        if (WaitForSingleObject(process, 20) == WAIT_OBJECT_0) return false;
    }
    return false;
}

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

const DWORD kProcessRights = SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION;

// The stand-in application a process started; null when there is none.
HANDLE OpenApplicationOf(DWORD parentId) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    HANDLE found = nullptr;
    for (BOOL more = Process32First(snapshot, &entry); more && found == nullptr;
         more = Process32Next(snapshot, &entry))
        if (entry.th32ParentProcessID == parentId && _stricmp(entry.szExeFile, "Lumivane Studio.exe") == 0)
            found = OpenProcess(kProcessRights, FALSE, entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

class ConcurrentRun : public RunFixture {
protected:
    void TearDown() override {
        if (other_.hProcess != nullptr) {
            testing_support::WriteFileText(release_, "go");
            if (WaitForSingleObject(other_.hProcess, 120000) != WAIT_OBJECT_0) TerminateProcess(other_.hProcess, 9);
            CloseHandle(other_.hProcess);
            CloseHandle(other_.hThread);
        }
        // Stand-ins that outlived their hosts: released, and ended if that
        // does not end them.
        for (const Held& held : held_) {
            testing_support::WriteFileText(held.release, "go");
            if (WaitForSingleObject(held.process, 30000) != WAIT_OBJECT_0) TerminateProcess(held.process, 9);
            CloseHandle(held.process);
        }
        SetEnvironmentVariableA("LUMIVANE_STANDIN_HOLD", nullptr);
        SetEnvironmentVariableA("LUMIVANE_STANDIN_SPAWN", nullptr);
        RunFixture::TearDown();
    }

    // Ended with the test; false for a null process.
    bool Hold(HANDLE process, const std::string& release) {
        if (process == nullptr) return false;
        held_.push_back(Held{process, release});
        return true;
    }

    // Starts the other host's run on `picture` and waits until its
    // application is held: false (with a failure) when it never was. Its
    // files are named after `name`.
    bool OtherHostHeldOn(const Image& picture, const std::string& name) {
        const std::string folder = testing_support::PrivateTempFolder();
        const std::string input = folder + name + "-in.ppm";
        otherOutput_ = folder + name + "-out.ppm";
        otherLog_ = folder + name + "-host.log";
        std::string error;
        EXPECT_TRUE(hostsim::WriteImageFile(input, picture, &error)) << error;
        DeleteFileA(otherOutput_.c_str());
        StartOtherHost(input, otherOutput_, otherLog_);
        if (HasFatalFailure()) return false;
        // x64 process starts are quick; allow for a slow machine all the same.
        const bool held = WaitFor(release_ + ".waiting", other_.hProcess, 300000);
        EXPECT_TRUE(held) << "the other host's application never started: " << ReadText(otherLog_);
        return held;
    }

    // The other host's run, whose application waits for `release_`.
    void StartOtherHost(const std::string& input, const std::string& output, const std::string& log) {
        DeleteFileA(release_.c_str());
        DeleteFileA((release_ + ".waiting").c_str());
        SetMode("invert");
        SetEnvironmentVariableA("LUMIVANE_STANDIN_HOLD", release_.c_str());
        // The helper tree's host and plug-in: another process this machine runs.
        std::string command = "\"" + testing_support::HelperFolder() + "hostsim.exe\" --plugin \"" +
                              testing_support::HelperPlugin() + "\" --input \"" + input + "\" --output \"" +
                              output + "\"";
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE logFile = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(logFile, INVALID_HANDLE_VALUE);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = logFile;
        startup.hStdError = logFile;
        const BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                            &startup, &other_);
        CloseHandle(logFile);
        SetEnvironmentVariableA("LUMIVANE_STANDIN_HOLD", nullptr);
        SetMode("pass");
        ASSERT_TRUE(started) << command << " error " << GetLastError();
    }

    struct Held {
        HANDLE process;
        std::string release;
    };
    std::string release_ = testing_support::PrivateTempFolder() + "concurrent-release";
    std::string otherOutput_, otherLog_;
    PROCESS_INFORMATION other_ = {};
    std::vector<Held> held_;
};

TEST_F(ConcurrentRun, ASecondRunLeavesTheFirstRunsFilesAlone) {
    const Image first = SeededPicture(300, 40, 1);
    ASSERT_TRUE(OtherHostHeldOn(first, "concurrent"));
    const std::vector<uint8_t> exchange = testing_support::ReadFileBytes(ExchangeImagePath(Format::RGB8));
    const std::vector<uint8_t> job = testing_support::ReadFileBytes(WorkingFolder() + "Data.lif");
    ASSERT_FALSE(exchange.empty());
    ASSERT_FALSE(job.empty());

    // This host's run, while the other one's application works.
    const Image second = SeededPicture(120, 30, 2);
    sim.SetImage(second);
    EXPECT_EQ(RunFilter(), result::kOpenFailed);
    EXPECT_EQ(sim.RequestCount(), 0u) << "no pixel moved";
    EXPECT_TRUE(hostsim::Compare(sim.Output(), second).same);
    EXPECT_EQ(testing_support::ReadFileBytes(ExchangeImagePath(Format::RGB8)), exchange);
    EXPECT_EQ(testing_support::ReadFileBytes(WorkingFolder() + "Data.lif"), job);

    // The other run completes with its own picture, inverted.
    ASSERT_TRUE(testing_support::WriteFileText(release_, "go"));
    ASSERT_EQ(WaitForSingleObject(other_.hProcess, 300000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(other_.hProcess, &exitCode);
    const std::string logText = ReadText(otherLog_);
    EXPECT_EQ(exitCode, 0u) << logText;
    EXPECT_NE(logText.find("result code: 0"), std::string::npos) << logText;
    Image back;
    std::string error;
    ASSERT_TRUE(hostsim::ReadImageFile(otherOutput_, Format::RGB8, &back, &error)) << error;
    EXPECT_TRUE(hostsim::Compare(back, InvertedImage(first)).same);

    // Once the first run has ended, a run goes ahead again.
    sim.SetImage(second);
    EXPECT_EQ(RunFilter(), result::kSuccess);
    EXPECT_TRUE(hostsim::Compare(sim.Output(), second).same);
}

// Bites when the folder is free again as soon as the host that ran the
// filter has ended while its application still works: a run then cleans
// the folder under that application and may take its result for its own.
TEST_F(ConcurrentRun, AnApplicationOutlivingItsHostHoldsTheFolder) {
    ASSERT_TRUE(OtherHostHeldOn(SeededPicture(300, 40, 3), "orphan"));
    HANDLE application = OpenApplicationOf(other_.dwProcessId);
    ASSERT_TRUE(Hold(application, release_)) << "the other host's application was not found";
    ApplicationRecord record;
    ASSERT_TRUE(ReadApplicationRecord(WorkingFolder() + "Lumivane_Studio.pid", record))
        << "no record while the application runs";
    EXPECT_EQ(record.processId, GetProcessId(application));
    const std::vector<uint8_t> exchange = testing_support::ReadFileBytes(ExchangeImagePath(Format::RGB8));
    const std::vector<uint8_t> job = testing_support::ReadFileBytes(WorkingFolder() + "Data.lif");
    ASSERT_FALSE(exchange.empty());

    // The host ends abruptly; its application goes on.
    ASSERT_TRUE(TerminateProcess(other_.hProcess, 9));
    ASSERT_EQ(WaitForSingleObject(other_.hProcess, 60000), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(application, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    const Image second = SeededPicture(120, 30, 4);
    sim.SetImage(second);
    SetMode("invert");
    EXPECT_EQ(RunFilter(), result::kOpenFailed);
    EXPECT_EQ(sim.RequestCount(), 0u) << "no pixel moved";
    EXPECT_EQ(testing_support::ReadFileBytes(ExchangeImagePath(Format::RGB8)), exchange);
    EXPECT_EQ(testing_support::ReadFileBytes(WorkingFolder() + "Data.lif"), job);

    // The application delivers into its folder as it found it, and ends.
    ASSERT_TRUE(testing_support::WriteFileText(release_, "go"));
    ASSERT_EQ(WaitForSingleObject(application, 300000), WAIT_OBJECT_0);
    EXPECT_EQ(testing_support::ReadFileBytes(ProcessedImagePath(Format::RGB8)).size(), exchange.size())
        << "the application found its exchange image";

    // Then a run goes ahead, with its own result.
    sim.SetImage(second);
    EXPECT_EQ(RunFilter(), result::kSuccess);
    EXPECT_TRUE(hostsim::Compare(sim.Output(), InvertedImage(second)).same);
    EXPECT_FALSE(testing_support::FileExists(WorkingFolder() + "Lumivane_Studio.pid"));
}

// Bites when what holds the folder is the application's process tree (an
// inherited handle, say) rather than the application itself: a helper it
// leaves running would stop every later run.
TEST_F(ConcurrentRun, AHelperTheApplicationLeavesRunningHoldsNothing) {
    const std::string helperRelease = testing_support::PrivateTempFolder() + "helper-release";
    DeleteFileA(helperRelease.c_str());
    DeleteFileA((helperRelease + ".waiting").c_str());
    const Image first = SeededPicture(200, 20, 5);
    sim.SetImage(first);
    SetMode("invert");
    SetEnvironmentVariableA("LUMIVANE_STANDIN_SPAWN", helperRelease.c_str());
    EXPECT_EQ(RunFilter(), result::kSuccess);
    SetEnvironmentVariableA("LUMIVANE_STANDIN_SPAWN", nullptr);
    EXPECT_TRUE(hostsim::Compare(sim.Output(), InvertedImage(first)).same);

    HANDLE helper = nullptr;
    for (int waited = 0; waited < 60000 && helper == nullptr; waited += 20, Sleep(20)) {
        const std::string id = ReadText(helperRelease + ".waiting");
        if (!id.empty()) helper = OpenProcess(kProcessRights, FALSE, std::strtoul(id.c_str(), nullptr, 10));
    }
    ASSERT_TRUE(Hold(helper, helperRelease)) << "the application started no helper";
    ASSERT_EQ(WaitForSingleObject(helper, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the helper outlives the run";

    const Image second = SeededPicture(120, 30, 6);
    sim.SetImage(second);
    EXPECT_EQ(RunFilter(), result::kSuccess);
    EXPECT_TRUE(hostsim::Compare(sim.Output(), InvertedImage(second)).same);
}

enum class ERecordShape { Text, Folder, HeldOpen };

struct RecordCase {
    const char* name;
    ERecordShape shape;
    std::string text;
    int16_t result;
    bool staysAfter;
};

// Bites when a record of a running application does not stop the run, when
// the run then touches the folder, or when a record that cannot be read or
// parsed stops runs (for good, as the clean-up cannot remove every one).
TEST_F(ConcurrentRun, RecordTable) {
    ApplicationRecord self;
    ASSERT_TRUE(DescribeProcess(GetCurrentProcess(), self));
    const std::string path = WorkingFolder() + "Lumivane_Studio.pid";
    const RecordCase cases[] = {
        {"a running application (this program)", ERecordShape::Text, FormatApplicationRecord(self),
         result::kOpenFailed, true},
        {"garbage", ERecordShape::Text, "\x01\x02garbage", result::kSuccess, false},
        {"empty", ERecordShape::Text, "", result::kSuccess, false},
        {"a folder of that name", ERecordShape::Folder, "", result::kSuccess, true},
        {"held open by another program", ERecordShape::HeldOpen, FormatApplicationRecord(self), result::kSuccess,
         true},
    };
    const Image picture = SeededPicture(60, 20, 7);
    SetMode("invert");
    for (const RecordCase& c : cases) {
        testing_support::RemoveTree(RemoveTrailingBackslash(WorkingFolder()));
        ASSERT_TRUE(CreateDirectoryA(WorkingFolder().c_str(), nullptr));
        const std::string earlier = ExchangeImagePath(Format::RGB8), earlierText = "an earlier run's exchange image";
        ASSERT_TRUE(testing_support::WriteFileText(earlier, earlierText));
        HANDLE held = INVALID_HANDLE_VALUE;
        if (c.shape == ERecordShape::Folder) {
            ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
        } else {
            ASSERT_TRUE(testing_support::WriteFileText(path, c.text));
        }
        if (c.shape == ERecordShape::HeldOpen)
            held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        sim.SetImage(picture);
        EXPECT_EQ(RunFilter(), c.result) << c.name;
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_EQ(testing_support::FileExists(path), c.staysAfter) << c.name;
        if (c.result == result::kSuccess) {
            EXPECT_TRUE(hostsim::Compare(sim.Output(), InvertedImage(picture)).same) << c.name;
        } else {
            EXPECT_EQ(sim.RequestCount(), 0u) << c.name << ": no pixel moved";
            EXPECT_TRUE(ReadText(earlier) == earlierText) << c.name << ": the folder was cleaned";
            EXPECT_EQ(ReadText(path), c.text) << c.name;
        }
    }
    testing_support::RemoveTree(RemoveTrailingBackslash(WorkingFolder()));
}

}  // namespace
}  // namespace e2e
