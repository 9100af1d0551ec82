#include "plugin/plugin_entry.h"

#include <new>

#include "common/error.h"
#include "common/result_codes.h"
#include "host/about_box.h"
#include "hostapi/host_constants.h"
#include "plugin/context_storage.h"
#include "plugin/filter_context.h"
#include "plugin/host_record.h"
#include "plugin/run_sequence.h"

using hostapi::FilterRecord;

namespace {

// Valid for one host call at a time; the host never calls re-entrantly.
CFilterContext* g_currentContext = nullptr;

// The context handle, locked for one call and unlocked on every way out.
class CContextLock {
public:
    CContextLock(FilterRecord* record, intptr_t* data, int16_t* result) : record_(record), data_(data) {
        context_ = ObtainContextStorage(result, record, record->handleProcs, data);
        g_currentContext = context_;
    }
    ~CContextLock() {
        g_currentContext = nullptr;
        if (context_ != nullptr) UnlockStorage(record_->handleProcs, *data_);
    }
    CContextLock(const CContextLock&) = delete;
    CContextLock& operator=(const CContextLock&) = delete;

    CFilterContext* Context() const { return context_; }

private:
    FilterRecord* record_;
    intptr_t* data_;
    CFilterContext* context_;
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
    Dispatch(selector, lock.Context());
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
