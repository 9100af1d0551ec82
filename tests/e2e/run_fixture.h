// A filter run as the host does it: the real .8bf loaded in the host
// simulator, the stand-in application found through a real plugin.ini.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/support/settings_file.h"
#include "tools/hostsim/host_simulator.h"

namespace e2e {

// The plug-in of this program's bitness, and the stand-in application
// (always the 64-bit one: it is a separate program).
std::string PluginPath();
std::string StandinFolder();

class RunFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // sim.RunFilter(), made once more when the test machine failed to start
    // the application (testing_support::SystemFailedToStart); every filter
    // run of a test goes here.
    int16_t RunFilter();

    // How the stand-in application behaves in the next run.
    void SetMode(const std::string& mode);
    // The stand-in copies this file as its processed image ("copy" mode).
    void DeliverFile(const std::string& path);

    std::string WorkingFolder() const;  // with trailing backslash
    std::string ExchangeImagePath(hostsim::Format format) const;
    std::string ProcessedImagePath(hostsim::Format format) const;

    testing_support::CSavedSettings savedSettings;
    hostsim::HostSimulator sim;
};

std::string SettingsFilePath();

}  // namespace e2e
