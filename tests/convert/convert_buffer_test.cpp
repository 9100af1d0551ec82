// Conversion buffers. 16-bit import rounds half up, so an unchanged round
// trip gives every host value back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "common/error.h"
#include "convert/convert_buffer.h"
#include "convert/convert_buffer_impl.h"
#include "convert/pixel_format.h"

using lumivane::EPixelFormat;
using lumivane::GetChannelCount;

namespace lumivane {
// Test messages name a format by its number.
std::ostream& operator<<(std::ostream& out, EPixelFormat format) { return out << static_cast<int>(format); }
}  // namespace lumivane

namespace {
// A value outside the enumeration, as a damaged caller could pass.
const EPixelFormat kUnknownFormat = static_cast<EPixelFormat>(7);
}  // namespace

namespace {

// The sizes below show the three template arguments: the target sample type, the source sample
// type, and 0 for an export or 1 for an import. For example, CExport8 reads unsigned char host
// samples and writes unsigned short exchange samples, while CImport8 does the reverse.
typedef CConvertBuffer<unsigned short, unsigned char, 0> CExport8;
typedef CConvertBuffer<unsigned short, unsigned short, 0> CExport16;
typedef CConvertBuffer<float, float, 0> CExport32;
typedef CConvertBuffer<unsigned char, unsigned short, 1> CImport8;
typedef CConvertBuffer<unsigned short, unsigned short, 1> CImport16;
typedef CConvertBuffer<float, float, 1> CImport32;

// A buffer on the heap (each holds 6000 to 24000 bytes of samples).
template <typename TBuffer>
std::unique_ptr<TBuffer> Make(EPixelFormat targetFormat, EPixelFormat sourceFormat) {
    // Construction only records the two format codes. The buffer returned here is not valid until
    // Initialize succeeds.
    std::unique_ptr<TBuffer> buffer(new TBuffer(targetFormat, sourceFormat));
    return buffer;
}

template <typename TBuffer>
std::unique_ptr<TBuffer> MakeReady(EPixelFormat targetFormat, EPixelFormat sourceFormat) {
    std::unique_ptr<TBuffer> buffer = Make<TBuffer>(targetFormat, sourceFormat);
    // EXPECT rather than ASSERT because the function returns a value. A failed Initialize still
    // hands back the buffer, and the caller's later checks then fail.
    EXPECT_TRUE(buffer->Initialize());
    return buffer;
}

// SetSourcePixels + Convert + GetTargetPixels; the target samples of the strip.
template <typename TTarget, typename TSource>
std::vector<TTarget> RunStrip(IConvertBuffer& buffer, const std::vector<TSource>& samples, uint32_t pixels) {
    // The byte count is the whole vector, for example 3 unsigned char samples give 3 bytes for one
    // RGB8 pixel, so SetSourcePixels sees exactly the bytes it is given.
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * sizeof(TSource));
    EXPECT_TRUE(buffer.SetSourcePixels(samples.data(), bytes, pixels));
    EXPECT_TRUE(buffer.Convert(pixels));
    void* data = nullptr;
    uint32_t count = 0;
    EXPECT_TRUE(buffer.GetTargetPixels(&data, &count, pixels));
    // GetTargetPixels hands out the buffer's own target region and copies nothing.
    EXPECT_EQ(data, buffer.GetTargetBuffer());
    // The reported byte count is the pixel count times the target pixel size, for example 1 pixel
    // times 6 bytes for RGB16.
    EXPECT_EQ(count, pixels * buffer.GetTargetPixelSize());
    // The bytes are copied out so that the result stays valid after the next conversion overwrites
    // the buffer.
    std::vector<TTarget> out(count / sizeof(TTarget));
    // With a count of 0, out is empty and its data() pointer must not be passed to memcpy.
    if (count != 0) std::memcpy(out.data(), data, count);
    return out;
}

// A 16-bit exchange sample as it lies in memory: most significant byte first.
unsigned short Stored(unsigned w) {
    // For example, w = 0x8001 is stored as the bytes 0x80 then 0x01, whatever the machine's own
    // byte order is.
    const unsigned char bytes[2] = {static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w & 0xFF)};
    unsigned short s;
    std::memcpy(&s, bytes, 2);
    return s;
}

// The value of a stored 16-bit exchange sample (most significant byte first).
unsigned Value(unsigned short stored) {
    unsigned char bytes[2];
    std::memcpy(bytes, &stored, 2);
    // This is the inverse of Stored: it rebuilds the value from its bytes in
    // most-significant-first order.
    return (static_cast<unsigned>(bytes[0]) << 8) | bytes[1];
}

// Rounds to 32-bit float even where the compiler keeps wider intermediates.
float ToFloat(double value) {
    // Storing into a volatile float forces the value to be rounded to float, so the references
    // match a float computation bit for bit.
    volatile float f = static_cast<float>(value);
    return f;
}

// Reference 16-bit export, independent of the implementation: the float
// product is the correctly rounded exact product (computed exactly in double).
unsigned ReferenceExport16(unsigned v) {
    // 1.999969482421875 is 65535 / 32768 exactly. For example, v = 2 gives 3.99994, which
    // truncates to 3, and v = 16384 gives 32767.5, which truncates to 32767.
    float x = ToFloat(v * 1.999969482421875);
    // The clamp applies from v = 32769 on, whose product 65536.99997 is above the largest 16-bit
    // value.
    if (x > 65535.0f) x = 65535.0f;
    return static_cast<unsigned>(x);
}

// Reference 16-bit import: half up on the float x.
unsigned ReferenceImport16(unsigned w) {
    // 0.50000762939453125 is 0.5 + 2^-17. For example, w = 3 gives x = 1.5000229, which becomes
    // floor(2.0000229) = 2.
    double x = ToFloat(w * 0.50000762939453125);
    // This clamp bounds the result at 32768, the largest host value the round trip tests use.
    if (x > 32768.0) x = 32768.0;
    // Adding 0.5 and taking the floor rounds half up, so an x of exactly 32704.5 (w = 65408) gives
    // 32705.
    return static_cast<unsigned>(std::floor(x + 0.5));
}

// These are the six valid codes. EPixelFormat::None is left out because GetChannelCount throws on
// it.
const EPixelFormat kAllCodes[] = {EPixelFormat::RGB8, EPixelFormat::RGB16, EPixelFormat::RGB32, EPixelFormat::Gray8, EPixelFormat::Gray16, EPixelFormat::Gray32};

// ---------------------------------------------------------------------------
// Pixel formats

TEST(PixelFormat, ChannelCounts) {
    EXPECT_EQ(GetChannelCount(EPixelFormat::RGB8), 3u);
    EXPECT_EQ(GetChannelCount(EPixelFormat::RGB16), 3u);
    EXPECT_EQ(GetChannelCount(EPixelFormat::RGB32), 3u);
    EXPECT_EQ(GetChannelCount(EPixelFormat::Gray8), 1u);
    EXPECT_EQ(GetChannelCount(EPixelFormat::Gray16), 1u);
    EXPECT_EQ(GetChannelCount(EPixelFormat::Gray32), 1u);
    // Unknown codes, whether 7, negative or large, give 0 channels rather than an error; only None
    // throws.
    EXPECT_EQ(GetChannelCount(kUnknownFormat), 0u);
    EXPECT_EQ(GetChannelCount(static_cast<EPixelFormat>(-1)), 0u);
    EXPECT_EQ(GetChannelCount(static_cast<EPixelFormat>(1000)), 0u);
    EXPECT_THROW(GetChannelCount(EPixelFormat::None), EError);
}

// ---------------------------------------------------------------------------
// Initialize, sizes and validity

struct SizeCase {
    uint32_t sourcePixel, targetPixel, sourceBuffer, targetBuffer;
};

void ExpectSizes(const IConvertBuffer& buffer, const SizeCase& expected) {
    // Every pair holds 1000 pixels, so the buffer sizes below are 1000 times the pixel sizes.
    EXPECT_EQ(buffer.GetMaxPixels(), 1000u);
    EXPECT_EQ(buffer.GetSourcePixelSize(), expected.sourcePixel);
    EXPECT_EQ(buffer.GetTargetPixelSize(), expected.targetPixel);
    EXPECT_EQ(buffer.GetSourceBufferSize(), expected.sourceBuffer);
    EXPECT_EQ(buffer.GetTargetBufferSize(), expected.targetBuffer);
}

