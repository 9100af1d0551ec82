#include <windows.h>

#include <vector>

#include "host/host_identity.h"

EHostFamily CurrentHostFamily() {
    // The wide name: a host installed under a folder the ANSI code page
    // cannot spell is still named.
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return EHostFamily::Other;
    return HostFamilyOf(std::wstring(path.data(), length));
}
