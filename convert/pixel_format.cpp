#include "convert/pixel_format.h"

#include "common/error.h"

uint32_t GetChannelCount(int format) {
    switch (format) {
    case None:
        ThrowError();
    case RGB8:
    case RGB16:
    case RGB32:
        return 3;
    case Gray8:
    case Gray16:
    case Gray32:
        return 1;
    default:
        return 0;
    }
}
