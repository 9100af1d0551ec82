#include <gtest/gtest.h>

#include <cstring>

#include "common/error.h"
#include "common/result_codes.h"
#include "hostapi/host_constants.h"
#include "tests/support/test_support.h"
#include "tests/support/writer_barrier.h"
#include "tests/workspace/workspace_fixture.h"

using testing_support::FileExists;
using testing_support::PrivateTempFolder;
using testing_support::ReadFileBytes;
using testing_support::RemoveTree;
using workspace_tests::ExpectedWorkingFolder;
using workspace_tests::HandMadeContext;
using workspace_tests::ScopedTempFolder;

namespace {

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

std::string ExpectedJob(const std::string& folder, const char* pluginType, const char* extension) {
    return std::string("<?xml version=\"1.0\"?>\r\n") +
           "<General>\r\n"
           "<SourceApplication>Photoshop</SourceApplication>\r\n"
           "<PluginType>" + pluginType + "</PluginType>\r\n"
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
    RemoveTree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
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
    void SetUp() override { RemoveTree(ExpectedWorkingFolder()); }
    void TearDown() override { RemoveTree(ExpectedWorkingFolder()); }
};

struct JobCase {
    int16_t imageMode;
    int32_t depth;
    int16_t planes;
    int32_t pluginKind;
    const char* pluginType;
    const char* extension;
};

TEST_F(JobDescriptionTest, ThirteenLinesWithTheRealTempFolder) {
    using namespace hostapi;
    const JobCase cases[] = {
        {plugInModeRGB48, 16, 3, 1, "FILTER", "ppm"},
        {plugInModeGrayScale, 8, 1, 1, "FILTER", "ppm"},
        {plugInModeRGB96, 32, 3, 1, "FILTER", "pfm"},
        {plugInModeGray32, 32, 1, 1, "FILTER", "pfm"},
        {plugInModeRGB48, 16, 3, 0, "EXPORT", "ppm"},
        {plugInModeRGB48, 16, 3, 7, "UNKNOWN", "ppm"},
        {plugInModeRGB48, 16, 3, -1, "UNKNOWN", "ppm"},
    };
    const std::string folder = ExpectedWorkingFolder();
    const std::string jobPath = folder + "\\Data.lif";
    for (const JobCase& c : cases) {
        HandMadeContext made(c.imageMode, c.depth, c.planes);
        made.context.pluginKind = c.pluginKind;
        ASSERT_EQ(made.context.WriteJobDescription(), result::kSuccess) << c.pluginType << " " << c.extension;
        EXPECT_STREQ(made.context.jobFilePath, jobPath.c_str());
        EXPECT_EQ(ReadText(jobPath), ExpectedJob(folder, c.pluginType, c.extension))
            << c.pluginType << " " << c.extension;
    }
}

TEST_F(JobDescriptionTest, ExistingFilesAreKept) {
    ASSERT_TRUE(CreateDirectoryA(ExpectedWorkingFolder().c_str(), nullptr));
    const std::string image = ExpectedWorkingFolder() + "\\Lumivane_Studio.ppm";
    ASSERT_TRUE(testing_support::WriteFileText(image, "exchange image"));
    HandMadeContext made(hostapi::plugInModeRGB48, 16, 3);
    ASSERT_EQ(made.context.WriteJobDescription(), result::kSuccess);
    EXPECT_EQ(ReadText(image), "exchange image") << "the job description must not clean the folder";
}

TEST_F(JobDescriptionTest, FolderWithAmpersandIsNotEscaped) {
    const std::string temp = PrivateTempFolder() + "a&b";
    RemoveTree(temp);
    ASSERT_TRUE(CreateDirectoryA(temp.c_str(), nullptr));
    {
        ScopedTempFolder scoped(temp);
        HandMadeContext made(hostapi::plugInModeRGBColor, 8, 3);
        ASSERT_EQ(made.context.WriteJobDescription(), result::kSuccess);
        EXPECT_EQ(ReadText(temp + "\\lumivanefilter\\Data.lif"), ExpectedJob(temp + "\\lumivanefilter", "FILTER", "ppm"));
    }
    RemoveTree(temp);
}

TEST_F(JobDescriptionTest, ReadOnlyJobFileFails) {
    ASSERT_TRUE(CreateDirectoryA(ExpectedWorkingFolder().c_str(), nullptr));
    const std::string jobPath = ExpectedWorkingFolder() + "\\Data.lif";
    ASSERT_TRUE(testing_support::WriteFileText(jobPath, "old job"));
    ASSERT_TRUE(SetFileAttributesA(jobPath.c_str(), FILE_ATTRIBUTE_READONLY));
    const testing_support::CWriterBarrier barrier(jobPath);
    ASSERT_TRUE(barrier.Holds());
    HandMadeContext made(hostapi::plugInModeRGB48, 16, 3);
    std::strcpy(made.context.jobFilePath, "previous");
    EXPECT_EQ(made.context.WriteJobDescription(), result::kGeneralFailure);
    EXPECT_STREQ(made.context.jobFilePath, "previous");
    EXPECT_EQ(ReadText(jobPath), "old job");
}

TEST_F(JobDescriptionTest, JobFileInUseFails) {
    ASSERT_TRUE(CreateDirectoryA(ExpectedWorkingFolder().c_str(), nullptr));
    const std::string jobPath = ExpectedWorkingFolder() + "\\Data.lif";
    ASSERT_TRUE(testing_support::WriteFileText(jobPath, "old job"));
    HandMadeContext made(hostapi::plugInModeRGB48, 16, 3);
    std::strcpy(made.context.jobFilePath, "previous");
    {
        workspace_tests::ExclusiveLock lock(jobPath);
        ASSERT_TRUE(lock.Held());
        EXPECT_EQ(made.context.WriteJobDescription(), result::kGeneralFailure);
    }
    EXPECT_STREQ(made.context.jobFilePath, "previous");
    EXPECT_EQ(ReadText(jobPath), "old job");
}

TEST_F(JobDescriptionTest, FolderNamedLikeTheJobFileFails) {
    ASSERT_TRUE(CreateDirectoryA(ExpectedWorkingFolder().c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((ExpectedWorkingFolder() + "\\Data.lif").c_str(), nullptr));
    HandMadeContext made(hostapi::plugInModeRGB48, 16, 3);
    EXPECT_EQ(made.context.WriteJobDescription(), result::kGeneralFailure);
    EXPECT_STREQ(made.context.jobFilePath, "");
}

TEST_F(JobDescriptionTest, UnsupportedDocumentFails) {
    HandMadeContext made(hostapi::plugInModeCMYKColor, 8, 4);
    EXPECT_EQ(made.context.WriteJobDescription(), result::kGeneralFailure);
    EXPECT_STREQ(made.context.jobFilePath, "");
    EXPECT_FALSE(FileExists(ExpectedWorkingFolder() + "\\Data.lif"));
}

TEST_F(JobDescriptionTest, MissingTempFolderFails) {
    ScopedTempFolder scoped(PrivateTempFolder() + "no-such-temp");
    HandMadeContext made(hostapi::plugInModeRGB48, 16, 3);
    EXPECT_EQ(made.context.WriteJobDescription(), result::kGeneralFailure);
    EXPECT_STREQ(made.context.jobFilePath, "");
}

TEST_F(JobDescriptionTest, LongestPathThatFitsIsKept) {
    // temp + "lumivanefilter\Data.lif" (23 characters) = 259 characters.
    const std::string temp = MakeFolderOfLength(236);
    ASSERT_EQ(temp.size(), 236u);
    {
        ScopedTempFolder scoped(temp);
        HandMadeContext made(hostapi::plugInModeRGB48, 16, 3);
        ASSERT_EQ(made.context.WriteJobDescription(), result::kSuccess);
        const std::string jobPath = temp + "lumivanefilter\\Data.lif";
        ASSERT_EQ(jobPath.size(), 259u);
        EXPECT_STREQ(made.context.jobFilePath, jobPath.c_str());
        EXPECT_TRUE(FileExists(jobPath));
    }
    RemoveTree(PrivateTempFolder() + "long-236");
}

TEST_F(JobDescriptionTest, PathTooLongForTheContextIsRefused) {
    // One character more than fits: the path would have to be cut.
    const std::string temp = MakeFolderOfLength(237);
    ASSERT_EQ(temp.size(), 237u);
    {
        ScopedTempFolder scoped(temp);
        HandMadeContext made(hostapi::plugInModeRGB48, 16, 3);
        std::strcpy(made.context.jobFilePath, "previous");
        EXPECT_EQ(made.context.WriteJobDescription(), result::kGeneralFailure);
        EXPECT_STREQ(made.context.jobFilePath, "previous");
        EXPECT_FALSE(FileExists(temp + "lumivanefilter\\Data.lif"));
        // Nor may a cut name have been created instead.
        EXPECT_FALSE(FileExists(temp + "lumivanefilter\\Data.li"));
        EXPECT_TRUE(FileExists(temp + "lumivanefilter")) << "the folder itself is fine";
    }
    RemoveTree(PrivateTempFolder() + "long-237");
}

TEST_F(JobDescriptionTest, FailedWriteFails) {
    // The build links this folder's Data.lif to the full device.
    const std::string temp = testing_support::BuildFolder() + "tests\\workspace\\full-device-temp\\";
    if (testing_support::BuildFolder().empty() || !FileExists(temp + "lumivanefilter"))
        GTEST_SKIP() << "no full device";
    ScopedTempFolder scoped(temp);
    HandMadeContext made(hostapi::plugInModeRGB48, 16, 3);
    std::strcpy(made.context.jobFilePath, "previous");
    EXPECT_EQ(made.context.WriteJobDescription(), result::kGeneralFailure);
    EXPECT_STREQ(made.context.jobFilePath, "previous");
}

TEST_F(JobDescriptionTest, NeedsAContext) {
    HandMadeContext made(hostapi::plugInModeRGB48, 16, 3);
    made.context.filterRecord = nullptr;
    EXPECT_THROW(made.context.WriteJobDescription(), EError);
}

}  // namespace
