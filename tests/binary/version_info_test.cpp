// The version information of the plug-in of this build, as the system reads
// it back. (The package test checks that the zip holds these very files.)
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/version.h"
#include "tests/support/test_support.h"

namespace {

const bool kIs64 = sizeof(void*) == 8;

std::string PluginName() { return testing_support::PluginFileName(); }

// How each machine's build is named, apart from the build's table.
struct BuildNames {
    const char* file;
    const char* about;
};
BuildNames ExpectedNames(uint16_t machine) {
    switch (machine) {
        case 0x8664: return {"LumivaneFilter_x64.8bf", "64-Bit"};
        case 0x014C: return {"LumivaneFilter_x86.8bf", "32-Bit"};
        case 0xAA64: return {"LumivaneFilter_ARM64.8bf", "ARM64"};
        default: return {"", ""};
    }
}

std::string BuiltPlugin() {
    const std::string build = testing_support::BuildFolder();
    return build.empty() ? std::string() : build + PluginName();
}

class VersionInfo {
public:
    explicit VersionInfo(const std::string& path) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        if (size == 0) return;
        block_.resize(size);
        if (!GetFileVersionInfoA(path.c_str(), 0, size, block_.data())) block_.clear();
    }
    bool Present() const { return !block_.empty(); }

    const VS_FIXEDFILEINFO* Fixed() const {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(block_.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return nullptr;
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }
    std::vector<WORD> Translations() const {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(block_.data(), "\\VarFileInfo\\Translation", &value, &length)) return {};
        const WORD* words = static_cast<const WORD*>(value);
        return std::vector<WORD>(words, words + length / sizeof(WORD));
    }
    // A string of the English (United States), code page 1252 table; "<none>" when absent.
    std::string Text(const char* name) const {
        void* value = nullptr;
        UINT length = 0;
        const std::string query = std::string("\\StringFileInfo\\040904E4\\") + name;
        if (!VerQueryValueA(block_.data(), query.c_str(), &value, &length) || value == nullptr) return "<none>";
        return static_cast<const char*>(value);
    }

private:
    std::vector<uint8_t> block_;
};

void ExpectVersionInfo(const std::string& path) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(testing_support::FileExists(path)) << "missing " << path;
    const VersionInfo info(path);
    ASSERT_TRUE(info.Present()) << "no version information in " << path;

    const VS_FIXEDFILEINFO* fixed = info.Fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const DWORD versionHigh = MAKELONG(LUMIVANE_VERSION_MINOR, LUMIVANE_VERSION_MAJOR);
    EXPECT_EQ(fixed->dwFileVersionMS, versionHigh);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, versionHigh);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug, pre-release or patched flags";

    EXPECT_EQ(info.Translations(), (std::vector<WORD>{0x0409, 1252}));

    const char* version = LUMIVANE_VERSION_TEXT;
    EXPECT_EQ(info.Text("ProductName"), "Lumivane Studio Plugin");
    EXPECT_EQ(info.Text("FileVersion"), version);
    EXPECT_EQ(info.Text("ProductVersion"), version);
    EXPECT_EQ(info.Text("FileDescription"), "Lumivane Studio filter plug-in");
    EXPECT_EQ(info.Text("CompanyName"), "Orvando");
    EXPECT_EQ(info.Text("OriginalFilename"), PluginName());
    // The copyright sign is 0xA9 in code page 1252.
    EXPECT_EQ(info.Text("LegalCopyright"), "Copyright \xA9 2026 Orvando");
}

}  // namespace

// The numbers the system shows and the text the About box shows are one
// version: "1.01" is major 1, minor 1, never 1, 01 read as 1, 10.
TEST(ReleaseVersionInfo, NumbersAndTextAreOneVersion) {
    char text[16] = {};
    std::snprintf(text, sizeof text, "%d.%02d", LUMIVANE_VERSION_MAJOR, LUMIVANE_VERSION_MINOR);
    EXPECT_STREQ(text, LUMIVANE_VERSION_TEXT);
    // The one header may not drift from the released numbers unnoticed.
    EXPECT_STREQ(LUMIVANE_VERSION_TEXT, kIs64 ? "1.11" : "1.01");
    const BuildNames names = ExpectedNames(testing_support::OwnMachine());
    EXPECT_STREQ(LUMIVANE_BUILD_TEXT, names.about);
    EXPECT_STREQ(LUMIVANE_FILE_NAME, names.file);
}

TEST(ReleaseVersionInfo, BuiltPluginCarriesTheVersionOfItsBitness) {
    const std::string path = BuiltPlugin();
    if (path.empty()) GTEST_SKIP() << "LUMIVANE_BUILD_DIR not set";
    ExpectVersionInfo(path);
}
