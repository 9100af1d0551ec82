/*
 * Builds and inspects a Windows test machine for a silent plug-in setup and its uninstaller.
 * MakeMachine first calls CleanMachine, then registers hosts under the Adobe registry keys and
 * writes their folders, programs and a user's own filter. After that, the setup is started through
 * Start and Finish, either plainly or held at a test point that CTestPoints arms through files in
 * a private temp folder. The inspection functions then read back what was left: plug-in files,
 * host folder bytes, the uninstall entry and the UTF-16 record. Paths are written with tokens such
 * as %PF64% and resolved by Place each time they are used.
 */
#include "tests/installer/setup_machine.h"

#include <shlobj.h>

#include <algorithm>

#include "tests/support/test_support.h"
#include "tests/support/user_folders.h"

namespace setup_test {

namespace {

// Opened in the 64-bit registry view only, both here and in CleanMachine.
const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\LumivaneFilter";
// Resolved through Place, so the token becomes this machine's 64-bit Program Files folder.
const wchar_t kSetupFolder[] = L"%PF64%\\Lumivane Studio Plugin";
// A silent setup ends in a few seconds; a 32-bit one may start emulated.
const DWORD kRunLimitMs = 300000;
// One minute, in milliseconds; WaitUntilReached counts it in its own 50 ms steps rather than by a
// clock.
const DWORD kPointLimitMs = 60000;

// Any view other than Bits64 selects the 32-bit registry view.
REGSAM ViewFlag(EView view) { return view == EView::Bits64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

// Returns empty when the key cannot be opened, the value is missing, the value is not REG_SZ or it
// does not fit the buffer.
std::wstring ReadString(HKEY root, const wchar_t* key, const wchar_t* name, REGSAM view) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ | view, &opened) != ERROR_SUCCESS) return std::wstring();
    wchar_t value[2048] = {};
    // One character is held back so that the zeroed buffer always ends in a terminator, even when
    // the stored data lacks one.
    DWORD size = sizeof value - sizeof(wchar_t);
    DWORD type = 0;
    const LONG read = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(opened);
    return read == ERROR_SUCCESS && type == REG_SZ ? std::wstring(value) : std::wstring();
}

// Returns 0 for a missing key, a missing value or a value that is not a REG_DWORD, so a stored 0
// cannot be told apart from those cases.
DWORD ReadDword(HKEY root, const wchar_t* key, const wchar_t* name, REGSAM view) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ | view, &opened) != ERROR_SUCCESS) return 0;
    DWORD value = 0, size = sizeof value, type = 0;
    const LONG read = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(opened);
    return read == ERROR_SUCCESS && type == REG_DWORD ? value : 0;
}

// Every value of the key in the 64-bit view: "REG_SZ data", "REG_DWORD n", or
// the type's number and the data's size.
std::map<std::wstring, std::wstring> ReadAllValues(const wchar_t* key) {
    std::map<std::wstring, std::wstring> values;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS) return values;
    for (DWORD index = 0;; ++index) {
        // The name and data lengths are in/out parameters, so they are reset on every pass; any
        // result other than success, including the end of the list, stops the walk.
        wchar_t name[256] = {};
        DWORD nameLength = 256, type = 0, size = 0;
        BYTE data[4096] = {};
        size = sizeof data - sizeof(wchar_t);
        if (RegEnumValueW(opened, index, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            values[name] = (type == REG_SZ ? L"REG_SZ " : L"REG_EXPAND_SZ ") + std::wstring(reinterpret_cast<const wchar_t*>(data));
        } else if (type == REG_DWORD && size == sizeof(DWORD)) {
            values[name] = L"REG_DWORD " + std::to_wstring(*reinterpret_cast<const DWORD*>(data));
        } else {
            values[name] = L"type " + std::to_wstring(type) + L", " + std::to_wstring(size) + L" bytes";
        }
    }
    RegCloseKey(opened);
    return values;
}

// GetEnvironmentVariableA returns the required size when the buffer is too small, so a length that
// reaches the buffer size yields empty, just as an unset variable does.
std::wstring Variable(const char* name) {
    char value[2048] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? testing_support::WidenAnsi(value) : std::wstring();
}

std::wstring UnixToWindows(const std::wstring& path) {
    std::wstring result = L"Z:" + path;
    for (wchar_t& c : result)
        if (c == L'/') c = L'\\';
    return result;
}

