#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/error.h"
#include "common/result_codes.h"
#include "convert/convert_buffer.h"
#include "hostapi/host_constants.h"
#include "plugin/filter_context.h"
#include "tests/plugin/fake_host.h"

using fake_host::Host;

namespace {

struct FormatCase {
    int16_t mode;
    int16_t planes;
    int32_t depth;
    EPixelFormat expected;
};

TEST(GetPixelFormat, ModeDecidesRgbOrGrayAndDepthDecidesWidth) {
    const FormatCase cases[] = {
        {hostapi::plugInModeRGBColor, 3, 8, RGB8},       {hostapi::plugInModeRGBColor, 3, 16, RGB16},
        {hostapi::plugInModeRGB48, 3, 16, RGB16},        {hostapi::plugInModeRGB96, 3, 32, RGB32},
        {hostapi::plugInModeRGB48, 4, 8, RGB8},          {hostapi::plugInModeRGB48, 2, 16, None},
        {hostapi::plugInModeRGBColor, 3, 1, None},       {hostapi::plugInModeGrayScale, 1, 8, Gray8},
        {hostapi::plugInModeGray16, 1, 16, Gray16},      {hostapi::plugInModeGray32, 2, 32, Gray32},
        {hostapi::plugInModeGrayScale, 3, 32, Gray32},   {hostapi::plugInModeGrayScale, 0, 8, None},
        {hostapi::plugInModeCMYKColor, 4, 8, None},      {hostapi::plugInModeLab48, 3, 16, None},
        {hostapi::plugInModeIndexedColor, 1, 8, None},   {hostapi::plugInModeMultichannel, 3, 8, None},
    };
    for (const FormatCase& c : cases) {
        Host host;
        host.SetDocument(c.mode, c.depth, c.planes, 1, 1);
        EXPECT_EQ(GetPixelFormat(&host.record), c.expected) << c.mode << "/" << c.planes << "/" << c.depth;
    }
    EXPECT_THROW(GetPixelFormat(nullptr), EError);
}

// The sample class stands for how a document travels: checked against what
// its export really produces (the host sample width the export buffer takes,
// the exchange header it writes) and the exchange image's file name.
TEST(GetSampleClass, AgreesWithWhatTheExportProduces) {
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
    for (const Row& row : table) {
        SCOPED_TRACE(testing::Message() << row.mode << "/" << row.depth << "/" << row.planes);
        Host host;
        host.SetDocument(row.mode, row.depth, row.planes, 2, 3);
        const EPixelFormat format = GetPixelFormat(&host.record);
        const int sampleClass = GetSampleClass(format);
        CFilterContext context;
        std::memset(&context, 0, sizeof context);
        context.filterRecord = &host.record;
        std::string name;
        const bool named = context.GetExchangeImageName(name);
        std::unique_ptr<IConvertBuffer> exporter(CreateExportBuffer(format));
        if (!row.supported) {
            EXPECT_EQ(sampleClass, 0);
            EXPECT_EQ(exporter, nullptr);
            EXPECT_FALSE(named);
            continue;
        }
        ASSERT_NE(exporter, nullptr);
        ASSERT_TRUE(exporter->Initialize());
        ASSERT_TRUE(named);
        // Classes 1, 2 and 3 stand for host samples of 1, 2 and 4 bytes, the
        // document's depth.
        const uint32_t sampleBytes = exporter->GetSourcePixelSize() / exporter->GetSourceChannels();
        EXPECT_EQ(sampleBytes, static_cast<uint32_t>(row.depth / 8));
        ASSERT_GE(sampleClass, 1);
        ASSERT_LE(sampleClass, 3);
        EXPECT_EQ(1u << (sampleClass - 1), sampleBytes);
        // Float samples travel in "PF" files named .pfm, the others in "P6"
        // files named .ppm.
        const std::string magic = exporter->GetTargetHeader(2, 3).magic;
        const std::string extension = name.substr(name.find_last_of('.') + 1);
        EXPECT_EQ(magic, sampleClass == 3 ? "PF" : "P6");
        EXPECT_EQ(extension, magic == "PF" ? "pfm" : "ppm");
    }
    EXPECT_EQ(GetSampleClass(None), 0);
}

TEST(GetImageSize, SixteenOrThirtyTwoBitCoordinates) {
    Host host;
    host.SetDocument(hostapi::plugInModeRGBColor, 8, 3, 40000, 70000);
    int32_t height = 0, width = 0;
    GetImageSize(&host.record, height, width);
    EXPECT_EQ(height, 32767);
    EXPECT_EQ(width, 32767);
    host.UseBigDocument(true);
    GetImageSize(&host.record, height, width);  // present but not switched on
    EXPECT_EQ(width, 32767);
    EnableBigCoordinates(&host.record);
    GetImageSize(&host.record, height, width);
    EXPECT_EQ(height, 40000);
    EXPECT_EQ(width, 70000);
    host.big.imageSize32.v = -3;
    GetImageSize(&host.record, height, width);
    EXPECT_EQ(height, 0);
    host.record.bigDocumentData = nullptr;
    host.record.imageSize.h = -1;
    GetImageSize(&host.record, height, width);
    EXPECT_EQ(width, 0);
    EXPECT_THROW(GetImageSize(nullptr, height, width), EError);
    EXPECT_NO_THROW(EnableBigCoordinates(&host.record));  // no big document data: nothing to do
    EXPECT_THROW(EnableBigCoordinates(nullptr), EError);
}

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

TEST(ClearRequests, WithoutContextReportsFailureWithoutThrowing) {
    EXPECT_EQ(ClearRequests(nullptr), result::kGeneralFailure);
    CFilterContext context;
    std::memset(&context, 0, sizeof context);
    EXPECT_EQ(ClearRequests(&context), result::kGeneralFailure);
    EXPECT_THROW(Prepare(nullptr), EError);
    EXPECT_THROW(Start(&context), EError);
    EXPECT_THROW(ContinueOrFinish(&context), EError);
}

TEST(InitializeContext, ClosedFilesNoConverterEmptyPaths) {
    CFilterContext context;
    std::memset(&context, 0xCD, sizeof context);
    InitializeContext(&context);
    EXPECT_EQ(context.pluginKind, kPluginFilter);
    EXPECT_EQ(context.exchangeFile.fd, -1);
    EXPECT_EQ(context.processedFile.fd, -1);
    EXPECT_EQ(context.converter, nullptr);
    for (int i = 0; i < kPathSize; ++i) {
        ASSERT_EQ(context.exchangeImagePath[i], 0);
        ASSERT_EQ(context.processedImagePath[i], 0);
        ASSERT_EQ(context.jobFilePath[i], 0);
    }
}

}  // namespace
