/*
 * Loads a plug-in DLL, checks its PiPL resource and exported entry point, and drives it through
 * the filter selectors the way a host would. RunFilter builds a guarded filter record, calls
 * Parameters, Prepare and Start, then calls Continue while rectangles are requested, and ends with
 * Finish. Serve answers each request with aligned, guard-padded buffers read from an Image or a
 * computed source, and CopyBack writes outData back to the output image or hands it to a sink.
 * Every call leaves a CallRecord with its result, time and per-call procedure counts, and every
 * misuse leaves a violation text. Callbacks reach the simulator through g_sim and
 * HandleStore::Active, which CCallScope sets around each call, so Load and an image must come
 * before RunFilter.
 */
#include "tools/hostsim/host_simulator.h"

#include "tools/hostsim/dialog_watch.h"

#include <algorithm>
#include <cstring>

namespace hostsim {

using hostapi::BigDocumentStruct;
using hostapi::FilterRecord;
using hostapi::VRect;

namespace {

// The simulator that made the last call; callbacks act on it. It stays set
// after the call so that a test can call them directly.
HostSimulator* g_sim = nullptr;
// Counts plug-in calls in progress across all simulators. A scope opened at depth zero is the
// outermost one, and it leaves its simulator and store active after it closes.
int g_callDepth = 0;

// One plug-in call. A call made inside another one (a simulator called from
// the message loop the plug-in runs while it waits) gives the callbacks
// back to the outer simulator when it returns, as a host serves each call
// on its own record.
class CCallScope {
public:
    // The post-increment lets the first scope see 0 and so count as not nested, while a scope
    // opened during it sees 1. The outer simulator and store are saved before they are replaced.
    CCallScope(HostSimulator* sim, HandleStore* store)
        : outerSim_(g_sim), outerStore_(HandleStore::Active()), nested_(g_callDepth++ > 0) {
        g_sim = sim;
        HandleStore::SetActive(store);
    }
    // Only a nested scope restores the saved pair; the outermost scope keeps its simulator
    // current, as the g_sim comment requires.
    ~CCallScope() {
        --g_callDepth;
        if (!nested_) return;
        g_sim = outerSim_;
        HandleStore::SetActive(outerStore_);
    }
    CCallScope(const CCallScope&) = delete;
    CCallScope& operator=(const CCallScope&) = delete;

private:
    HostSimulator* outerSim_;
    HandleStore* outerStore_;
    bool nested_;
};

// Each guarded region gets its own fill byte: the record tail, the pixel buffer padding and the
// errorString tail. A stray write shows up as a byte that no longer matches.
const uint8_t kRecordGuard = 0xA5;
const uint8_t kBufferGuard = 0xC3;
const uint8_t kErrorStringGuard = 0xE7;
const size_t kErrorStringGuardBytes = 64;
const int32_t kRowAlign = 16;
const int32_t kRowSlack = 16;  // beyond the aligned row, as hosts pad
// Violation texts beyond this many are only counted, and ViolationText summarises them in one
// line.
const size_t kMaxViolations = 200;

// Saturates instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768.
int16_t Clamp16(int32_t v) { return int16_t(std::min<int32_t>(32767, std::max<int32_t>(-32768, v))); }

hostapi::Rect ToRect16(const VRect& r) {
    return hostapi::Rect{Clamp16(r.top), Clamp16(r.left), Clamp16(r.bottom), Clamp16(r.right)};
}

VRect ToVRect(const hostapi::Rect& r) { return VRect{r.top, r.left, r.bottom, r.right}; }

// A rectangle with zero or negative width or height counts as empty, so {0,0,0,0} means no
// request.
bool Empty(const VRect& r) { return r.right <= r.left || r.bottom <= r.top; }

std::string Text(const VRect& r) {
    return "(top " + std::to_string(r.top) + ", left " + std::to_string(r.left) + ", bottom " +
           std::to_string(r.bottom) + ", right " + std::to_string(r.right) + ")";
}

// Unknown values get a generic word, so violation texts always have a prefix.
const char* SelectorName(int16_t selector) {
    switch (selector) {
        case hostapi::filterSelectorAbout: return "About";
        case hostapi::filterSelectorParameters: return "Parameters";
        case hostapi::filterSelectorPrepare: return "Prepare";
        case hostapi::filterSelectorStart: return "Start";
        case hostapi::filterSelectorContinue: return "Continue";
        case hostapi::filterSelectorFinish: return "Finish";
        default: return "selector";
    }
}

// The result is in seconds from an arbitrary origin; only the difference between two readings is
// used.
double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

}  // namespace

// These static functions go into the record as procedure pointers and forward to g_sim. Without a
// simulator, Abort reports no abort, Progress records nothing and AdvanceState returns -50.
// Progress stores the request count so a test can see how many strips came before each report.
struct Callbacks {
    static hostapi::Boolean HOSTAPI_CALL Abort() { return g_sim && g_sim->Abort() ? 1 : 0; }
    static void HOSTAPI_CALL Progress(int32_t done, int32_t total) {
        if (!g_sim) return;
        ++g_sim->counts_.progress;
        ProgressCall call;
        call.done = done;
        call.total = total;
        call.requestsBefore = g_sim->requestCount_;
        g_sim->progressCalls_.push_back(call);
    }
    static int16_t HOSTAPI_CALL AdvanceState() { return g_sim ? g_sim->AdvanceState() : -50; }
};

HostSimulator::HostSimulator() = default;

HostSimulator::~HostSimulator() {
    Unload();
    // Clears the shared pointer so a later callback finds no simulator instead of a destroyed one.
    if (g_sim == this) g_sim = nullptr;
}

bool HostSimulator::Load(const std::string& path) {
    // Unloading first means a failed load leaves no plug-in, and each failure path frees the
    // module and fills error_.
    Unload();
    error_.clear();
    // The altered search order (dependencies beside the plug-in) needs a full path.
    char full[MAX_PATH * 2] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    // GetFullPathNameA returns 0 on failure and the needed size when the buffer is too small; in
    // both cases the path is used as given.
    const std::string file = length > 0 && length < sizeof full ? std::string(full) : path;
    HMODULE module = LoadLibraryExA(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        error_ = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // Named resource types are stored upper-case; the look-up ignores case.
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(16000), "PiPL");
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        error_ = path + " has no PiPL resource 16000";
        FreeLibrary(module);
        return false;
    }
    PiplInfo info;
    std::string reason;
    // ParsePipl supplies the entry point name looked up next; a rejected resource keeps its reason
    // in error_.
    if (!ParsePipl(bytes, SizeofResource(module, resource), &info, &reason)) {
        error_ = path + ": " + reason;
        FreeLibrary(module);
        return false;
    }
    FARPROC entry = GetProcAddress(module, info.entryName.c_str());
    if (entry == nullptr) {
        error_ = path + " does not export its entry point '" + info.entryName + "'";
        FreeLibrary(module);
        return false;
    }
    module_ = module;
    pipl_ = info;
    entry_ = reinterpret_cast<Entry>(reinterpret_cast<void*>(entry));
    // The plug-in's private data word starts at 0 for each newly loaded module.
    data_ = 0;
    return true;
}

