// Stand-in for "Lumivane Studio.exe": honours the application's side of the
// job (command line, Data.lif, exchange and processed images) and can
// misbehave on purpose, chosen by LUMIVANE_STANDIN_MODE:
//   pass (default), invert, nothing, badheader, p6-255, wrongsize, short,
//   extra, exit1, crash, sleep (LUMIVANE_STANDIN_SLEEP_MS), rename,
//   record (command line into the file named by LUMIVANE_STANDIN_RECORD),
//   copy (the file named by LUMIVANE_STANDIN_SOURCE becomes the result),
//   folder (a folder takes the processed image's name).
// Whatever the mode: with LUMIVANE_STANDIN_HOLD set, the stand-in first
// creates "<that path>.waiting" and waits until the path itself exists (a
// test holds it inside its run); with LUMIVANE_STANDIN_LINGER_MS set, it
// stays that long after its work (a test acts before the plug-in reads).
// With LUMIVANE_STANDIN_WINDOW set as well as the hold, it shows a window of
// its own in front while it waits, and closes it when released.
// With LUMIVANE_STANDIN_SPAWN set, whatever the mode, it first starts a copy
// of itself, handles inherited, that outlives it: the copy writes its process
// id into "<that path>.waiting", waits until the path itself exists (bounded)
// and ends, touching no job.
// With LUMIVANE_STANDIN_TIMES set, whatever the mode, the wall-clock times at
// which the process began and ended its work are appended to that file (for
// the benchmark, which splits a run into export and import at them).
// With LUMIVANE_STANDIN_PATHS set, whatever the mode, the paths it took from
// its command line and the job (job, image read, result written) are written
// to that file, one a line, before it works with them.
// With LUMIVANE_STANDIN_LAUNCH set, whatever the mode, the process writes how
// it was started to that file, one "name=value" line each: "priority" (its
// priority class, hexadecimal), "folder" (its current folder) and "handle":
// "event" when the value in LUMIVANE_STANDIN_HANDLE is a handle of this
// process that SetEvent accepts (the test signals its own event through it),
// "invalid" when it is no handle here, "other" for another kind of object,
// "none" without the variable.
// Images are streamed in chunks; nothing image-sized is held in memory.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/bench/bench_clock.h"

using bench::WallClock;

namespace {

const int kExitFailed = 2;
// A whole number of pixels of both formats (6 and 12 bytes).
const size_t kChunkBytes = 65536 * 12;
const char kTrailingGarbage[] = "TRAILING GARBAGE AFTER THE RASTER\n";

struct Job {
    std::string importPath;
    std::string importImage;
    std::string exportPath;
    std::string exportImage;
};

struct Header {
    std::string magic;
    unsigned long long width = 0;
    unsigned long long height = 0;
    std::string maxValue;
};

std::string GetVariable(const char* name) {
    char value[1024] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value) return std::string();
    return value;
}

int Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "Lumivane Studio stand-in: %s: %s\n", what, detail.c_str());
    return kExitFailed;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Answers the window's messages meanwhile. Bounded, so a test that fails
// before releasing never leaves the process behind.
void WaitForFile(const std::string& release) {
    if (FILE* marker = std::fopen((release + ".waiting").c_str(), "wb")) {
        std::fprintf(marker, "%lu", GetCurrentProcessId());
        std::fclose(marker);
    }
    for (int waited = 0; waited < 600000 && !Exists(release); waited += 20) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
}

HWND ShowWindowInFront() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "LumivaneStandin";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "Lumivane Studio stand-in",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 200, 300, 200, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (window) SetForegroundWindow(window);
    return window;
}

void WaitForRelease() {
    const std::string release = GetVariable("LUMIVANE_STANDIN_HOLD");
    if (release.empty()) return;
    const HWND window = GetVariable("LUMIVANE_STANDIN_WINDOW").empty() ? nullptr : ShowWindowInFront();
    WaitForFile(release);
    if (window) DestroyWindow(window);
}

