// A tiny filter plug-in that speaks the host protocol just enough to test
// the host simulator: configurable through FakeConfigure, observable through
// FakeGetLog.
#include <windows.h>

#include <cstring>

#include "hostapi/about_record.h"
#include "hostapi/filter_record.h"
#include "hostapi/host_constants.h"
#include "tests/hostsim/fake_plugin.h"

using hostapi::FilterRecord;

namespace {

// Supplies the settings the plug-in holds before any FakeConfigure call. Built with
// FAKE_REPORTS_ERROR, Start does no pixel work, writes kReportedText into errorString and returns
// -30904. A host in another process, which cannot reach FakeConfigure, still sees that failure.
fake::Config DefaultConfig() {
    fake::Config config;
#ifdef FAKE_REPORTS_ERROR
    // Fails without being configured, for a host in another process.
    config.mode = fake::kIdle;
    config.writeError = 1;
    config.startResult = -30904;
    // sizeof kReportedText includes its terminator, so errorText ends up as a terminated string
    // well inside its 256 bytes.
    std::memcpy(config.errorText, fake::kReportedText, sizeof fake::kReportedText);
#endif
    return config;
}

// This state is shared by every exported entry and lives as long as the module does. FakeConfigure
// replaces g_config and zeroes g_log, but it leaves g_staticState and g_nextBand as they are.
fake::Config g_config = DefaultConfig();
fake::Log g_log;
// When host handles are off or unusable, the address of g_staticState becomes the plug-in's data
// value. The tests then see a non-zero context without any handle behind it.
intptr_t g_staticState = 0;
// Top row of the next band in kContinue mode. Start sets it to 0, and each Continue moves it to
// the bottom of the band it just processed.
int32_t g_nextBand = 0;

// True only when the host supplied bigDocumentData and 32-bit coordinates were switched on.
// Height, Width, SetRects and Continue all use it to choose between the 32-bit and the 16-bit
// fields.
bool Is32(const FilterRecord* r) { return r->bigDocumentData && r->bigDocumentData->PluginUsing32BitCoordinates; }

// Any failed check here makes the plug-in fall back to g_staticState instead of a handle. The
// check fails for a version other than 1, for fewer than 8 procedures, or for a null new, dispose,
// getSize or setSize procedure.
bool HandlesUsable(const hostapi::HandleProcs* p) {
    return p && p->handleProcsVersion == 1 && p->numHandleProcs >= 8 && p->newProc && p->disposeProc &&
           p->getSizeProc && p->setSizeProc;
}

int32_t Height(const FilterRecord* r) { return Is32(r) ? r->bigDocumentData->imageSize32.v : r->imageSize.v; }
int32_t Width(const FilterRecord* r) { return Is32(r) ? r->bigDocumentData->imageSize32.h : r->imageSize.h; }

// Image modes 3, 11 and 16 get three color planes and every other mode gets one. Transparency is
// never counted here.
int ColorPlanes(const FilterRecord* r) {
    return r->imageMode == 3 || r->imageMode == 11 || r->imageMode == 16 ? 3 : 1;
}

// Sets the in and out rectangles and plane ranges to the same values in whichever coordinate set
// Is32 picks. The 16-bit branch truncates each edge to int16_t. Both rates are set to kFixedOne
// unless skipRate is on, in which case inputRate stays 0 for the host to report.
void SetRects(FilterRecord* r, int32_t top, int32_t left, int32_t bottom, int32_t right, int16_t lo, int16_t hi) {
    if (Is32(r)) {
        r->bigDocumentData->inRect32 = hostapi::VRect{top, left, bottom, right};
        r->bigDocumentData->outRect32 = hostapi::VRect{top, left, bottom, right};
    } else {
        r->inRect = hostapi::Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
        r->outRect = r->inRect;
    }
    r->inLoPlane = r->outLoPlane = lo;
    r->inHiPlane = r->outHiPlane = hi;
    if (!g_config.skipRate) r->inputRate = r->maskRate = hostapi::kFixedOne;
}

// An all-zero rectangle tells the host nothing more is wanted. The current plane range is kept.
void ClearRects(FilterRecord* r) { SetRects(r, 0, 0, 0, 0, r->inLoPlane, r->inHiPlane); }

// Transforms rows x cols pixels of n interleaved samples from inData to outData.
void Process(FilterRecord* r, int32_t rows, int32_t cols, int n) {
    // With exportOnly, the rectangles are still requested but outData is never written, so the
    // host receives untouched output buffers.
    if (g_config.exportOnly) return;
    // Depth 8 gives 1 byte and 16 gives 2. Any other depth takes the float branch below.
    const int bytes = r->depth / 8;
    for (int32_t y = 0; y < rows; ++y) {
        // Rows are stepped by the host's inRowBytes and outRowBytes, not by cols * n * bytes,
        // because the host pads its rows.
        const uint8_t* in = static_cast<const uint8_t*>(r->inData) + size_t(y) * r->inRowBytes;
        uint8_t* out = static_cast<uint8_t*>(r->outData) + size_t(y) * r->outRowBytes;
        // The samples are interleaved, so a row of cols pixels holds cols * n samples. For
        // example, a 9-pixel RGB strip holds 27 samples.
        for (int32_t i = 0; i < cols * n; ++i) {
            const bool invert = g_config.transform == fake::kInvert;
            if (bytes == 1) {
                out[i] = invert ? uint8_t(255 - in[i]) : in[i];
            } else if (bytes == 2) {
                uint16_t v;
                std::memcpy(&v, in + 2 * i, 2);
                // The host's 16-bit range is 0..32768, so inversion maps 0 to 32768 and 32768 to
                // 0.
                if (invert) v = uint16_t(32768 - v);
                std::memcpy(out + 2 * i, &v, 2);
            } else {
                float v;
                std::memcpy(&v, in + 4 * i, 4);
                if (invert) v = 1.0f - v;
                std::memcpy(out + 4 * i, &v, 4);
            }
        }
        // The byte lands in the padding just after the row's pixel bytes. This happens for every
        // row of every request, so the host reports one such write per strip.
        if (g_config.overrunOut) out[size_t(cols) * n * bytes] = 0x42;
    }
}

// The plane count doubles as the high plane plus one. requestAllPlanes asks for r->planes, which
// includes transparency; otherwise only the color planes are requested.
int16_t Planes(FilterRecord* r) { return int16_t(g_config.requestAllPlanes ? r->planes : ColorPlanes(r)); }

// Requests one strip per advanceState call and processes each served strip before asking for the
// next. For example, a 20-pixel-wide row with stripWidth 9 is walked as columns 0..9, 9..18 and
// 18..20. Without advanceState the walk returns -50 at once.
int16_t RunStrips(FilterRecord* r) {
    if (r->advanceState == nullptr) return -50;
    const int32_t h = Height(r), w = Width(r);
    const int16_t n = Planes(r);
    const int32_t step = g_config.stripWidth;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; x += step) {
            int32_t right = x + step < w ? x + step : w;
            // Only the first request is widened. On a 10-pixel-wide image its right edge becomes
            // 11, which the host must refuse.
            if (g_config.badRect && g_log.strips == 0) right = w + 1;
            SetRects(r, y, x, y + 1, right, 0, int16_t(n - 1));
            ++g_log.strips;
            const int16_t rc = r->advanceState();
            // A non-zero answer from advanceState ends the walk and becomes Start's result. Strips
            // already processed stay in the output.
            if (rc != 0) return rc;
            Process(r, 1, right - x, n);
            // The abort check comes after Process, so the strip just served is written before -128
            // is returned.
            if (g_config.checkAbort && r->abortProc && r->abortProc()) return -128;
        }
    }
    // Clearing the rectangles after the last strip keeps the host from serving anything more for
    // Start.
    ClearRects(r);
    return 0;
}