void HostSimulator::Unload() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
    entry_ = nullptr;
    pipl_ = PiplInfo();
    data_ = 0;  // a reloaded plug-in starts over
}

// In Image mode the output starts as a copy of the input, so planes and areas the plug-in never
// writes keep their input values.
void HostSimulator::SetImage(const Image& input) {
    computed_ = false;
    computedInput_ = ComputedImage();
    sink_ = nullptr;
    input_ = input;
    output_ = input;
    shape_ = input.GetShape();
}

// In computed mode there are no Image buffers: rows come from input.row and finished strips go to
// the sink.
void HostSimulator::SetComputedImage(const ComputedImage& input, OutputSink sink) {
    computed_ = true;
    computedInput_ = input;
    sink_ = std::move(sink);
    input_ = Image();
    output_ = Image();
    shape_ = input.shape;
}

// Selectors come back in call order, one entry for each recorded call, Continue repeats included.
std::vector<int16_t> HostSimulator::Selectors() const {
    std::vector<int16_t> selectors;
    for (const CallRecord& c : calls_) selectors.push_back(c.selector);
    return selectors;
}

// Returns the first recorded call with that selector, or null if there is none.
const CallRecord* HostSimulator::FindCall(int16_t selector) const {
    for (const CallRecord& c : calls_)
        if (c.selector == selector) return &c;
    return nullptr;
}

