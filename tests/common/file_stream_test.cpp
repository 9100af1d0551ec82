/*
 * Tests for CFileStream, run through a fixture that gives each test a fresh path in a private
 * temporary folder and closes the stream afterwards. Open(path, true, true) creates the file or
 * empties an existing one, and the stream can then be written. Open(path, false, false) opens an
 * existing file that can be read but not written, and fails on a missing file. Calling Open on a
 * stream that is already open, or calling Read, Write or GetLength on a closed stream, throws
 * EError, as does a null pointer or a count of zero. Read succeeds only when the whole count is
 * transferred, and Close may be called any number of times.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/error.h"
#include "common/file_stream.h"
#include "tests/support/test_support.h"

using testing_support::PrivateTempFolder;
using testing_support::ReadFileBytes;
using testing_support::WriteFileText;

namespace {

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts with no file at this path, so a file left by an earlier test cannot
        // change the result; on a missing file DeleteFileA simply fails and that is ignored.
        path = PrivateTempFolder() + "stream.bin";
        DeleteFileA(path.c_str());
    }
    // TearDown runs even when an assertion ends a test early, so a descriptor opened by a failed
    // test is released before the next test's SetUp deletes the file.
    void TearDown() override { stream.Close(); }

    CFileStream stream;
    std::string path;
};

TEST_F(FileStreamTest, CreateWriteOnlyEmptiesAnExistingFile) {
    ASSERT_TRUE(WriteFileText(path, "old content"));
    ASSERT_TRUE(stream.Open(path, true, true));
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(ReadFileBytes(path).size(), 0u);
}

TEST_F(FileStreamTest, OpenWithoutCreateOnMissingFileFails) {
    EXPECT_FALSE(stream.Open(path, false, false));
    EXPECT_FALSE(stream.IsOpen());
}

TEST_F(FileStreamTest, EmptyPathThrows) { EXPECT_THROW(stream.Open("", false, false), EError); }

// A second open would lose the first descriptor, which nobody could close.
TEST_F(FileStreamTest, OpeningAnOpenStreamThrowsAndKeepsTheFirstFile) {
    ASSERT_TRUE(stream.Open(path, true, true));
    // Saving the descriptor lets the test show that the refused second Open left the first file in
    // place rather than replacing it.
    const int first = stream.Descriptor();
    EXPECT_THROW(stream.Open(path, false, false), EError);
    EXPECT_EQ(stream.Descriptor(), first);
    // The stream still writes after the throw, so the refused Open left it usable and not
    // half-closed.
    EXPECT_TRUE(stream.Write("x", 1));
}

// The owner's end closes the file: the run's files are never left open.
TEST_F(FileStreamTest, DestructorClosesTheFile) {
    {
        CFileStream scoped;
        ASSERT_TRUE(scoped.Open(path, true, true));
        ASSERT_TRUE(scoped.Write("abc", 3));
    }
    // Only the scoped stream's destructor can have released the file here; GetLastError is
    // streamed to explain a failed rename.
    EXPECT_TRUE(testing_support::CanRename(path)) << GetLastError();
}

TEST_F(FileStreamTest, WritesBinaryBytesUntranslated) {
    // A newline, a carriage return with newline and a zero byte are exactly what text-mode
    // translation or string handling would alter or cut, so an exact read-back of all 7 bytes
    // shows a binary transfer.
    const char bytes[] = {'a', '\n', 'b', '\r', '\n', 0, 'z'};
    ASSERT_TRUE(stream.Open(path, true, true));
    EXPECT_TRUE(stream.Write(bytes, sizeof bytes));
    ASSERT_TRUE(stream.Close());
    const std::vector<uint8_t> back = ReadFileBytes(path);
    ASSERT_EQ(back.size(), sizeof bytes);
    EXPECT_EQ(0, std::memcmp(back.data(), bytes, sizeof bytes));
}

TEST_F(FileStreamTest, ReadsExactCountsOnly) {
    ASSERT_TRUE(WriteFileText(path, std::string(60, 'x')));
    ASSERT_TRUE(stream.Open(path, false, false));
    // 60 bytes were written, and the reported length counts them all.
    EXPECT_EQ(stream.GetLength(), 60);
    char buffer[100];
    EXPECT_TRUE(stream.Read(buffer, 10));
    // GetLength leaves the position where it was.
    EXPECT_EQ(stream.GetLength(), 60);
    // 10 + 50 = 60 bytes read: the position is now at the end of the file.
    EXPECT_TRUE(stream.Read(buffer, 50));
    // No bytes are left, so even a one-byte read fails.
    EXPECT_FALSE(stream.Read(buffer, 1));  // end of file
}

TEST_F(FileStreamTest, ShortReadIsAFailure) {
    ASSERT_TRUE(WriteFileText(path, std::string(60, 'x')));
    ASSERT_TRUE(stream.Open(path, false, false));
    char buffer[100];
    // Only 60 bytes exist, so asking for 100 fails as a whole even though 60 could have been read.
    EXPECT_FALSE(stream.Read(buffer, 100));
}

TEST_F(FileStreamTest, WriteToReadOnlyStreamFails) {
    ASSERT_TRUE(WriteFileText(path, "abc"));
    ASSERT_TRUE(stream.Open(path, false, false));
    // Opened with false, false, the stream refuses writes and reports this with false, not with a
    // throw.
    EXPECT_FALSE(stream.Write("x", 1));
}

TEST_F(FileStreamTest, MisuseThrows) {
    char buffer[4];
    // Closed stream.
    EXPECT_THROW(stream.Read(buffer, 1), EError);
    EXPECT_THROW(stream.Write(buffer, 1), EError);
    EXPECT_THROW(stream.GetLength(), EError);
    ASSERT_TRUE(stream.Open(path, true, true));
    // A count of 0 is a misuse, not a successful transfer.
    EXPECT_THROW(stream.Write(buffer, 0), EError);
    EXPECT_THROW(stream.Read(buffer, 0), EError);
    // A null buffer is refused even though the stream is open and the count is valid.
    EXPECT_THROW(stream.Write(nullptr, 1), EError);
    EXPECT_THROW(stream.Read(nullptr, 1), EError);
}

TEST_F(FileStreamTest, CloseIsIdempotent) {
    // Closing a stream that was never opened counts as success.
    EXPECT_TRUE(stream.Close());  // never opened
    ASSERT_TRUE(stream.Open(path, true, true));
    EXPECT_TRUE(stream.Close());
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_TRUE(stream.Close());
}

TEST_F(FileStreamTest, NewFileIsReadableAndWritable) {
    ASSERT_TRUE(stream.Open(path, true, true));
    ASSERT_TRUE(stream.Close());
    const DWORD attributes = GetFileAttributesA(path.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    // A file created by Open must not carry the read-only attribute, or a later open for writing
    // would fail.
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
}

}  // namespace