// The copy learns its role from its environment, which it inherits.
void SpawnHelper() {
    const std::string release = GetVariable("LUMIVANE_STANDIN_SPAWN");
    if (release.empty()) return;
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string commandLine = std::string("\"") + module + "\"";
    SetEnvironmentVariableA("LUMIVANE_STANDIN_HELPER", release.c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (CreateProcessA(module, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    SetEnvironmentVariableA("LUMIVANE_STANDIN_HELPER", nullptr);
}

void Linger() {
    const std::string linger = GetVariable("LUMIVANE_STANDIN_LINGER_MS");
    if (!linger.empty()) Sleep(static_cast<DWORD>(std::strtoul(linger.c_str(), nullptr, 10)));
}

bool IsBlankChar(char c) { return c == ' ' || c == '\t'; }

// The argument is everything after the executable's path, taken as it is:
// the plug-in does not quote the job path even when it holds blanks.
std::string GetJobPath(const char* commandLine) {
    const char* rest = commandLine;
    if (*rest == '"') {
        const char* close = std::strchr(rest + 1, '"');
        rest = close ? close + 1 : rest + std::strlen(rest);
    } else {
        char module[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, module, MAX_PATH);
        const size_t moduleLength = std::strlen(module);
        if (moduleLength != 0 && _strnicmp(rest, module, moduleLength) == 0)
            rest += moduleLength;
        else
            while (*rest != '\0' && !IsBlankChar(*rest)) ++rest;
    }
    while (IsBlankChar(*rest)) ++rest;
    std::string path = rest;
    while (!path.empty() && IsBlankChar(path.back())) path.pop_back();
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
    return path;
}

bool ReadSmallFile(const std::string& path, std::string& text) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < 65536) text.append(chunk, got);
    std::fclose(file);
    return true;
}

bool GetElement(const std::string& document, const char* name, std::string& value) {
    const std::string open = std::string("<") + name + ">";
    const std::string close = std::string("</") + name + ">";
    const size_t start = document.find(open);
    if (start == std::string::npos) return false;
    const size_t end = document.find(close, start + open.size());
    if (end == std::string::npos) return false;
    value = document.substr(start + open.size(), end - start - open.size());
    return true;
}

bool ReadJob(const std::string& path, Job& job) {
    std::string document;
    return ReadSmallFile(path, document) && GetElement(document, "ImportPath", job.importPath) &&
           GetElement(document, "Image0000", job.importImage) &&
           GetElement(document, "ExportPath", job.exportPath) &&
           GetElement(document, "ExportImage", job.exportImage);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '\\') return folder + name;
    return folder + "\\" + name;
}

bool ReadToken(FILE* file, std::string& token) {
    token.clear();
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (c == '\n' || c == ' ') return true;
        if (token.size() > 32) return false;
        token += static_cast<char>(c);
    }
    return false;
}

bool ReadHeader(FILE* file, Header& header) {
    std::string width, height;
    if (!ReadToken(file, header.magic) || !ReadToken(file, width) || !ReadToken(file, height) ||
        !ReadToken(file, header.maxValue))
        return false;
    if (header.magic != "P6" && header.magic != "PF") return false;
    header.width = std::strtoull(width.c_str(), nullptr, 10);
    header.height = std::strtoull(height.c_str(), nullptr, 10);
    return true;
}

void Invert(const Header& header, unsigned char* data, size_t count) {
    if (header.magic == "P6") {
        // 65535 - v is the complement of every bit, whatever the byte order.
        for (size_t i = 0; i < count; ++i) data[i] = static_cast<unsigned char>(~data[i]);
        return;
    }
    for (size_t i = 0; i + 4 <= count; i += 4) {
        float value;
        std::memcpy(&value, data + i, 4);
        value = 1.0f - value;
        std::memcpy(data + i, &value, 4);
    }
}

