// Runs under ANSI code page 932 (Wine takes it from the ja_JP locale CTest
// starts this program in), with folders whose last character's second byte
// is 0x5C, the backslash's value: the profile, the temp folder and the
// application's folder are each taken whole, and the run succeeds.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>

#include "common/text.h"
#include "tests/e2e/user_folder_run.h"
#include "tests/support/test_support.h"
#include "tests/support/user_folders.h"

using testing_support::PrivateTempFolderW;

namespace e2e {
namespace {

const UINT kCodePage = 932;
const char kNotInJapanese[] = "the cases are spelled for code page 932; is the ja_JP.UTF-8 locale built?";

// The portable tests' stand-in is the rule the system applies here, and the walk
// of narrow text follows it.
TEST(Cp932, SystemLeadBytesAreTheStandIns) {
    ASSERT_EQ(GetACP(), kCodePage) << kNotInJapanese;
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(IsAnsiLeadByte(static_cast<unsigned char>(byte)), testing_support::Cp932LeadByte(byte)) << byte;
        const char pair[] = {static_cast<char>(byte), 'x'};
        EXPECT_EQ(CharacterSize(pair, 2, AnsiCharacterWalk()), testing_support::Cp932LeadByte(byte) ? 2u : 1u) << byte;
    }
}

class Cp932Run : public UserFolderRun {
protected:
    void SetUp() override {
        UserFolderRun::SetUp();
        ASSERT_EQ(GetACP(), kCodePage) << kNotInJapanese;
    }
};

struct FolderCase {
    const char* name;
    const wchar_t* leaf;  // under this program's temp folder
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

std::string CaseName(const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; }

// ---- the temp folder ----

class TempFolderRun : public Cp932Run, public ::testing::WithParamInterface<FolderCase> {};

// GetTempPathW ends the folder in a real backslash: these hold it whole.
const FolderCase kTempCases[] = {
    {"EndsInSo", L"temp \u30bd"},
    {"EndsInJu", L"temp \u5341"},
};

TEST_P(TempFolderRun, ApplicationOpensTheRunsFiles) {
    const std::wstring temp = PrivateTempFolderW() + GetParam().leaf + L"\\";
    ASSERT_TRUE(testing_support::AnsiCanSpell(temp));
    RunInTempFolder(GetParam().name, temp, false);
}

INSTANTIATE_TEST_SUITE_P(Cp932, TempFolderRun, ::testing::ValuesIn(kTempCases), CaseName);

// ---- the profile folder ----

class ProfileRun : public Cp932Run, public ::testing::WithParamInterface<FolderCase> {};

// The system gives the profile without a trailing backslash: plugin.ini
// must be looked for inside it, not beside it.
const FolderCase kProfileCases[] = {
    {"EndsInHyo", L"\u4ee3\u8868"},
};

TEST_P(ProfileRun, FindsPluginIni) { RunInProfile(PrivateTempFolderW() + GetParam().leaf, StandinFolder()); }

INSTANTIATE_TEST_SUITE_P(Cp932, ProfileRun, ::testing::ValuesIn(kProfileCases), CaseName);

// ---- the application's folder ----

class ApplicationFolderRun : public Cp932Run, public ::testing::WithParamInterface<FolderCase> {};

const FolderCase kApplicationCases[] = {
    // The executable's name must go inside the folder, not onto its name.
    {"EndsInNo", L"\u6027\u80fd"},
    // Second bytes ']' and '[' must not make the ApplicationPath line a section.
    {"HoldsBracketBytes", L"\u30be\u30fc\u30f3"},
};

TEST_P(ApplicationFolderRun, StartsTheApplication) { RunWithApplicationIn(PrivateTempFolderW() + GetParam().leaf); }

INSTANTIATE_TEST_SUITE_P(Cp932, ApplicationFolderRun, ::testing::ValuesIn(kApplicationCases), CaseName);

}  // namespace
}  // namespace e2e
