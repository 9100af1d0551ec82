// hostsim: runs a filter plug-in on an image file as the host would.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/hostsim/host_simulator.h"
#include "tools/hostsim/image_files.h"

namespace {

const char kUsage[] =
    "usage: hostsim --plugin <file.8bf> [--input <image> --output <image>]\n"
    "               [--format rgb8|rgb16|rgb32|gray8|gray16|gray32] [--about] [--info]\n"
    "\n"
    "Loads the plug-in as the host does and runs its filter on the input image.\n"
    "  --plugin   the plug-in (.8bf) to load\n"
    "  --input    image to filter: .png, .jpg, .bmp, .tga, .ppm/.pgm (8 or 16 bit), .pfm\n"
    "  --output   where to write the result: .png, .jpg, .ppm/.pgm, .pfm\n"
    "  --format   document format to run in (default: the input file's own)\n"
    "  --about    show the plug-in's About box\n"
    "  --info     print the plug-in's properties\n"
    "Exit status 0 when the filter result code is 0, else 1.\n";

int Usage(const char* problem) {
    std::fprintf(stderr, "hostsim: %s\n\n%s", problem, kUsage);
    return 1;
}

// Under Wine a Unix path is handed over as it was typed; map it to the
// drive that Wine gives it, so "/tmp/a.png" works as well as "Z:\tmp\a.png".
std::string HostPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    typedef WCHAR*(CDECL * ToDos)(const char*);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    ToDos toDos = kernel ? reinterpret_cast<ToDos>(
                               reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")))
                         : nullptr;
    if (toDos == nullptr) return path;
    WCHAR* dos = toDos(path.c_str());
    if (dos == nullptr) return path;
    char narrow[MAX_PATH * 4] = {};
    WideCharToMultiByte(CP_ACP, 0, dos, -1, narrow, sizeof narrow, nullptr, nullptr);
    HeapFree(GetProcessHeap(), 0, dos);
    return narrow[0] ? std::string(narrow) : path;
}

void PrintInfo(const hostsim::PiplInfo& p) {
    std::printf("name      %s\n", p.name.c_str());
    std::printf("category  %s\n", p.category.c_str());
    std::printf("kind      '%s'\n", hostsim::FourCCText(p.kind).c_str());
    std::printf("version   %u.%u\n", p.version >> 16, p.version & 0xFFFF);
    std::printf("entry     %s ('%s')\n", p.entryName.c_str(), hostsim::FourCCText(hostsim::OwnCodeKey()).c_str());
    std::printf("modes     0x%04X\n", p.modes);
    std::printf("enable    %s\n", p.enableExpression.c_str());
    std::printf("max size  %d x %d\n", p.maxColumns, p.maxRows);
    std::printf("cases    ");
    for (const hostsim::FilterCaseInfo& c : p.filterCases)
        std::printf(" (%d,%d,%d,%d)", c.inputHandling, c.outputHandling, c.flags1, c.flags2);
    std::printf("\n");
}

const char* SelectorName(int16_t selector) {
    static const char* const names[] = {"About", "Parameters", "Prepare", "Start", "Continue", "Finish"};
    return selector >= 0 && selector <= 5 ? names[selector] : "?";
}

}  // namespace

