// Two hosts run the filter at the same time: they share one working folder,
// and a second run that cleaned it would delete the first run's files under
// its application, so that the first document could receive the second's
// result. The first run is another host process (the 64-bit host simulator
// with the 64-bit plug-in, so the 32-bit build of this test pairs the two
// builds), held inside its application; the second is this program's.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/result_codes.h"
#include "tests/e2e/exchange_samples.h"
#include "tests/e2e/run_fixture.h"
#include "tests/support/test_support.h"
#include "tools/hostsim/image_files.h"

using hostsim::Format;
using hostsim::Image;

namespace e2e {
namespace {

// The 64-bit tree, where the other host and its plug-in live.
std::string X64Folder() {
    const std::string standin = StandinFolder();  // <x64 tree>\standin
    return standin.substr(0, standin.size() - std::string("standin").size());
}

Image Picture(int32_t width, int32_t height, int seed) {
    return Image::Make(Format::RGB8, width, height,
                       [seed](int32_t x, int32_t y, int p) { return double((x * 7 + y * 13 + p * 29 + seed) % 256); });
}

bool WaitFor(const std::string& path, HANDLE process, DWORD milliseconds) {
    for (DWORD waited = 0; waited < milliseconds; waited += 20) {
        if (testing_support::FileExists(path)) return true;
        if (WaitForSingleObject(process, 20) == WAIT_OBJECT_0) return false;
    }
    return false;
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
        SetEnvironmentVariableA("LUMIVANE_STANDIN_HOLD", nullptr);
        RunFixture::TearDown();
    }

    // The other host's run, whose application waits for `release_`.
    void StartOtherHost(const std::string& input, const std::string& output, const std::string& log) {
        DeleteFileA(release_.c_str());
        DeleteFileA((release_ + ".waiting").c_str());
        SetMode("invert");
        SetEnvironmentVariableA("LUMIVANE_STANDIN_HOLD", release_.c_str());
        std::string command = "\"" + X64Folder() + "hostsim.exe\" --plugin \"" + X64Folder() +
                              "LumivaneFilter_x64.8bf\" --input \"" + input + "\" --output \"" + output + "\"";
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

    std::string release_ = testing_support::PrivateTempFolder() + "concurrent-release";
    PROCESS_INFORMATION other_ = {};
};

TEST_F(ConcurrentRun, ASecondRunLeavesTheFirstRunsFilesAlone) {
    const std::string folder = testing_support::PrivateTempFolder();
    const std::string input = folder + "concurrent-in.ppm", output = folder + "concurrent-out.ppm";
    const std::string log = folder + "concurrent-host.log";
    const Image first = Picture(300, 40, 1);
    std::string error;
    ASSERT_TRUE(hostsim::WriteImageFile(input, first, &error)) << error;
    DeleteFileA(output.c_str());

    StartOtherHost(input, output, log);
    ASSERT_FALSE(HasFatalFailure());
    // x64 process starts are quick; allow for a slow machine all the same.
    ASSERT_TRUE(WaitFor(release_ + ".waiting", other_.hProcess, 300000))
        << "the other host's application never started: "
        << std::string(testing_support::ReadFileBytes(log).begin(), testing_support::ReadFileBytes(log).end());
    const std::vector<uint8_t> exchange = testing_support::ReadFileBytes(ExchangeImagePath(Format::RGB8));
    const std::vector<uint8_t> job = testing_support::ReadFileBytes(WorkingFolder() + "Data.lif");
    ASSERT_FALSE(exchange.empty());
    ASSERT_FALSE(job.empty());

    // This host's run, while the other one's application works.
    const Image second = Picture(120, 30, 2);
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
    const std::vector<uint8_t> logBytes = testing_support::ReadFileBytes(log);
    const std::string logText(logBytes.begin(), logBytes.end());
    EXPECT_EQ(exitCode, 0u) << logText;
    EXPECT_NE(logText.find("result code: 0"), std::string::npos) << logText;
    Image back;
    ASSERT_TRUE(hostsim::ReadImageFile(output, Format::RGB8, &back, &error)) << error;
    EXPECT_TRUE(hostsim::Compare(back, InvertedImage(first)).same);

    // Once the first run has ended, a run goes ahead again.
    sim.SetImage(second);
    EXPECT_EQ(RunFilter(), result::kSuccess);
    EXPECT_TRUE(hostsim::Compare(sim.Output(), second).same);
}

}  // namespace
}  // namespace e2e
