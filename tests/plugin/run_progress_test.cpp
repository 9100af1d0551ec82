// The bar's arithmetic where no document of a test run reaches: the largest
// document the plug-in takes has 4 x 10^12 pixels, which the host's 32-bit
// counts cannot hold as they are.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "plugin/run_progress.h"

namespace {

struct Seen {
    int32_t done, total;
};
std::vector<Seen> g_seen;
void HOSTAPI_CALL Record(int32_t done, int32_t total) { g_seen.push_back({done, total}); }

ImageExtent Extent(int32_t height, int32_t width) {
    ImageExtent extent;
    extent.height = height;
    extent.width = width;
    return extent;
}

TEST(RunProgress, LargestDocumentFitsTheHostsCounts) {
    g_seen.clear();
    const ImageExtent extent = Extent(2000000, 2000000);
    CRunProgress progress(&Record, extent);
    const uint64_t pixels = 4000000000000ull;
    // Both passes in strips of 1000 pixels would take 8 x 10^9 calls: move in
    // large steps instead, each as a strip would report it.
    for (uint64_t moved = 0; moved < 2 * pixels; moved += 1000000000ull) progress.Advance(1000000000u);
    progress.Finish();
    ASSERT_FALSE(g_seen.empty());
    for (size_t i = 0; i < g_seen.size(); ++i) {
        EXPECT_GT(g_seen[i].total, 0);
        EXPECT_EQ(g_seen[i].total, g_seen.front().total);
        if (i > 0) {
            EXPECT_GT(g_seen[i].done, g_seen[i - 1].done);
        }
    }
    EXPECT_EQ(g_seen.back().done, g_seen.back().total);
    EXPECT_LE(g_seen.size(), 201u);
}

TEST(RunProgress, EmptyDocumentAndNoProcedureCallNothing) {
    g_seen.clear();
    CRunProgress empty(&Record, ImageExtent());
    empty.Advance(5);
    empty.Finish();
    EXPECT_TRUE(g_seen.empty());
    const ImageExtent extent = Extent(10, 10);
    CRunProgress silent(nullptr, extent);
    silent.Advance(100);
    silent.Finish();
    EXPECT_TRUE(g_seen.empty());
}

// More pixels than the plan holds (a host that reports more) never push the
// bar past full or make it move back.
TEST(RunProgress, NeverPastFull) {
    g_seen.clear();
    const ImageExtent extent = Extent(1, 100);
    CRunProgress progress(&Record, extent);
    progress.Advance(150);
    progress.Advance(150);
    progress.Finish();
    ASSERT_FALSE(g_seen.empty());
    for (const Seen& s : g_seen) EXPECT_LE(s.done, s.total);
    EXPECT_EQ(g_seen.back().done, 200);
}

}  // namespace