TEST(ConvertBuffer, SizeTable) {
    // RGB8 source pixels are 3 bytes and RGB16 target pixels are 6, so 1000 pixels give 3000 and
    // 6000 bytes.
    ExpectSizes(*MakeReady<CExport8>(EPixelFormat::RGB16, EPixelFormat::RGB8), {3, 6, 3000, 6000});
    // A Gray16 source pixel is one 2-byte sample, but the target is still three 16-bit channels.
    ExpectSizes(*MakeReady<CExport16>(EPixelFormat::RGB16, EPixelFormat::Gray16), {2, 6, 2000, 6000});
    // An import reduces 6-byte RGB16 exchange pixels to 1-byte Gray8 host pixels.
    ExpectSizes(*MakeReady<CImport8>(EPixelFormat::Gray8, EPixelFormat::RGB16), {6, 1, 6000, 1000});
    ExpectSizes(*MakeReady<CExport32>(EPixelFormat::RGB32, EPixelFormat::RGB32), {12, 12, 12000, 12000});
    ExpectSizes(*MakeReady<CImport32>(EPixelFormat::RGB32, EPixelFormat::RGB32), {12, 12, 12000, 12000});
    ExpectSizes(*MakeReady<CImport16>(EPixelFormat::Gray16, EPixelFormat::RGB16), {6, 2, 6000, 2000});
    // Float pixels are 4 bytes per channel: 4 for gray and 12 for RGB.
    ExpectSizes(*MakeReady<CExport32>(EPixelFormat::RGB32, EPixelFormat::Gray32), {4, 12, 4000, 12000});
    ExpectSizes(*MakeReady<CImport32>(EPixelFormat::Gray32, EPixelFormat::RGB32), {12, 4, 12000, 4000});
}

TEST(ConvertBuffer, ChannelsOfThePairs) {
    auto exportGray = MakeReady<CExport16>(EPixelFormat::RGB16, EPixelFormat::Gray16);
    EXPECT_EQ(exportGray->GetSourceChannels(), 1u);
    EXPECT_EQ(exportGray->GetTargetChannels(), 3u);
    auto importGray = MakeReady<CImport8>(EPixelFormat::Gray8, EPixelFormat::RGB16);
    EXPECT_EQ(importGray->GetSourceChannels(), 3u);
    EXPECT_EQ(importGray->GetTargetChannels(), 1u);
    auto rgb = MakeReady<CImport32>(EPixelFormat::RGB32, EPixelFormat::RGB32);
    EXPECT_EQ(rgb->GetSourceChannels(), 3u);
    EXPECT_EQ(rgb->GetTargetChannels(), 3u);
}

template <typename TBuffer>
void ExpectCapacity1000ForEveryValidPair() {
    // Initialize accepts all 36 pairs, including those whose Convert later refuses to work (see
    // TheExchangeSideIsAlwaysRgb).
    for (EPixelFormat target : kAllCodes)
        for (EPixelFormat source : kAllCodes) {
            auto buffer = Make<TBuffer>(target, source);
            // ASSERT stops this pair on failure, and the two codes are named in the message.
            ASSERT_TRUE(buffer->Initialize()) << target << " " << source;
            EXPECT_TRUE(buffer->IsValid());
            EXPECT_EQ(buffer->GetMaxPixels(), 1000u) << target << " " << source;
            EXPECT_EQ(buffer->GetSourceBufferSize(), 1000u * buffer->GetSourcePixelSize());
            EXPECT_EQ(buffer->GetTargetBufferSize(), 1000u * buffer->GetTargetPixelSize());
        }
}

TEST(ConvertBuffer, CapacityIs1000ForEveryValidPair) {
    ExpectCapacity1000ForEveryValidPair<CExport8>();
    ExpectCapacity1000ForEveryValidPair<CExport16>();
    ExpectCapacity1000ForEveryValidPair<CExport32>();
    ExpectCapacity1000ForEveryValidPair<CImport8>();
    ExpectCapacity1000ForEveryValidPair<CImport16>();
    ExpectCapacity1000ForEveryValidPair<CImport32>();
}

void ExpectNotValid(IConvertBuffer& buffer) {
    // 64 bytes is more than any single pixel needs (at most 12), so only the buffer's state can
    // make these calls fail.
    unsigned char data[64] = {};
    void* out = nullptr;
    uint32_t bytes = 0;
    EXPECT_THROW(buffer.GetMaxPixels(), EError);
    EXPECT_THROW(buffer.GetSourceChannels(), EError);
    EXPECT_THROW(buffer.GetTargetChannels(), EError);
    EXPECT_THROW(buffer.SetSourcePixels(data, sizeof data, 1), EError);
    EXPECT_THROW(buffer.Convert(1), EError);
    EXPECT_THROW(buffer.GetTargetPixels(&out, &bytes, 1), EError);
    // The throwing GetTargetPixels left both output arguments untouched.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(bytes, 0u);
    // The size getters report 0 on a buffer that is not valid, while GetMaxPixels and the channel
    // getters throw.
    EXPECT_EQ(buffer.GetSourceBufferSize(), 0u);
    EXPECT_EQ(buffer.GetSourcePixelSize(), 0u);
    EXPECT_EQ(buffer.GetTargetBufferSize(), 0u);
    EXPECT_EQ(buffer.GetTargetPixelSize(), 0u);
}

TEST(ConvertBuffer, NotValidBeforeInitialize) {
    auto buffer = Make<CExport8>(EPixelFormat::RGB16, EPixelFormat::RGB8);
    EXPECT_FALSE(buffer->IsValid());
    ExpectNotValid(*buffer);
    auto other = Make<CImport16>(EPixelFormat::Gray16, EPixelFormat::RGB16);
    ExpectNotValid(*other);
}

// An unknown code such as 7 makes Initialize return false rather than throw, and the buffer stays
// not valid.
TEST(ConvertBuffer, InitializeWithCode7ReturnsFalse) {
    auto badTarget = Make<CExport8>(kUnknownFormat, EPixelFormat::RGB8);
    EXPECT_FALSE(badTarget->Initialize());
    EXPECT_FALSE(badTarget->IsValid());
    ExpectNotValid(*badTarget);
    auto badSource = Make<CImport8>(EPixelFormat::RGB8, kUnknownFormat);
    EXPECT_FALSE(badSource->Initialize());
    ExpectNotValid(*badSource);
    auto negative = Make<CExport32>(EPixelFormat::RGB32, static_cast<EPixelFormat>(-3));
    EXPECT_FALSE(negative->Initialize());
    ExpectNotValid(*negative);
}

// EPixelFormat::None makes Initialize throw, on either side.
TEST(ConvertBuffer, InitializeWithCode0Throws) {
    auto noSource = Make<CExport8>(EPixelFormat::RGB16, EPixelFormat::None);
    EXPECT_THROW(noSource->Initialize(), EError);
    ExpectNotValid(*noSource);
    auto noTarget = Make<CImport16>(EPixelFormat::None, EPixelFormat::RGB16);
    EXPECT_THROW(noTarget->Initialize(), EError);
    ExpectNotValid(*noTarget);
    // The source code is looked at first: code 0 throws even with a bad target.
    auto both = Make<CExport8>(kUnknownFormat, EPixelFormat::None);
    EXPECT_THROW(both->Initialize(), EError);
}

TEST(ConvertBuffer, ResetMakesNotValidAndZeroesBothBuffers) {
    auto buffer = MakeReady<CExport8>(EPixelFormat::RGB16, EPixelFormat::RGB8);
    std::vector<unsigned char> samples(3000, 0xAB);
    // The source is filled with 0xAB and then converted, so both regions hold non-zero bytes
    // before Reset.
    ASSERT_TRUE(buffer->SetSourcePixels(samples.data(), 3000, 1000));
    ASSERT_TRUE(buffer->Convert(1000));
    buffer->Reset();
    EXPECT_FALSE(buffer->IsValid());
    ExpectNotValid(*buffer);
    const unsigned char* source = static_cast<const unsigned char*>(buffer->GetSourceBuffer());
    const unsigned char* target = static_cast<const unsigned char*>(buffer->GetTargetBuffer());
    // The buffer pointers stay readable after Reset: 3000 source bytes and 6000 target bytes, the
    // sizes this pair was initialized with, are all zero.
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(source[i], 0) << i;
    for (int i = 0; i < 6000; ++i) ASSERT_EQ(target[i], 0) << i;
    // Initialize makes it valid again, with the codes given at construction.
    EXPECT_TRUE(buffer->Initialize());
    // The sizes are those of RGB8 to RGB16 again: 3 and 6 bytes.
    EXPECT_EQ(buffer->GetSourcePixelSize(), 3u);
    EXPECT_EQ(buffer->GetTargetPixelSize(), 6u);
}

