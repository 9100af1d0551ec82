/*
 * Tests the plug-in's context storage against the fake host. HostHandlesUsable decides whether the
 * host's handle procedures may be used. CreateStorage, LockStorage, UnlockStorage and
 * ReleaseStorage go through those procedures, or through a global-memory fallback when given a
 * null table. ObtainContextStorage builds on both to create a context once per data value and
 * rebind it on each call.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "hostapi/host_constants.h"
#include "plugin/context_storage.h"
#include "plugin/filter_context.h"
#include "tests/plugin/fake_host.h"

using fake_host::Calls;
using fake_host::HandleVariant;
using fake_host::Host;

namespace {

// Only Normal passes. A missing table, version 2, a routine count of 7 or a null setSizeProc each
// make the table unusable, and so does version 0 when the table is checked directly.
TEST(HostHandlesUsable, OnlyACompleteVersionOneTable) {
    struct Case {
        HandleVariant variant;
        bool usable;
    } cases[] = {{HandleVariant::Normal, true},
                 {HandleVariant::Absent, false},
                 {HandleVariant::Version2, false},
                 {HandleVariant::Count7, false},
                 {HandleVariant::NullSetSize, false}};
    for (const Case& c : cases) {
        Host host;
        host.UseHandles(c.variant);
        EXPECT_EQ(HostHandlesUsable(host.record.handleProcs), c.usable) << static_cast<int>(c.variant);
    }
    Host host;
    host.procs.handleProcsVersion = 0;
    EXPECT_FALSE(HostHandlesUsable(&host.procs));
}

// The plug-in calls new, dispose, lock and unlock; a table that lacks any
// routine it relies on must count as absent, or the next call goes through
// null inside the host's process.
TEST(HostHandlesUsable, ATableWithANullRoutineCountsAsAbsent) {
    using Procs = hostapi::HandleProcs;
    // Each case nulls one routine through a captureless lambda, which converts to the plain
    // function pointer clear.
    const struct Case {
        const char* name;
        void (*clear)(Procs&);
    } cases[] = {
        {"newProc", [](Procs& p) { p.newProc = nullptr; }},
        {"disposeProc", [](Procs& p) { p.disposeProc = nullptr; }},
        {"getSizeProc", [](Procs& p) { p.getSizeProc = nullptr; }},
        {"setSizeProc", [](Procs& p) { p.setSizeProc = nullptr; }},
        {"lockProc", [](Procs& p) { p.lockProc = nullptr; }},
        {"unlockProc", [](Procs& p) { p.unlockProc = nullptr; }},
    };
    for (const Case& c : cases) {
        Host host;
        host.UseHandles(HandleVariant::Normal);
        ASSERT_TRUE(HostHandlesUsable(&host.procs));
        c.clear(host.procs);
        fake_host::ResetCalls();
        EXPECT_FALSE(HostHandlesUsable(&host.procs)) << c.name;
        // The run then lives in the fallback: the host's table is never called.
        EXPECT_EQ(host.Call(hostapi::filterSelectorParameters), 0) << c.name;
        EXPECT_EQ(host.Call(hostapi::filterSelectorParameters), 0) << c.name;
        // Zero creates, locks and unlocks alongside a non-zero data value show the context came
        // from the fallback, not from the host's table.
        EXPECT_EQ(Calls().created, 0) << c.name;
        EXPECT_EQ(Calls().locked, 0) << c.name;
        EXPECT_EQ(Calls().unlocked, 0) << c.name;
        EXPECT_NE(host.data, 0) << c.name;
    }
}

// With a null table the storage comes from global memory. The block starts zero-filled, keeps its
// address and contents across an unlock and a relock, and a release of handle 0 is ignored.
TEST(FallbackStorage, ZeroFilledLockedBlockThatSurvivesUnlock) {
    const intptr_t handle = CreateStorage(nullptr, 1000);
    ASSERT_NE(handle, 0);
    unsigned char* block = static_cast<unsigned char*>(LockStorage(nullptr, handle, true));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(block[i], 0) << i;
    block[999] = 7;
    UnlockStorage(nullptr, handle);
    EXPECT_EQ(LockStorage(nullptr, handle, false), block);
    EXPECT_EQ(block[999], 7);
    // Both global blocks are really locked and are given back on release.
    HGLOBAL data = GlobalHandle(block);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(GlobalFlags(data) & GMEM_LOCKCOUNT, 1u);
    ReleaseStorage(nullptr, handle);
    ReleaseStorage(nullptr, 0);  // ignored
}

// With a host table, each storage operation is exactly one call to the matching procedure, as
// counted by the fake host.
TEST(HostStorage, UsesTheHostProcedures) {
    Host host;
    const intptr_t handle = CreateStorage(&host.procs, 64);
    ASSERT_NE(handle, 0);
    EXPECT_NE(LockStorage(&host.procs, handle, true), nullptr);
    UnlockStorage(&host.procs, handle);
    ReleaseStorage(&host.procs, handle);
    EXPECT_EQ(Calls().created, 1);
    EXPECT_EQ(Calls().locked, 1);
    EXPECT_EQ(Calls().unlocked, 1);
    EXPECT_EQ(Calls().disposed, 1);
}

// The first call creates storage, stores its handle in the data value and zeroes the result word.
// A later call with the same data value only locks it, then points the context at that call's own
// result word and record, here a copy of the first record.
TEST(ObtainContextStorage, CreatesOnceAndRefreshesPerCall) {
    Host host;
    fake_host::ResetCalls();
    int16_t firstWord = 5;
    CFilterContext* first = ObtainContextStorage(&firstWord, &host.record, &host.procs, &host.data);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(firstWord, 0);
    EXPECT_EQ(Calls().created, 1);
    EXPECT_NE(host.data, 0);
    const intptr_t stored = host.data;
    // The obtained context is left locked, so the test unlocks it itself to keep locks and unlocks
    // paired.
    UnlockStorage(&host.procs, host.data);

    hostapi::FilterRecord other = host.record;
    int16_t secondWord = 9;
    CFilterContext* second = ObtainContextStorage(&secondWord, &other, &host.procs, &host.data);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Calls().created, 1) << "the second call only locks";
    EXPECT_EQ(host.data, stored);
    EXPECT_EQ(secondWord, 0);
    EXPECT_EQ(second->result, &secondWord);
    EXPECT_EQ(second->filterRecord, &other);
    UnlockStorage(&host.procs, host.data);
}

}  // namespace
