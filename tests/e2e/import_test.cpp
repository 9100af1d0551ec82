// Import and the whole run: the application's result back in the host.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "common/result_codes.h"
#include "tests/e2e/exchange_samples.h"
#include "tests/e2e/run_fixture.h"
#include "tests/support/test_support.h"

using hostsim::Format;
using hostsim::Image;

namespace e2e {
namespace {

const Format kFormats[] = {Format::RGB8, Format::RGB16, Format::RGB32, Format::Gray8, Format::Gray16, Format::Gray32};

double Sample(Format format, int32_t x, int32_t y, int plane) {
    const uint32_t n = static_cast<uint32_t>(x) * 2246822519u + static_cast<uint32_t>(y) * 3266489917u + plane * 668265263u;
    // Float documents may hold values outside 0..1, and keep them.
    if (IsFloat(format)) return (n % 1001) / 250.0 - 1.5;
    if (format == Format::RGB8 || format == Format::Gray8) return n % 256;
    static const int edges[] = {0, 1, 2, 16384, 16385, 32767, 32768};
    return x < 7 ? edges[x] : n % 32769;
}

Image TestImage(Format format, int32_t width, int32_t height, bool transparency = false) {
    return Image::Make(
        format, width, height, [format](int32_t x, int32_t y, int p) { return Sample(format, x, y, p); },
        transparency);
}

std::string Name(Format format) { return hostsim::FormatName(format); }

class ImportTest : public RunFixture {
protected:
    // Pixels delivered to the host during Start (after the export's strips).
    size_t DeliveredStrips(size_t exportStrips) {
        size_t served = 0;
        for (const hostsim::Request& r : sim.Requests())
            if (r.viaAdvanceState) ++served;
        return served - exportStrips;
    }

    void ExpectRunLeftNothingOpen(Format format) {
        // Open files could not be renamed away; the three files stay until
        // the next run.
        for (const std::string& path : {ExchangeImagePath(format), WorkingFolder() + "Data.lif"}) {
            ASSERT_TRUE(testing_support::FileExists(path)) << path;
            EXPECT_TRUE(testing_support::CanRename(path)) << path;
        }
        hostapi::FilterRecord* record = sim.Record();
        ASSERT_NE(record, nullptr);
        const hostapi::BigDocumentStruct* big = sim.BigDocument();
        for (const hostapi::VRect* rect : {&big->inRect32, &big->outRect32, &big->maskRect32})
            EXPECT_TRUE(rect->top == 0 && rect->left == 0 && rect->bottom == 0 && rect->right == 0);
    }

