/*
 * Tests for WriteJobDescription. Given a RunFiles from MakeRunFiles, it must write Data.lif in the
 * run's folder with exactly the thirteen CRLF lines ExpectedJob builds. Otherwise it must return
 * kGeneralFailure and leave any old text untouched. The fixture empties the expected working
 * folder before each case and removes it after; cases using other folders under the private temp
 * folder remove those themselves. Failures come from a read-only or locked job file, a folder in
 * its place, a missing folder and a full device; one case uses a job path of exactly 259
 * characters.
 */
#include <gtest/gtest.h>

#include "common/result_codes.h"
#include "tests/support/test_support.h"
#include "tests/support/writer_barrier.h"
#include "tests/workspace/workspace_fixture.h"
#include "workspace/job_description.h"
#include "workspace/working_folder.h"

using testing_support::FileExists;
using testing_support::PrivateTempFolder;
using testing_support::ReadFileBytes;
using testing_support::RemoveTree;
using workspace_tests::ExpectedWorkingFolder;
using workspace_tests::ScopedTempFolder;

namespace {

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    // Bytes are kept as they are, so CRLF line endings are compared exactly.
    return std::string(bytes.begin(), bytes.end());
}

std::string ExpectedJob(const std::string& folder, const char* extension) {
    // The folder goes in unchanged as both import and export path. The extension picks both image
    // names: ppm gives Lumivane_Studio.ppm and Lumivane_Studio_Processed.ppm.
    return std::string("<?xml version=\"1.0\"?>\r\n") +
           "<General>\r\n"
           "<SourceApplication>Photoshop</SourceApplication>\r\n"
           "<PluginType>FILTER</PluginType>\r\n"
           "<ImageCount>1</ImageCount>\r\n"
           "<ImportPath>" + folder + "</ImportPath>\r\n"
           "<SourcePath>NA</SourcePath>\r\n"
           "<ImageList>\r\n"
           "<Image0000>Lumivane_Studio." + extension + "</Image0000>\r\n"
           "</ImageList>\r\n"
           "<ExportPath>" + folder + "</ExportPath>\r\n"
           "<ExportImage>Lumivane_Studio_Processed." + extension + "</ExportImage>\r\n"
           "</General>\r\n";
}

