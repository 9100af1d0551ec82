/*
 * Tests how a job is handed to the application: finding its folder in the settings file, preparing
 * the command line, starting the executable in StandinFolder, and recording it at RecordPath. The
 * program's behaviour is chosen per test through environment variables, and it writes its command
 * line to recordPath. Each test gets a fresh job folder holding a small exchange image and
 * Data.lif from MakeJob, and points the settings file at a folder. The settings file is saved once
 * for the whole suite, and TearDown deletes what a test wrote.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "common/result_codes.h"
#include "launcher/application_launch.h"
#include "launcher/application_record.h"
#include "tests/support/settings_file.h"
#include "tests/support/test_support.h"
#include "tests/support/window_probe.h"
#include "tests/support/test_threads.h"
#include "workspace/paths.h"

using testing_support::FileExists;
using testing_support::PrivateTempFolder;
using testing_support::ReadFileBytes;
using testing_support::RemoveTree;
using testing_support::WriteFileBytes;
using testing_support::WriteFileText;

namespace {

typedef std::vector<uint8_t> Bytes;

// The file's bytes as text, so a recorded command line can be compared with a string.
std::string ReadText(const std::string& path) {
    const Bytes bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Where the launches record their application.
std::string RecordPath() { return PrivateTempFolder() + "application.pid"; }

// A run's launch: prepared, then started.
int16_t LaunchApplication(const std::string& jobFile, const std::string& recordPath, bool wait,
                          CFailure* why = nullptr) {
    // A failed prepare returns its own code, and StartApplication is never called.
    LaunchCommand command;
    const int16_t prepared = PrepareLaunch(jobFile, command, why);
    return prepared != result::kSuccess ? prepared : StartApplication(command, recordPath, wait, why);
}

// LaunchApplication, made once more when the test machine failed to start
// the application.
int16_t Launch(const std::string& jobFile, bool wait, const std::string& recordPath = RecordPath()) {
    // Cleared so a failure reads the launch's own error, not one left by earlier calls.
    SetLastError(ERROR_SUCCESS);
    const int16_t code = LaunchApplication(jobFile, recordPath, wait);
    // Retried once, only for kLaunchFailed with an error the helper counts as the machine failing
    // to start; the retry's code is returned as it is.
    if (code == result::kLaunchFailed && testing_support::SystemFailedToStart(GetLastError(), "the launch is made"))
        return LaunchApplication(jobFile, recordPath, wait);
    return code;
}

// Always ends in a backslash, so the executable name can be appended directly.
std::string StandinFolder() { return testing_support::StandinFolder() + "\\"; }

// Turns every backslash into a slash, to test the folder reader with slashes.
std::string WithForwardSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// GetTickCount64, good enough for the second-long margins below.
unsigned long long Milliseconds() { return GetTickCount64(); }

// A small exchange image: 3 x 2 pixels of 16-bit samples or 2 x 2 of floats.
Bytes MakeImage(bool floats) {
    // P6 at 3 x 2 pixels holds 18 samples; PF at 2 x 2 with a negative scale means little-endian
    // floats, one sample per pixel.
    std::string header = floats ? "PF\n2\n2\n-1\n" : "P6\n3\n2\n65535\n";
    Bytes image(header.begin(), header.end());
    if (floats) {
        const float samples[12] = {0.0f, 0.25f, 0.5f, 1.0f, 0.75f, 0.125f, -0.5f, 2.0f, 0.5f, 0.0f, 1.0f, 0.0625f};
        const uint8_t* raw = reinterpret_cast<const uint8_t*>(samples);
        // Floats in the machine's byte order, which on Windows is little-endian, as the negative
        // scale says.
        image.insert(image.end(), raw, raw + sizeof samples);
    } else {
        const uint16_t samples[18] = {0, 1, 255, 256, 32768, 65535, 4660, 22136, 39612, 65534, 100, 200,
                                      300, 400, 500, 600, 700, 800};
        for (uint16_t s : samples) {
            // Big-endian pairs, as P6 needs for a maximum above 255: 256 becomes 0x01 then 0x00.
            image.push_back(static_cast<uint8_t>(s >> 8));
            image.push_back(static_cast<uint8_t>(s & 0xFF));
        }
    }
    return image;
}

// Offset past the fourth newline (magic, width, height, maximum): 13 for "P6\n3\n2\n65535\n", 10
// for "PF\n2\n2\n-1\n". With fewer newlines the whole image counts as header.
size_t HeaderSize(const Bytes& image) {
    int lines = 0;
    for (size_t i = 0; i < image.size(); ++i)
        if (image[i] == '\n' && ++lines == 4) return i + 1;
    return image.size();
}

Bytes Inverted(const Bytes& image, bool floats) {
    Bytes result = image;
    // Steps through the body four bytes at a time for floats and two for 16-bit samples.
    for (size_t i = HeaderSize(image); i < result.size(); i += floats ? 4 : 2) {
        if (floats) {
            float v;
            std::memcpy(&v, &result[i], 4);
            // 0.25 becomes 0.75 and 2.0 becomes -1.0; nothing is clamped.
            v = 1.0f - v;
            std::memcpy(&result[i], &v, 4);
        } else {
            const uint16_t v = static_cast<uint16_t>(result[i] << 8 | result[i + 1]);
            // 256 becomes 65279 and 65535 becomes 0.
            const uint16_t w = static_cast<uint16_t>(65535 - v);
            result[i] = static_cast<uint8_t>(w >> 8);
            result[i + 1] = static_cast<uint8_t>(w & 0xFF);
        }
    }
    return result;
}

// The image's body under a new header; "P6\n4\n2\n65535\n" claims 24 samples over an 18-sample
// body, which is how wrongsize is built.
Bytes WithHeader(const Bytes& image, const std::string& header) {
    Bytes result(header.begin(), header.end());
    result.insert(result.end(), image.begin() + HeaderSize(image), image.end());
    return result;
}

class LaunchTest : public testing::Test {
protected:
    // The settings file every test writes; set once per suite.
    static std::string iniPath;
    // Holds the saved settings from suite start until TearDownTestSuite resets it.
    static std::unique_ptr<testing_support::CSavedSettings> savedSettings;

    // The profile folder is shared with the other build's tests (LOCKS
    // profile): what stands there is put back afterwards.
    static void SetUpTestSuite() {
        savedSettings = std::make_unique<testing_support::CSavedSettings>();
        iniPath = testing_support::CSavedSettings::Path();
    }

    static void TearDownTestSuite() { savedSettings.reset(); }

    std::string jobFolder = PrivateTempFolder() + "job folder";
    std::string recordPath = PrivateTempFolder() + "command line.txt";
    // Replaced by MakeJob to match the extension of each job.
    std::string exchangePath = jobFolder + "\\Lumivane_Studio.ppm";
    // The file the program writes; tests delete it before a launch so an old one cannot pass.
    std::string processedPath = jobFolder + "\\Lumivane_Studio_Processed.ppm";

    void SetUp() override {
        // A fresh, empty job folder for each test.
        RemoveTree(jobFolder);
        ASSERT_TRUE(CreateDirectoryA(jobFolder.c_str(), nullptr));
        // A stale record could otherwise pass as this test's command line.
        DeleteFileA(recordPath.c_str());
        // The program writes its command line to this path, where the tests read it back.
        SetEnvironmentVariableA("LUMIVANE_STANDIN_RECORD", recordPath.c_str());
        // Every test needs the executable, so a missing build stops here with its folder named.
        ASSERT_TRUE(FileExists(StandinFolder() + "Lumivane Studio.exe")) << "stand-in not built in " << StandinFolder();
    }

    void TearDown() override {
        // Modes and sleeps are cleared so none carries into the next test.
        SetEnvironmentVariableA("LUMIVANE_STANDIN_MODE", nullptr);
        SetEnvironmentVariableA("LUMIVANE_STANDIN_SLEEP_MS", nullptr);
        SetEnvironmentVariableA("LUMIVANE_STANDIN_RECORD", nullptr);
        RemoveTree(jobFolder);
        DeleteFileA(recordPath.c_str());
        // Each test's settings file is removed.
        DeleteFileA(iniPath.c_str());
        DeleteFileA(RecordPath().c_str());
        // Also removed as a folder, because UnwritableRecordDoesNotStopTheApplication makes one at
        // that path; RemoveDirectoryA removes only an empty one.
        RemoveDirectoryA(RecordPath().c_str());
    }

    // An ASSERT in a helper ends only the helper; the calling test keeps running.
    static void WriteIni(const std::string& text) { ASSERT_TRUE(WriteFileText(iniPath, text)); }
    static void PointIniAt(const std::string& folder) {
        ASSERT_TRUE(testing_support::CSavedSettings::WriteApplicationFolder(folder));
    }
    // Chooses what the program does with the job: pass, invert, sleep, record and so on.
    static void SetMode(const char* mode) { SetEnvironmentVariableA("LUMIVANE_STANDIN_MODE", mode); }

    // Exchange image and Data.lif as the plug-in leaves them; returns the job path.
    std::string MakeJob(const Bytes& image, const char* extension) {
        exchangePath = jobFolder + "\\Lumivane_Studio." + extension;
        processedPath = jobFolder + "\\Lumivane_Studio_Processed." + extension;
        EXPECT_TRUE(WriteFileBytes(exchangePath, image.data(), image.size()));
        // CRLF lines; import and export both point at the job folder, and the image names carry
        // the extension.
        const std::string job = std::string("<?xml version=\"1.0\"?>\r\n<General>\r\n") +
                                "<SourceApplication>Photoshop</SourceApplication>\r\n" +
                                "<PluginType>FILTER</PluginType>\r\n<ImageCount>1</ImageCount>\r\n" +
                                "<ImportPath>" + jobFolder + "</ImportPath>\r\n<SourcePath>NA</SourcePath>\r\n" +
                                "<ImageList>\r\n<Image0000>Lumivane_Studio." + extension + "</Image0000>\r\n" +
                                "</ImageList>\r\n<ExportPath>" + jobFolder + "</ExportPath>\r\n" +
                                "<ExportImage>Lumivane_Studio_Processed." + extension + "</ExportImage>\r\n" +
                                "</General>\r\n";
        const std::string jobPath = jobFolder + "\\Data.lif";
        EXPECT_TRUE(WriteFileText(jobPath, job));
        return jobPath;
    }
};

// Out-of-class definitions of the suite's static members.
std::string LaunchTest::iniPath;
std::unique_ptr<testing_support::CSavedSettings> LaunchTest::savedSettings;

struct FolderCase {
    const char* name;
    // Empty here means no file is written, not an empty one; the empty file is tested after the
    // table.
    std::string ini;  // empty: no plugin.ini at all
    bool found;
    std::string folder;
    // Why not: a file that is there needs mending, one that is not needs
    // writing; the user is told the one that applies.
    EFailureReason reason = EFailureReason::None;
};

TEST_F(LaunchTest, FindApplicationFolderTable) {
    // The cases show how a value becomes a folder: a backslash is appended unless the value
    // already ends in one, a slash does not count ("C:/Apps/" becomes "C:/Apps/\"), blanks are
    // trimmed, and an empty value is found but stays empty. LF-only lines and a file over 1022
    // bytes are read as having no folder.
    const FolderCase cases[] = {
        {"plain", "[General]\r\nApplicationPath=C:\\Apps\\Studio\r\n", true, "C:\\Apps\\Studio\\"},
        {"trailing backslash", "[General]\r\nApplicationPath=C:\\Apps\\Studio\\\r\n", true, "C:\\Apps\\Studio\\"},
        {"forward slash", "[General]\r\nApplicationPath=C:/Apps/\r\n", true, "C:/Apps/\\"},
        {"blanks trimmed", "[General]\r\nApplicationPath =  C:\\My Apps  \r\n", true, "C:\\My Apps\\"},
        {"empty value", "[General]\r\nApplicationPath=\r\n", true, ""},
        {"missing key", "[General]\r\nOther=C:\\Apps\r\n", false, "", EFailureReason::SettingsWithoutFolder},
        {"key before the section", "ApplicationPath=C:\\Apps\r\n[General]\r\n", false, "",
         EFailureReason::SettingsWithoutFolder},
        {"LF only", "[General]\nApplicationPath=C:\\Apps\n", false, "", EFailureReason::SettingsWithoutFolder},
        {"nothing the reader takes", "ApplicationPath C:\\Apps\r\n", false, "", EFailureReason::SettingsWithoutFolder},
        {"over 1022 bytes", "[General]\r\nApplicationPath=C:\\Apps\r\n" + std::string(1000, ';') + "\r\n", false, "",
         EFailureReason::SettingsWithoutFolder},
        {"no settings file", "", false, "", EFailureReason::SettingsMissing},
    };
    for (const FolderCase& c : cases) {
        DeleteFileA(iniPath.c_str());
        if (!c.ini.empty()) WriteIni(c.ini);
        // Starts non-empty, so each case shows the folder is set on failure too, to the empty
        // string.
        std::string folder = "stale";
        CFailure why;
        EXPECT_EQ(FindApplicationFolder(folder, &why), c.found) << c.name;
        EXPECT_EQ(folder, c.folder) << c.name;
        EXPECT_EQ(why.reason, c.reason) << c.name;
        if (!c.found) {
            // Every failure names the settings file as its subject.
            EXPECT_EQ(why.subject, iniPath) << c.name;
        }
    }
    // An empty file is there too; a folder of its name is not a file to read.
    DeleteFileA(iniPath.c_str());
    // An empty file exists, so it is a file without the folder, not a missing one.
    WriteIni("");
    CFailure why;
    std::string folder;
    EXPECT_FALSE(FindApplicationFolder(folder, &why));
    EXPECT_EQ(why.reason, EFailureReason::SettingsWithoutFolder) << "empty file";
    DeleteFileA(iniPath.c_str());
    // A folder at the settings path is reported as missing settings.
    ASSERT_TRUE(CreateDirectoryA(iniPath.c_str(), nullptr));
    EXPECT_FALSE(FindApplicationFolder(folder, &why));
    // Removed before the check, so a failure cannot leave it behind for later tests.
    RemoveDirectoryA(iniPath.c_str());
    EXPECT_EQ(why.reason, EFailureReason::SettingsMissing) << "a folder named plugin.ini";
}

TEST_F(LaunchTest, ApplicationReceivesTheExactCommandLine) {
    const std::string standin = StandinFolder();
    const std::string plain = RemoveTrailingBackslash(standin);
    struct {
        std::string value;
        std::string executable;
    } cases[] = {
        {plain, standin + "Lumivane Studio.exe"},
        {standin, standin + "Lumivane Studio.exe"},
        {WithForwardSlashes(standin), WithForwardSlashes(standin) + "\\Lumivane Studio.exe"},
    };
    SetMode("record");
    for (const auto& c : cases) {
        const std::string jobPath = MakeJob(MakeImage(false), "ppm");
        // Deleted each pass, so each record and output belong to this case.
        DeleteFileA(recordPath.c_str());
        DeleteFileA(processedPath.c_str());
        PointIniAt(c.value);
        ASSERT_EQ(Launch(jobPath, true), result::kSuccess) << c.value;
        // The executable is quoted and the job path follows one blank, unquoted.
        EXPECT_EQ(ReadText(recordPath), "\"" + c.executable + "\" " + jobPath) << c.value;
        // record mode also passes the image through, so the job was done.
        EXPECT_EQ(ReadFileBytes(processedPath), MakeImage(false)) << "the job was done: " << c.value;
    }
}

TEST_F(LaunchTest, FolderWithBlanks) {
    const std::string folder = PrivateTempFolder() + "Lumivane Apps\\Studio With Blanks";
    RemoveTree(PrivateTempFolder() + "Lumivane Apps");
    ASSERT_TRUE(CreateDirectoryA((PrivateTempFolder() + "Lumivane Apps").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    // The executable is copied into a path with blanks; the quotes keep the line whole.
    ASSERT_TRUE(CopyFileA((StandinFolder() + "Lumivane Studio.exe").c_str(),
                          (folder + "\\Lumivane Studio.exe").c_str(), FALSE));
    PointIniAt(folder);
    SetMode("record");
    const std::string jobPath = MakeJob(MakeImage(false), "ppm");
    EXPECT_EQ(Launch(jobPath, true), result::kSuccess);
    EXPECT_EQ(ReadText(recordPath), "\"" + folder + "\\Lumivane Studio.exe\" " + jobPath);
    EXPECT_EQ(ReadFileBytes(processedPath), MakeImage(false));
    RemoveTree(PrivateTempFolder() + "Lumivane Apps");
}

TEST_F(LaunchTest, NothingStartsWithoutAnApplication) {
    SetMode("record");
    const std::string jobPath = MakeJob(MakeImage(false), "ppm");
    const struct {
        const char* name;
        std::string ini;
    } cases[] = {
        {"no settings file", ""},
        {"missing key", "[General]\r\nPath=" + StandinFolder() + "\r\n"},
        {"key in no section", "ApplicationPath=" + StandinFolder() + "\r\n[General]\r\n"},
        {"missing executable", "[General]\r\nApplicationPath=" + PrivateTempFolder() + "nothing here\r\n"},
        {"empty value, not on the search path", "[General]\r\nApplicationPath=\r\n"},
    };
    for (const auto& c : cases) {
        DeleteFileA(iniPath.c_str());
        if (!c.ini.empty()) WriteIni(c.ini);
        EXPECT_EQ(Launch(jobPath, true), result::kLaunchFailed) << c.name;
        // No record and no output: nothing was started.
        EXPECT_FALSE(FileExists(recordPath)) << c.name;
        EXPECT_FALSE(FileExists(processedPath)) << c.name;
    }
}

TEST_F(LaunchTest, ExitCodeIsIgnored) {
    PointIniAt(StandinFolder());
    // The program exits with 1, and the launch still reports success.
    SetMode("exit1");
    const std::string jobPath = MakeJob(MakeImage(false), "ppm");
    EXPECT_EQ(Launch(jobPath, true), result::kSuccess);
    EXPECT_EQ(ReadFileBytes(processedPath), MakeImage(false));
}

TEST_F(LaunchTest, WaitsForTheApplication) {
    PointIniAt(StandinFolder());
    SetMode("sleep");
    SetEnvironmentVariableA("LUMIVANE_STANDIN_SLEEP_MS", "1500");
    // PF input, so the float path is exercised too.
    const std::string jobPath = MakeJob(MakeImage(true), "pfm");
    const unsigned long long start = Milliseconds();
    EXPECT_EQ(Launch(jobPath, true), result::kSuccess);
    // A waited launch returns only after the program's 1500 ms sleep.
    EXPECT_GE(Milliseconds() - start, 1500u);
    EXPECT_EQ(ReadFileBytes(processedPath), MakeImage(true)) << "the result is there when the call returns";
}

TEST_F(LaunchTest, WithoutWaitReturnsAtOnce) {
    PointIniAt(StandinFolder());
    SetMode("sleep");
    SetEnvironmentVariableA("LUMIVANE_STANDIN_SLEEP_MS", "3000");
    const std::string jobPath = MakeJob(MakeImage(false), "ppm");
    const unsigned long long start = Milliseconds();
    EXPECT_EQ(Launch(jobPath, false), result::kSuccess);
    // Without waiting, the launch returns well before the 3000 ms sleep ends.
    EXPECT_LT(Milliseconds() - start, 3000u);
    EXPECT_FALSE(FileExists(processedPath)) << "the application is still asleep";
    // Let the sleeper finish before its folder goes away.
    while (!FileExists(processedPath) && Milliseconds() - start < 30000) Sleep(100);
    EXPECT_TRUE(FileExists(processedPath));
    Sleep(300);
}

// Bites when the record is missing while the application runs, names
// another process, or outlives a wait that saw the application end.
TEST_F(LaunchTest, RecordNamesTheApplicationUntilItIsSeenToEnd) {
    PointIniAt(StandinFolder());
    SetMode("sleep");
    SetEnvironmentVariableA("LUMIVANE_STANDIN_SLEEP_MS", "2000");
    const std::string jobPath = MakeJob(MakeImage(false), "ppm");
    // Not waiting, so the record must name a program that is still running.
    ASSERT_EQ(Launch(jobPath, false), result::kSuccess);
    ApplicationRecord record;
    ASSERT_TRUE(ReadApplicationRecord(RecordPath(), record));
    EXPECT_TRUE(RecordedApplicationRuns(RecordPath()));
    // Opened to wait on it, and kept open so its id cannot be reused before the checks below.
    HANDLE application = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, record.processId);
    ASSERT_NE(application, nullptr);
    ApplicationRecord described;
    EXPECT_TRUE(DescribeProcess(application, described));
    // The record names the process by id and creation time; both must match the running one.
    EXPECT_EQ(described.creationTime, record.creationTime);
    EXPECT_EQ(WaitForSingleObject(application, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(FileExists(processedPath)) << "the recorded process was the application";
    // Still held here, so that its id and creation time stay its own.
    EXPECT_FALSE(RecordedApplicationRuns(RecordPath())) << "an ended application";
    CloseHandle(application);
    // The launcher never saw it end, so it must not have removed the record.
    EXPECT_TRUE(FileExists(RecordPath())) << "nobody saw the application end";

    SetMode("pass");
    DeleteFileA(processedPath.c_str());
    // A waited launch sees its program end and removes the record.
    EXPECT_EQ(Launch(jobPath, true), result::kSuccess);
    EXPECT_FALSE(FileExists(RecordPath())) << "the application has ended";
    EXPECT_TRUE(FileExists(processedPath));
}

// Bites when a record that cannot be written stops the run: a folder of
// that name would stop every run.
TEST_F(LaunchTest, UnwritableRecordDoesNotStopTheApplication) {
    PointIniAt(StandinFolder());
    // A folder where the record file goes, so the record cannot be written.
    ASSERT_TRUE(CreateDirectoryA(RecordPath().c_str(), nullptr));
    const std::string jobPath = MakeJob(MakeImage(false), "ppm");
    EXPECT_EQ(Launch(jobPath, true), result::kSuccess);
    EXPECT_EQ(ReadFileBytes(processedPath), MakeImage(false));
    // The launch must not remove that folder as though it were a stale record.
    EXPECT_TRUE(FolderExists(RecordPath())) << "not deleted as if it were the record";
}

struct PrepareCase {
    const char* name;
    std::string applicationPath;
    std::string jobFile;
    int16_t code;
    uint32_t systemError;  // of the failure told to the user
};

// Everything a launch needs that can be known before the export: a run that
// would fail to start the application stops before the user waits for it.
// Nothing is started here.
TEST_F(LaunchTest, PrepareLaunchFindsWhatStopsTheStartBeforeIt) {
    // A folder whose executable name is itself a folder, which the system refuses to start.
    const std::string bad = PrivateTempFolder() + "bad application";
    CreateDirectoryA(bad.c_str(), nullptr);
    CreateDirectoryA((bad + "\\Lumivane Studio.exe").c_str(), nullptr);
    // The quoted executable path and one blank: the folder, the name, two quotes and a blank.
    const size_t executablePart = StandinFolder().size() + std::strlen("Lumivane Studio.exe") + 3;
    // "C:\" plus 518 - executablePart - 2 letters gives a job path of 519 - executablePart, so the
    // command line is 519 characters, one over.
    const std::string longJob = "C:\\" + std::string(518 - executablePart - 2, 'j');
    const PrepareCase cases[] = {
        {"the application is there", StandinFolder(), "C:\\w\\Data.lif", result::kSuccess, 0},
        {"no such folder", PrivateTempFolder() + "gone", "C:\\w\\Data.lif", result::kLaunchFailed,
         ERROR_PATH_NOT_FOUND},
        {"the folder holds no application", PrivateTempFolder(), "C:\\w\\Data.lif", result::kLaunchFailed,
         ERROR_FILE_NOT_FOUND},
        {"a folder named as the application", bad, "C:\\w\\Data.lif", result::kLaunchFailed, ERROR_ACCESS_DENIED},
        {"no folder: the system searches at the start", "", "C:\\w\\Data.lif", result::kSuccess, 0},
        {"a command line one byte too long", StandinFolder(), longJob, result::kLaunchFailed,
         ERROR_FILENAME_EXCED_RANGE},
    };
    for (const PrepareCase& c : cases) {
        PointIniAt(c.applicationPath);
        LaunchCommand command;
        CFailure why;
        EXPECT_EQ(PrepareLaunch(c.jobFile, command, &why), c.code) << c.name;
        if (c.code == result::kSuccess) {
            // On success, the quoted executable, a blank and the job path.
            EXPECT_EQ(command.commandLine, "\"" + command.executable + "\" " + c.jobFile) << c.name;
            EXPECT_FALSE(why.Known()) << c.name;
            continue;
        }
        EXPECT_EQ(why.reason, EFailureReason::ApplicationNotStarted) << c.name;
        // The subject names the executable that could not be started.
        EXPECT_NE(why.subject.find("Lumivane Studio.exe"), std::string::npos) << c.name;
        // Wine says "file not found" for a missing folder too, where Windows says "path".
        if (c.systemError == ERROR_PATH_NOT_FOUND)
            EXPECT_TRUE(why.systemError == ERROR_PATH_NOT_FOUND || why.systemError == ERROR_FILE_NOT_FOUND) << c.name;
        else
            EXPECT_EQ(why.systemError, c.systemError) << c.name;
        // A failed prepare leaves no command line to start.
        EXPECT_TRUE(command.commandLine.empty()) << c.name;
    }
    RemoveTree(bad);
}

TEST_F(LaunchTest, CommandLineLengthLimit) {
    PointIniAt(StandinFolder());
    SetMode("record");
    // The quoted executable path, one blank, then the job path: 518 fit.
    const size_t executablePart = StandinFolder().size() + std::strlen("Lumivane Studio.exe") + 3;
    // Keeps the subtractions below from wrapping in size_t if the folder path were long.
    ASSERT_LT(executablePart + 10, 518u);
    // "C:\" plus 518 - executablePart - 3 letters makes the command line exactly 518 characters;
    // with "x" it is 519.
    const std::string exact = "C:\\" + std::string(518 - executablePart - 3, 'j');
    EXPECT_EQ(Launch(exact + "x", true), result::kLaunchFailed);
    // The 519-character line is refused before anything starts.
    EXPECT_FALSE(FileExists(recordPath)) << "nothing may start for a command line that does not fit";

    EXPECT_EQ(Launch(exact, true), result::kSuccess);
    const std::string recorded = ReadText(recordPath);
    EXPECT_EQ(recorded.size(), 518u);
    EXPECT_EQ(recorded, "\"" + StandinFolder() + "Lumivane Studio.exe\" " + exact);
}

// Once the launch has recorded its application, replaces the launch's
// handle to it behind its back with one that may not be waited on, keeping
// one of its own to end the application. Taking the closed handle's value
// at once keeps another handle of the process from landing there.
class CHandleCloser {
public:
    // Members are declared before helper_, so they are initialized before the thread starts Watch.
    CHandleCloser() : helper_([this] { Watch(); }) {}
    // Stops the watch, then ends the application the test kept a handle to, since it would
    // otherwise sleep on.
    ~CHandleCloser() {
        done_ = true;
        helper_.Join();
        if (stand_ != nullptr) CloseHandle(stand_);
        if (application_ != nullptr) {
            TerminateProcess(application_, 1);
            WaitForSingleObject(application_, 10000);
            CloseHandle(application_);
        }
    }
    // Stops the watch and joins it, so application_ is read only after the thread has finished;
    // true when a handle was taken.
    bool Closed() {
        done_ = true;
        helper_.Join();
        return application_ != nullptr;
    }

private:
    // Polls every 10 ms for up to 60 s until the record names a process and a handle to it is
    // taken, or done_ is set.
    void Watch() {
        ApplicationRecord record;
        for (const ULONGLONG start = GetTickCount64(); !done_ && GetTickCount64() - start < 60000; Sleep(10))
            if (ReadApplicationRecord(RecordPath(), record) && Steal(record.processId)) return;
    }

    bool Steal(DWORD processId) {
        for (const HANDLE handle : testing_support::OpenHandles()) {
            // Handles that are not process handles give id 0 and are skipped.
            if (GetProcessId(handle) != processId) continue;
            HANDLE own = nullptr;
            // The duplicate is taken before the original is closed, so the test can still end the
            // application.
            if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &own, 0, FALSE,
                                 DUPLICATE_SAME_ACCESS))
                continue;
            application_ = own;
            CloseHandle(handle);
            stand_ = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
            return true;
        }
        return false;
    }

    std::atomic<bool> done_{false};
    HANDLE application_ = nullptr;
    HANDLE stand_ = nullptr;  // without the right to wait
    window_probe::CHelperThread helper_;
};

// An error a failed wait does not give, so the test can tell whose error the failure names.
const DWORD kReEnableError = ERROR_BAD_ENVIRONMENT;

// Sets another last error when it is enabled again, as a host's window may.
LRESULT CALLBACK ReEnablingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Default handling first, so the error set below is the last one left.
    const LRESULT answer = DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_ENABLE && wParam) SetLastError(kReEnableError);
    return answer;
}

HWND MakeReEnablingWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ReEnablingProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "LumivaneReEnabling";
    RegisterClassA(&windowClass);  // fails harmlessly once registered
    // A visible top-level window in the test's own process, placed where it can be seen.
    return CreateWindowExA(0, windowClass.lpszClassName, "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 40, 300, 200,
                           nullptr, nullptr, windowClass.hInstance, nullptr);
}

// Bites when the failure names the last error once the wait's helpers have
// run (the host's window re-enabled, say) instead of the failed wait's own.
TEST_F(LaunchTest, AFailedWaitNamesTheErrorOfTheWait) {
    LUMIVANE_CASE_STARTS_THREADS();
    PointIniAt(StandinFolder());
    SetMode("sleep");
    // A 60 s sleep keeps the program running while its handle is swapped; the closer ends it
    // afterwards.
    SetEnvironmentVariableA("LUMIVANE_STANDIN_SLEEP_MS", "60000");
    const std::string jobPath = MakeJob(MakeImage(false), "ppm");
    // Once without windows and once with a window that sets another error when re-enabled.
    for (const bool withWindow : {false, true}) {
        const char* name = withWindow ? "a host window that sets another error when enabled" : "no windows";
        const HWND window = withWindow ? MakeReEnablingWindow() : nullptr;
        // Checks the window was made only in the pass that wants one, printing the error
        // otherwise.
        ASSERT_EQ(window != nullptr, withWindow) << name << ": " << GetLastError();
        CFailure why;
        int16_t code = result::kSuccess;
        bool closed = false;
        {
            CHandleCloser closer;
            // Called directly, not through Launch, so a failed wait is not retried.
            code = LaunchApplication(jobPath, RecordPath(), true, &why);
            closed = closer.Closed();
        }
        if (window != nullptr) DestroyWindow(window);
        ASSERT_TRUE(closed) << name << ": the launch's handle to the application was not found";
        EXPECT_EQ(code, result::kLaunchFailed) << name;
        EXPECT_EQ(why.reason, EFailureReason::WaitFailed) << name;
        // What a wait on that value answers: refused, or, caught between the
        // close and the replacement, an invalid handle.
        EXPECT_TRUE(why.systemError == ERROR_ACCESS_DENIED || why.systemError == ERROR_INVALID_HANDLE)
            << name << ": " << why.systemError;
        // Removed so the next pass's closer cannot read this pass's record.
        DeleteFileA(RecordPath().c_str());
    }
}

struct ModeCase {
    const char* mode;
    // PF input when true, P6 when false.
    bool floats;
    // Whether the program must leave an output file.
    bool written;
    Bytes expected;  // when written; empty: checked by the case itself
};

TEST_F(LaunchTest, StandinModes) {
    PointIniAt(StandinFolder());
    const Bytes p6 = MakeImage(false);
    const Bytes pf = MakeImage(true);
    const size_t p6Header = HeaderSize(p6);
    // P6 one byte short of its body.
    Bytes shortP6(p6.begin(), p6.end() - 1);
    // Header plus half the body: 13 + 18 = 31 of 49 bytes.
    Bytes crashP6(p6.begin(), p6.begin() + p6Header + (p6.size() - p6Header) / 2);
    // Each mode must still end in kSuccess; only the file left behind differs. extra is checked as
    // longer than the input and starting with it.
    const ModeCase cases[] = {
        {"pass", false, true, p6},
        {"pass", true, true, pf},
        {"invert", false, true, Inverted(p6, false)},
        {"invert", true, true, Inverted(pf, true)},
        {"nothing", false, false, {}},
        {"badheader", false, true, WithHeader(p6, "P5\n3\n2\n65535\n")},
        {"p6-255", false, true, WithHeader(p6, "P6\n3\n2\n255\n")},
        {"wrongsize", false, true, WithHeader(p6, "P6\n4\n2\n65535\n")},
        {"wrongsize", true, true, WithHeader(pf, "PF\n3\n2\n-1\n")},
        {"short", false, true, shortP6},
        {"extra", false, true, {}},
        {"exit1", true, true, pf},
        {"crash", false, true, crashP6},
        {"rename", false, true, p6},
        {"rename", true, true, pf},
    };
    for (const ModeCase& c : cases) {
        SetMode(c.mode);
        const Bytes& input = c.floats ? pf : p6;
        const std::string jobPath = MakeJob(input, c.floats ? "pfm" : "ppm");
        DeleteFileA(processedPath.c_str());
        EXPECT_EQ(Launch(jobPath, true), result::kSuccess) << c.mode;
        // Read before the existence check, so a missing output can still be compared.
        const Bytes output = ReadFileBytes(processedPath);
        EXPECT_EQ(FileExists(processedPath), c.written) << c.mode;
        if (!c.expected.empty()) {
            EXPECT_EQ(output, c.expected) << c.mode << (c.floats ? " PF" : " P6");
        } else if (c.written) {
            ASSERT_GT(output.size(), input.size()) << c.mode;
            EXPECT_TRUE(std::equal(input.begin(), input.end(), output.begin())) << c.mode;
        }
        // A fresh job folder for each case, so no output carries over.
        RemoveTree(jobFolder);
        CreateDirectoryA(jobFolder.c_str(), nullptr);
    }
}

TEST_F(LaunchTest, StandinAcceptsSpaceDelimitedHeader) {
    PointIniAt(StandinFolder());
    SetMode("invert");
    // Header fields separated by blanks instead of newlines.
    const Bytes input = WithHeader(MakeImage(false), "P6 3 2 65535 ");
    const std::string jobPath = MakeJob(input, "ppm");
    EXPECT_EQ(Launch(jobPath, true), result::kSuccess);
    // The expected output has the newline header, so the output comes back with its header in
    // newline form.
    EXPECT_EQ(ReadFileBytes(processedPath), Inverted(MakeImage(false), false));
}

}  // namespace
