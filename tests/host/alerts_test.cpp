/*
 * Checks the host's alert helpers by calling each one while a CBoxesOfThisThread watch records
 * every message box the current thread opens, then inspecting what Stop hands back: owner, text,
 * icon, buttons and how the box was closed. CheckAdvanceState and ShowAlert go through the real
 * message-box path. ReplacePlaceholders and FormatDecimal are pure text functions, checked against
 * tables of inputs and exact expected strings. Each watch is created just before the call under
 * test and stopped just after it, so a box from one case is never counted in another.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "host/alerts.h"
#include "tests/support/message_box_watch.h"
#include "tests/support/window_probe.h"

namespace {

using window_probe::CBoxesOfThisThread;
using window_probe::DialogInfo;
using window_probe::MessageText;
using window_probe::SeenBox;

// Only the address matters to the present-callback test: a non-null pointer of the expected
// function type, returning zero if called.
hostapi::OSErr HOSTAPI_CALL FakeAdvanceState() { return 0; }

// The exact text both box tests expect when "3.0" is inserted. The \xAE escape is one byte in this
// narrow string, so the comparison is byte for byte.
const char kVersionMessage[] = "This plug-in requires Adobe Photoshop\xAE 3.0 or later functionality.";

TEST(Alerts, MissingAdvanceStateShowsVersionWarning) {
    CBoxesOfThisThread watch;
    // A null pointer stands for a host without the callback. The call must return false and raise
    // exactly one warning box.
    const bool result = CheckAdvanceState(nullptr);
    // Stop ends the watch and returns the boxes seen. It runs before any ASSERT that could return
    // early, so the watch is never left running.
    const std::vector<SeenBox> boxes = watch.Stop();
    EXPECT_FALSE(result);
    ASSERT_EQ(boxes.size(), 1u) << "not one message box";
    const SeenBox& seen = boxes.front();
    // No owner window: the warning is shown without a parent.
    EXPECT_EQ(seen.info.owner, nullptr);
    EXPECT_EQ(MessageText(seen.info), kVersionMessage);
    // Also where the system puts the text of a message box.
    if (const window_probe::ChildInfo* text = seen.info.Child(0xFFFF)) {
        EXPECT_EQ(text->text, kVersionMessage);
    }

    // The icon handle is compared with the shared system icons. Ruling out the other three catches
    // a box that shows a different standard icon.
    EXPECT_EQ(seen.icon, LoadIconA(nullptr, IDI_EXCLAMATION)) << "not the warning icon";
    EXPECT_NE(seen.icon, LoadIconA(nullptr, IDI_HAND));
    EXPECT_NE(seen.icon, LoadIconA(nullptr, IDI_ASTERISK));
    EXPECT_NE(seen.icon, LoadIconA(nullptr, IDI_QUESTION));

    // Only visible buttons count, so the box must offer a single OK carrying the IDOK id.
    const auto buttons = seen.info.VisibleOfClass("Button");
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->text, "OK");
    EXPECT_EQ(buttons[0]->id, IDOK);
    // closedByOk is recorded by the watch when it dismisses the box. False means OK did not close
    // it.
    EXPECT_TRUE(seen.closedByOk) << "pressing OK did not close the box";
}

TEST(Alerts, PresentAdvanceStateShowsNothing) {
    CBoxesOfThisThread watch;
    EXPECT_TRUE(CheckAdvanceState(FakeAdvanceState));
    EXPECT_TRUE(watch.Stop().empty());
}

TEST(Alerts, AlertIdZeroShowsNothing) {
    // Alert id zero suppresses the box whatever the string id is. Zero, the version string and a
    // negative id must each return 0 and show nothing.
    const int16_t stringIds[] = {0, kStringVersionAlert, -1};
    for (int16_t stringId : stringIds) {
        CBoxesOfThisThread watch;
        EXPECT_EQ(ShowAlert(nullptr, 0, stringId, "3.0", "x"), 0) << stringId;
        EXPECT_TRUE(watch.Stop().empty()) << stringId;
    }
}

// One ShowAlert call: the string to load, the two texts inserted into it, whether to pass the
// owner window, and the exact message expected.
struct AlertCase {
    int16_t stringId;
    std::string text1, text2;
    bool withOwner;
    std::string expected;
};

TEST(Alerts, ShowAlertComposesLoadedText) {
    const std::string longText(300, 'x');
    const std::string prefix = "This plug-in requires Adobe Photoshop\xAE ";
    // The second case inserts an empty version, so two spaces remain where it stood. The third
    // case is the fixed prefix plus 300 x's, cut to its first 254 bytes.
    const AlertCase cases[] = {
        {kStringVersionAlert, "4.5", "", false, "This plug-in requires Adobe Photoshop\xAE 4.5 or later functionality."},
        {kStringVersionAlert, "", "", true, "This plug-in requires Adobe Photoshop\xAE  or later functionality."},
        // Cut to 254 characters.
        {kStringVersionAlert, longText, "", false, (prefix + longText).substr(0, 254)},
        // No string: an empty message.
        {0, "3.0", "", false, ""},
    };
    // A plain STATIC window serves as a real owner handle for the box's owner field to match. It
    // is destroyed after the loop.
    HWND owner = CreateWindowExA(0, "STATIC", "alert owner", WS_OVERLAPPEDWINDOW, 50, 50, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    for (const AlertCase& c : cases) {
        HWND ownerUsed = c.withOwner ? owner : nullptr;
        CBoxesOfThisThread watch;
        // kAlertVersion is a non-zero alert id, so a box is shown. text2 is empty in every case.
        const int16_t result = ShowAlert(ownerUsed, kAlertVersion, c.stringId, c.text1, c.text2);
        const std::vector<SeenBox> boxes = watch.Stop();
        ASSERT_EQ(boxes.size(), 1u) << c.stringId << " " << c.text1;
        const SeenBox& seen = boxes.front();
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(seen.info.owner, ownerUsed);
        if (c.expected.empty()) {
            // With no string loaded, the box carries no text at all. MessageText reports that as
            // "<0 texts>", not as an empty string.
            EXPECT_EQ(MessageText(seen.info), "<0 texts>");
        } else {
            EXPECT_EQ(MessageText(seen.info), c.expected);
        }
    }
    DestroyWindow(owner);
}

// text holds ^n marks; text0 to text2 are what ^0 to ^2 become.
struct ReplaceCase {
    const char* text;
    const char* text0;
    const char* text1;
    const char* text2;
    const char* expected;
};

TEST(Alerts, ReplacePlaceholders) {
    // The table pins the marking rules. A ^ followed by 0, 1 or 2 takes that text. ^3, a trailing
    // ^ and plain digits stay as they are. In "^^1" the first caret is kept and the second is
    // filled. Inserted text is not scanned again. Example: "1^2^1" with a and b gives "1", then
    // "b", then "a".
    const ReplaceCase cases[] = {
        {"between ^1 and ^2", "", "1", "9", "between 1 and 9"},
        {"^3", "a", "b", "c", "^3"},
        {"a^1b", "", "", "", "ab"},
        {"^^1", "", "X", "", "^X"},
        {"^0", "", "", "", ""},
        {"^0!", "zero", "", "", "zero!"},
        {"1^2^1", "", "a", "b", "1ba"},
        {"end^", "", "a", "b", "end^"},
        {"2^", "", "a", "b", "2^"},
        {"^1", "", "^2", "Y", "^2"},  // inserted text is not scanned again
        {"", "", "a", "b", ""},
        {"no marks 1 2", "", "a", "b", "no marks 1 2"},
    };
    for (const ReplaceCase& c : cases)
        EXPECT_EQ(ReplacePlaceholders(c.text, c.text0, c.text1, c.text2), c.expected) << c.text;
}

// The result is capped at 254 bytes after insertion. "ab" leaves 252 bytes for the 300 x's, and
// "cd" is lost. 250 a's leave room for 4 bytes of "123456". 254 a's leave room for none.
TEST(Alerts, ReplacePlaceholdersCutsAt254) {
    const std::string longText(300, 'a');
    EXPECT_EQ(ReplacePlaceholders(longText, "", "", ""), std::string(254, 'a'));
    EXPECT_EQ(ReplacePlaceholders("ab^1cd", "", std::string(300, 'x'), ""), "ab" + std::string(252, 'x'));
    EXPECT_EQ(ReplacePlaceholders(std::string(250, 'a') + "^1", "", "123456", ""),
              std::string(250, 'a') + "1234");
    EXPECT_EQ(ReplacePlaceholders(std::string(254, 'a') + "^1", "", "1", ""), std::string(254, 'a'));
}

struct DecimalCase {
    double value;
    int16_t decimals;
    const char* expected;
};

TEST(Alerts, FormatDecimal) {
    const DecimalCase cases[] = {
        {3.0, 1, "3.0"},   {2.5, 1, "2.5"},    {0.05, 1, "0.1"},  {2.96, 1, "3.0"},  {2.94, 1, "2.9"},
        {2.95, 1, "3.0"},  {0.0, 1, "0.0"},    {12.0, 1, "12.0"}, {9.99, 1, "10.0"}, {7.25, 2, "7.25"},
        {1.125, 2, "1.13"}, {10.0, 3, "10.0"}, {1.5, 3, "1.5"},   {4.0, 0, "4.0"},
        // Negative values and decimal counts; more decimals than a double
        // carries (17) add nothing and cannot overflow.
        {-2.5, 1, "-2.5"},  {-0.06, 1, "-0.1"}, {4.6, -1, "5.0"},  {7.25, INT16_MIN, "7.0"},
        {0.0, 18, "0.0"},   {0.0, INT16_MAX, "0.0"}, {1.5, INT16_MAX, "1.5"}, {0.125, 17, "0.125"},
        {0.1, 100, "0.1"},  {2.5, 20, "2.5"},
        // Half up on the double product, in both builds: 0.15 x 10 gives 1.5.
        {0.15, 1, "0.2"},   {-0.15, 1, "-0.2"},
        // Beyond 2^53 units of the last decimal.
        {1e15, 1, "1000000000000000.0"}, {4503599627370495.5, 1, "4503599627370495.5"},
        {123456789.125, 3, "123456789.125"},
        // Not finite: its own text.
        {std::numeric_limits<double>::infinity(), 1, "inf"}, {-std::numeric_limits<double>::infinity(), 1, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), 1, "nan"}, {-std::numeric_limits<double>::quiet_NaN(), 3, "nan"},
    };
    for (const DecimalCase& c : cases)
        EXPECT_EQ(FormatDecimal(c.value, c.decimals), c.expected) << c.value << " / " << c.decimals;
}

// Huge values print every digit of their integer part: the text reads back
// as the same double.
TEST(Alerts, FormatDecimalOfHugeValues) {
    // 0x1p80 is 2 to the 80th, far beyond the 2^53 range in which every integer is exact.
    const double values[] = {1e20, 1e300, -1e300, DBL_MAX, -DBL_MAX, 0x1p80};
    for (double value : values) {
        for (int16_t decimals : {int16_t(0), int16_t(1), int16_t(17), int16_t(INT16_MAX)}) {
            const std::string text = FormatDecimal(value, decimals);
            SCOPED_TRACE(text);
            const size_t point = text.find('.');
            ASSERT_NE(point, std::string::npos);
            EXPECT_EQ(text.substr(point), ".0");
            const size_t sign = value < 0 ? 1 : 0;
            EXPECT_EQ(text.substr(0, sign), value < 0 ? "-" : "");
            // The digit count before the point must equal floor(log10|value|) + 1. For 1e20 that
            // is 21 digits, which rules out exponent form and stray leading zeros.
            EXPECT_EQ(point - sign, static_cast<size_t>(std::floor(std::log10(std::fabs(value)))) + 1);
            EXPECT_EQ(text.find_first_not_of("0123456789", sign), point);
            // strtod must read the text back to the identical double. This shows the integer
            // digits are exact, not rounded to 17 significant digits.
            EXPECT_EQ(std::strtod(text.c_str(), nullptr), value);
        }
    }
}

// Every decimal count beyond what a double carries gives the text of 17.
TEST(Alerts, FormatDecimalDecimalsBeyondSeventeenAddNothing) {
    // Values whose decimal expansions run well past 17 places, including the smallest subnormal.
    // The test only requires that every larger count reproduces the 17-decimal text.
    const double values[] = {1.0 / 3.0, 0.1, 2.0 / 3.0, 123.456, 1e-10, 5e-324, 0.9999999999999999};
    for (double value : values) {
        const std::string seventeen = FormatDecimal(value, 17);
        // At 17 decimals the text holds at most 17 digits after the point. All of these values are
        // finite, so find('.') locates a point.
        EXPECT_LE(seventeen.size() - seventeen.find('.') - 1, 17u) << seventeen;
        for (int16_t decimals : {int16_t(18), int16_t(64), int16_t(1000), int16_t(INT16_MAX)})
            EXPECT_EQ(FormatDecimal(value, decimals), seventeen) << value << " / " << decimals;
    }
}

}  // namespace
