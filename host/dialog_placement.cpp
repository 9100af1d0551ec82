#include "host/dialog_placement.h"

namespace {

// A start that fits before `high` stays, even one before `low`: only a box
// reaching past the far edge moves.
int PushBack(int start, int size, int low, int high) {
    if (start + size <= high) return start;
    const int pushed = high - size;
    return pushed < low ? low : pushed;
}

int FreeSpace(int available, int needed) { return available > needed ? available - needed : 0; }

}  // namespace

ScreenPoint ComputeDialogPosition(const DialogPlacement& p) {
    const int correction = p.hasSystemMenu ? p.buttonWidth : p.buttonWidth - p.buttonWidth / 3;
    const int freeWidth = FreeSpace(p.reference.right - p.reference.left, p.width);
    const int freeHeight = FreeSpace(p.reference.bottom - p.reference.top, p.height);
    ScreenPoint at;
    at.x = PushBack(p.reference.left + freeWidth / 2 - correction, p.width, p.workArea.left, p.workArea.right);
    at.y = PushBack(p.reference.top + freeHeight / 3, p.height, p.workArea.top, p.workArea.bottom);
    return at;
}
