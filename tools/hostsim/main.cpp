// hostsim: runs a filter plug-in on an image file as the host would.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/hostsim/host_simulator.h"
#include "tools/hostsim/image_files.h"

#include "tools/hostsim/host_path.h"

using hostsim::HostPath;

namespace {

// Printed whole on --help, to stdout with exit status 0, and after every argument problem, to
// stderr with exit status 1. The options listed here are the ones main's argument loop accepts.
const char kUsage[] =
    "usage: hostsim --plugin <file.8bf> [--input <image> --output <image>] [--before <image>]\n"
    "               [--format rgb8|rgb16|rgb32|gray8|gray16|gray32] [--error-string]\n"
    "               [--close-box <ms>] [--about] [--info]\n"
    "       hostsim --make-sample <image> [--size <width>x<height>] [--format ...]\n"
    "       hostsim --compare <before> <after> [--expect same|invert] [--tolerance <steps>]\n"
    "\n"
    "Loads the plug-in as the host does and runs its filter on the input image.\n"
    "  --plugin   the plug-in (.8bf) to load\n"
    "  --input    image to filter: .png, .jpg, .bmp, .tga, .ppm/.pgm (8 or 16 bit), .pfm\n"
    "  --output   where to write the result: .png, .jpg, .ppm/.pgm, .pfm\n"
    "  --before   also write the document as the plug-in receives it\n"
    "  --format   document format to run in (default: the input file's own)\n"
    "  --error-string  offer the plug-in the host's buffer for an error message; a run\n"
    "             that ends with -30904 prints the message as the host shows it\n"
    "             (\"host says  Could not complete the ... command because ...\")\n"
    "  --close-box  press OK on a box the plug-in shows during the run, <ms> after it\n"
    "             appeared, and print it (\"plug-in box  ...\"); without it the box waits\n"
    "             for the user. Run as a copy named Photoshop.exe, the host is Adobe's.\n"
    "  --about    show the plug-in's About box\n"
    "  --info     print the plug-in's properties\n"
    "  --make-sample  write a test picture (a gradient with shapes; default 320x240 rgb8)\n"
    "  --compare  check that <after> is <before> unchanged or inverted, each sample\n"
    "             within --tolerance steps of 1/255 (default 1)\n"
    "Paths may be Windows or Unix paths.\n"
    "Exit status 0 when the filter result code is 0 (or the pictures match), else 1.\n";

// Always returns 1, so a caller can write return Usage(...) and end main with the failure status.
// The problem line comes before the full usage text.
int Usage(const char* problem) {
    std::fprintf(stderr, "hostsim: %s\n\n%s", problem, kUsage);
    return 1;
}


// Prints the parsed PiPL for --info. The version keeps the major number in the high 16 bits and
// the minor in the low 16 bits, so 0x40000 prints as 4.0. The entry line shows the code key chosen
// for this build. Each filter case prints as its four raw bytes.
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

// A gradient under a disc, a bar and a frame, so that any change of tone,
// geometry or channel order shows.
hostsim::Image MakeSample(hostsim::Format format, int32_t width, int32_t height) {
    // A gray target is drawn in the color format of the same sample width and converted at the
    // end, so gray pictures show the same shapes. That color format is RGB8 for 1 byte, RGB16 for
    // 2 bytes and RGB32 for anything else.
    const bool rgb = hostsim::ColorPlanes(format) == 3;
    const hostsim::Format color = hostsim::BytesPerSample(format) == 1   ? hostsim::Format::RGB8
                                  : hostsim::BytesPerSample(format) == 2 ? hostsim::Format::RGB16
                                                                         : hostsim::Format::RGB32;
    // Every value below is computed in 0..1 and scaled by this full-scale sample at the return.
    const double top = hostsim::MaxSample(color);
    auto sample = [=](int32_t x, int32_t y, int plane) {
        // u and v run from 0 to 1 across the picture; a one-pixel width or height gives 0 instead
        // of dividing by zero. With width 320, x 0 gives u 0 and x 319 gives u 1.
        const double u = width > 1 ? double(x) / (width - 1) : 0.0;
        const double v = height > 1 ? double(y) / (height - 1) : 0.0;
        // Red follows x and green follows y. Blue is 0.25 along the top edge and the right edge
        // and rises to 0.75 at the bottom-left corner.
        double rgbValue[3] = {u, v, 0.25 + 0.5 * (1.0 - u) * v};
        // The disc is centred at 35% of the width and half the height, with a radius of 28% of the
        // shorter side. For 320x240 the centre is (112, 120) and the radius is 67.2.
        const double dx = x - width * 0.35, dy = y - height * 0.5, r = std::min(width, height) * 0.28;
        if (dx * dx + dy * dy <= r * r) {
            rgbValue[0] = 1.0;
            rgbValue[1] = 0.85;
            rgbValue[2] = 0.1;
        }
        // The bar is tested after the disc, so it covers the disc where they overlap. For 320x240
        // it spans x 192..271 and y 48..191.
        if (x >= width * 0.6 && x < width * 0.85 && y >= height * 0.2 && y < height * 0.8) {
            rgbValue[0] = 0.05;
            rgbValue[1] = 0.2;
            rgbValue[2] = 0.9;
        }
        // The frame is tested last, so it lies over everything. Its width is the shorter side
        // divided by 32, but at least 1: 240 gives 7 pixels.
        const int32_t border = std::max<int32_t>(1, std::min(width, height) / 32);
        if (x < border || y < border || x >= width - border || y >= height - border)
            rgbValue[0] = rgbValue[1] = rgbValue[2] = 0.0;
        return rgbValue[plane] * top;
    };
    // The lambda is called for each pixel and plane. An RGB request returns the picture unchanged;
    // any other format gets a converted copy.
    const hostsim::Image picture = hostsim::Image::Make(color, width, height, sample);
    return rgb ? picture : picture.Convert(format);
}

// Accepts <width>x<height> with x or X. Each number must be between 1 and 30000, and nothing may
// follow the height. "64x48" gives 64 and 48, while "64x" and "64x48px" fail. The outputs are
// written only on success.
bool ParseSize(const std::string& text, int32_t* width, int32_t* height) {
    char* end = nullptr;
    const long w = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || (*end != 'x' && *end != 'X')) return false;
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    if (end == rest || *end != '\0' || w < 1 || h < 1 || w > 30000 || h > 30000) return false;
    *width = int32_t(w);
    *height = int32_t(h);
    return true;
}

