#include "tests/e2e/user_folder_run.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <vector>

#include "common/result_codes.h"
#include "tests/e2e/exchange_samples.h"
#include "tests/support/test_support.h"
#include "tests/support/user_folders.h"

using hostsim::Image;
using testing_support::LongForm;
using testing_support::RemoveTreeW;
using testing_support::Utf8;
using testing_support::WidenAnsi;

namespace e2e {

namespace {
// The working folder's name under temp, ending in a backslash so that file names can be appended
// directly.
const char kWorking[] = "lumivanefilter\\";

void PrintPaths(const char* name, const ApplicationPaths& paths) {
    // Each path is printed as received and in its long form.
    for (const std::string& path : {paths.job, paths.image, paths.result})
        std::printf("[ paths    ] %-15s %s  = %s\n", name, Utf8(WidenAnsi(path)).c_str(),
                    Utf8(LongForm(WidenAnsi(path))).c_str());
}
}  // namespace

Image UserFolderDocument() {
    return Image::Make(hostsim::Format::RGB16, 1001, 2, [](int32_t x, int32_t y, int p) {
        // A 1001 by 2 RGB16 picture whose values stay within 0..32768.
        return double((x * 131 + y * 7919 + p * 104729) % 32769);
    });
}

// Drops the last character, which callers pass as the trailing backslash.
std::wstring WithoutBackslash(const std::wstring& folder) { return folder.substr(0, folder.size() - 1); }

void UserFolderRun::SetUp() {
    RunFixture::SetUp();
    // An old record is removed so that ApplicationStarted reflects this run only.
    DeleteFileA(RecordPath().c_str());
    SetEnvironmentVariableA("LUMIVANE_STANDIN_PATHS", RecordPath().c_str());
    SetMode("invert");
}

void UserFolderRun::TearDown() {
    SetEnvironmentVariableA("LUMIVANE_STANDIN_PATHS", nullptr);
    DeleteFileA(RecordPath().c_str());
    RunFixture::TearDown();
}

std::string UserFolderRun::RecordPath() { return testing_support::PrivateTempFolder() + "application-paths.txt"; }

bool UserFolderRun::ApplicationStarted() const { return testing_support::FileExists(RecordPath()); }

ApplicationPaths UserFolderRun::Received() const {
    const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(RecordPath());
    // Starts with one empty line, and each newline opens another. resize(3) pads a short record
    // with empty fields and drops anything past the third line.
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

void UserFolderRun::RunAndExpectInverted(const Image& document) {
    sim.SetImage(document);
    ASSERT_EQ(RunFilter(), result::kSuccess) << sim.ViolationText();
    const hostsim::Difference d = hostsim::Compare(sim.Output(), InvertedImage(document));
    EXPECT_TRUE(d.same) << d.reason << " at " << d.x << "," << d.y << " plane " << d.plane;
}

void UserFolderRun::RunInTempFolder(const char* name, const std::wstring& temp, bool shortForm) {
    // Leftovers from an earlier run are removed before the folder is made anew.
    RemoveTreeW(WithoutBackslash(temp));
    ASSERT_TRUE(CreateDirectoryW(temp.c_str(), nullptr));
    const Image document = UserFolderDocument();
    std::string narrowTemp;
    {
        // The temp folder is redirected only inside this block, so the ANSI temp path is read and
        // the run made while the redirection holds.
        testing_support::CScopedTempFolderW scoped(temp);
        char ansi[MAX_PATH] = {};
        ASSERT_GT(GetTempPathA(MAX_PATH, ansi), 0u);
        // With shortForm, the expected prefix is the 8.3 form of the folder, narrowed; otherwise
        // it is GetTempPathA's own answer.
        narrowTemp = shortForm ? testing_support::NarrowAnsi(testing_support::ShortForm(temp)) : std::string(ansi);
        RunAndExpectInverted(document);
    }
    ASSERT_TRUE(ApplicationStarted());
    const ApplicationPaths got = Received();
    PrintPaths(name, got);
    const std::string working = narrowTemp + kWorking;
    EXPECT_EQ(got.job, working + "Data.lif");
    EXPECT_EQ(got.image, working + "Lumivane_Studio.ppm");
    EXPECT_EQ(got.result, working + "Lumivane_Studio_Processed.ppm");
    // The job path is plain ASCII exactly when the short form is expected.
    EXPECT_EQ(testing_support::IsPlainAscii(got.job), shortForm) << got.job;
    // They name the run's files in the folder itself, and open them.
    const std::wstring wideWorking = temp + WidenAnsi(kWorking);
    // After widening and expanding, each path must name the file in the redirected folder itself.
    EXPECT_EQ(LongForm(WidenAnsi(got.job)), wideWorking + L"Data.lif");
    EXPECT_EQ(LongForm(WidenAnsi(got.image)), wideWorking + L"Lumivane_Studio.ppm");
    EXPECT_EQ(LongForm(WidenAnsi(got.result)), wideWorking + L"Lumivane_Studio_Processed.ppm");
    // The image the application received must match the expected exchange encoding of the document
    // byte for byte.
    EXPECT_EQ(testing_support::ReadFileBytes(got.image), ExpectedExchangeFile(document));
    RemoveTreeW(WithoutBackslash(temp));
}

void UserFolderRun::RunInProfile(const std::wstring& profile, const std::string& applicationFolder) {
    RemoveTreeW(profile);
    ASSERT_TRUE(CreateDirectoryW(profile.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((profile + L"\\Lumivane Desk").c_str(), nullptr));
    ASSERT_TRUE(testing_support::WriteFileTextW(profile + L"\\Lumivane Desk\\plugin.ini",
                                                testing_support::CSavedSettings::ApplicationFolderText(applicationFolder)));
    // The global settings point at a folder that does not exist, so only the profile's plugin.ini
    // can lead the plug-in to the application.
    ASSERT_TRUE(testing_support::CSavedSettings::WriteApplicationFolder("C:\\nowhere"));
    {
        testing_support::CScopedProfileFolder scoped(profile);
        ASSERT_TRUE(scoped.Active());
        wchar_t answer[MAX_PATH] = {};
        // The shell must report the redirected profile before the run, or the test would prove
        // nothing.
        ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, answer), S_OK);
        ASSERT_EQ(std::wstring(answer), profile) << "the profile was not redirected";
        RunAndExpectInverted(UserFolderDocument());
    }
    EXPECT_TRUE(ApplicationStarted());
    RemoveTreeW(profile);
}

void UserFolderRun::RunWithApplicationIn(const std::wstring& folder) {
    RemoveTreeW(folder);
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring standin = WidenAnsi(StandinFolder()) + L"\\Lumivane Studio.exe";
    ASSERT_TRUE(CopyFileW(standin.c_str(), (folder + L"\\Lumivane Studio.exe").c_str(), FALSE));
    const std::string narrow = testing_support::NarrowAnsi(folder);
    // The folder has to survive a round trip through the ANSI code page, since the settings file
    // holds it in that form.
    ASSERT_EQ(WidenAnsi(narrow), folder) << "the code page spells the folder";
    ASSERT_TRUE(testing_support::CSavedSettings::WriteApplicationFolder(narrow));
    RunAndExpectInverted(UserFolderDocument());
    EXPECT_TRUE(ApplicationStarted());
    RemoveTreeW(folder);
}

}  // namespace e2e
