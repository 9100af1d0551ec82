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
const char* FindChar(const char* text, char c);
char* FindChar(char* text, char c);
bool IsBlank(char c);  // blank or tab only
void FillBytes(void* destination, size_t count, unsigned char value);
bool EndsWithBackslash(const std::string& text);

uint32_t Clamp(uint32_t value, uint32_t low, uint32_t high);
int16_t Max(int16_t a, int16_t b);