// Compares two pictures in the first one's format; `invert` expects every
// sample of the second to be the full scale minus the first's.
int ComparePictures(const std::string& beforePath, const std::string& afterPath, bool invert, double steps) {
    hostsim::Image before, after;
    std::string error;
    if (!hostsim::ReadImageFile(HostPath(beforePath), &before, &error)) {
        std::fprintf(stderr, "hostsim: cannot read '%s': %s\n", beforePath.c_str(), error.c_str());
        return 1;
    }
    // The second file is read in the first file's format, so files of different depth or color are
    // compared after conversion.
    if (!hostsim::ReadImageFile(HostPath(afterPath), before.GetFormat(), &after, &error)) {
        std::fprintf(stderr, "hostsim: cannot read '%s': %s\n", afterPath.c_str(), error.c_str());
        return 1;
    }
    const hostsim::Format format = before.GetFormat();
    // Without invert, the expected picture is the first file as read.
    hostsim::Image expected = before;
    if (invert) {
        const double top = hostsim::MaxSample(format);
        // Only the color planes are inverted; any other plane stays as copied from the first file.
        // With a full scale of 255, a sample of 200 is expected as 55.
        for (int32_t y = 0; y < before.Height(); ++y)
            for (int32_t x = 0; x < before.Width(); ++x)
                for (int p = 0; p < hostsim::ColorPlanes(format); ++p)
                    expected.SetSample(x, y, p, top - before.Sample(x, y, p));
    }
    // Converts steps of 1/255 of full scale into this format's units. With a full scale of 255,
    // the default of 1 step allows a difference of 1.
    const double tolerance = steps * hostsim::MaxSample(format) / 255.0;
    const hostsim::Difference d = hostsim::Compare(expected, after, tolerance);
    std::printf("compare   %s %d x %d, expected %s within %g: %s\n", hostsim::FormatName(format), before.Width(),
                before.Height(), invert ? "inverted" : "unchanged", steps,
                d.same ? "matches" : d.reason.c_str());
    // The result becomes main's exit status: 0 only when Compare found the pictures the same.
    return d.same ? 0 : 1;
}

