/*
 * Helpers the test programs share, built on Windows calls. They give the build's identity from the
 * architecture header and the running PE header, and per-program temp and helper folders from the
 * environment. They also cover whole-file reads and writes, recursive deletion, a rename probe, a
 * launch-retry check, text checks and a scan of the process handle table. PrivateTempFolder caches
 * its answer and sets TMP and TEMP on its first call, so that call must come before anything reads
 * those variables.
 */
#include "tests/support/test_support.h"

#include <cstdio>

#include "lumivane_architecture.h"

namespace testing_support {

const char* Arch() { return LUMIVANE_ARCH_NAME; }

std::string PluginFileName() { return LUMIVANE_FILE_NAME; }

uint16_t OwnMachine() {
    // GetModuleHandleA(nullptr) gives this executable's load address, where the DOS header starts;
    // e_lfanew is the offset from there to the NT headers, whose file header holds the machine
    // field.
    const auto* base = reinterpret_cast<const uint8_t*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->FileHeader.Machine;
}

std::string PrivateTempFolder() {
    // Cached after the first call: later calls return the same path without touching the
    // environment or creating folders again.
    static std::string folder;
    if (!folder.empty()) return folder;
    char base[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, base);
    // Test programs run as copies named after a host: the name CTest gives
    // keeps their folders apart.
    char exe[MAX_PATH] = {};
    std::string stem;
    // With the variable unset or empty, the executable's own file name, less folder and extension,
    // names the folder instead.
    if (GetEnvironmentVariableA("LUMIVANE_TEST_NAME", exe, MAX_PATH) == 0 || exe[0] == '\0') {
        GetModuleFileNameA(nullptr, exe, MAX_PATH);
        stem = exe;
        stem = stem.substr(stem.find_last_of('\\') + 1);
        stem = stem.substr(0, stem.find_last_of('.'));
    } else {
        stem = exe;
    }
    folder = std::string(base) + "lumivane-tests\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    folder += stem + "-" + Arch() + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    // Only this process's environment changes; processes it starts later inherit the new values.
    SetEnvironmentVariableA("TMP", folder.c_str());
    SetEnvironmentVariableA("TEMP", folder.c_str());
    return folder;
}

namespace {

// A Unix folder named by an environment variable, as a Windows path with a
// trailing backslash; empty when the variable is not set.
std::string FolderFromEnvironment(const char* name) {
    char unixPath[1024] = {};
    if (GetEnvironmentVariableA(name, unixPath, sizeof unixPath) == 0) return std::string();
    // The Unix path gets the Z: drive prefix and its slashes become backslashes, e.g. /b/x64
    // becomes Z:\b\x64\.
    std::string path = std::string("Z:") + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    if (path.back() != '\\') path += '\\';
    return path;
}

}  // namespace

std::string BuildFolder() { return FolderFromEnvironment("LUMIVANE_BUILD_DIR"); }

std::string HelperFolder() { return FolderFromEnvironment("LUMIVANE_HELPER_DIR"); }

std::string HelperPlugin() {
    char name[MAX_PATH] = {};
    // When the variable is unset, the result is the plug-in's bare file name with no folder.
    if (GetEnvironmentVariableA("LUMIVANE_HELPER_PLUGIN", name, MAX_PATH) == 0) return PluginFileName();
    return HelperFolder() + name;
}

std::string StandinFolder() { return HelperFolder() + "standin"; }

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

bool WriteFileBytes(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // A zero size skips fwrite, so `data` may be null then; the file is still created or truncated
    // to empty.
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // fclose is checked too, since buffered bytes are flushed only there and a failed flush is a
    // failed write.
    return std::fclose(f) == 0 && ok;
}

bool WriteFileText(const std::string& path, const std::string& text) {
    return WriteFileBytes(path, text.data(), text.size());
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    // Files are deleted one by one and subfolders recursively before the folder itself, because
    // RemoveDirectoryA removes only an empty folder.
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string child = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // The read-only attribute is cleared first, as DeleteFileA refuses read-only
                // files.
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Cleared on the folder itself too. A missing path makes each call here fail without effect.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(path.c_str());
}

bool CanRename(const std::string& path) {
    // A short name beside it: the path may already be as long as paths get.
    const std::string moved = path.substr(0, path.find_last_of('\\') + 1) + "renamed.tmp";
    if (!MoveFileA(path.c_str(), moved.c_str())) return false;
    // If the move back fails, the file stays under renamed.tmp and the result is false.
    return MoveFileA(moved.c_str(), path.c_str()) != FALSE;
}

bool SystemFailedToStart(uint32_t systemError, const char* what) {
    // Only ERROR_INTERNAL_ERROR counts; any other code returns false without printing.
    if (systemError != ERROR_INTERNAL_ERROR) return false;
    std::printf("[ retry    ] the system failed to start the application (error %u); %s once more\n",
                unsigned(systemError), what);
    std::fflush(stdout);
    return true;
}

bool Cp932LeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

bool IsValidUtf8(const std::string& text) {
    // Empty text counts as valid. Otherwise, with MB_ERR_INVALID_CHARS the call returns 0 on any
    // ill-formed sequence, and a positive UTF-16 count for well-formed input.
    return text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

// Handle values are multiples of four, handed out lowest first; a long run
// of values that name nothing ends the table.
std::vector<HANDLE> OpenHandles() {
    std::vector<HANDLE> found;
    // Probing starts at 4 and stops after 1024 consecutive values fail GetHandleInformation, a gap
    // of 4096. Each found handle resets the count, so handles 4, 8 and 400 are all found.
    for (uintptr_t value = 4, misses = 0; misses < 1024; value += 4) {
        const HANDLE handle = reinterpret_cast<HANDLE>(value);
        DWORD flags = 0;
        if (!GetHandleInformation(handle, &flags)) {
            ++misses;
            continue;
        }
        misses = 0;
        found.push_back(handle);
    }
    return found;
}

}  // namespace testing_support
