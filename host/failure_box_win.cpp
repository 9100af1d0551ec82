#include <windows.h>

#include <string>
#include <vector>

#include "host/about_dialog.h"
#include "host/failure_box.h"
#include "host/failure_message.h"
#include "resources/resource_ids.h"

namespace {

// The plug-in's text is in the ANSI code page; the box shows it in full
// whatever that page is.
std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::vector<wchar_t> wide(static_cast<size_t>(length));
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return std::wstring(wide.data(), wide.size());
}

// The box is placed as it first becomes active, before it is drawn. A box
// shown from inside this one (a nested call) has a placement of its own.
struct CBoxPlacement {
    HHOOK hook = nullptr;
    bool placed = false;
    CBoxPlacement* outer = nullptr;
};
thread_local CBoxPlacement* t_placement = nullptr;

LRESULT CALLBACK PlaceBox(int code, WPARAM wParam, LPARAM lParam) {
    CBoxPlacement* placement = t_placement;
    if (placement == nullptr) return CallNextHookEx(nullptr, code, wParam, lParam);
    if (code == HCBT_ACTIVATE && !placement->placed) {
        const HWND window = reinterpret_cast<HWND>(wParam);
        char className[16] = {};
        GetClassNameA(window, className, sizeof className);
        if (lstrcmpA(className, "#32770") == 0) {
            placement->placed = true;
            CenterDialog(window);
        }
    }
    return CallNextHookEx(placement->hook, code, wParam, lParam);
}

// A box on this thread whose hook goes when the box does.
class CPlacedBox {
public:
    CPlacedBox() {
        placement_.outer = t_placement;
        placement_.hook = SetWindowsHookExW(WH_CBT, &PlaceBox, nullptr, GetCurrentThreadId());
        t_placement = &placement_;
    }
    ~CPlacedBox() {
        t_placement = placement_.outer;
        if (placement_.hook != nullptr) UnhookWindowsHookEx(placement_.hook);
    }
    CPlacedBox(const CPlacedBox&) = delete;
    CPlacedBox& operator=(const CPlacedBox&) = delete;

private:
    CBoxPlacement placement_;
};

}  // namespace

bool ShowFailureBox(intptr_t ownerWindow, const CFailure& failure) {
    std::string clause;
    if (!LoadFailureClause(failure, clause)) return false;
    const std::wstring text = Widen(LoadTableString(LUMIVANE_FAILURE_BOX_OPENING_ID) + clause);
    const std::wstring caption = Widen(LoadTableString(LUMIVANE_FAILURE_BOX_CAPTION_ID));
    if (text.empty() || caption.empty()) return false;
    HWND owner = reinterpret_cast<HWND>(ownerWindow);
    if (owner != nullptr && !IsWindow(owner)) owner = nullptr;
    // Without an owner, the thread's windows still wait for the answer.
    const UINT style = MB_OK | MB_ICONERROR | (owner == nullptr ? MB_TASKMODAL : 0u);
    const CPlacedBox placed;
    return MessageBoxW(owner, text.c_str(), caption.c_str(), style) != 0;
}
