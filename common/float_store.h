// Rounds a value to its own floating type. Where the compiler evaluates
// floating expressions in a wider format (x87 in the x86 build,
// FLT_EVAL_METHOD 2, where GCC's C++ front end keeps intermediates in 80-bit
// registers even across assignments), a store to memory is what rounds;
// elsewhere the value already is one. Both builds then give the same bits.
#pragma once
#include <cfloat>

template <typename T>
inline T StoreRounded(T value) {
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
    volatile T stored = value;
    return stored;
#else
    return value;
#endif
}

inline float F32(float value) { return StoreRounded(value); }
inline double D64(double value) { return StoreRounded(value); }
