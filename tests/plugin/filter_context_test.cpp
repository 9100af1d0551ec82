/*
 * Tests the helpers that read and write the host's filter record. They cover how image mode,
 * planes and depth pick a pixel format, a run plan and an exchange file type, and how the image
 * extent and request rectangles are read and written in 16- or 32-bit coordinates. They also check
 * how a context records the first failure, and that selector handlers refuse a missing context or
 * record. Each case builds a fresh fake Host and sets only the document fields it needs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/error.h"
#include "common/result_codes.h"
#include "convert/convert_buffer.h"
#include "hostapi/host_constants.h"
#include "convert/exchange_header.h"
#include "plugin/filter_context.h"
#include "plugin/host_record.h"
#include "plugin/run_plan.h"
#include "plugin/run_sequence.h"
#include "tests/plugin/fake_host.h"

using lumivane::EPixelFormat;

using fake_host::Host;

namespace {

// Fields run mode, planes, depth, while SetDocument takes mode, depth, planes, so the loop passes
// them reordered.
struct FormatCase {
    int16_t mode;
    int16_t planes;
    int32_t depth;
    EPixelFormat expected;
};

// Per the rows: any RGB mode yields an RGB format and any gray mode a gray one. The depth (8, 16
// or 32) alone sets the width. RGB needs at least three planes and gray at least one, and every
// other mode or depth gives None. So RGB48 with 4 planes at depth 8 gives RGB8.
TEST(GetPixelFormat, ModeDecidesRgbOrGrayAndDepthDecidesWidth) {
    const FormatCase cases[] = {
        {hostapi::plugInModeRGBColor, 3, 8, EPixelFormat::RGB8},       {hostapi::plugInModeRGBColor, 3, 16, EPixelFormat::RGB16},
        {hostapi::plugInModeRGB48, 3, 16, EPixelFormat::RGB16},        {hostapi::plugInModeRGB96, 3, 32, EPixelFormat::RGB32},
        {hostapi::plugInModeRGB48, 4, 8, EPixelFormat::RGB8},          {hostapi::plugInModeRGB48, 2, 16, EPixelFormat::None},
        {hostapi::plugInModeRGBColor, 3, 1, EPixelFormat::None},       {hostapi::plugInModeGrayScale, 1, 8, EPixelFormat::Gray8},
        {hostapi::plugInModeGray16, 1, 16, EPixelFormat::Gray16},      {hostapi::plugInModeGray32, 2, 32, EPixelFormat::Gray32},
        {hostapi::plugInModeGrayScale, 3, 32, EPixelFormat::Gray32},   {hostapi::plugInModeGrayScale, 0, 8, EPixelFormat::None},
        {hostapi::plugInModeCMYKColor, 4, 8, EPixelFormat::None},      {hostapi::plugInModeLab48, 3, 16, EPixelFormat::None},
        {hostapi::plugInModeIndexedColor, 1, 8, EPixelFormat::None},   {hostapi::plugInModeMultichannel, 3, 8, EPixelFormat::None},
    };
    for (const FormatCase& c : cases) {
        Host host;
        host.SetDocument(c.mode, c.depth, c.planes, 1, 1);
        EXPECT_EQ(GetPixelFormat(&host.record), c.expected) << c.mode << "/" << c.planes << "/" << c.depth;
    }
    // A null record throws instead of answering None.
    EXPECT_THROW(GetPixelFormat(nullptr), EError);
}

struct PlanCase {
    int16_t mode;
    int32_t depth;
    int16_t planes;
    uint32_t channels;      // planes a strip moves; 0: no plan
    const char* processed;  // the processed image's name
};

// What a run is planned with, per document: the planes it moves and the
// exchange file type, which must agree with what the application gets.
TEST(MakeRunPlan, PlanesAndFileTypeFollowTheDocument) {
    using namespace hostapi;
    const PlanCase cases[] = {
        {plugInModeRGBColor, 8, 3, 3, "Lumivane_Studio_Processed.ppm"},
        {plugInModeRGB48, 16, 3, 3, "Lumivane_Studio_Processed.ppm"},
        {plugInModeRGB96, 32, 4, 3, "Lumivane_Studio_Processed.pfm"},
        {plugInModeGrayScale, 8, 1, 1, "Lumivane_Studio_Processed.ppm"},
        {plugInModeGray16, 16, 1, 1, "Lumivane_Studio_Processed.ppm"},
        {plugInModeGray32, 32, 2, 1, "Lumivane_Studio_Processed.pfm"},
        {plugInModeCMYKColor, 8, 4, 0, ""},
        {plugInModeRGB48, 16, 2, 0, ""},
        {plugInModeRGBColor, 12, 3, 0, ""},
    };
    // A document 7 high and 1500 wide is planned in strips 1000 wide. A 32-bit RGB document with
    // four planes moves only three. The processed image goes in the folder passed to MakeRunPlan,
    // named .pfm for 32-bit documents and .ppm otherwise.
    for (const PlanCase& c : cases) {
        Host host;
        host.SetDocument(c.mode, c.depth, c.planes, 7, 1500);
        RunPlan plan;
        // False for every document GetPixelFormat rejects, including depth 12; nothing else is
        // checked then.
        const bool planned = MakeRunPlan(&host.record, "C:\\w", plan);
        EXPECT_EQ(planned, c.channels != 0) << c.mode << "/" << c.depth;
        if (!planned) continue;
        EXPECT_EQ(plan.planes, c.channels) << c.mode << "/" << c.depth;
        EXPECT_EQ(plan.stripWidth, 1000u);
        EXPECT_EQ(plan.extent.height, 7);
        EXPECT_EQ(plan.extent.width, 1500);
        EXPECT_EQ(plan.files.processedImagePath, std::string("C:\\w\\") + c.processed);
    }
}

// The file type a document travels in, checked against what its export
// really produces: the host sample width the export buffer takes and the
// exchange header it writes.
TEST(GetExchangeExtension, AgreesWithWhatTheExportProduces) {
    struct Row {
        int16_t mode;
        int32_t depth;
        int16_t planes;
        bool supported;
    };
    const Row table[] = {
        {hostapi::plugInModeRGBColor, 8, 3, true},   {hostapi::plugInModeRGB48, 16, 3, true},
        {hostapi::plugInModeRGB96, 32, 3, true},     {hostapi::plugInModeGrayScale, 8, 1, true},
        {hostapi::plugInModeGray16, 16, 1, true},    {hostapi::plugInModeGray32, 32, 1, true},
        {hostapi::plugInModeRGBColor, 8, 4, true},   {hostapi::plugInModeCMYKColor, 8, 4, false},
        {hostapi::plugInModeRGBColor, 1, 3, false},  {hostapi::plugInModeLab48, 16, 3, false},
    };
    // Each supported row is checked three ways that must agree: the export buffer's sample width
    // equals depth / 8, the header magic follows from that width, and the extension follows from
    // the magic. A 32-bit row thus gives 4-byte samples, a PF header and pfm.
    for (const Row& row : table) {
        SCOPED_TRACE(testing::Message() << row.mode << "/" << row.depth << "/" << row.planes);
        Host host;
        host.SetDocument(row.mode, row.depth, row.planes, 2, 3);
        const EPixelFormat format = GetPixelFormat(&host.record);
        const char* extension = GetExchangeExtension(format);
        // For an unsupported row both this and GetExchangeExtension must answer null, so neither
        // side offers a file type the other lacks.
        std::unique_ptr<IConvertBuffer> exporter(CreateExportBuffer(format));
        if (!row.supported) {
            EXPECT_EQ(exporter, nullptr);
            EXPECT_EQ(extension, nullptr);
            continue;
        }
        ASSERT_NE(exporter, nullptr);
        ASSERT_TRUE(exporter->Initialize());
        ASSERT_NE(extension, nullptr);
        // The export buffer takes host samples of the document's depth.
        const uint32_t sampleBytes = exporter->GetSourcePixelSize() / exporter->GetSourceChannels();
        EXPECT_EQ(sampleBytes, static_cast<uint32_t>(row.depth / 8));
        // Float samples (4 bytes) travel in "PF" files named .pfm, the others
        // in "P6" files named .ppm.
        const std::string magic = exporter->GetTargetHeader(2, 3).magic;
        EXPECT_EQ(magic, sampleBytes == 4 ? "PF" : "P6");
        EXPECT_STREQ(extension, magic == "PF" ? "pfm" : "ppm");
    }
    EXPECT_EQ(GetExchangeExtension(EPixelFormat::None), nullptr);
}

// Until EnableBigCoordinates runs, only the clamped 16-bit size is read, even with big data
// attached; afterwards the 32-bit size is read. A negative size in either set reads as 0. A null
// record throws, while a record without big data is simply left as it is.
TEST(GetImageExtent, SixteenOrThirtyTwoBitCoordinates) {
    Host host;
    host.SetDocument(hostapi::plugInModeRGBColor, 8, 3, 40000, 70000);
    EXPECT_EQ(GetImageExtent(&host.record).height, 32767);
    EXPECT_EQ(GetImageExtent(&host.record).width, 32767);
    host.UseBigDocument(true);
    EXPECT_EQ(GetImageExtent(&host.record).width, 32767);  // present but not switched on
    EnableBigCoordinates(&host.record);
    EXPECT_EQ(GetImageExtent(&host.record).height, 40000);
    EXPECT_EQ(GetImageExtent(&host.record).width, 70000);
    host.big.imageSize32.v = -3;
    EXPECT_EQ(GetImageExtent(&host.record).height, 0);
    host.record.bigDocumentData = nullptr;
    host.record.imageSize.h = -1;
    EXPECT_EQ(GetImageExtent(&host.record).width, 0);
    EXPECT_THROW(GetImageExtent(nullptr), EError);
    EXPECT_NO_THROW(EnableBigCoordinates(&host.record));  // no big document data: nothing to do
    EXPECT_THROW(EnableBigCoordinates(nullptr), EError);
}

// Before EnableBigCoordinates the setters write only the 16-bit rectangles, keeping each value's
// low 16 bits: 70000 becomes 4464, and 41000 reads as -24536 once held in int16_t. Afterwards they
// fill the 32-bit rectangles with the full values.
TEST(RectSetters, LowSixteenBitsOrFullThirtyTwoBits) {
    Host host;
    host.UseBigDocument(true);
    const PlaneRect strip = {70000, 40000, 70001, 41000, 0, 2};
    SetInRect(&host.record, strip);
    SetOutRect(&host.record, strip);
    SetMaskRect(&host.record, strip);
    EXPECT_EQ(host.record.inRect.top, static_cast<int16_t>(70000 & 0xFFFF));
    EXPECT_EQ(host.record.outRect.right, static_cast<int16_t>(41000 & 0xFFFF));
    EXPECT_EQ(host.record.maskRect.left, static_cast<int16_t>(40000 & 0xFFFF));
    // The 32-bit set stays zero until big coordinates are switched on.
    EXPECT_EQ(host.big.inRect32.top, 0);
    EnableBigCoordinates(&host.record);
    SetInRect(&host.record, strip);
    SetOutRect(&host.record, strip);
    SetMaskRect(&host.record, strip);
    EXPECT_EQ(host.big.inRect32.top, 70000);
    EXPECT_EQ(host.big.inRect32.right, 41000);
    EXPECT_EQ(host.big.outRect32.bottom, 70001);
    EXPECT_EQ(host.big.maskRect32.left, 40000);
    EXPECT_THROW(SetInRect(nullptr, strip), EError);
}

// RecordResult answers true only for 0, and it stores a failure only while the word still holds 0.
// So after -20 the later -50 is dropped, and a later success neither clears the word nor reports
// failure. It throws when the context has no record.
TEST(RecordResult, FirstFailureWins) {
    Host host;
    CFilterContext context;
    std::memset(&context, 0, sizeof context);
    int16_t word = 0;
    context.result = &word;
    context.filterRecord = &host.record;
    EXPECT_TRUE(context.RecordResult(0));
    EXPECT_EQ(word, 0);
    EXPECT_FALSE(context.RecordResult(-20));
    EXPECT_FALSE(context.RecordResult(-50));
    EXPECT_TRUE(context.RecordResult(0));
    EXPECT_EQ(word, -20);
    context.filterRecord = nullptr;
    EXPECT_THROW(context.RecordResult(0), EError);
}

// Requests are written in both coordinate sets. ClearRequests zeroes the set in use: the 32-bit
// rectangles while big coordinates are on, and the 16-bit ones once the big data is detached.
TEST(ClearRequests, EveryRectangleZeroInBothCoordinateSets) {
    Host host;
    host.UseBigDocument(true);
    const PlaneRect strip = {5, 6, 7, 8, 0, 2};
    SetStripRequest(&host.record, strip);
    EnableBigCoordinates(&host.record);
    SetStripRequest(&host.record, strip);
    SetMaskRect(&host.record, strip);
    ClearRequests(&host.record);
    EXPECT_EQ(host.big.inRect32.bottom, 0);
    EXPECT_EQ(host.big.outRect32.right, 0);
    EXPECT_EQ(host.big.maskRect32.top, 0);
    host.record.bigDocumentData = nullptr;
    ClearRequests(&host.record);
    EXPECT_EQ(host.record.inRect.bottom, 0);
    EXPECT_EQ(host.record.outRect.right, 0);
}

// A zero-filled context has no record, so Start and ContinueOrFinish throw, as does Prepare given
// no context at all.
TEST(SelectorHandlers, NeedAContextWithItsRecord) {
    CFilterContext context;
    std::memset(&context, 0, sizeof context);
    EXPECT_THROW(Prepare(nullptr), EError);
    EXPECT_THROW(Start(&context), EError);
    EXPECT_THROW(ContinueOrFinish(&context), EError);
}

}  // namespace
