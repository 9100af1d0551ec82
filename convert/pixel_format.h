// Pixel format codes shared by the host side and the exchange side.
#pragma once
#include <cstdint>

enum EPixelFormat : int {
    None = 0,
    RGB8 = 1,
    RGB16 = 2,
    RGB32 = 3,  // float
    Gray8 = 4,
    Gray16 = 5,
    Gray32 = 6,  // float
};

// Channels of a format code: 3 for RGB, 1 for gray, 0 for an unknown code.
// Code 0 (None) throws EError.
uint32_t GetChannelCount(int format);
