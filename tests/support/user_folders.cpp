/*
 * Support for tests whose user folders have names outside the ANSI code page. It covers
 * conversions between ANSI, UTF-16 and UTF-8, the system's short and long path forms, wide-path
 * file helpers, and two scoped objects. CScopedTempFolderW points TMP and TEMP at a folder and its
 * destructor writes back the values it read. CScopedProfileFolder builds a per-process registry
 * key holding a profile-folder entry and overrides HKEY_CURRENT_USER with it. Its destructor lifts
 * the override and deletes the key. Both change state of the whole process.
 */
#include "tests/support/user_folders.h"

#include <algorithm>

#include "tests/support/test_support.h"

namespace testing_support {

namespace {

std::wstring ReadVariableW(const wchar_t* name) {
    // 32768 characters is the most an environment value can hold. A return at or above it is a
    // needed size rather than copied text, so it gives empty, as an unset variable does.
    wchar_t value[32768] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, 32768);
    return length > 0 && length < 32768 ? std::wstring(value, length) : std::wstring();
}

std::string FromWide(UINT codePage, const std::wstring& text) {
    if (text.empty()) return std::string();
    // Two calls: the first, with no buffer, returns the byte count, and the second fills a string
    // of exactly that size. A failed conversion gives size 0 and an empty string.
    const int size = WideCharToMultiByte(codePage, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(size > 0 ? size : 0, '\0');
    if (size > 0) WideCharToMultiByte(codePage, 0, text.c_str(), int(text.size()), &result[0], size, nullptr, nullptr);
    return result;
}

// The signature shared by GetShortPathNameW and GetLongPathNameW, so AskPath serves both.
typedef DWORD(WINAPI* PathQuery)(LPCWSTR, LPWSTR, DWORD);

std::wstring AskPath(PathQuery query, const std::wstring& path) {
    wchar_t buffer[32768] = {};
    const DWORD length = query(path.c_str(), buffer, 32768);
    // Zero means the path does not exist or cannot be converted; 32768 or more would be a needed
    // size. Both give an empty result.
    return length > 0 && length < 32768 ? std::wstring(buffer, length) : std::wstring();
}

// The entry Wine reads for CSIDL_PROFILE: the profile's known-folder id.
const wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const wchar_t kProfileEntry[] = L"{5E6C858F-0E22-4760-9AFE-EA3317B67173}";

}  // namespace

std::wstring WidenAnsi(const std::string& text) {
    if (text.empty()) return std::wstring();
    // The same two-call pattern as FromWide, in the other direction and always through CP_ACP.
    const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0);
    std::wstring result(size > 0 ? size : 0, L'\0');
    if (size > 0) MultiByteToWideChar(CP_ACP, 0, text.c_str(), int(text.size()), &result[0], size);
    return result;
}

std::string NarrowAnsi(const std::wstring& text) { return FromWide(CP_ACP, text); }
std::string Utf8(const std::wstring& text) { return FromWide(CP_UTF8, text); }

// Round trip: characters CP_ACP cannot hold are replaced when narrowed, so widening back no longer
// matches. Under a Latin code page, a Japanese name fails while plain Latin text passes.
bool AnsiCanSpell(const std::wstring& text) { return WidenAnsi(NarrowAnsi(text)) == text; }

bool IsPlainAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::wstring ShortForm(const std::wstring& path) { return AskPath(GetShortPathNameW, path); }
std::wstring LongForm(const std::wstring& path) { return AskPath(GetLongPathNameW, path); }

// Widened with CP_ACP, the code page the narrow -A calls that built the path use.
std::wstring PrivateTempFolderW() { return WidenAnsi(PrivateTempFolder()); }

bool WriteFileTextW(const std::wstring& path, const std::string& text) {
    // Share mode 0 keeps other opens out while writing, and CREATE_ALWAYS truncates an existing
    // file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // Empty text skips WriteFile and leaves `written` at 0, which matches size 0. Otherwise a
    // short write fails the size check.
    const bool ok = text.empty() || WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    return CloseHandle(file) && ok && written == text.size();
}

bool ExistsW(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::wstring> ListEntriesW(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    // `folder` must end with a backslash, since only the * is appended.
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // Sorted so that results do not depend on the order in which the file system lists entries.
    std::sort(names.begin(), names.end());
    return names;
}

void RemoveTreeW(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            // Cleared on subfolders as well, before recursing, so read-only folders can be removed
            // too.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTreeW(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

CScopedTempFolderW::CScopedTempFolderW(const std::wstring& folder)
    : oldTmp(ReadVariableW(L"TMP")), oldTemp(ReadVariableW(L"TEMP")) {
    SetEnvironmentVariableW(L"TMP", folder.c_str());
    SetEnvironmentVariableW(L"TEMP", folder.c_str());
}

CScopedTempFolderW::~CScopedTempFolderW() {
    SetEnvironmentVariableW(L"TMP", oldTmp.c_str());
    SetEnvironmentVariableW(L"TEMP", oldTemp.c_str());
}

CScopedProfileFolder::CScopedProfileFolder(const std::wstring& folder)
    : keyPath(L"Software\\Lumivane tests\\profile-" + std::to_wstring(GetCurrentProcessId())) {
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath.c_str());
    // On any failure the constructor returns early with `active` still false, which Active()
    // reports. `key` stays null if its own creation failed.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
        return;
    HKEY shellFolders = nullptr;
    if (RegCreateKeyExW(key, kShellFolders, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &shellFolders, nullptr)) return;
    // The size is in bytes and includes the terminating null, e.g. a 10-character path gives 22
    // bytes.
    const DWORD bytes = DWORD((folder.size() + 1) * sizeof(wchar_t));
    const bool set = RegSetValueExW(shellFolders, kProfileEntry, 0, REG_EXPAND_SZ,
                                    reinterpret_cast<const BYTE*>(folder.c_str()), bytes) == ERROR_SUCCESS;
    RegCloseKey(shellFolders);
    // HKEY_CURRENT_USER is redirected only after the entry is written, and only for this process.
    active = set && RegOverridePredefKey(HKEY_CURRENT_USER, key) == ERROR_SUCCESS;
}

CScopedProfileFolder::~CScopedProfileFolder() {
    // The override is lifted before the key is closed and its tree deleted. Afterwards
    // HKEY_CURRENT_USER names the real hive again, where the key was created.
    if (active) RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    if (key) RegCloseKey(key);
    RegDeleteTreeW(HKEY_CURRENT_USER, keyPath.c_str());
}

}  // namespace testing_support