LONG WINAPI EndOnCrash(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }

[[noreturn]] void Crash() {
    // End with the access violation's code, without a debugger or error box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(EndOnCrash);
    *static_cast<volatile int*>(nullptr) = 1;
    ExitProcess(EXCEPTION_ACCESS_VIOLATION);
}

int LinkOrMove(const std::string& from, const std::string& to) {
    DeleteFileA(to.c_str());
    if (CreateHardLinkA(to.c_str(), from.c_str(), nullptr)) return 0;
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) return 0;
    return Fail("cannot rename", from);
}

int Process(const std::string& mode, const std::string& from, const std::string& to) {
    FILE* input = std::fopen(from.c_str(), "rb");
    if (!input) return Fail("cannot open", from);
    Header header;
    if (!ReadHeader(input, header)) {
        std::fclose(input);
        return Fail("bad exchange image", from);
    }
    const unsigned long long pixelBytes = header.magic == "P6" ? 6 : 12;
    const unsigned long long rasterBytes = header.width * header.height * pixelBytes;

    std::string magic = header.magic;
    unsigned long long width = header.width;
    std::string maxValue = header.maxValue;
    unsigned long long limit = rasterBytes;
    if (mode == "badheader") magic = "P5";
    if (mode == "p6-255") {
        magic = "P6";
        maxValue = "255";
    }
    if (mode == "wrongsize") width += 1;
    if (mode == "short") limit = rasterBytes == 0 ? 0 : rasterBytes - 1;
    if (mode == "crash") limit = rasterBytes / 2;

    FILE* output = std::fopen(to.c_str(), "wb");
    if (!output) {
        std::fclose(input);
        return Fail("cannot create", to);
    }
    std::fprintf(output, "%s\n%llu\n%llu\n%s\n", magic.c_str(), width, header.height, maxValue.c_str());

    unsigned char* chunk = static_cast<unsigned char*>(std::malloc(kChunkBytes));
    bool ok = chunk != nullptr;
    unsigned long long done = 0;
    while (ok && done < limit) {
        const size_t want = static_cast<size_t>(limit - done < kChunkBytes ? limit - done : kChunkBytes);
        const size_t got = std::fread(chunk, 1, want, input);
        if (got == 0) break;  // a short exchange image gives a short result
        if (mode == "invert") Invert(header, chunk, got);
        ok = std::fwrite(chunk, 1, got, output) == got;
        done += got;
    }
    std::free(chunk);
    std::fclose(input);
    if (ok && mode == "extra") ok = std::fputs(kTrailingGarbage, output) >= 0;
    if (mode == "crash") {
        std::fflush(output);
        Crash();
    }
    ok = std::fclose(output) == 0 && ok;
    if (!ok) return Fail("cannot write", to);
    return 0;
}


bool RecordPaths(const std::string& job, const std::string& from, const std::string& to) {
    const std::string recordPath = GetVariable("LUMIVANE_STANDIN_PATHS");
    if (recordPath.empty()) return true;
    FILE* record = std::fopen(recordPath.c_str(), "wb");
    if (!record) return false;
    const bool written = std::fprintf(record, "%s\n%s\n%s\n", job.c_str(), from.c_str(), to.c_str()) > 0;
    return std::fclose(record) == 0 && written;
}

// Records "start end" when main returns, on every path.
class TimeRecord {
public:
    TimeRecord() : path(GetVariable("LUMIVANE_STANDIN_TIMES")), start(WallClock()) {}
    ~TimeRecord() {
        if (path.empty()) return;
        const unsigned long long end = WallClock();
        if (FILE* file = std::fopen(path.c_str(), "ab")) {
            std::fprintf(file, "%llu %llu\n", start, end);
            std::fclose(file);
        }
    }

private:
    std::string path;
    unsigned long long start;
};

