/*
 * Implements the fake host. Its malloc-backed handle procedures count every call in one file-wide
 * HandleCalls, and switches make creation or locking fail. Host wires its record, big-document
 * data and procedure table together so that Call can hand them to PluginMain. The counters and
 * switches are shared by every Host, so tests reset them between cases, and the constructor resets
 * them after its own setup.
 */
#include "tests/plugin/fake_host.h"

#include <cstdlib>
#include <cstring>

#include "hostapi/host_constants.h"
#include "plugin/plugin_entry.h"

namespace fake_host {

namespace {

HandleCalls g_calls;
// Stays set until FailNextNew(false) clears it, so every creation in between returns null.
bool g_failNew = false;
bool g_failLocks = false;

// A handle is a pointer to a pointer to the block, as in the host.
hostapi::Handle NewHandle(int32_t size) {
    // A failed creation is not counted, so created counts only handles actually made.
    if (g_failNew) return nullptr;
    ++g_calls.created;
    char** handle = static_cast<char**>(std::malloc(sizeof(char*)));
    *handle = static_cast<char*>(std::calloc(1, static_cast<size_t>(size)));
    return handle;
}
void DisposeHandle(hostapi::Handle handle) {
    // Counted before the null check, so disposing null still counts.
    ++g_calls.disposed;
    if (handle == nullptr) return;
    std::free(*handle);
    std::free(handle);
}
int32_t GetSize(hostapi::Handle) { return 0; }
hostapi::OSErr SetSize(hostapi::Handle, int32_t) { return 0; }
// Returns the block pointer itself and records the handle, so tests can match each unlock to its
// lock; the Boolean argument is ignored.
hostapi::Ptr LockHandle(hostapi::Handle handle, hostapi::Boolean) {
    if (g_failLocks) return nullptr;
    ++g_calls.locked;
    g_calls.lockedHandles.push_back(handle);
    return *handle;
}
// Only records the call; the block never moves, so there is nothing to undo.
void UnlockHandle(hostapi::Handle handle) {
    ++g_calls.unlocked;
    g_calls.unlockedHandles.push_back(handle);
}

}  // namespace

HandleCalls& Calls() { return g_calls; }
void ResetCalls() { g_calls = HandleCalls(); }
void FailNextNew(bool fail) { g_failNew = fail; }
void FailLocks(bool fail) { g_failLocks = fail; }

Host::Host() {
    std::memset(&record, 0, sizeof record);
    std::memset(&big, 0, sizeof big);
    std::memset(&procs, 0, sizeof procs);
    // Starts from an all-zero record and table, adds a usable version-1 table, and sets an 8-bit
    // RGB document with three planes, 4 high and 5 wide. Big-document data stays detached until
    // UseBigDocument. Counts are reset last, so this setup leaves none behind.
    UseHandles(HandleVariant::Normal);
    SetDocument(hostapi::plugInModeRGBColor, 8, 3, 4, 5);
    ResetCalls();
}

// Refills the whole table first, so no earlier variant lingers; each variant then spoils exactly
// one property.
void Host::UseHandles(HandleVariant variant) {
    procs.handleProcsVersion = 1;
    procs.numHandleProcs = 8;
    procs.newProc = NewHandle;
    procs.disposeProc = DisposeHandle;
    procs.getSizeProc = GetSize;
    procs.setSizeProc = SetSize;
    procs.lockProc = LockHandle;
    procs.unlockProc = UnlockHandle;
    record.handleProcs = &procs;
    switch (variant) {
        case HandleVariant::Normal:
            break;
        case HandleVariant::Absent:
            record.handleProcs = nullptr;
            break;
        case HandleVariant::Version2:
            procs.handleProcsVersion = 2;
            break;
        case HandleVariant::Count7:
            procs.numHandleProcs = 7;
            break;
        case HandleVariant::NullSetSize:
            procs.setSizeProc = nullptr;
            break;
    }
}

void Host::UseBigDocument(bool present) { record.bigDocumentData = present ? &big : nullptr; }

void Host::SetDocument(int16_t mode, int32_t depth, int16_t planes, int32_t height, int32_t width) {
    record.imageMode = mode;
    record.depth = depth;
    record.planes = planes;
    // The 16-bit fields are clamped at 32767, while the 32-bit ones take the full size. For
    // example, a height of 40000 becomes 32767 in imageSize and 40000 in imageSize32.
    record.imageSize.v = static_cast<int16_t>(height > 32767 ? 32767 : height);
    record.imageSize.h = static_cast<int16_t>(width > 32767 ? 32767 : width);
    big.imageSize32.v = height;
    big.imageSize32.h = width;
}

// Returns whatever PluginMain left in this host's result word; the word starts at 0x7777, so an
// untouched word shows.
int16_t Host::Call(int16_t selector) {
    PluginMain(selector, &record, &data, &result);
    return result;
}

}  // namespace fake_host
