// strip_io: the plug-in's own strip loop without a host. The same conversion
// buffers and file stream as the plug-in (linked from its library), walking
// one 1000-pixel strip at a time: export converts and writes each strip,
// import reads, converts and copies it out. Between the raw loop (raw_io)
// and the whole plug-in in the host simulator (bench_plugin) it tells how
// much of the difference the conversion takes.
//
// Prints one line of name=value pairs; scripts/bench gathers them.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/file_stream.h"
#include "convert/convert_buffer.h"

#include "tools/bench/bench_clock.h"
#include "tools/hostsim/host_path.h"

using lumivane::EPixelFormat;

using bench::CpuSeconds;
using bench::Seconds;
using hostsim::HostPath;

namespace {

// Printed to stderr with exit status 2 whenever the arguments fail the check in main.
const char kUsage[] =
    "usage: strip_io --file <path> --format rgb8|rgb16|rgb32|gray8|gray16|gray32 --pixels <count>\n"
    "Writes <count> pixels as the plug-in's export does (convert, then one write a\n"
    "strip) and reads them back as its import does (one read a strip, convert, copy\n"
    "out), then converts the same strips again without any file. Prints\n"
    "export_s, import_s, convert_export_s, convert_import_s (wall clock) and the\n"
    "thread's CPU seconds of the first two. Exit status 0 when every call succeeded.\n";




// Matches name against the six format names and stores the enum value one past its index, so
// gray8, the fourth name, gives value 4; on no match format is left untouched and false is
// returned.
bool ParseFormat(const std::string& name, EPixelFormat& format) {
    static const char* const kNames[] = {"rgb8", "rgb16", "rgb32", "gray8", "gray16", "gray32"};
    for (int i = 0; i < 6; ++i)
        if (name == kNames[i]) {
            format = static_cast<EPixelFormat>(i + 1);
            return true;
        }
    return false;
}

struct Times {
    double exportSeconds = 0, importSeconds = 0, exportCpu = 0, importCpu = 0;
};

// Converts pixels pixels one strip of at most stripWidth at a time and, with toFile, writes each
// converted strip; pixels 2500 with stripWidth 1000 gives strips of 1000, 1000 and 500. The first
// failing call ends the walk with false.
bool Export(IConvertBuffer& buffer, CFileStream& file, const std::vector<unsigned char>& host, uint64_t pixels,
            uint32_t stripWidth, bool toFile) {
    for (uint64_t done = 0; done < pixels;) {
        const uint32_t n = static_cast<uint32_t>(pixels - done < stripWidth ? pixels - done : stripWidth);
        // Every strip starts from the same host bytes; SetSourcePixels takes a non-const pointer,
        // hence the cast, and GetTargetPixels then replaces data and count with the converted
        // strip.
        void* data = const_cast<unsigned char*>(host.data());
        uint32_t count = static_cast<uint32_t>(host.size());
        if (!buffer.SetSourcePixels(data, count, n) || !buffer.Convert(n) || !buffer.GetTargetPixels(&data, &count, n))
            return false;
        if (toFile && !file.Write(data, static_cast<int>(count))) return false;
        done += n;
    }
    return true;
}

// Reads GetSourcePixelSize() bytes per pixel straight into the buffer's own source buffer, then
// converts into host; without fromFile only the conversion runs, on whatever the source buffer
// already holds.
bool Import(IConvertBuffer& buffer, CFileStream& file, std::vector<unsigned char>& host, uint64_t pixels,
            uint32_t stripWidth, bool fromFile) {
    for (uint64_t done = 0; done < pixels;) {
        const uint32_t n = static_cast<uint32_t>(pixels - done < stripWidth ? pixels - done : stripWidth);
        const int bytes = static_cast<int>(buffer.GetSourcePixelSize() * n);
        if (fromFile && !file.Read(buffer.GetSourceBuffer(), bytes)) return false;
        if (!buffer.ConvertInto(host.data(), static_cast<uint32_t>(host.size()), n)) return false;
        done += n;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    EPixelFormat format = EPixelFormat::None;
    unsigned long long pixels = 0;
    // An unknown name or format marks usage, and a later valid --format cannot clear it.
    bool usage = argc % 2 == 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--file")
            path = HostPath(argv[i + 1]);
        else if (name == "--format")
            usage = usage || !ParseFormat(argv[i + 1], format);
        else if (name == "--pixels")
            pixels = std::strtoull(argv[i + 1], nullptr, 10);
        else
            usage = true;
    }
    if (usage || path.empty() || format == EPixelFormat::None || pixels == 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // Both buffers are created and initialised before any timing; the export buffer's strip width
    // serves both walks.
    IConvertBuffer* exporter = CreateExportBuffer(format);
    IConvertBuffer* importer = CreateImportBuffer(format);
    if (!exporter || !importer || !exporter->Initialize() || !importer->Initialize()) {
        std::fputs("strip_io: no conversion buffer\n", stderr);
        return 1;
    }
    const uint32_t stripWidth = exporter->GetMaxPixels();
    // Sized to the export buffer's source and the import buffer's target, so each holds one whole
    // strip on the host side.
    std::vector<unsigned char> hostIn(exporter->GetSourceBufferSize());
    std::vector<unsigned char> hostOut(importer->GetTargetBufferSize());
    // Samples the import can take back unchanged (16-bit: 0 ... 32768).
    for (size_t i = 0; i < hostIn.size(); ++i) hostIn[i] = static_cast<unsigned char>((i * 37u) & 0x3F);

    CFileStream file;
    Times t;
    bool ok = true;
    try {
        double wall = Seconds(), cpu = CpuSeconds();
        ok = file.Open(path, true, true) && Export(*exporter, file, hostIn, pixels, stripWidth, true);
        // Calling Close() before testing ok makes the close run even when the open or the export
        // failed, so the second Open starts from a closed stream.
        ok = file.Close() && ok;
        t.exportSeconds = Seconds() - wall;
        t.exportCpu = CpuSeconds() - cpu;

        wall = Seconds();
        cpu = CpuSeconds();
        // The import runs only if everything before it succeeded, and reads the file the export
        // just wrote.
        ok = ok && file.Open(path, false, false) && Import(*importer, file, hostOut, pixels, stripWidth, true);
        ok = file.Close() && ok;
        t.importSeconds = Seconds() - wall;
        t.importCpu = CpuSeconds() - cpu;
    } catch (...) {
        ok = false;
    }
    // Removed before the second pass, which passes false for toFile and fromFile and so never
    // touches the stream.
    DeleteFileA(path.c_str());

    double convertExport = 0, convertImport = 0;
    try {
        double wall = Seconds();
        // Putting the call before ok keeps both conversion-only runs going after an earlier
        // failure, so their times are still printed.
        ok = Export(*exporter, file, hostIn, pixels, stripWidth, false) && ok;
        convertExport = Seconds() - wall;
        wall = Seconds();
        ok = Import(*importer, file, hostOut, pixels, stripWidth, false) && ok;
        convertImport = Seconds() - wall;
    } catch (...) {
        ok = false;
    }
    delete exporter;
    delete importer;

    std::printf("pixels=%llu export_s=%.6f import_s=%.6f export_cpu_s=%.2f import_cpu_s=%.2f", pixels,
                t.exportSeconds, t.importSeconds, t.exportCpu, t.importCpu);
    std::printf(" convert_export_s=%.6f convert_import_s=%.6f ok=%d\n", convertExport, convertImport, ok ? 1 : 0);
    if (!ok) std::fprintf(stderr, "strip_io: a conversion or file call failed on %s\n", path.c_str());
    return ok ? 0 : 1;
}
