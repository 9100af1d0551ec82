#include <windows.h>

#include "host/module_handle.h"

// Records the module handle on every notification; nothing else happens at
// load or unload.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
    SetModuleInstance(instance);
    return TRUE;
}