// Asks for the band starting at row g_nextBand, or for nothing when done.
void RequestBand(FilterRecord* r) {
    const int32_t h = Height(r);
    if (g_nextBand >= h) {
        ClearRects(r);
        return;
    }
    // The last band is clipped to the image. With 30 rows and bandRows 7, the bands start at 0, 7,
    // 14, 21 and 28, and the last one ends at 30.
    const int32_t bottom = g_nextBand + g_config.bandRows < h ? g_nextBand + g_config.bandRows : h;
    SetRects(r, g_nextBand, 0, bottom, Width(r), 0, int16_t(Planes(r) - 1));
    // Band requests are counted in the same field as advanceState strips.
    ++g_log.strips;
}

void WriteErrorString(FilterRecord* r) {
    uint8_t* buffer = static_cast<uint8_t*>(r->errorString);
    if (buffer == nullptr) return;
    if (g_config.writeError) {
        // strnlen caps the length at 255, so the length byte plus up to 255 characters fill at
        // most the 256-byte buffer. No terminator is written.
        const size_t length = strnlen(g_config.errorText, 255);
        buffer[0] = uint8_t(length);
        std::memcpy(buffer + 1, g_config.errorText, length);
    }
    // Each byte written here goes from index 256 onward, just past the buffer. The host names the
    // first such byte, 256, in its report.
    for (int32_t i = 0; i < g_config.errorOverrun; ++i) buffer[256 + i] = 'x';
}

