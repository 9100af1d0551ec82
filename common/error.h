// EError: the one exception type of the plug-in. It is thrown by value for a
// violated precondition and caught only at the entry point.
#pragma once
#include "common/result_codes.h"

enum EError : int { errPrecondition = result::kPrecondition };

[[noreturn]] inline void ThrowError() { throw errPrecondition; }

// Throws EError unless the condition holds.
inline void Require(bool condition) {
    if (!condition) ThrowError();
}