TEST(ConvertBuffer, AccessorPairsReturnTheSameAddress) {
    auto buffer = MakeReady<CImport16>(EPixelFormat::RGB16, EPixelFormat::RGB16);
    IConvertBuffer& writable = *buffer;
    const IConvertBuffer& readOnly = *buffer;
    EXPECT_EQ(readOnly.GetSourceBuffer(), static_cast<const void*>(writable.GetSourceBuffer()));
    EXPECT_EQ(readOnly.GetTargetBuffer(), static_cast<const void*>(writable.GetTargetBuffer()));
    // The source and target regions are distinct, so a conversion never reads samples it has
    // already overwritten.
    EXPECT_NE(readOnly.GetSourceBuffer(), readOnly.GetTargetBuffer());
    // Before Initialize too.
    auto fresh = Make<CExport32>(EPixelFormat::RGB32, EPixelFormat::Gray32);
    const IConvertBuffer& freshReadOnly = *fresh;
    EXPECT_EQ(freshReadOnly.GetSourceBuffer(), static_cast<const void*>(fresh->GetSourceBuffer()));
    EXPECT_EQ(freshReadOnly.GetTargetBuffer(), static_cast<const void*>(fresh->GetTargetBuffer()));
}

TEST(ConvertBuffer, BuffersLieInsideTheObject) {
    auto buffer = MakeReady<CExport32>(EPixelFormat::RGB32, EPixelFormat::RGB32);
    const char* begin = reinterpret_cast<const char*>(buffer.get());
    const char* end = begin + sizeof(CExport32);
    const char* source = static_cast<const char*>(buffer->GetSourceBuffer());
    const char* target = static_cast<const char*>(buffer->GetTargetBuffer());
    // The 12000-byte source region lies wholly inside the object, so no separate allocation backs
    // it.
    EXPECT_TRUE(source >= begin && source + 12000 <= end);
    EXPECT_TRUE(target >= begin && target + 12000 <= end);
    // The target region starts right where the 12000 source bytes end.
    EXPECT_EQ(target, source + 12000);  // target buffer follows the source buffer
    // 3000 samples is 1000 pixels of three channels, so the object must hold at least 3000
    // one-byte and 3000 two-byte samples.
    EXPECT_GE(sizeof(CExport8), 3000u * 1 + 3000u * 2);
    EXPECT_GE(sizeof(CImport16), 3000u * 2 + 3000u * 2);
}

// ---------------------------------------------------------------------------
// Argument checks

TEST(ConvertBuffer, SetSourcePixelsByteLimits) {
    auto buffer = MakeReady<CExport8>(EPixelFormat::RGB16, EPixelFormat::RGB8);
    unsigned char data[30];
    // Values 1 to 30 mark each byte, so the check below can tell exactly which bytes were copied.
    for (int i = 0; i < 30; ++i) data[i] = static_cast<unsigned char>(i + 1);
    const unsigned char* source = static_cast<const unsigned char*>(buffer->GetSourceBuffer());

    // 10 RGB8 pixels need 30 bytes. Offering 29 returns false before anything is copied.
    EXPECT_FALSE(buffer->SetSourcePixels(data, 29, 10));
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(source[i], 0) << i;  // nothing copied

    EXPECT_TRUE(buffer->SetSourcePixels(data, 30, 10));
    for (int i = 0; i < 30; ++i) EXPECT_EQ(source[i], i + 1);
    // Exactly 30 bytes were copied: everything from byte 30 on is still zero.
    for (int i = 30; i < 3000; ++i) ASSERT_EQ(source[i], 0) << i;  // exactly 30 copied

    // More data offered than needed: still n bytes.
    unsigned char more[100];
    std::memset(more, 0xEE, sizeof more);
    // 2 pixels take 3 × 2 = 6 bytes of the 100 offered.
    EXPECT_TRUE(buffer->SetSourcePixels(more, 100, 2));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(source[i], 0xEE);
    // Bytes 6 to 29 keep the values from the earlier call, so no more than the pixels' bytes were
    // written.
    for (int i = 6; i < 30; ++i) EXPECT_EQ(source[i], i + 1);
}

TEST(ConvertBuffer, SetSourcePixelsPreconditions) {
    auto buffer = MakeReady<CExport16>(EPixelFormat::RGB16, EPixelFormat::RGB16);
    std::vector<unsigned char> data(6000, 1);
    // A null pointer, a byte count of 0, a pixel count of 0 and more than the 1000-pixel capacity
    // are misuse and throw.
    EXPECT_THROW(buffer->SetSourcePixels(nullptr, 6000, 1), EError);
    EXPECT_THROW(buffer->SetSourcePixels(data.data(), 0, 1), EError);
    EXPECT_THROW(buffer->SetSourcePixels(data.data(), 6000, 0), EError);
    EXPECT_THROW(buffer->SetSourcePixels(data.data(), 6000, 1001), EError);
    EXPECT_TRUE(buffer->SetSourcePixels(data.data(), 6000, 1000));
    // 1000 RGB16 pixels need 6000 bytes. 5999 is refused with false, not with a throw.
    EXPECT_FALSE(buffer->SetSourcePixels(data.data(), 5999, 1000));
}

TEST(ConvertBuffer, ConvertPixelCountLimits) {
    auto buffer = MakeReady<CImport8>(EPixelFormat::RGB8, EPixelFormat::RGB16);
    // Convert(0) and anything above the capacity of 1000 throw.
    EXPECT_THROW(buffer->Convert(0), EError);
    EXPECT_THROW(buffer->Convert(1001), EError);
    // Convert works on the zeroed source, so a SetSourcePixels call is not needed first.
    EXPECT_TRUE(buffer->Convert(1));
    EXPECT_TRUE(buffer->Convert(1000));
}

TEST(ConvertBuffer, GetTargetPixelsChecks) {
    auto buffer = MakeReady<CExport8>(EPixelFormat::RGB16, EPixelFormat::Gray8);
    void* data = nullptr;
    uint32_t bytes = 0;
    EXPECT_THROW(buffer->GetTargetPixels(nullptr, &bytes, 1), EError);
    EXPECT_THROW(buffer->GetTargetPixels(&data, nullptr, 1), EError);
    EXPECT_THROW(buffer->GetTargetPixels(&data, &bytes, 0), EError);
    EXPECT_THROW(buffer->GetTargetPixels(&data, &bytes, 1001), EError);
    // None of the refused calls wrote to data or bytes.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(bytes, 0u);
    // No Convert needed.
    EXPECT_TRUE(buffer->GetTargetPixels(&data, &bytes, 7));
    EXPECT_EQ(data, buffer->GetTargetBuffer());
    // 7 pixels times 6 bytes per RGB16 pixel gives 42 bytes.
    EXPECT_EQ(bytes, 42u);
    EXPECT_TRUE(buffer->GetTargetPixels(&data, &bytes, 1000));
    // The full capacity of 1000 pixels is 6000 bytes.
    EXPECT_EQ(bytes, 6000u);
}

// ---------------------------------------------------------------------------
// 8-bit export: v x 257

TEST(ConvertBuffer, Export8Table) {
    auto buffer = MakeReady<CExport8>(EPixelFormat::RGB16, EPixelFormat::RGB8);
    // v × 257 repeats the byte: 1 gives 0x0101 and 255 gives 0xFFFF. Both bytes of these values
    // are equal, so byte order does not matter here.
    const std::vector<unsigned char> in = {0, 1, 255};
    const std::vector<unsigned short> out = RunStrip<unsigned short>(*buffer, in, 1);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], 0x0000);
    EXPECT_EQ(out[1], 0x0101);
    EXPECT_EQ(out[2], 0xFFFF);
}

TEST(ConvertBuffer, Export8AllValues) {
    auto buffer = MakeReady<CExport8>(EPixelFormat::RGB16, EPixelFormat::RGB8);
    std::vector<unsigned char> in(3 * 256);
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 3; ++c) in[3 * v + c] = static_cast<unsigned char>(v);
    const std::vector<unsigned short> out = RunStrip<unsigned short>(*buffer, in, 256);
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(Value(out[3 * v + c]), static_cast<unsigned>(v * 257)) << v;
}

// ---------------------------------------------------------------------------
// 16-bit export: x = v x 1.999969482421875, clamped, truncated, MSB first

