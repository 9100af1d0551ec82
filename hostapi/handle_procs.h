// The host's handle procedure table (natural alignment).
#pragma once
#include <cstddef>
#include "hostapi/host_types.h"

namespace hostapi {

// Each callback type carries HOSTAPI_CALL, which is __cdecl only in 32-bit Windows builds.
typedef Handle(HOSTAPI_CALL* NewPIHandleProc)(int32_t size);
typedef void(HOSTAPI_CALL* DisposePIHandleProc)(Handle h);
typedef int32_t(HOSTAPI_CALL* GetPIHandleSizeProc)(Handle h);
typedef OSErr(HOSTAPI_CALL* SetPIHandleSizeProc)(Handle h, int32_t newSize);
typedef Ptr(HOSTAPI_CALL* LockPIHandleProc)(Handle h, Boolean moveHigh);
typedef void(HOSTAPI_CALL* UnlockPIHandleProc)(Handle h);
typedef void(HOSTAPI_CALL* RecoverSpaceProc)(int32_t size);
typedef void(HOSTAPI_CALL* DisposeRegularHandleProc)(Handle h);

// This struct is not packed, so each pointer takes its natural alignment. After the two int16
// fields, newProc sits at 8 on x64 (4 padding bytes) and at 4 on x86. Eight pointers follow,
// giving 8 + 64 = 72 and 4 + 32 = 36 bytes.
struct HandleProcs {
    int16_t handleProcsVersion;
    int16_t numHandleProcs;
    NewPIHandleProc newProc;
    DisposePIHandleProc disposeProc;
    GetPIHandleSizeProc getSizeProc;
    SetPIHandleSizeProc setSizeProc;
    LockPIHandleProc lockProc;
    UnlockPIHandleProc unlockProc;
    RecoverSpaceProc recoverSpaceProc;
    DisposeRegularHandleProc disposeRegularHandleProc;
};

#if defined(_WIN64)
static_assert(offsetof(HandleProcs, newProc) == 8, "HandleProcs.newProc");
static_assert(offsetof(HandleProcs, lockProc) == 40, "HandleProcs.lockProc");
static_assert(offsetof(HandleProcs, unlockProc) == 48, "HandleProcs.unlockProc");
static_assert(offsetof(HandleProcs, disposeRegularHandleProc) == 64, "HandleProcs.last");
static_assert(sizeof(HandleProcs) == 72, "sizeof HandleProcs");
#elif defined(_WIN32)
static_assert(offsetof(HandleProcs, newProc) == 4, "HandleProcs.newProc");
static_assert(offsetof(HandleProcs, lockProc) == 20, "HandleProcs.lockProc");
static_assert(offsetof(HandleProcs, unlockProc) == 24, "HandleProcs.unlockProc");
static_assert(offsetof(HandleProcs, disposeRegularHandleProc) == 32, "HandleProcs.last");
static_assert(sizeof(HandleProcs) == 36, "sizeof HandleProcs");
#endif
// Both int16 fields come before any pointer, so this offset is the same in both builds.
static_assert(offsetof(HandleProcs, numHandleProcs) == 2, "HandleProcs.numHandleProcs");

}  // namespace hostapi
