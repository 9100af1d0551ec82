// The plug-in library's instance handle, recorded by its load-time entry.
// In a test program it stays null, so resources come from the program.
#pragma once
#include <windows.h>

HINSTANCE GetModuleInstance();
void SetModuleInstance(HINSTANCE instance);