    std::string Craft(const ProcessedFile& file) {
        const std::string path = testing_support::PrivateTempFolder() + "crafted.bin";
        const std::vector<uint8_t> bytes = MakeProcessedFile(file);
        EXPECT_TRUE(testing_support::WriteFileBytes(path, bytes.data(), bytes.size()));
        return path;
    }
};

TEST_F(ImportTest, PassThroughReturnsEveryPixelUnchanged) {
    for (Format format : kFormats) {
        // Gray floats come back as the mean of three equal channels, which
        // float arithmetic may move by one unit in the last place.
        const Image document = TestImage(format, 1001, 2);
        sim.SetImage(document);
        ASSERT_EQ(RunFilter(), 0) << Name(format) << sim.ViolationText();
        const hostsim::Difference d = hostsim::Compare(sim.Output(), document);
        EXPECT_TRUE(d.same) << Name(format) << ": " << d.reason << " at " << d.x << "," << d.y;
        EXPECT_TRUE(sim.Violations().empty()) << sim.ViolationText();
        ExpectRunLeftNothingOpen(format);
    }
}

TEST_F(ImportTest, InvertedImageArrivesAsComputedIndependently) {
    SetMode("invert");
    for (Format format : kFormats) {
        const Image document = TestImage(format, 1001, 2);
        sim.SetImage(document);
        ASSERT_EQ(RunFilter(), 0) << Name(format) << sim.ViolationText();
        const hostsim::Difference d = hostsim::Compare(sim.Output(), InvertedImage(document));
        EXPECT_TRUE(d.same) << Name(format) << ": " << d.reason << " at " << d.x << "," << d.y << " plane " << d.plane;
    }
}

TEST_F(ImportTest, GrayDocumentsTakeTheMeanOfTheThreeChannels) {
    struct Case {
        Format format;
        double r, g, b;  // exchange values (16-bit) or floats
        double expected;
    } cases[] = {
        {Format::Gray8, 10 * 257, 20 * 257, 30 * 257, 20},  {Format::Gray8, 0, 0, 0x100, 0},
        {Format::Gray8, 0, 0x100, 0x1FF, 1},                {Format::Gray8, 0xFFFF, 0xFFFF, 0xFFFF, 255},
        {Format::Gray16, 65535, 65535, 65535, 32768},       {Format::Gray16, 0, 0, 65535, 10923},
        {Format::Gray32, 0.5, 1.0, 3.0, 1.5},               {Format::Gray32, -0.5, -1.0, 0.25, -1.25 / 3},
        {Format::Gray32, 0.25, 0.5, 0.75, 0.5},
    };
    for (const Case& c : cases) {
        sim.SetImage(TestImage(c.format, 3, 2));
        ProcessedFile file;
        file.magic = IsFloat(c.format) ? "PF" : "P6";
        file.maxValue = IsFloat(c.format) ? "-1" : "65535";
        file.width = 3;
        file.height = 2;
        file.sample = [&](int32_t, int32_t, int channel) { return channel == 0 ? c.r : channel == 1 ? c.g : c.b; };
        DeliverFile(Craft(file));
        ASSERT_EQ(RunFilter(), 0) << Name(c.format) << sim.ViolationText();
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_NEAR(sim.Output().Sample(x, y, 0), c.expected, 1e-6) << Name(c.format) << " " << c.r;
    }
}

// A gray float document returned unchanged keeps values outside 0..1 exactly.
TEST_F(ImportTest, GrayFloatValuesOutsideZeroToOnePassUnchanged) {
    const double values[] = {1.5, -0.25, 3.0, -2.0, 100.0, 0.5};
    const Image document =
        Image::Make(Format::Gray32, 3, 2, [&](int32_t x, int32_t y, int) { return values[y * 3 + x]; });
    sim.SetImage(document);
    ASSERT_EQ(RunFilter(), 0) << sim.ViolationText();
    const hostsim::Difference d = hostsim::Compare(sim.Output(), document);
    EXPECT_TRUE(d.same) << d.reason << " at " << d.x << "," << d.y;
    EXPECT_EQ(sim.Output().Sample(2, 0, 0), 3.0);
    EXPECT_EQ(sim.Output().Sample(0, 1, 0), -2.0);
}

TEST_F(ImportTest, TransparencyPlaneIsLeftUntouched) {
    SetMode("invert");
    for (Format format : {Format::RGB8, Format::Gray16}) {
        const Image document = TestImage(format, 5, 3, true);
        sim.SetImage(document);
        ASSERT_EQ(RunFilter(), 0) << sim.ViolationText();
        const int alpha = hostsim::ColorPlanes(format);
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                EXPECT_EQ(sim.Output().Sample(x, y, alpha), document.Sample(x, y, alpha));
                EXPECT_EQ(sim.Output().Sample(x, y, 0), InvertedSample(format, document.Sample(x, y, 0)));
            }
        }
    }
}

TEST_F(ImportTest, NoProcessedImageDeliversNothingAndSucceeds) {
    SetMode("nothing");
    const Image document = TestImage(Format::RGB16, 1001, 2);
    sim.SetImage(document);
    EXPECT_EQ(RunFilter(), 0);
    EXPECT_TRUE(hostsim::Compare(sim.Output(), document).same);
    EXPECT_EQ(DeliveredStrips(4), 0u);
    ExpectRunLeftNothingOpen(Format::RGB16);
}

struct RefusedCase {
    const char* what;
    Format format;
    ProcessedFile file;
    int16_t expected;
};

