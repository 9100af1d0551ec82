// The exchange image header: building, writing, reading, comparing.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/result_codes.h"
#include "convert/convert_buffer.h"
#include "hostapi/filter_record.h"
#include "convert/exchange_header.h"
#include "tests/support/test_support.h"

using lumivane::EPixelFormat;

namespace {

// Copies the raw file bytes into a string so that tests can compare a whole header, or its prefix,
// with one literal; embedded NUL and high bytes are kept.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// An exchange and a processed image, closed, and no buffer. Files live in
// this program's private temp folder.
class ExchangeImage : public testing::Test {
protected:
    // Prefixes each file name with the running test's name, so that tests using the same short
    // name never share a file. For example, Writes640x480Header with "640x480.ppm" gives the temp
    // folder plus "Writes640x480Header-640x480.ppm".
    std::string PathOf(const std::string& name) {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        return testing_support::PrivateTempFolder() + info->name() + "-" + name;
    }

    // Makes the converter: the export buffer of a document format.
    void UseExportConverter(EPixelFormat document) {
        // The unique_ptr takes ownership of the converter that CreateExportBuffer returns. Setting
        // up the next converter frees the previous one.
        converter.reset(CreateExportBuffer(document));
        // A failing ASSERT here returns only from this helper. Gtest still records the failure
        // against the test.
        ASSERT_NE(converter, nullptr);
        ASSERT_TRUE(converter->Initialize());
    }

    std::string OpenExchange(const std::string& name) {
        const std::string path = PathOf(name);
        // EXPECT rather than ASSERT, so the path is returned even when the open fails. The write
        // tests rely on this open accepting writes, unlike the (false, false) open used for the
        // processed image.
        EXPECT_TRUE(exchange.Open(path, true, true));
        return path;
    }

    // Writes a processed image with the given bytes and opens it for reading.
    void OpenProcessed(const std::string& name, const std::string& bytes) {
        const std::string path = PathOf(name);
        ASSERT_TRUE(testing_support::WriteFileText(path, bytes));
        ASSERT_TRUE(processed.Open(path, false, false));
    }

    // The next byte of the processed image, or -1 at its end.
    int NextByte() {
        unsigned char byte = 0;
        // The byte is widened to int as 0..255, so the -1 returned at the end of the stream cannot
        // be mistaken for a real byte.
        return processed.Read(&byte, 1) ? byte : -1;
    }

    // Converts one strip with the converter and appends it.
    void WriteStrip(const void* samples, uint32_t bytes, uint32_t pixels) {
        // The three calls must come in this order. Source samples are set, then converted, then
        // the converted bytes are fetched.
        IConvertBuffer* buffer = converter.get();
        // `bytes` is the size of the source strip and `pixels` its pixel count. For example, 3
        // RGB16 pixels take 18 bytes.
        ASSERT_TRUE(buffer->SetSourcePixels(samples, bytes, pixels));
        ASSERT_TRUE(buffer->Convert(pixels));
        void* data = nullptr;
        uint32_t count = 0;
        // `count` receives the converted size in bytes, which is what Write is given.
        ASSERT_TRUE(buffer->GetTargetPixels(&data, &count, pixels));
        ASSERT_TRUE(exchange.Write(data, static_cast<int>(count)));
    }

