// The text a host shows for a failed run: within its Pascal string, the path
// shortened in the middle rather than cut at the end, no two-byte character
// of the code page split.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/failure_message.h"
#include "tests/support/test_support.h"

using testing_support::Cp932LeadByte;

namespace {

// 表 (0x95 0x5C) and ソ (0x83 0x5C): their second byte is the backslash.
const std::string kHyo = "\x95\x5C";
const std::string kSo = "\x83\x5C";

// Walks character by character with the code page's lead-byte test. A lead byte in the last
// position means a two-byte character was split. The trail byte is skipped, so a trailing 0x5C is
// never read as a separator.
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

// path is shortened to limit bytes. name is what must follow the "..." mark, or "" when the mark
// must end the result.
struct ShortenCase {
    const char* why;
    std::string path;
    size_t limit;
    std::string name;  // the file name the result must keep ("" when it cannot)
};

TEST(FailureMessage, ShortenedPathsKeepTheirBeginningAndFileName) {
    // Over 300 bytes of folder, so every limit used below forces shortening.
    const std::string deep = "C:\\Users\\someone\\" + std::string(300, 'd') + "\\plugin.ini";
    std::string cjk = "C:\\Users\\";
    // 150 two-byte characters, 300 bytes, each with a backslash as its trail byte. A shortener
    // that searched for separators byte by byte would take these for folder boundaries.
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
        // Whatever the case, the result fits the limit and ends on a character boundary.
        EXPECT_LE(shortened.size(), c.limit) << c.why;
        EXPECT_TRUE(NoLeadByteAtTheEnd(shortened)) << c.why;
        if (c.path.size() <= c.limit) {
            EXPECT_EQ(shortened, c.path) << c.why;
            continue;
        }
        // Everything before the first "..." must be an unbroken start of the original path.
        // Everything after it must be the expected name.
        const size_t gap = shortened.find("...");
        ASSERT_NE(gap, std::string::npos) << c.why << ": no mark where the path was shortened";
        EXPECT_TRUE(PrefixOnABoundary(shortened.substr(0, gap), c.path)) << c.why;
        EXPECT_EQ(shortened.substr(gap + 3), c.name) << c.why;
        // More than a third of the limit must go to the beginning of the path. At 255 the head
        // must exceed 85 bytes; at 40 it must exceed 13.
        EXPECT_GT(gap, c.limit / 3) << c.why << ": the beginning of the path was given up";
    }
}

TEST(FailureMessage, CutTextNeverSplitsACharacter) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += kHyo + "a";
    // Every limit from 0 to one past the length is tried. The text alternates a two-byte character
    // with an ASCII letter, so the limits land on every byte position.
    for (size_t limit = 0; limit <= text.size() + 1; ++limit) {
        const std::string cut = CutText(text, limit, Cp932LeadByte);
        EXPECT_LE(cut.size(), limit);
        EXPECT_TRUE(PrefixOnABoundary(cut, text)) << limit;
        // A cut may drop at most the two bytes of one character it would have split. At limit 4
        // the fourth byte is a lead byte, so 3 bytes are kept, and 3 + 2 ≥ 4 holds.
        EXPECT_GE(cut.size() + 2, std::min(limit, text.size())) << limit << ": more was cut than needed";
    }
}

// expected is empty where the result depends on shortening. Those cases check only the limit and
// that both ends of the path survive.
struct ComposeCase {
    const char* why;
    std::string pattern;
    CFailure failure;
    std::string reason;
    std::string expected;  // "" when only its length and content are checked
};

// Every failure made here carries the same reason code; only its three texts vary.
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
    // ^0 takes the subject. ^1 takes the detail, or the reason passed in when there is no detail.
    // ^2 takes the expected value. ^3 and a lone caret stay as written.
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
        // kHostMessageLimit bounds the whole message, whatever the pattern, path and reason.
        EXPECT_LE(text.size(), kHostMessageLimit) << c.why;
        if (!c.expected.empty()) {
            EXPECT_EQ(text, c.expected) << c.why;
            continue;
        }
        // Shortening keeps both the path's drive-and-folder beginning and its file name, even when
        // a 600-byte reason is cut to make room.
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
    // Only %1 is filled: with the subject's last component, or with "the file" when the subject is
    // empty. Any other numbered insert, %10 included, empties the result. A % not followed by a
    // digit stays. Finding the last component respects lead bytes, so a name ending in 0x5C stays
    // whole.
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

