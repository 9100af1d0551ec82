/*
 * Tests the path helpers: joining and trailing-backslash handling for ASCII, code page 932 and
 * UTF-8 bytes, folder existence and single-level creation, and the temp and profile folder queries
 * with their length limits. Each table row goes through every helper at once, so one row checks
 * EndsWithBackslash, AddTrailingBackslash, RemoveTrailingBackslash and JoinPath together. Folder
 * tests create entries under the private temp folder and remove them afterward. ScopedTempFolder
 * and the scoped profile helpers redirect the system's answer only inside their block. The
 * narrow-folder rows pass fixed short-form query functions, so the fallback for names Windows-1252
 * cannot spell is checked without the file system.
 */
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstdio>
#include <vector>

#include "common/error.h"
#include "tests/support/test_support.h"
#include "tests/support/user_folders.h"
#include "tests/workspace/workspace_fixture.h"
#include "workspace/paths.h"

using testing_support::PrivateTempFolder;
using workspace_tests::ScopedTempFolder;

namespace {

// One row: the two inputs and the joined result they must produce, compared byte for byte.
struct JoinCase {
    const char* left;
    const char* right;
    const char* expected;
};

TEST(Paths, JoinPathTable) {
    // JoinPath adds one backslash only when left is non-empty and does not already end in one. A
    // forward slash does not count as an ending, and right is appended unchanged, so a leading
    // backslash or a drive letter in right gets no special handling. For example "C:\\a" joined
    // with "\\b" gives "C:\\a\\\\b".
    const JoinCase cases[] = {
        {"C:\\a", "b", "C:\\a\\b"},
        {"C:\\a\\", "b", "C:\\a\\b"},
        {"", "b", "b"},
        {"C:\\a", "", "C:\\a\\"},
        {"C:/a/", "b", "C:/a/\\b"},
        {"C:\\a", "\\b", "C:\\a\\\\b"},
        {"C:\\a\\\\", "b", "C:\\a\\\\b"},
        {"", "", ""},
        {"a", "D:\\abs", "a\\D:\\abs"},
    };
    // The loop has no index, so both inputs go into the failure message to show which row failed.
    for (const JoinCase& c : cases)
        EXPECT_EQ(JoinPath(c.left, c.right), c.expected) << "left '" << c.left << "' right '" << c.right << "'";
}

// One path, with the results expected after adding a trailing backslash and after removing one.
struct TrailingCase {
    const char* path;
    const char* added;
    const char* removed;
};

TEST(Paths, TrailingBackslashTable) {
    // Each helper acts on at most one backslash. Removing from "C:\\a\\\\" leaves one backslash,
    // and adding to a path that already ends in one leaves it unchanged. An empty path stays empty
    // for both helpers, and a lone "\\" is removed down to "".
    const TrailingCase cases[] = {
        {"", "", ""},
        {"C:\\a", "C:\\a\\", "C:\\a"},
        {"C:\\a\\", "C:\\a\\", "C:\\a"},
        {"C:\\a\\\\", "C:\\a\\\\", "C:\\a\\"},
        {"C:/a/", "C:/a/\\", "C:/a/"},
        {"\\", "\\", ""},
    };
    for (const TrailingCase& c : cases) {
        EXPECT_EQ(AddTrailingBackslash(c.path), c.added) << c.path;
        EXPECT_EQ(RemoveTrailingBackslash(c.path), c.removed) << c.path;
    }
}

// ---- two-byte characters (code page 932, by its lead bytes) ----

// Characters whose second byte is 0x5C, the backslash's value.
const std::string kHyo = "\x95\\";  // U+8868, as in a user named "daihyo"
const std::string kSo = "\x83\\";   // U+30BD, katakana "so"
const std::string kNo = "\x94\\";   // U+80FD
const std::string kJu = "\x8F\\";   // U+5341, ten
// Ordinary two-byte characters.
const std::string kDai = "\x91\xE3";  // U+4EE3
const std::string kSei = "\x90\xAB";  // U+6027

// One row is checked against all four helpers. endsWithBackslash says whether the last character
// is a backslash, which is not the same as whether the last byte is.
struct TwoByteCase {
    const char* why;
    std::string path;
    bool endsWithBackslash;
    std::string added;    // AddTrailingBackslash; JoinPath puts the name after it
    std::string removed;  // RemoveTrailingBackslash
};

std::vector<TwoByteCase> TwoByteCases() {
    // Each of the three base paths ends in a character whose second byte equals the backslash
    // byte. A byte-wise check would wrongly treat them as already terminated.
    const std::string profile = "C:\\Users\\" + kDai + kHyo;
    const std::string temp = "C:\\Temp\\" + kSo;
    const std::string application = "C:\\Apps\\" + kSei + kNo;
    // Each such ending appears both with and without a real backslash, alongside ASCII, empty and
    // malformed rows. A trailing lead byte with nothing after it counts as a whole character, so a
    // backslash is still added after it.
    return {
        {"a profile ending in U+8868: plugin.ini would be looked for beside the folder", profile, false,
         profile + "\\", profile},
        {"a temp folder ending in U+30BD", temp, false, temp + "\\", temp},
        {"an ApplicationPath ending in U+80FD: the executable would be joined onto its name", application, false,
         application + "\\", application},
        {"U+5341 as the whole path: the walk starts at its first byte", kJu, false, kJu + "\\", kJu},
        {"a real backslash after U+8868: removing it must leave U+8868 whole", profile + "\\", true, profile + "\\",
         profile},
        {"a second byte with a lead byte's value: looking back would pair the real backslash",
         "C:\\\x95\x95\\", true, "C:\\\x95\x95\\", "C:\\\x95\x95"},
        {"a real double backslash: one removed", "C:\\a\\\\", true, "C:\\a\\\\", "C:\\a\\"},
        {"ASCII, unchanged", "C:\\a", false, "C:\\a\\", "C:\\a"},
        {"ASCII with backslash, unchanged", "C:\\a\\", true, "C:\\a\\", "C:\\a"},
        {"a lone backslash", "\\", true, "\\", ""},
        {"empty", "", false, "", ""},
        {"malformed: a lead byte at the end is a character of its own, nothing past it is read", "C:\\a\x95",
         false, "C:\\a\x95\\", "C:\\a\x95"},
        {"malformed: a lone lead byte", "\x95", false, "\x95\\", "\x95"},
    };
}

// Cp932LeadByte is passed as the lead-byte test, so each helper walks the path character by
// character from its start instead of only looking at its last byte.
TEST(Paths, TwoByteCharactersTable) {
    for (const TwoByteCase& c : TwoByteCases()) {
        EXPECT_EQ(EndsWithBackslash(c.path, testing_support::Cp932LeadByte), c.endsWithBackslash) << c.why;
        EXPECT_EQ(AddTrailingBackslash(c.path, testing_support::Cp932LeadByte), c.added) << c.why;
        EXPECT_EQ(RemoveTrailingBackslash(c.path, testing_support::Cp932LeadByte), c.removed) << c.why;
        // JoinPath must give exactly the added form followed by the name, which shows it shares
        // AddTrailingBackslash's character handling.
        EXPECT_EQ(JoinPath(c.path, "plugin.ini", testing_support::Cp932LeadByte), c.added + "plugin.ini") << c.why;
    }
}

// Code page 65001: no byte of a UTF-8 sequence is a backslash, and a byte
// that opens none is a character of its own, the end never read past.
std::vector<TwoByteCase> Utf8Cases() {
    // The three paths end in multi-byte sequences of two, three and four bytes.
    const std::string cyrillic = "C:\\Users\\\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0";  // Анна
    const std::string chinese = "C:\\Temp\\\xE4\xB8\xB4\xE6\x97\xB6";          // 临时
    const std::string emoji = "C:\\Apps\\\xF0\x9F\x93\x81";                      // U+1F4C1
    return {
        {"a Cyrillic profile", cyrillic, false, cyrillic + "\\", cyrillic},
        {"a Chinese temp folder with its backslash", chinese + "\\", true, chinese + "\\", chinese},
        {"a four-byte character at the end", emoji, false, emoji + "\\", emoji},
        {"a lead byte that opens nothing leaves the backslash after it whole", "C:\\\xE4\\", true, "C:\\\xE4\\",
         "C:\\\xE4"},
        {"a sequence cut short at the end", "C:\\\xF0\x9F\x93", false, "C:\\\xF0\x9F\x93\\", "C:\\\xF0\x9F\x93"},
    };
}

TEST(Paths, Utf8CharactersTable) {
    // The UTF-8 walk is a CCharacterWalk object rather than a lead-byte function; the same four
    // helpers accept either.
    const CCharacterWalk utf8 = CCharacterWalk::Utf8();
    for (const TwoByteCase& c : Utf8Cases()) {
        EXPECT_EQ(EndsWithBackslash(c.path, utf8), c.endsWithBackslash) << c.why;
        EXPECT_EQ(AddTrailingBackslash(c.path, utf8), c.added) << c.why;
        EXPECT_EQ(RemoveTrailingBackslash(c.path, utf8), c.removed) << c.why;
        EXPECT_EQ(JoinPath(c.path, "plugin.ini", utf8), c.added + "plugin.ini") << c.why;
    }
}

// FolderExists counts any entry, a plain file included, and accepts a trailing backslash. On an
// empty path it throws EError instead of returning false.
TEST(Paths, FolderExistsCountsAnyEntry) {
    const std::string folder = PrivateTempFolder() + "exists-folder";
    const std::string file = PrivateTempFolder() + "exists-file.txt";
    // Removing leftovers first lets CreateDirectoryA succeed even after an earlier run stopped
    // before its cleanup.
    testing_support::RemoveTree(folder);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(testing_support::WriteFileText(file, "x"));

    EXPECT_TRUE(FolderExists(folder));
    EXPECT_TRUE(FolderExists(folder + "\\"));
    EXPECT_TRUE(FolderExists(file));
    EXPECT_FALSE(FolderExists(PrivateTempFolder() + "missing-entry"));
    EXPECT_FALSE(FolderExists(PrivateTempFolder() + "missing-entry\\"));
    EXPECT_THROW(FolderExists(""), EError);

    testing_support::RemoveTree(folder);
    DeleteFileA(file.c_str());
}

// Only the last level is made. A missing parent makes CreateFolder return false without creating
// the parent, an existing folder also gives false, and an empty path throws.
TEST(Paths, CreateFolderMakesOnlyTheLastLevel) {
    const std::string folder = PrivateTempFolder() + "created";
    testing_support::RemoveTree(folder);
    EXPECT_TRUE(CreateFolder(folder));
    EXPECT_TRUE(FolderExists(folder));
    EXPECT_FALSE(CreateFolder(folder)) << "an existing folder is not created again";
    EXPECT_FALSE(CreateFolder(PrivateTempFolder() + "no-parent\\child"));
    EXPECT_FALSE(FolderExists(PrivateTempFolder() + "no-parent"));
    EXPECT_THROW(CreateFolder(""), EError);
    testing_support::RemoveTree(folder);
}

TEST(Paths, GetTempFolderFollowsTmp) {
    // Starting from "stale" shows that GetTempFolder replaces its output rather than appending to
    // it.
    std::string path = "stale";
    ASSERT_TRUE(GetTempFolder(path));
    EXPECT_EQ(path, PrivateTempFolder());

    const std::string other = PrivateTempFolder() + "other-temp";
    // The result is not checked, because a folder left over from an earlier run serves just as
    // well.
    CreateDirectoryA(other.c_str(), nullptr);
    {
        // Inside this block the system's temp folder points at other, which has no trailing
        // backslash. After the block the private temp folder's answer comes back.
        ScopedTempFolder scoped(other);
        ASSERT_TRUE(GetTempFolder(path));
        EXPECT_EQ(path, other + "\\") << "the trailing backslash is added";
    }
    ASSERT_TRUE(GetTempFolder(path));
    EXPECT_EQ(path, PrivateTempFolder());
    testing_support::RemoveTree(other);
}

TEST(Paths, GetTempFolderRefusesPathsThatDoNotFit) {
    // 258 characters plus the backslash the system adds: exactly 259 fit.
    std::string fits = "C:\\";
    // fits is "C:\\" followed by 255 f's; tooLong is one character more, so its answer would be
    // 260 bytes.
    fits += std::string(258 - fits.size(), 'f');
    std::string tooLong = fits + "g";
    std::string path;
    {
        ScopedTempFolder scoped(fits);
        ASSERT_TRUE(GetTempFolder(path));
        EXPECT_EQ(path, fits + "\\");
        EXPECT_EQ(path.size(), 259u);
    }
    {
        ScopedTempFolder scoped(tooLong);
        path = "stale";
        // A path that does not fit gives false and clears the output, leaving neither "stale" nor
        // a cut path.
        EXPECT_FALSE(GetTempFolder(path));
        EXPECT_EQ(path, "");
    }
}

// The real profile differs from machine to machine, so only its shape is checked: longer than a
// drive root, backslash-terminated and present.
TEST(Paths, GetProfileFolderEndsInBackslashAndExists) {
    std::string path;
    ASSERT_TRUE(GetProfileFolder(path));
    ASSERT_GT(path.size(), 3u);
    EXPECT_EQ(path.back(), '\\');
    EXPECT_TRUE(FolderExists(path));
}

// ---- folders the ANSI code page cannot spell ----

// Stand-ins for the system's short-form query.
bool AsciiShortForm(const std::wstring&, std::wstring& shortForm) {
    // Each query ignores the folder it is given and returns a fixed answer, so a row controls
    // exactly what the fallback receives.
    shortForm = L"C:\\SHORT~1\\";
    return true;
}
// A query that fails, after which NarrowFolder must fail too.
bool NoShortForm(const std::wstring&, std::wstring& shortForm) {
    shortForm.clear();
    return false;
}
// Reports success with nothing in the answer; NarrowFolder must still refuse it.
bool EmptyShortForm(const std::wstring&, std::wstring& shortForm) {
    shortForm.clear();
    return true;
}
// The short form itself holds a letter outside the code page, so the fallback cannot use it
// either.
bool CyrillicShortForm(const std::wstring&, std::wstring& shortForm) {
    shortForm = L"C:\\\u0416~1\\";
    return true;
}
// "C:\\" plus 256 letters plus a backslash makes 260 characters, one more than is accepted.
bool ShortFormOf260(const std::wstring&, std::wstring& shortForm) {
    shortForm = L"C:\\" + std::wstring(256, L'S') + L"\\";
    return true;
}
// With 255 letters the short form is 259 characters, the longest accepted.
bool ShortFormOf259(const std::wstring&, std::wstring& shortForm) {
    shortForm = L"C:\\" + std::wstring(255, L'S') + L"\\";
    return true;
}

// folder is the wide answer, and shortForm is the query used when folder's ANSI spelling would
// lose letters. expected is the output required on success and on failure alike.
struct NarrowCase {
    const char* name;
    std::wstring folder;
    ShortFormQuery shortForm;
    bool expectedResult;
    std::string expected;
};

// A folder that Windows-1252 cannot spell, ending in a backslash.
const wchar_t kCyrillic[] =
    L"C:\\\u0412\u0440\u0435\u043c\u0435\u043d\u043d\u0430\u044f \u043f\u0430\u043f\u043a\u0430\\";

// The bytes are Windows-1252's, the code page of the test prefix.
std::vector<NarrowCase> NarrowCases() {
    // The rows show the order of choices. A folder the code page spells exactly is used as its
    // bytes, with a backslash added when missing. Otherwise the short form is used if it is
    // non-empty, spellable and at most 259 bytes. Anything else fails with an empty output.
    return {
        {"plain", L"C:\\Temp\\", AsciiShortForm, true, "C:\\Temp\\"},
        {"backslash added", L"C:\\Users\\anna", AsciiShortForm, true, "C:\\Users\\anna\\"},
        {"code-page letter kept", L"C:\\caf\u00e9 temp\\", AsciiShortForm, true, "C:\\caf\xE9 temp\\"},
        {"code-page letters of the upper half", L"C:\\\u00c0\u00ff\u20ac\\", AsciiShortForm, true,
         "C:\\\xC0\xFF\x80\\"},
        {"empty stays empty", L"", AsciiShortForm, true, ""},
        {"259 bytes fit", L"C:\\" + std::wstring(255, L'x') + L"\\", AsciiShortForm, true,
         "C:\\" + std::string(255, 'x') + "\\"},
        {"260 bytes do not", L"C:\\" + std::wstring(256, L'x') + L"\\", AsciiShortForm, false, ""},
        {"cyrillic by short form", kCyrillic, AsciiShortForm, true, "C:\\SHORT~1\\"},
        {"chinese by short form", L"C:\\\u4e34\u65f6\u6587\u4ef6\u5939", AsciiShortForm, true, "C:\\SHORT~1\\"},
        // 1252 would write it "A" by best fit: another folder.
        {"best-fit letter by short form", L"C:\\\u0100\\", AsciiShortForm, true, "C:\\SHORT~1\\"},
        {"lone surrogate by short form", std::wstring(L"C:\\") + wchar_t(0xD800) + L"\\", AsciiShortForm, true,
         "C:\\SHORT~1\\"},
        {"no short form", kCyrillic, NoShortForm, false, ""},
        {"empty short form", kCyrillic, EmptyShortForm, false, ""},
        {"short form outside the code page", kCyrillic, CyrillicShortForm, false, ""},
        {"short form of 259 bytes", kCyrillic, ShortFormOf259, true, "C:\\" + std::string(255, 'S') + "\\"},
        {"short form of 260 bytes", kCyrillic, ShortFormOf260, false, ""},
    };
}

TEST(Paths, NarrowFolderTable) {
    // The expected byte strings hold only under Windows-1252, so another code page stops the test
    // here instead of failing every row.
    ASSERT_EQ(GetACP(), 1252u) << "the expected bytes are Windows-1252's";
    for (const NarrowCase& c : NarrowCases()) {
        // Starting each row from "stale" shows the output is replaced, failures included.
        std::string path = "stale";
        EXPECT_EQ(NarrowFolder(c.folder, c.shortForm, path), c.expectedResult) << c.name;
        EXPECT_EQ(path, c.expected) << c.name;
    }
    std::string path;
    // A null query throws EError, even for a folder the code page can spell.
    EXPECT_THROW(NarrowFolder(L"C:\\", nullptr, path), EError);
}

// How the program should name a folder: by its ANSI bytes, by its short form, or not at all
// because it does not exist.
enum class Spelling { Ansi, ShortForm, None };

struct UserFolderCase {
    const char* name;
    const wchar_t* leaf;  // under this program's temp folder
    // Whether the folder is created before the queries; a missing folder has no short form to fall
    // back on.
    bool exists;
    Spelling spelling;
};

// The missing row still uses a name the code page cannot spell, so the short-form path is the one
// that must fail.
const UserFolderCase kUserFolders[] = {
    {"ascii", L"plain folder", true, Spelling::Ansi},
    {"code-page letter", L"caf\u00e9 & \u00c0 folder", true, Spelling::Ansi},
    {"cyrillic", L"\u0412\u0440\u0435\u043c\u0435\u043d\u043d\u0430\u044f \u043f\u0430\u043f\u043a\u0430", true,
     Spelling::ShortForm},
    {"chinese", L"\u4e34\u65f6\u6587\u4ef6\u5939", true, Spelling::ShortForm},
    {"cyrillic, missing", L"\u041d\u0435\u0442 \u043f\u0430\u043f\u043a\u0438", false, Spelling::None},
};

// Today's narrow answer of the system for the same folder.
std::string AnsiCallAnswer(bool profile) {
    // The system's narrow answer, used for comparison. For the profile, a backslash is added to
    // match GetProfileFolder, and a failed call gives an empty string.
    char buffer[MAX_PATH] = {};
    if (profile) {
        if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, 0, buffer))) return std::string();
        return AddTrailingBackslash(buffer);
    }
    const DWORD length = GetTempPathA(MAX_PATH, buffer);
    // GetTempPathA returns the size it needs when the buffer is too small, so a length of MAX_PATH
    // or more is treated as no answer, not read as text.
    return std::string(buffer, length < MAX_PATH ? length : 0);
}

