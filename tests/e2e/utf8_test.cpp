// Runs under ANSI code page 65001 (Wine gives it to a locale without an ANSI
// code page of its own: hi_IN, which CTest starts this program in). Every
// narrow path is UTF-8, a character takes up to four bytes and the system
// names no lead byte. The temp, profile and application folders named in
// Cyrillic, Chinese and both: the run succeeds; with no application where
// plugin.ini points, the host's message names that folder in whole characters.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>

#include "common/result_codes.h"
#include "common/text.h"
#include "tests/e2e/user_folder_run.h"
#include "tests/support/test_support.h"
#include "tests/support/user_folders.h"

using testing_support::NarrowAnsi;
using testing_support::PrivateTempFolderW;
using testing_support::RemoveTreeW;

namespace e2e {
namespace {

const char kNotInUtf8[] = "the cases need code page 65001; is the hi_IN.UTF-8 locale built?";

// The system's lead byte test knows nothing of UTF-8: the walk must.
TEST(Utf8, AnsiWalkTakesWholeSequences) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << kNotInUtf8;
    for (int byte = 0; byte < 256; ++byte) EXPECT_FALSE(IsAnsiLeadByte(static_cast<unsigned char>(byte))) << byte;
    // В, 临, U+1F4C1, then a lead byte the end cuts short.
    const std::string text = "\xD0\x92\xE4\xB8\xB4\xF0\x9F\x93\x81\xE4\xB8";
    const size_t sizes[] = {2, 3, 4, 1, 1};
    size_t at = 0;
    for (const size_t size : sizes) {
        ASSERT_LT(at, text.size());
        EXPECT_EQ(CharacterSize(text.data() + at, text.size() - at, AnsiCharacterWalk()), size) << at;
        at += size;
    }
}

class Utf8Run : public UserFolderRun {
protected:
    void SetUp() override {
        UserFolderRun::SetUp();
        ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << kNotInUtf8;
    }
};

struct FolderCase {
    const char* name;
    const wchar_t* leaf;  // under this program's temp folder
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

std::string CaseName(const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; }

const FolderCase kFolders[] = {
    {"Cyrillic", L"\u0412\u0440\u0435\u043c\u0435\u043d\u043d\u0430\u044f \u043f\u0430\u043f\u043a\u0430"},
    {"Chinese", L"\u4e34\u65f6\u6587\u4ef6\u5939"},
    {"Mixed", L"\u041f\u0430\u043f\u043a\u0430 \u6587\u4ef6\u5939 \U0001F4C1"},
};

class FolderRun : public Utf8Run, public ::testing::WithParamInterface<FolderCase> {};

// The code page spells every name: the application gets the long paths.
TEST_P(FolderRun, TempFolder) {
    const std::wstring temp = PrivateTempFolderW() + GetParam().leaf + L"\\";
    ASSERT_TRUE(testing_support::AnsiCanSpell(temp));
    RunInTempFolder(GetParam().name, temp, false);
}

TEST_P(FolderRun, ProfileFolder) { RunInProfile(PrivateTempFolderW() + GetParam().leaf, StandinFolder()); }

TEST_P(FolderRun, ApplicationFolder) { RunWithApplicationIn(PrivateTempFolderW() + GetParam().leaf); }

INSTANTIATE_TEST_SUITE_P(Utf8, FolderRun, ::testing::ValuesIn(kFolders), CaseName);

// ---- no application where plugin.ini points ----

struct MissingCase {
    const char* name;
    std::wstring leaf;  // of the folder plugin.ini names, under this program's temp folder
    bool whole;         // short enough to be named whole in the message
};

void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }

std::wstring Times(const std::wstring& text, size_t count) {
    std::wstring result;
    for (size_t i = 0; i < count; ++i) result += text;
    return result;
}

// Long names are shortened in the middle; the ASCII letters in front move
// the cut across every byte of the characters.
const MissingCase kMissing[] = {
    {"Cyrillic", kFolders[0].leaf, true},
    {"Chinese", kFolders[1].leaf, true},
    {"Mixed", kFolders[2].leaf, true},
    {"LongCyrillic", Times(kFolders[0].leaf, 5), false},
    {"LongCyrillicShifted", L"a" + Times(kFolders[0].leaf, 5), false},
    {"LongChinese", Times(kFolders[1].leaf, 8), false},
    {"LongChineseShifted1", L"a" + Times(kFolders[1].leaf, 8), false},
    {"LongChineseShifted2", L"ab" + Times(kFolders[1].leaf, 8), false},
    {"LongMixed", Times(kFolders[2].leaf, 5), false},
    {"LongMixedShifted", L"abc" + Times(kFolders[2].leaf, 5), false},
};

class MissingApplicationRun : public Utf8Run, public ::testing::WithParamInterface<MissingCase> {
protected:
    // The message after a run in a temp folder and a profile named in
    // Cyrillic and Chinese, whose plugin.ini names `folder`.
    std::string FailedRunMessage(const std::string& folder) {
        const std::wstring temp = PrivateTempFolderW() + L"\u4e34\u65f6 \u0422\u0435\u043c\u043f\\";
        const std::wstring profile = PrivateTempFolderW() + L"\u041f\u0440\u043e\u0444\u0438\u043b\u044c \u7528\u6237";
        RemoveTreeW(WithoutBackslash(temp));
        RemoveTreeW(profile);
        EXPECT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
        EXPECT_TRUE(CreateDirectoryW(profile.c_str(), nullptr));
        EXPECT_TRUE(CreateDirectoryW((profile + L"\\Lumivane Desk").c_str(), nullptr));
        EXPECT_TRUE(testing_support::WriteFileTextW(profile + L"\\Lumivane Desk\\plugin.ini",
                                                    testing_support::CSavedSettings::ApplicationFolderText(folder)));
        sim.Options().errorString = true;
        sim.SetImage(UserFolderDocument());
        {
            testing_support::CScopedTempFolderW scopedTemp(temp);
            testing_support::CScopedProfileFolder scopedProfile(profile);
            EXPECT_TRUE(scopedProfile.Active());
            EXPECT_EQ(RunFilter(), result::kReportString);
        }
        EXPECT_FALSE(ApplicationStarted());
        RemoveTreeW(WithoutBackslash(temp));
        RemoveTreeW(profile);
        return sim.ErrorText();
    }
};

TEST_P(MissingApplicationRun, HostMessageNamesTheFolder) {
    const MissingCase& c = GetParam();
    const std::wstring folder = PrivateTempFolderW() + c.leaf;
    RemoveTreeW(folder);
    const std::string narrow = NarrowAnsi(folder);
    ASSERT_EQ(testing_support::WidenAnsi(narrow), folder) << "the code page spells the folder";
    const std::string executable = narrow + "\\Lumivane Studio.exe";

    const std::string text = FailedRunMessage(narrow);
    std::printf("[ message  ] %-20s %s\n", c.name, text.c_str());
    EXPECT_TRUE(testing_support::IsValidUtf8(text)) << text;
    EXPECT_LE(text.size(), 255u);
    if (c.whole) {
        EXPECT_NE(text.find(executable), std::string::npos) << text;
        return;
    }
    // Its beginning, up into the long name, then the executable's name.
    const size_t start = text.find(NarrowAnsi(PrivateTempFolderW()));
    const size_t gap = text.find("...\\Lumivane Studio.exe");
    ASSERT_NE(start, std::string::npos) << text;
    ASSERT_NE(gap, std::string::npos) << text;
    ASSERT_GT(gap, start + NarrowAnsi(PrivateTempFolderW()).size()) << "nothing of the folder's own name: " << text;
    EXPECT_EQ(executable.compare(0, gap - start, text, start, gap - start), 0) << text;
}

INSTANTIATE_TEST_SUITE_P(Utf8, MissingApplicationRun, ::testing::ValuesIn(kMissing),
                         [](const ::testing::TestParamInfo<MissingCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace e2e
