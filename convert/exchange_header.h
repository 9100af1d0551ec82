// The exchange image header: "P6" (16-bit big-endian RGB, max 65535) or
// "PF" (float RGB, little-endian, max -1), as four LF-terminated lines.
#pragma once
#include <cstdint>
#include <string>

#include "common/file_stream.h"
#include "convert/pixel_format.h"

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

CImageHeader MakeImageHeader(lumivane::EPixelFormat format, uint32_t height, uint32_t width);
// File name extension of the exchange images of a document format: "ppm" for
// 16-bit pixmaps (8- and 16-bit documents), "pfm" for float ones; null for None.
const char* GetExchangeExtension(lumivane::EPixelFormat format);
// result::kSuccess, kGeneralFailure (a line over 31 characters, nothing
// written) or kWriteFailed (a line not written in full).
int16_t WriteImageHeader(CFileStream& file, const CImageHeader& header);
// result::kSuccess, or kGeneralFailure for a token without a delimiter
// within 33 bytes (also at the end of the file).
int16_t ReadImageHeader(CFileStream& file, CImageHeader& header);
// True when both have valid numbers and all four fields are equal.
bool SameImageHeader(const CImageHeader& a, const CImageHeader& b);
