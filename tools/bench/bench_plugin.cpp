// bench_plugin: one filter run of the real plug-in over a computed document,
// timed in two halves (export, import) and with the process's peak working
// set. Run each document size in a fresh process: the peak never goes down.
//
// The stand-in application must run in "rename" mode (set here), so that the
// processed image is the exchange image under its other name and the import
// reads back exactly what the export wrote. The host's output is checked
// strip by strip with a running hash, so no image-sized memory exists on
// either side.
//
// Prints one line of name=value pairs; scripts/bench gathers them.
#include <windows.h>
#include <psapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/hostsim/host_simulator.h"

#include "tools/bench/bench_clock.h"
#include "tools/hostsim/host_path.h"

using bench::CpuSeconds;
using bench::Seconds;
using bench::TickSeconds;
using bench::Ticks;
using bench::WallClock;
using hostsim::HostPath;

namespace {

const char kUsage[] =
    "usage: bench_plugin --plugin <file.8bf> --standin <folder> --temp <folder>\n"
    "                    --format rgb8|rgb16|rgb32|gray8|gray16|gray32 --size <width>x<height>\n"
    "                    [--check compare|strips|bytes]\n"
    "Runs the filter once with the stand-in application in rename mode and prints\n"
    "name=value pairs: seconds of export and import (wall clock and this thread's\n"
    "CPU), the host's share of each (time inside its advanceState and abortProc),\n"
    "the application's launch and exit gaps, peak working set before and after.\n"
    "--temp becomes TMP and TEMP, so the plug-in's working folder lies under it.\n"
    "--check: how the host checks each imported strip: compare (default) with\n"
    "the document's pixels; strips, a running hash of 64-bit words; bytes,\n"
    "a running hash byte by byte (slow: it weighs on the import).\n"
    "Paths may be Windows or Unix paths. Exit status 0 when the run and its check passed,\n"
    "3 when it did not reach the stand-in (worth repeating), else 1.\n";

// A period of pattern pixels that is not a multiple of any strip width, so
// rows differ from each other and from their neighbours' strips.
const size_t kPatternPixels = 4099;
// Pixels copied from the table at once; longer requests take several copies.
const size_t kPatternSlack = 1024;

// --- the check of the host's output ----------------------------------------------

// How the host checks the imported pixels. Compare (default): each strip
// against the document's pixels where they lie, as cheap as a host's own copy.
// Strips: a running hash, each strip folded in four 64-bit lanes first.
// Bytes: the running hash byte by byte through HashBytes (on this machine
// several ns a byte, more than the plug-in's whole import).
enum class ECheck { Compare, Strips, Bytes };
ECheck g_check = ECheck::Compare;

uint64_t HashStrip(const void* data, size_t size, uint64_t running) {
    if (g_check == ECheck::Bytes) return hostsim::HashBytes(data, size, running);
    const uint64_t prime = 1099511628211ull;
    const uint8_t* at = static_cast<const uint8_t*>(data);
    uint64_t lane[4] = {running, running ^ 1, running ^ 2, running ^ 3};
    size_t i = 0;
    for (; i + 32 <= size; i += 32)
        for (int k = 0; k < 4; ++k) {
            uint64_t word;
            std::memcpy(&word, at + i + 8 * k, 8);
            lane[k] = (lane[k] ^ word) * prime;
        }
    const uint64_t folded = hostsim::HashBytes(lane, sizeof lane, running);
    return hostsim::HashBytes(at + i, size - i, folded);
}

// --- files and folders ----------------------------------------------------------


std::string WithBackslash(std::string path) {
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path;
}

bool ReadWhole(const std::string& path, std::string& text) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    std::fclose(file);
    return true;
}

