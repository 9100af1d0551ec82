/*
 * Reads image files into an Image and writes an Image back out, choosing the codec from the
 * leading bytes on read and from the file extension on write. Binary PGM, PPM and PFM are parsed
 * and written here. Every other readable file goes through stb_image, and PNG and JPEG are written
 * with stb_image_write after conversion to 8 bits. File 16-bit samples span 0..65535 and are
 * rescaled to the host's 0..32768 on read and back on write, so a 16-bit round trip can shift
 * values by rounding. Failures return false, with a message in *error when error is not null.
 */
#include "tools/hostsim/image_files.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace hostsim {

namespace {

bool Fail(std::string* error, const std::string& text) {
    // Returns false so callers can end with return Fail(...); a null error simply drops the text.
    if (error) *error = text;
    return false;
}

bool ReadAll(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    // Only a file that cannot be opened is reported; the bytes read are appended to whatever
    // *bytes already holds.
    if (!f) return false;
    // The file is read in 64 KiB chunks held on the stack.
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    std::fclose(f);
    return true;
}

std::string Extension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    // A dot before the last slash or backslash belongs to a directory name, so "out.d/image" has
    // no extension. The result is lowercased, so "Pic.PNG" gives "png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

Shape MakeShape(bool rgb, int bytes, int32_t width, int32_t height, bool alpha) {
    Shape shape;
    // Any width other than 1 or 2 bytes selects the float formats.
    if (bytes == 1)
        shape.format = rgb ? Format::RGB8 : Format::Gray8;
    else if (bytes == 2)
        shape.format = rgb ? Format::RGB16 : Format::Gray16;
    else
        shape.format = rgb ? Format::RGB32 : Format::Gray32;
    shape.width = width;
    shape.height = height;
    shape.transparency = alpha;
    return shape;
}

// File 16-bit samples (0..65535) to host ones (0..32768) and back.
double FromFile16(double v, double maxValue) { return v * 32768.0 / maxValue; }
// Example: host 16384 gives 16384 * 65535 / 32768 = 32767.5, which rounds to 32768; host 32768
// gives 65535.
uint16_t ToFile16(double host) {
    return uint16_t(std::lround(std::min(65535.0, std::max(0.0, host * 65535.0 / 32768.0))));
}

bool ReadWithCodec(const std::vector<uint8_t>& bytes, Image* image, std::string* error) {
    const int size = int(bytes.size());
    int w = 0, h = 0, channels = 0;
    // Only the header is read first, to learn the channel count the decoded buffer should have.
    if (!stbi_info_from_memory(bytes.data(), size, &w, &h, &channels))
        return Fail(error, std::string("not a readable image (") + stbi_failure_reason() + ")");
    const bool deep = stbi_is_16_bit_from_memory(bytes.data(), size) != 0;
    // In stb, 1 channel is gray, 2 is gray plus alpha, 3 is RGB and 4 is RGBA. The alpha becomes
    // the transparency plane, which keeps the decoded layout identical to the Image layout.
    const bool rgb = channels >= 3;
    const bool alpha = channels == 2 || channels == 4;
    Shape shape = MakeShape(rgb, deep ? 2 : 1, w, h, alpha);
    Image out(shape);
    const size_t samples = size_t(w) * size_t(h) * size_t(channels);
    if (deep) {
        // Decoding with the same channel count the header reported makes the buffer exactly w * h
        // * channels samples. The deleter frees the buffer on every return path.
        std::unique_ptr<stbi_us, void (*)(void*)> data(
            stbi_load_16_from_memory(bytes.data(), size, &w, &h, &channels, channels), stbi_image_free);
        if (!data) return Fail(error, std::string("cannot decode (") + stbi_failure_reason() + ")");
        uint8_t* dst = out.Bytes().data();
        // Each file sample is rescaled from 0..65535 to host units, so 65535 becomes 32768.
        for (size_t i = 0; i < samples; ++i) StoreSample(shape.format, dst + 2 * i, FromFile16(data.get()[i], 65535));
    } else {
        std::unique_ptr<stbi_uc, void (*)(void*)> data(
            stbi_load_from_memory(bytes.data(), size, &w, &h, &channels, channels), stbi_image_free);
        if (!data) return Fail(error, std::string("cannot decode (") + stbi_failure_reason() + ")");
        // 8-bit file samples are already native host values, so they are copied unchanged.
        std::memcpy(out.Bytes().data(), data.get(), samples);
    }
    *image = std::move(out);
    return true;
}

// Header tokens of the portable formats: white space separated, '#' to the
// end of the line is a comment.
bool NextToken(const std::vector<uint8_t>& bytes, size_t* at, std::string* token) {
    token->clear();
    size_t i = *at;
    // Skips white space and whole comment lines until a token starts or the data ends.
    for (;;) {
        while (i < bytes.size() && std::isspace(bytes[i])) ++i;
        if (i < bytes.size() && bytes[i] == '#') {
            while (i < bytes.size() && bytes[i] != '\n') ++i;
            continue;
        }
        break;
    }
    while (i < bytes.size() && !std::isspace(bytes[i])) token->push_back(char(bytes[i++]));
    *at = i + 1;  // one white-space byte ends the header
    // At the end of the data *at can pass bytes.size(), which is why ReadPortable clamps it before
    // measuring the raster.
    return !token->empty();
}

bool ReadPortable(const std::vector<uint8_t>& bytes, Image* image, std::string* error) {
    size_t at = 0;
    std::string magic, tw, th, tm;
    // Every header has four tokens: magic, width, height, and then either the maximum value or the
    // PFM scale.
    if (!NextToken(bytes, &at, &magic) || !NextToken(bytes, &at, &tw) || !NextToken(bytes, &at, &th) ||
        !NextToken(bytes, &at, &tm))
        return Fail(error, "truncated header");
    const long w = std::strtol(tw.c_str(), nullptr, 10);
    const long h = std::strtol(th.c_str(), nullptr, 10);
    // Sizes over a million per side are rejected, which also bounds the sample count computed
    // below.
    if (w <= 0 || h <= 0 || w > 1000000 || h > 1000000) return Fail(error, "bad image size in the header");
    const bool pfm = magic == "PF" || magic == "Pf";
    if (!pfm && magic != "P6" && magic != "P5") return Fail(error, "unsupported magic '" + magic + "'");
    const bool rgb = magic == "PF" || magic == "P6";
    const int channels = rgb ? 3 : 1;
    const size_t samples = size_t(w) * size_t(h) * channels;
    if (pfm) {
        const double scale = std::strtod(tm.c_str(), nullptr);
        // A scale of 0, or text that does not parse as a number, is rejected.
        if (scale == 0) return Fail(error, "bad PFM scale");
        // Measures the bytes left after the header, with at clamped to the data size. Example: a
        // 2x2 PF needs 12 samples, which is 48 bytes.
        if (bytes.size() - std::min(at, bytes.size()) < samples * 4) return Fail(error, "raster shorter than the header says");
        Image out(MakeShape(rgb, 4, int32_t(w), int32_t(h), false));
        // Only the sign of the scale is used: negative means little-endian samples and positive
        // big-endian; its magnitude is ignored.
        const bool little = scale < 0;
        for (long y = 0; y < h; ++y) {
            // PFM stores rows bottom to top, so image row y is read from file row h - 1 - y.
            const uint8_t* src = bytes.data() + at + size_t(h - 1 - y) * size_t(w) * channels * 4;
            uint8_t* dst = out.Row(int32_t(y));
            for (size_t i = 0; i < size_t(w) * channels; ++i, src += 4, dst += 4) {
                uint8_t b[4] = {src[0], src[1], src[2], src[3]};
                // Big-endian samples are byte-reversed, so the stored floats are little-endian.
                if (!little) std::swap(b[0], b[3]), std::swap(b[1], b[2]);
                std::memcpy(dst, b, 4);
            }
        }
        *image = std::move(out);
        return true;
    }
    const long maxValue = std::strtol(tm.c_str(), nullptr, 10);
    if (maxValue <= 0 || maxValue > 65535) return Fail(error, "bad maximum value " + tm);
    // A maximum value above 255 means two bytes per sample, stored most significant byte first.
    const int bytesPer = maxValue > 255 ? 2 : 1;
    if (bytes.size() - std::min(at, bytes.size()) < samples * bytesPer)
        return Fail(error, "raster shorter than the header says");
    Image out(MakeShape(rgb, bytesPer, int32_t(w), int32_t(h), false));
    const uint8_t* src = bytes.data() + at;
    uint8_t* dst = out.Bytes().data();
    for (size_t i = 0; i < samples; ++i) {
        // 8-bit samples are stretched to 0..255; with maximum 15, for example, the value 7 becomes
        // 119. 16-bit samples go to 0..32768 through FromFile16.
        if (bytesPer == 1)
            StoreSample(out.GetFormat(), dst + i, src[i] * 255.0 / double(maxValue));
        else
            StoreSample(out.GetFormat(), dst + 2 * i, FromFile16((src[2 * i] << 8) | src[2 * i + 1], double(maxValue)));
    }
    *image = std::move(out);
    return true;
}

bool WriteBytes(const std::string& path, const std::string& header, const std::vector<uint8_t>& raster,
                std::string* error) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Fail(error, "cannot create " + path);
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size();
    ok = ok && (raster.empty() || std::fwrite(raster.data(), 1, raster.size(), f) == raster.size());
    // fclose is checked too, because buffered data may only be written when the file closes.
    // Combining the results means the file is closed even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    return ok ? true : Fail(error, "cannot write " + path);
}

}  // namespace

