// Pixel formats, shared by the host side and the exchange side.
#pragma once
#include <cstdint>

namespace lumivane {

enum class EPixelFormat : int32_t {
    None = 0,
    RGB8 = 1,
    RGB16 = 2,
    RGB32 = 3,  // float
    Gray8 = 4,
    Gray16 = 5,
    Gray32 = 6,  // float
};

// Channels of a format: 3 for RGB, 1 for gray, 0 for a value outside the
// enumeration. None throws EError.
uint32_t GetChannelCount(EPixelFormat format);
bool IsRgbFormat(EPixelFormat format);
bool IsGrayFormat(EPixelFormat format);

}  // namespace lumivane