// Times of a run's phases, bracketed by the host's requests: the plug-in
// walks the image once to export it and, if the application left a result,
// once more to import it; the application runs in between.
struct PhaseClock {
    // A QuadPart of zero means the boundary was never reached; Print relies on this to choose its
    // message.
    LARGE_INTEGER frequency = {}, started = {}, lastExport = {}, firstImport = {}, ended = {};
    // Counts scans over the image. It is 0 until the first request, 1 during export and 2 during
    // import.
    int pass = 0;
    // Top-left corner of the previous strip, -1 before any request, so the first request always
    // opens pass 1.
    int32_t lastTop = -1, lastLeft = -1;

    static LARGE_INTEGER Now() {
        LARGE_INTEGER t;
        QueryPerformanceCounter(&t);
        return t;
    }
    // Must run before the requests come. It reads the counter frequency, and Seconds returns 0
    // while that frequency is zero.
    void Start() {
        QueryPerformanceFrequency(&frequency);
        started = Now();
    }
    void Request(int32_t top, int32_t left) {
        // Strips come in reading order; one at or before the previous starts a pass.
        if (pass == 0 || top < lastTop || (top == lastTop && left <= lastLeft)) ++pass;
        lastTop = top;
        lastLeft = left;
        // Each pass-1 request moves lastExport, so it ends at the last export strip; only the
        // first pass-2 request sets firstImport. With strip tops 0, 64 and 128 followed by 0
        // again, the passes are 1, 1, 1 and 2. Requests in a third pass change neither mark.
        if (pass == 1) lastExport = Now();
        if (pass == 2 && firstImport.QuadPart == 0) firstImport = Now();
    }
    void End() { ended = Now(); }
    double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) const {
        return frequency.QuadPart ? double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart) : 0.0;
    }
    // Chooses among three reports: no request at all, export only with no import pass, or all
    // three phases.
    void Print() const {
        if (pass == 0) {
            std::printf("timing    no strip was requested (%.3f s)\n", Seconds(started, ended));
        } else if (firstImport.QuadPart == 0) {
            std::printf("timing    export %.3f s, application %.3f s, import none (no processed image)\n",
                        Seconds(started, lastExport), Seconds(lastExport, ended));
        } else {
            std::printf("timing    export %.3f s, application %.3f s, import %.3f s\n", Seconds(started, lastExport),
                        Seconds(lastExport, firstImport), Seconds(firstImport, ended));
        }
    }
};

// Indexes the names by selector number 0..5; any other value prints "?".
const char* SelectorName(int16_t selector) {
    static const char* const names[] = {"About", "Parameters", "Prepare", "Start", "Continue", "Finish"};
    return selector >= 0 && selector <= 5 ? names[selector] : "?";
}

}  // namespace

