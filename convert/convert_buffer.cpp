#include "convert/convert_buffer.h"

#include <cfloat>
#include <cstring>
#include <new>
#include <type_traits>

#include "common/error.h"
#include "common/float_store.h"
#include "common/text.h"
#include "convert/convert_buffer_impl.h"
#include "convert/sample_span.h"

using lumivane::EPixelFormat;

namespace {

inline unsigned short SwapBytes(unsigned short value) {
    return static_cast<unsigned short>(((value & 0x00FFu) << 8) | ((value & 0xFF00u) >> 8));
}


// The mean of an import to one channel, for integer targets: rounded half away from zero, clamped
// to 0 ... maxValue and truncated.
template <typename T>
T RoundMean(float mean, float maxValue) {
    float rounded = mean >= 0.0f ? F32(mean + 0.5f) : F32(mean - 0.5f);
    if (rounded < 0.0f) rounded = 0.0f;
    if (rounded > maxValue) rounded = maxValue;
    return static_cast<T>(rounded);
}

// The mean of `count` float samples from `first`, in double and rounded to
// float once: three equal samples sum exactly in double and divide back
// exactly, so a gray float document passed through unchanged returns every
// finite value bit for bit, and no finite sum overflows. A float sum times a
// float third was one unit off for about a value in three and infinite
// above 1.13e38. -0.0 is the sum's identity: gray -0.0 stays -0.0.
template <typename Span>
float FloatMean(const Span& from, uint32_t first, uint32_t count) {
    double sum = -0.0;
    for (uint32_t c = 0; c < count; ++c) sum = D64(sum + static_cast<double>(from[first + c]));
    return F32(static_cast<float>(D64(sum / static_cast<double>(count))));
}

// The per-sample rules of one instantiation:
//   kUnchanged   Sample is the identity: channel by channel the samples
//                are copied as they are;
//   Sample(v)    conv(v), used channel by channel and when one gray sample
//                is replicated into three;
//   Value(v)     (imports) the value summed for the mean of three channels,
//                in the target's range, before any rounding or byte swap;
//   FromMean(m)  (imports) the one-channel target sample of that mean.
template <typename TTarget, typename TSource, int Import>
struct CSampleRules;

// 8-bit host -> 16-bit exchange: v x 257 (both bytes equal, so the byte
// order does not matter).
template <>
struct CSampleRules<unsigned short, unsigned char, 0> {
    static const bool kUnchanged = false;
    static unsigned short Sample(unsigned char v) { return static_cast<unsigned short>(v * 257u); }
};

// 16-bit host (0 ... 32768) -> 16-bit exchange (0 ... 65535): x = v x
// 1.999969482421875 (65535 / 32768, exact) in float, clamped to 0 ... 65535,
// truncated and stored most significant byte first. The exact product is
// 2v - v / 32768: for v = 1 ... 32767 it lies above 2v - 1 and further below
// 2v than half a float step, so the float product truncates to 2v - 1, as
// 32768 (65535 exactly) does; 0 gives 0, and all above 32768 clamp to 65535.
// In integers the loop vectorises, in both builds alike.
template <>
struct CSampleRules<unsigned short, unsigned short, 0> {
    static const bool kUnchanged = false;
    static unsigned short Sample(unsigned short v) {
        const uint32_t x = v == 0 ? 0u : (v > 32768u ? 65535u : 2u * v - 1u);
        return SwapBytes(static_cast<unsigned short>(x));
    }
};

// Floats pass unchanged both ways. The gray mean is not clamped either: a
// float document may hold values outside 0.0 ... 1.0 (and NaN or infinities),
// and a gray one must come back like an RGB one.
template <int Import>
struct CSampleRules<float, float, Import> {
    static const bool kUnchanged = true;
    static float Sample(float v) { return v; }
    static float Value(float v) { return v; }
    static float FromMean(float mean) { return mean; }
};

// 16-bit exchange -> 8-bit host: the most significant byte (the first in
// memory), without rounding.
template <>
struct CSampleRules<unsigned char, unsigned short, 1> {
    static const bool kUnchanged = false;
    static unsigned char Sample(unsigned short stored) {
        // SwapBytes(stored) >> 8, said so that the compiler needs one mask.
        return static_cast<unsigned char>(stored & 0x00FFu);
    }
    static float Value(unsigned short stored) { return static_cast<float>(Sample(stored)); }
    static unsigned char FromMean(float mean) { return RoundMean<unsigned char>(mean, 255.0f); }
};

// 16-bit exchange -> 16-bit host: w = the stored sample with its bytes
// swapped; x = w x 0.50000762939453125f (32768 / 65535 as a float), in
// 32-bit float, clamped to 0 ... 32768.
//   Sample (channel by channel) rounds x half up, so that every host value
//   0 ... 32768 exported and imported unchanged comes back unchanged.
//   Value (the mean) is x itself, unrounded: the mean is rounded once, half
//   away from zero, by FromMean.
template <>
struct CSampleRules<unsigned short, unsigned short, 1> {
    static const bool kUnchanged = false;
    static float Value(unsigned short stored) {
        float x = F32(static_cast<float>(SwapBytes(stored)) * 0.50000762939453125f);
        if (x < 0.0f) x = 0.0f;
        if (x > 32768.0f) x = 32768.0f;
        return x;
    }
    // The float rule, in integers (it vectorises, to an unsigned average,
    // and is the same in both builds): the exact product is w / 2 + w / 2^17.
    // An odd w has the fraction 0.5 + w / 2^17 and rounds up: (w + 1) / 2.
    // An even w = 2k has k / 2^16, below one half, so w / 2 = (w + 1) / 2
    // rounded down; but the float keeps only 24 bits: from w = 32768 its step
    // is 2^-9, and the fraction becomes exactly 0.5 (and rounds up) once
    // k / 2^16 >= 0.5 - 2^-10, that is from w = 65408: (w + 2) / 2. The
    // clamp never bites (65535 gives 32768). The all-values test holds this
    // to the float rule.
    static unsigned short Sample(unsigned short stored) {
        const unsigned short w = SwapBytes(stored);
        const unsigned short evenUp = w >= kEvenRoundsUp ? 1 : 0;
        return static_cast<unsigned short>((static_cast<uint32_t>(w) + evenUp + 1u) >> 1);
    }
    static unsigned short FromMean(float mean) { return RoundMean<unsigned short>(mean, 65535.0f); }

private:
    static const unsigned short kEvenRoundsUp = 65408;
};

}  // namespace