// For an ANSI row, the result must equal the narrow system answer byte for byte and widen back to
// the folder. For a short-form row, it must be plain ASCII, differ from the lossy narrow answer
// and expand back to the folder. For a None row, the call must fail and empty the output.
void CheckUserFolder(const UserFolderCase& c, const std::wstring& folder, bool profile) {
    const char* which = profile ? "profile" : "temp";
    std::string path = "stale";
    const bool got = profile ? GetProfileFolder(path) : GetTempFolder(path);
    const std::string ansi = AnsiCallAnswer(profile);
    // Printing each result puts the spelling that was chosen into the log for every row.
    std::printf("  %-7s %-17s %s\n", which, c.name, testing_support::Utf8(testing_support::WidenAnsi(path)).c_str());
    switch (c.spelling) {
    case Spelling::Ansi:
        ASSERT_TRUE(got) << which << " " << c.name;
        EXPECT_EQ(path, ansi) << which << " " << c.name << ": the ANSI call's bytes";
        EXPECT_EQ(testing_support::WidenAnsi(path), folder) << which << " " << c.name;
        break;
    case Spelling::ShortForm:
        ASSERT_TRUE(got) << which << " " << c.name;
        EXPECT_EQ(path, testing_support::NarrowAnsi(testing_support::ShortForm(folder))) << which << " " << c.name;
        EXPECT_TRUE(testing_support::IsPlainAscii(path)) << path;
        EXPECT_NE(path, ansi) << "the ANSI call loses letters";
        EXPECT_EQ(testing_support::LongForm(testing_support::WidenAnsi(path)), folder) << which << " " << c.name;
        break;
    case Spelling::None:
        EXPECT_FALSE(got) << which << " " << c.name;
        EXPECT_EQ(path, "") << which << " " << c.name;
        break;
    }
}

