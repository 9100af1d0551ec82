// Where the About box goes, as plain arithmetic over screen rectangles, so
// that any monitor arrangement can be tried without a window.
#pragma once

struct ScreenRect {
    int left, top, right, bottom;  // right and bottom exclusive
};

struct ScreenPoint {
    int x, y;
};

struct DialogPlacement {
    ScreenRect reference;  // owner client area (the desktop's without an owner)
    int width, height;     // dialog outer size
    int buttonWidth;       // system title-bar button width
    bool hasSystemMenu;
    ScreenRect workArea;   // of the monitor holding the owner; the primary one without
};

// Centred over the reference, a third of the free height above; then kept
// inside the work area (a box larger than it starts at its left and top).
ScreenPoint ComputeDialogPosition(const DialogPlacement& placement);
