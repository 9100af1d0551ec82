/*
 * Simulates the host's handle memory for plug-ins: the procs put in the tables take no context
 * argument, so they forward to whichever HandleStore is active, which counts each call and appends
 * to problems on misuse instead of failing. A handle is the address of its Block's master pointer;
 * resizing and MoveUnlocked give a block new memory, then poison and keep the old, so a pointer
 * held past its lock reads poison. The tables differ in one field each, one per HandleProcsMode.
 */
#include "tools/hostsim/handle_store.h"

#include <cstdio>
#include <cstring>

namespace hostsim {

using hostapi::Handle;

ProcCounts& ProcCounts::operator+=(const ProcCounts& o) {
    newHandle += o.newHandle;
    disposeHandle += o.disposeHandle;
    getSize += o.getSize;
    setSize += o.setSize;
    lock += o.lock;
    unlock += o.unlock;
    recoverSpace += o.recoverSpace;
    disposeRegular += o.disposeRegular;
    advanceState += o.advanceState;
    abort += o.abort;
    progress += o.progress;
    return *this;
}

// memory holds size plus one bytes; depth counts nested locks.
struct HandleStore::Block {
    char* master = nullptr;  // the handle points here
    int32_t size = 0;
    int depth = 0;
    std::unique_ptr<char[]> memory;
};

namespace {

// With no store active the procs return null, 0 or -108 and record nothing.
HandleStore* g_active = nullptr;

const size_t kRetiredKept = 16;
const uint8_t kNewFill = 0xBE;
const uint8_t kPoison = 0xDD;

Handle HOSTAPI_CALL NewProc(int32_t size) { return g_active ? g_active->New(size) : nullptr; }
void HOSTAPI_CALL DisposeProc(Handle h) {
    if (g_active) g_active->Dispose(h);
}
int32_t HOSTAPI_CALL GetSizeProc(Handle h) { return g_active ? g_active->GetSize(h) : 0; }
int16_t HOSTAPI_CALL SetSizeProc(Handle h, int32_t size) { return g_active ? g_active->SetSize(h, size) : -108; }
char* HOSTAPI_CALL LockProc(Handle h, hostapi::Boolean) { return g_active ? g_active->Lock(h) : nullptr; }
void HOSTAPI_CALL UnlockProc(Handle h) {
    if (g_active) g_active->Unlock(h);
}
void HOSTAPI_CALL RecoverSpaceProc(int32_t) {
    if (g_active) ++g_active->counts.recoverSpace;
}
// Counted as disposeRegular only: the decrement cancels the disposeHandle count that Dispose adds.
void HOSTAPI_CALL DisposeRegularProc(Handle h) {
    if (!g_active) return;
    ++g_active->counts.disposeRegular;
    --g_active->counts.disposeHandle;  // Dispose counts it again
    g_active->Dispose(h);
}

std::string Describe(Handle h) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<void*>(h));
    return text;
}

}  // namespace

// Every table starts as the same version 1 table of eight procs; each mode's table then changes
// one field, indexed by the mode's value.
HandleStore::HandleStore() {
    hostapi::HandleProcs normal = {};
    normal.handleProcsVersion = 1;
    normal.numHandleProcs = 8;
    normal.newProc = NewProc;
    normal.disposeProc = DisposeProc;
    normal.getSizeProc = GetSizeProc;
    normal.setSizeProc = SetSizeProc;
    normal.lockProc = LockProc;
    normal.unlockProc = UnlockProc;
    normal.recoverSpaceProc = RecoverSpaceProc;
    normal.disposeRegularHandleProc = DisposeRegularProc;
    for (hostapi::HandleProcs& t : tables_) t = normal;
    tables_[int(HandleProcsMode::Version2)].handleProcsVersion = 2;
    tables_[int(HandleProcsMode::Count7)].numHandleProcs = 7;
    tables_[int(HandleProcsMode::NullSetSize)].setSizeProc = nullptr;
    tables_[int(HandleProcsMode::NullLock)].lockProc = nullptr;
    tables_[int(HandleProcsMode::NullUnlock)].unlockProc = nullptr;
}

HandleStore::~HandleStore() {
    if (g_active == this) g_active = nullptr;
}

hostapi::HandleProcs* HandleStore::Table(HandleProcsMode mode) {
    return mode == HandleProcsMode::Absent ? nullptr : &tables_[int(mode)];
}

void HandleStore::SetActive(HandleStore* store) { g_active = store; }
HandleStore* HandleStore::Active() { return g_active; }

