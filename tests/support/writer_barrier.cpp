/*
 * Keeps writers out of a read-only file only where a write open still succeeds despite the
 * attribute: the constructor then holds a handle that shares reading alone until destruction.
 * Holds() tries a write open afresh on each call.
 */
#include "tests/support/writer_barrier.h"

namespace testing_support {

namespace {

bool WriterCanOpen(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

}  // namespace

CWriterBarrier::CWriterBarrier(const std::string& readOnlyFile) : path(readOnlyFile) {
    if (WriterCanOpen(path))
        held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

CWriterBarrier::~CWriterBarrier() {
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
}

bool CWriterBarrier::Holds() const { return !WriterCanOpen(path); }

}  // namespace testing_support
