/*
 * Format arithmetic, sample encoding and the in-memory and computed image types built on them.
 * Every sample read or write goes through LoadSample and StoreSample, which branch only on bytes
 * per sample: 8-bit values are clamped and rounded, 16-bit values are clamped to 0..32768, and
 * floats are stored unclamped. Image keeps its pixels interleaved in one vector whose rows are
 * RowBytes apart, and Make, Convert and Compare walk it through Sample and SetSample.
 * ComputedImage wraps a sample function, or a shared copy of an Image, as a row reader, and
 * HashBytes stands apart from the rest.
 */
#include "tools/hostsim/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace hostsim {

int ColorPlanes(Format format) {
    // Only the three RGB formats have three color planes; every gray format, and any other value,
    // gives one.
    return format == Format::RGB8 || format == Format::RGB16 || format == Format::RGB32 ? 3 : 1;
}

int BytesPerSample(Format format) {
    // The default branch covers RGB32 and Gray32, so any value outside the six named ones is also
    // treated as a 4-byte float.
    switch (format) {
        case Format::RGB8:
        case Format::Gray8:
            return 1;
        case Format::RGB16:
        case Format::Gray16:
            return 2;
        default:
            return 4;
    }
}

int Depth(Format format) { return BytesPerSample(format) * 8; }

int16_t ImageMode(Format format) {
    switch (format) {
        case Format::RGB8: return 3;
        case Format::RGB16: return 11;
        case Format::RGB32: return 16;
        case Format::Gray8: return 1;
        case Format::Gray16: return 10;
        case Format::Gray32: return 17;
    }
    // Reached only for a value outside the six enumerators.
    return 0;
}

double MaxSample(Format format) {
    // This is keyed on the sample width, so float formats report 1.0 as their full scale; Convert
    // divides and multiplies by these values.
    switch (BytesPerSample(format)) {
        case 1: return 255.0;
        case 2: return 32768.0;
        default: return 1.0;
    }
}

const char* FormatName(Format format) {
    switch (format) {
        case Format::RGB8: return "rgb8";
        case Format::RGB16: return "rgb16";
        case Format::RGB32: return "rgb32";
        case Format::Gray8: return "gray8";
        case Format::Gray16: return "gray16";
        case Format::Gray32: return "gray32";
    }
    return "?";
}

bool ParseFormat(const std::string& name, Format* format) {
    // The match against FormatName is exact and case-sensitive; when nothing matches, *format is
    // left untouched.
    for (Format f : {Format::RGB8, Format::RGB16, Format::RGB32, Format::Gray8, Format::Gray16, Format::Gray32}) {
        if (name == FormatName(f)) {
            *format = f;
            return true;
        }
    }
    return false;
}

double LoadSample(Format format, const uint8_t* at) {
    // Samples are copied with memcpy rather than dereferenced as wider types, so at needs no
    // alignment; bytes are read in the machine's order.
    switch (BytesPerSample(format)) {
        case 1:
            return *at;
        case 2: {
            uint16_t v;
            std::memcpy(&v, at, 2);
            return v;
        }
        default: {
            float v;
            std::memcpy(&v, at, 4);
            return v;
        }
    }
}

void StoreSample(Format format, uint8_t* at, double value) {
    switch (BytesPerSample(format)) {
        case 1:
            *at = uint8_t(std::lround(std::min(255.0, std::max(0.0, value))));
            break;
        case 2: {
            // Host 16-bit samples never exceed 32768.
            const uint16_t v = uint16_t(std::lround(std::min(32768.0, std::max(0.0, value))));
            std::memcpy(at, &v, 2);
            break;
        }
        default: {
            // Float samples are narrowed without clamping, so values outside 0..1, infinities and
            // NaN are kept.
            const float v = float(value);
            std::memcpy(at, &v, 4);
            break;
        }
    }
}

// A negative height yields no rows; the vector is value-initialized, so every sample starts at
// zero.
Image::Image(const Shape& shape) : shape_(shape), pixels_(shape.RowBytes() * size_t(std::max(0, shape.height))) {}

Image Image::Make(Format format, int32_t width, int32_t height, const SampleFunction& fn, bool transparency) {
    Shape shape;
    shape.format = format;
    shape.width = width;
    shape.height = height;
    shape.transparency = transparency;
    return Make(shape, fn);
}

Image Image::Make(const Shape& shape, const SampleFunction& fn) {
    Image image(shape);
    // With no function the image stays all zero.
    if (!fn) return image;
    const int planes = shape.Planes();
    const int bytes = BytesPerSample(shape.format);
    for (int32_t y = 0; y < shape.height; ++y) {
        uint8_t* at = image.Row(y);
        // at advances one sample at a time across planes and then pixels, which relies on rows
        // being unpadded and planes interleaved.
        for (int32_t x = 0; x < shape.width; ++x)
            for (int p = 0; p < planes; ++p, at += bytes) StoreSample(shape.format, at, fn(x, y, p));
    }
    return image;
}

double Image::Sample(int32_t x, int32_t y, int plane) const {
    // There are no bounds checks: x, y and plane must lie inside the shape, and the plane is
    // turned into a byte offset from the pixel start.
    return LoadSample(shape_.format, Pixel(x, y) + plane * BytesPerSample(shape_.format));
}

void Image::SetSample(int32_t x, int32_t y, int plane, double value) {
    StoreSample(shape_.format, Pixel(x, y) + plane * BytesPerSample(shape_.format), value);
}

