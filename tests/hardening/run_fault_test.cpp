// Faults inflicted on a run from the host's side: record fields the plug-in
// must check before it trusts them, and descriptors and handles changed
// behind its back (the host process shares the C runtime's descriptors with
// the plug-in). The stand-in inverts the image, so every strip of the host's
// output shows whether it was delivered. Each row ends with its code and the
// common end state, and the next run in the same host succeeds.
#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/result_codes.h"
#include "tests/e2e/exchange_samples.h"
#include "tests/e2e/run_fixture.h"
#include "tests/hardening/run_checks.h"
#include "tests/support/test_support.h"
#include "tests/support/window_probe.h"
#include "tests/support/test_threads.h"

using hostsim::Format;
using hostsim::Image;

namespace hardening {
namespace {

// The fault document (run_checks.h): requests 1 to 4 serve the export, 5 to
// 8 the import, and abortProc is asked once after each.
const int32_t kStripWidth = 1000;
// Descriptors the C runtime hands out first: lowest free first, so the
// plug-in's are among them.
const int kDescriptorsSearched = 512;

class RunFault;
using Step = std::function<void(RunFault&)>;
using ServedChange = std::function<void(RunFault&, const hostsim::Request&, hostapi::FilterRecord&)>;

struct RunFaultRow {
    const char* name;
    Step arrange;
    int16_t expected;
    unsigned files;    // RunFiles left in the working folder
    bool launched;     // whether the application was started
    size_t delivered;  // leading strips of the host's output that hold the result
    Step check;        // what else this fault must leave behind
};

void PrintTo(const RunFaultRow& row, std::ostream* out) { *out << row.name; }

class RunFaultFixture : public e2e::RunFixture {
public:
    hostsim::HostSimulator& Sim() { return sim; }
    const Image& Document() const { return document_; }
    std::string Working() const { return WorkingFolder(); }
    std::string Exchange() const { return ExchangeImagePath(kFormat); }
    std::string TimesPath() const { return testing_support::PrivateTempFolder() + "run-fault-times.txt"; }

    // The one descriptor the run has open now: this process shares the C
    // runtime's descriptor table with the plug-in, and at any moment of a
    // run at most one of its files is open. -1, with a failure, otherwise.
    int RunDescriptor() const {
        std::vector<int> opened;
        for (int fd : OpenDescriptors())
            if (std::find(beforeRun_.begin(), beforeRun_.end(), fd) == beforeRun_.end()) opened.push_back(fd);
        if (opened.size() == 1) return opened[0];
        ADD_FAILURE() << opened.size() << " descriptors opened by the run";
        return -1;
    }

    // The stand-in appends one line of times to TimesPath() whenever it ran.
    bool Launched() const { return testing_support::FileExists(TimesPath()); }

    int16_t Run() {
        DeleteFileA(TimesPath().c_str());
        beforeRun_ = OpenDescriptors();
        sim.SetImage(document_);
        return RunFilter();
    }

    // Each strip of the output in walk order: 'I' when it holds the inverted
    // document, '-' when it is untouched, '?' for anything else.
    std::string StripPattern() const {
        std::string pattern;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t left = 0; left < kWidth; left += kStripWidth)
                pattern += StripState(y, left, std::min(kWidth, left + kStripWidth));
        return pattern;
    }

    static std::string Pattern(size_t delivered) {
        return std::string(delivered, 'I') + std::string(kStrips - delivered, '-');
    }

    // The fault is gone, the host and its loaded plug-in stay.
    void ExpectNextRunSucceeds() {
        sim.Options() = hostsim::HostOptions();
        SetMode("invert");
        EXPECT_EQ(Run(), result::kSuccess) << "the run after the fault";
        ExpectRunEndState(sim, Working(), RunFileNames(kAllFiles, kFormat));
        EXPECT_EQ(StripPattern(), Pattern(kStrips));
    }

protected:
    void SetUp() override {
        RunFixture::SetUp();
        if (HasFatalFailure()) return;
        SetMode("invert");
        SetEnvironmentVariableA("LUMIVANE_STANDIN_TIMES", TimesPath().c_str());
        document_ = Image::Make(kFormat, kWidth, kHeight, [](int32_t x, int32_t y, int p) {
            return double((x * 131 + y * 7919 + p * 104729) % 32769);
        });
        inverted_ = e2e::InvertedImage(document_);
    }

