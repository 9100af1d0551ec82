#include "tests/e2e/run_fixture.h"

#include <windows.h>

#include "common/result_codes.h"
#include "tests/support/test_support.h"
#include "workspace/paths.h"

namespace e2e {

using testing_support::BuildFolder;

std::string PluginPath() { return BuildFolder() + testing_support::PluginFileName(); }

std::string StandinFolder() { return testing_support::StandinFolder(); }

std::string SettingsFilePath() { return testing_support::CSavedSettings::Path(); }

void RunFixture::SetUp() {
    ASSERT_TRUE(testing_support::CSavedSettings::WriteApplicationFolder(StandinFolder()));
    ASSERT_TRUE(testing_support::FileExists(StandinFolder() + "\\Lumivane Studio.exe")) << StandinFolder();
    SetMode("pass");
    // Cleared so that a "copy" source left by an earlier test cannot leak into this one.
    SetEnvironmentVariableA("LUMIVANE_STANDIN_SOURCE", nullptr);
    ASSERT_TRUE(sim.Load(PluginPath())) << sim.LastError();
}

// The settings are put back once the fixture goes.
void RunFixture::TearDown() { sim.Unload(); }

// The run is repeated only when all three hold: the launch failed, the last host call was the
// start selector, and its system error counts as the machine failing to start a program. The
// second run's result is returned as it is, with no further retry.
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
