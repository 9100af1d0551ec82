// The About dialog's window side, for the About box and its tests only.
#pragma once
#include <windows.h>

INT_PTR CALLBACK AboutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Over its owner, inside the work area of the owner's monitor.
void CenterDialog(HWND dialog);
// The same over `owner` (the desktop when null), which need not own it.
void CenterDialogOver(HWND dialog, HWND owner);
