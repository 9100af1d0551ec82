/*
 * Tests of CXmlWriter's file output. A file holds a declaration and then one CRLF-ended line per
 * tag, with text and integers written verbatim. Nothing reaches the file until Write, and each
 * Write appends the whole buffered document again. Open fails on a folder, a missing parent
 * folder, a read-only file or a locked file. Null names throw EError. The fixture deletes
 * writer.xml before and after every test.
 */
#include <gtest/gtest.h>

#include <climits>

#include "common/error.h"
#include "tests/support/test_support.h"
#include "tests/support/writer_barrier.h"
#include "tests/workspace/workspace_fixture.h"
#include "workspace/xml_writer.h"

using testing_support::PrivateTempFolder;
using testing_support::ReadFileBytes;

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\"?>\r\n";

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

class XmlWriterTest : public testing::Test {
protected:
    std::string path = PrivateTempFolder() + "writer.xml";
    void SetUp() override {
        // The read-only flag must be cleared first, because DeleteFileA fails on a read-only file
        // and one test leaves writer.xml that way.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
    // Reusing SetUp means a failed test leaves no file behind, read-only or not.
    void TearDown() override { SetUp(); }
};

TEST_F(XmlWriterTest, FiveLineExample) {
    CXmlWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str()));
    // The true flag puts a line break after the opening tag, so the children get lines of their
    // own. With false, as in NothingIsEscaped, the output is "<Empty></Empty>" on a single line.
    // Nested lines are not indented.
    writer.OpenElement("General", true);
    writer.AddElement("SourceApplication", "Photoshop");
    writer.AddElement("ImageCount", 1);
    writer.CloseElement("General");
    EXPECT_TRUE(writer.Write());
    writer.Close();
    EXPECT_EQ(ReadText(path),
              "<?xml version=\"1.0\"?>\r\n"
              "<General>\r\n"
              "<SourceApplication>Photoshop</SourceApplication>\r\n"
              "<ImageCount>1</ImageCount>\r\n"
              "</General>\r\n");
}

TEST_F(XmlWriterTest, NothingIsEscaped) {
    CXmlWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str()));
    writer.AddElement("Path", "C:\\a&b<c>\"d'");
    writer.OpenElement("Empty", false);
    writer.CloseElement("Empty");
    ASSERT_TRUE(writer.Write());
    writer.Close();
    // The characters &, <, >, both quotes and the backslash all reach the file unchanged.
    EXPECT_EQ(ReadText(path), std::string(kDeclaration) + "<Path>C:\\a&b<c>\"d'</Path>\r\n<Empty></Empty>\r\n");
}

TEST_F(XmlWriterTest, OpenThenCloseLeavesAnEmptyFile) {
    ASSERT_TRUE(testing_support::WriteFileText(path, "previous content"));
    {
        CXmlWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str()));
        writer.AddElement("Lost", "text");
        // Open has already truncated "previous content". Close without Write throws away the
        // buffered element, so the file is left empty.
        writer.Close();
    }
    EXPECT_TRUE(testing_support::FileExists(path));
    EXPECT_EQ(ReadFileBytes(path).size(), 0u);
    {
        // The destructor closes without writing as well.
        CXmlWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str()));
        writer.AddElement("Lost", "text");
    }
    EXPECT_EQ(ReadFileBytes(path).size(), 0u);
}

struct IntegerCase {
    int32_t value;
    const char* text;
};

TEST_F(XmlWriterTest, IntegersInDecimal) {
    const IntegerCase cases[] = {
        {0, "0"}, {1, "1"}, {-5, "-5"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}, {-999999999, "-999999999"},
    };
    for (const IntegerCase& c : cases) {
        CXmlWriter writer;
        ASSERT_TRUE(writer.Open(path.c_str()));
        writer.AddElement("N", c.value);
        ASSERT_TRUE(writer.Write());
        writer.Close();
        EXPECT_EQ(ReadText(path), std::string(kDeclaration) + "<N>" + c.text + "</N>\r\n") << c.value;
    }
}

TEST_F(XmlWriterTest, OpenFailsOnAFolder) {
    CXmlWriter writer;
    EXPECT_FALSE(writer.Open(PrivateTempFolder().c_str()));
    // After an Open that failed, Write returns false.
    EXPECT_FALSE(writer.Write()) << "nothing open, nothing written";
    EXPECT_FALSE(writer.Open((PrivateTempFolder() + "missing\\writer.xml").c_str()));
}

TEST_F(XmlWriterTest, OpenFailsOnAReadOnlyFile) {
    ASSERT_TRUE(testing_support::WriteFileText(path, "kept"));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    const testing_support::CWriterBarrier barrier(path);
    ASSERT_TRUE(barrier.Holds());
    CXmlWriter writer;
    EXPECT_FALSE(writer.Open(path.c_str()));
    // A refused Open must not truncate the file, so its content stays "kept".
    EXPECT_EQ(ReadText(path), "kept");
}

TEST_F(XmlWriterTest, OpenFailsOnAFileInUse) {
    ASSERT_TRUE(testing_support::WriteFileText(path, "kept"));
    workspace_tests::ExclusiveLock lock(path);
    ASSERT_TRUE(lock.Held());
    CXmlWriter writer;
    EXPECT_FALSE(writer.Open(path.c_str()));
    EXPECT_FALSE(writer.Write());
}

TEST_F(XmlWriterTest, SecondWriteAppendsAgain) {
    CXmlWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str()));
    writer.AddElement("A", "1");
    ASSERT_TRUE(writer.Write());
    // Write does not clear the buffer. The second call appends the declaration and the element
    // again, so the file holds two copies.
    ASSERT_TRUE(writer.Write());
    writer.Close();
    const std::string once = std::string(kDeclaration) + "<A>1</A>\r\n";
    EXPECT_EQ(ReadText(path), once + once);
}

TEST_F(XmlWriterTest, ReopenStartsANewDocument) {
    CXmlWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str()));
    writer.AddElement("Old", "x");
    ASSERT_TRUE(writer.Write());
    writer.Close();
    // Reopening truncates the file and starts from an empty buffer, so only New remains.
    ASSERT_TRUE(writer.Open(path.c_str()));
    writer.AddElement("New", "y");
    ASSERT_TRUE(writer.Write());
    writer.Close();
    EXPECT_EQ(ReadText(path), std::string(kDeclaration) + "<New>y</New>\r\n");
}

TEST_F(XmlWriterTest, FailedWriteIsReported) {
    // Under Wine Z: is the Unix root, whose full device refuses every write.
    CXmlWriter writer;
    // The test is skipped when that path cannot be opened. Otherwise Write must report the refused
    // write as false.
    if (!writer.Open("Z:\\dev\\full")) GTEST_SKIP() << "no full device";
    writer.AddElement("A", "1");
    EXPECT_FALSE(writer.Write());
    writer.Close();
}

TEST_F(XmlWriterTest, NullArgumentsThrow) {
    CXmlWriter writer;
    // A null path throws EError before anything is opened. Each element call with a null name
    // throws as well.
    EXPECT_THROW(writer.Open(nullptr), EError);
    ASSERT_TRUE(writer.Open(path.c_str()));
    EXPECT_THROW(writer.OpenElement(nullptr, true), EError);
    EXPECT_THROW(writer.CloseElement(nullptr), EError);
    EXPECT_THROW(writer.AddElement(nullptr, "x"), EError);
    EXPECT_THROW(writer.AddElement(nullptr, 1), EError);
    writer.Close();
}

}  // namespace
