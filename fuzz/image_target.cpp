// The processed image as the plug-in's own import walk reads it
// (ReadProcessedImage): header, comparison with the document's header, then
// the raster strip by strip into a host simulated here, which checks every
// strip it is asked for and every pixel it receives.
//
// Input: byte 0 picks the document format (bits 0-2), 32-bit coordinates
// (bit 3) and a deliberate misuse (bit 4: file left closed, bit 5: a host
// without advanceState, bit 6: a host row one byte too short); byte 1 picks
// the image size (bits 0-2) and, with bit 7, extends the file by the
// raster's length, repeating the file's own bytes, less the number of bytes
// in byte 2, so small inputs reach wide images. The rest is the file.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "convert/convert_buffer.h"
#include "fuzz/fuzz_support.h"
#include "hostapi/filter_record.h"
#include "hostapi/host_constants.h"
#include "convert/exchange_header.h"
#include "plugin/host_record.h"
#include "plugin/image_import.h"
#include "plugin/run_plan.h"
#include "plugin/strip_geometry.h"

using lumivane::EPixelFormat;

namespace {

struct HostMode {
    int16_t mode;
    int32_t depth;
    int16_t planes;
};

// In the order of kDocumentFormats.
const HostMode kHostModes[6] = {
    {hostapi::plugInModeRGBColor, 8, 3},  {hostapi::plugInModeRGB48, 16, 3},   {hostapi::plugInModeRGB96, 32, 3},
    {hostapi::plugInModeGrayScale, 8, 1}, {hostapi::plugInModeGray16, 16, 1}, {hostapi::plugInModeGray32, 32, 1},
};

struct ImageSize {
    int32_t width, height;
};

// Strip edges (1000, 1001, 2001 columns), tiny images and empty ones.
const ImageSize kSizes[8] = {{3, 2}, {1001, 1}, {1, 1}, {1000, 1}, {2, 3}, {2001, 1}, {0, 0}, {5, 0}};

// What the header reader must make of the file: four tokens, each ended by
// a blank or a line feed within 33 one-byte reads (reads past the end fail
// and count), the numbers read base 10 and held in 32 bits; the width, the
// height and (but in a "PF" file) the maximum value valid only as plain digits.
struct ExpectedHeader {
    int16_t code = 0;
    CImageHeader header;
    size_t end = 0;  // file position after the header
};

bool DigitsOnly(const std::string& token) {
    return !token.empty() && token.find_first_not_of("0123456789") == std::string::npos;
}

int32_t ToNumber(const std::string& token) {
    long long value = std::strtoll(token.c_str(), nullptr, 10);
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int32_t>(value);
}

ExpectedHeader ParseHeader(const std::vector<uint8_t>& file) {
    ExpectedHeader expected;
    std::string tokens[4];
    bool digits[4] = {};
    size_t position = 0;
    for (int i = 0; i < 4; ++i) {
        std::string& token = tokens[i];
        size_t length = 0;
        while (length < 33 && position + length < file.size() && file[position + length] != ' ' &&
               file[position + length] != '\n')
            ++length;
        if (length == 33 || position + length >= file.size()) {
            expected.code = -50;
            return expected;
        }
        // The token is a C string: a NUL byte ends it early.
        token.assign(reinterpret_cast<const char*>(&file[position]), length);
        digits[i] = DigitsOnly(token);  // every byte, also past a NUL
        token.resize(std::strlen(token.c_str()));
        position += length + 1;
    }
    expected.header.magic = tokens[0];
    const int32_t width = ToNumber(tokens[1]);
    const int32_t height = ToNumber(tokens[2]);
    expected.header.width = width < 0 ? 0u : static_cast<uint32_t>(width);
    expected.header.height = height < 0 ? 0u : static_cast<uint32_t>(height);
    expected.header.maxValue = ToNumber(tokens[3]);
    expected.header.numbersValid = digits[1] && digits[2] && (tokens[0] == "PF" || digits[3]);
    expected.end = position;
    return expected;
}

std::vector<uint8_t> BuildFile(const uint8_t* data, size_t size, bool extend, size_t cut, size_t rasterBytes) {
    std::vector<uint8_t> file(data, data + size);
    if (!extend || size == 0) return file;
    for (size_t i = 0; i < rasterBytes; ++i) file.push_back(data[i % size]);
    file.resize(file.size() - std::min(cut, file.size()));
    return file;
}

// The host side of the import: every request must be the next strip of the
// walk, and what the plug-in copies into outData must be the converted
// pixels of that strip of the file. A strip is checked when the next request
// arrives (the copy follows the request) or when the walk ends.
struct SimulatedHost {
    EPixelFormat format = EPixelFormat::None;
    const std::vector<uint8_t>* file = nullptr;
    size_t rasterStart = 0;
    uint32_t exchangePixelBytes = 0;
    int32_t width = 0;
    uint32_t planes = 0;
    hostapi::FilterRecord* record = nullptr;
    std::vector<uint8_t> row;  // the host's output row
    uint64_t requested = 0;    // strips
    uint64_t delivered = 0;    // pixels checked
    PlaneRect last = {0, 0, 0, 0, 0, 0};

