/*
 * Tests PrepareWorkingFolder, which finds the working folder under the temp folder, creates it
 * when missing and, when asked, deletes the plain files in it. The file also covers
 * ListFolderFiles, DeleteFolderFiles, file-name sanitizing and MakeRunFiles. The fixture removes
 * the expected working folder before and after each test, so every case starts with no folder. The
 * cleanup cases make some files undeletable and check that every other plain file still goes, in
 * whatever order the listing gives them. The run-file tests check that each derived path lies in
 * the given folder, and that a plan whose longest path is too long is refused as a whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "common/error.h"
#include "hostapi/host_constants.h"
#include "tests/support/test_support.h"
#include "tests/workspace/workspace_fixture.h"
#include "tests/support/test_threads.h"
#include "workspace/paths.h"
#include "workspace/working_folder.h"

using testing_support::FileExists;
using testing_support::PrivateTempFolder;
using testing_support::RemoveTree;
using testing_support::WriteFileText;
using workspace_tests::ExclusiveLock;
using workspace_tests::ExpectedWorkingFolder;
using workspace_tests::ScopedTempFolder;

namespace {

// Linear search, so the order of the listing does not matter.
bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class WorkingFolderTest : public testing::Test {
protected:
    // Removing in both SetUp and TearDown keeps a failed test's leftovers from reaching the next
    // test.
    void SetUp() override { RemoveTree(ExpectedWorkingFolder()); }
    void TearDown() override { RemoveTree(ExpectedWorkingFolder()); }

    // old.ppm, read-only keep.txt and sub\inner.ppm inside the working folder.
    void Populate() {
        // The working folder must already exist. An ASSERT inside this void helper only returns
        // from Populate; the calling test goes on.
        const std::string folder = ExpectedWorkingFolder();
        ASSERT_TRUE(WriteFileText(folder + "\\old.ppm", "old"));
        ASSERT_TRUE(WriteFileText(folder + "\\keep.txt", "keep"));
        // The read-only attribute makes keep.txt the file a cleanup cannot delete.
        ASSERT_TRUE(SetFileAttributesA((folder + "\\keep.txt").c_str(), FILE_ATTRIBUTE_READONLY));
        ASSERT_TRUE(CreateDirectoryA((folder + "\\sub").c_str(), nullptr));
        ASSERT_TRUE(WriteFileText(folder + "\\sub\\inner.ppm", "inner"));
    }
};

// A file beside the working folder shows a cleanup that went to the wrong folder.
TEST_F(WorkingFolderTest, CreatedWhenMissingAndNothingElseTouched) {
    // beside sits directly in the temp folder, the working folder's parent.
    const std::string beside = PrivateTempFolder() + "beside-working-folder.ppm";
    ASSERT_TRUE(WriteFileText(beside, "beside"));
    // The first pass creates the folder and the second finds it and cleans it; both must return
    // the same path.
    for (const bool existing : {false, true}) {
        std::string folder = "stale";
        ASSERT_TRUE(PrepareWorkingFolder(folder, true)) << existing;
        EXPECT_EQ(folder, ExpectedWorkingFolder());
        EXPECT_TRUE(FolderExists(folder));
        EXPECT_TRUE(FileExists(beside)) << (existing ? "cleaning" : "creating") << " the working folder";
    }
    DeleteFileA(beside.c_str());
}

// 64-bit only: the 32-bit Wine of the test machines runs under a user-mode
// emulator that crashes when threads of one process create and remove
// folders at once; the line under test is the same source in both builds.
#ifdef _WIN64
struct Racer {
    // A manual-reset event; once set, it releases every thread together.
    HANDLE go;
    // This thread's result, read only after all threads have been joined.
    bool prepared;
};

// Each thread waits for the event and then prepares without cleanup, so only the creation of the
// folder is raced.
DWORD WINAPI Race(void* parameter) {
    Racer* racer = static_cast<Racer*>(parameter);
    WaitForSingleObject(racer->go, INFINITE);
    std::string folder;
    racer->prepared = PrepareWorkingFolder(folder, false);
    return 0;
}

// Two first runs at once (two hosts, say): the one that finds the folder
// missing but loses the creation to the other must go on, not fail with -50.
TEST_F(WorkingFolderTest, RunsThatCreateTheFolderAtOnceAllSucceed) {
    LUMIVANE_CASE_STARTS_THREADS();
    const int kThreads = 4;
    const int kRounds = 150;
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Each round removes the folder first, so every thread finds it missing.
        RemoveTree(ExpectedWorkingFolder());
        // Manual reset and initially unset: SetEvent then wakes all waiting threads and stays set.
        HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(go, nullptr);
        Racer racers[kThreads];
        HANDLE threads[kThreads];
        for (int i = 0; i < kThreads; ++i) {
            racers[i] = {go, false};
            testing_support::NoteThreadStart();
            threads[i] = CreateThread(nullptr, 0, &Race, &racers[i], 0, nullptr);
            ASSERT_NE(threads[i], nullptr);
        }
        SetEvent(go);
        WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
        for (int i = 0; i < kThreads; ++i) {
            CloseHandle(threads[i]);
            // Failures add up over all 4 × 150 = 600 preparations, so one lost race in any round
            // fails the test.
            if (!racers[i].prepared) ++failures;
        }
        CloseHandle(go);
    }
    EXPECT_EQ(failures, 0) << "of " << kThreads * kRounds << " preparations";
}
#endif

// no means deletable; readOnly is kept by the read-only attribute; openElsewhere is kept by an
// exclusive lock held during the cleanup.
enum class EKept { no, readOnly, openElsewhere };

struct CleanupFile {
    const char* name;
    EKept kept;
};

struct CleanupCase {
    const char* name;
    std::vector<CleanupFile> files;
};

// Which ways round the listing put a kept file and a deletable one.
struct ListingOrders {
    // Set once a deletable file has been listed after a kept one.
    bool keptBeforeDeletable = false;
    bool deletableBeforeKept = false;
};

// Names not in the case count as deletable; since the listing skips folders, only the case's own
// files appear.
bool IsKept(const CleanupCase& c, const std::string& name) {
    for (const CleanupFile& file : c.files)
        if (name == file.name) return file.kept != EKept::no;
    return false;
}

// Records, across all cases, which ways round kept and deletable files were listed. The test then
// needs both orders to have occurred.
void NoteListingOrder(const CleanupCase& c, const std::vector<std::string>& listed, ListingOrders& orders) {
    bool keptSeen = false, deletableSeen = false;
    for (const std::string& name : listed) {
        const bool kept = IsKept(c, name);
        if (kept && deletableSeen) orders.deletableBeforeKept = true;
        if (!kept && keptSeen) orders.keptBeforeDeletable = true;
        if (kept)
            keptSeen = true;
        else
            deletableSeen = true;
    }
}

// Builds the folder fresh with a subfolder and the case's files, marks each file for keeping,
// notes the listing order and runs the cleanup. The locks vector owns each ExclusiveLock until the
// function returns, so locked files stay open throughout PrepareWorkingFolder.
void RunCleanupCase(const CleanupCase& c, ListingOrders& orders) {
    const std::string folder = ExpectedWorkingFolder();
    RemoveTree(folder);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((folder + "\\sub").c_str(), nullptr));
    ASSERT_TRUE(WriteFileText(folder + "\\sub\\inner.ppm", "inner"));
    std::vector<std::unique_ptr<ExclusiveLock>> locks;
    std::vector<std::string> keptNames;
    for (const CleanupFile& file : c.files) {
        const std::string path = folder + "\\" + file.name;
        ASSERT_TRUE(WriteFileText(path, file.name));
        if (file.kept == EKept::readOnly) {
            ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        if (file.kept == EKept::openElsewhere) {
            locks.emplace_back(new ExclusiveLock(path));
            ASSERT_TRUE(locks.back()->Held()) << path;
        }
        // keptNames is the exact listing required after the cleanup.
        if (file.kept != EKept::no) keptNames.push_back(file.name);
    }
    NoteListingOrder(c, ListFolderFiles(folder), orders);

    std::string prepared;
    ASSERT_TRUE(PrepareWorkingFolder(prepared, true)) << c.name;
    for (const CleanupFile& file : c.files)
        EXPECT_EQ(FileExists(folder + "\\" + file.name), file.kept != EKept::no) << c.name << ": " << file.name;
    EXPECT_TRUE(FileExists(folder + "\\sub\\inner.ppm")) << c.name << ": subfolders are never touched";
    std::vector<std::string> left = ListFolderFiles(folder);
    std::sort(left.begin(), left.end());
    std::sort(keptNames.begin(), keptNames.end());
    // Both lists are sorted, so the check compares contents only: exactly the kept files remain.
    EXPECT_EQ(left, keptNames) << c.name;
}

// A file that cannot be deleted must not end the cleanup, wherever the
// listing puts it: the kept files sort first, last and in between.
TEST_F(WorkingFolderTest, CleanupDeletesOnlyDeletablePlainFiles) {
    // The names sort so that, in alphabetical order, kept files come first, last and in between.
    // Whether the listing actually follows that order is checked through orders.
    const CleanupCase cases[] = {
        {"kept file first", {{"a-keep.txt", EKept::readOnly}, {"m-old.ppm", EKept::no}, {"z-old.pfm", EKept::no}}},
        {"kept file last", {{"a-old.ppm", EKept::no}, {"m-old.pfm", EKept::no}, {"z-keep.txt", EKept::readOnly}}},
        {"kept files between",
         {{"a-old.ppm", EKept::no},
          {"b-keep.txt", EKept::readOnly},
          {"c-old.lif", EKept::no},
          {"d-open.ppm", EKept::openElsewhere},
          {"e-old.pfm", EKept::no}}},
    };
    ListingOrders orders;
    for (const CleanupCase& c : cases) RunCleanupCase(c, orders);
    EXPECT_TRUE(orders.keptBeforeDeletable) << "no case had the cleanup go on after a failed delete";
    EXPECT_TRUE(orders.deletableBeforeKept) << "no case had a failed delete after a deletion";
}

TEST_F(WorkingFolderTest, WithoutCleanupEverythingStays) {
    ASSERT_TRUE(CreateDirectoryA(ExpectedWorkingFolder().c_str(), nullptr));
    Populate();
    std::string folder;
    // Without cleanup even the deletable files and the subfolder's contents remain.
    ASSERT_TRUE(PrepareWorkingFolder(folder, false));
    EXPECT_TRUE(FileExists(folder + "\\old.ppm"));
    EXPECT_TRUE(FileExists(folder + "\\keep.txt"));
    EXPECT_TRUE(FileExists(folder + "\\sub\\inner.ppm"));
}

TEST_F(WorkingFolderTest, PlainFileOfThatNameCountsAsExisting) {
    // A plain file at the working folder's path counts as the folder existing, so preparation
    // succeeds and leaves the file alone.
    ASSERT_TRUE(WriteFileText(ExpectedWorkingFolder(), "not a folder"));
    std::string folder;
    EXPECT_TRUE(PrepareWorkingFolder(folder, true));
    EXPECT_TRUE(FileExists(ExpectedWorkingFolder()));
    DeleteFileA(ExpectedWorkingFolder().c_str());
}

TEST_F(WorkingFolderTest, MissingTempFolderFails) {
    // With temp pointed at a missing folder, preparation fails and does not create that folder.
    ScopedTempFolder scoped(PrivateTempFolder() + "no-such-temp");
    std::string folder = "stale";
    EXPECT_FALSE(PrepareWorkingFolder(folder, true));
    EXPECT_FALSE(FolderExists(PrivateTempFolder() + "no-such-temp"));
}

TEST_F(WorkingFolderTest, PathShape) {
    std::string folder;
    ASSERT_TRUE(PrepareWorkingFolder(folder, false));
    // The expected last part is 15 characters, a backslash and the folder name. There is no
    // trailing backslash, so JoinPath adds exactly one and no doubled backslash appears.
    ASSERT_GE(folder.size(), 15u);
    EXPECT_EQ(folder.substr(folder.size() - 15), "\\lumivanefilter");
    EXPECT_NE(folder.back(), '\\');
    const std::string file = JoinPath(folder, "Data.lif");
    EXPECT_EQ(file, folder + "\\Data.lif");
    EXPECT_EQ(file.find("\\\\"), std::string::npos) << file;
}

TEST_F(WorkingFolderTest, ListingSkipsFoldersAndShowsHiddenFiles) {
    const std::string folder = ExpectedWorkingFolder();
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    // An empty folder lists nothing, not an error.
    EXPECT_TRUE(ListFolderFiles(folder).empty());
    Populate();
    ASSERT_TRUE(WriteFileText(folder + "\\hidden.bin", "h"));
    ASSERT_TRUE(SetFileAttributesA((folder + "\\hidden.bin").c_str(), FILE_ATTRIBUTE_HIDDEN));
    // Hidden files are listed and folders are not, so exactly the three plain files appear.
    const std::vector<std::string> names = ListFolderFiles(folder);
    EXPECT_EQ(names.size(), 3u);
    EXPECT_TRUE(Contains(names, "old.ppm"));
    EXPECT_TRUE(Contains(names, "keep.txt"));
    EXPECT_TRUE(Contains(names, "hidden.bin"));
    EXPECT_FALSE(Contains(names, "sub"));
    EXPECT_EQ(ListFolderFiles(folder + "\\"), names) << "a trailing backslash changes nothing";

    // An empty path, a missing folder and a file path all give an empty list rather than an error.
    EXPECT_TRUE(ListFolderFiles("").empty());
    EXPECT_TRUE(ListFolderFiles(folder + "\\missing").empty());
    EXPECT_TRUE(ListFolderFiles(folder + "\\old.ppm").empty()) << "a file is no folder";

    // The read-only keep.txt survives, and every other plain file is removed; an empty path
    // throws.
    DeleteFolderFiles(folder);
    EXPECT_EQ(ListFolderFiles(folder), std::vector<std::string>{"keep.txt"});
    EXPECT_THROW(DeleteFolderFiles(""), EError);
}

TEST(FileNames, AllowedCharacters) {
    // 52 letters, 10 digits and the 5 signs "+-()_" make the 67 bytes counted below.
    const std::string allowed = "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ0123456789+-()_";
    int count = 0;
    for (int value = 0; value < 256; ++value) {
        const char c = static_cast<char>(value);
        const bool expected = value != 0 && allowed.find(c) != std::string::npos;
        EXPECT_EQ(IsFileNameChar(c), expected) << "byte " << value;
        count += IsFileNameChar(c) ? 1 : 0;
    }
    EXPECT_EQ(count, 67);
}

struct SanitizeCase {
    std::string text;
    std::string expected;
};

TEST(FileNames, SanitizeTable) {
    // Each byte outside the allowed set becomes one underscore, so the length never changes. The
    // null row is built with its length, so the embedded null is replaced like any other byte.
    const SanitizeCase cases[] = {
        {"a b.c(d)", "a_b_c(d)"},
        {"x:\\y", "x__y"},
        {"", ""},
        {std::string(1, static_cast<char>(200)), "_"},
        {"Lumivane Studio", "Lumivane_Studio"},
        {"A+Z-9__", "A+Z-9__"},
        {"..", "__"},
        {std::string("a\0b", 3), "a_b"},
        {"\t/|?*\"<>", "________"},
    };
    for (const SanitizeCase& c : cases) EXPECT_EQ(SanitizeFileName(c.text), c.expected) << c.text;
    // The run-file stem is the sanitized program name, its space turned into an underscore.
    EXPECT_EQ(GetFileStem(), "Lumivane_Studio");
}

// Every run file sits in the folder, and a path that does not fit a
// 260-byte buffer is refused rather than cut: a cut path would name another
// file than the one written.
TEST(RunFiles, NamesAndPathsInTheFolder) {
    RunFiles files;
    // Every path is the folder joined with a name built from the stem and the extension; the job
    // file has a fixed name.
    ASSERT_TRUE(MakeRunFiles("C:\\t\\lumivanefilter", "ppm", files));
    EXPECT_EQ(files.folder, "C:\\t\\lumivanefilter");
    EXPECT_EQ(files.exchangeImageName, "Lumivane_Studio.ppm");
    EXPECT_EQ(files.processedImageName, "Lumivane_Studio_Processed.ppm");
    EXPECT_EQ(files.exchangeImagePath, "C:\\t\\lumivanefilter\\Lumivane_Studio.ppm");
    EXPECT_EQ(files.processedImagePath, "C:\\t\\lumivanefilter\\Lumivane_Studio_Processed.ppm");
    EXPECT_EQ(files.jobFilePath, "C:\\t\\lumivanefilter\\Data.lif");
    EXPECT_EQ(files.applicationRecordPath, "C:\\t\\lumivanefilter\\Lumivane_Studio.pid");
    ASSERT_TRUE(MakeRunFiles("C:\\t", "pfm", files));
    EXPECT_EQ(files.processedImagePath, "C:\\t\\Lumivane_Studio_Processed.pfm");
    // A null extension is refused, and the earlier plan's paths are cleared rather than kept.
    EXPECT_FALSE(MakeRunFiles("C:\\t", nullptr, files));
    EXPECT_TRUE(files.exchangeImagePath.empty());
}

TEST(RunFiles, TheLongestPathDecides) {
    // "\Lumivane_Studio_Processed.ppm" adds 30 characters: 229 + 30 = 259.
    const std::string fits = "C:\\" + std::string(226, 'f');
    // 3 + 226 = 229 characters.
    ASSERT_EQ(fits.size(), 229u);
    RunFiles files;
    ASSERT_TRUE(MakeRunFiles(fits, "ppm", files));
    EXPECT_EQ(files.processedImagePath.size(), 259u);
    // One more character gives a 260-character processed-image path, and the whole plan is
    // refused.
    EXPECT_FALSE(MakeRunFiles(fits + "g", "ppm", files));
    EXPECT_TRUE(files.processedImagePath.empty()) << "nothing of a refused plan is kept";
}

}  // namespace
