// The processed image as the import reads it: header, comparison with the
// document's header, then the raster strip by strip through an import
// conversion buffer. No host: converted strips are checked and dropped.
//
// Input: byte 0 picks the document format (bits 0-2), 32-bit coordinates
// (bit 3) and a deliberate misuse (bit 4: file left closed, bit 5: no filter
// record); byte 1 picks the image size (bits 0-2) and, with bit 7, extends
// the file by the raster's length, repeating the file's own bytes, less the
// number of bytes in byte 2, so small inputs reach wide images. The rest is
// the file.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/text.h"
#include "convert/convert_buffer.h"
#include "fuzz/fuzz_support.h"
#include "hostapi/filter_record.h"
#include "hostapi/host_constants.h"
#include "plugin/exchange_image.h"
#include "plugin/filter_context.h"
#include "plugin/strip_geometry.h"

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

// Walks the strips as the import does; returns the number of pixels read.
uint64_t ReadRaster(CFilterContext& context, IConvertBuffer& buffer, EPixelFormat format, uint32_t height,
                    uint32_t width) {
    const uint32_t stripWidth = buffer.GetMaxPixels();
    const uint32_t planes = buffer.GetTargetChannels();
    FUZZ_CHECK(stripWidth != 0 && stripWidth <= 1000);
    const uint32_t stripsPerRow = width / stripWidth + (width % stripWidth != 0 ? 1 : 0);
    uint64_t pixelsRead = 0;
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t index = 0; index < stripsPerRow; ++index) {
            const PlaneRect strip = MakeStripRect(row, index, stripWidth, width, planes);
            const uint32_t pixels = StripPixels(strip);
            FUZZ_CHECK(strip.top == static_cast<int32_t>(row) && strip.bottom == strip.top + 1);
            FUZZ_CHECK(strip.left == static_cast<int32_t>(index * stripWidth));
            FUZZ_CHECK(pixels >= 1 && pixels <= stripWidth && strip.right <= static_cast<int32_t>(width));
            FUZZ_CHECK(strip.loPlane == 0 && strip.hiPlane == static_cast<int16_t>(planes - 1));
            const uint32_t bytes = buffer.GetSourcePixelSize() * pixels;
            FUZZ_CHECK(bytes != 0 && bytes <= buffer.GetSourceBufferSize());
            if (!context.processedFile.Read(buffer.GetSourceBuffer(), static_cast<int>(bytes))) return pixelsRead;
            FUZZ_CHECK(buffer.Convert(pixels));
            void* converted = nullptr;
            uint32_t convertedBytes = 0;
            FUZZ_CHECK(buffer.GetTargetPixels(&converted, &convertedBytes, pixels));
            FUZZ_CHECK(converted == buffer.GetTargetBuffer() && convertedBytes == buffer.GetTargetPixelSize() * pixels);
            FUZZ_CHECK(convertedBytes <= buffer.GetTargetBufferSize());
            CheckImportedPixels(format, buffer.GetSourceBuffer(), converted, pixels);
            pixelsRead += pixels;
        }
    }
    return pixelsRead;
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
    const bool noRecord = (prefix[0] & 0x20u) != 0;
    const ImageSize imageSize = kSizes[prefix[1] & 7u];
    const bool extend = (prefix[1] & 0x80u) != 0;
    const uint32_t exchangePixelBytes = document.format == RGB32 || document.format == Gray32 ? 12 : 6;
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

    int16_t resultWord = 0;
    std::unique_ptr<CFilterContext> context(new CFilterContext());
    std::memset(context.get(), 0, sizeof(CFilterContext));
    context->result = &resultWord;
    context->filterRecord = &record;
    InitializeContext(context.get());
    CopyString(context->processedImagePath, kPathSize, path);

    const int freeBefore = LowestFreeDescriptor();
    if (!leaveClosed) FUZZ_CHECK(context->processedFile.Open(context->processedImagePath, false, false));
    if (noRecord) context->filterRecord = nullptr;

    FUZZ_CHECK(GetPixelFormat(&record) == document.format);
    int32_t height = -1, width = -1;
    GetImageSize(&record, height, width);
    FUZZ_CHECK(height == imageSize.height && width == imageSize.width);

    std::unique_ptr<IConvertBuffer> buffer(CreateImportBuffer(document.format));
    FUZZ_CHECK(buffer != nullptr && buffer->Initialize());
    FUZZ_CHECK(buffer->GetTargetChannels() == document.channels);
    context->converter = buffer.get();

    // Only the deliberate misuses may throw.
    try {
        CImageHeader found;
        const int16_t code = ReadImageHeader(context.get(), found);
        FUZZ_CHECK(!leaveClosed && !noRecord);
        const ExpectedHeader expected = ParseHeader(file);
        FUZZ_CHECK(code == expected.code);
        if (code == 0) {
            FUZZ_CHECK(found.magic == expected.header.magic && found.width == expected.header.width &&
                       found.height == expected.header.height && found.maxValue == expected.header.maxValue &&
                       found.numbersValid == expected.header.numbersValid);
            FUZZ_CHECK(lseek(context->processedFile.fd, 0, SEEK_CUR) == static_cast<off_t>(expected.end));
            const CImageHeader wanted = buffer->GetSourceHeader(height, width);
            const bool same = SameImageHeader(found, wanted);
            FUZZ_CHECK(wanted.numbersValid);
            FUZZ_CHECK(same == (found.numbersValid && found.magic == wanted.magic && found.width == wanted.width &&
                                found.height == wanted.height && found.maxValue == wanted.maxValue));
            if (same) {
                const uint64_t pixels = ReadRaster(*context, *buffer, document.format, found.height, found.width);
                // Every pixel arrives exactly when the file holds the whole raster.
                const bool whole = file.size() - expected.end >= rasterBytes;
                FUZZ_CHECK((pixels == static_cast<uint64_t>(width) * height) == whole);
            }
        }
    } catch (EError) {
        FUZZ_CHECK(leaveClosed || noRecord);
    }

    context->converter = nullptr;
    FUZZ_CHECK(context->processedFile.Close());
    FUZZ_CHECK(!context->processedFile.IsOpen());
    FUZZ_CHECK(LowestFreeDescriptor() == freeBefore);
    FUZZ_CHECK(resultWord == 0);
    return 0;
}
