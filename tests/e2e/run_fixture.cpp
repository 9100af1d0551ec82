#include "tests/e2e/run_fixture.h"

#include <windows.h>

#include "common/result_codes.h"
#include "tests/support/test_support.h"
#include "workspace/paths.h"

namespace e2e {

using testing_support::BuildFolder;

std::string PluginPath() { return BuildFolder() + "LumivaneFilter_" + testing_support::Arch() + ".8bf"; }

std::string StandinFolder() {
    std::string build = BuildFolder();
    // The 32-bit tree's sibling holds the 64-bit stand-in.
    const std::string x86 = "x86\\";
    if (build.size() >= x86.size() && build.compare(build.size() - x86.size(), x86.size(), x86) == 0)
        build = build.substr(0, build.size() - x86.size()) + "x64\\";
    return build + "standin";
}

std::string SettingsFilePath() {
    std::string profile;
    GetProfileFolder(profile);
    return JoinPath(JoinPath(profile, "Lumivane Desk"), "plugin.ini");
}

void RunFixture::SetUp() {
    const std::string ini = SettingsFilePath();
    hadIni = testing_support::FileExists(ini);
    if (hadIni) {
        const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(ini);
        savedIni.assign(bytes.begin(), bytes.end());
    }
    CreateDirectoryA(RemoveTrailingBackslash(ini.substr(0, ini.find_last_of('\\'))).c_str(), nullptr);
    ASSERT_TRUE(testing_support::WriteFileText(ini, "[General]\r\nApplicationPath=" + StandinFolder() + "\r\n"));
    ASSERT_TRUE(testing_support::FileExists(StandinFolder() + "\\Lumivane Studio.exe")) << StandinFolder();
    SetMode("pass");
    SetEnvironmentVariableA("LUMIVANE_STANDIN_SOURCE", nullptr);
    ASSERT_TRUE(sim.Load(PluginPath())) << sim.LastError();
}

void RunFixture::TearDown() {
    sim.Unload();
    const std::string ini = SettingsFilePath();
    if (hadIni)
        testing_support::WriteFileText(ini, savedIni);
    else
        DeleteFileA(ini.c_str());
}

int16_t RunFixture::RunFilter() {
    const int16_t result = sim.RunFilter();
    if (result == result::kLaunchFailed && !sim.Calls().empty() &&
        sim.Calls().back().selector == hostapi::filterSelectorStart &&
        testing_support::SystemFailedToStart(sim.Calls().back().systemError, "the run is made"))
        return sim.RunFilter();
    return result;
}

void RunFixture::SetMode(const std::string& mode) { SetEnvironmentVariableA("LUMIVANE_STANDIN_MODE", mode.c_str()); }

void RunFixture::DeliverFile(const std::string& path) {
    SetMode("copy");
    SetEnvironmentVariableA("LUMIVANE_STANDIN_SOURCE", path.c_str());
}

std::string RunFixture::WorkingFolder() const {
    return testing_support::PrivateTempFolder() + "lumivanefilter\\";
}

namespace {
const char* Extension(hostsim::Format format) {
    return format == hostsim::Format::RGB32 || format == hostsim::Format::Gray32 ? "pfm" : "ppm";
}
}  // namespace

std::string RunFixture::ExchangeImagePath(hostsim::Format format) const {
    return WorkingFolder() + "Lumivane_Studio." + Extension(format);
}

std::string RunFixture::ProcessedImagePath(hostsim::Format format) const {
    return WorkingFolder() + "Lumivane_Studio_Processed." + Extension(format);
}

}  // namespace e2e