// ---- code page 65001: a character is a UTF-8 sequence of up to four bytes ----

const CCharacterWalk kUtf8 = CCharacterWalk::Utf8();

// The characters of valid UTF-8, split by the length its lead byte announces:
// the boundaries a cut may fall on, known without the walk under test.
std::vector<std::string> Letters(const std::string& text) {
    // Only valid UTF-8 is passed in, so each position reached holds a lead byte.
    std::vector<std::string> letters;
    for (size_t at = 0; at < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        // The length comes from the lead byte alone. Below 0x80 it is one byte, below 0xE0 two,
        // below 0xF0 three, otherwise four.
        const size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        letters.push_back(text.substr(at, size));
        at += size;
    }
    return letters;
}

// The longest run of whole characters from the start that fits in `limit` bytes.
std::string LongestPrefix(const std::vector<std::string>& letters, size_t limit) {
    std::string prefix;
    for (const std::string& letter : letters) {
        // Stops at the first character that would overflow, so a shorter character further on is
        // never taken out of order.
        if (prefix.size() + letter.size() > limit) break;
        prefix += letter;
    }
    return prefix;
}

std::string Repeat(const std::string& text, size_t times) {
    std::string result;
    for (size_t i = 0; i < times; ++i) result += text;
    return result;
}

// A named run of UTF-8 text, used as the body of texts and paths in the tests below.
struct Utf8Run {
    const char* name;
    std::string text;
};

// One run of each sequence length, and all mixed. Each is shifted by up to
// three ASCII bytes so that a limit meets every byte of its characters.
const Utf8Run kUtf8Runs[] = {
    {"Cyrillic", Repeat("\xD0\x92\xD1\x80\xD0\xB5\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xBD\xD0\xB0\xD1\x8F "
                        "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0 ", 8)},
    {"Chinese", Repeat("\xE4\xB8\xB4\xE6\x97\xB6\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9", 12)},
    {"emoji", Repeat("\xF0\x9F\x98\x80\xF0\x9F\x93\x81", 20)},
    {"mixed", Repeat("\xD0\x9F\xD0\xB0\xE4\xB8\xB4\xF0\x9F\x98\x80" "a\xE6\x97\xB6\xD0\xBA", 14)},
};
// Shifts 0 to 3 move every character boundary one byte at a time, covering each offset inside a
// four-byte sequence.
const size_t kShifts = 4;

TEST(FailureMessage, CutTextKeepsWholeUtf8Characters) {
    for (const Utf8Run& run : kUtf8Runs) {
        for (size_t shift = 0; shift < kShifts; ++shift) {
            const std::string text = std::string(shift, 'a') + run.text;
            const std::vector<std::string> letters = Letters(text);
            // For each limit, the cut must equal the whole-character prefix the independent
            // splitter finds. Neither a cut that is too short nor a split sequence passes.
            for (size_t limit = 0; limit <= text.size() + 1; ++limit) {
                const std::string cut = CutText(text, limit, kUtf8);
                EXPECT_LE(cut.size(), limit) << run.name;
                EXPECT_TRUE(testing_support::IsValidUtf8(cut)) << run.name << " limit " << limit;
                EXPECT_EQ(cut, LongestPrefix(letters, limit)) << run.name << " shift " << shift << " limit " << limit;
            }
        }
    }
}

TEST(FailureMessage, ShortenedUtf8PathsKeepWholeCharacters) {
    const std::string names[] = {"\\Lumivane_Studio.ppm", "\\\xE4\xB8\xB4\xE6\x97\xB6.ppm",
                                 "\\\xF0\x9F\x98\x80\xD0\xB0.ini"};
    for (const Utf8Run& run : kUtf8Runs) {
        for (size_t shift = 0; shift < kShifts; ++shift) {
            for (const std::string& name : names) {
                const std::string path = "C:\\" + std::string(shift, 'a') + run.text + name;
                const std::vector<std::string> letters = Letters(path);
                for (size_t limit = 0; limit <= path.size() + 1; ++limit) {
                    const std::string shortened = ShortenPath(path, limit, kUtf8);
                    const std::string at = std::string(run.name) + " limit " + std::to_string(limit);
                    EXPECT_LE(shortened.size(), limit) << at;
                    EXPECT_TRUE(testing_support::IsValidUtf8(shortened)) << at;
                    // There are four regimes. If the path fits, it is returned unchanged. With
                    // room for the mark and the whole name, the head fills what remains. With more
                    // than 3 bytes but not room for the name, the mark ends the text. At 3 bytes
                    // or less, a plain cut is made. Example: the 20-byte ASCII name at limit 30
                    // leaves 7 bytes of head.
                    if (path.size() <= limit) {
                        EXPECT_EQ(shortened, path) << at;
                    } else if (limit >= name.size() + 3) {
                        // The name whole after the mark, as much of the beginning as the rest leaves.
                        EXPECT_EQ(shortened, LongestPrefix(letters, limit - 3 - name.size()) + "..." + name) << at;
                    } else if (limit > 3) {
                        EXPECT_EQ(shortened, LongestPrefix(letters, limit - 3) + "...") << at;
                    } else {
                        EXPECT_EQ(shortened, LongestPrefix(letters, limit)) << at;
                    }
                }
            }
        }
    }
}