template <typename TTarget, typename TSource, int Import>
CConvertBuffer<TTarget, TSource, Import>::CConvertBuffer(EPixelFormat targetFormat, EPixelFormat sourceFormat)
    : sourceChannels(0),
      targetChannels(0),
      pixelCapacity(0),
      sourcePixelSize(0),
      targetPixelSize(0),
      sourceBufferSize(0),
      targetBufferSize(0),
      sourceSampleCapacity(0),
      targetSampleCapacity(0),
      channelWeight(0.0f),
      sourceFormat(sourceFormat),
      targetFormat(targetFormat),
      path(ChoosePath(sourceFormat, targetFormat)) {
    CConvertBuffer::Reset();
}

template <typename TTarget, typename TSource, int Import>
CConvertBuffer<TTarget, TSource, Import>::~CConvertBuffer() {
    CConvertBuffer::Reset();
}

template <typename TTarget, typename TSource, int Import>
bool CConvertBuffer<TTarget, TSource, Import>::Initialize() {
    Reset();
    // Source first: code 0 throws here, an unknown code gives 0 channels.
    const uint32_t source = GetChannelCount(sourceFormat);
    const uint32_t target = GetChannelCount(targetFormat);
    if (source == 0 || target == 0) return false;
    const float weight = 1.0f / static_cast<float>(source);
    const uint32_t widest = source > target ? source : target;
    uint32_t capacity = kBufferSamples / widest;
    if (capacity > kMaxStripPixels) capacity = kMaxStripPixels;
    if (capacity == 0) return false;

    sourceChannels = source;
    targetChannels = target;
    channelWeight = weight;
    pixelCapacity = capacity;
    sourcePixelSize = source * static_cast<uint32_t>(sizeof(TSource));
    targetPixelSize = target * static_cast<uint32_t>(sizeof(TTarget));
    sourceBufferSize = capacity * sourcePixelSize;
    targetBufferSize = capacity * targetPixelSize;
    sourceSampleCapacity = capacity * source;
    targetSampleCapacity = capacity * target;
    return true;
}