    // The stream the tests write an exchange image into.
    CFileStream exchange;
    // The stream the tests read a prepared file back from.
    CFileStream processed;
    std::unique_ptr<IConvertBuffer> converter;
};

// ---------------------------------------------------------------------------
// MakeImageHeader and SameImageHeader

TEST(ImageHeader, MakeImageHeaderTable) {
    struct Row {
        EPixelFormat format;
        const char* magic;
        int32_t maxValue;
    };
    // Both 8-bit and 16-bit formats give "P6", and float formats give "PF" with -1. Formats
    // outside the enum (7, -1) and None give an empty magic.
    const Row table[] = {{EPixelFormat::RGB8, "P6", 255},   {EPixelFormat::Gray8, "P6", 255}, {EPixelFormat::RGB16, "P6", 65535}, {EPixelFormat::Gray16, "P6", 65535},
                         {EPixelFormat::RGB32, "PF", -1},   {EPixelFormat::Gray32, "PF", -1}, {EPixelFormat::None, "", 0},        {static_cast<EPixelFormat>(7), "", 0},
                         {static_cast<EPixelFormat>(-1), "", 0}};
    for (const Row& row : table) {
        // The arguments are height then width, so 480, 640 is 640 wide and 480 high.
        const CImageHeader header = MakeImageHeader(row.format, 480, 640);
        EXPECT_EQ(header.magic, row.magic) << static_cast<int>(row.format);
        EXPECT_EQ(header.maxValue, row.maxValue) << static_cast<int>(row.format);
        // An empty magic marks the reset header. Every other field is then zero as well.
        if (header.magic.empty()) {
            // An unknown format gives a reset header.
            EXPECT_EQ(header.width, 0u);
            EXPECT_EQ(header.height, 0u);
        } else {
            EXPECT_EQ(header.width, 640u);
            EXPECT_EQ(header.height, 480u);
        }
    }
}

TEST(ImageHeader, SameImageHeaderComparesEveryField) {
    // RGB16, 2 high and 3 wide, as the reference. The comments below name the field that differs
    // in each case.
    const CImageHeader base = MakeImageHeader(EPixelFormat::RGB16, 2, 3);
    // Gray16 gives the same magic and maximum as RGB16. The header keeps no trace of gray versus
    // colour, so the two compare equal.
    EXPECT_TRUE(SameImageHeader(base, MakeImageHeader(EPixelFormat::Gray16, 2, 3)));
    EXPECT_FALSE(SameImageHeader(base, MakeImageHeader(EPixelFormat::RGB8, 2, 3)));   // maxValue
    EXPECT_FALSE(SameImageHeader(base, MakeImageHeader(EPixelFormat::RGB32, 2, 3)));  // magic, maxValue
    EXPECT_FALSE(SameImageHeader(base, MakeImageHeader(EPixelFormat::RGB16, 3, 3)));  // height
    EXPECT_FALSE(SameImageHeader(base, MakeImageHeader(EPixelFormat::RGB16, 2, 4)));  // width
    CImageHeader other = base;
    other.magic = "P5";
    EXPECT_FALSE(SameImageHeader(base, other));
    // A three-byte string whose first two bytes are "P6". Comparison goes by length as well as
    // content.
    other.magic = std::string("P6\0", 3);  // equal bytes, different length
    EXPECT_FALSE(SameImageHeader(base, other));
    other.magic = "P6\r";
    EXPECT_FALSE(SameImageHeader(base, other));
    other.magic = "p6";
    EXPECT_FALSE(SameImageHeader(base, other));
    // A default-constructed header has the same fields as MakeImageHeader(None, ...), so the two
    // compare equal.
    CImageHeader reset;
    EXPECT_TRUE(SameImageHeader(reset, MakeImageHeader(EPixelFormat::None, 5, 5)));
}

// ---------------------------------------------------------------------------
// WriteImageHeader

TEST_F(ExchangeImage, Writes16BitDocumentHeaderAndRaster) {
    UseExportConverter(EPixelFormat::RGB16);
    const std::string path = OpenExchange("3x2.ppm");
    // GetTargetHeader(2, 3) takes height then width, which gives "3\n2" in the file.
    ASSERT_EQ(WriteImageHeader(exchange, converter->GetTargetHeader(2, 3)), 0);
    const unsigned short rows[2][9] = {{0, 1, 2, 16384, 16385, 32767, 32768, 100, 200},
                                       {3, 4, 5, 6, 7, 8, 9, 10, 11}};
    WriteStrip(rows[0], sizeof rows[0], 3);
    WriteStrip(rows[1], sizeof rows[1], 3);
    ASSERT_TRUE(exchange.Close());

    const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(path);
    const std::string header = "P6\n3\n2\n65535\n";
    // 2 rows × 3 pixels × 3 samples × 2 bytes = 36 raster bytes after the header.
    ASSERT_EQ(bytes.size(), header.size() + 36);
    EXPECT_EQ(Text(bytes).substr(0, header.size()), header);
    size_t at = header.size();
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 9; ++i) {
            const unsigned v = rows[r][i];
            // The 16-bit export maps v to 2v−1, and 0 stays 0. For example, 1 gives 1, 2 gives 3,
            // 32767 gives 65533, and 32768 gives 65535.
            const unsigned expected = v == 0 ? 0 : 2 * v - 1;
            // Each sample is written high byte first.
            EXPECT_EQ(bytes[at], expected >> 8) << r << " " << i;
            EXPECT_EQ(bytes[at + 1], expected & 0xFF) << r << " " << i;
            at += 2;
        }
    // 16384 -> 32767: 0x7F then 0xFF.
    EXPECT_EQ(bytes[header.size() + 6], 0x7F);
    // 16384 is the fourth sample of row 0, so its two bytes sit at offsets 6 and 7 after the
    // header.
    EXPECT_EQ(bytes[header.size() + 7], 0xFF);
}

