// The conversion buffers on arbitrary samples and pixel counts, and the
// exchange header each one describes written and read back.
//
// Input: byte 0 picks the direction (bit 0: import), the document format
// (bits 1-3), skips Initialize (bit 4, a misuse), asks for an export
// followed by an import of the result (bit 5) and where an import's host
// row starts (bits 6-7); bytes 1-2 the pixel count
// (below 1100, so above the capacity too); bytes 3-6 and 7-10 the header's
// width and height. The rest are the samples.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include "common/error.h"
#include "convert/convert_buffer.h"
#include "convert/exchange_header.h"
#include "fuzz/fuzz_support.h"

using lumivane::EPixelFormat;

namespace {

const size_t kPrefixSize = 11;

uint32_t Read32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Writes the buffer's exchange header through the plug-in's writer and reads
// it back through its reader: the two must agree for every document size.
void CheckHeaderRoundTrip(IConvertBuffer& buffer, bool import, int32_t rows, int32_t columns) {
    const CImageHeader header = import ? buffer.GetSourceHeader(rows, columns) : buffer.GetTargetHeader(rows, columns);
    FUZZ_CHECK(header.magic == "P6" || header.magic == "PF");
    FUZZ_CHECK(header.maxValue == (header.magic == "P6" ? 65535 : -1));
    FUZZ_CHECK(header.width == static_cast<uint32_t>(columns) && header.height == static_cast<uint32_t>(rows));

    const char* path = WriteScratchFile(kScratchHeader, "", 0);
    const int freeBefore = LowestFreeDescriptor();
    {
        CFileStream exchange;
        FUZZ_CHECK(exchange.Open(path, false, true));
        FUZZ_CHECK(WriteImageHeader(exchange, header) == 0);
        FUZZ_CHECK(exchange.Close());

        CFileStream processed;
        FUZZ_CHECK(processed.Open(path, false, false));
        CImageHeader found;
        FUZZ_CHECK(ReadImageHeader(processed, found) == 0);
        FUZZ_CHECK(SameImageHeader(found, header));
    }
    FUZZ_CHECK(LowestFreeDescriptor() == freeBefore);
}

std::unique_ptr<IConvertBuffer> MakeBuffer(bool import, EPixelFormat format) {
    std::unique_ptr<IConvertBuffer> buffer(import ? CreateImportBuffer(format) : CreateExportBuffer(format));
    FUZZ_CHECK(buffer != nullptr);
    return buffer;
}

// Converts pixels from samples; false when there are too few samples.
bool ConvertSamples(IConvertBuffer& buffer, const void* samples, uint32_t sampleBytes, uint32_t pixels,
                    const void** converted) {
    if (!buffer.SetSourcePixels(samples, sampleBytes, pixels)) {
        FUZZ_CHECK(static_cast<uint64_t>(pixels) * buffer.GetSourcePixelSize() > sampleBytes);
        return false;
    }
    FUZZ_CHECK(std::memcmp(buffer.GetSourceBuffer(), samples, pixels * buffer.GetSourcePixelSize()) == 0);
    FUZZ_CHECK(buffer.Convert(pixels));
    void* target = nullptr;
    uint32_t bytes = 0;
    FUZZ_CHECK(buffer.GetTargetPixels(&target, &bytes, pixels));
    FUZZ_CHECK(target == buffer.GetTargetBuffer() && bytes == pixels * buffer.GetTargetPixelSize());
    *converted = target;
    return true;
}

// Export then import: 8-bit and float samples come back unchanged, 16-bit
// ones (0 ... 32768) within one step, gray ones as their own mean.
void CheckRoundTrip(const DocumentFormat& document, const uint8_t* samples, uint32_t sampleBytes, uint32_t pixels) {
    std::unique_ptr<IConvertBuffer> out = MakeBuffer(false, document.format);
    std::unique_ptr<IConvertBuffer> in = MakeBuffer(true, document.format);
    FUZZ_CHECK(out->Initialize() && in->Initialize());
    // Host 16-bit samples stay within 0 ... 32768.
    std::unique_ptr<uint8_t[]> host(new uint8_t[sampleBytes]);
    std::memcpy(host.get(), samples, sampleBytes);
    if (document.sampleBytes == 2) {
        for (uint32_t i = 0; i + 1 < sampleBytes; i += 2) {
            uint16_t v;
            std::memcpy(&v, host.get() + i, 2);
            v = static_cast<uint16_t>(v % 32769u);
            std::memcpy(host.get() + i, &v, 2);
        }
    }
    const void* exchange = nullptr;
    if (!ConvertSamples(*out, host.get(), sampleBytes, pixels, &exchange)) return;
    const void* back = nullptr;
    FUZZ_CHECK(ConvertSamples(*in, exchange, pixels * out->GetTargetPixelSize(), pixels, &back));
    const uint32_t samplesPerPixel = document.channels;
    for (uint32_t i = 0; i < pixels * samplesPerPixel; ++i) {
        const uint8_t* a = host.get() + i * document.sampleBytes;
        const uint8_t* b = static_cast<const uint8_t*>(back) + i * document.sampleBytes;
        if (document.sampleBytes == 2) {
            uint16_t x, y;
            std::memcpy(&x, a, 2);
            std::memcpy(&y, b, 2);
            FUZZ_CHECK(x - y <= 1 && y - x <= 1);
        } else if (document.format == EPixelFormat::Gray32) {
            // Three equal channels averaged: the value within one unit in the
            // last place, whatever its range; from about a third of the
            // largest float on, their sum overflows to infinity.
            float x, y;
            std::memcpy(&x, a, 4);
            std::memcpy(&y, b, 4);
            if (std::isnan(x))
                FUZZ_CHECK(std::isnan(y));
            else if (std::isinf(y))
                FUZZ_CHECK(std::signbit(y) == std::signbit(x) && std::fabs(x) > FLT_MAX / 4);
            else
                FUZZ_CHECK(std::isfinite(x) && std::fabs(static_cast<double>(y) - x) <= std::fabs(x) * 0x1p-22 + 0x1p-149);
        } else {
            FUZZ_CHECK(std::memcmp(a, b, document.sampleBytes) == 0);
        }
    }
}

// The import converts straight into the host's row, which may start at any
// byte: the same bytes as Convert's, nothing outside them written, and a row
// one byte short refused untouched.
void CheckConvertInto(IConvertBuffer& buffer, const void* converted, uint32_t pixels, uint32_t offset) {
    const uint32_t bytes = pixels * buffer.GetTargetPixelSize();
    const uint8_t guard = 0xC3;
    std::unique_ptr<uint8_t[]> host(new uint8_t[bytes + 8]);
    std::memset(host.get(), guard, bytes + 8);
    uint8_t* row = host.get() + offset;
    FUZZ_CHECK(!buffer.ConvertInto(row, bytes - 1, pixels));
    for (uint32_t i = 0; i < bytes + 8; ++i) FUZZ_CHECK(host[i] == guard);
    FUZZ_CHECK(buffer.ConvertInto(row, bytes, pixels));
    FUZZ_CHECK(std::memcmp(row, converted, bytes) == 0);
    for (uint32_t i = 0; i < offset; ++i) FUZZ_CHECK(host[i] == guard);
    for (uint32_t i = offset + bytes; i < bytes + 8; ++i) FUZZ_CHECK(host[i] == guard);
}

}  // namespace

