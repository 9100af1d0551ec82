// Temp and profile folders named in letters the ANSI code page lacks (a
// Cyrillic or Chinese user name on a Western system): the run still works,
// and the application gets paths that open the run's own files.
#include <gtest/gtest.h>

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/result_codes.h"
#include "tests/e2e/user_folder_run.h"
#include "tests/support/user_folders.h"

using testing_support::PrivateTempFolderW;
using testing_support::RemoveTreeW;

namespace e2e {
namespace {

// ---- the temp folder ----

struct TempCase {
    const char* name;
    const wchar_t* leaf;  // under this program's temp folder
    bool shortForm;       // the code page cannot spell it
};

void PrintTo(const TempCase& c, std::ostream* out) { *out << c.name; }

const TempCase kTempCases[] = {
    {"Cyrillic", L"\u0412\u0440\u0435\u043c\u0435\u043d\u043d\u0430\u044f \u043f\u0430\u043f\u043a\u0430", true},
    {"Chinese", L"\u4e34\u65f6\u6587\u4ef6\u5939", true},
    // 1252 holds "é": the path stays the very bytes the ANSI call gives.
    {"CodePageLetter", L"caf\u00e9 temp", false},
};

class TempFolderRun : public UserFolderRun, public ::testing::WithParamInterface<TempCase> {};

TEST_P(TempFolderRun, ApplicationOpensTheRunsFiles) {
    const TempCase& c = GetParam();
    const std::wstring temp = PrivateTempFolderW() + c.leaf + L"\\";
    ASSERT_EQ(GetACP(), 1252u) << "the cases are spelled for Windows-1252";
    ASSERT_EQ(testing_support::AnsiCanSpell(temp), !c.shortForm);
    RunInTempFolder(c.name, temp, c.shortForm);
}

INSTANTIATE_TEST_SUITE_P(UserFolders, TempFolderRun, ::testing::ValuesIn(kTempCases),
                         [](const ::testing::TestParamInfo<TempCase>& info) { return std::string(info.param.name); });

// A temp folder outside the code page that does not exist has no short
// form: the working folder cannot be prepared and nothing is written.
TEST_F(UserFolderRun, MissingTempFolderWithoutShortFormEndsTheRun) {
    const std::wstring temp = PrivateTempFolderW() + L"\u041d\u0435\u0442 \u043f\u0430\u043f\u043a\u0438\\";
    RemoveTreeW(WithoutBackslash(temp));
    const std::vector<std::wstring> before = testing_support::ListEntriesW(PrivateTempFolderW());
    sim.SetImage(UserFolderDocument());
    {
        testing_support::CScopedTempFolderW scoped(temp);
        EXPECT_EQ(RunFilter(), result::kGeneralFailure);
    }
    EXPECT_FALSE(testing_support::ExistsW(temp));
    EXPECT_FALSE(ApplicationStarted());
    EXPECT_EQ(testing_support::ListEntriesW(PrivateTempFolderW()), before);
}

// ---- the profile folder ----

// plugin.ini found only through the profile named outside the code page:
// the usual one names a folder without the application.
TEST_F(UserFolderRun, ProfileOutsideTheCodePageFindsPluginIni) {
    RunInProfile(PrivateTempFolderW() + L"\u041f\u0440\u043e\u0444\u0438\u043b\u044c \u0410\u043d\u043d\u044b",
                 StandinFolder());
}

// The same profile without its folder: plugin.ini cannot be found.
TEST_F(UserFolderRun, MissingProfileOutsideTheCodePageFailsTheLaunch) {
    const std::wstring profile =
        PrivateTempFolderW() + L"\u041d\u0435\u0442 \u043f\u0440\u043e\u0444\u0438\u043b\u044f";
    RemoveTreeW(profile);
    sim.SetImage(UserFolderDocument());
    {
        testing_support::CScopedProfileFolder scoped(profile);
        ASSERT_TRUE(scoped.Active());
        EXPECT_EQ(RunFilter(), result::kLaunchFailed);
    }
    EXPECT_FALSE(ApplicationStarted());
    EXPECT_FALSE(testing_support::ExistsW(profile));
}

}  // namespace
}  // namespace e2e
