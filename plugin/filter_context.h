// CFilterContext: what the plug-in keeps in the host's data handle from one
// call to the next. It lives in raw, movable memory, so it is a plain record
// whose fields every call sets; everything a run opens is owned by the run
// itself and closed before Start returns.
#pragma once
#include <cstdint>

#include "common/failure.h"
#include "hostapi/filter_record.h"

struct CFilterContext {
    int16_t* result;                      // host result word of this call
    hostapi::FilterRecord* filterRecord;  // host record of this call
    CFailure* failure;                    // why this call failed, or null

    // First failure of a call wins; true when code is result::kSuccess.
    bool RecordResult(int16_t code);
    // The same, keeping why the recorded code came about for the host's
    // message (a reason without a code to go with it is dropped).
    bool RecordFailure(int16_t code, const CFailure& why);
};

// Throws EError when the context or its filter record is missing.
void RequireContext(const CFilterContext* context);
