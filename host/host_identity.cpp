#include "host/host_identity.h"

namespace {

const wchar_t* const kAdobeHosts[] = {L"photoshop.exe", L"photoshopelementseditor.exe"};

// Only ASCII letters fold: the names compared are ASCII, and a non-ASCII
// character must never fold into one of them.
wchar_t FoldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

}  // namespace

EHostFamily HostFamilyOf(const std::wstring& path) {
    const size_t separator = path.find_last_of(L"\\/");
    std::wstring name = path.substr(separator == std::wstring::npos ? 0 : separator + 1);
    for (wchar_t& c : name) c = FoldAscii(c);
    for (const wchar_t* host : kAdobeHosts)
        if (name == host) return EHostFamily::Adobe;
    return EHostFamily::Other;
}