TEST(ConvertBuffer, Export16Table) {
    struct Row {
        unsigned short host;
        unsigned exchange;
    };
    // The pairs follow the truncated product: 2 gives 3.99994 and so 3, 16384 gives 32767.5 and so
    // 32767, and 32769 and above clamp to 65535.
    const Row table[] = {{0, 0},         {1, 1},         {2, 3},         {16384, 32767}, {16385, 32769},
                         {32767, 65533}, {32768, 65535}, {32769, 65535}, {40000, 65535}, {65535, 65535}};
    auto buffer = MakeReady<CExport16>(EPixelFormat::RGB16, EPixelFormat::RGB16);
    std::vector<unsigned short> in;
    for (const Row& row : table) in.push_back(row.host);
    while (in.size() % 3) in.push_back(0);
    // 12 samples make 4 RGB16 pixels.
    const std::vector<unsigned short> out = RunStrip<unsigned short>(*buffer, in, static_cast<uint32_t>(in.size() / 3));
    for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i)
        EXPECT_EQ(Value(out[i]), table[i].exchange) << "host " << table[i].host;
}

TEST(ConvertBuffer, Export16ByteOrderInMemory) {
    auto buffer = MakeReady<CExport16>(EPixelFormat::RGB16, EPixelFormat::RGB16);
    const std::vector<unsigned short> in = {16384, 0, 32768};
    RunStrip<unsigned short>(*buffer, in, 1);
    const unsigned char* bytes = static_cast<const unsigned char*>(buffer->GetTargetBuffer());
    // 16384 -> 32767: 0x7F then 0xFF.
    EXPECT_EQ(bytes[0], 0x7F);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0x00);
    // 32768 gives 65535, which is 0xFF then 0xFF.
    EXPECT_EQ(bytes[4], 0xFF);
    EXPECT_EQ(bytes[5], 0xFF);

    // 1 -> 1 and 2 -> 3: the value's low byte comes second.
    const std::vector<unsigned short> small = {1, 2, 16385};
    RunStrip<unsigned short>(*buffer, small, 1);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0x03);
    EXPECT_EQ(bytes[4], 0x80);  // 32769 = 0x8001
    EXPECT_EQ(bytes[5], 0x01);
}

TEST(ConvertBuffer, Export16AllValuesMatchTheReference) {
    auto buffer = MakeReady<CExport16>(EPixelFormat::RGB16, EPixelFormat::Gray16);
    // The strips hold 1000 gray pixels each. The last one, from 65000, holds 536.
    for (unsigned first = 0; first < 65536; first += 1000) {
        const unsigned count = first + 1000 <= 65536 ? 1000 : 65536 - first;
        std::vector<unsigned short> in(count);
        for (unsigned i = 0; i < count; ++i) in[i] = static_cast<unsigned short>(first + i);
        const std::vector<unsigned short> out = RunStrip<unsigned short>(*buffer, in, count);
        for (unsigned i = 0; i < count; ++i) {
            const unsigned v = first + i;
            // For 1 ≤ v ≤ 32768 the product is 2v − v/32768, with v/32768 in (0, 1], so it
            // truncates to 2v − 1. For example, 32768 gives 65535. Above 32768 the value clamps.
            const unsigned expected = v == 0 ? 0 : (v <= 32768 ? 2 * v - 1 : 65535);
            // The closed form is checked against ReferenceExport16 for every v, so the two cannot
            // silently disagree.
            ASSERT_EQ(expected, ReferenceExport16(v)) << v;
            // Gray export writes the same value into all three channels.
            for (int c = 0; c < 3; ++c) ASSERT_EQ(Value(out[3 * i + c]), expected) << v;
        }
    }
}

// ---------------------------------------------------------------------------
// 16-bit import: x = w x 0.50000762939453125f, clamped to
// 0 ... 32768, rounded half up. The float products of the table, exactly:
//   w = 1 -> 0.50000763, 3 -> 1.5000229, 255 -> 127.50195, 257 -> 128.50195,
//   32767 -> 16383.75, 32769 -> 16384.75, 65533 -> 32767.0,
//   65534 -> 32767.5 (the product 32767.499985 rounds to this float),
//   65535 -> 32768.0.
// From 65408 on an even w's product rounds to a float half (65406 ->
// 32703.498 but 65408 -> 32704.5): the integer form must round those up.

TEST(ConvertBuffer, Import16Table) {
    struct Row {
        unsigned exchange;
        unsigned short host;
    };
    // Traces with half up: 2 gives 1.0000153 and so 1, 255 gives 127.50195 and so 128, and 65408
    // gives exactly 32704.5 and so 32705.
    const Row table[] = {{0, 0},         {1, 1},         {2, 1},         {3, 2},         {255, 128},
                         {256, 128},     {257, 129},     {32767, 16384}, {32768, 16384}, {32769, 16385},
                         {65406, 32703}, {65407, 32704}, {65408, 32705}, {65409, 32705}, {65533, 32767},
                         {65534, 32768}, {65535, 32768}};
    const size_t rows = sizeof table / sizeof table[0];
    auto buffer = MakeReady<CImport16>(EPixelFormat::RGB16, EPixelFormat::RGB16);
    std::vector<unsigned short> in;
    // Stored lays each exchange value out most significant byte first, as the import reads it.
    for (const Row& row : table) in.push_back(Stored(row.exchange));
    while (in.size() % 3) in.push_back(0);
    const std::vector<unsigned short> out = RunStrip<unsigned short>(*buffer, in, static_cast<uint32_t>(in.size() / 3));
    for (size_t i = 0; i < rows; ++i) {
        EXPECT_EQ(out[i], table[i].host) << "exchange " << table[i].exchange;
        // The reference is checked against the same table, so the exhaustive test below relies on
        // a reference the table has confirmed.
        EXPECT_EQ(ReferenceImport16(table[i].exchange), table[i].host) << "exchange " << table[i].exchange;
    }
}

TEST(ConvertBuffer, Import16AllValuesMatchTheReference) {
    auto buffer = MakeReady<CImport16>(EPixelFormat::RGB16, EPixelFormat::RGB16);
    // The strips hold 3000 samples, that is 1000 RGB16 pixels. The last one, from 63000, holds
    // 2536 values, and the rest of its vector stays zero.
    for (unsigned first = 0; first < 65536; first += 3000) {
        const unsigned count = first + 3000 <= 65536 ? 3000 : 65536 - first;  // samples
        std::vector<unsigned short> in(3000, 0);
        for (unsigned i = 0; i < count; ++i) in[i] = Stored(first + i);
        // Each strip converts a full 1000 pixels, but only the first count samples are compared.
        const std::vector<unsigned short> out = RunStrip<unsigned short>(*buffer, in, 1000);
        for (unsigned i = 0; i < count; ++i) ASSERT_EQ(out[i], ReferenceImport16(first + i)) << first + i;
    }
}

// Every host value 0 ... 32768 exported and imported unchanged comes back
// unchanged (with truncation, 32704 of them would come back lower).
TEST(ConvertBuffer, Host16RoundTripIsExact) {
    auto exporter = MakeReady<CExport16>(EPixelFormat::RGB16, EPixelFormat::RGB16);
    auto importer = MakeReady<CImport16>(EPixelFormat::RGB16, EPixelFormat::RGB16);
    unsigned checked = 0;
    unsigned roundedUp = 0;
    // Host values 0 to 32768 make 32769 values in strips of 3000 samples. The last strip, from
    // 30000, holds 2769.
    for (unsigned first = 0; first <= 32768; first += 3000) {
        const unsigned count = first + 3000 <= 32769 ? 3000 : 32769 - first;  // samples
        // (count + 2) / 3 rounds up to whole pixels. For example, 2769 samples give 923 pixels,
        // and the rest is zero padding.
        const uint32_t pixels = (count + 2) / 3;
        std::vector<unsigned short> host(3 * pixels, 0);
        for (unsigned i = 0; i < count; ++i) host[i] = static_cast<unsigned short>(first + i);
        const std::vector<unsigned short> exchange = RunStrip<unsigned short>(*exporter, host, pixels);
        // The exported samples go back unchanged into the import, as a host that leaves the file
        // alone would return them.
        const std::vector<unsigned short> back = RunStrip<unsigned short>(*importer, exchange, pixels);
        for (unsigned i = 0; i < count; ++i) {
            ASSERT_EQ(back[i], host[i]) << "host value " << host[i];
            // The import either keeps the whole part of x or rounds it up by
            // one; rounding up is what brings most values back.
            const unsigned whole = static_cast<unsigned>(ToFloat(Value(exchange[i]) * 0.50000762939453125));
            ASSERT_TRUE(back[i] == whole || back[i] == whole + 1) << "host value " << host[i];
            // For example, host 1 exports as 1, which imports as x = 0.50000763. Its whole part is
            // 0, and the result 1 is whole + 1.
            if (back[i] == whole + 1) ++roundedUp;
            ++checked;
        }
    }
    // 0 to 32768 inclusive is 32769 values.
    EXPECT_EQ(checked, 32769u);
    // 32769 − 32704 = 65 values come back without rounding up, so truncation alone would fail for
    // all the other 32704.
    EXPECT_EQ(roundedUp, 32704u);
}

