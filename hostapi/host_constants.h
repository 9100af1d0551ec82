// Selector, image-mode and result-code values of the host interface.
#pragma once
#include <cstdint>

namespace hostapi {

// Filter selector values, from About at 0 through Finish at 5.
enum : int16_t {
    filterSelectorAbout = 0,
    filterSelectorParameters = 1,
    filterSelectorPrepare = 2,
    filterSelectorStart = 3,
    filterSelectorContinue = 4,
    filterSelectorFinish = 5,
};

// Values for FilterRecord's int16_t imageMode field.
enum : int16_t {
    plugInModeBitmap = 0,
    plugInModeGrayScale = 1,
    plugInModeIndexedColor = 2,
    plugInModeRGBColor = 3,
    plugInModeCMYKColor = 4,
    plugInModeHSLColor = 5,
    plugInModeHSBColor = 6,
    plugInModeMultichannel = 7,
    plugInModeDuotone = 8,
    plugInModeLabColor = 9,
    plugInModeGray16 = 10,
    plugInModeRGB48 = 11,
    plugInModeLab48 = 12,
    plugInModeCMYK64 = 13,
    plugInModeDeepMultichannel = 14,
    plugInModeDuotone16 = 15,
    plugInModeRGB96 = 16,
    plugInModeGray32 = 17,
};

// In Fixed's 16.16 format, a resolution of 72 is 72 * kFixedOne = 0x480000, and 1.5 is 0x18000.
const int32_t kFixedOne = 0x10000;  // 1.0 in 16.16

}  // namespace hostapi
