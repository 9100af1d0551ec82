// strip_profile: the plug-in's export and import walks (WriteExchangeImage,
// ReadProcessedImage) natively, against a host simulated in memory, for
// profiling under callgrind or perf. The document is never held: the host
// hands out rows of a small pattern, offset by the row, so its own share of
// a strip is a few instructions; the exchange file should lie in the page
// cache (/dev/shm) so that the write and read calls are the system's copy.
//
// The raw loop, the limit of both walks, runs alongside: the same file
// written and read back in strip-sized chunks with plain write and read.
// Prints one line of name=value pairs: strips, seconds of each walk and of
// the raw loop, and the nanoseconds per strip the plug-in adds to the raw
// loop. Built natively by scripts/profile.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "common/file_stream.h"
#include "common/result_codes.h"
#include "convert/convert_buffer.h"
#include "hostapi/filter_record.h"
#include "hostapi/host_constants.h"
#include "plugin/image_export.h"
#include "plugin/image_import.h"
#include "plugin/run_plan.h"
#include "plugin/run_progress.h"

using lumivane::EPixelFormat;

namespace {

const char kUsage[] =
    "usage: strip_profile --file <path> --format rgb8|rgb16|rgb32|gray8|gray16|gray32\n"
    "                     --size <width>x<height> [--walk export|import|both|raw]\n"
    "Exports a document computed on the fly to <path> with the plug-in's own\n"
    "walk, then imports it back, each through a host simulated in memory; then\n"
    "writes and reads the same bytes in strip-sized chunks (the raw loop).\n"
    "--walk picks one part: export, import (of the file an earlier export left),\n"
    "export and import (both), or the raw loop.\n";

struct Format {
    const char* name;
    int16_t mode;
    int32_t depth;
    int16_t planes;
    uint32_t sampleBytes;
};

const Format kFormats[] = {
    {"rgb8", hostapi::plugInModeRGBColor, 8, 3, 1},  {"rgb16", hostapi::plugInModeRGB48, 16, 3, 2},
    {"rgb32", hostapi::plugInModeRGB96, 32, 3, 4},   {"gray8", hostapi::plugInModeGrayScale, 8, 1, 1},
    {"gray16", hostapi::plugInModeGray16, 16, 1, 2}, {"gray32", hostapi::plugInModeGray32, 32, 1, 4},
};

// Rows of the pattern the host serves; row r starts at pattern row r mod this.
const uint32_t kPatternRows = 7;

struct Host {
    hostapi::FilterRecord record;
    hostapi::BigDocumentStruct big;
    std::vector<unsigned char> pattern;  // kPatternRows + 1 rows of the widest strip
    std::vector<unsigned char> output;   // one row of the widest strip
    uint32_t rowBytes = 0;
    uint64_t requests = 0;
};

Host* g_host = nullptr;

int16_t AdvanceState() {
    Host& host = *g_host;
    const uint32_t row = static_cast<uint32_t>(host.big.inRect32.top) % kPatternRows;
    host.record.inData = host.pattern.data() + static_cast<size_t>(row) * host.rowBytes;
    ++host.requests;
    return result::kSuccess;
}

hostapi::Boolean NeverAbort() { return 0; }

void SetUpHost(Host& host, const Format& format, int32_t width, int32_t height) {
    std::memset(&host.record, 0, sizeof host.record);
    std::memset(&host.big, 0, sizeof host.big);
    host.record.imageMode = format.mode;
    host.record.depth = format.depth;
    host.record.planes = format.planes;
    host.big.PluginUsing32BitCoordinates = 1;
    host.big.imageSize32.v = height;
    host.big.imageSize32.h = width;
    host.record.bigDocumentData = &host.big;
    host.rowBytes = kMaxStripPixels * format.planes * format.sampleBytes;
    host.pattern.resize(static_cast<size_t>(kPatternRows + 1) * host.rowBytes);
    // 16-bit samples 0 ... 32768 and floats 0 ... 1, so the round trip holds.
    for (size_t i = 0; i < host.pattern.size(); ++i) host.pattern[i] = static_cast<unsigned char>((i * 37u) & 0x3F);
    host.output.assign(host.rowBytes, 0);
    host.record.inRowBytes = static_cast<int32_t>(host.rowBytes);
    host.record.outData = host.output.data();
    host.record.outRowBytes = static_cast<int32_t>(host.rowBytes);
    host.record.advanceState = AdvanceState;
    host.record.abortProc = NeverAbort;
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Strip-sized chunks of the exchange file, plain write then plain read:
// seconds of each, or negative when a call fails.
struct RawTimes {
    double write = -1, read = -1;
};

RawTimes RawLoop(const std::string& path, const Format& format, int32_t width, int32_t height) {
    const uint32_t pixelBytes = format.sampleBytes == 4 ? 12 : 6;
    std::vector<unsigned char> chunk(static_cast<size_t>(kMaxStripPixels) * pixelBytes, 0x5A);
    RawTimes times;
    for (int pass = 0; pass < 2; ++pass) {
        const int fd = pass == 0 ? open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600) : open(path.c_str(), O_RDONLY);
        if (fd == -1) return RawTimes();
        const double begin = Now();
        bool ok = true;
        for (int32_t row = 0; ok && row < height; ++row)
            for (int32_t left = 0; ok && left < width; left += static_cast<int32_t>(kMaxStripPixels)) {
                const uint32_t pixels = static_cast<uint32_t>(width - left) < kMaxStripPixels
                                            ? static_cast<uint32_t>(width - left)
                                            : kMaxStripPixels;
                const size_t bytes = static_cast<size_t>(pixels) * pixelBytes;
                const ssize_t moved = pass == 0 ? write(fd, chunk.data(), bytes) : read(fd, chunk.data(), bytes);
                ok = moved == static_cast<ssize_t>(bytes);
            }
        ok = close(fd) == 0 && ok;
        if (!ok) return RawTimes();
        (pass == 0 ? times.write : times.read) = Now() - begin;
    }
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path, walk = "both";
    const Format* format = nullptr;
    int32_t width = 0, height = 0;
    bool usage = argc % 2 == 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--file") {
            path = value;
        } else if (name == "--format") {
            for (const Format& f : kFormats)
                if (value == f.name) format = &f;
        } else if (name == "--size") {
            width = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
            const size_t x = value.find('x');
            height = x == std::string::npos ? 0 : static_cast<int32_t>(std::strtol(value.c_str() + x + 1, nullptr, 10));
        } else if (name == "--walk") {
            walk = value;
        } else {
            usage = true;
        }
    }
    if (usage || path.empty() || format == nullptr || width <= 0 || height <= 0 ||
        (walk != "export" && walk != "import" && walk != "both" && walk != "raw")) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    Host host;
    SetUpHost(host, *format, width, height);
    g_host = &host;
    RunPlan plan;
    if (!MakeRunPlan(&host.record, "/tmp", plan)) {
        std::fputs("strip_profile: no run plan\n", stderr);
        return 1;
    }
    int16_t exported = result::kSuccess, imported = result::kSuccess;
    double exportSeconds = 0, importSeconds = 0;
    uint64_t exportStrips = 0, importStrips = 0;
    try {
        CFileStream file;
        if (walk != "import" && walk != "raw") {
            CRunProgress progress(nullptr, plan.extent);
            const double begin = Now();
            exported = file.Open(path, true, true) ? WriteExchangeImage(plan, host.record, file, progress)
                                                   : result::kOpenFailed;
            if (!file.Close() && exported == result::kSuccess) exported = result::kGeneralFailure;
            exportSeconds = Now() - begin;
            exportStrips = host.requests;
        }
        host.requests = 0;
        if ((walk == "import" || walk == "both") && exported == result::kSuccess) {
            CRunProgress progress(nullptr, plan.extent);
            const double begin = Now();
            imported = file.Open(path, false, false) ? ReadProcessedImage(plan, host.record, file, progress)
                                                     : result::kOpenFailed;
            file.Close();
            importSeconds = Now() - begin;
            importStrips = host.requests;
        }
    } catch (...) {
        std::fputs("strip_profile: a precondition failed\n", stderr);
        return 1;
    }
    const RawTimes raw = walk == "both" || walk == "raw" ? RawLoop(path, *format, width, height) : RawTimes();
    if (walk != "export") std::remove(path.c_str());  // an export is kept for the import that follows
    const uint64_t strips = static_cast<uint64_t>(height) * ((width + kMaxStripPixels - 1) / kMaxStripPixels);
    const auto perStrip = [strips](double seconds) { return 1e9 * seconds / static_cast<double>(strips); };
    std::printf("format=%s strips=%llu export_s=%.6f import_s=%.6f raw_write_s=%.6f raw_read_s=%.6f", format->name,
                static_cast<unsigned long long>(strips), exportSeconds, importSeconds, raw.write, raw.read);
    if (exportStrips == strips && importStrips == strips && raw.read >= 0)
        std::printf(" added_export_ns_strip=%.0f added_import_ns_strip=%.0f export_ratio=%.3f import_ratio=%.3f",
                    perStrip(exportSeconds - raw.write), perStrip(importSeconds - raw.read), raw.write / exportSeconds,
                    raw.read / importSeconds);
    std::printf(" export_code=%d import_code=%d\n", exported, imported);
    return exported == result::kSuccess && imported == result::kSuccess && ((walk != "both" && walk != "raw") || raw.read >= 0) ? 0 : 1;
}