std::wstring ShellFolder(int id) {
    wchar_t path[MAX_PATH] = {};
    return SUCCEEDED(SHGetFolderPathW(nullptr, id, nullptr, SHGFP_TYPE_CURRENT, path)) ? path : L"";
}

std::wstring SystemFolder(const wchar_t* name) {
    return ReadString(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", name, KEY_WOW64_64KEY);
}

// The search resumes past the inserted value, so a value that contains the token is not replaced
// again and the loop always ends.
void Replace(std::wstring& text, const std::wstring& token, const std::wstring& value) {
    for (size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at + value.size()))
        text.replace(at, token.size(), value);
}

// The places a setup may write to, cleaned before and after every case.
std::vector<std::wstring> Roots() {
    return {Place(L"%PF64%\\Adobe"),           Place(L"%PF32%\\Adobe"),     Place(L"%CF64%\\Adobe"),
            Place(L"%CF32%\\Adobe"),           Place(L"%APPDATA%\\Affinity"), Place(L"%PROFILE%\\.affinity"),
            Place(L"%TEMP%\\setup-named"),     Place(kSetupFolder)};
}

// "LumivaneFilter_x64.8bf" matches; "UsersOwnFilter.8bf" does not. The size check guards the
// compare for names shorter than four characters.
bool IsPluginName(const std::wstring& name) {
    return name.rfind(L"LumivaneFilter_", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, L".8bf") == 0;
}

// Takes the first two characters of the current directory, so "C:\tests" gives "C:".
std::wstring CurrentDriveRoot() {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    return length >= 2 && length < MAX_PATH ? std::wstring(folder, 2) : std::wstring();
}

// Where a setup that took a cut-short, relative or empty folder put its
// file: looked at without going into subfolders.
std::vector<std::wstring> StrayPlaces() {
    std::vector<std::wstring> places = {Place(L"%DRIVE%"), CurrentDriveRoot(),     Place(L"%PF64%"), Place(L"%PF32%"),
                                        Place(L"%TEMP%"),  Place(L"%DRIVE%\\users")};
    // The share is only added when its variable is set, because with it unset %SHARE% would
    // resolve to an empty string.
    if (!Variable("LUMIVANE_SETUP_SHARE").empty()) places.push_back(Place(L"%SHARE%"));
    return places;
}

void FindStrayPlugins(std::set<std::wstring>& found) {
    for (const std::wstring& place : StrayPlaces())
        for (const std::wstring& name : testing_support::ListEntriesW(place + L"\\"))
            if (IsPluginName(name)) found.insert(place + L"\\" + name);
}

// A path whose attributes cannot be read is treated as a file, so it is stored with whatever
// ReadBytes returns, which may be nothing.
void CollectFiles(const std::wstring& folder, FolderFiles& files) {
    for (const std::wstring& name : testing_support::ListEntriesW(folder + L"\\")) {
        const std::wstring path = folder + L"\\" + name;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            CollectFiles(path, files);
        else
            files[path] = ReadBytes(path);
    }
}

void FindPlugins(const std::wstring& folder, std::set<std::wstring>& found) {
    for (const std::wstring& name : testing_support::ListEntriesW(folder + L"\\")) {
        const std::wstring path = folder + L"\\" + name;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            FindPlugins(path, found);
        else if (IsPluginName(name))
            found.insert(path);
    }
}

}  // namespace

std::vector<HostKey> OnePhotoshop2025() {
    // "Plug-ins" is appended straight after the application path, which already ends in a
    // backslash. The program is left as None, so no host executable is written.
    return {{EView::Bits64, L"Photoshop", L"180.0", L"%PF64%\\Adobe\\Adobe Photoshop 2025\\", L"Plug-ins"}};
}

const char kUsersFilter[] = "a filter of the user's own";
const wchar_t kUsersFileName[] = L"UsersOwnFilter.8bf";

std::wstring HostProgramPath(const HostKey& host) {
    // Relies on the trailing backslash of applicationPath. Only the exact product "Photoshop
    // Elements" gets the editor's executable name.
    return Place(host.applicationPath) +
           (std::wstring(host.product) == L"Photoshop Elements" ? L"PhotoshopElementsEditor.exe" : L"Photoshop.exe");
}

