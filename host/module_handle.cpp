#include "host/module_handle.h"

namespace {
HINSTANCE g_module = nullptr;
}

HINSTANCE GetModuleInstance() { return g_module; }

void SetModuleInstance(HINSTANCE instance) { g_module = instance; }
