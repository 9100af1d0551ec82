// Basic types of the host's plug-in interface, declared from the host's
// published layout (no SDK header is used).
#pragma once
#include <cstdint>

namespace hostapi {

typedef unsigned char Boolean;   // one byte
typedef int16_t OSErr;
typedef int32_t Fixed;           // 16.16
typedef uint32_t OSType;
typedef char* Ptr;
typedef char** Handle;

struct Point { int16_t v, h; };                        // vertical first
struct Rect { int16_t top, left, bottom, right; };
struct VPoint { int32_t v, h; };
struct VRect { int32_t top, left, bottom, right; };
struct PSRGBColor { uint16_t red, green, blue; };
typedef unsigned char FilterColor[4];
struct PlugInMonitor { Fixed values[10]; };

static_assert(sizeof(Boolean) == 1, "Boolean is one byte");
static_assert(sizeof(Point) == 4 && sizeof(Rect) == 8, "Point/Rect");
static_assert(sizeof(VPoint) == 8 && sizeof(VRect) == 16, "VPoint/VRect");
static_assert(sizeof(PSRGBColor) == 6 && alignof(PSRGBColor) == 2, "PSRGBColor");
static_assert(sizeof(PlugInMonitor) == 40, "PlugInMonitor");

// All host callbacks use the C calling convention.
#if defined(_WIN32) && !defined(_WIN64)
#define HOSTAPI_CALL __cdecl
#else
#define HOSTAPI_CALL
#endif

typedef Boolean(HOSTAPI_CALL* TestAbortProc)(void);
typedef void(HOSTAPI_CALL* ProgressProc)(int32_t done, int32_t total);
typedef OSErr(HOSTAPI_CALL* AdvanceStateProc)(void);
typedef void* OpaqueProc;  // callbacks the plug-in never calls

}  // namespace hostapi
