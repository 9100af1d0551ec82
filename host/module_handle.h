// The plug-in library's instance handle, recorded by its load-time entry.
// In a test program it stays null, so resources come from the program.
// Opaque here: only the files that call the system cast it.
#pragma once

void* GetModuleInstance();
void SetModuleInstance(void* instance);
