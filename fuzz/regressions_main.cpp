// Runs every seed and every recorded finding through its target once, so the
// sanitizers see them on any machine, libFuzzer or not.
// Usage: fuzz_regressions [fuzz folder]; the default is the source tree's.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

struct Target {
    const char* name;
    int (*entry)(const uint8_t*, size_t);
};

const Target kTargets[] = {
    {"ini", FuzzIniFile},
    {"image", FuzzProcessedImage},
    {"convert", FuzzConvertBuffer},
};

std::vector<fs::path> InputsOf(const fs::path& folder) {
    std::vector<fs::path> inputs;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return inputs;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // Dot files keep otherwise empty folders in version control.
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path(LUMIVANE_FUZZ_DIR);
    int failures = 0;
    for (const Target& target : kTargets) {
        size_t seeds = 0;
        size_t findings = 0;
        for (const char* kind : {"corpus", "regressions"}) {
            for (const fs::path& input : InputsOf(root / kind / target.name)) {
                std::ifstream stream(input, std::ios::binary);
                const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                                                 std::istreambuf_iterator<char>());
                std::printf("%s: %s\n", target.name, input.c_str());
                std::fflush(stdout);
                static const uint8_t kEmpty = 0;  // libFuzzer never passes null either
                target.entry(bytes.empty() ? &kEmpty : bytes.data(), bytes.size());
                ++(kind[0] == 'c' ? seeds : findings);
            }
        }
        std::printf("%s: %zu seeds and %zu recorded findings passed\n", target.name, seeds, findings);
        // An empty corpus would pass without testing anything.
        if (seeds == 0) {
            std::fprintf(stderr, "%s: no seed inputs under %s\n", target.name, (root / "corpus").c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
