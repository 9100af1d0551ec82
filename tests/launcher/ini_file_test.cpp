/*
 * Drives CIniFile through a table of file contents. Each row is written to one shared temporary
 * file, loaded with that row's character walk and queried for one section and key. The rows, as
 * the tests expect them, fix the parser's rules: only CR LF ends a line, blanks and tabs are
 * trimmed, brackets anywhere in a line make a section, at most sixteen entries are kept, and 1022
 * bytes load while 1023 are refused. Separate tests check misuse, that a second Load replaces the
 * first, and that the file may be deleted once loaded.
 */
#include <gtest/gtest.h>

#include "common/error.h"
#include "launcher/ini_file.h"
#include "tests/support/test_support.h"

using testing_support::PrivateTempFolder;

namespace {

// How a row's GetValue answer is checked. kValue wants a non-null string that is not the default
// pointer. kDefault wants back whatever default was passed, including null. kNull wants null even
// though a default was given. kThrows wants EError.
enum EExpect { kValue, kDefault, kNull, kThrows };

// One table row: loads is what Load must return and count is GetCount afterwards. walk decides how
// bytes are stepped over; it defaults to AnsiCharacterWalk, so only the code-page rows set it.
struct IniCase {
    const char* name;
    std::string content;
    bool loads;
    uint32_t count;
    const char* section;
    const char* key;
    EExpect expect;
    const char* value;  // for kValue
    CCharacterWalk walk = AnsiCharacterWalk();
};

// A distinct buffer, so kValue rows can tell by pointer a found value from the default handed
// back.
const char kDefaultValue[] = "<default>";
// Lead-byte test used as the walk of the code page 932 rows.
const LeadByteTest kCp932 = testing_support::Cp932LeadByte;
const CCharacterWalk kUtf8 = CCharacterWalk::Utf8();
// A multi-byte UTF-8 path that the UTF-8 row expects back unchanged, byte for byte.
const char kUtf8Path[] = "C:\\\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0 \xE4\xB8\xB4\xE6\x97\xB6\xF0\x9F\x98\x80";

// Returns the section line and k1 to k15, sixteen entries in all, which fills the table the reader
// keeps. Any entry line appended after them is a seventeenth and is dropped.
std::string SixteenEntries() {
    std::string text = "[General]\r\n";
    for (int i = 1; i <= 15; ++i) text += "k" + std::to_string(i) + "=v" + std::to_string(i) + "\r\n";
    return text;
}

// resize pads with 'x' here, because every caller asks for more than kBasic's 36 bytes.
std::string PaddedTo(std::string text, size_t size) {
    // Text after the last CR LF is never parsed, so padding there is harmless.
    text.resize(size, 'x');
    return text;
}

// Two entries, the section and one key, each ended by CR LF; also used by the misuse and
// reload-style tests.
const std::string kBasic = "[General]\r\nApplicationPath=C:\\Apps\r\n";

std::vector<IniCase> Cases() {
    return {
        {"basic", kBasic, true, 2, "General", "ApplicationPath", kValue, "C:\\Apps"},
        {"missing final CR LF", "[General]\r\nApplicationPath=C:\\Apps", true, 1, "General", "ApplicationPath",
         kDefault, nullptr},
        {"LF only", "[General]\nApplicationPath=C:\\Apps\n", false, 0, "General", "ApplicationPath", kThrows,
         nullptr},
        {"blanks trimmed", "[General]\r\n  ApplicationPath  =  C:\\My Apps  \r\n", true, 2, "General",
         "ApplicationPath", kValue, "C:\\My Apps"},
        {"tabs trimmed", "\t[ General ]\t\r\n\tApplicationPath\t= \tC:\\My\tApps\t \r\n", true, 2, "General",
         "ApplicationPath", kValue, "C:\\My\tApps"},
        {"quotes kept", "[General]\r\nApplicationPath=\"C:\\My Apps\"\r\n", true, 2, "General", "ApplicationPath",
         kValue, "\"C:\\My Apps\""},
        {"section case-sensitive", "[general]\r\nApplicationPath=X\r\n", true, 2, "General", "ApplicationPath",
         kDefault, nullptr},
        {"key case-sensitive", "[General]\r\napplicationpath=X\r\n", true, 2, "General", "ApplicationPath", kDefault,
         nullptr},
        {"semicolon is no comment", "[General]\r\n; comment=1\r\n", true, 2, "General", "; comment", kValue, "1"},
        {"brackets in a value make a section", "[General]\r\nApplicationPath=C:\\[x]\r\n", true, 2, "General",
         "ApplicationPath", kDefault, nullptr},
        {"bracketed line names its whole text", "[General]\r\nApplicationPath=C:\\[x]\r\nk=v\r\n", true, 3,
         "ApplicationPath=C:\\ x", "k", kValue, "v"},
        {"text around brackets stays", "x[General]y\r\nk=v\r\n", true, 2, "x General y", "k", kValue, "v"},
        {"trailing note stays", "[General] ; note\r\nk=v\r\n", true, 2, "General  ; note", "k", kValue, "v"},
        {"sixteenth entry found", SixteenEntries() + "k16=v16\r\n", true, 16, "General", "k15", kValue, "v15"},
        {"seventeenth entry ignored", SixteenEntries() + "ApplicationPath=X\r\n", true, 16, "General",
         "ApplicationPath", kDefault, nullptr},
        {"unrecognised lines do not count", "[General]\r\n\r\nnoise\r\n" + SixteenEntries().substr(11) + "k16=v16\r\n",
         true, 16, "General", "k15", kValue, "v15"},
        {"1022 bytes load", PaddedTo(kBasic, 1022), true, 2, "General", "ApplicationPath", kValue, "C:\\Apps"},
        {"1023 bytes refused", PaddedTo(kBasic, 1023), false, 0, "General", "ApplicationPath", kThrows, nullptr},
        {"walk runs into a later section", "[General]\r\nOther=1\r\n[Other]\r\nApplicationPath=X\r\n", true, 4,
         "General", "ApplicationPath", kValue, "X"},
        {"first section entry opens the walk", "[General]\r\na=1\r\n[Other]\r\n[General]\r\na=2\r\n", true, 5,
         "General", "a", kValue, "1"},
        {"byte-order mark stays in the line", "\xEF\xBB\xBF[General]\r\nApplicationPath=X\r\n", true, 2, "General",
         "ApplicationPath", kDefault, nullptr},
        {"byte-order mark names the section", "\xEF\xBB\xBF[General]\r\nApplicationPath=X\r\n", true, 2,
         "\xEF\xBB\xBF General", "ApplicationPath", kValue, "X"},
        {"key before any section", "ApplicationPath=X\r\n[General]\r\n", true, 2, "General", "ApplicationPath",
         kDefault, nullptr},
        {"empty value is not the default", "[General]\r\nApplicationPath=\r\n", true, 2, "General",
         "ApplicationPath", kValue, ""},
        {"further equals signs belong to the value", "[General]\r\nk=a=b\r\n", true, 2, "General", "k", kValue,
         "a=b"},
        {"lone CR stays in the line", "[General]\r\nk=a\rb\r\n", true, 2, "General", "k", kValue, "a\rb"},
        {"section entry with the key's name", "[General]\r\n[ApplicationPath]\r\n", true, 2, "General",
         "ApplicationPath", kNull, nullptr},
        {"key entry opens the section", "General=1\r\nApplicationPath=X\r\n", true, 2, "General", "ApplicationPath",
         kValue, "X"},
        {"empty file", "", false, 0, "General", "ApplicationPath", kThrows, nullptr},
        {"no recognised line", "hello\r\n\r\n", false, 0, "General", "ApplicationPath", kThrows, nullptr},
        // Code page 932: U+30BE is 0x83 0x5D ("]"), U+30FC 0x81 0x5B ("["), U+30F3 0x83 0x93.
        {"second bytes ']' and '[' in a path make no section",
         "[General]\r\nApplicationPath=C:\\\x83]\x81[\x83\x93\r\n", true, 2, "General", "ApplicationPath", kValue,
         "C:\\\x83]\x81[\x83\x93", kCp932},
        {"brackets after a two-byte character still make a section",
         "[General]\r\nApplicationPath=C:\\\x83\x93[x]\r\n", true, 2, "General", "ApplicationPath", kDefault, nullptr,
         kCp932},
        {"a section named in two-byte characters", "[\x83]\x81[]\r\nk=v\r\n", true, 2, "\x83]\x81[", "k", kValue,
         "v", kCp932},
        {"a lead byte before the line end stands alone", "[General]\r\nk=v\x81\r\n", true, 2, "General", "k", kValue,
         "v\x81", kCp932},
        // Code page 65001: no byte of a UTF-8 sequence is ASCII, and a byte that opens none walks alone.
        {"a path in Cyrillic, Chinese, emoji", "[General]\r\nApplicationPath=" + std::string(kUtf8Path) + "\r\n", true, 2,
         "General", "ApplicationPath", kValue, kUtf8Path, kUtf8},
        {"brackets after a lead byte that opens nothing make a section",
         "[General]\r\nApplicationPath=C:\\\xE4[x]\r\n", true, 2, "General", "ApplicationPath", kDefault, nullptr,
         kUtf8},
        {"a sequence cut short by the line end stands alone", "[General]\r\nk=v\xF0\x9F\r\n", true, 2, "General",
         "k", kValue, "v\xF0\x9F", kUtf8},
    };
}

// One path serves every row and is rewritten before each fresh CIniFile. Each row's name is
// streamed into every expectation, so a failure names its row.
TEST(IniFile, CaseTable) {
    const std::string path = PrivateTempFolder() + "case.ini";
    for (const IniCase& c : Cases()) {
        ASSERT_TRUE(testing_support::WriteFileText(path, c.content));
        CIniFile ini(c.walk);
        EXPECT_EQ(ini.Load(path.c_str()), c.loads) << c.name;
        EXPECT_EQ(ini.GetCount(), c.count) << c.name;
        // The kThrows rows are exactly the rows whose Load returns false: a reader that failed to
        // load refuses queries instead of answering with the default.
        switch (c.expect) {
            case kThrows:
                EXPECT_THROW(ini.GetValue(c.section, c.key, kDefaultValue), EError) << c.name;
                break;
            case kDefault:
                EXPECT_EQ(ini.GetValue(c.section, c.key, kDefaultValue), kDefaultValue) << c.name;
                // Passing null as the default shows GetValue hands back whatever default it was
                // given, not a fixed string.
                EXPECT_EQ(ini.GetValue(c.section, c.key, nullptr), nullptr) << c.name;
                break;
            // Reached only by the row where a section entry carries the key's name: that match
            // yields null instead of the default.
            case kNull:
                EXPECT_EQ(ini.GetValue(c.section, c.key, kDefaultValue), nullptr) << c.name;
                break;
            case kValue: {
                const char* value = ini.GetValue(c.section, c.key, kDefaultValue);
                ASSERT_NE(value, nullptr) << c.name;
                // Compares pointers, so a found empty value (the "empty value" row) still differs
                // from the default buffer.
                EXPECT_NE(value, kDefaultValue) << c.name;
                EXPECT_STREQ(value, c.value) << c.name;
                break;
            }
        }
    }
    DeleteFileA(path.c_str());
}

// Null or empty paths and null names throw EError instead of returning false. Close puts the
// reader back in its before-Load state: count zero and queries throwing.
TEST(IniFile, MisuseThrows) {
    CIniFile ini;
    EXPECT_THROW(ini.GetValue("General", "ApplicationPath", nullptr), EError) << "before any Load";
    EXPECT_THROW(ini.Load(nullptr), EError);
    EXPECT_THROW(ini.Load(""), EError);
    // The constructor rejects a null argument too.
    EXPECT_THROW(CIniFile(nullptr), EError);

    const std::string path = PrivateTempFolder() + "misuse.ini";
    ASSERT_TRUE(testing_support::WriteFileText(path, kBasic));
    ASSERT_TRUE(ini.Load(path.c_str()));
    EXPECT_THROW(ini.GetValue(nullptr, "ApplicationPath", nullptr), EError);
    EXPECT_THROW(ini.GetValue("General", nullptr, nullptr), EError);
    ini.Close();
    EXPECT_EQ(ini.GetCount(), 0u);
    EXPECT_THROW(ini.GetValue("General", "ApplicationPath", nullptr), EError) << "after Close";
    DeleteFileA(path.c_str());
}

// A second Load drops every entry of the first, so OnlyInFirst is gone. A Load that cannot open
// its file returns false and leaves the count at zero instead of keeping the earlier contents.
TEST(IniFile, ReloadStartsFresh) {
    const std::string first = PrivateTempFolder() + "first.ini";
    const std::string second = PrivateTempFolder() + "second.ini";
    ASSERT_TRUE(testing_support::WriteFileText(first, "[General]\r\nOnlyInFirst=1\r\nApplicationPath=A\r\n"));
    ASSERT_TRUE(testing_support::WriteFileText(second, "[General]\r\nApplicationPath=B\r\n"));
    CIniFile ini;
    ASSERT_TRUE(ini.Load(first.c_str()));
    EXPECT_EQ(ini.GetCount(), 3u);
    ASSERT_TRUE(ini.Load(second.c_str()));
    EXPECT_EQ(ini.GetCount(), 2u);
    EXPECT_STREQ(ini.GetValue("General", "ApplicationPath", nullptr), "B");
    EXPECT_EQ(ini.GetValue("General", "OnlyInFirst", nullptr), nullptr);
    EXPECT_FALSE(ini.Load((PrivateTempFolder() + "missing.ini").c_str()));
    EXPECT_EQ(ini.GetCount(), 0u);
    DeleteFileA(first.c_str());
    DeleteFileA(second.c_str());
}

TEST(IniFile, FileIsClosedAfterLoad) {
    // A loaded file may be deleted at once: the reader holds no descriptor.
    const std::string path = PrivateTempFolder() + "closed.ini";
    ASSERT_TRUE(testing_support::WriteFileText(path, kBasic));
    CIniFile ini;
    ASSERT_TRUE(ini.Load(path.c_str()));
    EXPECT_TRUE(DeleteFileA(path.c_str()));
    // The value is still served after the file is deleted, so Load keeps its own copy of the text.
    EXPECT_STREQ(ini.GetValue("General", "ApplicationPath", nullptr), "C:\\Apps");
}

}  // namespace