    void CheckLastStrip() {
        if (requested == 0) return;
        const uint32_t pixels = StripPixels(last);
        const size_t at = rasterStart + (static_cast<size_t>(last.top) * width + last.left) * exchangePixelBytes;
        FUZZ_CHECK(at + static_cast<size_t>(pixels) * exchangePixelBytes <= file->size());
        CheckImportedPixels(format, file->data() + at, row.data(), pixels);
        delivered += pixels;
    }

    void Request() {
        CheckLastStrip();
        const uint32_t stripsPerRow = (static_cast<uint32_t>(width) + kMaxStripPixels - 1) / kMaxStripPixels;
        const PlaneRect expected = MakeStripRect(static_cast<uint32_t>(requested / stripsPerRow),
                                                 static_cast<uint32_t>(requested % stripsPerRow), kMaxStripPixels,
                                                 static_cast<uint32_t>(width), planes);
        const bool big = BigCoordinatesActive(record);
        const int32_t top = big ? record->bigDocumentData->outRect32.top : record->outRect.top;
        const int32_t left = big ? record->bigDocumentData->outRect32.left : record->outRect.left;
        const int32_t right = big ? record->bigDocumentData->outRect32.right : record->outRect.right;
        FUZZ_CHECK(top == expected.top && left == expected.left && right == expected.right);
        FUZZ_CHECK(record->outLoPlane == 0 && record->outHiPlane == expected.hiPlane);
        std::fill(row.begin(), row.end(), 0xA5);
        last = expected;
        ++requested;
    }
};

SimulatedHost* g_host = nullptr;

int16_t AdvanceState() {
    g_host->Request();
    return 0;
}

}  // namespace