namespace {

std::vector<uint8_t> ThisProgram() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? ReadBytes(path) : std::vector<uint8_t>();
}

// The bytes of the host's program; empty when there is none to write.
std::vector<uint8_t> ProgramBytes(EProgram program) {
    switch (program) {
        case EProgram::None: return {};
        case EProgram::Arm64:
        // HeldArm64 writes the same bytes as Arm64; it differs only in how the test later holds
        // the file.
        case EProgram::HeldArm64: return ReadBytes(SetupProgram("LUMIVANE_SETUP_ARM64_PROGRAM"));
        case EProgram::X64: return ThisProgram();
        case EProgram::X86: return BuiltPlugin(32);
        case EProgram::NotAProgram: {
            const std::string text = "MZ but no program at all\r\n";
            return std::vector<uint8_t>(text.begin(), text.end());
        }
        case EProgram::HeaderOutsideTheFile: {
            // Up to the "PE\0\0" its e_lfanew points at, without the machine after it.
            std::vector<uint8_t> bytes = ReadBytes(SetupProgram("LUMIVANE_SETUP_ARM64_PROGRAM"));
            // Files shorter than the 0x40-byte DOS header yield empty, which makes MakeMachine
            // report a failure.
            if (bytes.size() < 0x40) return {};
            // e_lfanew is read little-endian. The top byte is widened to size_t first so that
            // shifting it by 24 does not overflow int.
            const size_t header = bytes[0x3C] | bytes[0x3D] << 8 | bytes[0x3E] << 16 | size_t(bytes[0x3F]) << 24;
            // Example: with e_lfanew 0x80 the file is cut to 0x84 bytes. std::min keeps the whole
            // file when the offset lies past its end.
            bytes.resize(std::min(bytes.size(), header + 4));
            return bytes;
        }
    }
    return {};
}

bool WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    // CREATE_ALWAYS truncates any existing file, and a share mode of 0 keeps other openers out
    // until the handle is closed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok;
}

}  // namespace

// Each step is evaluated before `&& made`, so a failure does not skip the remaining hosts and
// folders; the result is false if any step failed.
bool MakeMachine(const std::vector<HostKey>& hosts, const std::vector<const wchar_t*>& extra,
                 std::vector<std::wstring>& folders) {
    CleanMachine();
    folders.clear();
    bool made = true;
    for (const HostKey& host : hosts) {
        made = RegisterHost(host.view, host.product, host.version, Place(host.applicationPath)) && made;
        made = MakeFolders(Place(host.applicationPath)) && made;
        if (host.program != EProgram::None) {
            const std::vector<uint8_t> bytes = ProgramBytes(host.program);
            // An empty byte vector short-circuits the write and counts as a failure.
            made = !bytes.empty() && WriteBytes(HostProgramPath(host), bytes) && made;
        }
        if (host.pluginFolder) folders.push_back(Place(host.applicationPath) + host.pluginFolder);
    }
    for (const wchar_t* folder : extra) folders.push_back(Place(folder));
    for (const std::wstring& folder : folders)
        made = MakeFolders(folder) && testing_support::WriteFileTextW(folder + L"\\" + kUsersFileName, kUsersFilter) && made;
    return made;
}

std::set<std::wstring> ExpectedFiles(const std::vector<Target>& targets) {
    std::set<std::wstring> files;
    // Duplicate targets collapse in the set.
    for (const Target& target : targets) files.insert(Place(target.folder) + L"\\" + PluginName(target.bits));
    return files;
}

// Every token is looked up on every call, including registry and shell reads, even when the text
// holds no tokens.
std::wstring Place(const std::wstring& text) {
    std::wstring result = text;
    Replace(result, L"%PF64%", SystemFolder(L"ProgramFilesDir"));
    Replace(result, L"%PF32%", SystemFolder(L"ProgramFilesDir (x86)"));
    Replace(result, L"%CF64%", SystemFolder(L"CommonFilesDir"));
    Replace(result, L"%CF32%", SystemFolder(L"CommonFilesDir (x86)"));
    // The drive is the first two characters of the 64-bit Program Files folder, e.g. "C:".
    Replace(result, L"%DRIVE%", SystemFolder(L"ProgramFilesDir").substr(0, 2));
    Replace(result, L"%APPDATA%", ShellFolder(CSIDL_APPDATA));
    Replace(result, L"%PROFILE%", ShellFolder(CSIDL_PROFILE));
    Replace(result, L"%SHARE%", Variable("LUMIVANE_SETUP_SHARE"));
    std::wstring temp = testing_support::PrivateTempFolderW();
    // Drops the last character of the private temp folder, which is where its trailing separator
    // sits.
    Replace(result, L"%TEMP%", temp.substr(0, temp.size() - 1));
    return result;
}

