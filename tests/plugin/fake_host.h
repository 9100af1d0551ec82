// An in-process stand-in for the host's records and handle procedures, for
// driving PluginMain directly inside a test program.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "hostapi/filter_record.h"

namespace fake_host {

enum class HandleVariant { Normal, Absent, Version2, Count7, NullSetSize };

// Counts of the handle procedure calls since Reset.
struct HandleCalls {
    int created = 0, disposed = 0, locked = 0, unlocked = 0;
    std::vector<hostapi::Handle> lockedHandles, unlockedHandles;
};

struct Host {
    Host();
    hostapi::FilterRecord record;
    hostapi::BigDocumentStruct big;
    hostapi::HandleProcs procs;
    intptr_t data = 0;
    int16_t result = 0x7777;

    void UseHandles(HandleVariant variant);
    void UseBigDocument(bool present);
    // RGB/gray mode, depth, planes; image size in both coordinate sets.
    void SetDocument(int16_t mode, int32_t depth, int16_t planes, int32_t height, int32_t width);
    int16_t Call(int16_t selector);
};

HandleCalls& Calls();
void ResetCalls();
// The next newProc / lockProc answers null when set.
void FailNextNew(bool fail);
void FailLocks(bool fail);

}  // namespace fake_host
