// Progress: the host's bar, fed through its progressProc. Export and import
// form one bar; the host hears of it only when the shown fraction moves by
// 1/200 or more, and never while the application runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/result_codes.h"
#include "tests/e2e/run_fixture.h"

using hostsim::Format;
using hostsim::Image;

namespace e2e {
namespace {

struct Shape {
    const char* name;
    int32_t width, height;
};

// Wide: six strips a row, few rows. Tall: one narrow strip a row, many rows,
// so the strips outnumber the 200 steps of the bar many times over.
const Shape kShapes[] = {{"wide", 5003, 3}, {"tall", 3, 4000}};

Image Picture(const Shape& shape) {
    return Image::Make(Format::RGB8, shape.width, shape.height,
                       [](int32_t x, int32_t y, int p) { return double((x * 3 + y * 5 + p) % 256); });
}

size_t StripsOf(const Shape& shape) {
    return static_cast<size_t>(shape.height) * ((shape.width + 999) / 1000);
}

class ProgressTest : public RunFixture {};

// The bar as the host draws it: one total, never backwards, every move but
// the last at least 1/200 of it, full at the end.
void ExpectOneBar(const std::vector<hostsim::ProgressCall>& calls, int64_t pixels) {
    ASSERT_FALSE(calls.empty());
    const int32_t total = calls.front().total;
    EXPECT_EQ(total, 2 * pixels);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].total, total) << "call " << i;
        EXPECT_GE(calls[i].done, 0) << "call " << i;
        EXPECT_LE(calls[i].done, total) << "call " << i;
        if (i == 0) continue;
        EXPECT_GT(calls[i].done, calls[i - 1].done) << "call " << i << ": the bar must only grow";
        if (i + 1 < calls.size()) {
            EXPECT_GE(int64_t(calls[i].done - calls[i - 1].done) * 200, total) << "call " << i << ": a step too small";
        }
    }
    EXPECT_EQ(calls.back().done, total) << "the bar ends full";
    EXPECT_LE(calls.size(), 201u);
}

TEST_F(ProgressTest, ExportAndImportFormOneBar) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const Image document = Picture(shape);
        sim.SetImage(document);
        ASSERT_EQ(RunFilter(), result::kSuccess);
        EXPECT_TRUE(hostsim::Compare(sim.Output(), document).same);
        const std::vector<hostsim::ProgressCall>& calls = sim.ProgressCalls();
        ExpectOneBar(calls, int64_t(shape.width) * shape.height);
        std::printf("[ progress ] %s %d x %d: %zu calls for %zu strips\n", shape.name, shape.width, shape.height,
                    calls.size(), 2 * StripsOf(shape));
        // The export fills the first half, the import the second; between the
        // last export strip and the first import strip (the application's
        // whole run) at most the export's last step is told.
        const size_t exportStrips = StripsOf(shape);
        size_t between = 0;
        for (const hostsim::ProgressCall& call : calls) {
            if (call.requestsBefore <= exportStrips) {
                EXPECT_LE(call.done, call.total / 2);
            } else {
                EXPECT_GT(call.done, call.total / 2);
            }
            if (call.requestsBefore == exportStrips) ++between;
        }
        EXPECT_LE(between, 1u);
    }
}

// An application that delivers nothing still ends the run: the bar is full.
TEST_F(ProgressTest, NothingDeliveredFillsTheBar) {
    SetMode("nothing");
    const Shape shape = kShapes[1];
    sim.SetImage(Picture(shape));
    ASSERT_EQ(RunFilter(), result::kSuccess);
    const std::vector<hostsim::ProgressCall>& calls = sim.ProgressCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().done, calls.back().total);
    for (const hostsim::ProgressCall& call : calls)
        if (&call != &calls.back()) {
            EXPECT_LE(call.done, call.total / 2) << "nothing was imported";
        }
}

// A host without the procedure runs as before.
TEST_F(ProgressTest, HostWithoutProgressProcedure) {
    sim.Options().progressAbsent = true;
    const Image document = Picture(kShapes[0]);
    sim.SetImage(document);
    ASSERT_EQ(RunFilter(), result::kSuccess);
    EXPECT_TRUE(hostsim::Compare(sim.Output(), document).same);
    EXPECT_TRUE(sim.ProgressCalls().empty());
}

}  // namespace
}  // namespace e2e