int FuzzConvertBuffer(const uint8_t* data, size_t size) {
    uint8_t prefix[kPrefixSize] = {};
    std::memcpy(prefix, data, std::min(size, kPrefixSize));
    const uint8_t* samples = size > kPrefixSize ? data + kPrefixSize : nullptr;
    const uint32_t sampleBytes = size > kPrefixSize ? static_cast<uint32_t>(size - kPrefixSize) : 0;

    const bool import = (prefix[0] & 1u) != 0;
    const DocumentFormat& document = kDocumentFormats[((prefix[0] >> 1) & 7u) % 6];
    const bool initialize = (prefix[0] & 0x10u) == 0;
    const bool roundTrip = (prefix[0] & 0x20u) != 0;
    const uint32_t pixels = (prefix[1] | prefix[2] << 8) % 1100u;
    const int32_t columns = static_cast<int32_t>(Read32(prefix + 3) & 0x7FFFFFFFu);
    const int32_t rows = static_cast<int32_t>(Read32(prefix + 7) & 0x7FFFFFFFu);

    std::unique_ptr<IConvertBuffer> buffer = MakeBuffer(import, document.format);
    if (initialize) {
        FUZZ_CHECK(buffer->Initialize());
        FUZZ_CHECK(buffer->GetMaxPixels() == 1000);
        const uint32_t exchangeChannels = 3;
        FUZZ_CHECK(buffer->GetSourceChannels() == (import ? exchangeChannels : document.channels));
        FUZZ_CHECK(buffer->GetTargetChannels() == (import ? document.channels : exchangeChannels));
        CheckHeaderRoundTrip(*buffer, import, rows, columns);
    } else {
        FUZZ_CHECK(buffer->GetSourceBufferSize() == 0 && buffer->GetTargetBufferSize() == 0);
    }

    // Refusals by throwing are for misuse only: no Initialize, no data, a
    // pixel count of 0 or above the capacity.
    const bool misuse = !initialize || samples == nullptr || pixels == 0 || pixels > 1000;
    try {
        if (roundTrip && !misuse) {
            CheckRoundTrip(document, samples, sampleBytes, pixels);
            return 0;
        }
        const void* converted = nullptr;
        static const uint8_t kNoData = 0;
        if (!ConvertSamples(*buffer, samples != nullptr ? samples : &kNoData, sampleBytes, pixels, &converted)) {
            FUZZ_CHECK(!misuse);
            return 0;
        }
        FUZZ_CHECK(!misuse);
        if (import) {
            CheckImportedPixels(document.format, samples, converted, pixels);
            CheckConvertInto(*buffer, converted, pixels, (prefix[0] >> 6) & 3u);
        } else {
            CheckExportedPixels(document.format, samples, converted, pixels);
        }
    } catch (EError) {
        FUZZ_CHECK(misuse);
    }
    return 0;
}