TEST_F(ExchangeImage, Writes640x480Header) {
    UseExportConverter(EPixelFormat::RGB8);
    const std::string path = OpenExchange("640x480.ppm");
    // The RGB8 document's exchange header declares 65535, not the 255 that MakeImageHeader(RGB8)
    // gives. The converter's target header differs from it.
    ASSERT_EQ(WriteImageHeader(exchange, converter->GetTargetHeader(480, 640)), 0);
    ASSERT_TRUE(exchange.Close());
    EXPECT_EQ(Text(testing_support::ReadFileBytes(path)), "P6\n640\n480\n65535\n");
}

TEST_F(ExchangeImage, Gray32DocumentGivesPfWithRepeatedFloats) {
    UseExportConverter(EPixelFormat::Gray32);
    const std::string path = OpenExchange("gray32.pfm");
    // The float header is "PF" with -1 as its last line.
    ASSERT_EQ(WriteImageHeader(exchange, converter->GetTargetHeader(2, 3)), 0);
    const float rows[2][3] = {{0.0f, 0.5f, 1.0f}, {-0.25f, 3.0f, 0.125f}};
    WriteStrip(rows[0], sizeof rows[0], 3);
    WriteStrip(rows[1], sizeof rows[1], 3);
    ASSERT_TRUE(exchange.Close());

    const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(path);
    const std::string header = "PF\n3\n2\n-1\n";
    // 6 gray pixels × 3 repeated components × 4 bytes = 72 raster bytes.
    ASSERT_EQ(bytes.size(), header.size() + 72);
    EXPECT_EQ(Text(bytes).substr(0, header.size()), header);
    size_t at = header.size();
    for (int r = 0; r < 2; ++r)
        for (int p = 0; p < 3; ++p)
            for (int c = 0; c < 3; ++c) {
                float value;
                // memcpy reads the bytes in host order. The two byte checks below pin the order in
                // the file to least significant first.
                std::memcpy(&value, &bytes[at], 4);
                EXPECT_EQ(value, rows[r][p]);
                at += 4;
            }
    // 0.5f = 0x3F000000, least significant byte first (second pixel of row 0).
    EXPECT_EQ(bytes[header.size() + 12], 0x00);
    // Offset 12 is the first byte of pixel 1 (3 floats × 4 bytes in). Offset 15 is its last byte.
    EXPECT_EQ(bytes[header.size() + 15], 0x3F);
}

