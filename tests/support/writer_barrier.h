// Keeping writers out of a read-only file, as Windows does.
#pragma once
#include <windows.h>

#include <string>

namespace testing_support {

// Wine run by root lets anyone write a read-only file (it maps the attribute
// to Unix permissions, which root bypasses; deleting it is still refused).
// Where that is so, the barrier holds a handle that shares reading only,
// which keeps writers out until the barrier is released.
class CWriterBarrier {
public:
    // The file exists and already carries the read-only attribute.
    explicit CWriterBarrier(const std::string& readOnlyFile);
    ~CWriterBarrier();
    CWriterBarrier(const CWriterBarrier&) = delete;
    CWriterBarrier& operator=(const CWriterBarrier&) = delete;

    // Whether a writer's open of the file fails now.
    bool Holds() const;

private:
    std::string path;
    HANDLE held = INVALID_HANDLE_VALUE;
};

}  // namespace testing_support
