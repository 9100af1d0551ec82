#include "host/module_handle.h"

namespace {
void* g_module = nullptr;
}

void* GetModuleInstance() { return g_module; }

void SetModuleInstance(void* instance) { g_module = instance; }