// Each folder is made the temp folder and then the profile, and the helpers' answers are compared
// with the system's narrow calls.
TEST(Paths, UserFoldersOutsideTheCodePage) {
    ASSERT_EQ(GetACP(), 1252u) << "the cases are spelled for Windows-1252";
    for (const UserFolderCase& c : kUserFolders) {
        const std::wstring folder = testing_support::PrivateTempFolderW() + c.leaf + L"\\";
        // Guards the table itself: a row's spelling must agree with whether the code page can
        // spell its path.
        ASSERT_EQ(testing_support::AnsiCanSpell(folder), c.spelling == Spelling::Ansi) << c.name;
        // The path without its trailing backslash is removed first, clearing leftovers from a
        // failed run.
        testing_support::RemoveTreeW(folder.substr(0, folder.size() - 1));
        if (c.exists) {
            ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << c.name;
        }
        {
            testing_support::CScopedTempFolderW temp(folder);
            CheckUserFolder(c, folder, false);
        }
        {
            const std::wstring plain = folder.substr(0, folder.size() - 1);
            // The profile is redirected to the path without its trailing backslash, which is the
            // form SHGetFolderPathW must then report.
            testing_support::CScopedProfileFolder profile(plain);
            ASSERT_TRUE(profile.Active());
            wchar_t answer[MAX_PATH] = {};
            // Wine refuses a profile that does not exist before any helper of ours runs.
            const HRESULT asked = SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, answer);
            // The wide query must succeed exactly when the folder exists, so a None row fails for
            // the right reason.
            ASSERT_EQ(SUCCEEDED(asked), c.exists) << c.name;
            ASSERT_EQ(std::wstring(answer), plain) << "the profile was not redirected";
            CheckUserFolder(c, folder, true);
        }
        // Removed after both checks so the next row starts clean.
        testing_support::RemoveTreeW(folder.substr(0, folder.size() - 1));
    }
}

}  // namespace
