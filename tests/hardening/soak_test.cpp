// Soak: many filter runs in a row in one host process, some failing on
// purpose. Whatever a run leaks (a handle, a file, a buffer, a child
// process) adds up over the runs and shows as growth.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/result_codes.h"
#include "tests/e2e/run_fixture.h"
#include "tests/hardening/run_checks.h"
#include "tests/support/test_support.h"

using hostsim::Format;
using hostsim::Image;

namespace hardening {
namespace {

// Every run starts the stand-in application, which is most of what a run
// costs: measured 0.07 s a run on x64 and 0.11 s on x86 (qemu-emulated
// 32-bit Wine) on an idle machine, 0.27 to 0.35 s on either with both cores
// busy. 1000 x86 runs may then take six minutes, on top of the minute or
// two the emulated program takes to start, so the suite runs 500 there
// (three minutes at worst). The ARM64 build runs its programs under
// qemu-aarch64 on every machine here, where a run takes a second or more:
// 200 runs. scripts/soak runs the full 1000 on each (LUMIVANE_SOAK_RUNS).
int DefaultRuns() {
    switch (testing_support::OwnMachine()) {
        case 0x014C: return 500;
        case 0xAA64: return 200;
        default: return 1000;
    }
}
// Enough for every kind of run (every mode, format and width) to have run
// once, so that first-time costs (code paths, buffers grown to their
// largest) fall before the first measurement.
const int kWarmUpRuns = 26;

// Growth allowed between the figures after the warm-up and at the end.
// Handles: a run keeps none, but Wine opens a few objects lazily (a registry
// key, an event) the first time some call needs them, which may fall after
// the warm-up; a leak of one handle a run would exceed this a hundredfold.
const uint32_t kHandleSlack = 4;
// Committed memory: Wine reports resident anonymous memory (under qemu the
// emulator's too), which rises by some 100 KiB as pages are first touched and
// the translated code grows; a conversion buffer (9 to 24 KiB) leaked a run
// would pass it within some 230 runs.
const uint64_t kCommittedSlack = 2 << 20;
// Over the whole soak the emulator may add one step of its own: measured on
// x86, 2064 KiB between runs 125 and 250, then flat for 250 runs with the
// heap in use unchanged. A leak grows in the second half too, which is
// held to kCommittedSlack alone.
const uint64_t kCommittedSlackWhole = 2 * kCommittedSlack;
// Allocated heap bytes are exact; what grows without a leak is the
// bookkeeping of the test itself (vector capacities), a few KiB. A leaked
// conversion buffer passes it within seven runs.
const uint64_t kHeapSlack = 64 << 10;

int SoakRuns() {
    char text[32] = {};
    if (GetEnvironmentVariableA("LUMIVANE_SOAK_RUNS", text, sizeof text) > 0 && std::atoi(text) > 0)
        return std::atoi(text);
    return DefaultRuns();
}

const Format kFormats[] = {Format::RGB8, Format::Gray16, Format::RGB32, Format::Gray8, Format::RGB16, Format::Gray32};
const int32_t kWidths[] = {1, 17, 1000, 1001, 64};  // five: every format meets every width

// What run n does and must end with.
struct Plan {
    Format format;
    int32_t width, height;
    size_t strips;  // of the export, and of a full import
    const char* mode;
    int abortAfter;
    int16_t expected;
    unsigned files;
    size_t delivered;
};

Plan PlanRun(int n) {
    Plan p;
    p.format = kFormats[n % 6];
    p.width = kWidths[n % 5];
    p.height = 1 + n % 3;
    p.strips = size_t(p.height) * (p.width > 1000 ? 2 : 1);
    p.mode = "pass";
    p.abortAfter = -1;
    p.expected = result::kSuccess;
    p.files = kAllFiles;
    p.delivered = p.strips;
    if (n % 13 == 0) {
        // Cancelled in the first export strip, or in the first import strip.
        const bool inExport = (n / 13) % 2 == 0;
        p.abortAfter = inExport ? 0 : int(p.strips);
        p.expected = result::kUserCanceled;
        p.files = inExport ? kExchange : kAllFiles;
        p.delivered = inExport ? 0 : 1;
    } else if (n % 11 == 0) {
        p.mode = "wrongsize";
        p.expected = result::kReadFailed;
        p.delivered = 0;
    } else if (n % 7 == 0) {
        p.mode = "nothing";
        p.files = kExchange | kJob;
        p.delivered = 0;
    }
    return p;
}

double Seconds() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

class Soak : public e2e::RunFixture {
protected:
    // One run of the plan; false after the first failed expectation.
    bool Run(int n) {
        const Plan p = PlanRun(n);
        SCOPED_TRACE("run " + std::to_string(n) + " " + hostsim::FormatName(p.format) + " " +
                     std::to_string(p.width) + "x" + std::to_string(p.height) + " " + p.mode);
        const double top = hostsim::MaxSample(p.format);
        const Image document = Image::Make(p.format, p.width, p.height, [n, top](int32_t x, int32_t y, int c) {
            return double((x * 31 + y * 17 + c * 5 + n) % 256) / 255.0 * top;
        });
        SetMode(p.mode);
        sim.Options().abortAfter = p.abortAfter;
        sim.SetImage(document);
        EXPECT_EQ(RunFilter(), p.expected);
        ExpectRunEndState(sim, WorkingFolder(), RunFileNames(p.files, p.format));
        EXPECT_EQ(DeliveredStrips(sim, p.strips), p.delivered);
        // Gray floats come back as the mean of three equal channels.
        const bool isFloat = p.format == Format::RGB32 || p.format == Format::Gray32;
        EXPECT_TRUE(hostsim::Compare(sim.Output(), document, isFloat ? 1e-6 : 0).same);
        if (data_ == 0) data_ = sim.Data();
        EXPECT_EQ(sim.Data(), data_);
        EXPECT_EQ(sim.Handles().LiveHandles(), 1u);
        return !HasFailure();
    }

