/*
 * Loads the built plug-in DLL and checks what a host sees without calling it: the property list
 * byte for byte against one rebuilt by PiplWriter, the string and manifest resources, the one
 * named export, the imported libraries and the machine type. BinaryTest loads the module before
 * each case and frees it after, reading resources and PE headers straight from the mapped image.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "lumivane_architecture.h"
#include "resources/resource_ids.h"
#include "tests/support/test_support.h"

namespace {

std::string PluginPath() {
    return testing_support::BuildFolder() + testing_support::PluginFileName();
}

class BinaryTest : public ::testing::Test {
protected:
    // Every BinaryTest case needs the module: a failed load stops the case here with the path and
    // system error code.
    void SetUp() override {
        module = LoadLibraryA(PluginPath().c_str());
        ASSERT_NE(module, nullptr) << PluginPath() << " error " << GetLastError();
    }
    void TearDown() override {
        if (module) FreeLibrary(module);
    }
    // Returns an empty vector when the resource is absent in that language, so a comparison then
    // fails on size rather than crashing.
    std::vector<uint8_t> Resource(const char* type, int id, WORD language) {
        HRSRC found = FindResourceExA(module, type, MAKEINTRESOURCEA(id), language);
        if (!found) return {};
        const uint8_t* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
        return std::vector<uint8_t>(bytes, bytes + SizeofResource(module, found));
    }
    const uint8_t* Base() const { return reinterpret_cast<const uint8_t*>(module); }
    // A loaded module's handle is its base address, so the PE headers are reached through the DOS
    // header's offset within the mapped image.
    const IMAGE_NT_HEADERS* Headers() const {
        return reinterpret_cast<const IMAGE_NT_HEADERS*>(Base() + reinterpret_cast<const IMAGE_DOS_HEADER*>(Base())->e_lfanew);
    }
    HMODULE module = nullptr;
};

// The property list written out from its table, independently of the .rc.
struct PiplWriter {
    std::vector<uint8_t> bytes;
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void Code(const char* four) {  // 'abcd' as a little-endian 32-bit value
        // The first character goes into the most significant byte, so on a little-endian machine
        // the four characters land in the file in reverse order.
        U32(uint32_t(uint8_t(four[0])) << 24 | uint32_t(uint8_t(four[1])) << 16 | uint32_t(uint8_t(four[2])) << 8 |
            uint8_t(four[3]));
    }
    void Raw(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // Each property is a four-byte signature, its key, a zero word and the data's length, 16 bytes
    // in all, then the data unpadded: callers pad it.
    void Property(const char* key, const std::vector<uint8_t>& data) {
        Code("8BIM");
        Code(key);
        U32(0);
        U32(static_cast<uint32_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    // A length byte, the text, a terminating zero, then zeros up to a multiple of four: "Orvando"
    // takes 1 + 7 + 1 = 9 bytes, padded to 12.
    static std::vector<uint8_t> Pascal(const std::string& text) {
        std::vector<uint8_t> data(1, static_cast<uint8_t>(text.size()));
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
        while (data.size() % 4) data.push_back(0);
        return data;
    }
    static std::vector<uint8_t> Le32(std::initializer_list<uint32_t> values) {
        std::vector<uint8_t> data;
        for (uint32_t v : values)
            for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return data;
    }
};

// The key a host looks for on the machine it runs on: its rule, written here
// apart from the build's table, so a wrong row shows.
const char* HostCodeKey(uint16_t machine) {
    // The key is the only part of the expected list that varies with the machine the test runs on.
    switch (machine) {
        case 0x8664: return "8664";
        case 0x014C: return "wx86";
        case 0xAA64: return "wa64";
        default: return "????";
    }
}

std::vector<uint8_t> ExpectedPipl(const char* codeKey) {
    PiplWriter w;
    // The header is 10 bytes: a 16-bit value and two 32-bit ones, the last equal to the ten
    // properties that follow.
    w.U16(1);
    w.U32(0);
    w.U32(10);
    PiplWriter kind;
    kind.Code("8BFM");
    w.Property("kind", kind.bytes);
    w.Property("name", PiplWriter::Pascal("Lumivane Studio..."));
    w.Property("catg", PiplWriter::Pascal("Orvando"));
    w.Property("vers", PiplWriter::Le32({0x40000}));
    // "PluginMain" is ten characters, so the 12-byte field ends in two zeros; it must match the
    // exported name.
    const char entry[12] = "PluginMain";
    w.Property(codeKey, std::vector<uint8_t>(entry, entry + 12));
    w.Property("mode", {0x50, 0, 0, 0});
    const std::string enable =
        "in (PSHOP_ImageMode,GrayScaleMode,Gray16Mode,Gray32Mode,RGBMode,RGB48Mode,RGB96Mode)";
    std::vector<uint8_t> enableData(enable.begin(), enable.end());
    // Four zeros after the 84-character expression bring its data to 88 bytes.
    enableData.resize(enableData.size() + 4, 0);
    w.Property("enbl", enableData);
    w.Property("ms32", PiplWriter::Le32({2000000, 2000000}));
    w.Property("flly", {0x80, 0, 0, 0});
    std::vector<uint8_t> fici;
    for (uint8_t flags : {6, 14, 14, 6, 14, 6, 14}) fici.insert(fici.end(), {4, 4, flags, 0});
    w.Property("fici", fici);
    return w.bytes;
}

TEST_F(BinaryTest, PropertyListIsExactlyTheHostsLayout) {
    const std::vector<uint8_t> pipl = Resource("PIPL", LUMIVANE_PIPL_ID, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    const std::vector<uint8_t> expected = ExpectedPipl(HostCodeKey(testing_support::OwnMachine()));
    // The sizes traced: a 10-byte header, ten 16-byte property headers, then each property's data
    // in order, from the 4-byte kind through the 20-byte name (1 + 18 + 1) to the 28-byte table of
    // seven entries.
    ASSERT_EQ(expected.size(), 10u + 10 * 16 + 4 + 20 + 12 + 4 + 12 + 4 + 88 + 8 + 4 + 28);
    ASSERT_EQ(pipl.size(), expected.size());
    // Byte by byte, so a failure names the first offset where the resource and the rebuilt list
    // differ.
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(pipl[i], expected[i]) << "byte " << i;
}

// The ids are what hosts and the string table are known by: the shared
// header may not drift from them unnoticed.
TEST(ResourceIds, AreTheOnesTheHostAndTheTextsUse) {
    EXPECT_EQ(LUMIVANE_PIPL_ID, 16000);
    EXPECT_EQ(LUMIVANE_ABOUT_DIALOG_ID, 16000);
    EXPECT_EQ(LUMIVANE_VERSION_ALERT_STRING_ID, 16992);
}

TEST_F(BinaryTest, VersionAlertTextCarriesTheRegisteredSignAsOneByte) {
    char text[256] = {};
    ASSERT_GT(LoadStringA(module, LUMIVANE_VERSION_ALERT_STRING_ID, text, sizeof text), 0);
    EXPECT_STREQ(text, "This plug-in requires Adobe Photoshop\xAE ^1 or later functionality.");
}

TEST_F(BinaryTest, ManifestAsksForTheInvokersRights) {
    // Type 24 is the system's manifest resource type and 2 the value of LUMIVANE_MANIFEST_ID,
    // looked up under the neutral language.
    const std::vector<uint8_t> manifest = Resource(MAKEINTRESOURCEA(24), 2, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    const std::string text(manifest.begin(), manifest.end());
    EXPECT_NE(text.find("level=\"asInvoker\""), std::string::npos) << text;
}

TEST_F(BinaryTest, ExportsPluginMainUnderExactlyThatName) {
    // Both routes must agree: the loader finds the name, and the export directory lists no other
    // named export.
    EXPECT_NE(GetProcAddress(module, "PluginMain"), nullptr);
    const IMAGE_DATA_DIRECTORY& dir = Headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(dir.VirtualAddress, 0u);
    const IMAGE_EXPORT_DIRECTORY* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(Base() + dir.VirtualAddress);
    ASSERT_EQ(exports->NumberOfNames, 1u);
    const DWORD* names = reinterpret_cast<const DWORD*>(Base() + exports->AddressOfNames);
    EXPECT_STREQ(reinterpret_cast<const char*>(Base() + names[0]), "PluginMain");
}

TEST_F(BinaryTest, ImportsSystemLibrariesOnly) {
    const IMAGE_DATA_DIRECTORY& dir = Headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(dir.VirtualAddress, 0u);
    static const char* const kSystem[] = {"kernel32.dll", "user32.dll", "shell32.dll", "msvcrt.dll",
                                          "advapi32.dll", "gdi32.dll",  "comctl32.dll"};
    std::vector<std::string> found;
    for (const IMAGE_IMPORT_DESCRIPTOR* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(Base() + dir.VirtualAddress);
         d->Name != 0; ++d) {
        std::string name = reinterpret_cast<const char*>(Base() + d->Name);
        // Import names may be written in any case, so they are lowered before being compared with
        // the list.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        found.push_back(name);
        EXPECT_TRUE(std::find(std::begin(kSystem), std::end(kSystem), name) != std::end(kSystem))
            << "imports " << name;
    }
    // The C++ runtime is linked in, never imported.
    EXPECT_TRUE(std::find(found.begin(), found.end(), "kernel32.dll") != found.end());
    // Names are also searched for fragments of C++ runtime library names, so an import of any such
    // library fails the test.
    for (const std::string& name : found) {
        EXPECT_EQ(name.find("libstdc++"), std::string::npos);
        EXPECT_EQ(name.find("libgcc"), std::string::npos);
        EXPECT_EQ(name.find("winpthread"), std::string::npos);
        EXPECT_EQ(name.find("c++"), std::string::npos);
        EXPECT_EQ(name.find("unwind"), std::string::npos);
    }
}

TEST_F(BinaryTest, BuiltForThisBitness) {
    const WORD machine = Headers()->FileHeader.Machine;
    // The test program is this machine's: the system runs it natively.
    EXPECT_EQ(machine, testing_support::OwnMachine());
    // The setup program chooses the build by this column.
    EXPECT_EQ(LUMIVANE_PE_MACHINE, testing_support::OwnMachine());
    EXPECT_TRUE(Headers()->FileHeader.Characteristics & IMAGE_FILE_DLL);
}

}  // namespace