bool ReadImageFile(const std::string& path, Image* image, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadAll(path, &bytes)) return Fail(error, "cannot open " + path);
    if (bytes.empty()) return Fail(error, path + " is empty");
    std::string reason;
    // The portable parser is chosen from the first two bytes only; every other file, including
    // other 'P' variants, goes to stb_image.
    const bool portable = bytes.size() >= 2 && bytes[0] == 'P' &&
                          (bytes[1] == '5' || bytes[1] == '6' || bytes[1] == 'F' || bytes[1] == 'f');
    const bool ok = portable ? ReadPortable(bytes, image, &reason) : ReadWithCodec(bytes, image, &reason);
    // The parser's reason is prefixed with the path.
    return ok ? true : Fail(error, path + ": " + reason);
}

bool ReadImageFile(const std::string& path, Format wanted, Image* image, std::string* error) {
    Image read;
    // The file's own transparency is kept through the conversion.
    if (!ReadImageFile(path, &read, error)) return false;
    *image = read.GetFormat() == wanted ? std::move(read) : read.Convert(wanted);
    return true;
}

bool WriteImageFile(const std::string& path, const Image& image, std::string* error) {
    if (image.Empty()) return Fail(error, "no image to write");
    const std::string ext = Extension(path);
    const bool rgb = ColorPlanes(image.GetFormat()) == 3;
    const int32_t w = image.Width(), h = image.Height();
    // The extension alone picks the encoder, and the image is converted to 8-bit RGB or gray
    // first.
    if (ext == "png" || ext == "jpg" || ext == "jpeg") {
        // Only PNG keeps the transparency plane; JPEG is always written without it.
        const bool alpha = ext == "png" && image.HasTransparency();
        const Image eight = image.Convert(rgb ? Format::RGB8 : Format::Gray8, alpha);
        const int channels = eight.Planes();
        // The row stride w * channels matches the unpadded 8-bit rows; JPEG quality is 95.
        const int ok = ext == "png" ? stbi_write_png(path.c_str(), w, h, channels, eight.Bytes().data(), w * channels)
                                    : stbi_write_jpg(path.c_str(), w, h, channels, eight.Bytes().data(), 95);
        return ok ? true : Fail(error, "cannot write " + path);
    }
    const int channels = rgb ? 3 : 1;
    if (ext == "ppm" || ext == "pgm" || ext == "pnm") {
        // 8-bit images keep maximum 255; 16-bit and float images are written with maximum 65535.
        const bool eightBit = BytesPerSample(image.GetFormat()) == 1;
        const std::string header = std::string(rgb ? "P6" : "P5") + "\n" + std::to_string(w) + " " +
                                   std::to_string(h) + "\n" + (eightBit ? "255" : "65535") + "\n";
        std::vector<uint8_t> raster;
        raster.reserve(size_t(w) * size_t(h) * channels * (eightBit ? 1 : 2));
        // Float images pass through the 16-bit format first, which clamps them to 0..1 before
        // ToFile16 scales them.
        const Image deep = BytesPerSample(image.GetFormat()) == 4 ? image.Convert(rgb ? Format::RGB16 : Format::Gray16)
                                                                  : Image();
        const Image& source = deep.Empty() ? image : deep;
        // Only the color planes are written; any transparency plane is skipped.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int p = 0; p < channels; ++p) {
                    const double v = source.Sample(x, y, p);
                    if (eightBit) {
                        // 8-bit samples are already whole numbers, so truncation loses nothing.
                        raster.push_back(uint8_t(v));
                    } else {
                        const uint16_t s = ToFile16(v);
                        raster.push_back(uint8_t(s >> 8));
                        raster.push_back(uint8_t(s & 0xFF));
                    }
                }
        return WriteBytes(path, header, raster, error);
    }
    if (ext == "pfm") {
        // Transparency is dropped so that each float row is exactly w * channels * 4 bytes, which
        // the memcpy below relies on.
        const Image flt = image.Convert(rgb ? Format::RGB32 : Format::Gray32, false);
        // The scale -1.0 marks the samples as little-endian.
        const std::string header = std::string(rgb ? "PF" : "Pf") + "\n" + std::to_string(w) + " " +
                                   std::to_string(h) + "\n-1.0\n";
        std::vector<uint8_t> raster(size_t(w) * size_t(h) * channels * 4);
        const size_t rowBytes = size_t(w) * channels * 4;
        // Rows are written bottom to top, the PFM order.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(raster.data() + size_t(h - 1 - y) * rowBytes, flt.Row(y), rowBytes);
        return WriteBytes(path, header, raster, error);
    }
    return Fail(error, "unknown image type '." + ext + "' (use .png, .jpg, .ppm, .pgm or .pfm)");
}

}  // namespace hostsim
