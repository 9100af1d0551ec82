// EError: the one exception type of the plug-in. It is thrown by value for a
// violated precondition and caught only at the entry point.
#pragma once
#include "common/result_codes.h"

enum class EError : int16_t { Precondition = result::kPrecondition };

// The host result code an EError carries.
inline int16_t ErrorCode(EError error) { return static_cast<int16_t>(error); }

[[noreturn]] inline void ThrowError() { throw EError::Precondition; }

// Throws EError unless the condition holds.
inline void Require(bool condition) {
    if (!condition) ThrowError();
}
