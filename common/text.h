// Bounded formatting, truncating copy and small guarded string routines.
// A null pointer throws EError; nothing here shows a message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Formats into buffer (size bytes) and always leaves a NUL in its last byte.
// Never writes past the buffer: text that does not fit is cut and the call
// returns false, so callers that need the whole text can refuse.
bool FormatString(char* buffer, size_t size, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 3, 4)))
#endif
    ;
// Copies at most size - 1 characters and a NUL into destination.
void CopyString(char* destination, size_t size, const char* source);
uint32_t StringLength(const char* text);
bool StringsEqual(const char* a, const char* b);

// Whether a byte opens a two-byte character of the ANSI code page (932, 936,
// 949, 950). Its second byte may take the value of an ASCII character, the
// backslash or a bracket included, so narrow text is walked by characters.
using LeadByteTest = bool (*)(unsigned char byte);
bool IsAnsiLeadByte(unsigned char byte);  // the system's answer for this process

// How narrow text splits into characters: by a double-byte code page's lead
// bytes, or as UTF-8 (code page 65001, where the system names no lead byte
// and a character takes up to four bytes).
class CCharacterWalk {
public:
    // Implicit: a lead byte test is the walk of its code page.
    CCharacterWalk(LeadByteTest isLeadByte);
    static CCharacterWalk Utf8();

private:
    friend size_t CharacterSize(const char* text, size_t left, CCharacterWalk walk);
    enum class EScheme { LeadBytes, Utf8 };
    CCharacterWalk(EScheme how, LeadByteTest leadByteTest) : scheme(how), isLeadByte(leadByteTest) {}
    EScheme scheme;
    LeadByteTest isLeadByte;
};
CCharacterWalk AnsiCharacterWalk();  // the walk of this process's ANSI code page

// Bytes of the character at `text` with `left` (> 0) bytes to go. A lead
// byte without its whole character after it, or UTF-8 that is not well
// formed, is a character of one byte; nothing past the end is read.
size_t CharacterSize(const char* text, size_t left, CCharacterWalk walk);

// The first c that is a character of its own, not a byte inside a longer
// character; null when there is none.
const char* FindChar(const char* text, char c, CCharacterWalk walk = AnsiCharacterWalk());
char* FindChar(char* text, char c, CCharacterWalk walk = AnsiCharacterWalk());
bool IsBlank(char c);  // blank or tab only
void FillBytes(void* destination, size_t count, unsigned char value);
// Whether the last character is a backslash. A lead byte at the very end
// (malformed text) is a character of its own.
bool EndsWithBackslash(const std::string& text, CCharacterWalk walk = AnsiCharacterWalk());

uint32_t Clamp(uint32_t value, uint32_t low, uint32_t high);
int16_t Max(int16_t a, int16_t b);
