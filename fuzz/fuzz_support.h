// Shared pieces of the native fuzz targets: their entry points, a check that
// ends the process (so libFuzzer records the input), scratch files that the
// plug-in's own file code can open by path, and pixel rules both the image
// and the conversion targets verify.
#pragma once
#include <cstddef>
#include <cstdint>

#include "convert/pixel_format.h"

// Entry points: every input is acceptable; a finding aborts the process.
int FuzzIniFile(const uint8_t* data, size_t size);
int FuzzProcessedImage(const uint8_t* data, size_t size);
int FuzzConvertBuffer(const uint8_t* data, size_t size);

[[noreturn]] void FuzzFailure(const char* file, int line, const char* condition);
#define FUZZ_CHECK(condition)                                                       \
    do {                                                                            \
        if (!(condition)) FuzzFailure(__FILE__, __LINE__, #condition);              \
    } while (0)

// One scratch file per slot and process, emptied and refilled by each call.
// The path opens a new descriptor on it with its own position (a memfd seen
// through /proc where possible, so fuzzing does not wear the disk).
enum EScratchSlot { kScratchIni, kScratchImage, kScratchHeader, kScratchCount };
const char* WriteScratchFile(EScratchSlot slot, const void* data, size_t size);

// The number the next open would get: a plug-in call that leaks a descriptor
// moves it.
int LowestFreeDescriptor();

// The six document formats with their channel count and sample size.
struct DocumentFormat {
    lumivane::EPixelFormat format;
    uint32_t channels;
    uint32_t sampleBytes;
};
extern const DocumentFormat kDocumentFormats[6];

// Verifies pixels converted by a buffer for a document of this format, in
// either direction, against the per-sample rules: the exact ones where the
// rule is exact, a range where it involves rounding.
void CheckExportedPixels(lumivane::EPixelFormat format, const void* host, const void* exchange, uint32_t pixels);
void CheckImportedPixels(lumivane::EPixelFormat format, const void* exchange, const void* host, uint32_t pixels);
