// The host calls the plug-in again while a run waits for the application:
// the wait dispatches the host's messages, so a timer, a script or a posted
// command can reach the entry before Start returns. The running Start must
// keep its own record and result word, a second Start must be refused
// before it touches anything, and other selectors are served on their own.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "common/result_codes.h"
#include "tests/e2e/exchange_samples.h"
#include "tests/e2e/run_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/test_threads.h"

using hostsim::Format;
using hostsim::Image;

namespace e2e {
namespace {

const UINT_PTR kTimerId = 7;
const UINT kTimerMs = 30;
const DWORD kWatchdogMs = 120000;

// What the second document's calls answered, made from the host's timer.
struct Nested {
    bool done = false;
    int16_t start = hostsim::kSimulatorError;
    size_t startRequests = 0;
    intptr_t startData = -1;
    int16_t prepare = hostsim::kSimulatorError;
    int32_t prepareBufferSpace = -1;
};

class NestedCallRun : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(second_.Load(PluginPath())) << second_.LastError();
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = &NestedCallRun::HostProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "LumivaneNestingHost";
        RegisterClassA(&windowClass);  // fails harmlessly once registered
        host_ = CreateWindowExA(0, windowClass.lpszClassName, "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 40, 300,
                                200, nullptr, nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(host_, nullptr);
        SetWindowLongPtrA(host_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        sim.Options().hostWindow = reinterpret_cast<intptr_t>(host_);
        DeleteFileA(release_.c_str());
        DeleteFileA((release_ + ".waiting").c_str());
    }

    void TearDown() override {
        Release();
        SetEnvironmentVariableA("LUMIVANE_STANDIN_HOLD", nullptr);
        if (host_ != nullptr) {
            KillTimer(host_, kTimerId);
            DestroyWindow(host_);
        }
        second_.Unload();
        RunFixture::TearDown();
    }

    static LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<NestedCallRun*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (message == WM_TIMER && wParam == kTimerId && self != nullptr) self->OnTimer();
        return DefWindowProcA(window, message, wParam, lParam);
    }

    // Once the first run's application is running: the second document's
    // Start, then its Prepare, then the application may finish.
    void OnTimer() {
        if (nested_.done || !testing_support::FileExists(release_ + ".waiting")) return;
        nested_.done = true;
        KillTimer(host_, kTimerId);
        nested_.start = second_.CallSelector(hostapi::filterSelectorStart);
        nested_.startRequests = second_.RequestCount();
        nested_.startData = second_.Data();
        nested_.prepare = second_.CallSelector(hostapi::filterSelectorPrepare);
        if (second_.Record() != nullptr) nested_.prepareBufferSpace = second_.Record()->bufferSpace;
        Release();
    }

    void Release() { testing_support::WriteFileText(release_, "go"); }

    // Should the timer never be served, the application is let go all the same.
    static DWORD WINAPI Watchdog(void* self) {
        Sleep(kWatchdogMs);
        static_cast<NestedCallRun*>(self)->Release();
        return 0;
    }
    HANDLE StartWatchdog() {
        testing_support::NoteThreadStart();
        return CreateThread(nullptr, 0, &NestedCallRun::Watchdog, this, 0, nullptr);
    }

    hostsim::HostSimulator second_;
    HWND host_ = nullptr;
    Nested nested_;
    std::string release_ = testing_support::PrivateTempFolder() + "nested-release";
};

// Bites when the entry stores a nested call's record and result word where
// the waiting run finds them: the first document then gets no pixels (the
// second one does) and its Start answers for the wrong call.
TEST_F(NestedCallRun, AStartFromTheHostsLoopIsRefusedAndTheRunKeepsItsDocument) {
    const Image first = SeededPicture(120, 30, 1);
    const Image secondPicture = SeededPicture(64, 20, 2);
    sim.SetImage(first);
    second_.SetImage(secondPicture);
    SetMode("invert");
    SetEnvironmentVariableA("LUMIVANE_STANDIN_HOLD", release_.c_str());
    ASSERT_NE(SetTimer(host_, kTimerId, kTimerMs, nullptr), 0u);
    // Where a second thread is unreliable the case's time limit stands in.
    HANDLE watchdog = nullptr;
    if (!testing_support::ThreadsUnreliable()) {
        watchdog = StartWatchdog();
        ASSERT_NE(watchdog, nullptr);
    }

    EXPECT_EQ(RunFilter(), result::kSuccess) << sim.ViolationText();
    if (watchdog != nullptr) {
        TerminateThread(watchdog, 0);
        CloseHandle(watchdog);
    }

    ASSERT_TRUE(nested_.done) << "the host's timer was not served during the wait";
    // The first document: exactly the application's result.
    EXPECT_TRUE(hostsim::Compare(sim.Output(), InvertedImage(first)).same);
    EXPECT_TRUE(sim.Violations().empty()) << sim.ViolationText();
    // The second document: refused at once, untouched.
    EXPECT_EQ(nested_.start, result::kOpenFailed);
    EXPECT_EQ(nested_.startRequests, 0u) << "pixels were requested for the second document";
    EXPECT_EQ(nested_.startData, 0) << "the refused Start stored a context";
    EXPECT_TRUE(hostsim::Compare(second_.Output(), secondPicture).same);
    // Its Prepare is served on its own record as any Prepare.
    EXPECT_EQ(nested_.prepare, result::kSuccess);
    EXPECT_EQ(nested_.prepareBufferSpace, 0);
    EXPECT_TRUE(second_.Violations().empty()) << second_.ViolationText();
    // The working folder holds the first run's files.
    const std::vector<uint8_t> exchange = testing_support::ReadFileBytes(ExchangeImagePath(Format::RGB8));
    const std::string header = "P6\n120\n30\n65535\n";
    ASSERT_EQ(exchange.size(), header.size() + 120u * 30u * 6u);
    EXPECT_EQ(std::string(exchange.begin(), exchange.begin() + header.size()), header);
    EXPECT_FALSE(testing_support::ReadFileBytes(WorkingFolder() + "Data.lif").empty());
    EXPECT_EQ(testing_support::ReadFileBytes(ProcessedImagePath(Format::RGB8)).size(), exchange.size());

    // Once the run is over, the second document runs as any.
    SetEnvironmentVariableA("LUMIVANE_STANDIN_HOLD", nullptr);
    EXPECT_EQ(second_.RunFilter(), result::kSuccess);
    EXPECT_TRUE(hostsim::Compare(second_.Output(), InvertedImage(secondPicture)).same);
}

}  // namespace
}  // namespace e2e
