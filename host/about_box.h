// The About dialog (resource 16000).
#pragma once
#include <windows.h>

#include <cstdint>

#include "hostapi/about_record.h"

const int kAboutDialogId = 16000;
const int kAboutTextControl = 3;

int16_t ShowAboutBox(const hostapi::AboutRecord* record);  // 0, or -50 without platformData
INT_PTR CALLBACK AboutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void CenterDialog(HWND dialog);

// The placement arithmetic of CenterDialog, without windows.
struct DialogPlacement {
    int refLeft, refTop, refWidth, refHeight;  // owner client area, screen coordinates
    int width, height;                         // dialog outer size
    int buttonWidth;                           // system title-bar button width
    bool hasSystemMenu;
    int screenWidth, screenHeight;
};
POINT ComputeDialogPosition(const DialogPlacement& placement);
