// A test host: loads a filter plug-in (".8bf"), checks its property list,
// and drives it through the host's filter sequence over an image served
// in any of the host's six formats.
//
//   hostsim::HostSimulator sim;
//   if (!sim.Load(path)) puts(sim.LastError().c_str());
//   sim.SetImage(hostsim::Image::Make(hostsim::Format::RGB16, 640, 480, fn));
//   int16_t rc = sim.RunFilter();      // first non-zero result word, or 0
//   sim.Output();                      // the document after the run
//   sim.Requests();                    // every rectangle the plug-in asked for
//   sim.Calls();                       // every selector call and its result
//   sim.Violations();                  // host-side checks that failed
//   sim.HostMessage();                 // what the host says after errReportString
//   sim.RunAbout(hwnd);
//
// Each Run... call starts fresh records (calls, requests, violations, the
// host's message) and a fresh filter record; the data value and the host's
// handles persist across runs as long as the plug-in stays loaded, as in the
// host. Every run starts from the input image: the output is a copy of the
// input until the plug-in writes to it.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hostapi/about_record.h"
#include "hostapi/filter_record.h"
#include "hostapi/host_constants.h"
#include "tools/hostsim/handle_store.h"
#include "tools/hostsim/image.h"
#include "tools/hostsim/pipl.h"

namespace hostsim {

// Returned by a run that the simulator itself could not carry out (nothing
// loaded, no image, a Continue loop that never ends). No plug-in produces it.
const int16_t kSimulatorError = 32767;

// The result word by which a plug-in asks the host to show the Pascal
// string it left in the filter record's errorString buffer.
const int16_t kErrReportString = -30904;
// The size of that buffer: a length byte and at most 255 characters.
const size_t kErrorStringBytes = 256;

// One set of rectangles the host served: through advanceState, or before
// a Continue call after the previous call returned with a request pending.
struct Request {
    int16_t selector = 0;        // the call during which it was served
    bool viaAdvanceState = true;
    bool coords32 = false;       // read from the 32-bit big-document fields
    hostapi::VRect inRect = {}, outRect = {}, maskRect = {};
    int16_t inLoPlane = 0, inHiPlane = 0, outLoPlane = 0, outHiPlane = 0;
    int32_t inputRate = 0;