TEST_F(ImportTest, ProcessedImagesThatDoNotMatchAreRefusedBeforeAnyStrip) {
    auto file = [](const char* magic, int64_t w, int64_t h, const char* max) {
        ProcessedFile s;
        s.magic = magic;
        s.width = w;
        s.height = h;
        s.maxValue = max;
        return s;
    };
    ProcessedFile tooLong = file("P6", 4, 2, "65535");
    tooLong.headerOverride = "P6\n" + std::string(40, '4') + "\n2\n65535\n";
    ProcessedFile comment = file("P6", 4, 2, "65535");
    comment.headerOverride = "P6\n# made by hand\n4\n2\n65535\n";
    ProcessedFile crlf = file("P6", 4, 2, "65535");
    crlf.headerOverride = "P6\r\n4\r\n2\r\n65535\r\n";
    ProcessedFile empty = file("P6", 0, 0, "65535");
    empty.headerOverride = " ";
    ProcessedFile letters = file("P6", 4, 2, "65535");
    letters.headerOverride = "P6\n4abc\n2\n65535\n";
    const RefusedCase cases[] = {
        {"8-bit pixmap", Format::RGB16, file("P6", 4, 2, "255"), result::kReadFailed},
        {"float for 16-bit", Format::RGB16, file("PF", 4, 2, "-1"), result::kReadFailed},
        {"16-bit for float", Format::RGB32, file("P6", 4, 2, "65535"), result::kReadFailed},
        {"wider by one", Format::Gray8, file("P6", 5, 2, "65535"), result::kReadFailed},
        {"higher by one", Format::RGB8, file("P6", 4, 3, "65535"), result::kReadFailed},
        {"narrower by one", Format::RGB8, file("P6", 3, 2, "65535"), result::kReadFailed},
        {"float sign", Format::Gray32, file("PF", 4, 2, "1"), result::kReadFailed},
        {"token too long", Format::RGB8, tooLong, result::kGeneralFailure},
        {"comment line", Format::RGB8, comment, result::kReadFailed},
        {"CR LF lines", Format::RGB8, crlf, result::kReadFailed},
        {"ends in the header", Format::RGB8, empty, result::kGeneralFailure},
        {"letters after the width", Format::RGB8, letters, result::kReadFailed},
        {"signed maximum", Format::RGB16, file("P6", 4, 2, "+65535"), result::kReadFailed},
    };
    for (const RefusedCase& c : cases) {
        const Image document = TestImage(c.format, 4, 2);
        sim.SetImage(document);
        DeliverFile(Craft(c.file));
        EXPECT_EQ(RunFilter(), c.expected) << c.what;
        EXPECT_TRUE(hostsim::Compare(sim.Output(), document).same) << c.what;
        EXPECT_EQ(DeliveredStrips(2), 0u) << c.what;
        ExpectRunLeftNothingOpen(c.format);
    }
}

TEST_F(ImportTest, ApplicationModesForWrongResults) {
    struct Case {
        const char* mode;
        int16_t expected;
        size_t delivered;  // of 4 strips
    } cases[] = {
        {"p6-255", result::kReadFailed, 0}, {"wrongsize", result::kReadFailed, 0}, {"badheader", result::kReadFailed, 0},
        {"short", result::kReadFailed, 0},  {"extra", 0, 4},                         {"exit1", 0, 4},
    };
    const Image document = TestImage(Format::RGB16, 1001, 2);
    for (const Case& c : cases) {
        SetMode(c.mode);
        sim.SetImage(document);
        EXPECT_EQ(RunFilter(), c.expected) << c.mode;
        EXPECT_EQ(DeliveredStrips(4), c.delivered) << c.mode;
    }
}

// A raster shorter than its header promises (the application crashed while
// writing) delivered every complete strip before failing, and a host that
// does not roll back kept a half-processed document. Nothing is delivered
// now unless the whole raster is there; bytes beyond it are ignored.
TEST_F(ImportTest, ARasterShorterThanItsHeaderDeliversNothing) {
    const int64_t raster = 1001 * 2 * 6;  // 16-bit RGB, 4 strips: 1000 + 1 pixels a row
    struct Case {
        const char* what;
        int64_t dropBytes;
        size_t trailing;
        int16_t expected;
        size_t delivered;
    } cases[] = {
        {"one byte short", 1, 0, result::kReadFailed, 0},
        {"one strip short (the last, 1 pixel)", 6, 0, result::kReadFailed, 0},
        {"half the raster", raster / 2, 0, result::kReadFailed, 0},
        {"empty raster", raster, 0, result::kReadFailed, 0},
        {"exact", 0, 0, result::kSuccess, 4},
        {"one byte longer", 0, 1, result::kSuccess, 4},
        {"a strip longer", 0, 6000, result::kSuccess, 4},
    };
    const Image document = TestImage(Format::RGB8, 1001, 2);
    for (const Case& c : cases) {
        ProcessedFile file;
        file.width = 1001;
        file.height = 2;
        file.sample = [](int32_t, int32_t, int) { return 0x4000; };  // 64 in 8-bit
        file.dropBytes = c.dropBytes;
        file.trailing = std::string(c.trailing, 'Z');
        DeliverFile(Craft(file));
        sim.SetImage(document);
        EXPECT_EQ(RunFilter(), c.expected) << c.what;
        EXPECT_EQ(DeliveredStrips(4), c.delivered) << c.what;
        if (c.delivered == 0) {
            EXPECT_TRUE(hostsim::Compare(sim.Output(), document).same) << c.what;
        } else {
            EXPECT_EQ(sim.Output().Sample(0, 0, 0), 64) << c.what;
            EXPECT_EQ(sim.Output().Sample(1000, 1, 2), 64) << c.what;
        }
        ExpectRunLeftNothingOpen(Format::RGB8);
    }
}

