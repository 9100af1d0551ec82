#include "common/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/error.h"

bool FormatString(char* buffer, size_t size, const char* format, ...) {
    Require(buffer != nullptr && format != nullptr && size != 0);
    va_list args;
    va_start(args, format);
    const int needed = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    buffer[size - 1] = '\0';
    return needed >= 0 && static_cast<size_t>(needed) < size;
}

void CopyString(char* destination, size_t size, const char* source) {
    Require(destination != nullptr && source != nullptr && size != 0);
    size_t n = 0;
    while (n + 1 < size && source[n] != '\0') {
        destination[n] = source[n];
        ++n;
    }
    destination[n] = '\0';
    destination[size - 1] = '\0';
}

uint32_t StringLength(const char* text) {
    Require(text != nullptr);
    return static_cast<uint32_t>(std::strlen(text));
}

bool StringsEqual(const char* a, const char* b) {
    Require(a != nullptr && b != nullptr);
    return std::strcmp(a, b) == 0;
}

namespace {

// The lead bytes of well-formed UTF-8 and the range their second byte must
// take: no overlong form, no surrogate, nothing past U+10FFFF.
struct Utf8Lead {
    unsigned char first, last;
    size_t size;
    unsigned char low, high;
};
const Utf8Lead kUtf8Leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

bool InRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

size_t Utf8SequenceSize(const unsigned char* text, size_t left) {
    for (const Utf8Lead& lead : kUtf8Leads) {
        if (!InRange(text[0], lead.first, lead.last)) continue;
        if (left < lead.size || !InRange(text[1], lead.low, lead.high)) return 1;
        for (size_t at = 2; at < lead.size; ++at)
            if (!InRange(text[at], 0x80, 0xBF)) return 1;
        return lead.size;
    }
    return 1;
}

}  // namespace

CCharacterWalk::CCharacterWalk(LeadByteTest leadByteTest) : scheme(EScheme::LeadBytes), isLeadByte(leadByteTest) {
    Require(isLeadByte != nullptr);
}

CCharacterWalk CCharacterWalk::Utf8() { return CCharacterWalk(EScheme::Utf8, nullptr); }

size_t CharacterSize(const char* text, size_t left, CCharacterWalk walk) {
    if (walk.scheme == CCharacterWalk::EScheme::Utf8)
        return Utf8SequenceSize(reinterpret_cast<const unsigned char*>(text), left);
    return left >= 2 && walk.isLeadByte(static_cast<unsigned char>(*text)) ? 2 : 1;
}

const char* FindChar(const char* text, char c, CCharacterWalk walk) {
    Require(text != nullptr);
    const size_t length = std::strlen(text);
    for (size_t at = 0; at < length; at += CharacterSize(text + at, length - at, walk))
        if (text[at] == c) return text + at;
    return nullptr;
}

char* FindChar(char* text, char c, CCharacterWalk walk) {
    return const_cast<char*>(FindChar(static_cast<const char*>(text), c, walk));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void FillBytes(void* destination, size_t count, unsigned char value) {
    Require(destination != nullptr);
    if (count != 0) std::memset(destination, value, count);
}

bool EndsWithBackslash(const std::string& text, CCharacterWalk walk) {
    // A second byte cannot be told from a character by looking back: walk from the start.
    size_t last = 0;
    for (size_t at = 0; at < text.size(); at += CharacterSize(text.data() + at, text.size() - at, walk))
        last = at;
    return last + 1 == text.size() && text[last] == '\\';
}

uint32_t Clamp(uint32_t value, uint32_t low, uint32_t high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

int16_t Max(int16_t a, int16_t b) { return a > b ? a : b; }