    bool InEmpty() const { return inRect.right <= inRect.left || inRect.bottom <= inRect.top; }
    bool OutEmpty() const { return outRect.right <= outRect.left || outRect.bottom <= outRect.top; }
};

// One plug-in call.
struct CallRecord {
    int16_t selector = 0;
    int16_t result = 0;
    double seconds = 0;          // wall time of the call
    ProcCounts procs;            // host procedures the plug-in called in it
    int handlesLockedAfter = 0;  // host handles left locked when it returned
    intptr_t dataAfter = 0;      // the data value when it returned
    uint32_t systemError = 0;    // the thread's last system error when it returned
    bool errorStringWritten = false;  // a byte of the errorString buffer is no longer zero
};

// One call of the host's progress procedure, and how many strips the host
// had served by then.
struct ProgressCall {
    int32_t done = 0, total = 0;
    size_t requestsBefore = 0;
};

// Rows the plug-in wrote to outData, handed to an output sink when the host
// takes the buffer back. `modified` tells whether any byte differs from what
// the host had put there (the current output); true when not tracked.
struct Delivery {
    hostapi::VRect rect = {};
    int16_t loPlane = 0, hiPlane = 0;
    const uint8_t* data = nullptr;  // first row; rows are rowBytes apart
    int32_t rowBytes = 0;
    int32_t pixelBytes = 0;  // planes lo..hi, interleaved
    bool modified = false;
};
using OutputSink = std::function<void(const Delivery&)>;

// The dialog a plug-in showed during About, as the host saw it.
struct DialogSeen {
    bool shown = false;
    std::string title;
    std::vector<std::string> texts;  // of its child controls, in order
    RECT rect = {};                  // screen coordinates
    HWND owner = nullptr;
};

struct HostOptions {
    HandleProcsMode handleProcs = HandleProcsMode::Normal;
    bool bigDocument = true;          // bigDocumentData present
    bool advanceStateAbsent = false;  // advanceState null
    bool progressAbsent = false;      // progressProc null
    int advanceStateFailAfter = -1;   // calls served before every later one fails; -1: never
    int16_t advanceStateFailCode = -50;
    int abortAfter = -1;              // abortProc answers false this often, then true; -1: never
    std::optional<hostapi::VRect> filterRect;  // default: the whole image
    bool parametersHandle = false;    // hand the plug-in a parameters handle
    bool moveHandlesBetweenCalls = true;  // relocate unlocked handles after each call
    bool zeroNewHandles = false;      // new handles are zeroed instead of patterned
    bool filterPlatformData = true;   // the filter record's platformData
    intptr_t hostWindow = 0;          // its window
    int32_t recordGuardBytes = 256;   // guarded bytes after the filter record
    // Offer errorString: a zeroed buffer for a Pascal string before each
    // call, guarded after its 256 bytes. Off: the field is null.
    bool errorString = false;
    int maxContinueCalls = 1000000;
    int16_t badRequestCode = -50;     // advanceState's answer to a request outside the image
    bool recordRequests = true;
    // Work out Delivery::modified (a copy and a compare of every strip).
    bool trackModified = true;
    // For unattended runs: press OK on a dialog that About shows, this many
    // milliseconds after it appeared; -1 waits for the user.
    int aboutCloseAfterMs = -1;
    // The same for a box a filter call shows (a plug-in that tells the user
    // of a failure itself); -1 waits for the user.
    int boxCloseAfterMs = -1;
    // Last word on the filter record before Parameters (e.g. other planes).
    std::function<void(hostapi::FilterRecord&)> customizeRecord;
    // Told of every request served (for progress).
    std::function<void(const Request&)> onRequest;
    // Last word on a request the host has served, with the record as the
    // plug-in will find it on return: a test can take a buffer away or act
    // behind the plug-in's back at that moment.
    std::function<void(const Request&, hostapi::FilterRecord&)> onServed;
    // Told before abortProc answers, with its 1-based count in this run.
    std::function<void(int call)> onAbort;
};

class HostSimulator {
public:
    HostSimulator();
    ~HostSimulator();
    HostSimulator(const HostSimulator&) = delete;
    HostSimulator& operator=(const HostSimulator&) = delete;

    // Loads the plug-in, reads its PiPL and finds its entry. False, with
    // LastError(), when the host would refuse it; nothing stays loaded then.
    bool Load(const std::string& path);
    void Unload();
    bool Loaded() const { return entry_ != nullptr; }
    HMODULE Module() const { return module_; }
    const PiplInfo& Pipl() const { return pipl_; }
    const std::string& LastError() const { return error_; }

    HostOptions& Options() { return options_; }

    // The document: an image in memory (the output is kept in memory too)...
    void SetImage(const Image& input);
    // ...or one computed on demand, with an optional sink that receives
    // every outData the host takes back; nothing image-sized is allocated.
    // The current output of a computed document is always its input.
    void SetComputedImage(const ComputedImage& input, OutputSink sink = {});
    const Shape& DocumentShape() const { return shape_; }
    const Image& Input() const { return input_; }
    const Image& Output() const { return output_; }

    // Parameters, Prepare, Start, Continue while a rectangle is requested,
    // Finish; a non-zero result ends the sequence. Returns the first non-zero
    // result word, or 0.
    int16_t RunFilter();
    // About with an AboutRecord whose platformData names the owner window.
    int16_t RunAbout(intptr_t ownerWindow = 0, bool withPlatformData = true);
    // What the last About showed (seen only with aboutCloseAfterMs set).
    const DialogSeen& AboutDialog() const { return aboutDialog_; }
    // The box a filter call of the last run showed (seen only with
    // boxCloseAfterMs set).
    const DialogSeen& PluginBox() const { return pluginBox_; }
    // One selector with the current filter record (a new one if no run has
    // built one yet); for selectors outside the sequence.
    int16_t CallSelector(int16_t selector);