template <typename TTarget, typename TSource, int Import>
void CConvertBuffer<TTarget, TSource, Import>::Reset() {
    sourceChannels = 0;
    targetChannels = 0;
    pixelCapacity = 0;
    sourcePixelSize = 0;
    targetPixelSize = 0;
    sourceBufferSize = 0;
    targetBufferSize = 0;
    sourceSampleCapacity = 0;
    targetSampleCapacity = 0;
    channelWeight = 0.0f;
    FillBytes(sourceBuffer, sizeof sourceBuffer, 0);
    FillBytes(targetBuffer, sizeof targetBuffer, 0);
}

template <typename TTarget, typename TSource, int Import>
bool CConvertBuffer<TTarget, TSource, Import>::IsValid() const {
    return sourceChannels != 0 && targetChannels != 0 && pixelCapacity != 0 && sourcePixelSize != 0 &&
           targetPixelSize != 0 && sourceBufferSize != 0 && targetBufferSize != 0 && sourceSampleCapacity != 0 &&
           targetSampleCapacity != 0 && channelWeight > 0.0f;
}

template <typename TTarget, typename TSource, int Import>
void CConvertBuffer<TTarget, TSource, Import>::RequireValid() const {
    Require(IsValid());
}

// A strip's pixel count: 1 ... the capacity of a buffer ready for use.
template <typename TTarget, typename TSource, int Import>
void CConvertBuffer<TTarget, TSource, Import>::RequireStrip(uint32_t pixels) const {
    Require(pixels != 0);
    RequireValid();
    Require(pixels <= pixelCapacity);
}

template <typename TTarget, typename TSource, int Import>
uint32_t CConvertBuffer<TTarget, TSource, Import>::GetMaxPixels() const {
    RequireValid();
    return pixelCapacity;
}

template <typename TTarget, typename TSource, int Import>
uint32_t CConvertBuffer<TTarget, TSource, Import>::GetSourceChannels() const {
    RequireValid();
    return sourceChannels;
}

template <typename TTarget, typename TSource, int Import>
uint32_t CConvertBuffer<TTarget, TSource, Import>::GetTargetChannels() const {
    RequireValid();
    return targetChannels;
}

template <typename TTarget, typename TSource, int Import>
bool CConvertBuffer<TTarget, TSource, Import>::SetSourcePixels(const void* data, uint32_t dataBytes,
                                                               uint32_t pixels) {
    Require(data != nullptr && dataBytes != 0);
    RequireStrip(pixels);
    const uint64_t needed = static_cast<uint64_t>(pixels) * sourcePixelSize;
    if (needed > sourceBufferSize || needed > dataBytes) return false;
    std::memcpy(sourceBuffer, data, static_cast<size_t>(needed));
    return true;
}

// The exchange side is always RGB: channel by channel between RGB sides;
// an import to gray takes the mean; an export from gray replicates. The
// formats never change, so the path is chosen once, at construction.
template <typename TTarget, typename TSource, int Import>
EConvertPath CConvertBuffer<TTarget, TSource, Import>::ChoosePath(EPixelFormat source, EPixelFormat target) {
    if (IsRgbFormat(source) && IsRgbFormat(target)) return EConvertPath::Channels;
    if (Import == 1 && IsRgbFormat(source) && IsGrayFormat(target)) return EConvertPath::Mean;
    if (Import == 0 && IsGrayFormat(source) && IsRgbFormat(target)) return EConvertPath::Replicate;
    return EConvertPath::None;
}

template <typename TTarget, typename TSource, int Import>
bool CConvertBuffer<TTarget, TSource, Import>::Convert(uint32_t pixels) {
    RequireStrip(pixels);
    return ConvertTo(targetBuffer, TargetLimit(), pixels);
}

template <typename TTarget, typename TSource, int Import>
bool CConvertBuffer<TTarget, TSource, Import>::ConvertInto(void* data, uint32_t dataBytes, uint32_t pixels) {
    Require(data != nullptr);
    RequireStrip(pixels);
    const uint64_t bytes = static_cast<uint64_t>(pixels) * targetPixelSize;
    if (bytes > dataBytes) return false;
    // A row that does not start on a sample boundary cannot be written as
    // samples: convert here and copy the bytes.
    if (reinterpret_cast<uintptr_t>(data) % alignof(TTarget) != 0) {
        if (!ConvertTo(targetBuffer, TargetLimit(), pixels)) return false;
        std::memcpy(data, targetBuffer, static_cast<size_t>(bytes));
        return true;
    }
    return ConvertTo(static_cast<TTarget*>(data), dataBytes / static_cast<uint32_t>(sizeof(TTarget)), pixels);
}

