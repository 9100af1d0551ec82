/*
 * Entry point for the test programs. It fixes a private temp folder first, then initialises
 * GoogleTest and replaces the default result printer with a wrapper. The wrapper owns the released
 * printer and passes it every event except part results. It prints failing and skipped part
 * results to stdout itself, so the default printer never sees them.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/test_support.h"

namespace {

// GoogleTest's printer copies every failure and skip to OutputDebugStringA,
// whose exception 32-bit Wine under qemu does not always survive. This
// printer forwards everything else to it and prints those results itself.
class NoDebugOutputPrinter : public testing::TestEventListener {
public:
    // Takes ownership of `inner`: the caller must already have released it from the listener list,
    // because the destructor deletes it.
    explicit NoDebugOutputPrinter(testing::TestEventListener* inner) : inner(inner) {}
    ~NoDebugOutputPrinter() override { delete inner; }

    void OnTestProgramStart(const testing::UnitTest& u) override { inner->OnTestProgramStart(u); }
    void OnTestIterationStart(const testing::UnitTest& u, int i) override { inner->OnTestIterationStart(u, i); }
    void OnEnvironmentsSetUpStart(const testing::UnitTest& u) override { inner->OnEnvironmentsSetUpStart(u); }
    void OnEnvironmentsSetUpEnd(const testing::UnitTest& u) override { inner->OnEnvironmentsSetUpEnd(u); }
    void OnTestSuiteStart(const testing::TestSuite& s) override { inner->OnTestSuiteStart(s); }
    void OnTestStart(const testing::TestInfo& t) override { inner->OnTestStart(t); }
    void OnTestDisabled(const testing::TestInfo& t) override { inner->OnTestDisabled(t); }
    void OnTestPartResult(const testing::TestPartResult& r) override {
        // Successful assertions print nothing. Since `inner` never receives part results at all,
        // failures and skips reach the output only through these printf calls.
        if (r.type() == testing::TestPartResult::kSuccess) return;
        const char* file = r.file_name() ? r.file_name() : "unknown file";
        // A negative line number means the result carries no line, so only the file is printed,
        // e.g. "a.cpp: " instead of "a.cpp:12: ".
        if (r.line_number() >= 0)
            std::printf("%s:%d: ", file, r.line_number());
        else
            std::printf("%s: ", file);
        std::printf("%s\n%s\n", r.skipped() ? "Skipped" : "Failure", r.message());
        // Flushed at once so the text is on stdout even if the process stops right after the
        // failure.
        std::fflush(stdout);
    }
    void OnTestEnd(const testing::TestInfo& t) override { inner->OnTestEnd(t); }
    void OnTestSuiteEnd(const testing::TestSuite& s) override { inner->OnTestSuiteEnd(s); }
    void OnEnvironmentsTearDownStart(const testing::UnitTest& u) override { inner->OnEnvironmentsTearDownStart(u); }
    void OnEnvironmentsTearDownEnd(const testing::UnitTest& u) override { inner->OnEnvironmentsTearDownEnd(u); }
    void OnTestIterationEnd(const testing::UnitTest& u, int i) override { inner->OnTestIterationEnd(u, i); }
    void OnTestProgramEnd(const testing::UnitTest& u) override { inner->OnTestProgramEnd(u); }

private:
    testing::TestEventListener* inner;
};

}  // namespace

int main(int argc, char** argv) {
    // Before any test: give this program a temp folder of its own.
    testing_support::PrivateTempFolder();
    // Parses GoogleTest's own flags and removes them from argc and argv before the listener list
    // is changed.
    testing::InitGoogleTest(&argc, argv);
    testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
    // Release hands the printer from the list to the caller; the wrapper then owns it and the list
    // owns the wrapper. With no default printer installed, nothing is replaced.
    if (testing::TestEventListener* printer = listeners.default_result_printer()) {
        listeners.Release(printer);
        listeners.Append(new NoDebugOutputPrinter(printer));
    }
    return RUN_ALL_TESTS();
}
