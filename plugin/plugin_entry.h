// The exported entry point and the state of the call being served.
#pragma once
#include <cstdint>

struct CFilterContext;

extern "C" __declspec(dllexport) void __cdecl PluginMain(const int16_t selector, void* record, intptr_t* data,
                                                         int16_t* result);

// The locked context of the call in progress, or null.
CFilterContext* CurrentContext();