    intptr_t data_ = 0;
};

TEST_F(Soak, ManyRunsInOneHostLeakNothing) {
    const int runs = SoakRuns();
    for (int n = 1; n <= kWarmUpRuns; ++n) ASSERT_TRUE(Run(n));
    const ProcessFigures before = MeasureProcess();
    ProcessFigures middle = before;
    double elapsed = 0;  // in the runs only, not in the measurements between them
    int done = 0;
    for (int n = kWarmUpRuns + 1; n <= kWarmUpRuns + runs; ++n, ++done) {
        const double start = Seconds();
        const bool passed = Run(n);
        elapsed += Seconds() - start;
        if (!passed) break;
        if (done + 1 == runs / 2) middle = MeasureProcess();
        if (runs >= 4 && (done + 1) % (runs / 4) == 0)
            std::printf("[ soak     ] %d runs: %s\n", done + 1, Describe(MeasureProcess()).c_str());
    }
    const ProcessFigures after = MeasureProcess();

    std::printf("[ soak     ] %s: %d runs in %.1f s, %.3f s a run\n", testing_support::Arch(), done, elapsed,
                done ? elapsed / done : 0.0);
    std::printf("[ soak     ] before: %s\n[ soak     ] after:  %s\n", Describe(before).c_str(),
                Describe(after).c_str());
    RecordProperty("runs", done);
    RecordProperty("milliseconds_per_run", done ? int(elapsed * 1000 / done) : 0);
    ASSERT_EQ(done, runs);

    EXPECT_LE(after.handles, before.handles + kHandleSlack);
    EXPECT_LE(after.probedHandles, before.probedHandles + kHandleSlack);
    EXPECT_LE(after.privateBytes, before.privateBytes + kCommittedSlackWhole);
    EXPECT_LE(after.pagefileBytes, before.pagefileBytes + kCommittedSlackWhole);
    EXPECT_LE(after.privateBytes, middle.privateBytes + kCommittedSlack) << "grew in the second half";
    EXPECT_LE(after.pagefileBytes, middle.pagefileBytes + kCommittedSlack) << "grew in the second half";
    if (before.heapWalked && after.heapWalked) {
        EXPECT_LE(after.heapBusyBytes, before.heapBusyBytes + kHeapSlack);
    }

    // Only the last run's files stay, and none of them open.
    const Plan last = PlanRun(kWarmUpRuns + runs);
    EXPECT_EQ(ListFiles(WorkingFolder()), RunFileNames(last.files, last.format));
}

}  // namespace
}  // namespace hardening
