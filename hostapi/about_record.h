// The record the host passes with the About selector (natural alignment).
#pragma once
#include <cstddef>
#include <cstdint>

namespace hostapi {

struct PlatformData {
    intptr_t hwnd;  // owner window; may be 0
};

struct AboutRecord {
    void* platformData;  // -> PlatformData
    void* sSPBasic;
    void* plugInRef;
    char reserved[244];
};

static_assert(offsetof(PlatformData, hwnd) == 0, "PlatformData.hwnd");
static_assert(offsetof(AboutRecord, platformData) == 0, "AboutRecord.platformData");
#if defined(_WIN64)
static_assert(offsetof(AboutRecord, reserved) == 24, "AboutRecord.reserved");
static_assert(sizeof(AboutRecord) == 272, "sizeof AboutRecord");
#elif defined(_WIN32)
static_assert(offsetof(AboutRecord, reserved) == 12, "AboutRecord.reserved");
static_assert(sizeof(AboutRecord) == 256, "sizeof AboutRecord");
#endif

}  // namespace hostapi
