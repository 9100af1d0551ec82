#include "plugin/plugin_entry.h"

#include <new>

#include "common/error.h"
#include "common/result_codes.h"
#include "convert/convert_buffer.h"
#include "host/about_box.h"
#include "hostapi/host_constants.h"
#include "plugin/context_storage.h"
#include "plugin/filter_context.h"

using hostapi::FilterRecord;

namespace {

// Valid for one host call at a time; the host never calls re-entrantly.
CFilterContext* g_currentContext = nullptr;
bool g_contextLocked = false;

void ResetCallState() {
    g_currentContext = nullptr;
    g_contextLocked = false;
}

int16_t ObtainContext(FilterRecord* record, intptr_t* data, int16_t* result) {
    Require(record != nullptr && data != nullptr && result != nullptr);
    CFilterContext* context =
        ObtainContextStorage(result, record, record->handleProcs, sizeof(CFilterContext), data, InitializeContext);
    if (context == nullptr) return result::kOutOfMemory;
    g_currentContext = context;
    g_contextLocked = true;
    return result::kSuccess;
}

void Dispatch(int16_t selector) {
    switch (selector) {
        case hostapi::filterSelectorPrepare:
            Prepare(g_currentContext);
            break;
        case hostapi::filterSelectorStart:
            Start(g_currentContext);
            break;
        case hostapi::filterSelectorContinue:
        case hostapi::filterSelectorFinish:
            ContinueOrFinish(g_currentContext);
            break;
        default:  // Parameters and unknown selectors: the context is all
            break;
    }
}

// A run broken off by an exception leaves no open file and no buffer.
void AbandonRun() {
    CFilterContext* context = g_currentContext;
    if (context == nullptr) return;
    context->processedFile.Close();
    context->exchangeFile.Close();
    delete context->converter;
    context->converter = nullptr;
    ClearRequests(context);
}

void Serve(int16_t selector, void* record, intptr_t* data, int16_t* result) {
    if (selector == hostapi::filterSelectorAbout) {
        *result = ShowAboutBox(static_cast<const hostapi::AboutRecord*>(record));
        return;
    }
    const int16_t obtained = ObtainContext(static_cast<FilterRecord*>(record), data, result);
    *result = obtained;
    if (obtained == result::kSuccess) Dispatch(selector);
}

}  // namespace

CFilterContext* CurrentContext() { return g_currentContext; }

extern "C" __declspec(dllexport) void __cdecl PluginMain(const int16_t selector, void* record, intptr_t* data,
                                                         int16_t* result) {
    if (record == nullptr || data == nullptr || result == nullptr) return;
    ResetCallState();
    int16_t thrown = result::kSuccess;
    try {
        Serve(selector, record, data, result);
    } catch (EError error) {
        thrown = static_cast<int16_t>(error);
    } catch (const std::bad_alloc&) {
        thrown = result::kOutOfMemory;
    } catch (...) {
        // Nothing may escape into the host.
        thrown = result::kPrecondition;
    }
    if (thrown != result::kSuccess) {
        AbandonRun();
        *result = thrown;
    }
    if (selector != hostapi::filterSelectorAbout) {
        const FilterRecord* filterRecord = static_cast<const FilterRecord*>(record);
        if (g_contextLocked && *data != 0) UnlockStorage(filterRecord->handleProcs, *data);
        if (filterRecord->parameters != nullptr)
            UnlockStorage(filterRecord->handleProcs, reinterpret_cast<intptr_t>(filterRecord->parameters));
    }
    ResetCallState();
}
