// Images in the host's six sample formats, held in memory or computed on
// the fly, and the comparison and hashing helpers the tests use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hostsim {

// The host's document formats. Samples are native host values: 8-bit
// 0..255, 16-bit 0..32768, 32-bit float (nominally 0..1).
enum class Format { RGB8 = 1, RGB16, RGB32, Gray8, Gray16, Gray32 };

int ColorPlanes(Format format);       // 3 or 1
int BytesPerSample(Format format);    // 1, 2 or 4
int Depth(Format format);             // 8, 16 or 32
int16_t ImageMode(Format format);     // RGB 3/11/16, gray 1/10/17
double MaxSample(Format format);      // 255, 32768 or 1.0
const char* FormatName(Format format);  // "rgb8" ... "gray32"
bool ParseFormat(const std::string& name, Format* format);

// Document shape: format, size and an optional transparency plane, which
// follows the color planes in every pixel.
struct Shape {
    Format format = Format::RGB8;
    int32_t width = 0;
    int32_t height = 0;
    bool transparency = false;

    int Planes() const { return ColorPlanes(format) + (transparency ? 1 : 0); }
    int PixelBytes() const { return Planes() * BytesPerSample(format); }
    size_t RowBytes() const { return size_t(width) * size_t(PixelBytes()); }
};

// A sample value for pixel (x, y), plane p, in native host units; integer
// formats round and clamp it.
using SampleFunction = std::function<double(int32_t x, int32_t y, int plane)>;

// Writes count pixels of row y starting at column x, all planes interleaved,
// native samples, into dst.
using RowFunction = std::function<void(int32_t y, int32_t x, int32_t count, void* dst)>;

// An image held in memory with interleaved planes and unpadded rows.
class Image {
public:
    Image() = default;
    explicit Image(const Shape& shape);  // all samples zero
    static Image Make(Format format, int32_t width, int32_t height, const SampleFunction& fn = {},
                      bool transparency = false);
    static Image Make(const Shape& shape, const SampleFunction& fn);

    bool Empty() const { return pixels_.empty(); }
    const Shape& GetShape() const { return shape_; }
    Format GetFormat() const { return shape_.format; }
    int32_t Width() const { return shape_.width; }
    int32_t Height() const { return shape_.height; }
    int Planes() const { return shape_.Planes(); }
    bool HasTransparency() const { return shape_.transparency; }

    uint8_t* Row(int32_t y) { return pixels_.data() + size_t(y) * shape_.RowBytes(); }
    const uint8_t* Row(int32_t y) const { return pixels_.data() + size_t(y) * shape_.RowBytes(); }
    uint8_t* Pixel(int32_t x, int32_t y) { return Row(y) + size_t(x) * shape_.PixelBytes(); }
    const uint8_t* Pixel(int32_t x, int32_t y) const { return Row(y) + size_t(x) * shape_.PixelBytes(); }
    std::vector<uint8_t>& Bytes() { return pixels_; }
    const std::vector<uint8_t>& Bytes() const { return pixels_; }

    double Sample(int32_t x, int32_t y, int plane) const;
    void SetSample(int32_t x, int32_t y, int plane, double value);

    // The same picture in another format: samples scaled through 0..1 (float
    // kept as is), gray taken as the mean of R, G and B, RGB from gray by
    // repetition. Transparency is kept, added opaque, or dropped as asked.
    Image Convert(Format format, bool transparency) const;
    Image Convert(Format format) const { return Convert(format, shape_.transparency); }

    // Pixels [x, x+count) of row y, all planes; usable as a RowFunction.
    void ReadRow(int32_t y, int32_t x, int32_t count, void* dst) const;

private:
    Shape shape_;
    std::vector<uint8_t> pixels_;
};

// Reads or writes one native sample of the given format.
double LoadSample(Format format, const uint8_t* at);
void StoreSample(Format format, uint8_t* at, double value);

// An image whose pixels are computed when the host reads them, so documents
// of any size need no image-sized memory.
struct ComputedImage {
    Shape shape;
    RowFunction row;

    static ComputedImage FromSamples(const Shape& shape, const SampleFunction& fn);
    static ComputedImage FromImage(const Image& image);  // keeps a copy
};

struct Difference {
    bool same = true;
    std::string reason;       // why not, for test messages
    uint64_t differing = 0;   // samples that differ by more than the tolerance
    double maxDifference = 0;
    int32_t x = -1, y = -1;   // first differing sample
    int plane = -1;
};

// Compares shape and samples; tolerance in native units.
Difference Compare(const Image& a, const Image& b, double tolerance = 0);

// FNV-1a, 64 bits; seed chains calls.
const uint64_t kHashSeed = 14695981039346656037ull;
uint64_t HashBytes(const void* data, size_t size, uint64_t seed = kHashSeed);

}  // namespace hostsim