bool WriteWhole(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// The application's settings file is shared with other programs using this
// Wine prefix: it points at our stand-in only for the length of one run.
class SettingsSwap {
public:
    bool Install(const std::string& standinFolder) {
        char profile[MAX_PATH] = {};
        if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PROFILE, nullptr, 0, profile))) return false;
        const std::string folder = WithBackslash(profile) + "Lumivane Desk";
        CreateDirectoryA(folder.c_str(), nullptr);
        path = folder + "\\plugin.ini";
        had = ReadWhole(path, saved);
        installed = true;
        return WriteWhole(path, "[General]\r\nApplicationPath=" + standinFolder + "\r\n");
    }
    void Restore() {
        if (!installed) return;
        installed = false;
        if (had)
            WriteWhole(path, saved);
        else
            DeleteFileA(path.c_str());
    }
    ~SettingsSwap() { Restore(); }

private:
    std::string path;
    std::string saved;
    bool had = false;
    bool installed = false;
};

SettingsSwap g_settings;
std::string g_standinFolder;
bool g_installFailed = false;

// --- the host's procedures, wrapped to time the host's own share -------------

struct Probe {
    hostapi::AdvanceStateProc advanceState = nullptr;
    hostapi::TestAbortProc abortProc = nullptr;
    uint64_t exportStrips = 0;
    uint64_t advanceCalls = 0;
    uint64_t abortCalls = 0;
    double recordReady = 0;   // just before Parameters
    double exportEnd = 0;     // the cancel test after the last export strip
    double importBegin = 0;   // the first import request
    uint64_t exportEndWall = 0;
    uint64_t importBeginWall = 0;
    double recordReadyCpu = 0, exportEndCpu = 0, importBeginCpu = 0;
    uint64_t hostExportTicks = 0;  // inside advanceState and abortProc, per half
    uint64_t hostImportTicks = 0;
};
Probe g_probe;

hostapi::OSErr HOSTAPI_CALL TimedAdvanceState() {
    uint64_t begin = Ticks();
    const bool importing = ++g_probe.advanceCalls > g_probe.exportStrips;
    if (g_probe.advanceCalls == g_probe.exportStrips + 1) {
        g_settings.Restore();
        g_probe.importBeginCpu = CpuSeconds();
        g_probe.importBegin = Seconds();
        g_probe.importBeginWall = WallClock();
        begin = Ticks();
    }
    const hostapi::OSErr result = g_probe.advanceState();
    (importing ? g_probe.hostImportTicks : g_probe.hostExportTicks) += Ticks() - begin;
    return result;
}

hostapi::Boolean HOSTAPI_CALL CountedAbort() {
    // Called once after every strip: the last export strip is written here.
    if (++g_probe.abortCalls == g_probe.exportStrips) {
        g_probe.exportEnd = Seconds();
        g_probe.exportEndCpu = CpuSeconds();
        g_probe.exportEndWall = WallClock();
        // Pointed at our stand-in only from here to the first import request,
        // which the plug-in reads in between: others' runs may change it too.
        g_installFailed = !g_settings.Install(g_standinFolder);
    }
    // The host's answer is the host's time, as inside advanceState.
    const uint64_t begin = Ticks();
    const hostapi::Boolean answer = g_probe.abortProc();
    (g_probe.advanceCalls > g_probe.exportStrips ? g_probe.hostImportTicks : g_probe.hostExportTicks) +=
        Ticks() - begin;
    return answer;
}

// --- the document -------------------------------------------------------------

// Whether two ranges hold the same bytes. The C library's memcmp under Wine
// takes 0.46 us for 12000 equal bytes, three times a copy of them (what a host
// would do instead): this folds 16-byte differences in four lanes, 0.23 us.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t size) {
    typedef uint64_t Lane __attribute__((vector_size(16)));
    Lane differ[4] = {};
    size_t i = 0;
    for (; i + sizeof differ <= size; i += sizeof differ)
        for (int k = 0; k < 4; ++k) {
            Lane x, y;
            std::memcpy(&x, a + i + k * sizeof(Lane), sizeof(Lane));
            std::memcpy(&y, b + i + k * sizeof(Lane), sizeof(Lane));
            differ[k] |= x ^ y;
        }
    const Lane all = differ[0] | differ[1] | differ[2] | differ[3];
    bool same = (all[0] | all[1]) == 0;
    for (; same && i < size; ++i) same = a[i] == b[i];
    return same;
}

