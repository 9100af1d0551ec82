// Temp and profile folders named in letters the ANSI code page lacks (a
// Cyrillic or Chinese user name on a Western system): the run still works,
// and the application gets paths that open the run's own files.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "common/result_codes.h"
#include "tests/e2e/exchange_samples.h"
#include "tests/e2e/run_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/user_folders.h"

using hostsim::Format;
using hostsim::Image;
using testing_support::LongForm;
using testing_support::NarrowAnsi;
using testing_support::PrivateTempFolderW;
using testing_support::RemoveTreeW;
using testing_support::ShortForm;
using testing_support::Utf8;
using testing_support::WidenAnsi;

namespace e2e {
namespace {

const Format kFormat = Format::RGB16;
const char kWorking[] = "lumivanefilter\\";

// The paths the stand-in took from its command line and the job.
struct ApplicationPaths {
    std::string job;
    std::string image;
    std::string result;
};

Image Document() {
    return Image::Make(kFormat, 1001, 2, [](int32_t x, int32_t y, int p) {
        return double((x * 131 + y * 7919 + p * 104729) % 32769);
    });
}

std::wstring WithoutBackslash(const std::wstring& folder) { return folder.substr(0, folder.size() - 1); }

class UserFolderRun : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        DeleteFileA(RecordPath().c_str());
        SetEnvironmentVariableA("LUMIVANE_STANDIN_PATHS", RecordPath().c_str());
        SetMode("invert");
    }

    void TearDown() override {
        SetEnvironmentVariableA("LUMIVANE_STANDIN_PATHS", nullptr);
        DeleteFileA(RecordPath().c_str());
        RunFixture::TearDown();
    }

    static std::string RecordPath() { return testing_support::PrivateTempFolder() + "application-paths.txt"; }

    bool ApplicationStarted() const { return testing_support::FileExists(RecordPath()); }

    ApplicationPaths Received() const {
        const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(RecordPath());
        std::vector<std::string> lines(1);
        for (const uint8_t byte : bytes) {
            if (byte == '\n')
                lines.emplace_back();
            else
                lines.back() += static_cast<char>(byte);
        }
        lines.resize(3);
        return {lines[0], lines[1], lines[2]};
    }

    // A run on the document that must come back inverted by the application.
    void RunAndExpectInverted(const Image& document) {
        sim.SetImage(document);
        ASSERT_EQ(RunFilter(), result::kSuccess) << sim.ViolationText();
        const hostsim::Difference d = hostsim::Compare(sim.Output(), InvertedImage(document));
        EXPECT_TRUE(d.same) << d.reason << " at " << d.x << "," << d.y << " plane " << d.plane;
    }
};

void PrintPaths(const char* name, const ApplicationPaths& paths) {
    for (const std::string& path : {paths.job, paths.image, paths.result})
        std::printf("[ paths    ] %-15s %s  = %s\n", name, Utf8(WidenAnsi(path)).c_str(),
                    Utf8(LongForm(WidenAnsi(path))).c_str());
}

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
    RemoveTreeW(WithoutBackslash(temp));
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    const Image document = Document();
    std::string narrowTemp;
    {
        testing_support::CScopedTempFolderW scoped(temp);
        char ansi[MAX_PATH] = {};
        ASSERT_GT(GetTempPathA(MAX_PATH, ansi), 0u);
        narrowTemp = c.shortForm ? NarrowAnsi(ShortForm(temp)) : std::string(ansi);
        RunAndExpectInverted(document);
    }
    ASSERT_TRUE(ApplicationStarted());
    const ApplicationPaths got = Received();
    PrintPaths(c.name, got);
    const std::string working = narrowTemp + kWorking;
    EXPECT_EQ(got.job, working + "Data.lif");
    EXPECT_EQ(got.image, working + "Lumivane_Studio.ppm");
    EXPECT_EQ(got.result, working + "Lumivane_Studio_Processed.ppm");
    EXPECT_EQ(testing_support::IsPlainAscii(got.job), c.shortForm) << got.job;
    // They name the run's files in the folder itself, and open them.
    const std::wstring wideWorking = temp + WidenAnsi(kWorking);
    EXPECT_EQ(LongForm(WidenAnsi(got.job)), wideWorking + L"Data.lif");
    EXPECT_EQ(LongForm(WidenAnsi(got.image)), wideWorking + L"Lumivane_Studio.ppm");
    EXPECT_EQ(LongForm(WidenAnsi(got.result)), wideWorking + L"Lumivane_Studio_Processed.ppm");
    EXPECT_EQ(testing_support::ReadFileBytes(got.image), ExpectedExchangeFile(document));
    RemoveTreeW(WithoutBackslash(temp));
}

INSTANTIATE_TEST_SUITE_P(UserFolders, TempFolderRun, ::testing::ValuesIn(kTempCases),
                         [](const ::testing::TestParamInfo<TempCase>& info) { return std::string(info.param.name); });

// A temp folder outside the code page that does not exist has no short
// form: the working folder cannot be prepared and nothing is written.
TEST_F(UserFolderRun, MissingTempFolderWithoutShortFormEndsTheRun) {
    const std::wstring temp = PrivateTempFolderW() + L"\u041d\u0435\u0442 \u043f\u0430\u043f\u043a\u0438\\";
    RemoveTreeW(WithoutBackslash(temp));
    const std::vector<std::wstring> before = testing_support::ListEntriesW(PrivateTempFolderW());
    sim.SetImage(Document());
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
    const std::wstring profile =
        PrivateTempFolderW() + L"\u041f\u0440\u043e\u0444\u0438\u043b\u044c \u0410\u043d\u043d\u044b";
    RemoveTreeW(profile);
    ASSERT_TRUE(CreateDirectoryW(profile.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((profile + L"\\Lumivane Desk").c_str(), nullptr));
    ASSERT_TRUE(testing_support::WriteFileTextW(profile + L"\\Lumivane Desk\\plugin.ini",
                                                "[General]\r\nApplicationPath=" + StandinFolder() + "\r\n"));
    ASSERT_TRUE(testing_support::WriteFileText(SettingsFilePath(), "[General]\r\nApplicationPath=C:\\nowhere\r\n"));
    {
        testing_support::CScopedProfileFolder scoped(profile);
        ASSERT_TRUE(scoped.Active());
        wchar_t answer[MAX_PATH] = {};
        ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, answer), S_OK);
        ASSERT_EQ(std::wstring(answer), profile) << "the profile was not redirected";
        RunAndExpectInverted(Document());
    }
    EXPECT_TRUE(ApplicationStarted());
    RemoveTreeW(profile);
}

// The same profile without its folder: plugin.ini cannot be found.
TEST_F(UserFolderRun, MissingProfileOutsideTheCodePageFailsTheLaunch) {
    const std::wstring profile =
        PrivateTempFolderW() + L"\u041d\u0435\u0442 \u043f\u0440\u043e\u0444\u0438\u043b\u044f";
    RemoveTreeW(profile);
    sim.SetImage(Document());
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