std::string HostSimulator::ViolationText() const {
    std::string text;
    for (const std::string& v : violations_) text += v + "\n";
    // With 250 violations, 200 lines are listed followed by "... and 50 more".
    if (violationCount_ > violations_.size())
        text += "... and " + std::to_string(violationCount_ - violations_.size()) + " more\n";
    return text;
}

std::string HostSimulator::ErrorText() const {
    if (errorBuffer_.empty()) return std::string();
    // The buffer holds a length-prefixed string, so {5,'h','e','l','l','o'} gives "hello".
    return std::string(reinterpret_cast<const char*>(errorBuffer_.data()) + 1, errorBuffer_[0]);
}

bool HostSimulator::ErrorStringWritten() const {
    return std::any_of(calls_.begin(), calls_.end(), [](const CallRecord& c) { return c.errorStringWritten; });
}

ProcCounts HostSimulator::TotalProcs() const {
    ProcCounts total;
    for (const CallRecord& c : calls_) total += c.procs;
    return total;
}

// The last Start call wins; if Start never ran the result is 0.
double HostSimulator::StartSeconds() const {
    double seconds = 0;
    for (const CallRecord& c : calls_)
        if (c.selector == hostapi::filterSelectorStart) seconds = c.seconds;
    return seconds;
}

FilterRecord* HostSimulator::Record() {
    // Stays null until BuildRecord has run once.
    return recordMemory_.empty() ? nullptr : reinterpret_cast<FilterRecord*>(recordMemory_.data());
}

void HostSimulator::Violation(const std::string& text) {
    ++violationCount_;
    if (violations_.size() < kMaxViolations) violations_.push_back(text);
}

// Resets only what one run records. Options, handles, data_ and parameters_ survive into the next
// run.
void HostSimulator::ClearRecords() {
    calls_.clear();
    requests_.clear();
    requestCount_ = 0;
    progressCalls_.clear();
    violations_.clear();
    violationCount_ = 0;
    advanceCalls_ = 0;
    abortCalls_ = 0;
    outPending_ = false;
    hostMessage_.clear();
    pluginBox_ = DialogSeen();
}

void HostSimulator::BuildRecord() {
    const HostOptions& o = options_;
    // A negative guard size counts as none. The bytes after the record are filled with
    // kRecordGuard and checked after every call.
    recordBytes_ = sizeof(FilterRecord) + size_t(std::max(0, o.recordGuardBytes));
    recordMemory_.assign(recordBytes_ / 8 + 1, 0);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(recordMemory_.data());
    std::memset(bytes + sizeof(FilterRecord), kRecordGuard, recordBytes_ - sizeof(FilterRecord));
    FilterRecord& r = *Record();

    const int colors = ColorPlanes(shape_.format);
    const VRect whole = {0, 0, shape_.height, shape_.width};
    // Without a filterRect option the whole image is filtered, e.g. {0,0,height,width}.
    const VRect filter = o.filterRect ? *o.filterRect : whole;

    r.abortProc = &Callbacks::Abort;
    r.progressProc = o.progressAbsent ? nullptr : &Callbacks::Progress;
    // The parameters handle is made once and kept across runs, because RunFilter stores back
    // whatever the plug-in left there.
    if (o.parametersHandle && parameters_ == nullptr) parameters_ = handles_.New(16);
    r.parameters = parameters_;
    // The 16-bit size stops at 32767; big documents carry the rest in imageSize32.
    r.imageSize.v = Clamp16(shape_.height);
    r.imageSize.h = Clamp16(shape_.width);
    r.planes = int16_t(shape_.Planes());
    r.filterRect = ToRect16(filter);
    r.background = hostapi::PSRGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    r.foreground = hostapi::PSRGBColor{0, 0, 0};
    // 256 << 20 is 268435456 bytes, copied into the 64-bit field as well.
    r.maxSpace = 256 << 20;
    r.maxSpace64 = r.maxSpace;
    r.backColor[0] = r.backColor[1] = r.backColor[2] = 255;
    r.hostSig = FourCC("hsim");
    r.imageMode = ImageMode(shape_.format);
    // 72 << 16 is 72 in 16.16 fixed point.
    r.imageHRes = r.imageVRes = 72 << 16;
    r.wholeSize = r.imageSize;
    platform_.hwnd = o.hostWindow;
    r.platformData = o.filterPlatformData ? &platform_ : nullptr;
    handles_.fillNew = !o.zeroNewHandles;
    // Table returns null for the Absent mode, so the record then has no handle procedures.
    r.handleProcs = handles_.Table(o.handleProcs);
    r.filterCase = shape_.transparency ? 4 : 1;  // editable transparency or flat
    r.dummyPlaneValue = -1;
    r.advanceState = o.advanceStateAbsent ? nullptr : &Callbacks::AdvanceState;
    // Left at 0 so that a request shows whether the plug-in set the rate.
    r.inputRate = 0;
    r.maskRate = 0;
    if (shape_.transparency) {
        r.inLayerPlanes = r.outLayerPlanes = r.absLayerPlanes = int16_t(colors);
        r.inTransparencyMask = r.outTransparencyMask = r.absTransparencyMask = 1;
    } else {
        r.inNonLayerPlanes = r.outNonLayerPlanes = r.absNonLayerPlanes = int16_t(colors);
    }
    r.depth = Depth(shape_.format);

    // The 32-bit copies are always filled, but the record points at them only when the bigDocument
    // option is set.
    big_ = BigDocumentStruct();
    big_.imageSize32 = hostapi::VPoint{shape_.height, shape_.width};
    big_.filterRect32 = filter;
    big_.wholeSize32 = big_.imageSize32;
    r.bigDocumentData = o.bigDocument ? &big_ : nullptr;

    // When the option is off the buffer stays empty; CheckErrorString and ErrorText read that as
    // no errorString offered.
    errorBuffer_.clear();
    if (o.errorString) {
        errorBuffer_.assign(kErrorStringBytes + kErrorStringGuardBytes, 0);
        r.errorString = errorBuffer_.data();
    }

    // Runs last, so a test can override any field set above.
    if (o.customizeRecord) o.customizeRecord(r);
}

