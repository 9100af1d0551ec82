// Under Wine a Unix path is handed over as it was typed; HostPath maps it to
// the drive Wine gives it, so "/tmp/a.png" works as well as "Z:\tmp\a.png".
#pragma once
#include <string>

namespace hostsim {
std::string HostPath(const std::string& path);
}
