/*
 * Holds the helpers that every fuzz target shares: a failure report that aborts, scratch files per
 * slot, a probe for the next descriptor number, and the rules for converted pixel samples. Each
 * scratch slot is created on its first WriteScratchFile call. It is a memfd reached through its
 * /proc/self/fd path where that path can be read. Otherwise it is a real file under TMPDIR or
 * /tmp, which an atexit hook unlinks. The pixel checks read the exchange buffer as three
 * big-endian 16-bit samples or three raw 32-bit floats per pixel. They read the host buffer in
 * native order with one or three channels, and abort on the first sample that breaks its rule.
 */
#include "fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using lumivane::EPixelFormat;

void FuzzFailure(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
    // Flushed before abort, because abort skips the normal exit that would flush streams.
    std::fflush(stderr);
    std::abort();
}

namespace {

// A fd of -1 means the slot is not created yet. The path is what callers reopen: either a
// /proc/self/fd link or a real file.
struct ScratchFile {
    int fd = -1;
    char path[128] = {};
};

ScratchFile scratch[kScratchCount];

// Skips memfd slots, whose /proc paths are not files on disk, and unlinks only the real files.
void RemoveScratchFiles() {
    for (ScratchFile& s : scratch)
        if (s.fd != -1 && std::strncmp(s.path, "/proc/", 6) != 0) unlink(s.path);
}

void CreateScratchFile(ScratchFile& s, int slot) {
    char name[32];
    std::snprintf(name, sizeof name, "lumivane-fuzz-%d", slot);
    const int memory = memfd_create(name, MFD_CLOEXEC);
    if (memory != -1) {
        std::snprintf(s.path, sizeof s.path, "/proc/self/fd/%d", memory);
        // A memfd whose /proc path cannot be read is of no use to callers that open the path, so
        // it is closed and the code falls back to a real file.
        if (access(s.path, R_OK) == 0) {
            s.fd = memory;
            return;
        }
        close(memory);
    }
    // Without memfd or /proc: a file per process and slot, so parallel
    // fuzzing jobs never share one.
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') folder = "/tmp";
    // For example, process 4242 and slot 1 give TMPDIR/lumivane-fuzz-4242-1.
    std::snprintf(s.path, sizeof s.path, "%s/lumivane-fuzz-%d-%d", folder, static_cast<int>(getpid()), slot);
    // O_TRUNC drops anything left by an earlier process that had the same pid.
    s.fd = open(s.path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(s.fd != -1);
    // One hook covers all slots. If atexit fails, registered stays false and a later slot tries
    // again.
    static bool registered = false;
    if (!registered) registered = std::atexit(RemoveScratchFiles) == 0;
}

// Reads the sample at index with the most significant byte first, so the bytes 0x12 0x34 give
// 0x1234, whatever the host byte order.
uint16_t BigEndianSample(const void* samples, uint32_t index) {
    const unsigned char* bytes = static_cast<const unsigned char*>(samples) + 2 * index;
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

template <typename T>
T NativeSample(const void* samples, uint32_t index) {
    T value;
    // memcpy avoids a misaligned or type-punned read and yields the host's native byte order.
    std::memcpy(&value, static_cast<const unsigned char*>(samples) + sizeof(T) * index, sizeof(T));
    return value;
}

// Compares raw 4-byte patterns, so NaN payloads and signed zeros must match exactly, where float
// == would not.
bool SameBits(const void* a, uint32_t indexA, const void* b, uint32_t indexB) {
    return std::memcmp(static_cast<const unsigned char*>(a) + 4 * indexA,
                       static_cast<const unsigned char*>(b) + 4 * indexB, 4) == 0;
}

bool IsGray(EPixelFormat format) { return format == EPixelFormat::Gray8 || format == EPixelFormat::Gray16 || format == EPixelFormat::Gray32; }

}  // namespace

const char* WriteScratchFile(EScratchSlot slot, const void* data, size_t size) {
    ScratchFile& s = scratch[slot];
    if (s.fd == -1) CreateScratchFile(s, slot);
    // Emptied first so that a shorter input leaves no tail of the previous one. An input of size
    // zero leaves an empty file.
    FUZZ_CHECK(ftruncate(s.fd, 0) == 0);
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < size) {
        // pwrite writes at explicit offsets and ignores the descriptor's position. The loop
        // resumes after a partial write.
        const ssize_t n = pwrite(s.fd, bytes + done, size - done, static_cast<off_t>(done));
        // A write of zero bytes would loop forever, so it counts as a failure.
        FUZZ_CHECK(n > 0);
        done += static_cast<size_t>(n);
    }
    return s.path;
}

int LowestFreeDescriptor() {
    // POSIX gives open the lowest free number, so closing the descriptor at once leaves that
    // number as the result.
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd != -1);
    close(fd);
    return fd;
}

// The order is shared with tables that are indexed in step with this one, such as the host modes
// of the image target.
const DocumentFormat kDocumentFormats[6] = {
    {EPixelFormat::RGB8, 3, 1}, {EPixelFormat::RGB16, 3, 2}, {EPixelFormat::RGB32, 3, 4}, {EPixelFormat::Gray8, 1, 1}, {EPixelFormat::Gray16, 1, 2}, {EPixelFormat::Gray32, 1, 4},
};

