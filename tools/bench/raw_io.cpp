// raw_io: the file throughput the plug-in could reach at best. Writes a file
// and reads it back with the C runtime's descriptor calls, opened as the
// plug-in opens its exchange and processed images, in chunks of a given size
// and without touching the data in between.
//
// Prints one line of name=value pairs; scripts/bench gathers them.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/bench/bench_clock.h"
#include "tools/hostsim/host_path.h"

using bench::CpuSeconds;
using bench::Seconds;
using hostsim::HostPath;

namespace {

// Printed to stderr with exit status 2 whenever the arguments fail the check in main.
const char kUsage[] =
    "usage: raw_io --file <path> --bytes <count> --chunk <bytes>\n"
    "Writes <count> bytes to <path> in chunks of <bytes> with _write, closes it,\n"
    "reads it back with _read in chunks of the same size, deletes it, and prints\n"
    "write_s and read_s (each from open to close, wall clock) and the thread's CPU\n"
    "seconds of each, write_cpu_s and read_cpu_s.\n"
    "Paths may be Windows or Unix paths. Exit status 0 when every call succeeded.\n";




// Writes bytes bytes of chunk in pieces of at most chunk.size(), the last one shorter: bytes 10
// with a 4-byte chunk writes 4, 4 and 2. A short or failed _write ends the loop; the descriptor is
// closed either way, and false comes back if the writes or the close failed.
bool WriteAll(const std::string& path, uint64_t bytes, const std::vector<unsigned char>& chunk) {
    const int fd = _open(path.c_str(), _O_BINARY | _O_CREAT | _O_TRUNC | _O_WRONLY, _S_IREAD | _S_IWRITE);
    if (fd == -1) return false;
    bool ok = true;
    for (uint64_t done = 0; ok && done < bytes;) {
        const uint64_t left = bytes - done;
        // The cast and the int comparison below hold because main caps the chunk at 1 << 30 bytes.
        const unsigned count = static_cast<unsigned>(left < chunk.size() ? left : chunk.size());
        ok = _write(fd, chunk.data(), count) == static_cast<int>(count);
        done += count;
    }
    return _close(fd) == 0 && ok;
}

// Reads back in the same piece sizes as WriteAll, so a file shorter than bytes fails on its first
// short read.
bool ReadAll(const std::string& path, uint64_t bytes, std::vector<unsigned char>& chunk) {
    const int fd = _open(path.c_str(), _O_BINARY | _O_RDONLY, 0);
    if (fd == -1) return false;
    bool ok = true;
    for (uint64_t done = 0; ok && done < bytes;) {
        const uint64_t left = bytes - done;
        const unsigned count = static_cast<unsigned>(left < chunk.size() ? left : chunk.size());
        ok = _read(fd, chunk.data(), count) == static_cast<int>(count);
        done += count;
    }
    return _close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    unsigned long long bytes = 0, chunkBytes = 0;
    // An unknown name clears path so that the check below rejects the whole line; a repeated name
    // keeps its last value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--file")
            path = HostPath(argv[i + 1]);
        else if (name == "--bytes")
            bytes = std::strtoull(argv[i + 1], nullptr, 10);
        else if (name == "--chunk")
            chunkBytes = std::strtoull(argv[i + 1], nullptr, 10);
        else
            path.clear();
    }
    // An even argc leaves a name without its value.
    if (argc % 2 == 0 || path.empty() || bytes == 0 || chunkBytes == 0 || chunkBytes > (1u << 30)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // Touched once, so that page faults are not timed.
    std::vector<unsigned char> chunk(static_cast<size_t>(chunkBytes));
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<unsigned char>(i * 131u);

    // Each phase spans its open, loop and close: write_s runs from writeBegin to writeEnd, read_s
    // from writeEnd to readEnd, and the CPU seconds are differences taken around the same points.
    const double writeCpu = CpuSeconds();
    const double writeBegin = Seconds();
    const bool written = WriteAll(path, bytes, chunk);
    const double writeEnd = Seconds();
    const double readCpu = CpuSeconds();
    // Reading is skipped after a failed write, so the message below then names the write.
    const bool read = written && ReadAll(path, bytes, chunk);
    const double readEnd = Seconds();
    const double endCpu = CpuSeconds();
    DeleteFileA(path.c_str());

    std::printf("bytes=%llu chunk=%llu write_s=%.6f read_s=%.6f write_cpu_s=%.2f read_cpu_s=%.2f ok=%d\n", bytes,
                chunkBytes, writeEnd - writeBegin, readEnd - writeEnd, readCpu - writeCpu, endCpu - readCpu,
                written && read ? 1 : 0);
    if (!written || !read) std::fprintf(stderr, "raw_io: %s failed on %s\n", written ? "read" : "write", path.c_str());
    return written && read ? 0 : 1;
}
