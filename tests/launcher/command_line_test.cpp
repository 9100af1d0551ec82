/*
 * Checks how BuildCommandLine fills a caller's fixed buffer. It quotes the folder joined to the
 * program name, adding a backslash unless the folder already ends in one, and appends the job path
 * unquoted even when it contains blanks. It returns false with an empty string when the line will
 * not fit, and throws on a null buffer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/error.h"
#include "launcher/application_launch.h"

namespace {

// Room for 518 characters plus the terminating NUL.
const size_t kLineSize = 519;

struct CommandCase {
    std::string folder;
    std::string job;
    bool fits;
    std::string expected;
};

TEST(CommandLine, Table) {
    // "\"" + folder + "Lumivane Studio.exe\" " adds 22 characters to the folder.
    const std::string longFolder = "C:\\" + std::string(200, 'f') + "\\";
    // longFolder is 204 characters, so the quoted part is 226 and the job is 3 + 289 = 292, giving
    // exactly 518. One more character no longer fits.
    const std::string exactJob = "C:\\" + std::string(518 - 22 - longFolder.size() - 3, 'j');
    const CommandCase cases[] = {
        {"C:\\Apps\\Studio\\", "C:\\Temp\\lumivanefilter\\Data.lif", true,
         "\"C:\\Apps\\Studio\\Lumivane Studio.exe\" C:\\Temp\\lumivanefilter\\Data.lif"},
        {"C:\\Apps\\Studio", "C:\\T\\Data.lif", true, "\"C:\\Apps\\Studio\\Lumivane Studio.exe\" C:\\T\\Data.lif"},
        {"C:/Apps/", "C:\\T\\Data.lif", true, "\"C:/Apps/\\Lumivane Studio.exe\" C:\\T\\Data.lif"},
        {"", "C:\\T\\Data.lif", true, "\"Lumivane Studio.exe\" C:\\T\\Data.lif"},
        {"C:\\My Apps\\", "C:\\Documents and Settings\\Temp\\Data.lif", true,
         "\"C:\\My Apps\\Lumivane Studio.exe\" C:\\Documents and Settings\\Temp\\Data.lif"},
        {longFolder, exactJob, true, "\"" + longFolder + "Lumivane Studio.exe\" " + exactJob},
        {longFolder, exactJob + "x", false, ""},
        {"C:\\", std::string(600, 'j'), false, ""},
    };
    for (const CommandCase& c : cases) {
        char buffer[kLineSize];
        // Pre-filling with '#' exposes any byte left unwritten. Even a failed call must leave an
        // empty, NUL-terminated buffer.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(BuildCommandLine(c.folder, c.job, buffer, sizeof buffer), c.fits) << c.folder << " " << c.job;
        EXPECT_EQ(std::string(buffer), c.expected) << c.folder;
        EXPECT_EQ(buffer[kLineSize - 1], '\0');
        if (c.fits) {
            EXPECT_LE(c.expected.size(), 518u);
        }
    }
}

// A null buffer is an error thrown as EError, not a false return.
TEST(CommandLine, NullBufferThrows) {
    EXPECT_THROW(BuildCommandLine("C:\\", "job", nullptr, kLineSize), EError);
}

}  // namespace