std::wstring SetupProgram(const char* variable) { return UnixToWindows(Variable(variable)); }
std::wstring SetupVersion() { return Variable("LUMIVANE_SETUP_VERSION"); }
std::wstring Setting(const char* variable) { return Variable(variable); }

namespace {

// The build's tree under the build root, and its file.
const wchar_t* TreeName(int bits) { return bits == 64 ? L"x64" : bits == 32 ? L"x86" : L"arm64"; }

}  // namespace

std::wstring PluginName(int bits) {
    return bits == 64 ? L"LumivaneFilter_x64.8bf" : bits == 32 ? L"LumivaneFilter_x86.8bf" : L"LumivaneFilter_ARM64.8bf";
}

std::vector<uint8_t> BuiltPlugin(int bits) {
    std::wstring build = testing_support::WidenAnsi(testing_support::BuildFolder());
    // build\x64\: the other builds are the sibling trees'.
    build = build.substr(0, build.rfind(L'\\', build.size() - 2) + 1) + TreeName(bits) + L"\\";
    return ReadBytes(build + PluginName(bits));
}

std::vector<uint8_t> ReadBytes(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    // The wide share mode lets the file be read while another handle has it open for writing or
    // deletion. A file that cannot be opened gives an empty vector.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    uint8_t chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    CloseHandle(file);
    return bytes;
}

bool MakeFolders(const std::wstring& path) {
    // SHCreateDirectoryExW fails when the folder already exists, so an existing path is also
    // reported as success.
    return SHCreateDirectoryExW(nullptr, path.c_str(), nullptr) == ERROR_SUCCESS || testing_support::ExistsW(path);
}

bool RegisterHost(EView view, const std::wstring& product, const std::wstring& version,
                  const std::wstring& applicationPath) {
    const std::wstring key = L"SOFTWARE\\Adobe\\" + product + L"\\" + version;
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE | ViewFlag(view), nullptr, &opened,
                        nullptr) != ERROR_SUCCESS)
        return false;
    const LONG set = RegSetValueExW(opened, L"ApplicationPath", 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(applicationPath.c_str()),
                                    DWORD((applicationPath.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
    return set == ERROR_SUCCESS;
}

void CleanMachine() {
    // Host registrations may sit in either view, so the Adobe tree is deleted from both.
    for (const EView view : {EView::Bits64, EView::Bits32}) {
        HKEY software = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_ALL_ACCESS | ViewFlag(view), &software) ==
            ERROR_SUCCESS) {
            RegDeleteTreeW(software, L"Adobe");
            RegCloseKey(software);
        }
    }
    HKEY uninstall = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                      KEY_ALL_ACCESS | KEY_WOW64_64KEY, &uninstall) == ERROR_SUCCESS) {
        RegDeleteTreeW(uninstall, L"LumivaneFilter");
        RegCloseKey(uninstall);
    }
    // The whole trees are removed first; the file deletion below then covers a setup folder that
    // was left as a plain file.
    for (const std::wstring& root : Roots()) testing_support::RemoveTreeW(root);
    // A case that failed may leave a plain file where the setup's folder goes.
    DeleteFileW(Place(kSetupFolder).c_str());
    std::set<std::wstring> strays;
    FindStrayPlugins(strays);
    // Stray plug-ins are deleted individually, because their places are shared folders such as
    // drive roots that must not be removed as trees.
    for (const std::wstring& stray : strays) DeleteFileW(stray.c_str());
}

std::set<std::wstring> InstalledPluginFiles() {
    std::set<std::wstring> found;
    for (const std::wstring& root : Roots()) FindPlugins(root, found);
    FindStrayPlugins(found);
    return found;
}