// A gray float document travels as three equal channels and comes back as
// their mean: through an application that changes nothing, every finite
// float must come back bit for bit (a float mean was one unit off for about
// one value in three and infinite above 1.13e38).
TEST_F(ImportTest, GrayFloatDocumentPassesThroughBitForBit) {
    SetMode("pass");
    Image document = Image::Make(Format::Gray32, 1001, 3, [](int32_t, int32_t, int) { return 0.0; });
    uint32_t state = 2024u;
    for (size_t at = 0; at + 4 <= document.Bytes().size(); at += 4) {
        float value;
        do {
            state = state * 1664525u + 1013904223u;
            std::memcpy(&value, &state, sizeof value);
        } while (!std::isfinite(value));
        std::memcpy(&document.Bytes()[at], &value, sizeof value);
    }
    const float edges[] = {0.1f, 3e38f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::denorm_min(), -0.0f};
    std::memcpy(document.Bytes().data(), edges, sizeof edges);
    sim.SetImage(document);
    ASSERT_EQ(RunFilter(), 0) << sim.ViolationText();
    ASSERT_EQ(sim.Output().Bytes().size(), document.Bytes().size());
    size_t differing = 0;
    for (size_t at = 0; at + 4 <= document.Bytes().size(); at += 4) {
        if (std::memcmp(&sim.Output().Bytes()[at], &document.Bytes()[at], 4) == 0) continue;
        float in, out;
        std::memcpy(&in, &document.Bytes()[at], 4);
        std::memcpy(&out, &sim.Output().Bytes()[at], 4);
        if (++differing <= 5) ADD_FAILURE() << "sample " << at / 4 << ": " << in << " came back as " << out;
    }
    EXPECT_EQ(differing, 0u);
}

TEST_F(ImportTest, ExtraBytesAfterTheRasterAreIgnored) {
    ProcessedFile file;
    file.magic = "PF";
    file.maxValue = "-1";
    file.width = 3;
    file.height = 2;
    file.sample = [](int32_t x, int32_t y, int c) { return x + y * 10 + c * 0.25; };
    file.trailing = std::string(5000, 'Z');
    DeliverFile(Craft(file));
    sim.SetImage(TestImage(Format::RGB32, 3, 2));
    ASSERT_EQ(RunFilter(), 0);
    EXPECT_EQ(sim.Output().Sample(2, 1, 2), 2 + 10 + 0.5);
}

TEST_F(ImportTest, CancelDuringImportStopsAfterTheCurrentStrip) {
    SetMode("invert");
    const Image document = TestImage(Format::Gray8, 1001, 2);
    sim.SetImage(document);
    sim.Options().abortAfter = 4 + 1;  // export's four checks, then one import strip
    EXPECT_EQ(RunFilter(), result::kUserCanceled);
    EXPECT_EQ(DeliveredStrips(4), 2u);
    EXPECT_EQ(sim.Output().Sample(999, 0, 0), InvertedSample(Format::Gray8, document.Sample(999, 0, 0)));
    EXPECT_EQ(sim.Output().Sample(1000, 0, 0), InvertedSample(Format::Gray8, document.Sample(1000, 0, 0)));
    EXPECT_EQ(sim.Output().Sample(0, 1, 0), document.Sample(0, 1, 0));
    ExpectRunLeftNothingOpen(Format::Gray8);
}

TEST_F(ImportTest, TwoRunsInOneHostReuseTheContextAndEmptyTheFolder) {
    SetMode("invert");
    const Image document = TestImage(Format::RGB16, 20, 3);
    sim.SetImage(document);
    ASSERT_EQ(RunFilter(), 0);
    const Image first = sim.Output();
    const intptr_t data = sim.Data();
    const std::string stray = WorkingFolder() + "stray.txt";
    ASSERT_TRUE(testing_support::WriteFileText(stray, "left over"));
    sim.SetImage(document);
    ASSERT_EQ(RunFilter(), 0);
    EXPECT_TRUE(hostsim::Compare(sim.Output(), first).same);
    EXPECT_EQ(sim.Data(), data);
    EXPECT_FALSE(testing_support::FileExists(stray));
    EXPECT_TRUE(testing_support::FileExists(ProcessedImagePath(Format::RGB16)));
}

}  // namespace
}  // namespace e2e