int16_t HostSimulator::Call(int16_t selector) {
    FilterRecord* record = Record();
    // Snapshots taken here turn the running totals into per-call counts below.
    const ProcCounts before = handles_.counts;
    const ProcCounts ownBefore = counts_;
    currentSelector_ = selector;
    int16_t result = 0;
    if (!errorBuffer_.empty()) {
        // A message left by an earlier call must not pass for this one's.
        std::memset(errorBuffer_.data(), 0, kErrorStringBytes);
        // Zeroing the message and refreshing the tail guard lets CheckErrorString tell this call's
        // writes apart.
        std::memset(errorBuffer_.data() + kErrorStringBytes, kErrorStringGuard, kErrorStringGuardBytes);
    }
    const double start = Now();
    DWORD systemError = 0;
    {
        const CCallScope scope(this, &handles_);
        DialogSeen box;
        {
            DialogWatch watch(options_.boxCloseAfterMs, &box);
            entry_(selector, record, &data_, &result);
            // The last-error value is read right after the entry returns, before any other Windows
            // call can change it.
            systemError = GetLastError();
        }
        if (box.shown) pluginBox_ = box;
    }
    const double seconds = Now() - start;
    // Takes whatever the plug-in wrote into outData during this call, before any guard checks or
    // records.
    CopyBack();

    uint8_t* bytes = reinterpret_cast<uint8_t*>(recordMemory_.data());
    // Scanning stops at the first changed byte. Refilling the tail means a later call reports only
    // its own overrun.
    for (size_t i = sizeof(FilterRecord); i < recordBytes_; ++i) {
        if (bytes[i] != kRecordGuard) {
            Violation(std::string(SelectorName(selector)) + ": the plug-in wrote past the filter record (byte " +
                      std::to_string(i) + " of a " + std::to_string(sizeof(FilterRecord)) + "-byte record)");
            std::memset(bytes + sizeof(FilterRecord), kRecordGuard,
                        recordBytes_ - sizeof(FilterRecord));
            break;
        }
    }
    // Handle misuse gathered during the call is tagged with this selector and cleared so it is
    // reported once.
    for (const std::string& p : handles_.problems) Violation(std::string(SelectorName(selector)) + ": " + p);
    handles_.problems.clear();
    const bool errorStringWritten = CheckErrorString(selector, result);

    CallRecord call;
    call.selector = selector;
    call.result = result;
    call.seconds = seconds;
    call.procs = handles_.counts;
    // Handle procedure counts come from the store, while advanceState, abort and progress come
    // from the simulator's own counts_.
    call.procs.newHandle -= before.newHandle;
    call.procs.disposeHandle -= before.disposeHandle;
    call.procs.getSize -= before.getSize;
    call.procs.setSize -= before.setSize;
    call.procs.lock -= before.lock;
    call.procs.unlock -= before.unlock;
    call.procs.recoverSpace -= before.recoverSpace;
    call.procs.disposeRegular -= before.disposeRegular;
    call.procs.advanceState = counts_.advanceState - ownBefore.advanceState;
    call.procs.abort = counts_.abort - ownBefore.abort;
    call.procs.progress = counts_.progress - ownBefore.progress;
    call.handlesLockedAfter = handles_.LockedHandles();
    call.dataAfter = data_;
    call.systemError = systemError;
    call.errorStringWritten = errorStringWritten;
    calls_.push_back(call);
    // Unlocked blocks move after the call, so a pointer kept without a lock reads poisoned memory
    // on the next call.
    if (options_.moveHandlesBetweenCalls) handles_.MoveUnlocked();
    return result;
}

