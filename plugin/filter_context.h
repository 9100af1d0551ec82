// CFilterContext: what the plug-in keeps in the host's data handle from one
// call to the next. It lives in raw, movable memory, so it is a plain record
// whose two fields every call sets; everything a run opens is owned by the
// run itself and closed before Start returns.
#pragma once
#include <cstdint>

#include "hostapi/filter_record.h"

struct CFilterContext {
    int16_t* result;                      // host result word of this call
    hostapi::FilterRecord* filterRecord;  // host record of this call

    // First failure of a call wins; true when code is result::kSuccess.
    bool RecordResult(int16_t code);
};

// Throws EError when the context or its filter record is missing.
void RequireContext(const CFilterContext* context);
