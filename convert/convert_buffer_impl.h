// CConvertBuffer<TTarget, TSource, Import>: the one implementation of
// IConvertBuffer. Both sample buffers are fixed arrays inside the object;
// every sample read and write is tested against the sample capacities.
// Six instantiations exist (convert_buffer.cpp instantiates them):
//   <unsigned short, unsigned char,  0>  8-bit host  -> 16-bit exchange
//   <unsigned short, unsigned short, 0>  16-bit host -> 16-bit exchange
//   <float,          float,          0>  float host  -> float exchange
//   <unsigned char,  unsigned short, 1>  16-bit exchange -> 8-bit host
//   <unsigned short, unsigned short, 1>  16-bit exchange -> 16-bit host
//   <float,          float,          1>  float exchange  -> float host
#pragma once
#include <cstdint>

#include "convert/convert_buffer.h"

// Samples held by each side of a buffer.
const uint32_t kBufferSamples = 3000;

// How Convert maps the two sides, fixed by the formats: channel by channel
// (RGB to RGB), the mean of the channels (import to gray), one sample
// into every channel (export from gray), or nothing (no other pair).
enum class EConvertPath { None, Channels, Mean, Replicate };

template <typename TTarget, typename TSource, int Import>
class CConvertBuffer : public IConvertBuffer {
public:
    // The target code first, the source code second; the new buffer is
    // reset and not valid until Initialize succeeds.
    CConvertBuffer(lumivane::EPixelFormat targetFormat, lumivane::EPixelFormat sourceFormat);
    ~CConvertBuffer() override;

    bool Initialize() override;
    void Reset() override;
    uint32_t GetMaxPixels() const override;
    uint32_t GetSourceChannels() const override;
    uint32_t GetTargetChannels() const override;
    bool SetSourcePixels(const void* data, uint32_t dataBytes, uint32_t pixels) override;
    bool Convert(uint32_t pixels) override;
    bool ConvertInto(void* data, uint32_t dataBytes, uint32_t pixels) override;
    bool GetTargetPixels(void** data, uint32_t* bytes, uint32_t pixels) override;
    CImageHeader GetSourceHeader(int32_t rows, int32_t columns) const override;
    CImageHeader GetTargetHeader(int32_t rows, int32_t columns) const override;
    const void* GetSourceBuffer() const override;
    void* GetSourceBuffer() override;
    uint32_t GetSourceBufferSize() const override;
    uint32_t GetSourcePixelSize() const override;
    const void* GetTargetBuffer() const override;
    void* GetTargetBuffer() override;
    uint32_t GetTargetBufferSize() const override;
    uint32_t GetTargetPixelSize() const override;

    // All counting members non-zero and the channel weight above 0.
    bool IsValid() const;

private:
    static EConvertPath ChoosePath(lumivane::EPixelFormat source, lumivane::EPixelFormat target);
    void RequireValid() const;
    void RequireStrip(uint32_t pixels) const;
    uint32_t SourceLimit() const;
    uint32_t TargetLimit() const;
    // The strip's samples into `target` (`targetLimit` samples) by the path;
    // the caller has checked the pixel count.
    bool ConvertTo(TTarget* target, uint32_t targetLimit, uint32_t pixels);
    void ConvertChannels(TTarget* target, uint32_t targetLimit, uint32_t pixels);
    void ConvertMean(TTarget* target, uint32_t targetLimit, uint32_t pixels);
    void ConvertReplicate(TTarget* target, uint32_t targetLimit, uint32_t pixels);

    uint32_t sourceChannels;
    uint32_t targetChannels;
    uint32_t pixelCapacity;
    uint32_t sourcePixelSize;
    uint32_t targetPixelSize;
    uint32_t sourceBufferSize;
    uint32_t targetBufferSize;
    uint32_t sourceSampleCapacity;
    uint32_t targetSampleCapacity;
    float channelWeight;
    lumivane::EPixelFormat sourceFormat;
    lumivane::EPixelFormat targetFormat;
    EConvertPath path;
    TSource sourceBuffer[kBufferSamples];
    TTarget targetBuffer[kBufferSamples];
};

extern template class CConvertBuffer<unsigned short, unsigned char, 0>;
extern template class CConvertBuffer<unsigned short, unsigned short, 0>;
extern template class CConvertBuffer<float, float, 0>;
extern template class CConvertBuffer<unsigned char, unsigned short, 1>;
extern template class CConvertBuffer<unsigned short, unsigned short, 1>;
extern template class CConvertBuffer<float, float, 1>;
