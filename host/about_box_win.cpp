/*
 * Shows the About dialog from the module's resources. Where the system offers activation contexts
 * and the module has a manifest resource, the dialog runs inside a context built from it.
 * ShowAboutBox takes the owner window from the host's platform data and builds the shared context
 * on its first call. It then runs the modal dialog either directly or between an activate and a
 * deactivate. The dialog procedure fills the text control, places the box over its parent through
 * ComputeDialogPosition, and closes on OK or Cancel.
 */
#include "host/about_box.h"

#include "common/error.h"
#include "common/result_codes.h"
#include "common/version.h"
#include "host/about_dialog.h"
#include "host/dialog_placement.h"
#include "host/module_handle.h"
#include "resources/resource_ids.h"

namespace {

// The build and version texts are joined in at compile time by string-literal concatenation.
const char kAboutText[] =
    "Lumivane Studio Plugin (" LUMIVANE_BUILD_TEXT ") v" LUMIVANE_VERSION_TEXT "\n\n\n"
    "A Filter plug-in module for Adobe Photoshop\xAE.\n\n"
    "Copyright \xA9 2026 Orvando. All rights reserved.";

const WORD kManifestResourceId = LUMIVANE_MANIFEST_ID;

// Function-pointer types for the three activation-context calls, so that 32-bit builds can look
// them up at run time.
typedef HANDLE(WINAPI* CreateActCtxAProc)(PCACTCTXA);
typedef BOOL(WINAPI* ActivateActCtxProc)(HANDLE, ULONG_PTR*);
typedef BOOL(WINAPI* DeactivateActCtxProc)(DWORD, ULONG_PTR);

struct ActivationApi {
    CreateActCtxAProc create;
    ActivateActCtxProc activate;
    DeactivateActCtxProc deactivate;
    // A context is used only when all three calls resolved.
    bool Available() const { return create && activate && deactivate; }
};

ActivationApi GetActivationApi() {
#ifdef _WIN64
    // On 64-bit builds the functions are taken directly and imported at link time.
    return ActivationApi{&CreateActCtxA, &ActivateActCtx, &DeactivateActCtx};
#else
    // 32-bit hosts may run on systems without activation contexts, so the
    // library must not import these functions.
    ActivationApi api = {nullptr, nullptr, nullptr};
    if (HMODULE kernel = GetModuleHandleA("kernel32.dll")) {
        api.create = reinterpret_cast<CreateActCtxAProc>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "CreateActCtxA")));
        api.activate = reinterpret_cast<ActivateActCtxProc>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "ActivateActCtx")));
        api.deactivate = reinterpret_cast<DeactivateActCtxProc>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "DeactivateActCtx")));
    }
    return api;
#endif
}

// A state set to none means the dialog runs in the caller's context. Failed is kept, so every
// later call returns kSuccess without showing the box.
enum class EContextState { notBuilt, none, ready, failed };

// The module's activation context, built on first use and kept for the
// module's lifetime.
struct ModuleContext {
    EContextState state = EContextState::notBuilt;
    // CreateActCtxA reports failure with INVALID_HANDLE_VALUE rather than null, so that value
    // marks "no handle".
    HANDLE handle = INVALID_HANDLE_VALUE;
};
ModuleContext g_context;

// Runs only while the state is notBuilt, and it always leaves another state behind, so it runs
// once per module lifetime.
void BuildModuleContext(HMODULE module, const ActivationApi& api) {
    if (!api.Available()) {
        g_context.state = EContextState::none;
        return;
    }
    // Without a manifest there is nothing to isolate; the dialog runs in the
    // caller's context.
    if (!FindResourceA(module, MAKEINTRESOURCEA(kManifestResourceId), RT_MANIFEST)) {
        g_context.state = EContextState::none;
        return;
    }
    char path[MAX_PATH] = {};
    if (GetModuleFileNameA(module, path, MAX_PATH) == 0) {
        g_context.state = EContextState::failed;
        return;
    }
    ACTCTXA description = {};
    description.cbSize = sizeof description;
    // These flags make the manifest come from the module's resource of that id rather than from a
    // separate file.
    description.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
    description.lpSource = path;
    description.hModule = module;
    description.lpResourceName = MAKEINTRESOURCEA(kManifestResourceId);
    g_context.handle = api.create(&description);
    g_context.state = g_context.handle == INVALID_HANDLE_VALUE ? EContextState::failed : EContextState::ready;
}

