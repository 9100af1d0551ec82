// Runs with the temp or profile folder redirected to a name of the test's
// choice: the application must start, open the run's own files and give the
// document back inverted.
#pragma once
#include <string>

#include "tests/e2e/run_fixture.h"
#include "tools/hostsim/image.h"

namespace e2e {

// The paths the stand-in took from its command line and the job.
struct ApplicationPaths {
    std::string job;
    std::string image;
    std::string result;
};

hostsim::Image UserFolderDocument();
std::wstring WithoutBackslash(const std::wstring& folder);

class UserFolderRun : public RunFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    bool ApplicationStarted() const;
    ApplicationPaths Received() const;
    // A run on the document that must come back inverted by the application.
    void RunAndExpectInverted(const hostsim::Image& document);
    // A run with the temp folder at `temp` (with trailing backslash), made
    // for it: the application gets the working folder's paths, spelled in
    // the code page or, when it cannot (`shortForm`), by the short form.
    void RunInTempFolder(const char* name, const std::wstring& temp, bool shortForm);
    // A run with the profile at `profile`, made for it, whose plugin.ini
    // names `applicationFolder`; the usual profile's names a folder without
    // the application.
    void RunInProfile(const std::wstring& profile, const std::string& applicationFolder);
    // A run whose plugin.ini names `folder`, made for it with a copy of the
    // stand-in inside: its name must reach the system whole.
    void RunWithApplicationIn(const std::wstring& folder);

private:
    static std::string RecordPath();
};

}  // namespace e2e
