/*
 * Builds the one-row host rectangles that the strip walk hands out, and counts the pixels of such
 * a rectangle for the progress.
 */
#include "plugin/strip_geometry.h"

#include "common/text.h"

namespace {
const uint32_t kMaxCoordinate = 2147483647u;
}

PlaneRect MakeStripRect(uint32_t row, uint32_t stripIndex, uint32_t stripWidth, uint32_t imageWidth,
                        uint32_t planeCount) {
    PlaneRect strip;
    // With a strip width of 1024 and an image width of 2500, strip 2 spans 2048 to 2500: the last
    // strip is cut at the image edge.
    uint32_t right = stripWidth * (stripIndex + 1);
    if (imageWidth < right) right = imageWidth;
    strip.top = static_cast<int32_t>(Clamp(row, 0, kMaxCoordinate));
    strip.bottom = static_cast<int32_t>(Clamp(row + 1, 0, kMaxCoordinate));
    strip.left = static_cast<int32_t>(Clamp(stripIndex * stripWidth, 0, kMaxCoordinate));
    strip.right = static_cast<int32_t>(Clamp(right, 0, kMaxCoordinate));
    strip.loPlane = 0;
    strip.hiPlane = static_cast<int16_t>(Clamp(planeCount - 1, 0, 32767));
    return strip;
}

uint32_t StripPixels(const PlaneRect& strip) {
    const int32_t top = strip.top < 0 ? 0 : strip.top;
    const int32_t bottom = strip.bottom < 0 ? 0 : strip.bottom;
    const int32_t left = strip.left < 0 ? 0 : strip.left;
    const int32_t right = strip.right < 0 ? 0 : strip.right;
    // Only a one-row rectangle counts; any other height gives 0.
    if (bottom - top != 1) return 0;
    return right > left ? static_cast<uint32_t>(right - left) : 0;
}