template <typename TTarget, typename TSource, int Import>
bool CConvertBuffer<TTarget, TSource, Import>::ConvertTo(TTarget* target, uint32_t targetLimit, uint32_t pixels) {
    switch (path) {
    case EConvertPath::Channels:
        ConvertChannels(target, targetLimit, pixels);
        return true;
    case EConvertPath::Mean:
        ConvertMean(target, targetLimit, pixels);
        return true;
    case EConvertPath::Replicate:
        ConvertReplicate(target, targetLimit, pixels);
        return true;
    default:
        return false;
    }
}

// The limits of every sample index: the capacities, never beyond the arrays.
template <typename TTarget, typename TSource, int Import>
uint32_t CConvertBuffer<TTarget, TSource, Import>::SourceLimit() const {
    return sourceSampleCapacity < kBufferSamples ? sourceSampleCapacity : kBufferSamples;
}

template <typename TTarget, typename TSource, int Import>
uint32_t CConvertBuffer<TTarget, TSource, Import>::TargetLimit() const {
    return targetSampleCapacity < kBufferSamples ? targetSampleCapacity : kBufferSamples;
}

// Each path opens its spans over exactly the samples it touches before it
// writes any: an index out of bounds throws with both buffers unchanged.
template <typename TTarget, typename TSource, int Import>
void CConvertBuffer<TTarget, TSource, Import>::ConvertChannels(TTarget* target, uint32_t targetLimit,
                                                               uint32_t pixels) {
    typedef CSampleRules<TTarget, TSource, Import> Rules;
    // With s == t, sample p x t + c of both sides is one running index.
    Require(sourceChannels == targetChannels);
    const uint32_t samples = pixels * targetChannels;
    const CSampleSpan<const TSource> from(sourceBuffer, SourceLimit(), samples);
    const CSampleSpan<TTarget> to(target, targetLimit, samples);
    if constexpr (Rules::kUnchanged) {
        to.CopyFrom(from);  // the library's copy outruns any loop of ours
    } else {
        for (uint32_t i = 0; i < samples; ++i) to[i] = Rules::Sample(from[i]);
    }
}

template <typename TTarget, typename TSource, int Import>
void CConvertBuffer<TTarget, TSource, Import>::ConvertMean(TTarget* target, uint32_t targetLimit, uint32_t pixels) {
    if constexpr (Import == 1) {
        typedef CSampleRules<TTarget, TSource, Import> Rules;
        const uint32_t s = sourceChannels;
        const uint32_t t = targetChannels;
        const CSampleSpan<const TSource> from(sourceBuffer, SourceLimit(), pixels * s);
        const CSampleSpan<TTarget> to(target, targetLimit, (pixels - 1) * t + 1);
        const float weight = channelWeight;
        uint32_t i = 0;  // p x s + c
        for (uint32_t p = 0; p < pixels; ++p) {
            if constexpr (std::is_same<TTarget, float>::value) {
                to[p * t] = FloatMean(from, i, s);
                i += s;
            } else {
                // -0.0 is the float sum's identity: gray -0.0 stays -0.0, as in RGB.
                float sum = -0.0f;
                for (uint32_t c = 0; c < s; ++c) sum = F32(sum + Rules::Value(from[i++]));
                to[p * t] = Rules::FromMean(F32(sum * weight));
            }
        }
    }
}

template <typename TTarget, typename TSource, int Import>
void CConvertBuffer<TTarget, TSource, Import>::ConvertReplicate(TTarget* target, uint32_t targetLimit,
                                                                uint32_t pixels) {
    if constexpr (Import == 0) {
        typedef CSampleRules<TTarget, TSource, Import> Rules;
        const uint32_t s = sourceChannels;
        const uint32_t t = targetChannels;
        const CSampleSpan<const TSource> from(sourceBuffer, SourceLimit(), (pixels - 1) * s + 1);
        const CSampleSpan<TTarget> to(target, targetLimit, pixels * t);
        for (uint32_t p = 0; p < pixels; ++p) {
            const TTarget v = Rules::Sample(from[p * s]);
            for (uint32_t c = 0; c < t; ++c) to[p * t + c] = v;
        }
    }
}

