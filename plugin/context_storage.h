// Keeps the filter context in the host's data value: a movable handle from
// the host's handle procedures, or system global memory when the host offers
// no usable set. The handle is locked for the duration of one call.
#pragma once
#include <cstddef>
#include <cstdint>

#include "hostapi/filter_record.h"

struct CFilterContext;

bool HostHandlesUsable(const hostapi::HandleProcs* procs);
intptr_t CreateStorage(const hostapi::HandleProcs* procs, size_t size);
void ReleaseStorage(const hostapi::HandleProcs* procs, intptr_t handle);
void* LockStorage(const hostapi::HandleProcs* procs, intptr_t handle, bool moveHigh);
void UnlockStorage(const hostapi::HandleProcs* procs, intptr_t handle);

// The locked context (created on first use) with this call's result word and
// record filled in, or null.
CFilterContext* ObtainContextStorage(int16_t* result, hostapi::FilterRecord* filterRecord,
                                     const hostapi::HandleProcs* procs, intptr_t* data);