TEST_F(ExchangeImage, LineLongerThan31CharactersGives50) {
    UseExportConverter(EPixelFormat::RGB16);
    const std::string path = OpenExchange("long.ppm");
    CImageHeader header = MakeImageHeader(EPixelFormat::RGB16, 2, 3);
    header.magic = std::string(32, 'M');
    // A 32-character line is refused with kGeneralFailure.
    EXPECT_EQ(WriteImageHeader(exchange, header), result::kGeneralFailure);
    header.magic = std::string(100, 'M');
    EXPECT_EQ(WriteImageHeader(exchange, header), result::kGeneralFailure);
    ASSERT_TRUE(exchange.Close());
    // A refused header leaves the file empty, so no earlier field of the header was written before
    // the refusal.
    EXPECT_TRUE(testing_support::ReadFileBytes(path).empty());
}

TEST_F(ExchangeImage, LineOf31CharactersIsWritten) {
    UseExportConverter(EPixelFormat::RGB16);
    const std::string path = OpenExchange("long31.ppm");
    CImageHeader header = MakeImageHeader(EPixelFormat::RGB16, 2, 3);
    header.magic = std::string(31, 'M');
    // 31 characters plus the line feed is the longest line accepted.
    EXPECT_EQ(WriteImageHeader(exchange, header), 0);
    ASSERT_TRUE(exchange.Close());
    EXPECT_EQ(Text(testing_support::ReadFileBytes(path)), std::string(31, 'M') + "\n3\n2\n65535\n");
}

TEST_F(ExchangeImage, NumbersAreSignedDecimal) {
    UseExportConverter(EPixelFormat::RGB16);
    const std::string path = OpenExchange("numbers.ppm");
    CImageHeader header;
    header.magic = "";
    // 4294967295 is written as -1, so width is printed as a signed 32-bit number.
    header.width = 4294967295u;  // written as a signed number
    header.height = 2000000;
    // The most negative int32 is written in full. The empty magic still gives its own empty first
    // line.
    header.maxValue = INT32_MIN;
    EXPECT_EQ(WriteImageHeader(exchange, header), 0);
    ASSERT_TRUE(exchange.Close());
    EXPECT_EQ(Text(testing_support::ReadFileBytes(path)), "\n-1\n2000000\n-2147483648\n");
}

TEST_F(ExchangeImage, FailedWriteGives20) {
    UseExportConverter(EPixelFormat::RGB16);
    const std::string path = PathOf("readonly.ppm");
    ASSERT_TRUE(testing_support::WriteFileText(path, ""));
    // A descriptor opened for reading only: every write fails.
    ASSERT_TRUE(exchange.Open(path, false, false));
    // A write error gives kWriteFailed, which is distinct from the kGeneralFailure returned for an
    // over-long line.
    EXPECT_EQ(WriteImageHeader(exchange, MakeImageHeader(EPixelFormat::RGB16, 2, 3)), result::kWriteFailed);
}

TEST_F(ExchangeImage, WriteToClosedStreamThrows) {
    UseExportConverter(EPixelFormat::RGB16);
    // A stream that was never opened makes the writer throw EError instead of returning a result
    // code.
    EXPECT_THROW(WriteImageHeader(exchange, MakeImageHeader(EPixelFormat::RGB16, 2, 3)), EError);
}

// ---------------------------------------------------------------------------
// ReadImageHeader

TEST_F(ExchangeImage, ReadsWhatWasWritten) {
    UseExportConverter(EPixelFormat::RGB32);
    const std::string path = OpenExchange("roundtrip.pfm");
    const CImageHeader written = converter->GetTargetHeader(480, 640);
    ASSERT_EQ(WriteImageHeader(exchange, written), 0);
    // Bytes after the header stand in for the raster. They must still be there, unread, once the
    // header has been parsed.
    ASSERT_TRUE(exchange.Write("RASTER", 6));
    ASSERT_TRUE(exchange.Close());
    ASSERT_TRUE(processed.Open(path, false, false));
    CImageHeader read;
    ASSERT_EQ(ReadImageHeader(processed, read), 0);
    EXPECT_TRUE(SameImageHeader(read, written));
    // -1 reads back as a signed value, not as 4294967295.
    EXPECT_EQ(read.maxValue, -1);
    // The reader consumes exactly up to and including the fourth delimiter, and no further.
    EXPECT_EQ(NextByte(), 'R');  // positioned just after the fourth line feed
}