// The reason is cut to its share (120 bytes), the path shortened to what the
// rest leaves: whole characters only, and none more would have fitted.
TEST(FailureMessage, ComposedUtf8MessagesFillThePascalString) {
    const std::string pattern = "the file ^0 could not be written: ^1.";
    const std::string name = "\\Lumivane_Studio.ppm";
    for (const Utf8Run& pathRun : kUtf8Runs) {
        for (const Utf8Run& reasonRun : kUtf8Runs) {
            // shift runs from 0 to 15 and encodes two independent pads. Its remainder by 4 pads
            // the path and its quotient by 4 pads the reason, so every pair of offsets is met.
            for (size_t shift = 0; shift < kShifts * kShifts; ++shift) {
                const std::string subject =
                    "C:\\" + std::string(shift % kShifts, 'a') + Repeat(pathRun.text, 2) + name;
                const std::string reason = std::string(shift / kShifts, 'r') + reasonRun.text;
                const std::string text = ComposeFailureMessage(pattern, Failure(subject), reason, kUtf8);
                const std::string at = std::string(pathRun.name) + "/" + reasonRun.name + " shift " +
                                       std::to_string(shift);
                EXPECT_LE(text.size(), kHostMessageLimit) << at;
                EXPECT_TRUE(testing_support::IsValidUtf8(text)) << at;
                // The reason's share is at most 120 bytes of whole characters.
                const std::string cutReason = LongestPrefix(Letters(reason), 120);
                // The pattern without its two two-byte marks is 33 bytes, and the cut reason is
                // added to it. The path gets the rest: with a 120-byte reason, the limit minus
                // 153.
                const size_t room = kHostMessageLimit - (pattern.size() - 4 + cutReason.size());
                // The head takes whatever remains after the mark and the name, in whole
                // characters.
                const std::string head = LongestPrefix(Letters(subject), room - 3 - name.size());
                EXPECT_EQ(text, "the file " + head + "..." + name + " could not be written: " + cutReason + ".") << at;
            }
        }
    }
}

// The plug-in's own clauses, loaded from its string table as the host's
// message is made: each fits, names what it is about and reads as printable
// text of the code page.
TEST(FailureMessage, EveryReasonWritesAPrintablePascalString) {
    // One of each listed reason. The subject is long enough that every clause must shorten it.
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
        // 16 guard bytes past the 256-byte Pascal string, pre-filled with 0xA5, reveal any write
        // beyond it.
        unsigned char buffer[256 + 16];
        std::memset(buffer, 0xA5, sizeof buffer);
        ASSERT_TRUE(WriteFailureMessage(buffer, failure)) << int(reason);
        // The first byte holds the length, so the text can never exceed 255 bytes.
        const size_t length = buffer[0];
        const std::string text(reinterpret_cast<const char*>(buffer + 1), length);
        EXPECT_GT(length, 20u) << int(reason);
        // Every byte must be at or above 0x20, which excludes any control character or zero byte
        // inside the text.
        for (unsigned char c : text) EXPECT_GE(c, 0x20) << int(reason) << ": " << text;
        for (size_t i = 256; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xA5) << "written past the string";
        // Printed so that a run shows each message as a user would read it.
        std::printf("[ message ] %2d %s\n", int(reason), text.c_str());
    }
    // A default failure has nothing to write. The call returns false, the zeroed length byte stays
    // 0, and a null buffer also returns false.
    CFailure none;
    unsigned char buffer[256] = {};
    EXPECT_FALSE(WriteFailureMessage(buffer, none));
    EXPECT_FALSE(WriteFailureMessage(nullptr, none));
    EXPECT_EQ(buffer[0], 0);
}

}  // namespace