int16_t Serve(int16_t selector, FilterRecord* r) {
    switch (selector) {
        case hostapi::filterSelectorPrepare:
            // 32-bit coordinates are turned on only when both the configuration asks for them and
            // the host offered bigDocumentData.
            if (g_config.use32 && r->bigDocumentData) r->bigDocumentData->PluginUsing32BitCoordinates = 1;
            r->bufferSpace = 0;
            return 0;
        case hostapi::filterSelectorStart: {
            // Writes one byte directly after the FilterRecord, where the host can detect it.
            if (g_config.overrunRecord) reinterpret_cast<uint8_t*>(r)[sizeof(FilterRecord)] = 0x42;
            // The error string is written before any pixel work, whatever Start later returns.
            WriteErrorString(r);
            int16_t rc = 0;
            if (g_config.mode == fake::kStrips) rc = RunStrips(r);
            if (g_config.mode == fake::kContinue) {
                g_nextBand = 0;
                RequestBand(r);
            }
            // A non-zero startResult replaces the walk's own result, even when the walk itself
            // failed.
            return g_config.startResult != 0 ? int16_t(g_config.startResult) : rc;
        }
        case hostapi::filterSelectorContinue: {
            // The rectangle the host served for this Continue tells which band to process. Its
            // bottom edge then becomes the top of the next request.
            const hostapi::VRect in =
                Is32(r) ? r->bigDocumentData->inRect32
                        : hostapi::VRect{r->inRect.top, r->inRect.left, r->inRect.bottom, r->inRect.right};
            Process(r, in.bottom - in.top, in.right - in.left, Planes(r));
            g_nextBand = in.bottom;
            RequestBand(r);
            return 0;
        }
        case hostapi::filterSelectorFinish:
            ClearRects(r);
            return 0;
        // Selectors outside the ones handled above, such as 6 in the tests, change nothing and
        // return 0.
        default:
            return 0;
    }
}

fake::Call& NewCall(int16_t selector, intptr_t* data) {
    static fake::Call spare;
    // Only the first 64 calls after a reset are kept in order. Any later calls all overwrite one
    // static spare slot, and count stops at 64.
    fake::Call& c = g_log.count < 64 ? g_log.calls[g_log.count++] : spare;
    std::memset(&c, 0, sizeof c);
    c.selector = selector;
    // The data value is read before the call may replace it, so a first call records 0.
    c.dataOnEntry = *data;
    return c;
}

}  // namespace

extern "C" __declspec(dllexport) void FakeConfigure(const fake::Config* config) {
    g_config = *config;
    // Zeroing the whole log resets count, strips and contextCreated, so the tests call this before
    // each run they inspect.
    std::memset(&g_log, 0, sizeof g_log);
}