ScreenRect ToScreenRect(const RECT& rect) { return ScreenRect{rect.left, rect.top, rect.right, rect.bottom}; }

// The box belongs on the monitor the user looks at: the one holding most of
// the owner (or nearest to it), the primary one when there is no owner.
ScreenRect GetWorkArea(HWND owner) {
    const POINT origin = {0, 0};
    HMONITOR monitor = owner != nullptr ? MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                                        : MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (monitor != nullptr && GetMonitorInfoA(monitor, &info)) return ToScreenRect(info.rcWork);
    // Falls back to the primary screen's full size when no monitor information is available.
    return ScreenRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace

int16_t ShowAboutBox(const hostapi::AboutRecord* record) {
    Require(record != nullptr);
    // Without platform data there is no owner handle to parent the dialog.
    if (record->platformData == nullptr) return result::kGeneralFailure;
    const HWND owner =
        reinterpret_cast<HWND>(static_cast<const hostapi::PlatformData*>(record->platformData)->hwnd);

    // In a test program the handle is null and the resources are the program's.
    HMODULE module = static_cast<HMODULE>(GetModuleInstance());
    if (module == nullptr) module = GetModuleHandleA(nullptr);

    const ActivationApi api = GetActivationApi();
    if (g_context.state == EContextState::notBuilt) BuildModuleContext(module, api);
    // A context that could not be built suppresses the box, and the call still reports success.
    if (g_context.state == EContextState::failed) return result::kSuccess;

    if (g_context.state == EContextState::none) {
        DialogBoxParamA(module, MAKEINTRESOURCEA(kAboutDialogId), owner, AboutDialogProc, 0);
        return result::kSuccess;
    }
    ULONG_PTR cookie = 0;
    // If activation fails, the box is not shown, and the call still reports success.
    if (!api.activate(g_context.handle, &cookie)) return result::kSuccess;
    DialogBoxParamA(module, MAKEINTRESOURCEA(kAboutDialogId), owner, AboutDialogProc, 0);
    // Deactivation uses the cookie from this activation. The context stays built for later calls.
    api.deactivate(0, cookie);
    return result::kSuccess;
}

INT_PTR CALLBACK AboutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    if (window == nullptr) return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextA(window, kAboutTextControl, kAboutText);
        CenterDialog(window);
        return TRUE;  // the default button takes the focus
    case WM_COMMAND: {
        const WORD command = LOWORD(wParam);
        // Dialogs send IDCANCEL for Esc and the close box, so both end the dialog just as OK does.
        if (command == IDOK || command == IDCANCEL) {
            EndDialog(window, 0);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

void CenterDialog(HWND dialog) { CenterDialogOver(dialog, GetParent(dialog)); }

void CenterDialogOver(HWND dialog, HWND owner) {
    RECT outer;
    if (!GetWindowRect(dialog, &outer)) return;
    // A handle that no longer names a window is dropped, so the desktop and the primary monitor
    // are used instead.
    if (owner != nullptr && !IsWindow(owner)) owner = nullptr;
    HWND reference = owner != nullptr ? owner : GetDesktopWindow();
    RECT client;
    if (!GetClientRect(reference, &client)) return;
    // The RECT is passed as two POINTs, turning the client area into screen coordinates.
    MapWindowPoints(reference, nullptr, reinterpret_cast<POINT*>(&client), 2);

    DialogPlacement placement;
    placement.reference = ToScreenRect(client);
    placement.width = outer.right - outer.left;
    placement.height = outer.bottom - outer.top;
    // The caption-button width and the system-menu flag are passed on for the placement rule to
    // use.
    placement.buttonWidth = GetSystemMetrics(SM_CXSIZE);
    placement.hasSystemMenu = (GetWindowLongA(dialog, GWL_STYLE) & WS_SYSMENU) != 0;
    placement.workArea = GetWorkArea(owner);
    const ScreenPoint at = ComputeDialogPosition(placement);
    // Only moves the dialog: its size, z-order and activation stay as they are.
    SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