TEST_F(ExchangeImage, ReadsLineFeedHeader) {
    // The raster is split from the header literal so that \x12 and \x34 stay separate bytes.
    OpenProcessed("lf.ppm", std::string("P6\n3\n2\n65535\n") + "\x12\x34");
    CImageHeader header;
    ASSERT_EQ(ReadImageHeader(processed, header), 0);
    EXPECT_EQ(header.magic, "P6");
    EXPECT_EQ(header.width, 3u);
    EXPECT_EQ(header.height, 2u);
    EXPECT_EQ(header.maxValue, 65535);
    EXPECT_TRUE(SameImageHeader(header, MakeImageHeader(EPixelFormat::RGB16, 2, 3)));
    EXPECT_EQ(NextByte(), 0x12);
}

TEST_F(ExchangeImage, SpaceAndLineFeedAreInterchangeable) {
    // Spaces delimit tokens just as line feeds do. The trailing "XYZ" is left for the raster.
    OpenProcessed("spaces.ppm", "P6 3 2 65535 XYZ");
    CImageHeader header;
    ASSERT_EQ(ReadImageHeader(processed, header), 0);
    EXPECT_TRUE(SameImageHeader(header, MakeImageHeader(EPixelFormat::RGB16, 2, 3)));
    EXPECT_EQ(NextByte(), 'X');
    processed.Close();

    // A mix of both delimiters within one header also parses.
    OpenProcessed("mixed.ppm", "P6\n3 2\n65535 Q");
    ASSERT_EQ(ReadImageHeader(processed, header), 0);
    EXPECT_TRUE(SameImageHeader(header, MakeImageHeader(EPixelFormat::RGB16, 2, 3)));
    EXPECT_EQ(NextByte(), 'Q');
}

TEST_F(ExchangeImage, CarriageReturnBelongsToTheToken) {
    // Only space and line feed end a token, so the carriage return stays in each token.
    OpenProcessed("crlf.ppm", "P6\r\n3\r\n2\r\n65535\r\n");
    CImageHeader header;
    ASSERT_EQ(ReadImageHeader(processed, header), 0);
    // The magic keeps its "\r", which is why the comparison below fails although every number
    // parsed.
    EXPECT_EQ(header.magic, "P6\r");
    EXPECT_EQ(header.width, 3u);  // strtol stops at the carriage return
    EXPECT_EQ(header.height, 2u);
    EXPECT_EQ(header.maxValue, 65535);
    EXPECT_FALSE(SameImageHeader(header, MakeImageHeader(EPixelFormat::RGB16, 2, 3)));
}

TEST_F(ExchangeImage, TabBelongsToTheToken) {
    // A tab does not end a token, so "P6\t3" becomes the magic and every later field shifts by
    // one.
    OpenProcessed("tab.ppm", "P6\t3\n2\n1\n65535\n");
    CImageHeader header;
    ASSERT_EQ(ReadImageHeader(processed, header), 0);
    EXPECT_EQ(header.magic, "P6\t3");
    EXPECT_EQ(header.width, 2u);
    EXPECT_EQ(header.height, 1u);
    EXPECT_EQ(header.maxValue, 65535);
}

TEST_F(ExchangeImage, CommentLineIsRefusedByComparison) {
    // Comment lines get no special treatment. "#", "made" and "by" fill the three number fields
    // and parse as 0, and the rest of the file is not read.
    OpenProcessed("comment.ppm", "P6\n# made by hand\n3\n2\n65535\n");
    CImageHeader header;
    ASSERT_EQ(ReadImageHeader(processed, header), 0);
    EXPECT_EQ(header.magic, "P6");
    EXPECT_EQ(header.width, 0u);   // "#"
    EXPECT_EQ(header.height, 0u);  // "made"
    EXPECT_EQ(header.maxValue, 0); // "by"
    EXPECT_FALSE(SameImageHeader(header, MakeImageHeader(EPixelFormat::RGB16, 2, 3)));
    processed.Close();

    // A leading comment puts "#" in the magic, so the header matches nothing.
    OpenProcessed("comment-first.ppm", "# comment\nP6\n3\n2\n65535\n");
    ASSERT_EQ(ReadImageHeader(processed, header), 0);
    EXPECT_EQ(header.magic, "#");
    EXPECT_FALSE(SameImageHeader(header, MakeImageHeader(EPixelFormat::RGB16, 2, 3)));
}

