// The host's movable memory handles and its handle procedure table.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "hostapi/handle_procs.h"

namespace hostsim {

// How many times the plug-in called each host procedure.
struct ProcCounts {
    int newHandle = 0;
    int disposeHandle = 0;
    int getSize = 0;
    int setSize = 0;
    int lock = 0;
    int unlock = 0;
    int recoverSpace = 0;
    int disposeRegular = 0;
    int advanceState = 0;
    int abort = 0;
    int progress = 0;

    ProcCounts& operator+=(const ProcCounts& o);
};

// What the host offers in the filter record's handleProcs.
enum class HandleProcsMode {
    Normal,       // version 1, 8 procedures, all present
    Absent,       // null table
    Version2,     // a newer table version
    Count7,       // version 1 with numHandleProcs 7
    NullSetSize,  // version 1, 8 procedures, setSizeProc null
    NullLock,     // version 1, 8 procedures, lockProc null
    NullUnlock,   // version 1, 8 procedures, unlockProc null
    kCount
};

// Handles are pointers to a master pointer, as the host's are. Locks nest;
// an unlock of an unlocked handle is harmless and only counted.
class HandleStore {
public:
    HandleStore();
    ~HandleStore();
    HandleStore(const HandleStore&) = delete;
    HandleStore& operator=(const HandleStore&) = delete;

    // The table for the mode; null for Absent. Stays valid while the store lives.
    hostapi::HandleProcs* Table(HandleProcsMode mode);

    // The store the procedures act on: the host makes one active around
    // each plug-in call.
    static void SetActive(HandleStore* store);
    static HandleStore* Active();

    hostapi::Handle New(int32_t size);
    void Dispose(hostapi::Handle h);
    int32_t GetSize(hostapi::Handle h);
    int16_t SetSize(hostapi::Handle h, int32_t size);
    char* Lock(hostapi::Handle h);
    void Unlock(hostapi::Handle h);

    bool Valid(hostapi::Handle h) const;
    size_t LiveHandles() const { return blocks_.size(); }
    int LockedHandles() const;              // handles with a lock outstanding now
    int LockDepth(hostapi::Handle h) const;  // -1 for an unknown handle
    // Moves every unlocked block to new memory and poisons the old, so a
    // pointer kept across calls shows up.
    void MoveUnlocked();

    bool fillNew = true;  // new blocks carry a non-zero pattern, not zeros
    ProcCounts counts;
    std::vector<std::string> problems;  // misuse seen (unknown handles...)

private:
    struct Block;
    Block* Find(hostapi::Handle h) const;
    void Retire(char* memory, size_t size);

    std::unordered_map<hostapi::Handle, std::unique_ptr<Block>> blocks_;
    std::deque<std::unique_ptr<char[]>> retired_;
    hostapi::HandleProcs tables_[int(HandleProcsMode::kCount)];
};

}  // namespace hostsim