// Pixels read from a table at an offset that moves with the row: a memcpy per
// request, so the host's cost stays far below the plug-in's. Values stay in
// the host's range, where export and import invert each other exactly.
class Pattern {
public:
    explicit Pattern(const hostsim::Shape& shape) : pixelBytes(size_t(shape.PixelBytes())) {
        const hostsim::Format format = shape.format;
        const int bytes = hostsim::BytesPerSample(format);
        const size_t samples = (kPatternPixels + kPatternSlack) * size_t(shape.Planes());
        table.resize(samples * size_t(bytes));
        uint32_t state = 2463534242u;
        for (size_t i = 0; i < samples; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            uint8_t* at = table.data() + i * size_t(bytes);
            if (bytes == 1) {
                *at = static_cast<uint8_t>(state >> 24);
            } else if (bytes == 2) {
                const uint16_t value = static_cast<uint16_t>(state % 32769u);
                std::memcpy(at, &value, 2);
            } else {
                // Few mantissa bits: a gray import's mean of three equal
                // channels gives the value back exactly.
                const float value = static_cast<float>(state >> 20) / 4096.0f;
                std::memcpy(at, &value, 4);
            }
        }
    }

    void Row(int32_t y, int32_t x, int32_t count, void* dst) const {
        uint8_t* out = static_cast<uint8_t*>(dst);
        ForEachPiece(y, x, count, [&](const uint8_t* piece, size_t at, size_t bytes) {
            std::memcpy(out + at, piece, bytes);
            return true;
        });
    }

    // Whether `data` holds exactly the document's pixels there: the host's
    // check of a delivered strip, one compare and no copy.
    bool Matches(int32_t y, int32_t x, int32_t count, const void* data) const {
        const uint8_t* in = static_cast<const uint8_t*>(data);
        return ForEachPiece(y, x, count, [&](const uint8_t* piece, size_t at, size_t bytes) {
            return SameBytes(in + at, piece, bytes);
        });
    }

private:
    // The table's pieces that make up the pixels, with their byte offsets
    // in the row; stops at the first piece `visit` refuses.
    template <typename Visit>
    bool ForEachPiece(int32_t y, int32_t x, int32_t count, Visit visit) const {
        size_t left = size_t(count);
        size_t column = size_t(x);
        size_t at = 0;
        while (left > 0) {
            const size_t piece = std::min(left, kPatternSlack);
            const size_t start = (column + size_t(y) * 131u) % kPatternPixels;
            if (!visit(table.data() + start * pixelBytes, at, piece * pixelBytes)) return false;
            at += piece * pixelBytes;
            column += piece;
            left -= piece;
        }
        return true;
    }

    size_t pixelBytes;
    std::vector<uint8_t> table;
};

uint64_t PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize;
}

double WallSeconds(uint64_t from, uint64_t to) {
    return to >= from ? static_cast<double>(to - from) * 1e-7 : -static_cast<double>(from - to) * 1e-7;
}

struct Arguments {
    std::string plugin, standin, temp;
    hostsim::Format format = hostsim::Format::RGB8;
    int32_t width = 0, height = 0;
};