int main(int argc, char** argv) {
    std::string pluginPath, inputPath, outputPath, formatName;
    bool about = false, info = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string* target) {
            if (i + 1 >= argc) return false;
            *target = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h" || arg == "/?") {
            std::printf("%s", kUsage);
            return 0;
        } else if (arg == "--plugin") {
            if (!value(&pluginPath)) return Usage("--plugin needs a file");
        } else if (arg == "--input") {
            if (!value(&inputPath)) return Usage("--input needs a file");
        } else if (arg == "--output") {
            if (!value(&outputPath)) return Usage("--output needs a file");
        } else if (arg == "--format") {
            if (!value(&formatName)) return Usage("--format needs a value");
        } else if (arg == "--about") {
            about = true;
        } else if (arg == "--info") {
            info = true;
        } else {
            return Usage(("unknown argument '" + arg + "'").c_str());
        }
    }
    if (pluginPath.empty()) return Usage("--plugin is required");
    if (inputPath.empty() != outputPath.empty())
        return Usage(inputPath.empty() ? "--output needs --input" : "--input needs --output");
    if (inputPath.empty() && !about && !info) return Usage("nothing to do: give --input and --output, --about or --info");
    hostsim::Format format = hostsim::Format::RGB8;
    if (!formatName.empty() && !hostsim::ParseFormat(formatName, &format))
        return Usage(("unknown format '" + formatName + "'").c_str());

    hostsim::HostSimulator sim;
    if (!sim.Load(HostPath(pluginPath))) {
        std::fprintf(stderr, "hostsim: %s\n", sim.LastError().c_str());
        return 1;
    }
    const hostsim::PiplInfo& pipl = sim.Pipl();
    std::printf("plug-in   %s (%s), entry %s, %s\n", pipl.name.c_str(), pipl.category.c_str(), pipl.entryName.c_str(),
                sizeof(void*) == 8 ? "64-bit" : "32-bit");
    if (info) PrintInfo(pipl);

    int status = 0;
    if (about) {
        const int16_t rc = sim.RunAbout(0);
        std::printf("about     result %d\n", rc);
        if (rc != 0) status = 1;
    }
    if (inputPath.empty()) return status;

    hostsim::Image input;
    std::string error;
    const std::string inputFile = HostPath(inputPath);
    const bool read = formatName.empty() ? hostsim::ReadImageFile(inputFile, &input, &error)
                                         : hostsim::ReadImageFile(inputFile, format, &input, &error);
    if (!read) {
        std::fprintf(stderr, "hostsim: %s\n", error.c_str());
        return 1;
    }
    sim.SetImage(input);
    std::printf("document  %s %d x %d, %d planes%s\n", hostsim::FormatName(input.GetFormat()), input.Width(),
                input.Height(), input.Planes(), input.HasTransparency() ? " (with transparency)" : "");
    if (!pipl.Enables(hostsim::ImageMode(input.GetFormat())))
        std::printf("warning   the plug-in's enable expression excludes this document's mode\n");

    // A progress line once a run takes longer than a second.
    const DWORD started = GetTickCount();
    DWORD lastPrint = started;
    int pass = 1;
    int32_t lastTop = -1;
    bool printed = false;
    const int32_t height = input.Height();
    sim.Options().onRequest = [&](const hostsim::Request& q) {
        const int32_t top = q.InEmpty() ? q.outRect.top : q.inRect.top;
        if (top < lastTop) ++pass;
        lastTop = top;
        const DWORD now = GetTickCount();
        if (now - started < 1000 || now - lastPrint < 500) return;
        lastPrint = now;
        printed = true;
        std::fprintf(stderr, "\rprogress  pass %d, row %d of %d   ", pass, top + 1, height);
        std::fflush(stderr);
    };

    const int16_t rc = sim.RunFilter();
    if (printed) std::fprintf(stderr, "\n");
    std::printf("calls    ");
    for (const hostsim::CallRecord& c : sim.Calls()) std::printf(" %s %d", SelectorName(c.selector), c.result);
    std::printf("\nrequests  %u\n", unsigned(sim.RequestCount()));
    std::printf("start     %.3f s\n", sim.StartSeconds());
    for (const std::string& v : sim.Violations()) std::printf("warning   %s\n", v.c_str());
    std::printf("result code: %d\n", rc);
    if (rc != 0) return 1;
    if (!hostsim::WriteImageFile(HostPath(outputPath), sim.Output(), &error)) {
        std::fprintf(stderr, "hostsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("output    %s\n", outputPath.c_str());
    return status;
}
