// Wall-clock and thread CPU time for the benchmark programs.
#pragma once
#include <windows.h>

#include <chrono>
#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <intrin.h>
#define BENCH_HAS_TSC 1
#endif

namespace bench {

inline double Seconds() {
    static const double tick = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return 1.0 / static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * tick;
}

// The processor's time-stamp counter, for the timing around every host call:
// a reading costs a few ns, where QueryPerformanceCounter costs about 80 under
// Wine, which the bench would count four times a strip. The counter runs at a
// constant rate on the machines we bench on (constant_tsc); TickSeconds turns
// ticks into seconds by the wall clock over a whole run. Processors without
// one readable here (ARM64 Windows traps the cycle counter) take the
// portable steady clock, dearer per reading but the same unit for the ratios.
inline uint64_t Ticks() {
#ifdef BENCH_HAS_TSC
    return __rdtsc();
#else
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

class TickSeconds {
public:
    TickSeconds() : seconds_(Seconds()), ticks_(Ticks()) {}
    // Seconds a tick lasted since construction.
    double PerTick() const {
        const uint64_t ticks = Ticks() - ticks_;
        return ticks != 0 ? (Seconds() - seconds_) / static_cast<double>(ticks) : 0.0;
    }

private:
    double seconds_;
    uint64_t ticks_;
};

// Seconds this thread has run, user and kernel (in steps of 10 ms under
// Wine): unlike the wall clock, blind to other processes' load.
inline double CpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

// 100 ns units since 1601, precise where the system has it (looked up: the
// build targets an older Windows). The stand-in stamps its start and end with
// it, so times taken in both processes compare.
inline uint64_t WallClock() {
    using PreciseTime = void(WINAPI*)(FILETIME*);
    static const PreciseTime precise = reinterpret_cast<PreciseTime>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
    FILETIME now;
    if (precise)
        precise(&now);
    else
        GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

}  // namespace bench
