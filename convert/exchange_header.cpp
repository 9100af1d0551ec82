#include "convert/exchange_header.h"

#include <climits>
#include <cstdlib>

#include "common/result_codes.h"
#include "common/text.h"

using lumivane::EPixelFormat;

namespace {

// Each header line and each header token is handled in a buffer of this size;
// a line may hold at most kLineBufferSize - 2 characters (text and line feed).
const int kLineBufferSize = 33;
const uint32_t kMaxLineText = 31;
// The magic of float files, whose maximum value token is a signed scale.
const char kFloatMagic[] = "PF";

// Line writer, second half: the formatted text must be whole and at most 31
// characters (else kGeneralFailure, nothing written); text and line feed go
// out in one Write, and a failed or short write gives kWriteFailed.
int16_t WriteLine(CFileStream& file, char (&line)[kLineBufferSize], bool whole) {
    const uint32_t length = StringLength(line);
    if (!whole || length > kMaxLineText) return result::kGeneralFailure;
    line[length] = '\n';
    if (!file.Write(line, static_cast<int>(length + 1))) return result::kWriteFailed;
    return result::kSuccess;
}

// Line writer for the magic: "%s" into a zeroed 33-byte buffer.
int16_t WriteTextLine(CFileStream& file, const char* text) {
    char line[kLineBufferSize];
    FillBytes(line, sizeof line, 0);
    const bool whole = FormatString(line, sizeof line, "%s", text);
    return WriteLine(file, line, whole);
}

// Line writer for a number: "%i" (signed decimal) into a zeroed 33-byte buffer.
int16_t WriteNumberLine(CFileStream& file, int32_t number) {
    char line[kLineBufferSize];
    FillBytes(line, sizeof line, 0);
    const bool whole = FormatString(line, sizeof line, "%i", static_cast<int>(number));
    return WriteLine(file, line, whole);
}

// Token reader: up to 33 one-byte reads into a zeroed 33-byte buffer; a space
// or a line feed ends the token (replaced by NUL). A failed read leaves its
// byte zero and reading goes on. kGeneralFailure when 33 bytes pass without
// a delimiter.
// length receives the number of bytes before the delimiter, NULs included.
int16_t ReadToken(CFileStream& file, char (&token)[kLineBufferSize], int& length) {
    FillBytes(token, sizeof token, 0);
    for (int i = 0; i < kLineBufferSize; ++i) {
        if (!file.Read(&token[i], 1)) {
            token[i] = '\0';
            continue;
        }
        if (token[i] == '\n' || token[i] == ' ') {
            token[i] = '\0';
            length = i;
            return result::kSuccess;
        }
    }
    return result::kGeneralFailure;
}

// One or more decimal digits and nothing else: no sign, no blank, no NUL.
bool IsDigitsOnly(const char* token, int length) {
    if (length <= 0) return false;
    for (int i = 0; i < length; ++i)
        if (token[i] < '0' || token[i] > '9') return false;
    return true;
}

// Base-10 text-to-long, kept in the 32-bit range of the Windows 'long' so that
// every build reads the same numbers.
int32_t TokenToNumber(const char* token) {
    long value = std::strtol(token, nullptr, 10);
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<int32_t>(value);
}

uint32_t ToExtent(int32_t value) { return value < 0 ? 0u : static_cast<uint32_t>(value); }

// Reads one number token into number. Unless signed text is allowed, a token
// that is not all digits marks the header's numbers invalid.
int16_t ReadNumber(CFileStream& file, bool signedText, CImageHeader& header, int32_t& number) {
    char token[kLineBufferSize];
    int length = 0;
    const int16_t code = ReadToken(file, token, length);
    if (code != result::kSuccess) return code;
    if (!signedText && !IsDigitsOnly(token, length)) header.numbersValid = false;
    number = TokenToNumber(token);
    return result::kSuccess;
}

}  // namespace

CImageHeader MakeImageHeader(EPixelFormat format, uint32_t height, uint32_t width) {
    CImageHeader header;
    switch (format) {
    case EPixelFormat::RGB8:
    case EPixelFormat::Gray8:
        header.magic = "P6";
        header.maxValue = 255;
        break;
    case EPixelFormat::RGB16:
    case EPixelFormat::Gray16:
        header.magic = "P6";
        header.maxValue = 65535;
        break;
    case EPixelFormat::RGB32:
    case EPixelFormat::Gray32:
        header.magic = kFloatMagic;
        header.maxValue = -1;
        break;
    default:
        return header;  // reset: empty magic, zero numbers
    }
    header.width = width;
    header.height = height;
    return header;
}

const char* GetExchangeExtension(EPixelFormat format) {
    switch (format) {
    case EPixelFormat::RGB8:
    case EPixelFormat::Gray8:
    case EPixelFormat::RGB16:
    case EPixelFormat::Gray16:
        return "ppm";
    case EPixelFormat::RGB32:
    case EPixelFormat::Gray32:
        return "pfm";
    default:
        return nullptr;
    }
}

int16_t WriteImageHeader(CFileStream& file, const CImageHeader& header) {
    int16_t code = WriteTextLine(file, header.magic.c_str());
    if (code == result::kSuccess) code = WriteNumberLine(file, static_cast<int32_t>(header.width));
    if (code == result::kSuccess) code = WriteNumberLine(file, static_cast<int32_t>(header.height));
    if (code == result::kSuccess) code = WriteNumberLine(file, header.maxValue);
    return code;
}

int16_t ReadImageHeader(CFileStream& file, CImageHeader& header) {
    header.Reset();
    char token[kLineBufferSize];
    int length = 0;

    int16_t code = ReadToken(file, token, length);
    if (code != result::kSuccess) return code;
    header.magic = token;

    int32_t number = 0;
    code = ReadNumber(file, false, header, number);
    if (code != result::kSuccess) return code;
    header.width = ToExtent(number);

    code = ReadNumber(file, false, header, number);
    if (code != result::kSuccess) return code;
    header.height = ToExtent(number);

    code = ReadNumber(file, header.magic == kFloatMagic, header, number);
    if (code != result::kSuccess) return code;
    header.maxValue = number;
    return result::kSuccess;
}

bool SameImageHeader(const CImageHeader& a, const CImageHeader& b) {
    return a.numbersValid && b.numbersValid && a.magic.size() == b.magic.size() && a.magic == b.magic &&
           a.width == b.width && a.height == b.height && a.maxValue == b.maxValue;
}
