#include <gtest/gtest.h>

#include "common/error.h"
#include "tests/support/test_support.h"
#include "tests/workspace/workspace_fixture.h"
#include "workspace/paths.h"

using testing_support::PrivateTempFolder;
using workspace_tests::ScopedTempFolder;

namespace {

struct JoinCase {
    const char* left;
    const char* right;
    const char* expected;
};

TEST(Paths, JoinPathTable) {
    const JoinCase cases[] = {
        {"C:\\a", "b", "C:\\a\\b"},
        {"C:\\a\\", "b", "C:\\a\\b"},
        {"", "b", "b"},
        {"C:\\a", "", "C:\\a\\"},
        {"C:/a/", "b", "C:/a/\\b"},
        {"C:\\a", "\\b", "C:\\a\\\\b"},
        {"C:\\a\\\\", "b", "C:\\a\\\\b"},
        {"", "", ""},
        {"a", "D:\\abs", "a\\D:\\abs"},
    };
    for (const JoinCase& c : cases)
        EXPECT_EQ(JoinPath(c.left, c.right), c.expected) << "left '" << c.left << "' right '" << c.right << "'";
}

struct TrailingCase {
    const char* path;
    const char* added;
    const char* removed;
};

TEST(Paths, TrailingBackslashTable) {
    const TrailingCase cases[] = {
        {"", "", ""},
        {"C:\\a", "C:\\a\\", "C:\\a"},
        {"C:\\a\\", "C:\\a\\", "C:\\a"},
        {"C:\\a\\\\", "C:\\a\\\\", "C:\\a\\"},
        {"C:/a/", "C:/a/\\", "C:/a/"},
        {"\\", "\\", ""},
    };
    for (const TrailingCase& c : cases) {
        EXPECT_EQ(AddTrailingBackslash(c.path), c.added) << c.path;
        EXPECT_EQ(RemoveTrailingBackslash(c.path), c.removed) << c.path;
    }
}

TEST(Paths, FolderExistsCountsAnyEntry) {
    const std::string folder = PrivateTempFolder() + "exists-folder";
    const std::string file = PrivateTempFolder() + "exists-file.txt";
    testing_support::RemoveTree(folder);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(testing_support::WriteFileText(file, "x"));

    EXPECT_TRUE(FolderExists(folder));
    EXPECT_TRUE(FolderExists(folder + "\\"));
    EXPECT_TRUE(FolderExists(file));
    EXPECT_FALSE(FolderExists(PrivateTempFolder() + "missing-entry"));
    EXPECT_FALSE(FolderExists(PrivateTempFolder() + "missing-entry\\"));
    EXPECT_THROW(FolderExists(""), EError);

    testing_support::RemoveTree(folder);
    DeleteFileA(file.c_str());
}

TEST(Paths, CreateFolderMakesOnlyTheLastLevel) {
    const std::string folder = PrivateTempFolder() + "created";
    testing_support::RemoveTree(folder);
    EXPECT_TRUE(CreateFolder(folder));
    EXPECT_TRUE(FolderExists(folder));
    EXPECT_FALSE(CreateFolder(folder)) << "an existing folder is not created again";
    EXPECT_FALSE(CreateFolder(PrivateTempFolder() + "no-parent\\child"));
    EXPECT_FALSE(FolderExists(PrivateTempFolder() + "no-parent"));
    EXPECT_THROW(CreateFolder(""), EError);
    testing_support::RemoveTree(folder);
}

TEST(Paths, GetTempFolderFollowsTmp) {
    std::string path = "stale";
    ASSERT_TRUE(GetTempFolder(path));
    EXPECT_EQ(path, PrivateTempFolder());

    const std::string other = PrivateTempFolder() + "other-temp";
    CreateDirectoryA(other.c_str(), nullptr);
    {
        ScopedTempFolder scoped(other);
        ASSERT_TRUE(GetTempFolder(path));
        EXPECT_EQ(path, other + "\\") << "the trailing backslash is added";
    }
    ASSERT_TRUE(GetTempFolder(path));
    EXPECT_EQ(path, PrivateTempFolder());
    testing_support::RemoveTree(other);
}

TEST(Paths, GetTempFolderRefusesPathsThatDoNotFit) {
    // 258 characters plus the backslash the system adds: exactly 259 fit.
    std::string fits = "C:\\";
    fits += std::string(258 - fits.size(), 'f');
    std::string tooLong = fits + "g";
    std::string path;
    {
        ScopedTempFolder scoped(fits);
        ASSERT_TRUE(GetTempFolder(path));
        EXPECT_EQ(path, fits + "\\");
        EXPECT_EQ(path.size(), 259u);
    }
    {
        ScopedTempFolder scoped(tooLong);
        path = "stale";
        EXPECT_FALSE(GetTempFolder(path));
        EXPECT_EQ(path, "");
    }
}

TEST(Paths, GetProfileFolderEndsInBackslashAndExists) {
    std::string path;
    ASSERT_TRUE(GetProfileFolder(path));
    ASSERT_GT(path.size(), 3u);
    EXPECT_EQ(path.back(), '\\');
    EXPECT_TRUE(FolderExists(path));
}

}  // namespace