// Checks the call's use of errorString, keeps what the host would show, and
// tells whether the plug-in wrote into the buffer.
bool HostSimulator::CheckErrorString(int16_t selector, int16_t result) {
    const std::string call = SelectorName(selector);
    FilterRecord& r = *Record();
    // With no buffer offered, the only error possible is returning errReportString anyway.
    if (errorBuffer_.empty()) {
        if (result == kErrReportString)
            Violation(call + ": returned errReportString (-30904) but the host offered no errorString buffer");
        return false;
    }
    uint8_t* buffer = errorBuffer_.data();
    if (r.errorString != buffer) {
        Violation(call + ": the plug-in changed the errorString pointer");
        // Restoring the pointer keeps later calls and ErrorText on the host-owned buffer.
        r.errorString = buffer;
    }
    for (size_t i = kErrorStringBytes; i < errorBuffer_.size(); ++i) {
        if (buffer[i] != kErrorStringGuard) {
            Violation(call + ": the plug-in wrote past the " + std::to_string(kErrorStringBytes) +
                      "-byte errorString buffer (byte " + std::to_string(i) + ")");
            break;
        }
    }
    if (result == kErrReportString) {
        if (buffer[0] == 0) Violation(call + ": returned errReportString (-30904) with an empty errorString");
        hostMessage_ = "Could not complete the " + pipl_.name + " command because " + ErrorText();
    }
    // Call zeroed these bytes beforehand, so any non-zero byte was written during this call.
    return std::any_of(buffer, buffer + kErrorStringBytes, [](uint8_t b) { return b != 0; });
}

int16_t HostSimulator::RunFilter() {
    ClearRecords();
    if (!Loaded()) {
        Violation("no plug-in loaded");
        return kSimulatorError;
    }
    if (shape_.width <= 0 || shape_.height <= 0) {
        Violation("no image set");
        return kSimulatorError;
    }
    // Image mode resets the output each run, so an earlier run's result does not leak into this
    // one.
    if (!computed_) output_ = input_;
    BuildRecord();

    for (int16_t selector :
         {hostapi::filterSelectorParameters, hostapi::filterSelectorPrepare, hostapi::filterSelectorStart}) {
        const int16_t result = Call(selector);
        // A non-zero result from any of the three stops the run without calling Finish.
        if (result != 0) return result;
    }
    int continues = 0;
    while (RequestPending()) {
        // With maxContinueCalls at 3, a request still pending after the third Continue is reported
        // and the run ends.
        if (++continues > options_.maxContinueCalls) {
            Violation("the plug-in still requests data after " + std::to_string(options_.maxContinueCalls) +
                      " Continue calls");
            return kSimulatorError;
        }
        // Set before Serve so the request and any violation are credited to Continue.
        currentSelector_ = hostapi::filterSelectorContinue;
        // Serves the rectangles the previous call left in the record before Continue reads them.
        const int16_t served = Serve(false);
        if (served != 0) return served;
        const int16_t result = Call(hostapi::filterSelectorContinue);
        if (result != 0) return result;
    }
    const int16_t result = Call(hostapi::filterSelectorFinish);
    FilterRecord* r = Record();
    parameters_ = r->parameters;  // the host keeps what the plug-in left there
    return result;
}

