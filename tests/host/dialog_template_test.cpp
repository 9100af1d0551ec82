// Reads the About dialog's template back from the resources and checks every
// value of its layout.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "host/about_box.h"
#include "host/about_dialog.h"
#include "tests/support/test_support.h"

namespace {

// A little-endian reader over the template bytes.
class CTemplateReader {
public:
    // The reader does not own the bytes, so they must outlive it.
    CTemplateReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    uint16_t Word() {
        // A read past the end sets the failed flag and yields 0. Parsing carries on, and the
        // caller checks Failed once at the end.
        if (!Need(2)) return 0;
        // Low byte first: the bytes 0x34 0x12 read as 0x1234.
        const uint16_t value = static_cast<uint16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
        at_ += 2;
        return value;
    }
    uint32_t Dword() {
        // The low word is read in its own statement. Two Word calls in one expression would have
        // an unspecified order of evaluation.
        const uint32_t low = Word();
        return low | static_cast<uint32_t>(Word()) << 16;
    }
    int16_t Short() { return static_cast<int16_t>(Word()); }
    uint8_t Byte() {
        if (!Need(1)) return 0;
        return bytes_[at_++];
    }
    // A zero-terminated UTF-16 string (ASCII content expected).
    std::string String() {
        std::string text;
        // Stops at the terminating zero; a failed read also yields 0 and ends the loop. Units of
        // 0x80 and above become '?'.
        for (uint16_t c = Word(); c != 0 && !failed_; c = Word()) text += c < 0x80 ? static_cast<char>(c) : '?';
        return text;
    }
    // Either 0xFFFF and an ordinal ("#n"), or a string.
    std::string StringOrOrdinal() {
        // Peeks without consuming. 0xFFFF first means a 16-bit ordinal follows, rendered as "#"
        // plus its number so it can be compared with class ordinals.
        if (Need(2) && bytes_[at_] == 0xFF && bytes_[at_ + 1] == 0xFF) {
            Word();
            return "#" + std::to_string(Word());
        }
        return String();
    }
    // Rounds the offset up to the next multiple of 4: 13 becomes 16, and 16 stays 16.
    void AlignDword() { at_ = (at_ + 3) & ~static_cast<size_t>(3); }
    void Skip(size_t count) {
        if (Need(count)) at_ += count;
    }
    bool Failed() const { return failed_; }
    size_t Position() const { return at_; }

private:
    // Once failed_ is set it stays set, so every later read also fails.
    bool Need(size_t count) {
        if (at_ + count > size_) failed_ = true;
        return !failed_;
    }
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
    bool failed_ = false;
};

// One control as the extended item template records it. The item's help id is read and dropped.
struct ItemLayout {
    uint32_t style;
    uint32_t exStyle;
    int16_t x, y, cx, cy;
    uint32_t id;
    std::string className;
    std::string text;
};

// The header of an extended dialog template, plus its items. pointSize and typeface are filled
// only when the style asks for a font.
struct DialogLayout {
    uint16_t version, signature;
    uint32_t helpId, exStyle, style;
    int16_t x, y, cx, cy;
    std::string menu, className, title;
    uint16_t pointSize;
    std::string typeface;
    std::vector<ItemLayout> items;
};

// Fields are read in the extended template's fixed order. Moving or dropping a read shifts every
// field after it.
bool ParseTemplate(const uint8_t* bytes, size_t size, DialogLayout& layout) {
    CTemplateReader in(bytes, size);
    layout.version = in.Word();
    layout.signature = in.Word();
    layout.helpId = in.Dword();
    layout.exStyle = in.Dword();
    layout.style = in.Dword();
    const uint16_t count = in.Word();
    layout.x = in.Short();
    layout.y = in.Short();
    layout.cx = in.Short();
    layout.cy = in.Short();
    layout.menu = in.StringOrOrdinal();
    layout.className = in.StringOrOrdinal();
    layout.title = in.String();
    // The font block exists only with DS_SETFONT or DS_SHELLFONT. Reading it otherwise would
    // consume the first item's bytes.
    if (layout.style & (DS_SETFONT | DS_SHELLFONT)) {
        layout.pointSize = in.Word();
        in.Word();  // weight
        in.Byte();  // italic
        in.Byte();  // character set
        layout.typeface = in.String();
    }
    // count comes from the header. The loop stops early on a failed read, and the return value
    // then reports the shortfall.
    for (uint16_t i = 0; i < count && !in.Failed(); ++i) {
        // Each item starts on a 4-byte boundary, which the variable-length strings before it may
        // not end on.
        in.AlignDword();
        ItemLayout item;
        in.Dword();  // help id
        item.exStyle = in.Dword();
        item.style = in.Dword();
        item.x = in.Short();
        item.y = in.Short();
        item.cx = in.Short();
        item.cy = in.Short();
        item.id = in.Dword();
        item.className = in.StringOrOrdinal();
        item.text = in.StringOrOrdinal();
        // The word gives the length of the creation data in bytes; all of it is skipped.
        in.Skip(in.Word());  // creation data
        layout.items.push_back(item);
    }
    return !in.Failed() && layout.items.size() == count;
}

// A class may be stored as a name, compared without regard to case, or as the predefined ordinal,
// shown as "#" plus its decimal value.
bool SameClass(const std::string& found, const char* name, int ordinal) {
    return _stricmp(found.c_str(), name) == 0 || found == "#" + std::to_string(ordinal);
}

void CheckAboutTemplate(HMODULE module) {
    // Only the US English template is requested, so a template in another language fails the first
    // assertion.
    HRSRC found = FindResourceExA(module, MAKEINTRESOURCEA(5) /* RT_DIALOG */, MAKEINTRESOURCEA(kAboutDialogId),
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_NE(found, nullptr) << "the About dialog, English (United States)";
    HGLOBAL loaded = LoadResource(module, found);
    ASSERT_NE(loaded, nullptr);
    // LockResource gives a pointer into the loaded module, valid while the module stays loaded.
    const uint8_t* bytes = static_cast<const uint8_t*>(LockResource(loaded));
    DialogLayout dialog = {};
    ASSERT_TRUE(ParseTemplate(bytes, SizeofResource(module, found), dialog));

    EXPECT_EQ(dialog.version, 1);
    EXPECT_EQ(dialog.signature, 0xFFFF) << "an extended template";
    // The whole style word is compared, so any added or dropped style bit fails.
    EXPECT_EQ(dialog.style, 0x80C000C0u);
    EXPECT_EQ(dialog.exStyle, 0u);
    EXPECT_EQ(dialog.x, 0);
    EXPECT_EQ(dialog.y, 0);
    EXPECT_EQ(dialog.cx, 200);
    EXPECT_EQ(dialog.cy, 100);
    EXPECT_EQ(dialog.menu, "");
    EXPECT_EQ(dialog.className, "");
    EXPECT_EQ(dialog.title, "About...");
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(dialog.typeface, "MS Sans Serif");

    struct Expected {
        uint32_t id;
        const char* className;
        int classOrdinal;
        const char* text;
        int16_t x, y, cx, cy;
        uint32_t style;
    };
    // The three controls in template order, with their rectangles in dialog units and their full
    // style words.
    const Expected expected[] = {
        {1, "Button", 0x80, "OK", 50, 78, 100, 16, 0x50010001},
        {2, "Button", 0x80, "Cancel", 176, 78, 10, 16, 0x48000000},
        {3, "Static", 0x82, "Static", 16, 8, 168, 64, 0x50020000},
    };
    ASSERT_EQ(dialog.items.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const ItemLayout& item = dialog.items[i];
        const Expected& want = expected[i];
        EXPECT_EQ(item.id, want.id) << i;
        EXPECT_TRUE(SameClass(item.className, want.className, want.classOrdinal)) << item.className;
        EXPECT_EQ(item.text, want.text) << i;
        EXPECT_EQ(item.x, want.x) << i;
        EXPECT_EQ(item.y, want.y) << i;
        EXPECT_EQ(item.cx, want.cx) << i;
        EXPECT_EQ(item.cy, want.cy) << i;
        EXPECT_EQ(item.style, want.style) << i << std::hex << " style 0x" << item.style;
        EXPECT_EQ(item.exStyle, 0u) << i;
    }
}

// The test executable carries the same template, so it is checked in its own resources.
TEST(DialogTemplate, AboutDialogInProgramResources) { CheckAboutTemplate(GetModuleHandleA(nullptr)); }

TEST(DialogTemplate, AboutDialogInPlugin) {
    const std::string folder = testing_support::BuildFolder();
    // Without the build folder the plug-in file cannot be located, so the test is skipped rather
    // than failed.
    if (folder.empty()) GTEST_SKIP() << "LUMIVANE_BUILD_DIR not set";
    const std::string path = folder + testing_support::PluginFileName();
    // Loaded as a data file: its resources can be read, but none of the plug-in's code runs.
    HMODULE plugin = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(plugin, nullptr) << path;
    CheckAboutTemplate(plugin);
    // The manifest the About box's activation context is built from.
    EXPECT_NE(FindResourceA(plugin, MAKEINTRESOURCEA(2), MAKEINTRESOURCEA(24)), nullptr);
    FreeLibrary(plugin);
}

}  // namespace
