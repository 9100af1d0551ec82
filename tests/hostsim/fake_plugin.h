// The fake filter plug-in the host simulator's tests load: what the test
// tells it to do, and what it saw. Shared by the fake and the tests.
#pragma once
#include <cstdint>

namespace fake {

enum Mode : int32_t {
    kStrips = 0,    // Start walks the image in one-row strips through advanceState
    kContinue = 1,  // Start asks for the first band; each Continue processes one
    kIdle = 2,      // Start does nothing
};

enum Transform : int32_t {
    kCopy = 0,
    kInvert = 1,  // 255 - v, 32768 - v, 1 - v
};

struct Config {
    int32_t mode = kStrips;
    int32_t transform = kInvert;
    int32_t stripWidth = 1000;    // pixels per strip
    int32_t bandRows = 7;         // rows per band in kContinue
    int32_t use32 = 1;            // turn on big-document coordinates in Prepare
    int32_t useHandles = 1;       // keep a host handle in the data value, locked during each call
    int32_t leakLock = 0;         // leave the handle locked after Start
    int32_t overrunRecord = 0;    // write a byte past the filter record in Start
    int32_t overrunOut = 0;       // write a byte past the pixels of an outData row
    int32_t requestAllPlanes = 0; // include the transparency plane
    int32_t badRect = 0;          // first request reaches one column past the image
    int32_t skipRate = 0;         // never set inputRate
    int32_t checkAbort = 1;       // ask abortProc after every strip
    int32_t exportOnly = 0;       // request strips but write nothing to outData
    int32_t aboutBox = 0;         // About shows a message box
    int32_t writeError = 0;       // Start writes errorText into errorString as a Pascal string
    int32_t errorOverrun = 0;     // Start writes this many bytes past errorString's 256
    int32_t startResult = 0;      // Start returns this instead of its own result, when non-zero
    char errorText[256] = {};
};

// What fake_reporter.8bf, built to fail, reports from Start with -30904.
const char kReportedText[] = "the fake was built to fail.";

struct Call {
    int16_t selector;
    int16_t result;
    intptr_t dataOnEntry;
    int32_t imageV, imageH;    // 16-bit imageSize
    int32_t bigV, bigH;        // imageSize32, or -1 without bigDocumentData
    int32_t planes, depth, imageMode, filterCase;
    int32_t inLayerPlanes, outLayerPlanes;
    int32_t filterTop, filterLeft, filterBottom, filterRight;
    int32_t handleProcsVersion;  // -1 for a null table
    int32_t numHandleProcs;
    int32_t setSizeNull;
    int32_t advanceStateNull;
    intptr_t aboutWindow;      // About: the owner window, -1 without platformData
    int32_t handleUsable;
    int32_t errorStringNull;
    int32_t errorStringDirty;  // a byte of errorString's 256 was non-zero on entry
};

struct Log {
    int32_t count;
    Call calls[64];
    int32_t strips;           // advanceState requests made
    int32_t contextCreated;   // how often a state value was made
};

typedef void (*ConfigureFn)(const Config*);
typedef const Log* (*GetLogFn)();

}  // namespace fake
