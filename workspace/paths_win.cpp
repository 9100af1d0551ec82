// The system's folder queries and file-system tests.
#include <windows.h>
#include <shlobj.h>
#include <sys/stat.h>

#include "common/error.h"
#include "common/text.h"
#include "workspace/paths.h"

namespace {
const DWORD kFolderBufferSize = MAX_PATH;

// The wide text of ANSI bytes; empty when they are not valid in the code page.
std::wstring WidenAnsi(const std::string& text) {
    // One byte never makes more than one UTF-16 unit.
    std::wstring wide(text.size(), L'\0');
    const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.c_str(), static_cast<int>(text.size()),
                                           &wide[0], static_cast<int>(wide.size()));
    wide.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return wide;
}

// The ANSI text of `wide`, only when it converts back to the very same
// characters: a "?" or a best-fit letter would name another file.
bool ToAnsiUnchanged(const std::wstring& wide, std::string& narrow) {
    narrow.clear();
    if (wide.empty()) return true;
    // UTF-8 as the ANSI code page refuses both the flag and the report; the
    // round trip alone shows a loss there.
    const bool reportsDefault = GetACP() != CP_UTF8;
    BOOL usedDefault = FALSE;
    // Four bytes a UTF-16 unit cover every ANSI code page, UTF-8 included.
    std::string text(wide.size() * 4, '\0');
    const int length = WideCharToMultiByte(CP_ACP, reportsDefault ? WC_NO_BEST_FIT_CHARS : 0, wide.c_str(),
                                           static_cast<int>(wide.size()), &text[0], static_cast<int>(text.size()),
                                           nullptr, reportsDefault ? &usedDefault : nullptr);
    if (length <= 0 || usedDefault) return false;
    text.resize(static_cast<size_t>(length));
    if (WidenAnsi(text) != wide) return false;
    narrow = text;
    return true;
}
}  // namespace

bool QueryShortForm(const std::wstring& path, std::wstring& shortForm) {
    shortForm.clear();
    wchar_t buffer[kFolderBufferSize];
    FillBytes(buffer, sizeof buffer, 0);
    const DWORD length = GetShortPathNameW(path.c_str(), buffer, kFolderBufferSize);
    if (length < 1 || length >= kFolderBufferSize) return false;
    shortForm.assign(buffer, length);
    return true;
}

bool NarrowFolder(const std::wstring& folder, ShortFormQuery shortForm, std::string& path) {
    Require(shortForm != nullptr);
    path.clear();
    std::string narrow;
    if (!ToAnsiUnchanged(folder, narrow)) {
        std::wstring alias;
        if (!shortForm(folder, alias) || alias.empty() || !ToAnsiUnchanged(alias, narrow)) return false;
    }
    if (narrow.size() >= kFolderBufferSize) return false;
    path = AddTrailingBackslash(narrow);
    return true;
}

bool GetTempFolder(std::string& path) {
    path.clear();
    wchar_t buffer[kFolderBufferSize];
    FillBytes(buffer, sizeof buffer, 0);
    const DWORD length = GetTempPathW(kFolderBufferSize, buffer);
    // A length of MAX_PATH or more means the path did not fit.
    if (length < 1 || length >= kFolderBufferSize) return false;
    return NarrowFolder(std::wstring(buffer, length), QueryShortForm, path);
}

bool GetProfileFolder(std::string& path) {
    path.clear();
    wchar_t buffer[kFolderBufferSize];
    FillBytes(buffer, sizeof buffer, 0);
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, 0, buffer))) return false;
    buffer[kFolderBufferSize - 1] = L'\0';
    return NarrowFolder(buffer, QueryShortForm, path);
}

bool FolderExists(const std::string& path) {
    Require(!path.empty());
    // The runtime's status query refuses a trailing backslash.
    const std::string plain = RemoveTrailingBackslash(path);
    struct _stat status;
    return _stat(plain.c_str(), &status) == 0;
}

bool CreateFolder(const std::string& path) {
    Require(!path.empty());
    return CreateDirectoryA(path.c_str(), nullptr) != FALSE;
}

bool PathExists(const std::string& path) {
    Require(!path.empty());
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}