extern "C" __declspec(dllexport) const fake::Log* FakeGetLog() { return &g_log; }

extern "C" __declspec(dllexport) void __cdecl FakeFilterMain(const int16_t selector, void* record, intptr_t* data,
                                                              int16_t* result) {
    // If any argument is null, the call returns without logging it and without writing a result.
    if (record == nullptr || data == nullptr || result == nullptr) return;
    fake::Call& c = NewCall(selector, data);
    // About receives an AboutRecord, not a FilterRecord. It leaves the data value untouched.
    if (selector == hostapi::filterSelectorAbout) {
        const auto* about = static_cast<const hostapi::AboutRecord*>(record);
        const auto* platform = static_cast<const hostapi::PlatformData*>(about->platformData);
        // -1 marks an About call without platformData, and that case is answered with -50.
        c.aboutWindow = platform ? platform->hwnd : -1;
        if (platform && g_config.aboutBox)
            MessageBoxA(reinterpret_cast<HWND>(platform->hwnd), "About the fake", "Fake About", MB_OK);
        *result = c.result = platform ? 0 : -50;
        return;
    }
    FilterRecord* r = static_cast<FilterRecord*>(record);
    // These fields are a snapshot of what the host offered on entry, taken before Serve changes
    // anything.
    c.imageV = r->imageSize.v;
    c.imageH = r->imageSize.h;
    c.bigV = r->bigDocumentData ? r->bigDocumentData->imageSize32.v : -1;
    c.bigH = r->bigDocumentData ? r->bigDocumentData->imageSize32.h : -1;
    c.planes = r->planes;
    c.depth = r->depth;
    c.imageMode = r->imageMode;
    c.filterCase = r->filterCase;
    c.inLayerPlanes = r->inLayerPlanes;
    c.outLayerPlanes = r->outLayerPlanes;
    c.filterTop = r->filterRect.top;
    c.filterLeft = r->filterRect.left;
    c.filterBottom = r->filterRect.bottom;
    c.filterRight = r->filterRect.right;
    c.handleProcsVersion = r->handleProcs ? r->handleProcs->handleProcsVersion : -1;
    c.numHandleProcs = r->handleProcs ? r->handleProcs->numHandleProcs : -1;
    c.setSizeNull = r->handleProcs && r->handleProcs->setSizeProc == nullptr;
    c.advanceStateNull = r->advanceState == nullptr;
    c.handleUsable = HandlesUsable(r->handleProcs);
    c.errorStringNull = r->errorString == nullptr;
    if (r->errorString) {
        const uint8_t* buffer = static_cast<const uint8_t*>(r->errorString);
        // Any non-zero byte among the 256 counts. The host is expected to pass a zeroed buffer to
        // every call.
        for (int i = 0; i < 256; ++i) c.errorStringDirty |= buffer[i] != 0;
    }

    hostapi::Handle handle = nullptr;
    if (g_config.useHandles && c.handleUsable) {
        // A handle is made only when the data value is still 0, so later calls and later runs
        // reuse the same 64-byte block.
        if (*data == 0) {
            *data = reinterpret_cast<intptr_t>(r->handleProcs->newProc(64));
            ++g_log.contextCreated;
        }
        handle = reinterpret_cast<hostapi::Handle>(*data);
        char* block = r->handleProcs->lockProc(handle, 1);
        // The first byte of the block counts the calls. The tests read it as the host's fill byte
        // plus the number of calls made.
        if (block) ++block[0];
    } else if (*data == 0) {
        *data = reinterpret_cast<intptr_t>(&g_staticState);
        ++g_log.contextCreated;
    }
    const int16_t rc = Serve(selector, r);
    // With leakLock set, Start alone skips its unlock. The handle then stays locked through every
    // later call, because each later call locks and unlocks once.
    if (handle && !(g_config.leakLock && selector == hostapi::filterSelectorStart))
        r->handleProcs->unlockProc(handle);
    *result = c.result = rc;
}
