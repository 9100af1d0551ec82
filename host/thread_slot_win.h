// A pointer per thread, kept in a system TLS slot rather than a C++
// thread_local: a program's own implicit TLS is not set up by every Windows
// we test under (the arm64 Wine leaves it null in the executable), and the
// slot is what the MinGW builds' thread_local compiles to anyway.
#pragma once
#include <windows.h>

template <typename T>
class CThreadSlot {
public:
    T* Get() const { return slot_ == TLS_OUT_OF_INDEXES ? nullptr : static_cast<T*>(TlsGetValue(slot_)); }
    // False when the process ran out of slots: the caller does without.
    bool Set(T* value) const { return slot_ != TLS_OUT_OF_INDEXES && TlsSetValue(slot_, value); }

    // One slot per use, made on first use and kept for the process's life.
    static const CThreadSlot& Instance() {
        static const CThreadSlot slot;
        return slot;
    }

private:
    CThreadSlot() : slot_(TlsAlloc()) {}
    DWORD slot_;
};