// The About call uses its own record on the stack instead of the filter record. Any byte the
// plug-in changes in it, or a changed window handle, is reported.
int16_t HostSimulator::RunAbout(intptr_t ownerWindow, bool withPlatformData) {
    ClearRecords();
    if (!Loaded()) {
        Violation("no plug-in loaded");
        return kSimulatorError;
    }
    hostapi::PlatformData platform = {ownerWindow};
    hostapi::AboutRecord about = {};
    about.platformData = withPlatformData ? &platform : nullptr;
    const hostapi::AboutRecord before = about;
    const ProcCounts handleBefore = handles_.counts;
    int16_t result = 0;
    const double start = Now();
    {
        const CCallScope scope(this, &handles_);
        DialogWatch watch(options_.aboutCloseAfterMs, &aboutDialog_);
        entry_(hostapi::filterSelectorAbout, &about, &data_, &result);
    }
    const double seconds = Now() - start;
    if (std::memcmp(&before, &about, sizeof about) != 0) Violation("About: the plug-in changed the AboutRecord");
    if (platform.hwnd != ownerWindow) Violation("About: the plug-in changed the PlatformData");
    CallRecord call;
    call.selector = hostapi::filterSelectorAbout;
    call.result = result;
    call.seconds = seconds;
    // Only the new, lock and unlock deltas are recorded for About; the other counts stay zero.
    call.procs.newHandle = handles_.counts.newHandle - handleBefore.newHandle;
    call.procs.lock = handles_.counts.lock - handleBefore.lock;
    call.procs.unlock = handles_.counts.unlock - handleBefore.unlock;
    call.handlesLockedAfter = handles_.LockedHandles();
    call.dataAfter = data_;
    calls_.push_back(call);
    return result;
}

int16_t HostSimulator::CallSelector(int16_t selector) {
    if (!Loaded()) {
        Violation("no plug-in loaded");
        return kSimulatorError;
    }
    // Builds a record only if none exists yet, so a direct call reuses the state left by earlier
    // calls.
    if (Record() == nullptr) BuildRecord();
    return Call(selector);
}

bool HostSimulator::Abort() {
    ++counts_.abort;
    ++abortCalls_;
    if (options_.onAbort) options_.onAbort(abortCalls_);
    // With abortAfter at 2, the third call returns true and every later one does too; a negative
    // abortAfter never aborts.
    return options_.abortAfter >= 0 && abortCalls_ > options_.abortAfter;
}

int16_t HostSimulator::AdvanceState() {
    ++counts_.advanceState;
    ++advanceCalls_;
    // What the plug-in wrote for the previous request is the host's now.
    CopyBack();
    if (options_.advanceStateFailAfter >= 0 && advanceCalls_ > options_.advanceStateFailAfter)
        return options_.advanceStateFailCode;
    return Serve(true);
}

// Uses the 32-bit rectangles only when the plug-in set PluginUsing32BitCoordinates; any non-empty
// rectangle means more data is wanted.
bool HostSimulator::RequestPending() {
    const FilterRecord& r = *Record();
    if (r.bigDocumentData && r.bigDocumentData->PluginUsing32BitCoordinates)
        return !Empty(big_.inRect32) || !Empty(big_.outRect32) || !Empty(big_.maskRect32);
    return !Empty(ToVRect(r.inRect)) || !Empty(ToVRect(r.outRect)) || !Empty(ToVRect(r.maskRect));
}