TEST_F(ExchangeImage, NegativeWidthReadsAsZero) {
    // Negative width and height come out as 0, while the maximum value keeps its sign.
    OpenProcessed("negative.ppm", "P6\n-5\n-2\n-7\n");
    CImageHeader header;
    ASSERT_EQ(ReadImageHeader(processed, header), 0);
    EXPECT_EQ(header.width, 0u);
    EXPECT_EQ(header.height, 0u);
    EXPECT_EQ(header.maxValue, -7);  // keeps its sign
    EXPECT_FALSE(SameImageHeader(header, MakeImageHeader(EPixelFormat::RGB16, 2, 5)));
}

TEST_F(ExchangeImage, PfHeaderKeepsMinusOne) {
    OpenProcessed("pf.pfm", "PF\n3\n2\n-1\n");
    CImageHeader header;
    ASSERT_EQ(ReadImageHeader(processed, header), 0);
    EXPECT_EQ(header.maxValue, -1);
    EXPECT_TRUE(SameImageHeader(header, MakeImageHeader(EPixelFormat::Gray32, 2, 3)));
}

TEST_F(ExchangeImage, NumbersAreBase10AndStopAtTheFirstNonDigit) {
    // The numbers are parsed as base 10, and parsing stops at the first non-digit. So "010" gives
    // 10, "0x10" gives 0, and "+12abc" gives 12.
    OpenProcessed("base.ppm", "P6\n010\n0x10\n+12abc\n");
    CImageHeader header;
    ASSERT_EQ(ReadImageHeader(processed, header), 0);
    EXPECT_EQ(header.width, 10u);   // not octal
    EXPECT_EQ(header.height, 0u);   // not hexadecimal
    EXPECT_EQ(header.maxValue, 12);
}

TEST_F(ExchangeImage, OutOfRangeNumbersSaturateAt32Bits) {
    // Values out of range saturate. The width stops at 2147483647 (INT32_MAX, not UINT32_MAX), a
    // huge negative height gives 0, and the maximum value gives INT32_MAX.
    OpenProcessed("huge.ppm", "P6\n99999999999\n-99999999999\n99999999999\n");
    CImageHeader header;
    ASSERT_EQ(ReadImageHeader(processed, header), 0);
    EXPECT_EQ(header.width, 2147483647u);
    EXPECT_EQ(header.height, 0u);
    EXPECT_EQ(header.maxValue, INT32_MAX);
}

TEST_F(ExchangeImage, TwoDelimitersInARowGiveAnEmptyToken) {
    // Two line feeds in a row give an empty width token, which parses as 0. Height and maximum
    // then take 3 and 2, and the read still succeeds.
    OpenProcessed("empty-token.ppm", "P6\n\n3\n2\n");
    CImageHeader header;
    ASSERT_EQ(ReadImageHeader(processed, header), 0);
    EXPECT_EQ(header.magic, "P6");
    EXPECT_EQ(header.width, 0u);
    EXPECT_EQ(header.height, 3u);
    EXPECT_EQ(header.maxValue, 2);
}

