// User folders named outside the ANSI code page: wide paths for the tests,
// and the temp and profile folders pointed at such names for a while.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

// ANSI text to wide and back (CP_ACP), and wide to UTF-8 for printing.
std::wstring WidenAnsi(const std::string& text);
std::string NarrowAnsi(const std::wstring& text);
std::string Utf8(const std::wstring& text);

// Whether every character of `text` has its own ANSI form.
bool AnsiCanSpell(const std::wstring& text);
bool IsPlainAscii(const std::string& text);

// The short and long forms the system gives an existing path; empty if none.
std::wstring ShortForm(const std::wstring& path);
std::wstring LongForm(const std::wstring& path);

// This program's private temp folder, wide, with trailing backslash.
std::wstring PrivateTempFolderW();
bool WriteFileTextW(const std::wstring& path, const std::string& text);
bool ExistsW(const std::wstring& path);
// The names directly in a folder (given with trailing backslash), sorted.
std::vector<std::wstring> ListEntriesW(const std::wstring& folder);
// Deletes a folder and everything in it, whatever its names.
void RemoveTreeW(const std::wstring& path);

// TMP and TEMP point at `folder` for the lifetime of the object.
class CScopedTempFolderW {
public:
    explicit CScopedTempFolderW(const std::wstring& folder);
    ~CScopedTempFolderW();

private:
    std::wstring oldTmp;
    std::wstring oldTemp;
};

// SHGetFolderPathW(CSIDL_PROFILE) answers `folder` in this process for the
// lifetime of the object. Wine takes the profile from the user's shell
// folder list and ignores USERPROFILE, so the current user's registry hive
// is swapped, for this process only, for a private key holding that entry.
class CScopedProfileFolder {
public:
    explicit CScopedProfileFolder(const std::wstring& folder);
    ~CScopedProfileFolder();
    bool Active() const { return active; }

private:
    std::wstring keyPath;
    HKEY key = nullptr;
    bool active = false;
};

}  // namespace testing_support