int16_t HostSimulator::Serve(bool viaAdvanceState) {
    FilterRecord& r = *Record();
    Request q;
    q.selector = currentSelector_;
    q.viaAdvanceState = viaAdvanceState;
    // Requests are read from whichever coordinate set the plug-in chose, so both layouts reach the
    // same checks.
    q.coords32 = r.bigDocumentData != nullptr && r.bigDocumentData->PluginUsing32BitCoordinates != 0;
    if (q.coords32) {
        q.inRect = big_.inRect32;
        q.outRect = big_.outRect32;
        q.maskRect = big_.maskRect32;
    } else {
        q.inRect = ToVRect(r.inRect);
        q.outRect = ToVRect(r.outRect);
        q.maskRect = ToVRect(r.maskRect);
    }
    q.inLoPlane = r.inLoPlane;
    q.inHiPlane = r.inHiPlane;
    q.outLoPlane = r.outLoPlane;
    q.outHiPlane = r.outHiPlane;
    q.inputRate = r.inputRate;
    ++requestCount_;
    if (options_.recordRequests) requests_.push_back(q);
    if (options_.onRequest) options_.onRequest(q);

    // Only a violation spells out where it happened: every strip passes here.
    const auto where = [&] {
        return std::string(SelectorName(currentSelector_)) + ", request " + std::to_string(requestCount_) + ": ";
    };
    bool ok = true;
    // Empty rectangles are skipped. In a 100 x 50 image, an out rectangle with right 101 fails, as
    // does planes 2..1 or a hi plane equal to Planes().
    auto check = [&](const char* what, const VRect& rect, int lo, int hi) {
        if (Empty(rect)) return;
        if (rect.left < 0 || rect.top < 0 || rect.right > shape_.width || rect.bottom > shape_.height) {
            Violation(where() + what + " rectangle " + Text(rect) + " outside the " + std::to_string(shape_.width) +
                      " x " + std::to_string(shape_.height) + " image");
            ok = false;
        }
        if (lo < 0 || lo > hi || hi >= shape_.Planes()) {
            Violation(where() + what + " planes " + std::to_string(lo) + ".." + std::to_string(hi) + " not within 0.." +
                      std::to_string(shape_.Planes() - 1));
            ok = false;
        }
    };
    check("in", q.inRect, q.inLoPlane, q.inHiPlane);
    check("out", q.outRect, q.outLoPlane, q.outHiPlane);
    // A wrong inputRate is only reported; it does not make the request fail.
    if (!Empty(q.inRect) && q.inputRate != hostapi::kFixedOne)
        Violation(where() + "inputRate is " + std::to_string(q.inputRate) + ", not 0x10000");

    // Pointers are cleared before the bad-request return, so a rejected request leaves no buffer
    // from an earlier strip.
    r.inData = r.outData = r.maskData = nullptr;
    r.inRowBytes = r.outRowBytes = r.maskRowBytes = 0;
    if (!ok) return options_.badRequestCode;

    const int bytes = BytesPerSample(shape_.format);
    if (!Empty(q.inRect)) {
        FillBuffer(in_, q.inRect, q.inLoPlane, q.inHiPlane, false);
        r.inData = in_.data;
        r.inRowBytes = in_.rowBytes;
        r.inColumnBytes = (q.inHiPlane - q.inLoPlane + 1) * bytes;
        r.inPlaneBytes = bytes;
    }
    if (!Empty(q.outRect)) {
        FillBuffer(out_, q.outRect, q.outLoPlane, q.outHiPlane, true);
        r.outData = out_.data;
        r.outRowBytes = out_.rowBytes;
        r.outColumnBytes = (q.outHiPlane - q.outLoPlane + 1) * bytes;
        r.outPlaneBytes = bytes;
        outPending_ = true;
        outRect_ = q.outRect;
        outLo_ = q.outLoPlane;
        outHi_ = q.outHiPlane;
        if (computed_ && sink_ && options_.trackModified)
            prefill_.assign(out_.data, out_.data + size_t(out_.rowBytes) * size_t(out_.rows));
    }
    if (options_.onServed) options_.onServed(q, r);
    return 0;
}

void HostSimulator::ReadRow(bool fromOutput, int32_t y, int32_t x, int32_t count, uint8_t* dst) {
    // A computed source reads the same rows whatever fromOutput says.
    if (computed_)
        computedInput_.row(y, x, count, dst);
    else
        (fromOutput ? output_ : input_).ReadRow(y, x, count, dst);
}

