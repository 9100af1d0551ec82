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