// The same through the gray paths: replication on export, the unrounded mean
// of the three channels on import.
TEST(ConvertBuffer, Gray16RoundTripIsExact) {
    auto exporter = MakeReady<CExport16>(EPixelFormat::RGB16, EPixelFormat::Gray16);
    auto importer = MakeReady<CImport16>(EPixelFormat::Gray16, EPixelFormat::RGB16);
    for (unsigned first = 0; first <= 32768; first += 1000) {
        // 1000 gray pixels per strip. The last strip, from 32000, holds 769.
        const unsigned count = first + 1000 <= 32769 ? 1000 : 32769 - first;
        std::vector<unsigned short> host(count);
        for (unsigned i = 0; i < count; ++i) host[i] = static_cast<unsigned short>(first + i);
        const std::vector<unsigned short> exchange = RunStrip<unsigned short>(*exporter, host, count);
        // The exchange holds three equal channels per pixel, and the import's mean of them must
        // give the host value back.
        const std::vector<unsigned short> back = RunStrip<unsigned short>(*importer, exchange, count);
        ASSERT_EQ(back.size(), count);
        for (unsigned i = 0; i < count; ++i) ASSERT_EQ(back[i], host[i]) << "host value " << host[i];
    }
}

// ---------------------------------------------------------------------------
// 8-bit import: the most significant byte

TEST(ConvertBuffer, Import8Table) {
    auto buffer = MakeReady<CImport8>(EPixelFormat::RGB8, EPixelFormat::RGB16);
    // The three samples are 0x01FF, 0xFF00 and 0x8080. The import keeps the first byte of each: 1,
    // 255 and 128.
    const unsigned char bytes[6] = {0x01, 0xFF, 0xFF, 0x00, 0x80, 0x80};
    ASSERT_TRUE(buffer->SetSourcePixels(bytes, 6, 1));
    ASSERT_TRUE(buffer->Convert(1));
    const unsigned char* out = static_cast<const unsigned char*>(buffer->GetTargetBuffer());
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[2], 128);
}

TEST(ConvertBuffer, Import8AllValues) {
    auto buffer = MakeReady<CImport8>(EPixelFormat::RGB8, EPixelFormat::RGB16);
    for (unsigned first = 0; first < 65536; first += 3000) {
        const unsigned count = first + 3000 <= 65536 ? 3000 : 65536 - first;
        std::vector<unsigned short> in(3000, 0);
        for (unsigned i = 0; i < count; ++i) in[i] = Stored(first + i);
        const std::vector<unsigned char> out = RunStrip<unsigned char>(*buffer, in, 1000);
        // Shifting right by 8 keeps the most significant byte, so the less significant byte never
        // rounds the result up.
        for (unsigned i = 0; i < count; ++i) ASSERT_EQ(out[i], (first + i) >> 8) << first + i;
    }
}

TEST(ConvertBuffer, Host8RoundTripIsExact) {
    auto exporter = MakeReady<CExport8>(EPixelFormat::RGB16, EPixelFormat::RGB8);
    auto importer = MakeReady<CImport8>(EPixelFormat::RGB8, EPixelFormat::RGB16);
    std::vector<unsigned char> host(3 * 256);
    // i / 3 gives each pixel three equal channels, covering the values 0 to 255.
    for (unsigned i = 0; i < host.size(); ++i) host[i] = static_cast<unsigned char>(i / 3);
    const std::vector<unsigned short> exchange = RunStrip<unsigned short>(*exporter, host, 256);
    const std::vector<unsigned char> back = RunStrip<unsigned char>(*importer, exchange, 256);
    // v × 257 has v as its most significant byte, so taking that byte gives v back exactly.
    EXPECT_EQ(back, host);

    auto grayExporter = MakeReady<CExport8>(EPixelFormat::RGB16, EPixelFormat::Gray8);
    auto grayImporter = MakeReady<CImport8>(EPixelFormat::Gray8, EPixelFormat::RGB16);
    std::vector<unsigned char> gray(256);
    for (unsigned i = 0; i < 256; ++i) gray[i] = static_cast<unsigned char>(i);
    const std::vector<unsigned short> grayExchange = RunStrip<unsigned short>(*grayExporter, gray, 256);
    // The exported pixel has three equal channels whose most significant byte is v, so their mean
    // gives v back.
    EXPECT_EQ(RunStrip<unsigned char>(*grayImporter, grayExchange, 256), gray);
}

// ---------------------------------------------------------------------------
// Gray export: replication into the three channels

TEST(ConvertBuffer, GrayExportWritesEverySampleIntoThreeChannels) {
    auto export8 = MakeReady<CExport8>(EPixelFormat::RGB16, EPixelFormat::Gray8);
    const std::vector<unsigned short> out8 = RunStrip<unsigned short>(*export8, std::vector<unsigned char>{0, 1, 200}, 3);
    // Gray 200 becomes 200 × 257 = 51400 in each channel.
    const unsigned expected8[3] = {0, 257, 200 * 257};
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(Value(out8[3 * p + c]), expected8[p]);

    auto export16 = MakeReady<CExport16>(EPixelFormat::RGB16, EPixelFormat::Gray16);
    const std::vector<unsigned short> out16 =
        RunStrip<unsigned short>(*export16, std::vector<unsigned short>{2, 16384, 32768, 50000}, 4);
    // 2 gives 3 and 16384 gives 32767. 32768 and 50000 both clamp to 65535.
    const unsigned expected16[4] = {3, 32767, 65535, 65535};
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(Value(out16[3 * p + c]), expected16[p]);

    auto export32 = MakeReady<CExport32>(EPixelFormat::RGB32, EPixelFormat::Gray32);
    const std::vector<float> in32 = {0.25f, -3.5f, 7.0f};
    const std::vector<float> out32 = RunStrip<float>(*export32, in32, 3);
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(std::memcmp(&out32[3 * p + c], &in32[p], 4), 0);
}

// ---------------------------------------------------------------------------
// Gray import: the mean of the three channels, rounded once

TEST(ConvertBuffer, GrayImport8Examples) {
    struct Row {
        unsigned char r, g, b, gray;
    };
    // Rounded means: (0 + 0 + 1) / 3 = 0.33 gives 0, (0 + 0 + 2) / 3 = 0.67 gives 1, (1 + 2 + 2) /
    // 3 = 1.67 gives 2, and (10 + 20 + 30) / 3 = 20.
    const Row table[] = {{255, 255, 255, 255}, {0, 0, 1, 0},  {0, 1, 1, 1},   {0, 0, 2, 1},
                         {10, 20, 30, 20},     {0, 0, 0, 0},  {1, 2, 2, 2},   {100, 101, 101, 101}};
    const uint32_t rows = sizeof table / sizeof table[0];
    auto buffer = MakeReady<CImport8>(EPixelFormat::Gray8, EPixelFormat::RGB16);
    std::vector<unsigned char> bytes;
    for (const Row& row : table)
        for (unsigned char msb : {row.r, row.g, row.b}) {
            bytes.push_back(msb);
            bytes.push_back(0xFF);  // the less significant byte is ignored
        }
    // Each RGB16 pixel is 6 bytes, so the 8 rows make 48 bytes.
    ASSERT_TRUE(buffer->SetSourcePixels(bytes.data(), static_cast<uint32_t>(bytes.size()), rows));
    ASSERT_TRUE(buffer->Convert(rows));
    const unsigned char* out = static_cast<const unsigned char*>(buffer->GetTargetBuffer());
    for (uint32_t i = 0; i < rows; ++i)
        EXPECT_EQ(out[i], table[i].gray) << int(table[i].r) << " " << int(table[i].g) << " " << int(table[i].b);
}

