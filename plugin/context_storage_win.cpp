#include "plugin/context_storage.h"

#include <windows.h>

#include "common/result_codes.h"
#include "plugin/filter_context.h"

namespace {

// The fallback handle: a locked global block holding the data pointer.
struct FallbackHandle {
    void* data;
    uint32_t tag;  // 'FOTO', never examined
};

const uint32_t kFallbackTag = 0x464F544F;  // bytes "OTOF" in memory

void* AllocateLocked(size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (block == nullptr) return nullptr;
    void* pointer = GlobalLock(block);
    if (pointer == nullptr) GlobalFree(block);
    return pointer;
}

void FreeLocked(void* pointer) {
    HGLOBAL block = GlobalHandle(pointer);
    if (block == nullptr) return;
    GlobalUnlock(block);
    GlobalFree(block);
}

}  // namespace

bool HostHandlesUsable(const hostapi::HandleProcs* procs) {
    if (procs == nullptr) return false;
    // A table newer than version 1 is not trusted.
    if (procs->handleProcsVersion != 1) return false;
    // Every routine the plug-in calls must be there: a table with a null
    // one counts as absent, never as a call through null.
    return procs->numHandleProcs >= 8 && procs->newProc != nullptr && procs->disposeProc != nullptr &&
           procs->getSizeProc != nullptr && procs->setSizeProc != nullptr && procs->lockProc != nullptr &&
           procs->unlockProc != nullptr;
}

intptr_t CreateStorage(const hostapi::HandleProcs* procs, size_t size) {
    if (HostHandlesUsable(procs)) return reinterpret_cast<intptr_t>(procs->newProc(static_cast<int32_t>(size)));
    FallbackHandle* handle = static_cast<FallbackHandle*>(AllocateLocked(sizeof(FallbackHandle)));
    if (handle == nullptr) return 0;
    handle->data = AllocateLocked(size);
    if (handle->data == nullptr) {
        // Nothing half-made survives: give the record back.
        FreeLocked(handle);
        return 0;
    }
    handle->tag = kFallbackTag;
    return reinterpret_cast<intptr_t>(handle);
}

void ReleaseStorage(const hostapi::HandleProcs* procs, intptr_t handle) {
    if (HostHandlesUsable(procs)) {
        procs->disposeProc(reinterpret_cast<hostapi::Handle>(handle));
        return;
    }
    if (handle == 0) return;
    FallbackHandle* fallback = reinterpret_cast<FallbackHandle*>(handle);
    if (fallback->data != nullptr) FreeLocked(fallback->data);
    FreeLocked(fallback);
}

void* LockStorage(const hostapi::HandleProcs* procs, intptr_t handle, bool moveHigh) {
    if (HostHandlesUsable(procs))
        return procs->lockProc(reinterpret_cast<hostapi::Handle>(handle), moveHigh ? 1 : 0);
    return reinterpret_cast<FallbackHandle*>(handle)->data;
}

void UnlockStorage(const hostapi::HandleProcs* procs, intptr_t handle) {
    if (HostHandlesUsable(procs)) procs->unlockProc(reinterpret_cast<hostapi::Handle>(handle));
}

CFilterContext* ObtainContextStorage(int16_t* result, hostapi::FilterRecord* filterRecord,
                                     const hostapi::HandleProcs* procs, intptr_t* data) {
    const bool existing = *data != 0;
    const intptr_t handle = existing ? *data : CreateStorage(procs, sizeof(CFilterContext));
    if (handle == 0) return nullptr;
    CFilterContext* context = static_cast<CFilterContext*>(LockStorage(procs, handle, true));
    if (context == nullptr) {
        // A handle that exists stays for the next call to try again; a new
        // one is released so no half-initialised context is ever stored.
        if (!existing) ReleaseStorage(procs, handle);
        return nullptr;
    }
    context->result = result;
    context->filterRecord = filterRecord;
    *result = result::kSuccess;
    if (!existing) *data = handle;
    return context;
}