    const std::vector<CallRecord>& Calls() const { return calls_; }
    std::vector<int16_t> Selectors() const;
    const CallRecord* FindCall(int16_t selector) const;  // first such call
    const std::vector<Request>& Requests() const { return requests_; }
    size_t RequestCount() const { return requestCount_; }  // also when not recorded
    // Every progress call of the last run, in order.
    const std::vector<ProgressCall>& ProgressCalls() const { return progressCalls_; }
    const std::vector<std::string>& Violations() const { return violations_; }
    std::string ViolationText() const;  // all of them, one a line

    // The Pascal string in the errorString buffer after the last call, as
    // bytes of the code page; empty when its length byte is 0 or no buffer
    // is offered.
    std::string ErrorText() const;
    // Whether any call of the last run left a byte of the buffer non-zero
    // (success and cancel should leave it untouched).
    bool ErrorStringWritten() const;
    // What the host shows when a call of the last run returned
    // kErrReportString with the buffer offered: "Could not complete the
    // <PiPL name> command because <ErrorText()>". Empty otherwise.
    const std::string& HostMessage() const { return hostMessage_; }
    ProcCounts TotalProcs() const;      // over the current records
    double StartSeconds() const;        // wall time of the last Start call

    intptr_t Data() const { return data_; }
    HandleStore& Handles() { return handles_; }
    // The filter record of the last run; valid until the next one.
    hostapi::FilterRecord* Record();
    hostapi::BigDocumentStruct* BigDocument() { return options_.bigDocument ? &big_ : nullptr; }

private:
    friend struct Callbacks;
    struct Buffer {
        std::vector<uint8_t> storage;
        uint8_t* data = nullptr;
        int32_t rowBytes = 0;
        int32_t usedBytes = 0;  // of each row
        int32_t rows = 0;
    };

    void ClearRecords();
    void BuildRecord();
    int16_t Call(int16_t selector);
    bool RequestPending();
    int16_t Serve(bool viaAdvanceState);
    void FillBuffer(Buffer& buffer, const hostapi::VRect& rect, int lo, int hi, bool fromOutput);
    void CopyBack();
    void Violation(const std::string& text);
    bool CheckErrorString(int16_t selector, int16_t result);
    void ReadRow(bool fromOutput, int32_t y, int32_t x, int32_t count, uint8_t* dst);
    int16_t AdvanceState();
    bool Abort();

    HMODULE module_ = nullptr;
    using Entry = void(HOSTAPI_CALL*)(int16_t, void*, intptr_t*, int16_t*);
    Entry entry_ = nullptr;
    PiplInfo pipl_;
    std::string error_;
    HostOptions options_;

    Shape shape_;
    Image input_, output_;
    bool computed_ = false;
    ComputedImage computedInput_;
    OutputSink sink_;

    intptr_t data_ = 0;
    hostapi::Handle parameters_ = nullptr;
    HandleStore handles_;
    std::vector<uint64_t> recordMemory_;
    size_t recordBytes_ = 0;
    std::vector<uint8_t> errorBuffer_;  // the errorString buffer and its guard; empty when not offered
    hostapi::BigDocumentStruct big_ = {};
    hostapi::PlatformData platform_ = {};

    int16_t currentSelector_ = -1;
    int advanceCalls_ = 0;
    int abortCalls_ = 0;
    ProcCounts counts_;  // the procedures HandleStore does not count
    std::vector<ProgressCall> progressCalls_;
    Buffer in_, out_;
    std::vector<uint8_t> prefill_, scratch_;
    bool outPending_ = false;
    hostapi::VRect outRect_ = {};
    int16_t outLo_ = 0, outHi_ = 0;

    DialogSeen aboutDialog_;
    DialogSeen pluginBox_;
    std::vector<CallRecord> calls_;
    std::vector<Request> requests_;
    size_t requestCount_ = 0;
    std::vector<std::string> violations_;
    size_t violationCount_ = 0;
    std::string hostMessage_;
};

}  // namespace hostsim