    void TearDown() override {
        SetEnvironmentVariableA("LUMIVANE_STANDIN_TIMES", nullptr);
        SetEnvironmentVariableA("LUMIVANE_STANDIN_SLEEP_MS", nullptr);
        DeleteFileA(TimesPath().c_str());
        RunFixture::TearDown();
    }

private:
    char StripState(int32_t y, int32_t left, int32_t right) const {
        bool inverted = true;
        bool untouched = true;
        for (int32_t x = left; x < right; ++x) {
            for (int p = 0; p < hostsim::ColorPlanes(kFormat); ++p) {
                const double value = sim.Output().Sample(x, y, p);
                inverted = inverted && value == inverted_.Sample(x, y, p);
                untouched = untouched && value == document_.Sample(x, y, p);
            }
        }
        return inverted ? 'I' : untouched ? '-' : '?';
    }

    static std::vector<int> OpenDescriptors() {
        std::vector<int> open;
        for (int fd = 0; fd < kDescriptorsSearched; ++fd)
            if (_get_osfhandle(fd) != -1) open.push_back(fd);
        return open;
    }

    Image document_;
    Image inverted_;
    std::vector<int> beforeRun_;
};

class RunFault : public RunFaultFixture, public ::testing::WithParamInterface<RunFaultRow> {};

// ---- the faults ----

// The host's last word on the n-th request of the run (1-based).
Step AtRequest(size_t n, ServedChange change) {
    return [n, change](RunFault& t) {
        t.Sim().Options().onServed = [&t, n, change](const hostsim::Request& q, hostapi::FilterRecord& r) {
            if (t.Sim().RequestCount() == n) change(t, q, r);
        };
    };
}

Step AtExportStrip(size_t strip, ServedChange change) { return AtRequest(strip, change); }
Step AtImportStrip(size_t strip, ServedChange change) { return AtRequest(kStrips + strip, change); }

// Acts when abortProc is asked for the n-th time, after that strip's work.
Step AtAbortCall(int n, Step act) {
    return [n, act](RunFault& t) {
        t.Sim().Options().onAbort = [&t, n, act](int call) {
            if (call == n) act(t);
        };
    };
}

Step RecordFields(std::function<void(hostapi::FilterRecord&)> change) {
    return [change](RunFault& t) { t.Sim().Options().customizeRecord = change; };
}

Step Planes(int16_t planes, int16_t inLayerPlanes, int16_t outLayerPlanes) {
    return RecordFields([=](hostapi::FilterRecord& r) {
        r.planes = planes;
        r.inLayerPlanes = inLayerPlanes;
        r.outLayerPlanes = outLayerPlanes;
    });
}

int32_t OutStripBytes(const hostsim::Request& q) {
    return (q.outRect.right - q.outRect.left) * (q.outHiPlane - q.outLoPlane + 1) * hostsim::BytesPerSample(kFormat);
}

// The descriptor now names the same file opened for reading only, so the
// next write to it fails as a full or lost disk would make it fail.
void ReopenReadOnly(RunFault& t, const std::string& path) {
    const int fd = t.RunDescriptor();
    ASSERT_NE(fd, -1);
    const int reader = _open(path.c_str(), _O_RDONLY | _O_BINARY);
    ASSERT_NE(reader, -1) << path;
    EXPECT_EQ(_dup2(reader, fd), 0);
    _close(reader);
}

void CloseBehindItsBack(RunFault& t) {
    const int fd = t.RunDescriptor();
    ASSERT_NE(fd, -1);
    EXPECT_EQ(_close(fd), 0);
}

// What the export wrote is exactly the first `bytes` of the whole exchange
// image: nothing, the header and `pixels`, or all of it.
Step ExchangeHoldsFirst(size_t bytes) {
    return [bytes](RunFault& t) {
        std::vector<uint8_t> expected = e2e::ExpectedExchangeFile(t.Document());
        ASSERT_LE(bytes, expected.size());
        expected.resize(bytes);
        EXPECT_EQ(testing_support::ReadFileBytes(t.Exchange()), expected);
    };
}

size_t HeaderAnd(size_t pixels) { return kHeaderBytes + pixels * 6; }

const RunFaultRow kRows[] = {
    // Copied anyway it overruns the host's row; skipped silently, it is lost while the run succeeds.
    {"OutRowOneByteShortOfTheStrip",
     AtImportStrip(3, [](RunFault&, const hostsim::Request& q,
                         hostapi::FilterRecord& r) { r.outRowBytes = OutStripBytes(q) - 1; }),
     result::kGeneralFailure, kAllFiles, true, 2, {}},
    // A copy to a null outData would crash the host.
    {"OutDataNull",
     AtImportStrip(1, [](RunFault&, const hostsim::Request&, hostapi::FilterRecord& r) { r.outData = nullptr; }),
     result::kGeneralFailure, kAllFiles, true, 0, {}},
    // Compared unsigned, -1 row bytes would let every strip through.
    {"OutRowBytesNegative",
     AtImportStrip(4, [](RunFault&, const hostsim::Request&, hostapi::FilterRecord& r) { r.outRowBytes = -1; }),
     result::kGeneralFailure, kAllFiles, true, 3, {}},
    // Calling the absent abortProc would crash the host; not asking it is no cancel.
    {"AbortProcNull", RecordFields([](hostapi::FilterRecord& r) { r.abortProc = nullptr; }), result::kSuccess,
     kAllFiles, true, kStrips, {}},

    // Either layer field that matches lets the run through, so the two rows below fail on one field each.
    {"PlanesDifferButBothLayerPlanesMatch", Planes(5, 3, 3), result::kSuccess, kAllFiles, true, kStrips, {}},
    // The export checks outLayerPlanes: the inLayerPlanes that match would not save it.
    {"ExportPlaneCountMatchesNeither", Planes(5, 3, 0), result::kGeneralFailure, kExchange, false, 0,
     ExchangeHoldsFirst(0)},
    // The import checks inLayerPlanes: the outLayerPlanes that let the export pass would not save it.
    {"ImportPlaneCountMatchesNeither", Planes(5, 0, 3), result::kGeneralFailure, kAllFiles, true, 0, {}},

    // Going on would start the application on a cut image.
    {"ExchangeWriteFails",
     AtExportStrip(2, [](RunFault& t, const hostsim::Request&,
                         hostapi::FilterRecord&) { ReopenReadOnly(t, t.Exchange()); }),
     result::kWriteFailed, kExchange, false, 0, ExchangeHoldsFirst(HeaderAnd(kStripWidth))},
    // An exchange image not closed cleanly may not be complete on disk: it is not handed on.
    {"ExchangeCloseFails", AtAbortCall(4, [](RunFault& t) { CloseBehindItsBack(t); }),
     result::kGeneralFailure, kExchange | kJob, false, 0, ExchangeHoldsFirst(HeaderAnd(kWidth * kHeight))},
    // Every strip is in the host, yet a failed close is reported, not lost.
    {"ProcessedCloseFails",
     AtImportStrip(4, [](RunFault& t, const hostsim::Request&,
                         hostapi::FilterRecord&) { CloseBehindItsBack(t); }),
     result::kGeneralFailure, kAllFiles, true, kStrips, {}},
};

TEST_P(RunFault, EndsWithItsCodeAndTheHostGoesOn) {
    const RunFaultRow& row = GetParam();
    row.arrange(*this);
    ASSERT_FALSE(HasFatalFailure());

    const int16_t code = Run();
    std::printf("[ fault    ] %-44s %d\n", row.name, code);
    EXPECT_EQ(code, row.expected);
    ExpectRunEndState(Sim(), Working(), RunFileNames(row.files, kFormat));
    EXPECT_EQ(Launched(), row.launched);
    EXPECT_EQ(StripPattern(), Pattern(row.delivered));
    if (row.check) row.check(*this);

    ExpectNextRunSucceeds();
}

INSTANTIATE_TEST_SUITE_P(Hardening, RunFault, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<RunFaultRow>& info) {
                             return std::string(info.param.name);
                         });

