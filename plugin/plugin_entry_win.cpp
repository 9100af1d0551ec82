#include "plugin/plugin_entry.h"

#include <windows.h>

#include <atomic>
#include <new>

#include "common/error.h"
#include "common/result_codes.h"
#include "host/about_box.h"
#include "host/failure_box.h"
#include "host/failure_message.h"
#include "host/host_identity.h"
#include "hostapi/host_constants.h"
#include "plugin/context_storage.h"
#include "plugin/filter_context.h"
#include "plugin/host_record.h"
#include "plugin/run_sequence.h"

using hostapi::FilterRecord;

namespace {

// The context of the call in progress, innermost first: the wait for the
// application dispatches the host's messages, so a call can arrive inside
// another, and each one restores what it found.
CFilterContext* g_currentContext = nullptr;

// Set while a Start of this module runs. A second one (from the host's
// message loop during the wait, or from another thread) would share the
// working folder and the application with the first.
std::atomic<bool> g_startRunning(false);

// The context handle, locked for one call and unlocked on every way out.
// The handle and procedures are the ones it was locked with: a nested call
// or the host may put another handle in the data value meanwhile.
class CContextLock {
public:
    CContextLock(FilterRecord* record, intptr_t* data, int16_t* result)
        : procs_(record->handleProcs), outer_(g_currentContext) {
        context_ = ObtainContextStorage(result, record, procs_, data);
        handle_ = *data;
        g_currentContext = context_;
    }
    ~CContextLock() {
        g_currentContext = outer_;
        if (context_ != nullptr) UnlockStorage(procs_, handle_);
    }
    CContextLock(const CContextLock&) = delete;
    CContextLock& operator=(const CContextLock&) = delete;

    CFilterContext* Context() const { return context_; }

private:
    const hostapi::HandleProcs* procs_;
    CFilterContext* outer_;
    CFilterContext* context_;
    intptr_t handle_ = 0;
};

// For a Start, holds the module's one running Start for the object's life.
class CStartClaim {
public:
    explicit CStartClaim(bool start) : start_(start), claimed_(start && !g_startRunning.exchange(true)) {}
    ~CStartClaim() {
        if (claimed_) g_startRunning.store(false);
    }
    CStartClaim(const CStartClaim&) = delete;
    CStartClaim& operator=(const CStartClaim&) = delete;

    bool Refused() const { return start_ && !claimed_; }

private:
    bool start_;
    bool claimed_;
};

void Dispatch(int16_t selector, CFilterContext* context) {
    switch (selector) {
    case hostapi::filterSelectorPrepare:
        Prepare(context);
        break;
    case hostapi::filterSelectorStart:
        Start(context);
        break;
    case hostapi::filterSelectorContinue:
    case hostapi::filterSelectorFinish:
        ContinueOrFinish(context);
        break;
    default:  // Parameters and unknown selectors: the context is all
        break;
    }
}

intptr_t HostWindow(const FilterRecord* record) {
    const auto* platform = static_cast<const hostapi::PlatformData*>(record->platformData);
    return platform != nullptr ? platform->hwnd : 0;
}

// A failure the user can act on is told once: in Adobe's hosts through
// their own string when they offer one, elsewhere in the plug-in's own box,
// since those hosts show nothing of the plug-in's. A cancel is the user's
// own doing and stays silent.
void TellUser(FilterRecord* record, const CFailure& failure, int16_t* result) {
    if (CurrentHostFamily() == EHostFamily::Adobe) {
        if (WriteFailureMessage(record->errorString, failure)) *result = result::kReportString;
        return;
    }
    if (ShowFailureBox(HostWindow(record), failure)) *result = result::kReportedByPlugin;
}

void ReportFailure(FilterRecord* record, const CFailure& failure, int16_t* result) {
    if (*result == result::kSuccess || *result == result::kUserCanceled || !failure.Known()) return;
    // The thread's last error still names what failed when the call returns.
    const DWORD error = GetLastError();
    TellUser(record, failure, result);
    SetLastError(error);
}

void Serve(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    if (selector == hostapi::filterSelectorAbout) {
        *result = ShowAboutBox(static_cast<const hostapi::AboutRecord*>(record));
        return;
    }
    FilterRecord* filterRecord = static_cast<FilterRecord*>(record);
    const CContextLock lock(filterRecord, data, result);
    if (lock.Context() == nullptr) {
        *result = result::kOutOfMemory;
        return;
    }
    // The call works on its own copy: a call nested in it refreshes the
    // stored context with its own record and result word, which must never
    // redirect this call's pixels or answer.
    CFailure failure;
    CFilterContext call = *lock.Context();
    call.failure = &failure;
    Dispatch(selector, &call);
    ReportFailure(filterRecord, failure, result);
}

// What a call leaves for the host once it is over, whatever happened in it.
void EndCall(int16_t selector, void* record, int16_t* result, int16_t thrown) {
    if (selector == hostapi::filterSelectorAbout) {
        if (thrown != result::kSuccess) *result = thrown;
        return;
    }
    FilterRecord* filterRecord = static_cast<FilterRecord*>(record);
    if (thrown != result::kSuccess) {
        // A run broken off by an exception leaves no request behind; its
        // files and buffer were closed and freed as the stack unwound.
        ClearRequests(filterRecord);
        *result = thrown;
    }
    // The host may hand its parameters handle over locked; the plug-in keeps
    // nothing in it, so it never leaves it locked for the host.
    if (filterRecord->parameters != nullptr)
        UnlockStorage(filterRecord->handleProcs, reinterpret_cast<intptr_t>(filterRecord->parameters));
}

}  // namespace

CFilterContext* CurrentContext() { return g_currentContext; }

extern "C" __declspec(dllexport) void __cdecl PluginMain(const int16_t selector, void* record, intptr_t* data,
                                                         int16_t* result) {
    if (record == nullptr || data == nullptr || result == nullptr) return;
    // A Start inside a running one is refused before it touches anything,
    // as a run held out by another host's lock is.
    const CStartClaim start(selector == hostapi::filterSelectorStart);
    if (start.Refused()) {
        *result = result::kOpenFailed;
        try {
            CFailure held;
            held.reason = EFailureReason::FolderHeld;
            ReportFailure(static_cast<FilterRecord*>(record), held, result);
        } catch (...) {
        }
        return;
    }
    int16_t thrown = result::kSuccess;
    try {
        Serve(selector, record, data, result);
    } catch (EError error) {
        thrown = ErrorCode(error);
    } catch (const std::bad_alloc&) {
        thrown = result::kOutOfMemory;
    } catch (...) {
        // Nothing may escape into the host.
        thrown = result::kPrecondition;
    }
    try {
        EndCall(selector, record, result, thrown);
    } catch (...) {
        *result = result::kPrecondition;
    }
}