// Handle values are pointer-sized; the test passes one in decimal.
const char* DescribeHandle(const std::string& value) {
    if (value.empty()) return "none";
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(value.c_str(), nullptr, 10)));
    DWORD flags = 0;
    if (handle == nullptr || !GetHandleInformation(handle, &flags)) return "invalid";
    return SetEvent(handle) ? "event" : "other";
}

int RecordLaunch(const std::string& path) {
    FILE* record = std::fopen(path.c_str(), "wb");
    if (!record) return Fail("cannot record to", path);
    char folder[MAX_PATH * 2] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    const bool written =
        std::fprintf(record, "priority=%lx\nfolder=%s\nhandle=%s\n", GetPriorityClass(GetCurrentProcess()),
                     length != 0 && length < sizeof folder ? folder : "?",
                     DescribeHandle(GetVariable("LUMIVANE_STANDIN_HANDLE"))) > 0;
    if (std::fclose(record) != 0 || !written) return Fail("cannot record to", path);
    return 0;
}

}  // namespace

int Work();

int main() {
    const std::string helperRelease = GetVariable("LUMIVANE_STANDIN_HELPER");
    if (!helperRelease.empty()) {
        WaitForFile(helperRelease);
        return 0;
    }
    SpawnHelper();
    WaitForRelease();
    const int code = Work();
    Linger();
    return code;
}

int Work() {
    const TimeRecord times;
    const std::string launchPath = GetVariable("LUMIVANE_STANDIN_LAUNCH");
    if (!launchPath.empty() && RecordLaunch(launchPath) != 0) return kExitFailed;
    std::string mode = GetVariable("LUMIVANE_STANDIN_MODE");
    if (mode.empty()) mode = "pass";
    const char* commandLine = GetCommandLineA();

    if (mode == "record") {
        const std::string recordPath = GetVariable("LUMIVANE_STANDIN_RECORD");
        FILE* record = recordPath.empty() ? nullptr : std::fopen(recordPath.c_str(), "wb");
        if (!record) return Fail("cannot record to", recordPath);
        const size_t length = std::strlen(commandLine);
        const bool written = std::fwrite(commandLine, 1, length, record) == length;
        if (std::fclose(record) != 0 || !written) return Fail("cannot record to", recordPath);
    }
    if (mode == "sleep") Sleep(static_cast<DWORD>(std::strtoul(GetVariable("LUMIVANE_STANDIN_SLEEP_MS").c_str(), nullptr, 10)));

    static const char* const kModes[] = {"pass",  "invert", "nothing", "badheader", "p6-255", "wrongsize", "short",
                                         "extra", "exit1",  "crash",   "sleep",     "rename", "record", "copy",  "folder"};
    bool known = false;
    for (const char* name : kModes) known = known || mode == name;
    if (!known) return Fail("unknown mode", mode);

    const std::string jobPath = GetJobPath(commandLine);
    Job job;
    if (!ReadJob(jobPath, job)) return Fail("cannot read job", jobPath);
    const std::string from = JoinPath(job.importPath, job.importImage);
    const std::string to = JoinPath(job.exportPath, job.exportImage);
    if (!RecordPaths(jobPath, from, to)) return Fail("cannot record paths to", GetVariable("LUMIVANE_STANDIN_PATHS"));
    if (mode == "nothing") return 0;

    if (mode == "rename") return LinkOrMove(from, to);
    if (mode == "folder") return CreateDirectoryA(to.c_str(), nullptr) ? 0 : Fail("cannot create folder", to);
    // A result prepared by a test, whatever it holds.
    if (mode == "copy") {
        const std::string source = GetVariable("LUMIVANE_STANDIN_SOURCE");
        return CopyFileA(source.c_str(), to.c_str(), FALSE) ? 0 : Fail("cannot copy", source);
    }
    const int code = Process(mode, from, to);
    if (code != 0) return code;
    return mode == "exit1" ? 1 : 0;
}
