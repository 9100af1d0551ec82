/*
 * Sorts the six pixel formats into RGB and gray by listing each group's three members; the channel
 * count follows from that grouping once None is refused.
 */
#include "convert/pixel_format.h"

#include "common/error.h"

namespace lumivane {

uint32_t GetChannelCount(EPixelFormat format) {
    if (format == EPixelFormat::None) ThrowError();
    if (IsRgbFormat(format)) return 3;
    if (IsGrayFormat(format)) return 1;
    // A value such as 7, cast into the enumeration, matches neither list and ends here.
    return 0;
}

bool IsRgbFormat(EPixelFormat format) {
    return format == EPixelFormat::RGB8 || format == EPixelFormat::RGB16 || format == EPixelFormat::RGB32;
}

bool IsGrayFormat(EPixelFormat format) {
    return format == EPixelFormat::Gray8 || format == EPixelFormat::Gray16 || format == EPixelFormat::Gray32;
}

}  // namespace lumivane
