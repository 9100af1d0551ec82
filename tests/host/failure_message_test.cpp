// The text a host shows for a failed run: within its Pascal string, the path
// shortened in the middle rather than cut at the end, no two-byte character
// of the code page split.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/failure_message.h"
#include "tests/support/test_support.h"

using testing_support::Cp932LeadByte;

namespace {

// 表 (0x95 0x5C) and ソ (0x83 0x5C): their second byte is the backslash.
const std::string kHyo = "\x95\x5C";
const std::string kSo = "\x83\x5C";

bool NoLeadByteAtTheEnd(const std::string& text) {
    for (size_t at = 0; at < text.size(); ++at) {
        if (Cp932LeadByte(static_cast<unsigned char>(text[at]))) {
            if (at + 1 == text.size()) return false;
            ++at;
        }
    }
    return true;
}

// Whether `head` is `whole`'s beginning and ends on a character boundary.
bool PrefixOnABoundary(const std::string& head, const std::string& whole) {
    return whole.compare(0, head.size(), head) == 0 && NoLeadByteAtTheEnd(head);
}

struct ShortenCase {
    const char* why;
    std::string path;
    size_t limit;
    std::string name;  // the file name the result must keep ("" when it cannot)
};

TEST(FailureMessage, ShortenedPathsKeepTheirBeginningAndFileName) {
    const std::string deep = "C:\\Users\\someone\\" + std::string(300, 'd') + "\\plugin.ini";
    std::string cjk = "C:\\Users\\";
    for (int i = 0; i < 150; ++i) cjk += kHyo;
    const ShortenCase cases[] = {
        {"a path that fits is left alone", "C:\\a\\b.ppm", 255, "\\b.ppm"},
        {"a long ASCII path", deep, 255, "\\plugin.ini"},
        {"a short limit still shows the name", deep, 40, "\\plugin.ini"},
        {"two-byte folder names: the cut falls between characters", cjk + "\\Lumivane Desk\\plugin.ini", 200,
         "\\plugin.ini"},
        {"an odd limit into two-byte characters", cjk + "\\plugin.ini", 101, "\\plugin.ini"},
        {"a name ending in a character whose second byte is 0x5C", cjk + "\\" + kSo, 64, "\\" + kSo},
        {"a folder whose last character ends in 0x5C is no separator", cjk + kHyo + "x.ppm", 80, ""},
        {"a name longer than the room keeps the beginning only", "C:\\" + std::string(400, 'n'), 100, ""},
    };
    for (const ShortenCase& c : cases) {
        const std::string shortened = ShortenPath(c.path, c.limit, Cp932LeadByte);
        EXPECT_LE(shortened.size(), c.limit) << c.why;
        EXPECT_TRUE(NoLeadByteAtTheEnd(shortened)) << c.why;
        if (c.path.size() <= c.limit) {
            EXPECT_EQ(shortened, c.path) << c.why;
            continue;
        }
        const size_t gap = shortened.find("...");
        ASSERT_NE(gap, std::string::npos) << c.why << ": no mark where the path was shortened";
        EXPECT_TRUE(PrefixOnABoundary(shortened.substr(0, gap), c.path)) << c.why;
        EXPECT_EQ(shortened.substr(gap + 3), c.name) << c.why;
        EXPECT_GT(gap, c.limit / 3) << c.why << ": the beginning of the path was given up";
    }
}

TEST(FailureMessage, CutTextNeverSplitsACharacter) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += kHyo + "a";
    for (size_t limit = 0; limit <= text.size() + 1; ++limit) {
        const std::string cut = CutText(text, limit, Cp932LeadByte);
        EXPECT_LE(cut.size(), limit);
        EXPECT_TRUE(PrefixOnABoundary(cut, text)) << limit;
        EXPECT_GE(cut.size() + 2, std::min(limit, text.size())) << limit << ": more was cut than needed";
    }
}

struct ComposeCase {
    const char* why;
    std::string pattern;
    CFailure failure;
    std::string reason;
    std::string expected;  // "" when only its length and content are checked
};

CFailure Failure(const std::string& subject, const std::string& detail = std::string(),
                 const std::string& expected = std::string()) {
    CFailure failure;
    failure.reason = EFailureReason::ProcessedImageMismatch;
    failure.subject = subject;
    failure.detail = detail;
    failure.expected = expected;
    return failure;
}