int FuzzProcessedImage(const uint8_t* data, size_t size) {
    uint8_t prefix[3] = {};
    std::memcpy(prefix, data, std::min<size_t>(size, 3));
    const uint8_t* fileData = size > 3 ? data + 3 : data;
    const size_t fileSize = size > 3 ? size - 3 : 0;

    const size_t formatIndex = (prefix[0] & 7u) % 6;
    const DocumentFormat& document = kDocumentFormats[formatIndex];
    const bool bigCoordinates = (prefix[0] & 0x08u) != 0;
    const bool leaveClosed = (prefix[0] & 0x10u) != 0;
    const ImageSize imageSize = kSizes[prefix[1] & 7u];
    const bool extend = (prefix[1] & 0x80u) != 0;
    const uint32_t exchangePixelBytes = document.format == EPixelFormat::RGB32 || document.format == EPixelFormat::Gray32 ? 12 : 6;
    const size_t rasterBytes = static_cast<size_t>(imageSize.width) * imageSize.height * exchangePixelBytes;

    const std::vector<uint8_t> file = BuildFile(fileData, fileSize, extend, prefix[2], rasterBytes);
    const char* path = WriteScratchFile(kScratchImage, file.data(), file.size());

    hostapi::FilterRecord record;
    std::memset(&record, 0, sizeof record);
    hostapi::BigDocumentStruct big;
    std::memset(&big, 0, sizeof big);
    record.imageMode = kHostModes[formatIndex].mode;
    record.depth = kHostModes[formatIndex].depth;
    record.planes = kHostModes[formatIndex].planes;
    record.imageSize.v = static_cast<int16_t>(imageSize.height);
    record.imageSize.h = static_cast<int16_t>(imageSize.width);
    if (bigCoordinates) {
        // The 32-bit size must win over the 16-bit one.
        big.PluginUsing32BitCoordinates = 1;
        big.imageSize32.v = imageSize.height;
        big.imageSize32.h = imageSize.width;
        record.imageSize.v = 7;
        record.imageSize.h = 9;
        record.bigDocumentData = &big;
    }

    const bool noAdvanceState = (prefix[0] & 0x20u) != 0;
    const bool shortRow = (prefix[0] & 0x40u) != 0;
    RunPlan plan;
    FUZZ_CHECK(MakeRunPlan(&record, "F:\\fuzz", plan));
    FUZZ_CHECK(plan.format == document.format && plan.planes == document.channels);
    FUZZ_CHECK(plan.extent.height == imageSize.height && plan.extent.width == imageSize.width);

    SimulatedHost host;
    host.format = document.format;
    host.file = &file;
    host.exchangePixelBytes = exchangePixelBytes;
    host.width = imageSize.width;
    host.planes = document.channels;
    host.record = &record;
    host.row.assign(static_cast<size_t>(kMaxStripPixels) * document.channels * document.sampleBytes, 0);
    g_host = &host;
    record.advanceState = noAdvanceState ? nullptr : AdvanceState;
    record.outData = host.row.data();
    record.outRowBytes = static_cast<int32_t>(host.row.size());
    if (shortRow) record.outRowBytes = static_cast<int32_t>(std::min<uint32_t>(imageSize.width, kMaxStripPixels) *
                                                            document.channels * document.sampleBytes) - 1;

    const int freeBefore = LowestFreeDescriptor();
    CFileStream processed;
    if (!leaveClosed) FUZZ_CHECK(processed.Open(path, false, false));
    const ExpectedHeader expected = ParseHeader(file);
    const CImageHeader wanted = MakeImageHeader(document.format == EPixelFormat::RGB32 || document.format == EPixelFormat::Gray32 ? EPixelFormat::RGB32 : EPixelFormat::RGB16,
                                                static_cast<uint32_t>(imageSize.height),
                                                static_cast<uint32_t>(imageSize.width));
    const bool same = expected.code == 0 && SameImageHeader(expected.header, wanted);
    const uint64_t pixels = static_cast<uint64_t>(imageSize.width) * imageSize.height;
    const bool whole = same && file.size() - expected.end >= pixels * exchangePixelBytes;
    host.rasterStart = expected.end;

    // Only the deliberate misuse of a closed file may throw.
    try {
        CRunProgress progress(nullptr, plan.extent);
        const int16_t code = ReadProcessedImage(plan, record, processed, progress);
        FUZZ_CHECK(!leaveClosed);
        if (expected.code != 0) {
            FUZZ_CHECK(code == expected.code && host.requested == 0);
        } else if (!same) {
            FUZZ_CHECK(code == -19 && host.requested == 0);
        } else if (pixels == 0) {
            FUZZ_CHECK(code == 0 && host.requested == 0);
        } else if (!whole) {
            // A raster shorter than its header promises: refused before the first strip.
            FUZZ_CHECK(code == -19 && host.requested == 0 && host.delivered == 0);
        } else if (noAdvanceState || shortRow) {
            // The first strip read is refused at delivery; none reaches the host.
            FUZZ_CHECK(code == -50);
            FUZZ_CHECK(host.requested == (shortRow && !noAdvanceState ? 1u : 0u));
        } else {
            host.CheckLastStrip();
            FUZZ_CHECK(code == 0 && host.delivered == pixels);
        }
    } catch (EError) {
        FUZZ_CHECK(leaveClosed);
    }
    g_host = nullptr;

    FUZZ_CHECK(processed.Close());
    FUZZ_CHECK(!processed.IsOpen());
    FUZZ_CHECK(LowestFreeDescriptor() == freeBefore);
    return 0;
}