// Width, height and the maximum value of a "P6" file are plain decimal
// digits; anything else in one of them makes the header match none. The
// "PF" scale keeps its sign and is read as a number.
TEST_F(ExchangeImage, NumberTokensMustBeDigitsOnly) {
    struct Row {
        const char* header;
        EPixelFormat format;  // of the 3 x 2 document the header is compared with
        bool valid;
        bool matches;
    };
    const Row table[] = {
        {"P6\n3\n2\n65535\n", EPixelFormat::RGB16, true, true},
        {"P6\n03\n002\n065535\n", EPixelFormat::RGB16, true, true},  // leading zeros are digits
        {"P6 3 2 65535 ", EPixelFormat::RGB16, true, true},
        {"PF\n3\n2\n-1\n", EPixelFormat::RGB32, true, true},
        {"PF\n3\n2\n-1abc\n", EPixelFormat::RGB32, true, true},  // the scale is read as a number, as ever
        {"PF\n3\n2\n-01\n", EPixelFormat::Gray32, true, true},
        {"P6\n3\n2\n6553 5\n", EPixelFormat::RGB16, true, false},  // a blank ends the token: 6553
        {"P6\n3abc\n2\n65535\n", EPixelFormat::RGB16, false, false},
        {"P6\n+3\n2\n65535\n", EPixelFormat::RGB16, false, false},
        {"P6\n0x3\n2\n65535\n", EPixelFormat::RGB16, false, false},
        {"P6\n3\n2\n65535x\n", EPixelFormat::RGB16, false, false},
        {"P6\n3\n2\n+65535\n", EPixelFormat::RGB16, false, false},
        {"P6\n\n3\n2\n65535\n", EPixelFormat::RGB16, false, false},  // empty width token
        {"P6\n3\n 2\n65535\n", EPixelFormat::RGB16, false, false},    // empty height token
        {"P6\n3\n\t2\n65535\n", EPixelFormat::RGB16, false, false},
        {"P6\n-5\n2\n65535\n", EPixelFormat::RGB16, false, false},
        {"P6\n3\n-2\n65535\n", EPixelFormat::RGB16, false, false},
        {"P6\n3\n2\n-1\n", EPixelFormat::RGB16, false, false},
        {"P6\n3\r\n2\n65535\n", EPixelFormat::RGB16, false, false},
        {"P6\n3\n2\n65535\r\n", EPixelFormat::RGB16, false, false},
        {"PF\n3x\n2\n-1\n", EPixelFormat::RGB32, false, false},  // the size of a float file is digits only too
        {"PF\n3\n+2\n-1\n", EPixelFormat::Gray32, false, false},
    };
    int n = 0;
    for (const Row& row : table) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.header)));
        // The row counter keeps each row's file name unique within this test.
        OpenProcessed("digits" + std::to_string(n++) + ".ppm", row.header);
        CImageHeader header;
        // Every row reads successfully. Validity is reported only through numbersValid, never
        // through the result code.
        ASSERT_EQ(ReadImageHeader(processed, header), 0);
        EXPECT_EQ(header.numbersValid, row.valid);
        // A header only matches when numbersValid is true, so every row with valid false also has
        // matches false.
        EXPECT_EQ(SameImageHeader(header, MakeImageHeader(row.format, 2, 3)), row.matches);
        processed.Close();
    }
}

// The digit rule looks at every byte before the delimiter, also past a NUL.
TEST_F(ExchangeImage, NulInsideANumberTokenIsNotADigit) {
    OpenProcessed("nul.ppm", std::string("P6\n3") + '\0' + "x\n2\n65535\n");
    CImageHeader header;
    ASSERT_EQ(ReadImageHeader(processed, header), 0);
    // Parsing stops at the NUL and still yields 3. The digit check is what catches the "x" beyond
    // it.
    EXPECT_EQ(header.width, 3u);
    EXPECT_FALSE(header.numbersValid);
    EXPECT_FALSE(SameImageHeader(header, MakeImageHeader(EPixelFormat::RGB16, 2, 3)));
}

