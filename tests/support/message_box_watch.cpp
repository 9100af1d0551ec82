#include "tests/support/message_box_watch.h"

namespace window_probe {

void WatchBox(SeenBox& seen, DWORD timeoutMs) {
    HWND box = WaitForDialog(timeoutMs);
    if (!box) return;
    seen.found = true;
    seen.info = ReadDialog(box);
    for (const ChildInfo& child : seen.info.children)
        if (_stricmp(child.className.c_str(), "Static") == 0 && (child.style & SS_TYPEMASK) == SS_ICON)
            seen.icon = reinterpret_cast<HICON>(SendMessageA(child.window, STM_GETICON, 0, 0));
    for (const ChildInfo* button : seen.info.VisibleOfClass("Button"))
        if (button->text == "OK") SendMessageA(button->window, BM_CLICK, 0, 0);
    seen.closedByOk = WaitForClose(box, 10000);
    if (!seen.closedByOk) {
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        WaitForClose(box, 10000);
    }
}

std::vector<SeenBox> WatchBoxesUntil(const std::atomic<bool>& done) {
    std::vector<SeenBox> boxes;
    while (!done) {
        SeenBox seen;
        WatchBox(seen, 50);
        if (seen.found) boxes.push_back(seen);
    }
    return boxes;
}

std::string MessageText(const DialogInfo& info) {
    std::string text;
    int count = 0;
    for (const ChildInfo* child : info.VisibleOfClass("Static")) {
        if ((child->style & SS_TYPEMASK) == SS_ICON) continue;
        if (child->text.empty()) continue;
        text = child->text;
        ++count;
    }
    return count == 1 ? text : "<" + std::to_string(count) + " texts>";
}

}  // namespace window_probe