HandleStore::Block* HandleStore::Find(Handle h) const {
    auto it = blocks_.find(h);
    return it == blocks_.end() ? nullptr : it->second.get();
}

bool HandleStore::Valid(Handle h) const { return Find(h) != nullptr; }

// The spare byte makes even size 0 a real allocation. The handle stays valid while blocks_ holds
// the Block, since it is owned through a unique_ptr and never moves.
Handle HandleStore::New(int32_t size) {
    ++counts.newHandle;
    if (size < 0) {
        problems.push_back("newProc called with negative size " + std::to_string(size));
        return nullptr;
    }
    auto block = std::make_unique<Block>();
    block->memory.reset(new char[size_t(size) + 1]);
    std::memset(block->memory.get(), fillNew ? kNewFill : 0, size_t(size) + 1);
    block->master = block->memory.get();
    block->size = size;
    Handle h = &block->master;
    blocks_[h] = std::move(block);
    return h;
}

void HandleStore::Dispose(Handle h) {
    ++counts.disposeHandle;
    // A null handle is counted but otherwise ignored; an unknown one is recorded.
    if (h == nullptr) return;
    auto it = blocks_.find(h);
    if (it == blocks_.end()) {
        problems.push_back("disposeProc called with unknown handle " + Describe(h));
        return;
    }
    Retire(it->second->memory.release(), size_t(it->second->size) + 1);
    blocks_.erase(it);
}

int32_t HandleStore::GetSize(Handle h) {
    ++counts.getSize;
    Block* b = Find(h);
    if (!b) {
        problems.push_back("getSizeProc called with unknown handle " + Describe(h));
        return 0;
    }
    return b->size;
}

// Moves the block even at the same size, copying the smaller of old and new size: growing 10 bytes
// to 20 keeps the 10 and fills the rest. Returns -50 for an unknown handle or a negative size.
int16_t HandleStore::SetSize(Handle h, int32_t size) {
    ++counts.setSize;
    Block* b = Find(h);
    if (!b || size < 0) {
        problems.push_back("setSizeProc called with unknown handle or negative size");
        return -50;
    }
    if (b->depth > 0) return -117;  // a locked block cannot move
    std::unique_ptr<char[]> memory(new char[size_t(size) + 1]);
    std::memset(memory.get(), fillNew ? kNewFill : 0, size_t(size) + 1);
    std::memcpy(memory.get(), b->memory.get(), size_t(size < b->size ? size : b->size));
    Retire(b->memory.release(), size_t(b->size) + 1);
    b->memory = std::move(memory);
    b->master = b->memory.get();
    b->size = size;
    return 0;
}

char* HandleStore::Lock(Handle h) {
    ++counts.lock;
    Block* b = Find(h);
    if (!b) {
        problems.push_back("lockProc called with unknown handle " + Describe(h));
        return nullptr;
    }
    // Locks nest; each returns the same master.
    ++b->depth;
    return b->master;
}

void HandleStore::Unlock(Handle h) {
    ++counts.unlock;
    Block* b = Find(h);
    if (!b) {
        problems.push_back("unlockProc called with unknown handle " + Describe(h));
        return;
    }
    // Extra unlocks are ignored and not recorded.
    if (b->depth > 0) --b->depth;
}

// Counts locked blocks, not the total depth.
int HandleStore::LockedHandles() const {
    int n = 0;
    for (const auto& entry : blocks_)
        if (entry.second->depth > 0) ++n;
    return n;
}

int HandleStore::LockDepth(Handle h) const {
    const Block* b = Find(h);
    return b ? b->depth : -1;
}

// Gives each unlocked block new memory with the same contents, so pointers kept from an earlier
// lock now lead into poisoned memory; locked blocks stay put.
void HandleStore::MoveUnlocked() {
    for (auto& entry : blocks_) {
        Block* b = entry.second.get();
        if (b->depth > 0) continue;
        std::unique_ptr<char[]> memory(new char[size_t(b->size) + 1]);
        std::memcpy(memory.get(), b->memory.get(), size_t(b->size) + 1);
        Retire(b->memory.release(), size_t(b->size) + 1);
        b->memory = std::move(memory);
        b->master = b->memory.get();
    }
}

// Poisons the old memory and keeps it; past 16 kept blocks the oldest is dropped, so a stale
// pointer meets poison until 16 later retirements push its block out.
void HandleStore::Retire(char* memory, size_t size) {
    std::memset(memory, kPoison, size);
    retired_.emplace_back(memory);
    while (retired_.size() > kRetiredKept) retired_.pop_front();
}

}  // namespace hostsim