// The modes are checked in order: --compare first, then --make-sample, then the plug-in run.
// Compare and sample each end the program before the plug-in options are checked.
int main(int argc, char** argv) {
    std::string pluginPath, inputPath, outputPath, formatName, beforePath, samplePath, sizeText;
    std::string expectName = "same", toleranceText = "1", closeBoxText;
    std::string comparePaths[2];
    bool about = false, info = false, compare = false, errorString = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it; it returns false when
        // none is left. A repeated option keeps the last value.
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
        } else if (arg == "--before") {
            if (!value(&beforePath)) return Usage("--before needs a file");
        } else if (arg == "--make-sample") {
            if (!value(&samplePath)) return Usage("--make-sample needs a file");
        } else if (arg == "--size") {
            if (!value(&sizeText)) return Usage("--size needs <width>x<height>");
        } else if (arg == "--compare") {
            // Both values are needed; a missing second file fails, even though the first was
            // already taken.
            if (!value(&comparePaths[0]) || !value(&comparePaths[1])) return Usage("--compare needs two files");
            compare = true;
        } else if (arg == "--expect") {
            if (!value(&expectName)) return Usage("--expect needs same or invert");
        } else if (arg == "--tolerance") {
            if (!value(&toleranceText)) return Usage("--tolerance needs a number");
        } else if (arg == "--close-box") {
            if (!value(&closeBoxText)) return Usage("--close-box needs milliseconds");
        } else if (arg == "--about") {
            about = true;
        } else if (arg == "--info") {
            info = true;
        } else if (arg == "--error-string") {
            errorString = true;
        } else {
            return Usage(("unknown argument '" + arg + "'").c_str());
        }
    }
    if (compare) {
        if (expectName != "same" && expectName != "invert")
            return Usage(("unknown --expect '" + expectName + "'").c_str());
        char* end = nullptr;
        const double steps = std::strtod(toleranceText.c_str(), &end);
        // The test !(steps >= 0) rejects negative numbers and also NaN, which compares false.
        if (end == toleranceText.c_str() || *end != '\0' || !(steps >= 0))
            return Usage(("bad --tolerance '" + toleranceText + "'").c_str());
        return ComparePictures(comparePaths[0], comparePaths[1], expectName == "invert", steps);
    }
    if (!samplePath.empty()) {
        int32_t width = 320, height = 240;
        if (!sizeText.empty() && !ParseSize(sizeText, &width, &height))
            return Usage(("bad --size '" + sizeText + "' (use e.g. 64x48)").c_str());
        // RGB8 is the sample format unless --format names another.
        hostsim::Format sampleFormat = hostsim::Format::RGB8;
        if (!formatName.empty() && !hostsim::ParseFormat(formatName, &sampleFormat))
            return Usage(("unknown format '" + formatName + "'").c_str());
        std::string error;
        if (!hostsim::WriteImageFile(HostPath(samplePath), MakeSample(sampleFormat, width, height), &error)) {
            std::fprintf(stderr, "hostsim: %s\n", error.c_str());
            return 1;
        }
        std::printf("sample    %s %d x %d: %s\n", hostsim::FormatName(sampleFormat), width, height, samplePath.c_str());
        return 0;
    }
    if (pluginPath.empty()) return Usage("--plugin is required");
    // --input and --output must be given together; giving only one names the missing one.
    if (inputPath.empty() != outputPath.empty())
        return Usage(inputPath.empty() ? "--output needs --input" : "--input needs --output");
    if (inputPath.empty() && !about && !info) return Usage("nothing to do: give --input and --output, --about or --info");
    // The parsed format is used only when --format was given; otherwise the input file's own
    // format is kept.
    hostsim::Format format = hostsim::Format::RGB8;
    if (!formatName.empty() && !hostsim::ParseFormat(formatName, &format))
        return Usage(("unknown format '" + formatName + "'").c_str());

    // The input first: a wrong file name should not wait for the plug-in.
    hostsim::Image input;
    std::string error;
    if (!inputPath.empty()) {
        const std::string inputFile = HostPath(inputPath);
        // The attributes tell a missing path from a folder, so each gets its own message before
        // any decoding.
        const DWORD attributes = GetFileAttributesA(inputFile.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            std::fprintf(stderr, "hostsim: cannot open the input image '%s': no such file\n", inputPath.c_str());
            return 1;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            std::fprintf(stderr, "hostsim: cannot open the input image '%s': it is a folder\n", inputPath.c_str());
            return 1;
        }
        const bool read = formatName.empty() ? hostsim::ReadImageFile(inputFile, &input, &error)
                                             : hostsim::ReadImageFile(inputFile, format, &input, &error);
        if (!read) {
            std::fprintf(stderr, "hostsim: cannot use the input image '%s': %s\n", inputPath.c_str(), error.c_str());
            return 1;
        }
    }

    hostsim::HostSimulator sim;
    if (!sim.Load(HostPath(pluginPath))) {
        std::fprintf(stderr, "hostsim: %s\n", sim.LastError().c_str());
        return 1;
    }
    const hostsim::PiplInfo& pipl = sim.Pipl();
    // The bitness shown is this program's own, which also decides the code entry key the PiPL must
    // have.
    std::printf("plug-in   %s (%s), entry %s, %s\n", pipl.name.c_str(), pipl.category.c_str(), pipl.entryName.c_str(),
                sizeof(void*) == 8 ? "64-bit" : "32-bit");
    if (info) PrintInfo(pipl);

    int status = 0;
    // The About box runs before the filter. A nonzero result sets the exit status to 1, but the
    // filter still runs afterwards.
    if (about) {
        const int16_t rc = sim.RunAbout(0);
        std::printf("about     result %d\n", rc);
        if (rc != 0) status = 1;
    }
    // With --about or --info alone, the run ends here with the About status.
    if (inputPath.empty()) return status;

    sim.SetImage(input);
    // The options must be set before RunFilter reads them.
    sim.Options().errorString = errorString;
    if (!closeBoxText.empty()) {
        char* end = nullptr;
        // The --close-box value is checked only after the plug-in has loaded. It is accepted from
        // 0 to 600000 ms.
        const long ms = std::strtol(closeBoxText.c_str(), &end, 10);
        if (end == closeBoxText.c_str() || *end != '\0' || ms < 0 || ms > 600000)
            return Usage(("bad --close-box '" + closeBoxText + "'").c_str());
        sim.Options().boxCloseAfterMs = static_cast<int>(ms);
    }
    std::printf("document  %s %d x %d, %d planes%s\n", hostsim::FormatName(input.GetFormat()), input.Width(),
                input.Height(), input.Planes(), input.HasTransparency() ? " (with transparency)" : "");
    // Only a warning: the filter still runs in a mode the enable expression excludes.
    if (!pipl.Enables(hostsim::ImageMode(input.GetFormat())))
        std::printf("warning   the plug-in's enable expression excludes this document's mode\n");

    // The file written is the input image as read, in the format of the run.
    if (!beforePath.empty() && !hostsim::WriteImageFile(HostPath(beforePath), input, &error)) {
        std::fprintf(stderr, "hostsim: %s\n", error.c_str());
        return 1;
    }

    // A progress line once a run takes longer than a second.
    const DWORD started = GetTickCount();
    DWORD lastPrint = started;
    PhaseClock clock;
    bool printed = false;
    const int32_t height = input.Height();
    // Called for each strip request. It feeds the phase clock with the strip's top-left, taken
    // from the output rectangle when the input rectangle is empty. A progress line is printed only
    // after one second of running, and then at most every 500 ms.
    sim.Options().onRequest = [&](const hostsim::Request& q) {
        const hostapi::VRect& rect = q.InEmpty() ? q.outRect : q.inRect;
        clock.Request(rect.top, rect.left);
        const DWORD now = GetTickCount();
        // Unsigned subtraction keeps both differences right when the tick counter wraps around.
        if (now - started < 1000 || now - lastPrint < 500) return;
        lastPrint = now;
        printed = true;
        // "\r" rewrites the same line. The label says export in pass 1 and import after it, and
        // the row is shown one-based.
        std::fprintf(stderr, "\rprogress  %s, row %d of %d   ", clock.pass == 1 ? "export" : "import", rect.top + 1,
                     height);
        std::fflush(stderr);
    };

    // The clock brackets RunFilter alone, so the earlier loading and reading are not timed.
    clock.Start();
    const int16_t rc = sim.RunFilter();
    clock.End();
    // Ends the progress line that the "\r" prints left open.
    if (printed) std::fprintf(stderr, "\n");
    std::printf("calls    ");
    // Prints each call's selector name and its result, in the order recorded.
    for (const hostsim::CallRecord& c : sim.Calls()) std::printf(" %s %d", SelectorName(c.selector), c.result);
    std::printf("\nrequests  %u\n", unsigned(sim.RequestCount()));
    std::printf("start     %.3f s\n", sim.StartSeconds());
    clock.Print();
    for (const std::string& v : sim.Violations()) std::printf("warning   %s\n", v.c_str());
    if (!sim.HostMessage().empty()) std::printf("host says  %s\n", sim.HostMessage().c_str());
    const hostsim::DialogSeen& box = sim.PluginBox();
    if (box.shown) {
        std::printf("plug-in box  %s:", box.title.c_str());
        for (const std::string& text : box.texts)
            if (!text.empty() && text != "OK") std::printf(" %s", text.c_str());
        std::printf("\n");
    }
    std::printf("result code: %d\n", rc);
    // A nonzero result writes no output and exits with 1.
    if (rc != 0) return 1;
    if (!hostsim::WriteImageFile(HostPath(outputPath), sim.Output(), &error)) {
        std::fprintf(stderr, "hostsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("output    %s\n", outputPath.c_str());
    // This can still be 1 when the About box failed, even though the filter succeeded.
    return status;
}
