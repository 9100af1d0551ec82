// Reads a plug-in's property list the way the host does and decides
// whether the host would accept it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace hostsim {

// A four-character code as the host writes it in source: 'kind' is
// ('k' << 24) | ('i' << 16) | ('n' << 8) | 'd'.
constexpr uint32_t FourCC(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}
std::string FourCCText(uint32_t code);

// The code-entry key this process would look for: '8664', 'wx86' or 'wa64'.
uint32_t OwnCodeKey();

struct PiplProperty {
    uint32_t vendor = 0;
    uint32_t key = 0;
    int32_t id = 0;
    int32_t length = 0;  // as stored: the padded size
    std::vector<uint8_t> data;
};

struct FilterCaseInfo {
    uint8_t inputHandling = 0;
    uint8_t outputHandling = 0;
    uint8_t flags1 = 0;
    uint8_t flags2 = 0;
};

struct PiplInfo {
    std::vector<PiplProperty> properties;  // all of them, in order
    uint32_t kind = 0;
    std::string name;
    std::string category;
    uint32_t version = 0;   // 'vers': major in the high 16 bits
    std::string entryName;  // from the code entry of this process's bitness
    uint16_t modes = 0;     // 'mode' word: bit 0x8000 >> imageMode
    std::string enableExpression;
    int32_t maxRows = 0, maxColumns = 0;  // 'ms32'
    std::vector<FilterCaseInfo> filterCases;  // 'fici', cases 1..7

    const PiplProperty* Find(uint32_t key) const;  // first '8BIM' property with key
    // Whether the enable expression of the form "in (PSHOP_ImageMode, A, B...)"
    // lists the mode (by its host name); true when there is no expression.
    bool Enables(int16_t imageMode) const;
    // Whether a document of this size lies within 'ms32' (no property: any).
    bool Accepts(int32_t rows, int32_t columns) const;
};

// Parses resource bytes. Returns false with a reason when the host would
// refuse the plug-in: malformed layout, a length that is not a multiple of
// four or runs past the end, kind other than '8BFM', an interface version
// other than 4.0, or no code entry for this process's bitness.
bool ParsePipl(const void* bytes, size_t size, PiplInfo* info, std::string* error);

// The name the host uses for an image mode in enable expressions.
const char* ImageModeName(int16_t imageMode);

}  // namespace hostsim
