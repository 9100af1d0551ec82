// One host request and the one-row strips that export and import walk.
#pragma once
#include <cstdint>

struct PlaneRect {
    int32_t top, left, bottom, right;  // bottom and right exclusive
    int16_t loPlane, hiPlane;
};

PlaneRect MakeStripRect(uint32_t row, uint32_t stripIndex, uint32_t stripWidth, uint32_t imageWidth,
                        uint32_t planeCount);
uint32_t StripPixels(const PlaneRect& strip);

// The walk shared by export and import: every one-row strip of the image,
// rows top to bottom and strips left to right, until a step fails.
struct StripWalk {
    int32_t height, width;  // image size, never negative
    uint32_t stripWidth;    // at least 1
    uint32_t planes;
};

template <typename Step>
int16_t ForEachStrip(const StripWalk& walk, Step step) {
    const uint32_t h = static_cast<uint32_t>(walk.height);
    const uint32_t w = static_cast<uint32_t>(walk.width);
    const uint32_t stripsPerRow = w / walk.stripWidth + (w % walk.stripWidth != 0 ? 1 : 0);
    for (uint32_t row = 0; row < h; ++row) {
        for (uint32_t index = 0; index < stripsPerRow; ++index) {
            const int16_t code = step(MakeStripRect(row, index, walk.stripWidth, w, walk.planes));
            if (code != 0) return code;
        }
    }
    return 0;
}
