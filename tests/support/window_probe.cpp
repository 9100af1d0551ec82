/*
 * Tools for tests that drive this process's dialogs from a second thread. They poll for a dialog,
 * read its controls into ChildInfo records, find which module supplies a window procedure, wait
 * for a window to close, and capture pixels to a BMP file. WaitForDialog polls EnumWindows every
 * 20 ms. ReadDialog snapshots a dialog, and DialogInfo's lookups return pointers into its
 * `children` vector, valid while that DialogInfo lives unchanged. CHelperThread reports a thread
 * start through NoteThreadStart before creating the thread, and joins it on destruction.
 */
#include "tests/support/window_probe.h"

#include <cctype>
#include <cstring>

#include "tests/support/test_support.h"
#include "tests/support/test_threads.h"

namespace window_probe {

namespace {

std::string ClassOf(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Only visible windows of this process with the standard dialog class qualify. Returning FALSE
    // stops EnumWindows at the first match, which is written through the LPARAM.
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && ClassOf(window) == "#32770") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND window, LPARAM list) {
    ChildInfo child;
    child.window = window;
    child.className = ClassOf(window);
    // GetDlgCtrlID returns 0 for a window without an id.
    child.id = GetDlgCtrlID(window);
    child.text = TextOf(window);
    child.style = GetWindowLongA(window, GWL_STYLE);
    child.visible = IsWindowVisible(window) != FALSE;
    child.enabled = IsWindowEnabled(window) != FALSE;
    // EnumChildWindows visits all descendants, not only direct children, so nested controls are
    // collected too.
    reinterpret_cast<std::vector<ChildInfo>*>(list)->push_back(child);
    return TRUE;
}

}  // namespace

const ChildInfo* DialogInfo::Child(int id) const {
    // The first child with the id in enumeration order; nullptr when none matches.
    for (const ChildInfo& child : children)
        if (child.id == id) return &child;
    return nullptr;
}

std::vector<const ChildInfo*> DialogInfo::VisibleOfClass(const char* className) const {
    std::vector<const ChildInfo*> found;
    for (const ChildInfo& child : children)
        if (child.visible && _stricmp(child.className.c_str(), className) == 0) found.push_back(&child);
    return found;
}

HWND WaitForDialog(DWORD timeoutMs) {
    // Elapsed time uses unsigned subtraction, which stays right across the wrap of GetTickCount.
    const DWORD start = GetTickCount();
    for (;;) {
        HWND found = nullptr;
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&found));
        if (found) return found;
        if (GetTickCount() - start >= timeoutMs) return nullptr;
        Sleep(20);
    }
}

std::string WindowProcModule(HWND window) {
    // The procedure is read with the call matching the window's character set, so the result is
    // its own address and not a conversion thunk.
    const LONG_PTR proc = IsWindowUnicode(window) ? GetWindowLongPtrW(window, GWLP_WNDPROC)
                                                  : GetWindowLongPtrA(window, GWLP_WNDPROC);
    HMODULE module = nullptr;
    // UNCHANGED_REFCOUNT takes no module reference that would need freeing. An address no module
    // holds gives an empty string.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(proc), &module))
        return std::string();
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    std::string name = path;
    // The folder is stripped at either kind of separator, then the name is lower-cased so
    // comparisons ignore case: C:\x\Foo.DLL becomes foo.dll.
    name = name.substr(name.find_last_of("\\/") + 1);
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return name;
}

bool WaitForClose(HWND window, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    // Polled every 20 ms until IsWindow stops naming a window or the time runs out.
    while (IsWindow(window)) {
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

DialogInfo ReadDialog(HWND dialog) {
    DialogInfo info;
    info.window = dialog;
    // GW_OWNER gives the owner window, or null for an unowned dialog.
    info.owner = GetWindow(dialog, GW_OWNER);
    info.caption = TextOf(dialog);
    info.style = GetWindowLongA(dialog, GWL_STYLE);
    info.exStyle = GetWindowLongA(dialog, GWL_EXSTYLE);
    GetWindowRect(dialog, &info.rect);
    // Children are appended in the order EnumChildWindows reports them.
    EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&info.children));
    return info;
}

bool CaptureWindow(HWND window, const std::string& path) {
    RECT rect;
    if (!GetWindowRect(window, &rect)) return false;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return false;

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    // The bitmap is deselected again before GetDIBits reads it, since that call needs a bitmap not
    // selected into a device context.
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // What the screen shows (under Wine, PrintWindow paints only the client
    // background, without the controls).
    const bool copied = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != FALSE;
    SelectObject(memory, previous);

    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;  // bottom-up, as BMP files store rows
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Each row is padded to a multiple of 4 bytes: a width of 5 gives 15 bytes, padded to 16.
    const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * height);
    const bool read = copied && GetDIBits(memory, bitmap, 0, height, pixels.data(),
                                          reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS) == height;
    // GDI objects are freed on both paths before the result is checked.
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!read) return false;

    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    // Pixel data follows the two headers directly, with no palette for a 24-bit image.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    std::vector<uint8_t> bytes;
    bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&file), reinterpret_cast<uint8_t*>(&file) + sizeof file);
    bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&header),
                 reinterpret_cast<uint8_t*>(&header) + sizeof header);
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return testing_support::WriteFileBytes(path, bytes.data(), bytes.size());
}

CHelperThread::CHelperThread(std::function<void()> body) : body_(std::move(body)) {
    // Reported before the thread is created, so a case that should have skipped is marked failed
    // but still runs its body.
    testing_support::NoteThreadStart();
    // `this` goes to the new thread, so the object must stay in place until Join. If CreateThread
    // fails, thread_ is null and Join does nothing.
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

CHelperThread::~CHelperThread() { Join(); }

void CHelperThread::Join() {
    if (!thread_) return;
    // Waits without limit, so a body that never returns blocks the destructor. Nulling thread_
    // afterwards makes a second Join, or the destructor, do nothing.
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

DWORD WINAPI CHelperThread::Run(LPVOID self) {
    static_cast<CHelperThread*>(self)->body_();
    return 0;
}

}  // namespace window_probe