bool Parse(int argc, char** argv, Arguments& a) {
    bool haveFormat = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--plugin") {
            a.plugin = HostPath(value);
        } else if (name == "--standin") {
            a.standin = HostPath(value);
        } else if (name == "--temp") {
            a.temp = WithBackslash(HostPath(value));
        } else if (name == "--format") {
            haveFormat = hostsim::ParseFormat(value, &a.format);
            if (!haveFormat) return false;
        } else if (name == "--check") {
            if (value == "compare")
                g_check = ECheck::Compare;
            else if (value == "strips")
                g_check = ECheck::Strips;
            else if (value == "bytes")
                g_check = ECheck::Bytes;
            else
                return false;
        } else if (name == "--size") {
            if (std::sscanf(value.c_str(), "%dx%d", &a.width, &a.height) != 2) return false;
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && haveFormat && !a.plugin.empty() && !a.standin.empty() && !a.temp.empty() &&
           a.width > 0 && a.height > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, args)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // The plug-in's working folder follows TMP; other runs in this prefix
    // keep theirs.
    CreateDirectoryA(args.temp.c_str(), nullptr);
    SetEnvironmentVariableA("TMP", args.temp.c_str());
    SetEnvironmentVariableA("TEMP", args.temp.c_str());
    const std::string work = args.temp + "lumivanefilter\\";
    const std::string timesPath = args.temp + "standin-times.txt";
    DeleteFileA(timesPath.c_str());
    SetEnvironmentVariableA("LUMIVANE_STANDIN_MODE", "rename");
    SetEnvironmentVariableA("LUMIVANE_STANDIN_TIMES", timesPath.c_str());

    hostsim::Shape shape;
    shape.format = args.format;
    shape.width = args.width;
    shape.height = args.height;
    const uint64_t pixelBytes = uint64_t(shape.PixelBytes());
    const uint64_t stripsPerRow = (uint64_t(args.width) + 999) / 1000;
    const uint64_t strips = stripsPerRow * uint64_t(args.height);
    const bool isFloat = hostsim::BytesPerSample(args.format) == 4;
    const uint64_t fileBytes = uint64_t(args.width) * uint64_t(args.height) * (isFloat ? 12u : 6u);

    const Pattern pattern(shape);
    hostsim::ComputedImage document;
    document.shape = shape;
    document.row = [&pattern](int32_t y, int32_t x, int32_t count, void* dst) { pattern.Row(y, x, count, dst); };

    // Deliveries come in strip order: the export's (unchanged) first, then
    // the import's, which must equal the document.
    uint64_t deliveries = 0;
    uint64_t importHash = hostsim::kHashSeed;
    uint64_t badDeliveries = 0;
    uint64_t wrongStrips = 0;
    const hostsim::OutputSink sink = [&](const hostsim::Delivery& d) {
        if (++deliveries <= strips) return;
        const int32_t width = d.rect.right - d.rect.left;
        if (d.rect.bottom - d.rect.top != 1 || width <= 0 || d.pixelBytes != int32_t(pixelBytes)) {
            ++badDeliveries;
            return;
        }
        if (g_check == ECheck::Compare)
            wrongStrips += pattern.Matches(d.rect.top, d.rect.left, width, d.data) ? 0 : 1;
        else
            importHash = HashStrip(d.data, size_t(width) * pixelBytes, importHash);
    };

    hostsim::HostSimulator sim;
    if (!sim.Load(args.plugin)) {
        std::fprintf(stderr, "bench_plugin: %s\n", sim.LastError().c_str());
        return 1;
    }
    hostsim::HostOptions& options = sim.Options();
    options.recordRequests = false;  // a record per strip would grow with the image
    options.trackModified = false;   // the sink checks every imported pixel instead
    g_probe.exportStrips = strips;
    options.customizeRecord = [](hostapi::FilterRecord& r) {
        g_probe.advanceState = r.advanceState;
        g_probe.abortProc = r.abortProc;
        r.advanceState = TimedAdvanceState;
        r.abortProc = CountedAbort;
        g_probe.recordReadyCpu = CpuSeconds();
        g_probe.recordReady = Seconds();
    };
    sim.SetComputedImage(document, sink);
    const TickSeconds clock;

    g_standinFolder = args.standin;
    const uint64_t peakBefore = PeakWorkingSet();
    const int16_t result = sim.RunFilter();
    const double runEnd = Seconds();
    const double perTick = clock.PerTick();
    const double runEndCpu = CpuSeconds();
    g_settings.Restore();
    const uint64_t peakAfter = PeakWorkingSet();

    // Start's end: the run's end less the calls after Start (Finish).
    double afterStart = 0;
    bool startSeen = false;
    for (const hostsim::CallRecord& call : sim.Calls()) {
        if (startSeen) afterStart += call.seconds;
        if (call.selector == hostapi::filterSelectorStart) startSeen = true;
    }
    double beforeStart = 0;
    for (const hostsim::CallRecord& call : sim.Calls()) {
        if (call.selector == hostapi::filterSelectorStart) break;
        beforeStart += call.seconds;
    }
    const double startBegin = g_probe.recordReady + beforeStart;
    const double startEnd = runEnd - afterStart;

    // What the stand-in stamped: when it began and when it ended.
    uint64_t appStart = 0, appEnd = 0;
    {
        std::string times;
        if (ReadWhole(timesPath, times)) std::sscanf(times.c_str(), "%llu %llu", &appStart, &appEnd);
    }

    // The expected hash, outside the timed run.
    uint64_t expectedHash = hostsim::kHashSeed;
    if (g_check != ECheck::Compare) {
        std::vector<uint8_t> row(size_t(std::min<int32_t>(args.width, 1000)) * pixelBytes);
        for (int32_t y = 0; y < args.height; ++y)
            for (int32_t x = 0; x < args.width; x += 1000) {
                const int32_t count = std::min<int32_t>(1000, args.width - x);
                pattern.Row(y, x, count, row.data());
                expectedHash = HashStrip(row.data(), size_t(count) * pixelBytes, expectedHash);
            }
    }

    // A 1.2 GB pair of names for one file: gone before the next run.
    for (const char* name : {"Lumivane_Studio.ppm", "Lumivane_Studio_Processed.ppm", "Lumivane_Studio.pfm",
                             "Lumivane_Studio_Processed.pfm", "Data.lif"})
        DeleteFileA((work + name).c_str());
    DeleteFileA(timesPath.c_str());

    // Another program of this prefix may rewrite plugin.ini at any moment;
    // a run that did not reach our stand-in is worth repeating (exit 3).
    std::string problem;
    bool repeatable = false;
    if (g_installFailed) {
        problem = "cannot write plugin.ini";
    } else if (result == -30901 || (result == 0 && appStart == 0)) {
        problem = "the run did not reach this build's stand-in (plugin.ini changed meanwhile?)";
        repeatable = true;
    } else if (result != 0) {
        problem = "result " + std::to_string(result);
    } else if (!sim.Violations().empty()) {
        problem = "host violations: " + sim.ViolationText();
    } else if (g_probe.advanceCalls != 2 * strips) {
        problem = "requests " + std::to_string(g_probe.advanceCalls);
    } else if (deliveries != 2 * strips || badDeliveries != 0) {
        problem = "deliveries " + std::to_string(deliveries);
    } else if (importHash != expectedHash || wrongStrips != 0) {
        problem = "imported pixels differ from the document";
    }

    const double exportSeconds = g_probe.exportEnd - startBegin;
    const double importSeconds = startEnd - g_probe.importBegin;
    std::printf("format=%s width=%d height=%d strips=%llu file_bytes=%llu", hostsim::FormatName(args.format),
                args.width, args.height, static_cast<unsigned long long>(strips),
                static_cast<unsigned long long>(fileBytes));
    std::printf(" export_s=%.6f import_s=%.6f host_export_s=%.6f host_import_s=%.6f", exportSeconds,
                importSeconds, static_cast<double>(g_probe.hostExportTicks) * perTick,
                static_cast<double>(g_probe.hostImportTicks) * perTick);
    // Parameters, Prepare and Finish lie inside these; they take microseconds.
    std::printf(" export_cpu_s=%.2f import_cpu_s=%.2f", g_probe.exportEndCpu - g_probe.recordReadyCpu,
                runEndCpu - g_probe.importBeginCpu);
    std::printf(" start_s=%.6f launch_s=%.6f app_s=%.6f exit_s=%.6f",
                startEnd - startBegin, appStart ? WallSeconds(g_probe.exportEndWall, appStart) : -1.0,
                appStart ? WallSeconds(appStart, appEnd) : -1.0,
                appEnd ? WallSeconds(appEnd, g_probe.importBeginWall) : -1.0);
    std::printf(" progress_calls=%zu", sim.ProgressCalls().size());
    std::printf(" peak_before=%llu peak_after=%llu ok=%d\n", static_cast<unsigned long long>(peakBefore),
                static_cast<unsigned long long>(peakAfter), problem.empty() ? 1 : 0);
    if (!problem.empty()) std::fprintf(stderr, "bench_plugin: %s\n", problem.c_str());
    return problem.empty() ? 0 : repeatable ? 3 : 1;
}
