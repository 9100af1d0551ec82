#include "host/dialog_placement.h"

namespace {

// Inside low ... high wherever it fits; a box larger than that span starts
// at its near edge, so its title bar stays reachable.
int KeepInside(int start, int size, int low, int high) {
    if (start + size > high) start = high - size;
    return start < low ? low : start;
}

int FreeSpace(int available, int needed) { return available > needed ? available - needed : 0; }

}  // namespace

ScreenPoint ComputeDialogPosition(const DialogPlacement& p) {
    const int correction = p.hasSystemMenu ? p.buttonWidth : p.buttonWidth - p.buttonWidth / 3;
    const int freeWidth = FreeSpace(p.reference.right - p.reference.left, p.width);
    const int freeHeight = FreeSpace(p.reference.bottom - p.reference.top, p.height);
    ScreenPoint at;
    at.x = KeepInside(p.reference.left + freeWidth / 2 - correction, p.width, p.workArea.left, p.workArea.right);
    at.y = KeepInside(p.reference.top + freeHeight / 3, p.height, p.workArea.top, p.workArea.bottom);
    return at;
}
