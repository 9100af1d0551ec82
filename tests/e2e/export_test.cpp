// Export: the exchange image written by a real run, byte for byte.
#include <gtest/gtest.h>

#include <windows.h>


#include "common/result_codes.h"
#include "tests/e2e/exchange_samples.h"
#include "tests/e2e/run_fixture.h"
#include "tests/support/message_box_watch.h"
#include "tests/support/test_support.h"

using hostsim::Format;
using hostsim::Image;

namespace e2e {
namespace {

const Format kFormats[] = {Format::RGB8, Format::RGB16, Format::RGB32, Format::Gray8, Format::Gray16, Format::Gray32};

// Samples that reach the edges of each format's range.
double TestSample(Format format, int32_t x, int32_t y, int plane) {
    const uint32_t n = static_cast<uint32_t>(x) * 2654435761u + static_cast<uint32_t>(y) * 40503u + plane * 977u;
    switch (format) {
        case Format::RGB8:
        case Format::Gray8:
            return x < 2 ? (x == 0 ? 0 : 255) : n % 256;
        case Format::RGB16:
        case Format::Gray16: {
            static const int edges[] = {0, 1, 2, 16384, 16385, 32767, 32768};
            return x < 7 ? edges[x] : n % 32769;
        }
        default:
            // Floats below 0 and above 1 travel unchanged.
            return (static_cast<int>(n % 2001) - 500) / 1000.0;
    }
}

Image TestImage(Format format, int32_t width, int32_t height, bool transparency = false) {
    return Image::Make(
        format, width, height, [format](int32_t x, int32_t y, int p) { return TestSample(format, x, y, p); },
        transparency);
}

std::string Describe(Format format, int32_t width) {
    return std::string(hostsim::FormatName(format)) + " width " + std::to_string(width);
}

class ExportTest : public RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        SetMode("nothing");  // the export is all that is looked at
    }
    std::vector<uint8_t> Exchange(Format format) { return testing_support::ReadFileBytes(ExchangeImagePath(format)); }

    // Requests served through advanceState during Start.
    std::vector<hostsim::Request> StripRequests() {
        std::vector<hostsim::Request> strips;
        for (const hostsim::Request& r : sim.Requests())
            if (r.viaAdvanceState) strips.push_back(r);
        return strips;
    }
};

TEST_F(ExportTest, EveryFormatAndStripSplitGivesTheExactExchangeImage) {
    for (Format format : kFormats) {
        for (int32_t width : {999, 1000, 1001}) {
            const Image document = TestImage(format, width, 2);
            sim.SetImage(document);
            ASSERT_EQ(RunFilter(), 0) << Describe(format, width) << sim.ViolationText();
            EXPECT_EQ(Exchange(format), ExpectedExchangeFile(document)) << Describe(format, width);
            EXPECT_TRUE(sim.Violations().empty()) << sim.ViolationText();

            // Rows top to bottom, strips of at most 1000 pixels, color planes only.
            const std::vector<hostsim::Request> strips = StripRequests();
            const size_t perRow = width > 1000 ? 2 : 1;
            ASSERT_EQ(strips.size(), 2 * perRow) << Describe(format, width);
            for (size_t i = 0; i < strips.size(); ++i) {
                const hostsim::Request& r = strips[i];
                EXPECT_EQ(r.inRect.top, static_cast<int32_t>(i / perRow));
                EXPECT_EQ(r.inRect.bottom, r.inRect.top + 1);
                EXPECT_EQ(r.inRect.left, static_cast<int32_t>((i % perRow) * 1000));
                EXPECT_EQ(r.inRect.right, std::min<int32_t>(width, r.inRect.left + 1000));
                EXPECT_EQ(r.inLoPlane, 0);
                EXPECT_EQ(r.inHiPlane, IsGray(format) ? 0 : 2);
                EXPECT_EQ(r.inputRate, 0x10000);
            }
        }
    }
}

TEST_F(ExportTest, WholeDocumentIsExportedNotTheFilterRectangle) {
    const Image document = TestImage(Format::RGB8, 40, 6);
    sim.Options().filterRect = hostapi::VRect{2, 3, 4, 5};
    sim.SetImage(document);
    ASSERT_EQ(RunFilter(), 0);
    EXPECT_EQ(Exchange(Format::RGB8), ExpectedExchangeFile(document));
}

