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

