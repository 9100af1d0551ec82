#include "plugin/filter_context.h"

#include "common/error.h"
#include "common/result_codes.h"

void RequireContext(const CFilterContext* context) {
    Require(context != nullptr && context->filterRecord != nullptr);
}

bool CFilterContext::RecordResult(int16_t code) {
    RequireContext(this);
    if (code == result::kSuccess) return true;
    if (result != nullptr && *result == result::kSuccess) *result = code;
    return false;
}

bool CFilterContext::RecordFailure(int16_t code, const CFailure& why) {
    RequireContext(this);
    if (code == result::kSuccess) return true;
    if (result != nullptr && *result == result::kSuccess && failure != nullptr) *failure = why;
    return RecordResult(code);
}