TEST(ConvertBuffer, GrayImport16Examples) {
    struct Row {
        unsigned r, g, b;
        unsigned short gray;
    };
    // The summands are the unrounded x = w x 0.50000762939453125f; the mean
    // is rounded once, half away from zero.
    const Row table[] = {
        {65535, 65535, 65535, 32768},  // x = 32768 each
        {0, 0, 0, 0},
        {1, 1, 1, 1},        // mean 0.50000763 -> 1
        {1, 0, 0, 0},        // mean 0.1667 -> 0
        {1, 1, 0, 0},        // mean 0.3333 -> 0 (a per-channel round first would give 1)
        {2, 2, 3, 1},        // mean 1.1667 -> 1
        {3, 3, 3, 2},        // x = 1.50002 -> 2
        {65534, 65534, 65533, 32767},  // (32767.5 + 32767.5 + 32767.0) / 3 = 32767.33 -> 32767
        {0, 65535, 65535, 21845},      // 65536 / 3 = 21845.33 -> 21845
    };
    const uint32_t rows = sizeof table / sizeof table[0];
    auto buffer = MakeReady<CImport16>(EPixelFormat::Gray16, EPixelFormat::RGB16);
    std::vector<unsigned short> in;
    for (const Row& row : table)
        for (unsigned w : {row.r, row.g, row.b}) in.push_back(Stored(w));
    const std::vector<unsigned short> out = RunStrip<unsigned short>(*buffer, in, rows);
    // The import gives one sample per pixel: the three channels become a single gray value.
    ASSERT_EQ(out.size(), rows);
    for (uint32_t i = 0; i < rows; ++i)
        EXPECT_EQ(out[i], table[i].gray) << table[i].r << " " << table[i].g << " " << table[i].b;
}

// A gray float pixel's mean as the import takes it: the channels summed in
// order in double, divided by 3 in double, rounded to float once. Nothing is
// clamped.
float ReferenceGrayMean(float r, float g, float b) {
    // volatile keeps each step in double and stops the compiler from fusing or reordering the sum,
    // so the reference matches the documented order.
    volatile double sum = static_cast<double>(r) + static_cast<double>(g);
    sum = sum + static_cast<double>(b);
    volatile double mean = sum / 3.0;
    return ToFloat(mean);
}

// Comparing bits tells -0.0f from 0.0f, which == treats as equal.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct GrayFloatCase {
    float r, g, b;
};

// Runs the cases through a reduction buffer; the one-channel results.
std::vector<float> ReduceFloats(IConvertBuffer& buffer, const std::vector<GrayFloatCase>& cases) {
    std::vector<float> in;
    // Each case is one RGB pixel of three channels.
    for (const GrayFloatCase& c : cases) in.insert(in.end(), {c.r, c.g, c.b});
    return RunStrip<float>(buffer, in, static_cast<uint32_t>(cases.size()));
}

TEST(ConvertBuffer, GrayImportFloatIsTheUnclampedMean) {
    const std::vector<GrayFloatCase> cases = {
        {0.5f, 1.0f, 3.0f},     // 1.5: above 1.0
        {-1.0f, -2.0f, 0.5f},   // below 0.0
        {0.25f, 0.5f, 0.75f},   //
        {0.0f, 0.0f, 0.0f},     //
        {-0.1f, 0.0f, 0.1f},    // about 0, either side
        {1e30f, 1e30f, 1e30f},  //
        {-1e30f, 2.0f, 3.0f},   //
        {65535.0f, 0.0f, 0.0f}, //
        {1e-40f, 2e-40f, 0.0f}, // subnormal
    };
    auto importer = MakeReady<CImport32>(EPixelFormat::Gray32, EPixelFormat::RGB32);
    const std::vector<float> out = ReduceFloats(*importer, cases);
    ASSERT_EQ(out.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const GrayFloatCase& c = cases[i];
        EXPECT_TRUE(SameBits(out[i], ReferenceGrayMean(c.r, c.g, c.b)))
            << c.r << " " << c.g << " " << c.b << " gave " << out[i];
    }
    // (0.5 + 1 + 3) / 3 = 1.5 exactly, and it is not clamped to 1.0.
    EXPECT_EQ(out[0], 1.5f);
    // (-1 − 2 + 0.5) / 3 = -0.833, which is not clamped to 0.
    EXPECT_LT(out[1], -0.8f);
}

// A gray document sent out and back unchanged (three equal channels).
std::vector<float> GrayFloatRoundTrip(const std::vector<float>& document) {
    auto exporter = MakeReady<CExport32>(EPixelFormat::RGB32, EPixelFormat::Gray32);
    auto importer = MakeReady<CImport32>(EPixelFormat::Gray32, EPixelFormat::RGB32);
    std::vector<float> back;
    // Strips of at most 1000 pixels, the buffers' capacity. The last strip holds whatever remains.
    for (size_t first = 0; first < document.size(); first += 1000) {
        const std::vector<float> strip(document.begin() + first,
                                       document.begin() + std::min(document.size(), first + 1000));
        const uint32_t pixels = static_cast<uint32_t>(strip.size());
        // The export copies each value into three channels, and the import averages them back into
        // one.
        const std::vector<float> out = RunStrip<float>(*importer, RunStrip<float>(*exporter, strip, pixels), pixels);
        back.insert(back.end(), out.begin(), out.end());
    }
    return back;
}

// The mean of three equal channels is the document's own value, bit for bit:
// a float sum times a float third gave 0.1 back as 0.100000009 and every
// value above about 1.13e38 as infinity.
TEST(ConvertBuffer, GrayFloatDocumentValuesComeBack) {
    const float max = std::numeric_limits<float>::max();
    const float values[] = {
        0.1f, 1.0f / 3.0f, 0.7f,           // one unit off through a float third
        2e38f, 3e38f, max, -max,            // the float sum overflowed
        std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
        -0.0f, 0.0f,                        // the sign of zero survives
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        1.5f, -0.25f, 3.0f, -2.0f, 100.0f, 1e6f, 0.5f, 1.0f,
    };
    const std::vector<float> document(std::begin(values), std::end(values));
    const std::vector<float> back = GrayFloatRoundTrip(document);
    ASSERT_EQ(back.size(), document.size());
    // Bits are compared, so a zero that came back with the wrong sign is caught.
    for (size_t i = 0; i < document.size(); ++i)
        EXPECT_TRUE(SameBits(back[i], document[i])) << document[i] << " came back as " << back[i];
    // NaN is checked on its own with isnan, because its bits need not survive the round trip.
    const std::vector<float> nan = GrayFloatRoundTrip({std::numeric_limits<float>::quiet_NaN()});
    ASSERT_EQ(nan.size(), 1u);
    EXPECT_TRUE(std::isnan(nan[0]));
}

// Every finite float, by pseudo-random bit patterns over all exponents.
TEST(ConvertBuffer, GrayFloatRandomFiniteValuesComeBackBitForBit) {
    std::vector<float> document;
    uint32_t state = 12345u;
    while (document.size() < 200000) {
        // Each state's 32 bits are reused as a float's bits. The fixed seed makes every run test
        // the same 200000 values.
        state = state * 1664525u + 1013904223u;
        float value;
        std::memcpy(&value, &state, sizeof value);
        // NaN and infinity patterns are skipped, so only finite values enter the document.
        if (std::isfinite(value)) document.push_back(value);
    }
    const std::vector<float> back = GrayFloatRoundTrip(document);
    ASSERT_EQ(back.size(), document.size());
    size_t differing = 0;
    for (size_t i = 0; i < document.size(); ++i)
        if (!SameBits(back[i], document[i]) && ++differing <= 5) ADD_FAILURE() << document[i] << " came back as " << back[i];
    EXPECT_EQ(differing, 0u);
}

