// IConvertBuffer: converts one strip of at most 1000 pixels between the
// host's sample layout and the exchange image's, in fixed buffers held
// inside the object. A violated precondition throws EError.
#pragma once
#include <cstdint>

#include "convert/pixel_format.h"
#include "convert/exchange_header.h"

// Most pixels one call handles: the width of every strip of a run.
const uint32_t kMaxStripPixels = 1000;

class IConvertBuffer {
public:
    virtual ~IConvertBuffer() {}
    virtual bool Initialize() = 0;
    virtual void Reset() = 0;
    virtual uint32_t GetMaxPixels() const = 0;
    virtual uint32_t GetSourceChannels() const = 0;
    virtual uint32_t GetTargetChannels() const = 0;
    virtual bool SetSourcePixels(const void* data, uint32_t dataBytes, uint32_t pixels) = 0;
    virtual bool Convert(uint32_t pixels) = 0;
    // Convert, but into the caller's `data` of `dataBytes` bytes (the host's
    // row) rather than the target buffer: the import's copy per strip saved.
    // False, with `data` untouched, when those bytes do not hold the pixels.
    virtual bool ConvertInto(void* data, uint32_t dataBytes, uint32_t pixels) = 0;
    virtual bool GetTargetPixels(void** data, uint32_t* bytes, uint32_t pixels) = 0;
    virtual CImageHeader GetSourceHeader(int32_t rows, int32_t columns) const = 0;
    virtual CImageHeader GetTargetHeader(int32_t rows, int32_t columns) const = 0;
    virtual const void* GetSourceBuffer() const = 0;
    virtual void* GetSourceBuffer() = 0;
    virtual uint32_t GetSourceBufferSize() const = 0;
    virtual uint32_t GetSourcePixelSize() const = 0;
    virtual const void* GetTargetBuffer() const = 0;
    virtual void* GetTargetBuffer() = 0;
    virtual uint32_t GetTargetBufferSize() const = 0;
    virtual uint32_t GetTargetPixelSize() const = 0;
};

// Import = 0: host samples to exchange samples; 1: the reverse.
template <typename TTarget, typename TSource, int Import>
class CConvertBuffer;  // defined in convert/convert_buffer_impl.h

// The buffer for a document format and direction, or null for None.
// Export: CConvertBuffer<.., .., 0>(exchange format, document format).
// Import: CConvertBuffer<.., .., 1>(document format, exchange format).
IConvertBuffer* CreateExportBuffer(lumivane::EPixelFormat documentFormat);
IConvertBuffer* CreateImportBuffer(lumivane::EPixelFormat documentFormat);