// ---- a wait that fails ----

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Handles of this process to a running "Lumivane Studio.exe".
std::vector<HANDLE> ApplicationHandles() {
    std::vector<HANDLE> found;
    for (const HANDLE handle : testing_support::OpenHandles()) {
        // Only a process handle is waited on: a wait may consume an event's signal.
        if (GetProcessId(handle) == 0 || WaitForSingleObject(handle, 0) != WAIT_TIMEOUT) continue;
        char image[MAX_PATH * 2] = {};
        DWORD size = sizeof image;
        if (QueryFullProcessImageNameA(handle, 0, image, &size) && EndsWith(image, "\\Lumivane Studio.exe"))
            found.push_back(handle);
    }
    return found;
}

// Closes the plug-in's handle to the application once the plug-in waits on
// it, keeping a handle of its own to the application. The record, written
// just before the wait, tells that moment: taken earlier, the handle would
// leave the record unwritten (the run unguarded, by design), and on a slow
// machine the thief can well be that early.
class HandleThief {
public:
    explicit HandleThief(std::string recordPath)
        : recordPath_(std::move(recordPath)), before_(ApplicationHandles()), helper_([this] { Watch(); }) {}
    ~HandleThief() {
        done_ = true;
        helper_.Join();
        if (application_) {
            TerminateProcess(application_, 1);
            WaitForSingleObject(application_, 10000);
            CloseHandle(application_);
        }
    }
    void Stop() {
        done_ = true;
        helper_.Join();
    }
    HANDLE Application() const { return application_; }

private:
    void Watch() {
        const ULONGLONG start = GetTickCount64();
        while (!done_ && GetTickCount64() - start < 120000) {
            if (!testing_support::FileExists(recordPath_)) {
                Sleep(10);
                continue;
            }
            for (HANDLE handle : ApplicationHandles()) {
                if (std::find(before_.begin(), before_.end(), handle) != before_.end()) continue;
                if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &application_, 0, FALSE,
                                     DUPLICATE_SAME_ACCESS))
                    continue;
                CloseHandle(handle);
                return;
            }
            Sleep(10);
        }
    }

    std::string recordPath_;
    std::vector<HANDLE> before_;
    std::atomic<bool> done_{false};
    HANDLE application_ = nullptr;
    window_probe::CHelperThread helper_;
};