void HostSimulator::FillBuffer(Buffer& buffer, const VRect& rect, int lo, int hi, bool fromOutput) {
    const int32_t width = rect.right - rect.left;
    const int bytes = BytesPerSample(shape_.format);
    const int planes = shape_.Planes();
    const int wanted = hi - lo + 1;
    buffer.usedBytes = width * wanted * bytes;
    // Width 10 with 3 planes of 1 byte gives 30 used bytes, rounded to 32, plus 16 slack, for 48
    // bytes per row.
    buffer.rowBytes = (buffer.usedBytes + kRowAlign - 1) / kRowAlign * kRowAlign + kRowSlack;
    buffer.rows = rect.bottom - rect.top;
    const size_t total = size_t(buffer.rowBytes) * size_t(buffer.rows);
    // The 64 extra bytes cover up to 15 bytes of alignment shift and the 32-byte tail guard.
    if (buffer.storage.size() < total + 64) buffer.storage.resize(total + 64);
    // 16-byte aligned start; the tail and every row's padding are guarded.
    const uintptr_t base = reinterpret_cast<uintptr_t>(buffer.storage.data());
    // If the storage starts at an address with remainder 5 mod 16, data begins 11 bytes later.
    buffer.data = buffer.storage.data() + ((16 - base % 16) % 16);
    // The pixels are all overwritten: only the padding needs the guard.
    std::memset(buffer.data + total, kBufferGuard, 32);
    // When every plane is wanted, rows are read straight into the buffer; otherwise whole pixels
    // go to scratch_ first.
    const bool allPlanes = lo == 0 && wanted == planes;
    if (!allPlanes) scratch_.resize(size_t(width) * size_t(shape_.PixelBytes()));
    for (int32_t row = 0; row < buffer.rows; ++row) {
        uint8_t* dst = buffer.data + size_t(row) * size_t(buffer.rowBytes);
        std::memset(dst + buffer.usedBytes, kBufferGuard, size_t(buffer.rowBytes - buffer.usedBytes));
        if (allPlanes) {
            ReadRow(fromOutput, rect.top + row, rect.left, width, dst);
            continue;
        }
        ReadRow(fromOutput, rect.top + row, rect.left, width, scratch_.data());
        // Only planes lo..hi are copied from each full pixel: for 4 one-byte planes with lo 1 and
        // hi 2, each pixel gives bytes 1 and 2.
        const uint8_t* src = scratch_.data() + size_t(lo) * bytes;
        const size_t pixelIn = size_t(shape_.PixelBytes());
        const size_t pixelOut = size_t(wanted) * bytes;
        for (int32_t i = 0; i < width; ++i, src += pixelIn, dst += pixelOut) std::memcpy(dst, src, pixelOut);
    }
}

void HostSimulator::CopyBack() {
    if (!outPending_) return;
    outPending_ = false;
    Buffer& b = out_;
    for (int32_t row = 0; row < b.rows; ++row) {
        const uint8_t* pad = b.data + size_t(row) * size_t(b.rowBytes) + b.usedBytes;
        // The last row's check also covers the 32 guard bytes after the buffer.
        const size_t padBytes = size_t(b.rowBytes - b.usedBytes) + (row + 1 == b.rows ? 32 : 0);
        for (size_t i = 0; i < padBytes; ++i) {
            if (pad[i] != kBufferGuard) {
                Violation(std::string(SelectorName(currentSelector_)) +
                          ": the plug-in wrote past the pixels of outData row " + std::to_string(row) + " of " +
                          Text(outRect_));
                // Setting row to the end stops the outer loop too, so only the first overrun is
                // reported.
                row = b.rows;
                break;
            }
        }
    }
    const int bytes = BytesPerSample(shape_.format);
    const int planes = shape_.Planes();
    const int wanted = outHi_ - outLo_ + 1;
    const int32_t width = outRect_.right - outRect_.left;
    if (computed_) {
        if (!sink_) return;
        Delivery d;
        d.rect = outRect_;
        d.loPlane = outLo_;
        d.hiPlane = outHi_;
        d.data = b.data;
        d.rowBytes = b.rowBytes;
        d.pixelBytes = wanted * bytes;
        // Without tracking, every strip counts as modified. Otherwise the used bytes of each row
        // are compared with the prefill copy until one differs.
        d.modified = !options_.trackModified;
        for (int32_t row = 0; row < b.rows && !d.modified; ++row) {
            const size_t at = size_t(row) * size_t(b.rowBytes);
            d.modified = std::memcmp(b.data + at, prefill_.data() + at, size_t(b.usedBytes)) != 0;
        }
        sink_(d);
        return;
    }
    // In Image mode each row goes back into output_. A plane subset is spread back into place in
    // full pixels, the reverse of FillBuffer.
    for (int32_t row = 0; row < b.rows; ++row) {
        const uint8_t* src = b.data + size_t(row) * size_t(b.rowBytes);
        uint8_t* dst = output_.Pixel(outRect_.left, outRect_.top + row);
        if (outLo_ == 0 && wanted == planes) {
            std::memcpy(dst, src, size_t(b.usedBytes));
            continue;
        }
        dst += size_t(outLo_) * bytes;
        const size_t pixelOut = size_t(shape_.PixelBytes());
        const size_t pixelIn = size_t(wanted) * bytes;
        for (int32_t i = 0; i < width; ++i, src += pixelIn, dst += pixelOut) std::memcpy(dst, src, pixelIn);
    }
}

}  // namespace hostsim