Image Image::Convert(Format format, bool transparency) const {
    const Format from = shape_.format;
    const int fromColors = ColorPlanes(from);
    const int toColors = ColorPlanes(format);
    const double fromMax = MaxSample(from);
    const double toMax = MaxSample(format);
    const bool floatIn = BytesPerSample(from) == 4;
    const bool floatOut = BytesPerSample(format) == 4;
    // Float samples pass through unscaled between float formats.
    const double scale = floatIn && floatOut ? 1.0 : toMax / fromMax;
    auto scaled = [&](double v) {
        // Integer to float maps full scale to 1.0; float to integer clamps to 0..1 first, so 1.5
        // in Gray32 becomes 255 in Gray8.
        if (!floatIn && floatOut) return v / fromMax;
        if (floatIn && !floatOut) return std::min(1.0, std::max(0.0, v)) * toMax;
        return v * scale;
    };
    Shape shape = shape_;
    shape.format = format;
    shape.transparency = transparency;
    Image out(shape);
    for (int32_t y = 0; y < shape_.height; ++y) {
        for (int32_t x = 0; x < shape_.width; ++x) {
            double color[3];
            // Gray input is repeated into all three channels, so both output branches below work
            // from one color triple.
            if (fromColors == 3) {
                for (int p = 0; p < 3; ++p) color[p] = Sample(x, y, p);
            } else {
                color[0] = color[1] = color[2] = Sample(x, y, 0);
            }
            if (toColors == 1) {
                // RGB to gray takes the plain mean of the three channels, so (255, 0, 0) gives 85.
                out.SetSample(x, y, 0, scaled((color[0] + color[1] + color[2]) / 3.0));
            } else {
                for (int p = 0; p < 3; ++p) out.SetSample(x, y, p, scaled(color[p]));
            }
            // The transparency plane sits right after the color planes; a source without one is
            // made opaque at the target's full scale.
            if (transparency)
                out.SetSample(x, y, toColors, shape_.transparency ? scaled(Sample(x, y, fromColors)) : toMax);
        }
    }
    return out;
}

void Image::ReadRow(int32_t y, int32_t x, int32_t count, void* dst) const {
    // This copies count whole pixels with no bounds checks; because rows are contiguous, a count
    // that reaches past the row end runs into the next row.
    std::memcpy(dst, Pixel(x, y), size_t(count) * shape_.PixelBytes());
}

ComputedImage ComputedImage::FromSamples(const Shape& shape, const SampleFunction& fn) {
    ComputedImage image;
    image.shape = shape;
    // Shape and function are captured by value, so the row reader outlives the arguments.
    image.row = [shape, fn](int32_t y, int32_t x, int32_t count, void* dst) {
        const int planes = shape.Planes();
        const int bytes = BytesPerSample(shape.format);
        uint8_t* at = static_cast<uint8_t*>(dst);
        for (int32_t i = 0; i < count; ++i)
            for (int p = 0; p < planes; ++p, at += bytes) StoreSample(shape.format, at, fn(x + i, y, p));
    };
    return image;
}

ComputedImage ComputedImage::FromImage(const Image& image) {
    ComputedImage computed;
    computed.shape = image.GetShape();
    // The copy is shared, so copies of the ComputedImage all read one retained image instead of
    // each holding its own.
    auto copy = std::make_shared<Image>(image);
    computed.row = [copy](int32_t y, int32_t x, int32_t count, void* dst) { copy->ReadRow(y, x, count, dst); };
    return computed;
}

Difference Compare(const Image& a, const Image& b, double tolerance) {
    Difference d;
    const Shape& sa = a.GetShape();
    const Shape& sb = b.GetShape();
    if (sa.format != sb.format || sa.width != sb.width || sa.height != sb.height ||
        sa.transparency != sb.transparency) {
        d.same = false;
        d.reason = std::string("shapes differ: ") + FormatName(sa.format) + " " + std::to_string(sa.width) + "x" +
                   std::to_string(sa.height) + (sa.transparency ? "+t" : "") + " vs " + FormatName(sb.format) +
                   " " + std::to_string(sb.width) + "x" + std::to_string(sb.height) + (sb.transparency ? "+t" : "");
        return d;
    }
    // Fast path: byte-identical integer images are equal at zero tolerance. Float images always go
    // through the per-sample loop.
    if (tolerance == 0 && BytesPerSample(sa.format) != 4 && a.Bytes() == b.Bytes()) return d;
    const int planes = sa.Planes();
    for (int32_t y = 0; y < sa.height; ++y) {
        for (int32_t x = 0; x < sa.width; ++x) {
            for (int p = 0; p < planes; ++p) {
                const double va = a.Sample(x, y, p);
                const double vb = b.Sample(x, y, p);
                // Two NaNs count as equal. A NaN against a number gives a NaN difference, which
                // fails the negated comparison below and so counts as differing.
                const bool bothNan = std::isnan(va) && std::isnan(vb);
                const double diff = bothNan ? 0.0 : std::fabs(va - vb);
                if (!(diff <= tolerance)) {
                    // Only the first differing sample, in row, column and plane order, sets the
                    // location and the reason.
                    if (d.same) {
                        d.x = x;
                        d.y = y;
                        d.plane = p;
                        d.reason = "sample (" + std::to_string(x) + "," + std::to_string(y) + ") plane " +
                                   std::to_string(p) + ": " + std::to_string(va) + " vs " + std::to_string(vb);
                    }
                    d.same = false;
                    ++d.differing;
                    if (!(diff <= d.maxDifference)) d.maxDifference = diff;
                }
            }
        }
    }
    if (!d.same) d.reason += " (" + std::to_string(d.differing) + " samples differ)";
    return d;
}

uint64_t HashBytes(const void* data, size_t size, uint64_t seed) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t h = seed;
    // Each byte is XORed in before the multiply. Passing one call's result as the next call's seed
    // gives the same hash as hashing both blocks in one call.
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace hostsim
