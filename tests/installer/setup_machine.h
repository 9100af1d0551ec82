// A machine for the setup program: host registrations in either registry
// view and plug-in folders made in the test run's Wine prefix, the setup
// and its uninstaller run as the system runs them, and what they left.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "installer/setup_exit.h"

namespace setup_test {

enum class EView { Bits64, Bits32 };

// %PF64% %PF32% %CF64% %CF32% (program and common-files folders of each
// view), %APPDATA%, %PROFILE%, %TEMP% (this program's private temp
// folder, no trailing backslash), %DRIVE% (the system's drive, "C:") and
// %SHARE% (the wrapper's share, "\\server\share") in `text`, replaced by
// this machine's.
std::wstring Place(const std::wstring& text);

// The setup programs the wrapper script built (LUMIVANE_SETUP and friends).
std::wstring SetupProgram(const char* variable = "LUMIVANE_SETUP");
// A setting the wrapper script made (an environment variable), or empty.
std::wstring Setting(const char* variable);
// The version the setup carries (the release's).
std::wstring SetupVersion();

// The ARM64 build where a build is named by its bitness (64, 32).
constexpr int kArm64 = 0xAA64;

// A plug-in file as the build made it: the 64-bit, the 32-bit or the ARM64
// one (each from its tree beside this one).
std::vector<uint8_t> BuiltPlugin(int bits);
std::wstring PluginName(int bits);

std::vector<uint8_t> ReadBytes(const std::wstring& path);
bool MakeFolders(const std::wstring& path);

// Registers a host as its installer does: HKLM\SOFTWARE\Adobe\<product>\<version>
// with ApplicationPath, in one registry view.
bool RegisterHost(EView view, const std::wstring& product, const std::wstring& version,
                  const std::wstring& applicationPath);

// The host's program in its folder (Photoshop.exe, PhotoshopElementsEditor.exe),
// whose PE header names the machine the setup picks the build for.
enum class EProgram {
    None,
    Arm64,                 // the wrapper's ARM64 program
    X64,                   // this test program
    X86,                   // a 32-bit PE image (the x86 build)
    NotAProgram,           // text
    HeaderOutsideTheFile,  // the ARM64 program cut inside its PE header
    HeldArm64,             // the ARM64 program, held open by the test: unreadable
};

struct HostKey {
    EView view;
    const wchar_t* product;
    const wchar_t* version;
    const wchar_t* applicationPath;  // with its trailing backslash, as hosts write it
    const wchar_t* pluginFolder;     // made under it; null: the host's folder is missing
    EProgram program = EProgram::None;
};

// Where the host's program is.
std::wstring HostProgramPath(const HostKey& host);

// The machine most cases need: one 64-bit Photoshop 2025, its folder Plug-ins.
// A function: tables of other files are built from it as the program starts.
std::vector<HostKey> OnePhotoshop2025();

// A plug-in folder and the build it should get.
struct Target {
    const wchar_t* folder;
    int bits;
};

extern const char kUsersFilter[];
extern const wchar_t kUsersFileName[];

// A clean machine with these hosts registered and every plug-in folder
// (theirs and `folders`) made with a filter of the user's in it; returns the
// plug-in folders in `made`. False when any of it failed.
bool MakeMachine(const std::vector<HostKey>& hosts, const std::vector<const wchar_t*>& folders,
                 std::vector<std::wstring>& made);
std::set<std::wstring> ExpectedFiles(const std::vector<Target>& targets);

// Removes every host, folder, file and registration a setup test may leave.
void CleanMachine();

// Every LumivaneFilter_*.8bf under the places a setup may write to, and
// directly in the places a setup steered wrong would (the drive roots, the
// program and temp folders): full paths.
std::set<std::wstring> InstalledPluginFiles();

// Every file in the hosts' places (not the setup's own folder) and its bytes.
using FolderFiles = std::map<std::wstring, std::vector<uint8_t>>;
FolderFiles HostFolderFiles();

// The setup's own folder (the uninstaller's and the record's).
std::wstring SetupFolder();
// Adds lines to the record, as anyone who can write to it could.
bool AppendToRecord(const std::vector<std::wstring>& lines);

// A program and its arguments, as the system starts it.
struct Command {
    std::wstring program, arguments;
};
// The setup, silent, with these extra options.
Command SilentSetup(const std::wstring& options = L"", const char* variable = "LUMIVANE_SETUP");
// The setup's uninstaller, silent, run in place.
Command UninstallerInPlace();

// Runs the command and waits for it; its exit code, or ~0u when it could
// not be started or did not end in time.
DWORD RunAndWait(const Command& command);
ESetupExit RunSetup(const std::wstring& options = L"", const char* variable = "LUMIVANE_SETUP");
const char* ExitName(ESetupExit code);

// The points where the tests' build of the setup and its uninstaller
// (LUMIVANE_SETUP_WITH_POINTS, see installer/test_points.nsh) waits while a
// test changes the machine. The programs started while this lives see its
// folder; only what is armed stops them.
class CTestPoints {
public:
    CTestPoints();
    ~CTestPoints();
    void Arm(const std::wstring& point);
    // Whether the program stopped at `point` within a minute; false at once
    // when `process` (if given) ends first.
    bool WaitUntilReached(const std::wstring& point, HANDLE process = nullptr) const;
    void GoOn(const std::wstring& point) const;

private:
    std::wstring folder_;
};

// Runs the command; when it stops at `point`, which is armed here, `act`
// changes the machine and the command goes on.
struct StoppedRun {
    bool reached = false;
    DWORD exit = ~0u;
};
StoppedRun RunStoppingAt(const Command& command, const std::wstring& point, const std::function<void()>& act);

// The uninstall entry, in the system's registry view.
struct UninstallEntry {
    bool present = false;
    std::wstring displayName, displayVersion, publisher, installLocation, uninstallString, quietUninstallString;
    DWORD estimatedSizeKb = 0;
    // Every value of the key, by name: its type and data as text.
    std::map<std::wstring, std::wstring> values;
};
UninstallEntry ReadUninstallEntry();
// The entry's values, a line each, for comparing and for a failure's message.
std::string DescribeValues(const UninstallEntry& entry);
// The record of installed files, a path a line.
std::vector<std::wstring> InstalledRecord();

// A running host holds its plug-in: no writer may open it, and it can be
// neither renamed nor deleted. Shared for writing too, it passes the setup's
// check and refuses only the rename.
class CHeldFile {
public:
    explicit CHeldFile(const std::wstring& path, DWORD share = FILE_SHARE_READ)
        : file_(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~CHeldFile() { Release(); }
    CHeldFile(const CHeldFile&) = delete;
    CHeldFile& operator=(const CHeldFile&) = delete;
    bool Held() const { return file_ != INVALID_HANDLE_VALUE; }
    void Release() {
        if (Held()) CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE file_;
};

// Runs the entry's QuietUninstallString as the system does and waits until
// the registration and the setup's folder are gone. False on time-out.
bool UninstallAsTheSystemDoes();
// Runs the uninstaller in place, silent, and returns its exit code.
ESetupExit RunUninstallerInPlace();

}  // namespace setup_test
