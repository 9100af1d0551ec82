// Helpers shared by the test programs.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// This build's name in cmake/architectures.txt: "x64", "x86" or "arm64".
const char* Arch();
// The plug-in file this build makes, "LumivaneFilter_<...>.8bf".
std::string PluginFileName();
// The machine field of this program's own PE header (0x8664, 0x14C,
// 0xAA64): what the machine runs, told by the system, not by the build.
uint16_t OwnMachine();
// This program's private temp folder (with trailing backslash), set as TMP
// and TEMP before any test runs so that programs of both builds never share
// a working folder.
std::string PrivateTempFolder();
// The build folder of this architecture (from LUMIVANE_BUILD_DIR), as a
// Windows path with trailing backslash; empty when unknown.
std::string BuildFolder();
// The tree whose programs this build's tests start beside their own (the
// helper tree of cmake/architectures.txt), as BuildFolder; its plug-in's
// path; and the folder of its stand-in application (no trailing backslash).
std::string HelperFolder();
std::string HelperPlugin();
std::string StandinFolder();

std::vector<uint8_t> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const void* data, size_t size);
bool WriteFileText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
// Whether the file can be renamed (and is renamed back): under Windows' rules
// only a file nobody holds open can, so this shows that a run closed it.
bool CanRename(const std::string& path);
// Deletes a folder and everything in it (read-only files included).
void RemoveTree(const std::string& path);
// The handles open in this process, lowest first: how a test finds the
// handle a run keeps to its application, which no interface hands out.
std::vector<HANDLE> OpenHandles();

// Whether a failed launch was the test machine's: Wine, with emulated 32-bit
// programs starting beside it, now and then fails to start a process (the
// child dies in its own start-up and CreateProcess reports this error).
// Measured: one start in a few thousand while 32-bit test programs start
// alongside, none in 15000 without. A launch the plug-in gets wrong names the
// missing file or folder instead. Tests make such a launch once more, and
// print `what` so that it is seen.
bool SystemFailedToStart(uint32_t systemError, const char* what);

// Code page 932's lead bytes, standing in for the system's test so that the
// two-byte cases run whatever this process's ANSI code page.
bool Cp932LeadByte(unsigned char byte);
// Whether the bytes are well-formed UTF-8, by the system's own decoder.
bool IsValidUtf8(const std::string& text);

}  // namespace testing_support