// NaN and infinities are not clamped away: they come through as the
// arithmetic makes them; a sum too large for a float is not infinite, the
// mean of finite values is.
TEST(ConvertBuffer, GrayImportFloatKeepsNonFiniteValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    struct Row {
        GrayFloatCase in;
        int kind;  // FP_NAN or FP_INFINITE
        bool negative;
    };
    // inf plus -inf gives NaN. Three maximal floats sum to a finite double whose third is the
    // maximum again. (-big − big) / 3 stays finite and negative.
    const Row table[] = {
        {{nan, 0.5f, 0.5f}, FP_NAN, false},   {{0.5f, 0.5f, nan}, FP_NAN, false},
        {{inf, 1.0f, 1.0f}, FP_INFINITE, false}, {{-inf, 0.0f, 0.0f}, FP_INFINITE, true},
        {{inf, -inf, 0.0f}, FP_NAN, false},   {{big, big, big}, FP_NORMAL, false},
        {{-big, -big, 0.0f}, FP_NORMAL, true},
    };
    std::vector<GrayFloatCase> cases;
    for (const Row& row : table) cases.push_back(row.in);
    auto importer = MakeReady<CImport32>(EPixelFormat::Gray32, EPixelFormat::RGB32);
    const std::vector<float> out = ReduceFloats(*importer, cases);
    ASSERT_EQ(out.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(std::fpclassify(out[i]), table[i].kind) << "row " << i << " gave " << out[i];
        // A NaN's sign is not checked; every other row must have the expected sign.
        if (table[i].kind != FP_NAN) {
            EXPECT_EQ(std::signbit(out[i]), table[i].negative) << "row " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Floats pass unchanged, RGB both ways

TEST(ConvertBuffer, RgbFloatsPassUnchangedBothWays) {
    const std::vector<float> in = {3.0f,   -0.25f, 0.5f, 0.0f, 1.0f, 1e30f, -0.0f, 65535.0f, 1e-40f,
                                   std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity()};
    auto exporter = MakeReady<CExport32>(EPixelFormat::RGB32, EPixelFormat::RGB32);
    auto importer = MakeReady<CImport32>(EPixelFormat::RGB32, EPixelFormat::RGB32);
    // 12 floats make 4 RGB pixels. Each direction is run on the same input.
    const std::vector<float> exported = RunStrip<float>(*exporter, in, 4);
    const std::vector<float> imported = RunStrip<float>(*importer, in, 4);
    ASSERT_EQ(exported.size(), in.size());
    ASSERT_EQ(imported.size(), in.size());
    EXPECT_EQ(std::memcmp(exported.data(), in.data(), in.size() * 4), 0);
    EXPECT_EQ(std::memcmp(imported.data(), in.data(), in.size() * 4), 0);
    // Bytes in memory order: 3.0f is 0x40400000, least significant byte first.
    const unsigned char* bytes = static_cast<const unsigned char*>(exporter->GetTargetBuffer());
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0x40);
    EXPECT_EQ(bytes[3], 0x40);
}

// ---------------------------------------------------------------------------
// Whole strips: pixel and channel order

TEST(ConvertBuffer, FullStripKeepsPixelAndChannelOrder) {
    auto buffer = MakeReady<CExport8>(EPixelFormat::RGB16, EPixelFormat::RGB8);
    std::vector<unsigned char> in(3000);
    // The pattern varies within and across pixels, so a swapped channel or pixel would show.
    for (unsigned i = 0; i < 3000; ++i) in[i] = static_cast<unsigned char>((i * 7 + i / 3) & 0xFF);
    const std::vector<unsigned short> out = RunStrip<unsigned short>(*buffer, in, 1000);
    ASSERT_EQ(out.size(), 3000u);
    // Each sample stays in its place, multiplied by 257.
    for (unsigned i = 0; i < 3000; ++i) ASSERT_EQ(Value(out[i]), in[i] * 257u) << i;
}

TEST(ConvertBuffer, ConvertTouchesOnlyTheFirstPixels) {
    auto buffer = MakeReady<CImport8>(EPixelFormat::RGB8, EPixelFormat::RGB16);
    // Every exchange sample is 0x4200, whose most significant byte is 0x42.
    std::vector<unsigned short> in(3000, Stored(0x4200));
    ASSERT_TRUE(buffer->SetSourcePixels(in.data(), 6000, 1000));
    // Only 2 pixels, that is 6 samples, are converted. The rest of the target keeps the zeros it
    // had.
    ASSERT_TRUE(buffer->Convert(2));
    const unsigned char* out = static_cast<const unsigned char*>(buffer->GetTargetBuffer());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], 0x42);
    for (int i = 6; i < 3000; ++i) ASSERT_EQ(out[i], 0) << i;
}

// A refused pixel count is refused before a sample moves, on every path.
template <typename TBuffer>
void ExpectRefusedConvertChangesNothing(EPixelFormat targetFormat, EPixelFormat sourceFormat) {
    SCOPED_TRACE(testing::Message() << "target " << targetFormat << ", source " << sourceFormat);
    auto buffer = MakeReady<TBuffer>(targetFormat, sourceFormat);
    std::vector<unsigned char> in(buffer->GetSourceBufferSize());
    // i × 29 + 3 gives varied bytes, so Convert(1000) is sure to change the target.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<unsigned char>(i * 29u + 3u);
    ASSERT_TRUE(buffer->SetSourcePixels(in.data(), static_cast<uint32_t>(in.size()), 1000));
    const unsigned char* out = static_cast<const unsigned char*>(buffer->GetTargetBuffer());
    const std::vector<unsigned char> before(out, out + buffer->GetTargetBufferSize());
    // The refused counts are 0, one past the capacity, and the largest uint32_t, whose product
    // with any pixel size of 2 or more wraps around in 32-bit arithmetic.
    const uint32_t refused[] = {0, 1001, 0xFFFFFFFFu};
    for (uint32_t pixels : refused) EXPECT_THROW(buffer->Convert(pixels), EError) << pixels;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), out));
    ASSERT_TRUE(buffer->Convert(1000));
    // A real Convert does change the target, so the unchanged check above is not vacuous.
    EXPECT_FALSE(std::equal(before.begin(), before.end(), out));
}

TEST(ConvertBuffer, RefusedConvertChangesNothing) {
    ExpectRefusedConvertChangesNothing<CExport8>(EPixelFormat::RGB16, EPixelFormat::RGB8);
    ExpectRefusedConvertChangesNothing<CExport8>(EPixelFormat::RGB16, EPixelFormat::Gray8);
    ExpectRefusedConvertChangesNothing<CExport16>(EPixelFormat::RGB16, EPixelFormat::RGB16);
    ExpectRefusedConvertChangesNothing<CExport32>(EPixelFormat::RGB32, EPixelFormat::Gray32);
    ExpectRefusedConvertChangesNothing<CImport8>(EPixelFormat::Gray8, EPixelFormat::RGB16);
    ExpectRefusedConvertChangesNothing<CImport16>(EPixelFormat::RGB16, EPixelFormat::RGB16);
    ExpectRefusedConvertChangesNothing<CImport32>(EPixelFormat::RGB32, EPixelFormat::RGB32);
}

// The import converts straight into the host's row. It must give exactly
// Convert's bytes, wherever the row starts (a host row need not start on a
// sample boundary), write nothing past the strip, and refuse a row too short
// for the strip, or a refused pixel count, before a byte moves.
template <typename TBuffer>
void ExpectConvertIntoMatchesConvert(EPixelFormat targetFormat, EPixelFormat sourceFormat) {
    SCOPED_TRACE(testing::Message() << "target " << targetFormat << ", source " << sourceFormat);
    auto buffer = MakeReady<TBuffer>(targetFormat, sourceFormat);
    std::vector<unsigned char> in(buffer->GetSourceBufferSize());
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<unsigned char>(i * 29u + 3u);
    ASSERT_TRUE(buffer->SetSourcePixels(in.data(), static_cast<uint32_t>(in.size()), 1000));
    // 999 rather than 1000 pixels, so writing the full capacity would show up in the guard bytes
    // after the row.
    const uint32_t pixels = 999;
    const uint32_t bytes = pixels * buffer->GetTargetPixelSize();
    ASSERT_TRUE(buffer->Convert(pixels));
    const unsigned char* converted = static_cast<const unsigned char*>(buffer->GetTargetBuffer());
    const std::vector<unsigned char> expected(converted, converted + bytes);
    const unsigned char guard = 0xC3;
    // Offsets 0 to 3 start the row off any 2-byte or 4-byte sample boundary.
    for (size_t offset : {size_t(0), size_t(1), size_t(2), size_t(3)}) {
        SCOPED_TRACE(testing::Message() << "row at offset " << offset);
        // 16 guard bytes on each side of the row catch any write outside it.
        std::vector<unsigned char> host(16 + bytes + 16, guard);
        unsigned char* row = host.data() + 16 + offset;
        // A row one byte too short returns false.
        EXPECT_FALSE(buffer->ConvertInto(row, bytes - 1, pixels));
        EXPECT_THROW(buffer->ConvertInto(row, bytes, 0), EError);
        EXPECT_THROW(buffer->ConvertInto(row, bytes, 1001), EError);
        // None of the three refused calls touched a single byte, row or guards.
        ASSERT_TRUE(std::all_of(host.begin(), host.end(), [&](unsigned char b) { return b == guard; }));
        ASSERT_TRUE(buffer->ConvertInto(row, bytes, pixels));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), row));
        EXPECT_TRUE(std::all_of(host.begin(), host.begin() + 16 + offset, [&](unsigned char b) { return b == guard; }));
        // Nothing was written past the 999 pixels' bytes.
        EXPECT_TRUE(std::all_of(row + bytes, host.data() + host.size(), [&](unsigned char b) { return b == guard; }));
    }
}

