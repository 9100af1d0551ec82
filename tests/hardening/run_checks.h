// What every run must leave behind, whatever went wrong in it, and the
// process figures a long series of runs must not let grow.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/hostsim/host_simulator.h"

namespace hardening {

// The fault tables' document: two rows of two strips each (1000 + 1
// pixels), so that export and import each serve four strips and first,
// middle and last strips differ.
const hostsim::Format kFormat = hostsim::Format::RGB16;
const int32_t kWidth = 1001;
const int32_t kHeight = 2;
const size_t kStrips = 4;
const size_t kHeaderBytes = 16;  // "P6\n1001\n2\n65535\n"

// The files of one run in the working folder.
enum RunFiles : unsigned {
    kNoFiles = 0,
    kExchange = 1,
    kJob = 2,
    kProcessed = 4,
    kAllFiles = kExchange | kJob | kProcessed,
    // The record of an application that may still run (a wait that failed).
    kApplicationRecord = 8,
};

std::string ExchangeName(hostsim::Format format);
std::string ProcessedName(hostsim::Format format);
const char* JobName();
// The names of `files` for a document of `format`, sorted.
std::vector<std::string> RunFileNames(unsigned files, hostsim::Format format);

// Plain files directly in a folder, sorted; empty when it cannot be listed.
std::vector<std::string> ListFiles(const std::string& folder);

// Strips the import handed back to the host: those served through
// advanceState after the export's `exportStrips`.
size_t DeliveredStrips(const hostsim::HostSimulator& sim, size_t exportStrips);

// The common end state, as gtest expectations: the folder holds exactly
// `expected`, none of them open, no request left, the plug-in's context
// still behind its data value, no host handle locked, no host-side violation.
void ExpectRunEndState(hostsim::HostSimulator& sim, const std::string& workingFolder,
                       const std::vector<std::string>& expected);

// TMP and TEMP of this process (and of the applications it starts).
void SetTempFolder(const std::string& folder);

// Process figures for leak checks.
struct ProcessFigures {
    uint32_t handles = 0;        // GetProcessHandleCount
    uint32_t probedHandles = 0;  // valid handle values found by probing
    uint64_t privateBytes = 0;   // committed private memory (PrivateUsage)
    uint64_t pagefileBytes = 0;  // PagefileUsage
    uint64_t heapBusyBytes = 0;  // allocated bytes of all process heaps
    bool heapWalked = false;
};
ProcessFigures MeasureProcess();
std::string Describe(const ProcessFigures& figures);

}  // namespace hardening
