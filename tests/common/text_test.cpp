/*
 * Tests for the text helpers in common/text.h. FormatString and CopyString never write past the
 * size they are given, always end with a NUL, and report or perform truncation. The string
 * routines throw EError on a null pointer. The character walks make sure that FindChar,
 * CharacterSize and EndsWithBackslash step over whole two-byte code page 932 characters or
 * well-formed UTF-8 sequences, so that a trail byte is never mistaken for an ASCII bracket, equals
 * sign or backslash, and nothing past the terminating NUL or the given length is read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/error.h"
#include "common/text.h"
#include "tests/support/test_support.h"

namespace {

TEST(FormatString, AlwaysTerminatesInTheLastByte) {
    char buffer[8];
    // Filling with 'x' first means the NUL checked below must have been written by FormatString;
    // it cannot be a zero that happened to be there.
    std::memset(buffer, 'x', sizeof buffer);
    // "42" plus NUL needs 3 of the 8 bytes, so the call reports success.
    EXPECT_TRUE(FormatString(buffer, sizeof buffer, "%d", 42));
    EXPECT_STREQ(buffer, "42");
    // The last byte of the buffer is a NUL too, even though the text ends at byte 2.
    EXPECT_EQ(buffer[7], '\0');
}

TEST(FormatString, TextThatDoesNotFitIsCutAndReported) {
    char buffer[6 + 4];
    std::memset(buffer, 'x', sizeof buffer);
    // Only the first 6 bytes belong to the buffer; the rest must stay.
    EXPECT_FALSE(FormatString(buffer, 6, "%s", "abcdefghij"));
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(buffer[6], 'x');
    EXPECT_EQ(buffer[9], 'x');
}

TEST(FormatString, ExactFitSucceeds) {
    char buffer[6];
    // "abcde" plus its NUL fills all 6 bytes, which still counts as fitting.
    EXPECT_TRUE(FormatString(buffer, sizeof buffer, "%s", "abcde"));
    EXPECT_STREQ(buffer, "abcde");
}

TEST(FormatString, NullArgumentsThrow) {
    char buffer[4];
    EXPECT_THROW(FormatString(nullptr, 4, "%d", 1), EError);
    EXPECT_THROW(FormatString(buffer, 4, nullptr), EError);
}

TEST(CopyString, KeepsAtMostSizeMinusOneCharacters) {
    char field[260];
    const std::string source(300, 'p');
    CopyString(field, sizeof field, source.c_str());
    // 300 characters into 260 bytes: 259 are kept and byte 259 holds the NUL.
    EXPECT_EQ(std::strlen(field), 259u);
    EXPECT_EQ(field[259], '\0');
    CopyString(field, sizeof field, "short");
    EXPECT_STREQ(field, "short");
    EXPECT_THROW(CopyString(nullptr, 4, "a"), EError);
    // Both a null target and a null source throw instead of copying.
    EXPECT_THROW(CopyString(field, 4, nullptr), EError);
}

TEST(StringRoutines, GuardedAndCaseSensitive) {
    EXPECT_FALSE(StringsEqual("General", "general"));
    const char* text = "General";
    // The same pointer on both sides compares equal, so identical addresses need no special case.
    EXPECT_TRUE(StringsEqual(text, text));
    EXPECT_FALSE(StringsEqual("a", "ab"));
    EXPECT_EQ(StringLength("abc"), 3u);
    // FindChar returns a pointer into the text itself, here one byte past its start, not a copy.
    EXPECT_EQ(FindChar("a=b", '='), static_cast<const char*>("a=b") + 1);
    EXPECT_EQ(FindChar("ab", '='), nullptr);
    EXPECT_THROW(StringLength(nullptr), EError);
    EXPECT_THROW(StringsEqual(nullptr, "a"), EError);
    EXPECT_THROW(FindChar(static_cast<const char*>(nullptr), 'a'), EError);
}

// A FindChar case: the reason shown on failure, the text, the character sought, and the offset of
// the expected match.
struct FindCase {
    const char* why;
    const char* text;
    char c;
    int at;  // -1 for none
};

// Code page 932: U+30FC is 0x81 0x5B ("["), U+30BE 0x83 0x5D ("]").
const FindCase kTwoByteFinds[] = {
    {"'[' as the second byte of U+30FC is no bracket", "a\x81[b", '[', -1},
    {"']' as the second byte of U+30BE is no bracket", "\x83]", ']', -1},
    {"a bracket after a two-byte character is one", "\x83][", '[', 2},
    {"a second byte with a lead byte's value ends its pair", "\x95\x95[", '[', 2},
    {"a lead byte before the NUL stands alone: nothing after the end is read", "a\x81\0[", '[', -1},
    {"ASCII as before", "k=v", '=', 1},
};

TEST(StringRoutines, FindCharWalksTwoByteCharacters) {
    for (const FindCase& c : kTwoByteFinds) {
        // Cp932LeadByte tells the walk which bytes open a two-byte character, so the byte after
        // such a lead is skipped.
        const char* found = FindChar(c.text, c.c, testing_support::Cp932LeadByte);
        EXPECT_EQ(found, c.at < 0 ? nullptr : c.text + c.at) << c.why;
    }
    // A walk must be given; a null lead-byte test throws.
    EXPECT_THROW(FindChar("a", 'a', nullptr), EError);
}

// Code page 65001: a character is a well-formed UTF-8 sequence; any other
// byte walks alone, so it can never take an ASCII byte after it along.
struct SizeCase {
    const char* why;
    std::string bytes;
    size_t left;  // may stop short of the bytes: those after it must not count
    size_t size;
};

const SizeCase kUtf8Sizes[] = {
    {"ASCII", "a", 1, 1},
    {"Cyrillic, two bytes", "\xD0\x92", 2, 2},
    {"Chinese, three bytes", "\xE4\xB8\xB4", 3, 3},
    {"emoji, four bytes", "\xF0\x9F\x98\x80", 4, 4},
    {"the last code point", "\xF4\x8F\xBF\xBF", 4, 4},
    {"a lone continuation byte", "\x92\x92", 2, 1},
    {"a sequence cut short by the end", "\xE4\xB8", 2, 1},
    {"bytes past the end are not read", "\xF0\x9F\x98\x80", 3, 1},
    {"an ASCII byte where a continuation belongs", "\xE4\\x", 3, 1},
    {"an overlong two-byte form", "\xC0\xAF", 2, 1},
    {"an overlong three-byte form", "\xE0\x80\xAF", 3, 1},
    {"a surrogate", "\xED\xA0\x80", 3, 1},
    {"past the last code point", "\xF4\x90\x80\x80", 4, 1},
    {"no code point starts with 0xF5", "\xF5\x80\x80\x80", 4, 1},
};

// CharacterSize returns the byte count of the first character, and never more than left: the emoji
// case with left 3 gives 1 because the four-byte sequence cannot be completed within 3 bytes.
TEST(CharacterWalk, Utf8SequenceIsOneCharacter) {
    for (const SizeCase& c : kUtf8Sizes)
        EXPECT_EQ(CharacterSize(c.bytes.data(), c.left, CCharacterWalk::Utf8()), c.size) << c.why;
}

TEST(CharacterWalk, LeadBytesWalkAsTheirCodePage) {
    const CCharacterWalk cp932 = testing_support::Cp932LeadByte;
    // Under the code page 932 walk, 0x95 opens a two-byte character, so it and the byte after it
    // count as one character of size 2.
    EXPECT_EQ(CharacterSize("\x95\x5C", 2, cp932), 2u);
    EXPECT_EQ(CharacterSize("\x95\x5C", 1, cp932), 1u) << "a lead byte at the end stands alone";
    // The code page 932 walk pairs a lead byte with the byte after it whatever that byte is, so
    // the first of the three bytes makes a character of 2.
    EXPECT_EQ(CharacterSize("\xE4\xB8\xB4", 3, cp932), 2u) << "UTF-8 bytes mean nothing to code page 932";
    EXPECT_EQ(CharacterSize("a\x5C", 2, cp932), 1u);
    // Constructing a walk from a null lead-byte test throws.
    EXPECT_THROW(CCharacterWalk(nullptr), EError);
}

const FindCase kUtf8Finds[] = {
    {"'=' after a Chinese character", "\xE4\xB8\xB4=v", '=', 3},
    {"']' after Cyrillic and an emoji", "\xD0\x92\xF0\x9F\x98\x80]", ']', 6},
    {"a bracket after a lead byte that opens nothing is one", "\xE4[", '[', 1},
    {"an '=' after a lone continuation byte", "\x80=", '=', 1},
    {"a sequence cut short by the NUL: nothing after the end is read", "a\xF0\0[", '[', -1},
};

TEST(StringRoutines, FindCharWalksUtf8Sequences) {
    for (const FindCase& c : kUtf8Finds)
        EXPECT_EQ(FindChar(c.text, c.c, CCharacterWalk::Utf8()), c.at < 0 ? nullptr : c.text + c.at) << c.why;
}

TEST(StringRoutines, BlankIsSpaceOrTabOnly) {
    EXPECT_TRUE(IsBlank(' '));
    EXPECT_TRUE(IsBlank('\t'));
    EXPECT_FALSE(IsBlank('\r'));
    EXPECT_FALSE(IsBlank('\n'));
    EXPECT_FALSE(IsBlank('\0'));
}

TEST(StringRoutines, FillBytes) {
    char buffer[4] = {1, 2, 3, 4};
    // A count of 0 writes nothing, so buffer[0] keeps its 1.
    FillBytes(buffer, 0, 9);  // nothing
    EXPECT_EQ(buffer[0], 1);
    // Only the first 3 bytes are filled: buffer[2] becomes 9 and buffer[3] keeps its 4.
    FillBytes(buffer, 3, 9);
    EXPECT_EQ(buffer[2], 9);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_THROW(FillBytes(nullptr, 1, 0), EError);
}

TEST(StringRoutines, EndsWithBackslash) {
    EXPECT_FALSE(EndsWithBackslash(""));
    // Only a backslash counts as the separator, not a forward slash.
    EXPECT_FALSE(EndsWithBackslash("C:/a/"));
    EXPECT_TRUE(EndsWithBackslash("C:\\a\\"));
    // Passing a null walk explicitly throws, just as in FindChar.
    EXPECT_THROW(EndsWithBackslash("C:\\", nullptr), EError);
}

struct BackslashCase {
    const char* why;
    std::string path;
    bool endsWithBackslash;
};

TEST(StringRoutines, EndsWithBackslashInUtf8) {
    const BackslashCase cases[] = {
        {"a Cyrillic folder with its separator", "C:\\\xD0\x9F\xD0\xB0\\", true},
        {"a Cyrillic folder without", "C:\\\xD0\x9F\xD0\xB0", false},
        {"a Chinese folder with its separator", "C:\\\xE4\xB8\xB4\\", true},
        {"a lead byte that opens nothing leaves the backslash whole", "C:\\\xE4\\", true},
        {"a sequence cut short at the end", "C:\\\xF0\x9F\x98", false},
    };
    // Each path is walked character by character, so a backslash is only seen as the last
    // character when it stands alone after the last complete character.
    for (const BackslashCase& c : cases)
        EXPECT_EQ(EndsWithBackslash(c.path, CCharacterWalk::Utf8()), c.endsWithBackslash) << c.why;
}

TEST(NumberRoutines, ClampComparesUnsigned) {
    EXPECT_EQ(Clamp(5, 10, 20), 10u);
    EXPECT_EQ(Clamp(25, 10, 20), 20u);
    EXPECT_EQ(Clamp(15, 10, 20), 15u);
    // -1 cast to uint32_t is 4294967295, which is above 20, so an unsigned comparison clamps it to
    // 20, where a signed one would have clamped it to 10.
    EXPECT_EQ(Clamp(static_cast<uint32_t>(-1), 10, 20), 20u);
    EXPECT_EQ(Max(-3, 2), 2);
    EXPECT_EQ(Max(7, 2), 7);
}

}  // namespace