void CheckExportedPixels(EPixelFormat format, const void* host, const void* exchange, uint32_t pixels) {
    const uint32_t channels = IsGray(format) ? 1 : 3;
    for (uint32_t p = 0; p < pixels; ++p) {
        for (uint32_t c = 0; c < 3; ++c) {
            // The exchange side always has three channels. A gray host sample feeds all three, so
            // for pixel 2 the source index is 2 for every c, while RGB uses 6+c.
            const uint32_t from = p * channels + (channels == 3 ? c : 0);
            const uint32_t to = p * 3 + c;
            switch (format) {
            case EPixelFormat::RGB8:
            case EPixelFormat::Gray8: {
                const unsigned v = static_cast<const unsigned char*>(host)[from];
                // Scaling by 257 fills 16 bits exactly: 255 becomes 65535 and 1 becomes 257.
                FUZZ_CHECK(BigEndianSample(exchange, to) == v * 257u);
                break;
            }
            case EPixelFormat::RGB16:
            case EPixelFormat::Gray16: {
                // Exact scale, truncated; the 32-bit float product may land a
                // hair above an integer the exact one falls just short of.
                const double exact = std::fmin(NativeSample<uint16_t>(host, from) * (65535.0 / 32768.0), 65535.0);
                const double stored = BigEndianSample(exchange, to);
                FUZZ_CHECK(stored <= exact + 0.01 && stored > exact - 1.0);
                break;
            }
            case EPixelFormat::RGB32:
            case EPixelFormat::Gray32:
                // 32-bit samples must be copied bit for bit.
                FUZZ_CHECK(SameBits(host, from, exchange, to));
                break;
            default:
                FUZZ_CHECK(false);
            }
        }
    }
}

void CheckImportedPixels(EPixelFormat format, const void* exchange, const void* host, uint32_t pixels) {
    for (uint32_t p = 0; p < pixels; ++p) {
        switch (format) {
        case EPixelFormat::RGB8:
            for (uint32_t c = 0; c < 3; ++c)
                FUZZ_CHECK(static_cast<const unsigned char*>(host)[p * 3 + c] ==
                           BigEndianSample(exchange, p * 3 + c) >> 8);
            break;
        case EPixelFormat::Gray8: {
            const unsigned a = BigEndianSample(exchange, p * 3) >> 8;
            const unsigned b = BigEndianSample(exchange, p * 3 + 1) >> 8;
            const unsigned c = BigEndianSample(exchange, p * 3 + 2) >> 8;
            const unsigned v = static_cast<const unsigned char*>(host)[p];
            // Any value between the smallest and largest of the three high bytes passes, so the
            // gray value may be any blend of the channels.
            FUZZ_CHECK(v >= std::min(a, std::min(b, c)) && v <= std::max(a, std::max(b, c)));
            break;
        }
        case EPixelFormat::RGB16:
            for (uint32_t c = 0; c < 3; ++c) {
                // Truncated or rounded, the host value is within one of the
                // exact scale and never above 32768.
                const double exact = BigEndianSample(exchange, p * 3 + c) * (32768.0 / 65535.0);
                const unsigned v = NativeSample<uint16_t>(host, p * 3 + c);
                // An exchange value of 65535 scales to exactly 32768, the host's ceiling.
                FUZZ_CHECK(v <= 32768u && std::fabs(v - exact) < 1.0);
            }
            break;
        case EPixelFormat::Gray16: {
            // The limits start outside every possible scaled value, so the first sample sets both.
            double low = 65536.0, high = -1.0;
            for (uint32_t c = 0; c < 3; ++c) {
                const double exact = BigEndianSample(exchange, p * 3 + c) * (32768.0 / 65535.0);
                low = std::fmin(low, exact);
                high = std::fmax(high, exact);
            }
            const unsigned v = NativeSample<uint16_t>(host, p);
            FUZZ_CHECK(v <= 32768u && v > low - 1.0 && v < high + 1.0);
            break;
        }
        case EPixelFormat::RGB32:
            for (uint32_t c = 0; c < 3; ++c) FUZZ_CHECK(SameBits(exchange, p * 3 + c, host, p * 3 + c));
            break;
        case EPixelFormat::Gray32: {
            // The mean is not clamped. Finite samples give the exact mean
            // within a bound that grows with their size (the float sum may
            // cancel differently), or an infinity where the float sum
            // overflows; a NaN sample gives NaN, an infinite one no finite mean.
            const float v = NativeSample<float>(host, p);
            double sum = 0.0, magnitude = 0.0;
            bool nan = false;
            for (uint32_t c = 0; c < 3; ++c) {
                // Widened to double so that the reference sum neither overflows nor rounds as a
                // float sum would.
                const double sample = NativeSample<float>(exchange, p * 3 + c);
                nan = nan || std::isnan(sample);
                sum += sample;
                magnitude += std::fabs(sample);
            }
            if (nan)
                FUZZ_CHECK(std::isnan(v));
            else if (!std::isfinite(magnitude))
                FUZZ_CHECK(!std::isfinite(v));
            else if (std::isinf(v))
                FUZZ_CHECK(magnitude > FLT_MAX);
            else
                FUZZ_CHECK(std::fabs(v - sum / 3.0) <= 1e-6 + 4e-7 * magnitude);
            break;
        }
        default:
            FUZZ_CHECK(false);
        }
    }
}
