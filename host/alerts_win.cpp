// The alert itself: the string table's text in a message box.
#include <windows.h>

#include "host/alerts.h"
#include "host/module_handle.h"

int16_t ShowAlert(OwnerWindow owner, int16_t alertId, int16_t stringId, const std::string& text1,
                  const std::string& text2) {
    if (alertId == 0) return 0;
    char message[kAlertTextLimit + 1] = {};
    int length = 0;
    if (stringId > 0)
        length = LoadStringA(static_cast<HINSTANCE>(GetModuleInstance()), static_cast<UINT>(stringId), message,
                             sizeof message);
    if (length < 0) length = 0;
    const std::string composed =
        ReplacePlaceholders(std::string(message, static_cast<size_t>(length)), std::string(), text1, text2);
    return static_cast<int16_t>(
        MessageBoxA(static_cast<HWND>(owner), composed.c_str(), nullptr, MB_ICONEXCLAMATION | MB_OK));
}
