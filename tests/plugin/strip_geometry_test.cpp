/*
 * Checks the two strip helpers against tables of expected results. MakeStripRect turns a row, a
 * strip index, a strip width, the image width and a plane count into a rectangle one row high.
 * StripPixels counts the pixels of such a rectangle.
 */
#include <gtest/gtest.h>

#include "plugin/strip_geometry.h"

namespace {

// Each case expects left = index × width, right = the smaller of left + width and the image width,
// bottom = row + 1 and hiPlane = planes − 1. For example, row 5, strip 1, of an image 1001 wide
// gives the columns 1000 to 1001, a last strip of one pixel.
TEST(MakeStripRect, SplitsRowsIntoStripsOfAtMostTheStripWidth) {
    struct Case {
        uint32_t row, index, width, imageWidth, planes;
        PlaneRect expected;
    } cases[] = {
        {0, 0, 1000, 1000, 3, {0, 0, 1, 1000, 0, 2}},
        {5, 0, 1000, 1001, 1, {5, 0, 6, 1000, 0, 0}},
        {5, 1, 1000, 1001, 1, {5, 1000, 6, 1001, 0, 0}},
        {2, 0, 1000, 999, 3, {2, 0, 3, 999, 0, 2}},
        {40000, 69, 1000, 70000, 3, {40000, 69000, 40001, 70000, 0, 2}},
        // Coordinates are limited to the signed 32-bit range.
        {2147483647u, 0, 1000, 10, 3, {2147483647, 0, 2147483647, 10, 0, 2}},
        // A plane count of 0 wraps and is limited to 32767.
        {0, 0, 10, 10, 0, {0, 0, 1, 10, 0, 32767}},
    };
    for (const Case& c : cases) {
        const PlaneRect r = MakeStripRect(c.row, c.index, c.width, c.imageWidth, c.planes);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.bottom, c.expected.bottom);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.loPlane, c.expected.loPlane);
        EXPECT_EQ(r.hiPlane, c.expected.hiPlane);
    }
}

TEST(StripPixels, OneRowStripsOnly) {
    struct Case {
        PlaneRect strip;
        // The expected count: a top or left below zero counts from zero, so {-1, 0, 1, 5} gives 5.
        // An empty or reversed range gives zero, and so does a strip more than one row high from
        // row zero.
        uint32_t pixels;
    } cases[] = {
        {{0, 0, 1, 1000, 0, 2}, 1000u},  {{3, 1000, 4, 1001, 0, 0}, 1u}, {{0, 0, 2, 10, 0, 0}, 0u},
        {{0, 10, 1, 5, 0, 0}, 0u},       {{-1, -5, 0, 5, 0, 0}, 0u},      {{-1, 0, 1, 5, 0, 0}, 5u},
        {{0, -5, 1, 5, 0, 0}, 5u},       {{5, 0, 5, 5, 0, 0}, 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(StripPixels(c.strip), c.pixels);
}

}  // namespace