TEST(ConvertBuffer, ConvertIntoTheHostRowMatchesConvert) {
    ExpectConvertIntoMatchesConvert<CImport8>(EPixelFormat::RGB8, EPixelFormat::RGB16);
    ExpectConvertIntoMatchesConvert<CImport8>(EPixelFormat::Gray8, EPixelFormat::RGB16);
    ExpectConvertIntoMatchesConvert<CImport16>(EPixelFormat::RGB16, EPixelFormat::RGB16);
    ExpectConvertIntoMatchesConvert<CImport16>(EPixelFormat::Gray16, EPixelFormat::RGB16);
    ExpectConvertIntoMatchesConvert<CImport32>(EPixelFormat::RGB32, EPixelFormat::RGB32);
    ExpectConvertIntoMatchesConvert<CImport32>(EPixelFormat::Gray32, EPixelFormat::RGB32);
}

// The exchange side is RGB: an export never reduces to one channel and an
// import never replicates one. Asked to, a buffer converts nothing rather
// than inventing samples.
TEST(ConvertBuffer, TheExchangeSideIsAlwaysRgb) {
    const unsigned char rgb8[3] = {0, 0, 255};
    auto exportToGray = MakeReady<CExport8>(EPixelFormat::Gray16, EPixelFormat::RGB8);
    ASSERT_TRUE(exportToGray->SetSourcePixels(rgb8, sizeof rgb8, 1));
    // An export whose target is Gray16 converts nothing and reports false.
    EXPECT_FALSE(exportToGray->Convert(1));
    const unsigned short gray16[1] = {0x1234};
    auto importFromGray = MakeReady<CImport16>(EPixelFormat::RGB16, EPixelFormat::Gray16);
    ASSERT_TRUE(importFromGray->SetSourcePixels(gray16, sizeof gray16, 1));
    EXPECT_FALSE(importFromGray->Convert(1));
    unsigned short row[3] = {7, 7, 7};
    // ConvertInto refuses the same pair and leaves the host row alone.
    EXPECT_FALSE(importFromGray->ConvertInto(row, sizeof row, 1));
    EXPECT_EQ(row[0], 7);
}

// ---------------------------------------------------------------------------
// Headers and the factories

TEST(ConvertBuffer, HeadersOfBothSides) {
    auto exporter = MakeReady<CExport8>(EPixelFormat::RGB16, EPixelFormat::RGB8);
    // The header calls take the height first and the width second: (480, 640) gives a width of 640
    // and a height of 480.
    const CImageHeader target = exporter->GetTargetHeader(480, 640);
    EXPECT_EQ(target.magic, "P6");
    EXPECT_EQ(target.width, 640u);
    EXPECT_EQ(target.height, 480u);
    // The target header of the 16-bit exchange side carries 65535, and the 8-bit host side below
    // carries 255.
    EXPECT_EQ(target.maxValue, 65535);
    const CImageHeader source = exporter->GetSourceHeader(480, 640);
    EXPECT_EQ(source.magic, "P6");
    EXPECT_EQ(source.maxValue, 255);

    auto importer = Make<CImport32>(EPixelFormat::Gray32, EPixelFormat::RGB32);  // works before Initialize
    const CImageHeader pf = importer->GetSourceHeader(2, 3);
    EXPECT_EQ(pf.magic, "PF");
    EXPECT_EQ(pf.width, 3u);
    EXPECT_EQ(pf.height, 2u);
    // The float header carries -1 where the integer headers carry the largest sample value.
    EXPECT_EQ(pf.maxValue, -1);
}

TEST(ConvertBuffer, CreateExportBufferPerFormat) {
    struct Row {
        EPixelFormat document;
        uint32_t sourcePixel, targetPixel;
        const char* magic;
    };
    // The export target is always the RGB exchange: 6 bytes for 8-bit and 16-bit documents and 12
    // for float. The source follows the document's format.
    const Row table[] = {{EPixelFormat::RGB8, 3, 6, "P6"},  {EPixelFormat::RGB16, 6, 6, "P6"},   {EPixelFormat::RGB32, 12, 12, "PF"},
                         {EPixelFormat::Gray8, 1, 6, "P6"}, {EPixelFormat::Gray16, 2, 6, "P6"}, {EPixelFormat::Gray32, 4, 12, "PF"}};
    for (const Row& row : table) {
        std::unique_ptr<IConvertBuffer> buffer(CreateExportBuffer(row.document));
        ASSERT_NE(buffer, nullptr) << row.document;
        // The factory returns a buffer that is not yet initialized, so its sizes are still 0.
        EXPECT_EQ(buffer->GetSourcePixelSize(), 0u);  // not yet initialized
        ASSERT_TRUE(buffer->Initialize());
        EXPECT_EQ(buffer->GetMaxPixels(), 1000u);
        EXPECT_EQ(buffer->GetSourcePixelSize(), row.sourcePixel) << row.document;
        EXPECT_EQ(buffer->GetTargetPixelSize(), row.targetPixel) << row.document;
        EXPECT_EQ(buffer->GetTargetChannels(), 3u);
        const CImageHeader header = buffer->GetTargetHeader(2, 3);
        EXPECT_EQ(header.magic, row.magic);
        EXPECT_EQ(header.maxValue, std::string(row.magic) == "P6" ? 65535 : -1);
    }
    // None and unknown codes give nullptr rather than throwing, unlike GetChannelCount(None).
    EXPECT_EQ(CreateExportBuffer(EPixelFormat::None), nullptr);
    EXPECT_EQ(CreateExportBuffer(static_cast<EPixelFormat>(7)), nullptr);
    EXPECT_EQ(CreateExportBuffer(static_cast<EPixelFormat>(-1)), nullptr);
}

TEST(ConvertBuffer, CreateImportBufferPerFormat) {
    struct Row {
        EPixelFormat document;
        uint32_t sourcePixel, targetPixel;
        const char* magic;
    };
    // The import source is always the RGB exchange, 6 or 12 bytes, and the target follows the
    // document's format.
    const Row table[] = {{EPixelFormat::RGB8, 6, 3, "P6"},  {EPixelFormat::RGB16, 6, 6, "P6"},  {EPixelFormat::RGB32, 12, 12, "PF"},
                         {EPixelFormat::Gray8, 6, 1, "P6"}, {EPixelFormat::Gray16, 6, 2, "P6"}, {EPixelFormat::Gray32, 12, 4, "PF"}};
    for (const Row& row : table) {
        std::unique_ptr<IConvertBuffer> buffer(CreateImportBuffer(row.document));
        ASSERT_NE(buffer, nullptr) << row.document;
        ASSERT_TRUE(buffer->Initialize());
        EXPECT_EQ(buffer->GetMaxPixels(), 1000u);
        EXPECT_EQ(buffer->GetSourcePixelSize(), row.sourcePixel) << row.document;
        EXPECT_EQ(buffer->GetTargetPixelSize(), row.targetPixel) << row.document;
        EXPECT_EQ(buffer->GetSourceChannels(), 3u);
        const CImageHeader header = buffer->GetSourceHeader(2, 3);
        EXPECT_EQ(header.magic, row.magic);
        EXPECT_EQ(header.maxValue, std::string(row.magic) == "P6" ? 65535 : -1);
    }
    EXPECT_EQ(CreateImportBuffer(EPixelFormat::None), nullptr);
    EXPECT_EQ(CreateImportBuffer(static_cast<EPixelFormat>(7)), nullptr);
}

// The factories' buffers convert like the instantiations they are.
TEST(ConvertBuffer, FactoryBuffersConvert) {
    std::unique_ptr<IConvertBuffer> exporter(CreateExportBuffer(EPixelFormat::Gray16));
    std::unique_ptr<IConvertBuffer> importer(CreateImportBuffer(EPixelFormat::Gray16));
    ASSERT_TRUE(exporter->Initialize());
    ASSERT_TRUE(importer->Initialize());
    const std::vector<unsigned short> host = {0, 1, 2, 12345, 32768};
    const std::vector<unsigned short> exchange = RunStrip<unsigned short>(*exporter, host, 5);
    EXPECT_EQ(Value(exchange[0]), 0u);
    // Index 3 is pixel 1's first channel: host 1 gives 1. Index 6 is host 2, giving 3, and index
    // 14 is pixel 4's last channel, where 32768 gives 65535.
    EXPECT_EQ(Value(exchange[3]), 1u);  // pixel 1, three equal channels
    EXPECT_EQ(Value(exchange[6]), 3u);
    EXPECT_EQ(Value(exchange[14]), 65535u);
    // The gray round trip gives all five host values back exactly.
    EXPECT_EQ(RunStrip<unsigned short>(*importer, exchange, 5), host);
}

}  // namespace