using RunWait = RunFaultFixture;

// The plug-in's process handle closed behind its back while it waits: the
// next wait fails, and the run must end with the launch failure instead of
// waiting for ever or reading a result that is not there.
TEST_F(RunWait, FailedWaitEndsTheRunWithTheLaunchFailure) {
    LUMIVANE_CASE_STARTS_THREADS();
    SetMode("sleep");
    SetEnvironmentVariableA("LUMIVANE_STANDIN_SLEEP_MS", "60000");
    int16_t code = 0;
    bool stillRunning = false;
    {
        HandleThief thief(Working() + RunFileNames(kApplicationRecord, kFormat).front());
        code = Run();
        thief.Stop();
        ASSERT_NE(thief.Application(), nullptr) << "the application's handle was not found";
        stillRunning = WaitForSingleObject(thief.Application(), 0) == WAIT_TIMEOUT;
    }
    EXPECT_EQ(code, result::kLaunchFailed);
    EXPECT_TRUE(stillRunning) << "the run ended with the application, not with the failed wait";
    // The application may still run: its record stays and holds the folder.
    ExpectRunEndState(Sim(), Working(), RunFileNames(kExchange | kJob | kApplicationRecord, kFormat));
    EXPECT_EQ(StripPattern(), Pattern(0));

    ExpectNextRunSucceeds();
}

}  // namespace
}  // namespace hardening