TEST(FailureMessage, ComposedMessagesFillThePatternWithinThePascalLimit) {
    const std::string longPath = "C:\\Temp\\" + std::string(400, 't') + "\\Lumivane_Studio_Processed.ppm";
    const ComposeCase cases[] = {
        {"every placeholder", "expected ^2, found ^1. The result stays in ^0.",
         Failure("C:\\w\\r.ppm", "16-bit RGB 3 x 2", "16-bit RGB 4 x 2"), "",
         "expected 16-bit RGB 4 x 2, found 16-bit RGB 3 x 2. The result stays in C:\\w\\r.ppm."},
        {"the system's reason stands in for a missing detail", "^0 not written: ^1.", Failure("C:\\a.ppm"),
         "There is not enough space on the disk", "C:\\a.ppm not written: There is not enough space on the disk."},
        {"no placeholder, a caret and a digit beyond 2 kept", "held ^3 ^", Failure("x"), "", "held ^3 ^"},
        {"a long path is shortened to what the rest leaves", "the file ^0 could not be written: ^1.",
         Failure(longPath), "There is not enough space on the disk", ""},
        {"a long reason is cut, the path still named", "^0: ^1", Failure(longPath), std::string(600, 'r'), ""},
    };
    for (const ComposeCase& c : cases) {
        const std::string text = ComposeFailureMessage(c.pattern, c.failure, c.reason, Cp932LeadByte);
        EXPECT_LE(text.size(), kHostMessageLimit) << c.why;
        if (!c.expected.empty()) {
            EXPECT_EQ(text, c.expected) << c.why;
            continue;
        }
        EXPECT_NE(text.find("Lumivane_Studio_Processed.ppm"), std::string::npos) << c.why << ": " << text;
        EXPECT_NE(text.find("C:\\Temp\\"), std::string::npos) << c.why << ": " << text;
    }
}

struct InsertCase {
    const char* why;
    std::string reason;
    std::string subject;
    std::string expected;  // "" when the reason cannot be filled
};

// The system's sentences keep their inserts when asked to ignore them, and
// a "%1" in the user's message reads as a fault of the plug-in.
TEST(FailureMessage, SystemInsertsAreFilledWithTheFileOrTheReasonIsGivenUp) {
    const InsertCase cases[] = {
        {"%1 becomes the file's name", "Bad EXE format for %1", "C:\\Apps\\Lumivane Studio.exe",
         "Bad EXE format for Lumivane Studio.exe"},
        {"at the start, and twice", "%1 is not a valid application; %1", "D:\\x\\a.exe",
         "a.exe is not a valid application; a.exe"},
        {"a subject without a folder names itself", "Bad EXE format for %1", "run.exe", "Bad EXE format for run.exe"},
        {"no subject: the file", "Cannot open %1", "", "Cannot open the file"},
        {"a name whose last byte is 0x5C stays whole", "%1 is busy", "C:\\a\\" + kHyo, kHyo + " is busy"},
        {"a text without inserts is kept", "Access denied", "C:\\a.exe", "Access denied"},
        {"a lone percent sign is kept", "100% used", "C:\\a.exe", "100% used"},
        {"a trailing percent sign is kept", "used %", "C:\\a.exe", "used %"},
        {"an insert the plug-in cannot know gives the reason up", "%1 needs %2", "C:\\a.exe", ""},
        {"%10 is not %1", "item %10", "C:\\a.exe", ""},
    };
    for (const InsertCase& c : cases)
        EXPECT_EQ(FillSystemInserts(c.reason, c.subject, Cp932LeadByte), c.expected) << c.why;
}

// The plug-in's own clauses, loaded from its string table as the host's
// message is made: each fits, names what it is about and reads as printable
// text of the code page.
TEST(FailureMessage, EveryReasonWritesAPrintablePascalString) {
    const EFailureReason reasons[] = {
        EFailureReason::SettingsMissing,          EFailureReason::SettingsWithoutFolder,
        EFailureReason::ApplicationNotStarted,    EFailureReason::WaitFailed,
        EFailureReason::WorkingFolderUnusable,    EFailureReason::FolderHeld,
        EFailureReason::ProcessedImageLeftOver,   EFailureReason::ProcessedImageUnreadable,
        EFailureReason::FileNotWritten,           EFailureReason::ProcessedImageMismatch,
        EFailureReason::DocumentUnsupported,
    };
    const std::string subject = "C:\\Users\\someone\\" + std::string(300, 's') + "\\the-file.ini";
    for (const EFailureReason reason : reasons) {
        CFailure failure;
        failure.reason = reason;
        failure.subject = subject;
        failure.systemError = ERROR_FILE_NOT_FOUND;
        unsigned char buffer[256 + 16];
        std::memset(buffer, 0xA5, sizeof buffer);
        ASSERT_TRUE(WriteFailureMessage(buffer, failure)) << int(reason);
        const size_t length = buffer[0];
        const std::string text(reinterpret_cast<const char*>(buffer + 1), length);
        EXPECT_GT(length, 20u) << int(reason);
        for (unsigned char c : text) EXPECT_GE(c, 0x20) << int(reason) << ": " << text;
        for (size_t i = 256; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xA5) << "written past the string";
        std::printf("[ message ] %2d %s\n", int(reason), text.c_str());
    }
    CFailure none;
    unsigned char buffer[256] = {};
    EXPECT_FALSE(WriteFailureMessage(buffer, none));
    EXPECT_FALSE(WriteFailureMessage(nullptr, none));
    EXPECT_EQ(buffer[0], 0);
}

}  // namespace