// An existing folder whose path, trailing backslash included, has exactly
// `length` characters.
std::string MakeFolderOfLength(size_t length) {
    std::string folder = PrivateTempFolder() + "long-" + std::to_string(length);
    // Cleared first so that a tree left by an earlier run is rebuilt from scratch.
    RemoveTree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    // Loops until only the trailing backslash is missing; each step adds a backslash plus `part`
    // characters.
    while (folder.size() + 1 < length) {
        const size_t room = length - folder.size() - 1;  // characters left before the backslash
        // Components of at most 60 characters, never a trailing one of length 0.
        size_t part = room > 61 ? 60 : room - 1;
        if (part == 0) part = 1;
        folder += "\\" + std::string(part, 'd');
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    return folder + "\\";
}

class JobDescriptionTest : public testing::Test {
protected:
    void SetUp() override {
        // Each case starts from an empty working folder, so files left by another case cannot pass
        // or break it.
        RemoveTree(ExpectedWorkingFolder());
        CreateDirectoryA(ExpectedWorkingFolder().c_str(), nullptr);
    }
    void TearDown() override { RemoveTree(ExpectedWorkingFolder()); }

    static RunFiles Files(const std::string& folder, const char* extension) {
        RunFiles files;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. On failure the RunFiles returned is whatever MakeRunFiles left in it.
        EXPECT_TRUE(MakeRunFiles(folder, extension, files)) << folder;
        return files;
    }
};

TEST_F(JobDescriptionTest, ThirteenLinesNamingTheRunsFiles) {
    const std::string folder = ExpectedWorkingFolder();
    // Both extensions are written in turn into the same folder, and the second job replaces the
    // first.
    for (const char* extension : {"ppm", "pfm"}) {
        const RunFiles files = Files(folder, extension);
        ASSERT_EQ(WriteJobDescription(files), result::kSuccess) << extension;
        EXPECT_EQ(ReadText(folder + "\\Data.lif"), ExpectedJob(folder, extension)) << extension;
    }
}

TEST_F(JobDescriptionTest, ExistingFilesAreKept) {
    const std::string image = ExpectedWorkingFolder() + "\\Lumivane_Studio.ppm";
    // A file already at the exchange image's name must come through the write unchanged.
    ASSERT_TRUE(testing_support::WriteFileText(image, "exchange image"));
    ASSERT_EQ(WriteJobDescription(Files(ExpectedWorkingFolder(), "ppm")), result::kSuccess);
    EXPECT_EQ(ReadText(image), "exchange image") << "the job description must not clean the folder";
}

// The application's parser may rely on the bytes as they are: no escaping.
TEST_F(JobDescriptionTest, FolderWithAmpersandIsNotEscaped) {
    // This folder lies outside the fixture's working folder, so the case removes it itself before
    // and after.
    const std::string folder = PrivateTempFolder() + "a&b";
    RemoveTree(folder);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_EQ(WriteJobDescription(Files(folder, "ppm")), result::kSuccess);
    EXPECT_EQ(ReadText(folder + "\\Data.lif"), ExpectedJob(folder, "ppm"));
    RemoveTree(folder);
}

// An old job that cannot be replaced must not reach the application as if
// it were this run's: the write fails and the old text stays as it was.
TEST_F(JobDescriptionTest, ReadOnlyJobFileFails) {
    const std::string jobPath = ExpectedWorkingFolder() + "\\Data.lif";
    ASSERT_TRUE(testing_support::WriteFileText(jobPath, "old job"));
    ASSERT_TRUE(SetFileAttributesA(jobPath.c_str(), FILE_ATTRIBUTE_READONLY));
    // The barrier makes the read-only attribute keep writers out where it otherwise would not.
    // Holds() confirms a write open fails before the call is made.
    const testing_support::CWriterBarrier barrier(jobPath);
    ASSERT_TRUE(barrier.Holds());
    EXPECT_EQ(WriteJobDescription(Files(ExpectedWorkingFolder(), "ppm")), result::kGeneralFailure);
    EXPECT_EQ(ReadText(jobPath), "old job");
}

TEST_F(JobDescriptionTest, JobFileInUseFails) {
    const std::string jobPath = ExpectedWorkingFolder() + "\\Data.lif";
    ASSERT_TRUE(testing_support::WriteFileText(jobPath, "old job"));
    {
        // The lock is held only inside the block, so the read afterwards is not blocked by it.
        workspace_tests::ExclusiveLock lock(jobPath);
        ASSERT_TRUE(lock.Held());
        EXPECT_EQ(WriteJobDescription(Files(ExpectedWorkingFolder(), "ppm")), result::kGeneralFailure);
    }
    EXPECT_EQ(ReadText(jobPath), "old job");
}

TEST_F(JobDescriptionTest, FolderNamedLikeTheJobFileFails) {
    // A folder occupies the job file's name, so opening that name as a file for writing must fail.
    ASSERT_TRUE(CreateDirectoryA((ExpectedWorkingFolder() + "\\Data.lif").c_str(), nullptr));
    EXPECT_EQ(WriteJobDescription(Files(ExpectedWorkingFolder(), "ppm")), result::kGeneralFailure);
}

TEST_F(JobDescriptionTest, MissingFolderFails) {
    const std::string folder = PrivateTempFolder() + "no-such-folder";
    RemoveTree(folder);
    EXPECT_EQ(WriteJobDescription(Files(folder, "ppm")), result::kGeneralFailure);
    // Besides failing, the writer must not create the missing folder.
    EXPECT_FALSE(FileExists(folder));
}

TEST_F(JobDescriptionTest, LongestPathThatFitsIsWritten) {
    // folder + "\\Data.lif" (9 characters) = 259 characters.
    const std::string folder = MakeFolderOfLength(251);
    const std::string plain = folder.substr(0, folder.size() - 1);
    // Filled by hand rather than by MakeRunFiles, so the job path is exactly the one measured.
    RunFiles files;
    files.folder = plain;
    files.exchangeImageName = "Lumivane_Studio.ppm";
    files.processedImageName = "Lumivane_Studio_Processed.ppm";
    files.jobFilePath = plain + "\\Data.lif";
    ASSERT_EQ(files.jobFilePath.size(), 259u);
    ASSERT_EQ(WriteJobDescription(files), result::kSuccess);
    EXPECT_EQ(ReadText(files.jobFilePath), ExpectedJob(plain, "ppm"));
    // Removes the whole long-251 tree, not only the deepest folder.
    RemoveTree(PrivateTempFolder() + "long-251");
}

// A write that fails half-way (a full disk) is a failure, never a short job.
TEST_F(JobDescriptionTest, FailedWriteFails) {
    // The build links this folder's Data.lif to the full device.
    const std::string temp = testing_support::BuildFolder() + "tests\\workspace\\full-device-temp\\";
    // Skipped when the build folder is unknown or the linked job folder is absent.
    if (testing_support::BuildFolder().empty() || !FileExists(temp + "lumivanefilter"))
        GTEST_SKIP() << "no full device";
    EXPECT_EQ(WriteJobDescription(Files(temp + "lumivanefilter", "ppm")), result::kGeneralFailure);
}

}  // namespace