TEST_F(ExportTest, TransparencyPlaneIsNeverRequested) {
    for (Format format : {Format::RGB16, Format::Gray8}) {
        const Image document = TestImage(format, 7, 3, true);
        sim.SetImage(document);
        ASSERT_EQ(RunFilter(), 0) << hostsim::FormatName(format) << sim.ViolationText();
        EXPECT_EQ(Exchange(format), ExpectedExchangeFile(document));
        for (const hostsim::Request& r : StripRequests()) {
            EXPECT_EQ(r.inHiPlane, IsGray(format) ? 0 : 2);
            EXPECT_EQ(r.outHiPlane, IsGray(format) ? 0 : 2);
        }
    }
}

TEST_F(ExportTest, BigDocumentCoordinatesCarryWidthsBeyond32767) {
    const Image document = TestImage(Format::Gray8, 33000, 2);
    sim.SetImage(document);
    ASSERT_EQ(RunFilter(), 0) << sim.ViolationText();
    EXPECT_EQ(Exchange(Format::Gray8), ExpectedExchangeFile(document));
    const std::vector<hostsim::Request> strips = StripRequests();
    ASSERT_EQ(strips.size(), 2u * 33u);
    for (const hostsim::Request& r : strips) EXPECT_TRUE(r.coords32);
    EXPECT_EQ(strips[32].inRect.left, 32000);
    EXPECT_EQ(strips[32].inRect.right, 33000);
}

TEST_F(ExportTest, WithoutBigDocumentDataSixteenBitRectanglesAreUsed) {
    sim.Options().bigDocument = false;
    const Image document = TestImage(Format::RGB8, 1001, 2);
    sim.SetImage(document);
    ASSERT_EQ(RunFilter(), 0) << sim.ViolationText();
    EXPECT_EQ(Exchange(Format::RGB8), ExpectedExchangeFile(document));
    for (const hostsim::Request& r : StripRequests()) EXPECT_FALSE(r.coords32);
}

size_t HeaderLength(const std::vector<uint8_t>& file) {
    size_t lines = 0;
    for (size_t i = 0; i < file.size(); ++i)
        if (file[i] == '\n' && ++lines == 4) return i + 1;
    return 0;
}

TEST_F(ExportTest, CancelStopsAfterTheCurrentStripAtAStripBoundary) {
    const Image document = TestImage(Format::RGB16, 1001, 3);
    sim.Options().abortAfter = 2;  // the third strip's check cancels
    sim.SetImage(document);
    EXPECT_EQ(RunFilter(), result::kUserCanceled);
    const std::vector<uint8_t> expected = ExpectedExchangeFile(document);
    const std::vector<uint8_t> file = Exchange(Format::RGB16);
    const size_t header = HeaderLength(expected);
    ASSERT_EQ(file.size(), header + (1000 + 1 + 1000) * 6);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), expected.begin()));
    // The application was not started on a partial image.
    EXPECT_FALSE(testing_support::FileExists(WorkingFolder() + "Data.lif"));
}

TEST_F(ExportTest, AdvanceStateFailurePassesItsCodeOn) {
    const Image document = TestImage(Format::Gray16, 1001, 2);
    sim.Options().advanceStateFailAfter = 3;
    sim.Options().advanceStateFailCode = -7777;
    sim.SetImage(document);
    EXPECT_EQ(RunFilter(), -7777);
    const std::vector<uint8_t> expected = ExpectedExchangeFile(document);
    const std::vector<uint8_t> file = Exchange(Format::Gray16);
    ASSERT_EQ(file.size(), HeaderLength(expected) + (1000 + 1 + 1000) * 6);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), expected.begin()));
}

TEST_F(ExportTest, HostWithoutAdvanceStateIsToldOnceAndRefused) {
    const Image document = TestImage(Format::RGB8, 1001, 3);
    sim.Options().advanceStateAbsent = true;
    sim.SetImage(document);
    // A box is modal: the run cannot end before the watcher has closed it,
    // so every box shown is counted.
    window_probe::CBoxesOfThisThread watch;
    EXPECT_EQ(RunFilter(), result::kGeneralFailure);
    const std::vector<window_probe::SeenBox> boxes = watch.Stop();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(window_probe::MessageText(boxes[0].info),
              "This plug-in requires Adobe Photoshop\xAE 3.0 or later functionality.");
    EXPECT_TRUE(boxes[0].closedByOk);
    const std::vector<uint8_t> file = Exchange(Format::RGB8);
    EXPECT_EQ(std::string(file.begin(), file.end()), "P6\n1001\n3\n65535\n");
}

}  // namespace
}  // namespace e2e