// A header with a non-digit token matches no header, itself included.
TEST(ImageHeader, InvalidNumbersNeverCompareEqual) {
    CImageHeader invalid = MakeImageHeader(EPixelFormat::RGB16, 2, 3);
    invalid.numbersValid = false;
    EXPECT_FALSE(SameImageHeader(invalid, MakeImageHeader(EPixelFormat::RGB16, 2, 3)));
    EXPECT_FALSE(SameImageHeader(MakeImageHeader(EPixelFormat::RGB16, 2, 3), invalid));
    EXPECT_FALSE(SameImageHeader(invalid, invalid));
    EXPECT_TRUE(MakeImageHeader(EPixelFormat::RGB16, 2, 3).numbersValid);
    CImageHeader reset = invalid;
    // Reset sets numbersValid back to true along with the other fields.
    reset.Reset();
    EXPECT_TRUE(reset.numbersValid);
}

TEST_F(ExchangeImage, TokenOf32CharactersIsAccepted) {
    // A 32-character token plus its delimiter is the longest accepted.
    const std::string magic(32, 'A');
    OpenProcessed("token32.ppm", magic + "\n3\n2\n65535\n");
    CImageHeader header;
    ASSERT_EQ(ReadImageHeader(processed, header), 0);
    EXPECT_EQ(header.magic, magic);
    EXPECT_EQ(header.width, 3u);
}

TEST_F(ExchangeImage, TokenWithout33ByteDelimiterGives50) {
    // 33 bytes without a delimiter is a failure.
    OpenProcessed("token33.ppm", std::string(33, 'A') + "\n3\n2\n65535\n");
    CImageHeader header;
    // Fields set before the call show that the reader resets the header before reading.
    header.magic = "old";
    header.width = 9;
    EXPECT_EQ(ReadImageHeader(processed, header), result::kGeneralFailure);
    EXPECT_TRUE(header.magic.empty());  // reset at the start
    EXPECT_EQ(header.width, 0u);
    // Exactly 33 bytes were taken: the delimiter comes next.
    EXPECT_EQ(NextByte(), '\n');
}

TEST_F(ExchangeImage, LongNumberTokenGives50) {
    // The 40-digit number token fails the same way as a long magic.
    OpenProcessed("longnumber.ppm", "P6\n" + std::string(40, '1') + "\n2\n65535\n");
    CImageHeader header;
    EXPECT_EQ(ReadImageHeader(processed, header), result::kGeneralFailure);
    EXPECT_EQ(header.magic, "P6");  // fields read before the failure stay
}

TEST_F(ExchangeImage, EndOfFileGives50) {
    CImageHeader header;
    OpenProcessed("empty.ppm", "");
    // An empty file fails on its first token.
    EXPECT_EQ(ReadImageHeader(processed, header), result::kGeneralFailure);
    processed.Close();

    // The last token has no delimiter, so reaching the end of the file fails the read.
    OpenProcessed("truncated.ppm", "P6\n3\n2\n65535");  // no final delimiter
    EXPECT_EQ(ReadImageHeader(processed, header), result::kGeneralFailure);
    EXPECT_EQ(header.magic, "P6");
    EXPECT_EQ(header.width, 3u);
    EXPECT_EQ(header.height, 2u);
    // The maximum value stays at its reset 0, while the fields read earlier keep their values.
    EXPECT_EQ(header.maxValue, 0);
}

TEST_F(ExchangeImage, ReadFromClosedStreamThrows) {
    CImageHeader header;
    // Reading from a stream that was never opened throws EError.
    EXPECT_THROW(ReadImageHeader(processed, header), EError);
}

TEST_F(ExchangeImage, ExtraBytesAfterTheHeaderAreNotRead) {
    // Bytes after the header, including printable text, are left for the raster reader.
    OpenProcessed("extra.ppm", "P6\n1\n1\n65535\n\x01\x02\x03\x04\x05\x06TRAILING GARBAGE\n");
    CImageHeader header;
    ASSERT_EQ(ReadImageHeader(processed, header), 0);
    EXPECT_TRUE(SameImageHeader(header, MakeImageHeader(EPixelFormat::RGB16, 1, 1)));
    // The first raster byte is still next, so the reader took nothing past the fourth delimiter.
    EXPECT_EQ(NextByte(), 0x01);
}

}  // namespace
