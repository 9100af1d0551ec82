// The exchange image header: "P6" (16-bit big-endian RGB, max 65535) or
// "PF" (float RGB, little-endian, max -1), as four LF-terminated lines.
#pragma once
#include <cstdint>
#include <string>

struct CFilterContext;

struct CImageHeader {
    std::string magic;  // "P6" or "PF"; empty when reset
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t maxValue = 0;
    // False when a width, height or (not "PF") maximum value token held
    // anything but decimal digits; such a header matches no other.
    bool numbersValid = true;

    void Reset() { *this = CImageHeader(); }
};

CImageHeader MakeImageHeader(int pixelFormat, uint32_t height, uint32_t width);
// Writes the header to the context's exchangeFile: 0, -50 or -20.
int16_t WriteImageHeader(CFilterContext* context, const CImageHeader& header);
// Reads the header from the context's processedFile: 0 or -50.
int16_t ReadImageHeader(CFilterContext* context, CImageHeader& header);
// True when both have valid numbers and all four fields are equal.
bool SameImageHeader(const CImageHeader& a, const CImageHeader& b);