FolderFiles HostFolderFiles() {
    FolderFiles files;
    for (const std::wstring& root : Roots())
        if (root != Place(kSetupFolder)) CollectFiles(root, files);
    return files;
}

std::wstring SetupFolder() { return Place(kSetupFolder); }

bool AppendToRecord(const std::vector<std::wstring>& lines) {
    std::wstring text;
    for (const std::wstring& line : lines) text += line + L"\r\n";
    // OPEN_EXISTING means no record is created when the setup has not written one, and
    // FILE_APPEND_DATA places every write at the end of the file.
    HANDLE file = CreateFileW((SetupFolder() + L"\\installed-files.txt").c_str(), FILE_APPEND_DATA, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string bytes;  // UTF-16LE, as the setup writes it
    // Each UTF-16 unit is written low byte first.
    for (const wchar_t c : text) bytes += {char(c & 0xFF), char(c >> 8)};
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok;
}

namespace {

// The process started, or null.
HANDLE Start(const Command& command) {
    // The program is quoted so that paths with spaces survive. CreateProcessW may modify its
    // command-line buffer, which is why a writable string is passed.
    std::wstring line = L"\"" + command.program + L"\" " + command.arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    // Only the process handle is needed; Finish closes it.
    CloseHandle(process.hThread);
    return process.hProcess;
}

// Waits for the process, and closes it: its exit code, or ~0u.
DWORD Finish(HANDLE process) {
    if (!process) return ~0u;
    DWORD code = ~0u;
    // On time-out the process is terminated, and code stays ~0u, so callers see ~0u rather than
    // the 99 given to TerminateProcess.
    if (WaitForSingleObject(process, kRunLimitMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process, &code);
    else
        TerminateProcess(process, 99);
    CloseHandle(process);
    return code;
}

}  // namespace

Command SilentSetup(const std::wstring& options, const char* variable) {
    // Example: the options "/D=x" give the arguments "/S /D=x"; empty options give just "/S".
    return {SetupProgram(variable), L"/S" + (options.empty() ? L"" : L" " + options)};
}

Command UninstallerInPlace() {
    const std::wstring folder = Place(kSetupFolder);
    // _?= is the NSIS option that runs the uninstaller from that folder rather than from a temp
    // copy, so RunAndWait's exit code is the uninstaller's own.
    return {folder + L"\\uninstall.exe", L"/S _?=" + folder};
}

DWORD RunAndWait(const Command& command) { return Finish(Start(command)); }

ESetupExit RunSetup(const std::wstring& options, const char* variable) {
    // ~0u, which marks a start failure or time-out, is not one of the enum's values, so ExitName
    // reports it as not a setup exit code.
    return static_cast<ESetupExit>(RunAndWait(SilentSetup(options, variable)));
}

// Leftovers from an earlier run are cleared. The variable is inherited by processes started later,
// because Start passes no environment of its own.
CTestPoints::CTestPoints() : folder_(Place(L"%TEMP%\\setup-points")) {
    testing_support::RemoveTreeW(folder_);
    MakeFolders(folder_);
    SetEnvironmentVariableW(L"LUMIVANE_SETUP_POINTS", folder_.c_str());
}

CTestPoints::~CTestPoints() {
    SetEnvironmentVariableW(L"LUMIVANE_SETUP_POINTS", nullptr);
    testing_support::RemoveTreeW(folder_);
}

void CTestPoints::Arm(const std::wstring& point) {
    // The stale ".reached" marker is removed first, so an earlier run's marker cannot satisfy
    // WaitUntilReached.
    DeleteFileW((folder_ + L"\\" + point + L".reached").c_str());
    testing_support::WriteFileTextW(folder_ + L"\\" + point, "armed");
}

bool CTestPoints::WaitUntilReached(const std::wstring& point, HANDLE process) const {
    const std::wstring reached = folder_ + L"\\" + point + L".reached";
    // Polls every 50 ms, up to 1200 polls across the minute.
    for (DWORD waited = 0; waited < kPointLimitMs; waited += 50) {
        if (testing_support::ExistsW(reached)) return true;
        // If the process has already ended, the marker is checked once more, because it may have
        // been written just before the exit.
        if (process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return testing_support::ExistsW(reached);
        Sleep(50);
    }
    return false;
}

void CTestPoints::GoOn(const std::wstring& point) const {
    testing_support::WriteFileTextW(folder_ + L"\\" + point + L".go", "go");
}

StoppedRun RunStoppingAt(const Command& command, const std::wstring& point, const std::function<void()>& act) {
    CTestPoints points;
    points.Arm(point);
    StoppedRun run;
    const HANDLE process = Start(command);
    // A failed start skips the wait; when act is skipped, the command still gets its ".go" below.
    run.reached = process && points.WaitUntilReached(point, process);
    if (run.reached) act();
    // The ".go" file is written even when the point was not reached, so a program that reaches the
    // point late does not wait until Finish terminates it.
    points.GoOn(point);
    // `points` outlives the run, so its folder and variable are only removed after the process has
    // been waited on.
    run.exit = Finish(process);
    return run;
}

const char* ExitName(ESetupExit code) {
    switch (code) {
        case ESetupExit::Done: return "Done";
        case ESetupExit::Cancelled: return "Cancelled";
        case ESetupExit::NothingToInstall: return "NothingToInstall";
        case ESetupExit::FolderNotWritable: return "FolderNotWritable";
        case ESetupExit::NewerInstalled: return "NewerInstalled";
        case ESetupExit::BadOption: return "BadOption";
    }
    // Reached for any value outside the named cases, such as ~0u.
    return "(not a setup exit code)";
}

UninstallEntry ReadUninstallEntry() {
    UninstallEntry entry;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return entry;
    // The key is opened only to test whether it exists; each read below reopens it.
    RegCloseKey(key);
    entry.present = true;
    const auto read = [](const wchar_t* name) { return ReadString(HKEY_LOCAL_MACHINE, kUninstallKey, name, KEY_WOW64_64KEY); };
    entry.displayName = read(L"DisplayName");
    entry.displayVersion = read(L"DisplayVersion");
    entry.publisher = read(L"Publisher");
    entry.installLocation = read(L"InstallLocation");
    entry.uninstallString = read(L"UninstallString");
    entry.quietUninstallString = read(L"QuietUninstallString");
    entry.estimatedSizeKb = ReadDword(HKEY_LOCAL_MACHINE, kUninstallKey, L"EstimatedSize", KEY_WOW64_64KEY);
    entry.values = ReadAllValues(kUninstallKey);
    return entry;
}

std::string DescribeValues(const UninstallEntry& entry) {
    std::string text = entry.present ? "" : "(no entry)";
    // The map is ordered by name, so the same values always produce the same text.
    for (const auto& value : entry.values)
        text += "\n  " + testing_support::Utf8(value.first) + " = " + testing_support::Utf8(value.second);
    return text;
}

std::vector<std::wstring> InstalledRecord() {
    const std::vector<uint8_t> bytes = ReadBytes(Place(kSetupFolder) + L"\\installed-files.txt");
    // Bytes are paired as little-endian UTF-16 units; an odd last byte is dropped.
    std::wstring text(bytes.size() / 2, L'\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = wchar_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    std::vector<std::wstring> lines;
    size_t start = 0;
    // Only CRLF-terminated lines are returned; "a\r\nb" gives just "a".
    for (size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

bool UninstallAsTheSystemDoes() {
    const UninstallEntry entry = ReadUninstallEntry();
    if (entry.quietUninstallString.size() < 3 || entry.quietUninstallString[0] != L'"') return false;
    const size_t close = entry.quietUninstallString.find(L'"', 1);
    if (close == std::wstring::npos) return false;
    // The uninstaller copies itself to the temp folder, starts the copy and
    // ends: what to wait for is its work being done.
    if (RunAndWait({entry.quietUninstallString.substr(1, close - 1), entry.quietUninstallString.substr(close + 1)}) != 0)
        return false;
    // Polls every 200 ms for up to five minutes, until both the registration and the install
    // folder are gone.
    for (DWORD waited = 0; waited < kRunLimitMs; waited += 200) {
        if (!ReadUninstallEntry().present && !testing_support::ExistsW(entry.installLocation)) return true;
        Sleep(200);
    }
    return false;
}

// Gives ~0u as an ESetupExit when the uninstaller could not be started or timed out.
ESetupExit RunUninstallerInPlace() { return static_cast<ESetupExit>(RunAndWait(UninstallerInPlace())); }

}  // namespace setup_test
