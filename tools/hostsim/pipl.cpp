/*
 * Parses a PiPL resource in two stages: first a header and a run of raw properties, then the
 * fields a host uses, namely kind, name, category, version, mode bits, enable expression, size
 * limits, filter cases and the code entry for this build's machine. It refuses a resource when its
 * kind, interface version or code entry would stop the load. Lookups go through Find, which sees
 * only properties whose vendor is '8BIM'. Enables and Accepts answer host questions from the
 * fields that ParsePipl filled in. Multi-byte values are read little-endian, except the 16-bit
 * mode bits.
 */
#include "tools/hostsim/pipl.h"

#include <cstring>

namespace hostsim {

namespace {

// Find matches only this vendor; properties with other vendors are kept in the list but are never
// found.
const uint32_t kVendor = FourCC("8BIM");

// Little-endian order: the bytes 01 00 00 00 give 1.
int32_t ReadInt32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

int16_t ReadInt16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

// Length-prefixed text, bounded by the property's data.
std::string PascalText(const std::vector<uint8_t>& data) {
    // A length byte that runs past the data gives empty text; for example, {5, 'a', 'b'} gives "".
    if (data.empty()) return std::string();
    const size_t n = data[0];
    if (n + 1 > data.size()) return std::string();
    return std::string(reinterpret_cast<const char*>(data.data() + 1), n);
}

// Stops at the first zero byte, or at the end of the data when there is none.
std::string CText(const std::vector<uint8_t>& data) {
    const char* text = reinterpret_cast<const char*>(data.data());
    return std::string(text, strnlen(text, data.size()));
}

// Stores the reason when a string was given and returns false, so callers can write return
// Fail(...).
bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return false;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

// Takes characters from the highest byte down; bytes outside 32..126 become '?'.
std::string FourCCText(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text;
}

// As the host decides it: by the machine it was compiled for, not by
// anything the plug-in's build says.
uint32_t OwnCodeKey() {
#if defined(__aarch64__) || defined(_M_ARM64)
    return FourCC("wa64");
#else
    // On other machines, the pointer width chooses between the 64-bit and 32-bit x86 keys.
    return sizeof(void*) == 8 ? FourCC("8664") : FourCC("wx86");
#endif
}

// The position in the list is the mode number. Numbers outside the list give an empty name, which
// Enables never matches.
const char* ImageModeName(int16_t imageMode) {
    static const char* const names[] = {"BitmapMode",       "GrayScaleMode",  "IndexedColorMode", "RGBMode",
                                        "CMYKMode",         "HSLMode",        "HSBMode",          "MultichannelMode",
                                        "DuotoneMode",      "LabMode",        "Gray16Mode",       "RGB48Mode",
                                        "Lab48Mode",        "CMYK64Mode",     "DeepMultichannelMode",
                                        "Duotone16Mode",    "RGB96Mode",      "Gray32Mode"};
    if (imageMode < 0 || imageMode >= int16_t(sizeof names / sizeof names[0])) return "";
    return names[imageMode];
}

// The first matching property wins, and later duplicates are ignored.
const PiplProperty* PiplInfo::Find(uint32_t key) const {
    for (const PiplProperty& p : properties)
        if (p.vendor == kVendor && p.key == key) return &p;
    return nullptr;
}

// Example: "in (PSHOP_ImageMode, RGBMode, GrayScaleMode)" enables modes 3 and 1 but not 10, which
// is Gray16Mode. Any form other than this one enables every mode.
bool PiplInfo::Enables(int16_t imageMode) const {
    if (enableExpression.empty()) return true;
    // Only the plain membership form is understood; anything else enables.
    std::string e = Trim(enableExpression);
    if (e.compare(0, 2, "in") != 0) return true;
    e = Trim(e.substr(2));
    if (e.empty() || e.front() != '(' || e.back() != ')') return true;
    e = e.substr(1, e.size() - 2);
    // The text between the parentheses is split at each comma, and every item is trimmed.
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t comma = e.find(',', start);
        items.push_back(Trim(e.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The first item must name the image mode as the tested quantity; otherwise the expression is
    // not understood and enables.
    if (items.empty() || items[0] != "PSHOP_ImageMode") return true;
    const std::string wanted = ImageModeName(imageMode);
    for (size_t i = 1; i < items.size(); ++i)
        if (!wanted.empty() && items[i] == wanted) return true;
    return false;
}

// Without an 'ms32' property any size is accepted; with one, both limits apply inclusively.
bool PiplInfo::Accepts(int32_t rows, int32_t columns) const {
    if (Find(FourCC("ms32")) == nullptr) return true;
    return rows <= maxRows && columns <= maxColumns;
}

bool ParsePipl(const void* bytes, size_t size, PiplInfo* info, std::string* error) {
    *info = PiplInfo();
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // The header is an int16 of 1, an int32 version of 0 and an int32 property count.
    if (p == nullptr || size < 10) return Fail(error, "PiPL shorter than its 10-byte header");
    if (ReadInt16(p) != 1) return Fail(error, "PiPL does not begin with the 16-bit value 1");
    if (ReadInt32(p + 2) != 0) return Fail(error, "PiPL version is " + std::to_string(ReadInt32(p + 2)) + ", not 0");
    const int32_t count = ReadInt32(p + 6);
    if (count < 0) return Fail(error, "PiPL property count is negative");
    size_t offset = 10;
    for (int32_t i = 0; i < count; ++i) {
        // The offset never exceeds the size, because each property's length is checked against the
        // remaining bytes, so this subtraction cannot wrap.
        if (size - offset < 16)
            return Fail(error, "property " + std::to_string(i + 1) + " of " + std::to_string(count) +
                                   " runs past the end of the PiPL");
        PiplProperty prop;
        prop.vendor = uint32_t(ReadInt32(p + offset));
        prop.key = uint32_t(ReadInt32(p + offset + 4));
        prop.id = ReadInt32(p + offset + 8);
        prop.length = ReadInt32(p + offset + 12);
        offset += 16;
        const std::string where = "property '" + FourCCText(prop.key) + "'";
        // Hosts step by the stored length, so it must already be padded.
        if (prop.length < 0 || prop.length % 4 != 0)
            return Fail(error, where + " has length " + std::to_string(prop.length) + ", not a multiple of 4");
        if (size_t(prop.length) > size - offset) return Fail(error, where + " runs past the end of the PiPL");
        prop.data.assign(p + offset, p + offset + prop.length);
        offset += size_t(prop.length);
        info->properties.push_back(prop);
    }

    // Each field is decoded only when its property exists and is long enough; otherwise it keeps
    // its default.
    if (const PiplProperty* kind = info->Find(FourCC("kind")); kind && kind->data.size() >= 4)
        info->kind = uint32_t(ReadInt32(kind->data.data()));
    if (const PiplProperty* name = info->Find(FourCC("name"))) info->name = PascalText(name->data);
    if (const PiplProperty* catg = info->Find(FourCC("catg"))) info->category = PascalText(catg->data);
    const PiplProperty* vers = info->Find(FourCC("vers"));
    if (vers && vers->data.size() >= 4) info->version = uint32_t(ReadInt32(vers->data.data()));
    if (const PiplProperty* mode = info->Find(FourCC("mode")); mode && mode->data.size() >= 2)
        info->modes = uint16_t((mode->data[0] << 8) | mode->data[1]);
    if (const PiplProperty* enbl = info->Find(FourCC("enbl"))) info->enableExpression = CText(enbl->data);
    if (const PiplProperty* ms32 = info->Find(FourCC("ms32")); ms32 && ms32->data.size() >= 8) {
        info->maxRows = ReadInt32(ms32->data.data());
        info->maxColumns = ReadInt32(ms32->data.data() + 4);
    }
    if (const PiplProperty* fici = info->Find(FourCC("fici"))) {
        // Each filter case is four bytes; a trailing partial group is ignored.
        for (size_t i = 0; i + 4 <= fici->data.size(); i += 4) {
            FilterCaseInfo c;
            c.inputHandling = fici->data[i];
            c.outputHandling = fici->data[i + 1];
            c.flags1 = fici->data[i + 2];
            c.flags2 = fici->data[i + 3];
            info->filterCases.push_back(c);
        }
    }
    if (const PiplProperty* entry = info->Find(OwnCodeKey())) info->entryName = CText(entry->data);

    // The checks run after decoding, so the messages can quote the decoded values. A PiPL without
    // a 'vers' property passes the version check.
    if (info->Find(FourCC("kind")) == nullptr) return Fail(error, "PiPL has no 'kind' property");
    if (info->kind != FourCC("8BFM"))
        return Fail(error, "plug-in kind is '" + FourCCText(info->kind) + "', not the filter kind '8BFM'");
    if (vers && info->version != 0x40000u)
        return Fail(error, "interface version is " + std::to_string(info->version >> 16) + "." +
                               std::to_string(info->version & 0xFFFF) + ", not 4.0");
    if (info->Find(OwnCodeKey()) == nullptr)
        return Fail(error, "PiPL has no code entry '" + FourCCText(OwnCodeKey()) + "' for this bitness");
    if (info->entryName.empty()) return Fail(error, "code entry '" + FourCCText(OwnCodeKey()) + "' names no function");
    return true;
}

}  // namespace hostsim
