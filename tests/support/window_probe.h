// Finding, reading and closing dialog windows of this process from a helper
// thread while the main thread sits in a modal loop.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace window_probe {

struct ChildInfo {
    HWND window;
    std::string className;
    int id;
    std::string text;
    LONG style;
    bool visible;
    bool enabled;
};

struct DialogInfo {
    HWND window;
    HWND owner;
    std::string caption;
    LONG style;
    LONG exStyle;
    RECT rect;  // screen coordinates
    std::vector<ChildInfo> children;
    const ChildInfo* Child(int id) const;
    std::vector<const ChildInfo*> VisibleOfClass(const char* className) const;
};

// The first visible dialog-class ("#32770") window of this process, waiting
// up to timeoutMs; null when none appears.
HWND WaitForDialog(DWORD timeoutMs);
// File name (no folder, lower case) of the module holding the window's
// procedure: tells which library's control class the window belongs to.
std::string WindowProcModule(HWND window);
// True when the window is gone within timeoutMs.
bool WaitForClose(HWND window, DWORD timeoutMs);
DialogInfo ReadDialog(HWND dialog);
// Writes the window's pixels, as the screen shows them, to a 24-bit BMP.
bool CaptureWindow(HWND window, const std::string& path);

// Runs a function on a thread of its own; joins when destroyed.
class CHelperThread {
public:
    explicit CHelperThread(std::function<void()> body);
    ~CHelperThread();
    void Join();
    CHelperThread(const CHelperThread&) = delete;
    CHelperThread& operator=(const CHelperThread&) = delete;

private:
    static DWORD WINAPI Run(LPVOID self);
    std::function<void()> body_;
    HANDLE thread_;
};

}  // namespace window_probe
