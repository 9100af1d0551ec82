// The checked sample span that every conversion loop reads and writes
// through: the range is tested once, up front, and each access again.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/error.h"
#include "convert/sample_span.h"

namespace {

struct RangeCase {
    uint32_t limit, count;
    bool fits;
};

const RangeCase kRanges[] = {
    {3000, 3000, true}, {3000, 2999, true}, {3000, 3001, false}, {3000, 0, true},
    {0, 0, true},       {0, 1, false},      {1, 1, true},        {1000, 0xFFFFFFFFu, false},
};

TEST(SampleSpan, ConstructorTestsTheWholeRange) {
    std::vector<uint16_t> samples(3001, 7);
    for (const RangeCase& c : kRanges) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", count " << c.count);
        if (c.fits) {
            const CSampleSpan<uint16_t> span(samples.data(), c.limit, c.count);
            EXPECT_EQ(span.Size(), c.count);
        } else {
            EXPECT_THROW(CSampleSpan<uint16_t>(samples.data(), c.limit, c.count), EError);
        }
    }
}

TEST(SampleSpan, AccessesInsideReachTheirSample) {
    std::vector<float> samples = {0.5f, 1.5f, 2.5f, 3.5f};
    const CSampleSpan<float> span(samples.data(), 4, 3);
    const uint32_t indexes[] = {0, 1, 2};
    for (uint32_t i : indexes) {
        EXPECT_EQ(span[i], samples[i]);
        span[i] = -static_cast<float>(i);
        EXPECT_EQ(samples[i], -static_cast<float>(i));
    }
    EXPECT_EQ(samples[3], 3.5f);
}

// The sample just past the span lies inside the buffer, and is still refused.
TEST(SampleSpan, AccessesOutsideThrowAndChangeNothing) {
    std::vector<unsigned char> samples = {1, 2, 3, 4, 5};
    const CSampleSpan<unsigned char> span(samples.data(), 5, 3);
    const uint32_t outside[] = {3, 4, 5, 0x80000000u, 0xFFFFFFFFu};
    for (uint32_t i : outside) {
        SCOPED_TRACE(testing::Message() << "index " << i);
        EXPECT_THROW(span[i] = 0, EError);
    }
    EXPECT_EQ(samples, (std::vector<unsigned char>{1, 2, 3, 4, 5}));
}

// The float path copies whole spans: exactly the span's samples, and never
// between spans of different lengths (the shorter one's buffer may end there).
TEST(SampleSpan, CopyFromMovesExactlyTheSpanOrNothing) {
    const std::vector<float> source = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    std::vector<float> target(5, -1.0f);
    const CSampleSpan<const float> three(source.data(), 5, 3);
    const CSampleSpan<const float> four(source.data(), 5, 4);
    const CSampleSpan<float> to(target.data(), 5, 3);
    EXPECT_THROW(to.CopyFrom(four), EError);
    EXPECT_EQ(target, std::vector<float>(5, -1.0f));
    to.CopyFrom(three);
    EXPECT_EQ(target, (std::vector<float>{1.0f, 2.0f, 3.0f, -1.0f, -1.0f}));
}

}  // namespace
