// The fault table in Adobe's host: every row ends with its code and leaves
// a host in which the next run succeeds; a fault the user can act on is told
// in the host's own string, and the plug-in never shows a box of its own.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/result_codes.h"
#include "tests/hardening/fault_table.h"

namespace hardening {
namespace {

TEST_P(FaultTable, EndsWithItsCodeAndTheHostGoesOn) {
    const FaultRow& row = GetParam();
    Sim().SetImage(Document());
    row.arrange(*this);
    if (IsSkipped()) return;
    ASSERT_FALSE(HasFatalFailure());

    const int16_t code = RunFilter();
    ReleaseHeldFile();
    std::printf("[ fault    ] %-44s %d\n", row.name, code);
    RecordProperty("result", code);
    EXPECT_EQ(code, row.expected);
    ExpectRunEndState(Sim(), Working(), RunFileNames(row.files, kFormat));
    EXPECT_EQ(DeliveredStrips(Sim(), kStrips), row.delivered);
    // Whatever was delivered is the document passed through.
    EXPECT_TRUE(hostsim::Compare(Sim().Output(), Document()).same);
    if (row.check) row.check(*this);

    RemoveFault();
    Sim().SetImage(Document());
    EXPECT_EQ(RunFilter(), result::kSuccess) << "the run after the fault";
    ExpectRunEndState(Sim(), Working(), RunFileNames(kAllFiles, kFormat));
    EXPECT_EQ(DeliveredStrips(Sim(), kStrips), kStrips);
    EXPECT_TRUE(hostsim::Compare(Sim().Output(), Document()).same);
}

// The same faults with the host offering its own string: a failure the user
// can act on is told there (-30904 and a text that names the file, folder or
// figures it is about), every other one keeps its code and leaves the string
// untouched. The host checks the bytes after the string.
TEST_P(FaultTable, TellsTheUserWhatToFixWhenTheHostOffersAString) {
    const FaultRow& row = GetParam();
    const FaultMessage* message = MessageFor(row.name);
    Sim().Options().errorString = true;
    Sim().SetImage(Document());
    row.arrange(*this);
    if (IsSkipped()) return;
    ASSERT_FALSE(HasFatalFailure());

    window_probe::CBoxesOfThisThread watch;
    const int16_t code = RunFilter();
    const std::vector<window_probe::SeenBox> boxes = watch.Stop();
    ReleaseHeldFile();
    const std::string text = Sim().ErrorText();
    std::printf("[ message  ] %-44s %d %s\n", row.name, code, text.c_str());
    // Adobe's host shows the string: a box of the plug-in's would tell twice.
    EXPECT_TRUE(boxes.empty()) << window_probe::MessageText(boxes.front().info);
    if (message != nullptr) {
        EXPECT_EQ(code, result::kReportString);
        ExpectMessageSays(*message, text);
    } else {
        EXPECT_EQ(code, row.expected);
        EXPECT_FALSE(Sim().ErrorStringWritten()) << text;
    }
    EXPECT_TRUE(Sim().Violations().empty()) << Sim().ViolationText();
    ExpectRunEndState(Sim(), Working(), RunFileNames(row.files, kFormat));
}

INSTANTIATE_TEST_SUITE_P(Hardening, FaultTable, ::testing::ValuesIn(FaultRows()), RowName);

}  // namespace
}  // namespace hardening
