// CSampleSpan: the first `count` samples of a buffer holding `limit`, with
// every access tested. The constructor tests the whole range once, so in a
// loop over 0 ... count - 1 the optimiser can prove each access's test and
// drop it, and the loop vectorises; an index outside still throws EError.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/error.h"

template <typename T>
class CSampleSpan {
public:
    // Throws EError when the range does not fit the buffer.
    CSampleSpan(T* data, uint32_t limit, uint32_t count) : data_(data), count_(count) { Require(count <= limit); }

    uint32_t Size() const { return count_; }
    T& operator[](uint32_t index) const {
        Require(index < count_);
        return data_[index];
    }
    // All samples of `from`, which has exactly as many, copied into this
    // span's; both ranges were tested when the spans were made.
    template <typename U>
    void CopyFrom(const CSampleSpan<U>& from) const {
        static_assert(sizeof(U) == sizeof(T), "a copy of samples of one size");
        Require(from.count_ == count_);
        std::memcpy(data_, from.data_, static_cast<size_t>(count_) * sizeof(T));
    }

private:
    template <typename>
    friend class CSampleSpan;

    T* data_;
    uint32_t count_;
};
