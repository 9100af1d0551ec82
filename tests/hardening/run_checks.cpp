/*
 * Helpers the hardening tests share: a run's file names by image format, a sorted list of a
 * folder's plain files, the count of strips handed back to the host, and the checks that a run
 * ended cleanly in the simulator. ExpectRunEndState compares the working folder with RunFileNames,
 * then checks that each file can be renamed, that every request rectangle is zero, that the stored
 * context locks through the data value, and that no handle stays locked. MeasureProcess gathers
 * handle, memory and heap figures so one moment of the process can be compared with another, and
 * Describe prints them in KiB.
 */
#include "tests/hardening/run_checks.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>

#include "plugin/context_storage.h"
#include "tests/support/test_support.h"

namespace hardening {

namespace {
// Only the two 32-bit formats are floating point; they take .pfm, every other format .ppm.
bool IsFloatFormat(hostsim::Format format) {
    return format == hostsim::Format::RGB32 || format == hostsim::Format::Gray32;
}
const char* Extension(hostsim::Format format) { return IsFloatFormat(format) ? "pfm" : "ppm"; }

bool Zero(const hostapi::VRect& r) { return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0; }
bool Zero(const hostapi::Rect& r) { return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0; }
}  // namespace

std::string ExchangeName(hostsim::Format format) { return std::string("Lumivane_Studio.") + Extension(format); }
std::string ProcessedName(hostsim::Format format) {
    return std::string("Lumivane_Studio_Processed.") + Extension(format);
}
const char* JobName() { return "Data.lif"; }

// Each set bit of files adds one name. The list is sorted so it compares equal to ListFiles'
// sorted answer: kExchange|kJob in RGB8 gives "Data.lif" before "Lumivane_Studio.ppm".
std::vector<std::string> RunFileNames(unsigned files, hostsim::Format format) {
    std::vector<std::string> names;
    if (files & kExchange) names.push_back(ExchangeName(format));
    if (files & kJob) names.push_back(JobName());
    if (files & kProcessed) names.push_back(ProcessedName(format));
    if (files & kApplicationRecord) names.push_back("Lumivane_Studio.pid");
    std::sort(names.begin(), names.end());
    return names;
}

// folder must end with a backslash, since the pattern is folder plus "*". A folder that cannot be
// searched gives an empty list, and subfolders are never listed, so a folder made where a file
// belongs does not show.
std::vector<std::string> ListFiles(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// The first exportStrips advanceState requests are not counted as delivered. For example, 7 served
// with 4 export strips gives 3, and fewer served than exportStrips gives 0 rather than a
// wrapped-around size.
size_t DeliveredStrips(const hostsim::HostSimulator& sim, size_t exportStrips) {
    size_t served = 0;
    for (const hostsim::Request& r : sim.Requests())
        if (r.viaAdvanceState) ++served;
    return served > exportStrips ? served - exportStrips : 0;
}

void ExpectRunEndState(hostsim::HostSimulator& sim, const std::string& workingFolder,
                       const std::vector<std::string>& expected) {
    EXPECT_EQ(ListFiles(workingFolder), expected) << workingFolder;
    // A file that cannot be renamed counts as still open.
    for (const std::string& name : ListFiles(workingFolder))
        EXPECT_TRUE(testing_support::CanRename(workingFolder + name)) << name << " is still open";

    hostapi::FilterRecord* record = sim.Record();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(Zero(record->inRect) && Zero(record->outRect) && Zero(record->maskRect))
        << "16-bit request rectangles left set";
    if (const hostapi::BigDocumentStruct* big = sim.BigDocument()) {
        EXPECT_TRUE(Zero(big->inRect32) && Zero(big->outRect32) && Zero(big->maskRect32))
            << "32-bit request rectangles left set";
    }

    // The plug-in's own state, as the next call will find it through its
    // data value: the stored context is there. (The run's files and buffer
    // belong to the run alone; that none is left open is the rename check
    // above, that none leaks is the soak's heap figure.)
    const hostapi::HandleProcs* procs = record->handleProcs;
    // A null lock means no context stands behind the data value. A successful lock is undone at
    // once, so this check leaves nothing locked for the handle count below to catch.
    if (LockStorage(procs, sim.Data(), false) != nullptr)
        UnlockStorage(procs, sim.Data());
    else
        ADD_FAILURE() << "no filter context behind the data value";

    EXPECT_EQ(sim.Handles().LockedHandles(), 0);
    // The handle count must be zero after each selector, not only at the end of the run.
    for (const hostsim::CallRecord& call : sim.Calls())
        EXPECT_EQ(call.handlesLockedAfter, 0) << "after selector " << call.selector;
    EXPECT_TRUE(sim.Violations().empty()) << sim.ViolationText();
}

void SetTempFolder(const std::string& folder) {
    SetEnvironmentVariableA("TMP", folder.c_str());
    SetEnvironmentVariableA("TEMP", folder.c_str());
}

namespace {

// Wine may answer GetProcessHandleCount with a fixed value, so the handle
// table is also probed: handle values are multiples of four, handed out
// lowest first, so the live ones end well before a long run of dead values.
uint32_t ProbeHandles() {
    uint32_t live = 0;
    uint32_t misses = 0;
    // The probe stops after 4096 dead values in a row, so a live handle more than 16384 past the
    // last one found is not counted.
    for (uintptr_t value = 4; misses < 4096; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++live;
            misses = 0;
        } else {
            ++misses;
        }
    }
    return live;
}

bool WalkHeaps(uint64_t& busy) {
    busy = 0;
    HANDLE heaps[256];
    // GetProcessHeaps returns the full heap count, which can exceed the 256 slots. In that case no
    // walk is attempted and the heap figure stays unknown.
    const DWORD count = GetProcessHeaps(256, heaps);
    if (count == 0 || count > 256) return false;
    for (DWORD i = 0; i < count; ++i) {
        // Each heap is locked while it is walked, so its entries cannot change mid-walk; busy
        // entries add their data size.
        if (!HeapLock(heaps[i])) return false;
        PROCESS_HEAP_ENTRY entry = {};
        bool any = false;
        while (HeapWalk(heaps[i], &entry)) {
            any = true;
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
        }
        // The error is read before HeapUnlock can change it. Only ERROR_NO_MORE_ITEMS marks a
        // complete walk; any other error, or a heap with no entries, makes the whole figure
        // unknown.
        const DWORD error = GetLastError();
        HeapUnlock(heaps[i]);
        if (!any || error != ERROR_NO_MORE_ITEMS) return false;
    }
    return true;
}

}  // namespace

ProcessFigures MeasureProcess() {
    ProcessFigures f;
    DWORD handles = 0;
    // A failed call leaves f.handles as ProcessFigures sets it; the probed count is taken either
    // way.
    if (GetProcessHandleCount(GetCurrentProcess(), &handles)) f.handles = handles;
    f.probedHandles = ProbeHandles();
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                             sizeof memory)) {
        f.privateBytes = memory.PrivateUsage;
        f.pagefileBytes = memory.PagefileUsage;
    }
    f.heapWalked = WalkHeaps(f.heapBusyBytes);
    return f;
}

// Byte figures are divided by 1024 with truncation, so 1500 bytes shows as 1 KiB. A heap that
// could not be walked shows "unknown".
std::string Describe(const ProcessFigures& f) {
    return "handles " + std::to_string(f.handles) + " (probed " + std::to_string(f.probedHandles) + "), private " +
           std::to_string(f.privateBytes / 1024) + " KiB, pagefile " + std::to_string(f.pagefileBytes / 1024) +
           " KiB, heap in use " + (f.heapWalked ? std::to_string(f.heapBusyBytes / 1024) + " KiB" : "unknown");
}

}  // namespace hardening
