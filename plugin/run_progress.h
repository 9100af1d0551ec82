// One progress bar for the whole run, through the host's progressProc: the
// export fills its first half, the import its second. The host hears of it
// only when the shown fraction has moved by 1/200 or more, so even the
// largest document makes a few hundred calls; a host without the procedure
// hears nothing.
#pragma once
#include <cstdint>

#include "hostapi/host_types.h"
#include "plugin/host_record.h"

class CRunProgress {
public:
    CRunProgress(hostapi::ProgressProc progress, const ImageExtent& extent);

    // Pixels moved by the export or the import since the last call.
    void Advance(uint32_t pixels);
    // The run is over: the bar is full.
    void Finish();

private:
    void MoveTo(uint64_t done);

    hostapi::ProgressProc progress_;
    uint64_t total_;     // both passes, in pixels
    uint64_t step_;      // the least move worth a call
    uint64_t done_ = 0;  // pixels moved so far
    uint64_t shown_ = 0;
    bool reported_ = false;
    uint32_t shift_ = 0;  // the host counts in 32 bits: pixels >> shift_
};