template <typename TTarget, typename TSource, int Import>
bool CConvertBuffer<TTarget, TSource, Import>::GetTargetPixels(void** data, uint32_t* bytes, uint32_t pixels) {
    Require(data != nullptr && bytes != nullptr);
    RequireStrip(pixels);
    const uint64_t count = static_cast<uint64_t>(pixels) * targetPixelSize;
    if (count > targetBufferSize) return false;
    *data = targetBuffer;
    *bytes = static_cast<uint32_t>(count);
    return true;
}

template <typename TTarget, typename TSource, int Import>
CImageHeader CConvertBuffer<TTarget, TSource, Import>::GetSourceHeader(int32_t rows, int32_t columns) const {
    return MakeImageHeader(sourceFormat, static_cast<uint32_t>(rows), static_cast<uint32_t>(columns));
}

template <typename TTarget, typename TSource, int Import>
CImageHeader CConvertBuffer<TTarget, TSource, Import>::GetTargetHeader(int32_t rows, int32_t columns) const {
    return MakeImageHeader(targetFormat, static_cast<uint32_t>(rows), static_cast<uint32_t>(columns));
}

template <typename TTarget, typename TSource, int Import>
const void* CConvertBuffer<TTarget, TSource, Import>::GetSourceBuffer() const {
    return sourceBuffer;
}

template <typename TTarget, typename TSource, int Import>
void* CConvertBuffer<TTarget, TSource, Import>::GetSourceBuffer() {
    return sourceBuffer;
}

template <typename TTarget, typename TSource, int Import>
uint32_t CConvertBuffer<TTarget, TSource, Import>::GetSourceBufferSize() const {
    return sourceBufferSize;
}

template <typename TTarget, typename TSource, int Import>
uint32_t CConvertBuffer<TTarget, TSource, Import>::GetSourcePixelSize() const {
    return sourcePixelSize;
}

template <typename TTarget, typename TSource, int Import>
const void* CConvertBuffer<TTarget, TSource, Import>::GetTargetBuffer() const {
    return targetBuffer;
}

template <typename TTarget, typename TSource, int Import>
void* CConvertBuffer<TTarget, TSource, Import>::GetTargetBuffer() {
    return targetBuffer;
}

template <typename TTarget, typename TSource, int Import>
uint32_t CConvertBuffer<TTarget, TSource, Import>::GetTargetBufferSize() const {
    return targetBufferSize;
}

template <typename TTarget, typename TSource, int Import>
uint32_t CConvertBuffer<TTarget, TSource, Import>::GetTargetPixelSize() const {
    return targetPixelSize;
}

template class CConvertBuffer<unsigned short, unsigned char, 0>;
template class CConvertBuffer<unsigned short, unsigned short, 0>;
template class CConvertBuffer<float, float, 0>;
template class CConvertBuffer<unsigned char, unsigned short, 1>;
template class CConvertBuffer<unsigned short, unsigned short, 1>;
template class CConvertBuffer<float, float, 1>;

IConvertBuffer* CreateExportBuffer(EPixelFormat documentFormat) {
    switch (documentFormat) {
    case EPixelFormat::RGB8:
    case EPixelFormat::Gray8:
        return new (std::nothrow) CConvertBuffer<unsigned short, unsigned char, 0>(EPixelFormat::RGB16, documentFormat);
    case EPixelFormat::RGB16:
    case EPixelFormat::Gray16:
        return new (std::nothrow) CConvertBuffer<unsigned short, unsigned short, 0>(EPixelFormat::RGB16, documentFormat);
    case EPixelFormat::RGB32:
    case EPixelFormat::Gray32:
        return new (std::nothrow) CConvertBuffer<float, float, 0>(EPixelFormat::RGB32, documentFormat);
    default:
        return nullptr;
    }
}

IConvertBuffer* CreateImportBuffer(EPixelFormat documentFormat) {
    switch (documentFormat) {
    case EPixelFormat::RGB8:
    case EPixelFormat::Gray8:
        return new (std::nothrow) CConvertBuffer<unsigned char, unsigned short, 1>(documentFormat, EPixelFormat::RGB16);
    case EPixelFormat::RGB16:
    case EPixelFormat::Gray16:
        return new (std::nothrow) CConvertBuffer<unsigned short, unsigned short, 1>(documentFormat, EPixelFormat::RGB16);
    case EPixelFormat::RGB32:
    case EPixelFormat::Gray32:
        return new (std::nothrow) CConvertBuffer<float, float, 1>(documentFormat, EPixelFormat::RGB32);
    default:
        return nullptr;
    }
}
