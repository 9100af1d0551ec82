// read_probe: what work between two strip-sized reads costs the second read.
// The raw loop, the bench's limit, reads back to back; a strip walk must do
// its work (and the host's) between its reads. This reads one file in
// 6000-byte chunks several times, each time doing one kind of work between
// the reads, and prints the time of the read call alone and of the whole loop
// per chunk. Not a test: run it by hand under Wine.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/bench/bench_clock.h"
#include "tools/hostsim/host_path.h"

namespace {

const char kUsage[] =
    "usage: read_probe --file <path>\n"
    "Writes 300 MB to <path>, reads them back in 6000-byte chunks once per kind\n"
    "of work done between the reads, prints microseconds per read call and per\n"
    "loop step, and deletes the file.\n";

const size_t kChunk = 6000;
const size_t kTotal = 300000000;

struct Work {
    const char* name;
    size_t bytes;  // copied between the reads, 0: none
    int steps;     // integer arithmetic between the reads, no memory
};

const Work kWorks[] = {
    {"nothing", 0, 0},       {"copy 6000 bytes", 6000, 0}, {"copy 12000 bytes", 12000, 0},
    {"copy 24000 bytes", 24000, 0}, {"arithmetic only", 0, 2000}, {"nothing (again)", 0, 0},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--file") != 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string path = hostsim::HostPath(argv[2]);
    std::vector<unsigned char> chunk(kChunk, 0x5A), from(1 << 16, 0x33), to(1 << 16);
    int fd = _open(path.c_str(), _O_BINARY | _O_CREAT | _O_TRUNC | _O_WRONLY, _S_IREAD | _S_IWRITE);
    if (fd == -1) return 1;
    for (size_t done = 0; done < kTotal; done += kChunk) _write(fd, chunk.data(), kChunk);
    _close(fd);

    const bench::TickSeconds clock;
    for (const Work& work : kWorks) {
        fd = _open(path.c_str(), _O_BINARY | _O_RDONLY);
        if (fd == -1) return 1;
        uint64_t readTicks = 0, reads = 0;
        volatile uint32_t sink = 0;
        const uint64_t begin = bench::Ticks();
        for (size_t done = 0; done < kTotal; done += kChunk) {
            const uint64_t before = bench::Ticks();
            if (_read(fd, chunk.data(), kChunk) != static_cast<int>(kChunk)) break;
            readTicks += bench::Ticks() - before;
            ++reads;
            if (work.bytes != 0) std::memcpy(to.data(), from.data() + (done & 63), work.bytes);
            uint32_t x = sink;
            for (int i = 0; i < work.steps; ++i) x = x * 31u + static_cast<uint32_t>(i);
            sink = x;
        }
        const uint64_t loopTicks = bench::Ticks() - begin;
        _close(fd);
        const double perTick = clock.PerTick();
        std::printf("%-18s read call %.3f us, loop step %.3f us\n", work.name,
                    static_cast<double>(readTicks) * perTick * 1e6 / static_cast<double>(reads),
                    static_cast<double>(loopTicks) * perTick * 1e6 / static_cast<double>(reads));
    }
    DeleteFileA(path.c_str());
    return 0;
}
