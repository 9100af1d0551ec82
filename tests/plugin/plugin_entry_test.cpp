// The entry point driven directly, with an in-process host.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "common/error.h"
#include "common/result_codes.h"
#include "hostapi/about_record.h"
#include "hostapi/host_constants.h"
#include "plugin/filter_context.h"
#include "plugin/plugin_entry.h"
#include "tests/plugin/fake_host.h"
#include "tests/support/settings_file.h"
#include "tests/support/test_support.h"

using fake_host::Calls;
using fake_host::HandleVariant;
using fake_host::Host;

namespace {

// A run checks that its application can be started before it asks for a
// pixel: these runs find a plugin.ini and a "Lumivane Studio.exe" (an empty
// file, never started: every run here ends before the launch).
class CApplicationInstalled : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string folder = testing_support::PrivateTempFolder() + "application";
        CreateDirectoryA(folder.c_str(), nullptr);
        ASSERT_TRUE(testing_support::WriteFileText(folder + "\\Lumivane Studio.exe", ""));
        settings_ = std::make_unique<testing_support::CSavedSettings>();
        ASSERT_TRUE(testing_support::CSavedSettings::WriteApplicationFolder(folder));
    }
    void TearDown() override { settings_.reset(); }

private:
    std::unique_ptr<testing_support::CSavedSettings> settings_;
};
[[maybe_unused]] ::testing::Environment* const kApplicationInstalled =
    ::testing::AddGlobalTestEnvironment(new CApplicationInstalled);

CFilterContext* ContextOf(const Host& host) {
    // Normal handles: the data value is a host handle (pointer to the block).
    return reinterpret_cast<CFilterContext*>(*reinterpret_cast<char**>(host.data));
}

TEST(PluginMain, NullPointersChangeNothing) {
    Host host;
    PluginMain(hostapi::filterSelectorParameters, &host.record, &host.data, nullptr);
    PluginMain(hostapi::filterSelectorParameters, &host.record, nullptr, &host.result);
    PluginMain(hostapi::filterSelectorParameters, nullptr, &host.data, &host.result);
    EXPECT_EQ(host.data, 0);
    EXPECT_EQ(host.result, 0x7777);
    EXPECT_EQ(Calls().created, 0);
}

TEST(PluginMain, AboutWithoutPlatformDataTouchesNeitherDataNorRecord) {
    hostapi::AboutRecord about = {};
    intptr_t data = 12345;
    int16_t result = 0x7777;
    PluginMain(hostapi::filterSelectorAbout, &about, &data, &result);
    EXPECT_EQ(result, result::kGeneralFailure);
    EXPECT_EQ(data, 12345);
}

struct AboutCase {
    const char* name;
    HandleVariant handles;
    bool contextFirst;  // a filter call has already stored a context
};

// The About record is laid over a filter record with working handle
// procedures and a parameters handle, so that an About call that took the
// filter path would show in the host's counts and in the data value. Its
// platform data (the record's first pointer) is null.
TEST(PluginMain, AboutObtainsNoContextStorage) {
    const AboutCase cases[] = {
        {"no context yet", HandleVariant::Normal, false},
        {"context stored", HandleVariant::Normal, true},
        {"no handle procedures: no global memory either", HandleVariant::Absent, false},
    };
    for (const AboutCase& c : cases) {
        Host host;
        host.UseHandles(c.handles);
        if (c.contextFirst) {
            ASSERT_EQ(host.Call(hostapi::filterSelectorParameters), 0) << c.name;
        }
        const intptr_t dataBefore = host.data;
        char block[4];
        char* pointer = block;
        host.record.parameters = &pointer;
        static_assert(sizeof(hostapi::AboutRecord) <= sizeof(hostapi::FilterRecord), "About record fits");
        ASSERT_EQ(reinterpret_cast<const hostapi::AboutRecord*>(&host.record)->platformData, nullptr) << c.name;
        fake_host::ResetCalls();

        EXPECT_EQ(host.Call(hostapi::filterSelectorAbout), result::kGeneralFailure) << c.name;
        EXPECT_EQ(host.data, dataBefore) << c.name;
        EXPECT_EQ(Calls().created, 0) << c.name;
        EXPECT_EQ(Calls().locked, 0) << c.name;
        EXPECT_EQ(Calls().unlocked, 0) << c.name;
        EXPECT_EQ(CurrentContext(), nullptr) << c.name;
    }
}

struct SelectorCase {
    int16_t selector;
    int16_t expected;
};

class SelectorTable : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(SelectorTable, EverySelectorObtainsTheContextAndAnswers) {
    Host host;
    EXPECT_EQ(host.Call(GetParam().selector), GetParam().expected);
    EXPECT_NE(host.data, 0);
    // One lock per call, and every lock is undone before returning.
    EXPECT_EQ(Calls().created, 1);
    EXPECT_EQ(Calls().locked, 1);
    EXPECT_EQ(Calls().unlocked, 1);
}

INSTANTIATE_TEST_SUITE_P(Selectors, SelectorTable,
                         ::testing::Values(SelectorCase{hostapi::filterSelectorParameters, 0},
                                           SelectorCase{hostapi::filterSelectorPrepare, 0},
                                           SelectorCase{hostapi::filterSelectorContinue, 0},
                                           SelectorCase{hostapi::filterSelectorFinish, 0},
                                           SelectorCase{6, 0}, SelectorCase{-1, 0}, SelectorCase{0x7FFF, 0}));

TEST(PluginMain, ContextIsCreatedOnceAndReusedAcrossCallsAndRuns) {
    Host host;
    ASSERT_EQ(host.Call(hostapi::filterSelectorParameters), 0);
    const intptr_t handle = host.data;
    for (int16_t selector : {hostapi::filterSelectorPrepare, hostapi::filterSelectorFinish,
                             hostapi::filterSelectorParameters, hostapi::filterSelectorPrepare}) {
        host.result = 0x7777;
        EXPECT_EQ(host.Call(selector), 0);
    }
    EXPECT_EQ(host.data, handle);
    EXPECT_EQ(Calls().created, 1);
    EXPECT_EQ(Calls().locked, Calls().unlocked);
    // The context points at the record and result word of the latest call.
    EXPECT_EQ(ContextOf(host)->filterRecord, &host.record);
    EXPECT_EQ(ContextOf(host)->result, &host.result);
}

TEST(PluginMain, NoStorageGivesOutOfMemoryAndSkipsTheWork) {
    Host host;
    host.record.bufferSpace = 99;
    fake_host::FailNextNew(true);
    EXPECT_EQ(host.Call(hostapi::filterSelectorPrepare), result::kOutOfMemory);
    fake_host::FailNextNew(false);
    EXPECT_EQ(host.data, 0);
    EXPECT_EQ(host.record.bufferSpace, 99);  // Prepare did not run
    EXPECT_EQ(Calls().unlocked, 0);
}

TEST(PluginMain, FreshStorageThatCannotBeLockedIsReleased) {
    Host host;
    fake_host::FailLocks(true);
    EXPECT_EQ(host.Call(hostapi::filterSelectorParameters), result::kOutOfMemory);
    fake_host::FailLocks(false);
    EXPECT_EQ(host.data, 0);
    EXPECT_EQ(Calls().created, 1);
    EXPECT_EQ(Calls().disposed, 1);
}

TEST(PluginMain, ExistingHandleThatFailsToLockStaysForTheNextCall) {
    Host host;
    ASSERT_EQ(host.Call(hostapi::filterSelectorParameters), 0);
    const intptr_t handle = host.data;
    fake_host::FailLocks(true);
    EXPECT_EQ(host.Call(hostapi::filterSelectorParameters), result::kOutOfMemory);
    fake_host::FailLocks(false);
    EXPECT_EQ(host.data, handle);
    EXPECT_EQ(host.Call(hostapi::filterSelectorParameters), 0);
    EXPECT_EQ(Calls().disposed, 0);
}

class FallbackVariants : public ::testing::TestWithParam<HandleVariant> {};

TEST_P(FallbackVariants, UnusableHandleProceduresFallBackToGlobalMemory) {
    Host host;
    host.UseHandles(GetParam());
    ASSERT_EQ(host.Call(hostapi::filterSelectorParameters), 0);
    ASSERT_NE(host.data, 0);
    EXPECT_EQ(Calls().created + Calls().locked + Calls().unlocked, 0);
    // The fallback keeps the block locked: the same context every call.
    const void* first = *reinterpret_cast<void**>(host.data);
    EXPECT_EQ(host.Call(hostapi::filterSelectorPrepare), 0);
    EXPECT_EQ(*reinterpret_cast<void**>(host.data), first);
    EXPECT_EQ(static_cast<const CFilterContext*>(first)->filterRecord, &host.record);
    // The record's tag follows the data pointer.
    const unsigned char* tag = reinterpret_cast<const unsigned char*>(host.data) + sizeof(void*);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tag), 4), "OTOF");
}

INSTANTIATE_TEST_SUITE_P(HandleProcs, FallbackVariants,
                         ::testing::Values(HandleVariant::Absent, HandleVariant::Version2, HandleVariant::Count7,
                                           HandleVariant::NullSetSize));

TEST(PluginMain, ParametersHandleIsUnlockedOnTheWayOut) {
    Host host;
    char block[4];
    char* pointer = block;
    host.record.parameters = &pointer;
    ASSERT_EQ(host.Call(hostapi::filterSelectorParameters), 0);
    ASSERT_EQ(Calls().unlockedHandles.size(), 2u);
    EXPECT_EQ(Calls().unlockedHandles[1], &pointer);
}

struct PrepareCase {
    int16_t mode;
    int32_t depth;
    int16_t planes;
    int16_t expected;
};

class PrepareTable : public ::testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareTable, RefusesUnsupportedDocumentsAndLeavesThemUntouched) {
    const PrepareCase& c = GetParam();
    Host host;
    host.UseBigDocument(true);
    host.SetDocument(c.mode, c.depth, c.planes, 10, 10);
    host.record.bufferSpace = 1234;
    host.record.maxSpace = 5678;
    EXPECT_EQ(host.Call(hostapi::filterSelectorPrepare), c.expected);
    EXPECT_EQ(host.record.maxSpace, 5678);
    if (c.expected == 0) {
        EXPECT_EQ(host.record.bufferSpace, 0);
        EXPECT_EQ(host.big.PluginUsing32BitCoordinates, 1);
    } else {
        EXPECT_EQ(host.record.bufferSpace, 1234);
        EXPECT_EQ(host.big.PluginUsing32BitCoordinates, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, PrepareTable,
    ::testing::Values(PrepareCase{hostapi::plugInModeRGBColor, 8, 3, 0},
                      PrepareCase{hostapi::plugInModeRGB48, 16, 3, 0},
                      PrepareCase{hostapi::plugInModeRGB96, 32, 4, 0},
                      PrepareCase{hostapi::plugInModeGrayScale, 8, 1, 0},
                      PrepareCase{hostapi::plugInModeGray16, 16, 1, 0},
                      PrepareCase{hostapi::plugInModeGray32, 32, 2, 0},
                      PrepareCase{hostapi::plugInModeRGB48, 16, 2, result::kUnsupportedMode},
                      PrepareCase{hostapi::plugInModeGrayScale, 8, 0, result::kUnsupportedMode},
                      PrepareCase{hostapi::plugInModeCMYKColor, 8, 4, result::kUnsupportedMode},
                      PrepareCase{hostapi::plugInModeLabColor, 8, 3, result::kUnsupportedMode},
                      PrepareCase{hostapi::plugInModeBitmap, 1, 1, result::kUnsupportedMode},
                      PrepareCase{hostapi::plugInModeRGBColor, 1, 3, result::kUnsupportedMode},
                      PrepareCase{hostapi::plugInModeGray16, 12, 1, result::kUnsupportedMode}));

TEST(PluginMain, ContinueAndFinishClearTheRequestRectangles) {
    for (bool big : {false, true}) {
        for (int16_t selector : {hostapi::filterSelectorContinue, hostapi::filterSelectorFinish}) {
            Host host;
            host.UseBigDocument(true);
            if (big) {
                ASSERT_EQ(host.Call(hostapi::filterSelectorPrepare), 0);
            }
            host.record.inRect = {1, 2, 3, 4};
            host.record.outRect = {1, 2, 3, 4};
            host.record.maskRect = {1, 2, 3, 4};
            host.big.inRect32 = {1, 2, 3, 4};
            host.big.outRect32 = {1, 2, 3, 4};
            host.big.maskRect32 = {1, 2, 3, 4};
            host.record.inLoPlane = 1;
            host.record.inHiPlane = 2;
            EXPECT_EQ(host.Call(selector), 0);
            const int16_t* smallRects[] = {&host.record.inRect.top, &host.record.outRect.top,
                                           &host.record.maskRect.top};
            const int32_t* bigRects[] = {&host.big.inRect32.top, &host.big.outRect32.top,
                                         &host.big.maskRect32.top};
            for (int r = 0; r < 3; ++r) {
                for (int i = 0; i < 4; ++i) {
                    EXPECT_EQ(big ? bigRects[r][i] : smallRects[r][i], 0) << "rect " << r << " field " << i;
                    // The other coordinate set is left alone.
                    EXPECT_EQ(big ? smallRects[r][i] : bigRects[r][i], i + 1);
                }
            }
            // Planes are left as they are.
            EXPECT_EQ(host.record.inLoPlane, 1);
            EXPECT_EQ(host.record.inHiPlane, 2);
        }
    }
}

// A host callback that raises an exception inside Start: the entry turns it
// into a result code, closes what the run had open and withdraws requests.
struct ThrowingHost {
    static int16_t* resultWord;
    static int kind;
    static hostapi::OSErr AdvanceState() {
        *resultWord = -20;  // an earlier recorded failure must not survive
        if (kind == 0) throw EError::Precondition;
        if (kind == 1) throw std::bad_alloc();
        throw 42;
    }
};
int16_t* ThrowingHost::resultWord = nullptr;
int ThrowingHost::kind = 0;

TEST(PluginMain, ExceptionsDuringStartBecomeResultCodesAndCleanUp) {
    const int16_t expected[] = {result::kPrecondition, result::kOutOfMemory, result::kPrecondition};
    for (int kind = 0; kind < 3; ++kind) {
        Host host;
        host.UseBigDocument(true);
        host.SetDocument(hostapi::plugInModeRGBColor, 8, 3, 2, 3);
        ThrowingHost::resultWord = &host.result;
        ThrowingHost::kind = kind;
        host.record.advanceState = ThrowingHost::AdvanceState;
        ASSERT_EQ(host.Call(hostapi::filterSelectorPrepare), 0);
        EXPECT_EQ(host.Call(hostapi::filterSelectorStart), expected[kind]) << "kind " << kind;
        EXPECT_EQ(host.big.inRect32.right, 0);
        EXPECT_EQ(host.big.outRect32.bottom, 0);
        EXPECT_EQ(Calls().locked, Calls().unlocked);
        // The exchange image stays in the working folder for inspection,
        // closed as the run unwound: a file still open cannot be renamed.
        const std::string exchange = testing_support::PrivateTempFolder() + "lumivanefilter\\Lumivane_Studio.ppm";
        EXPECT_NE(GetFileAttributesA(exchange.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_TRUE(testing_support::CanRename(exchange)) << GetLastError();
        // The call state is empty again after the call.
        EXPECT_EQ(CurrentContext(), nullptr);
    }
}

}  // namespace

// The host calls again from inside a running Start (its message loop runs
// during the wait): the running Start must keep its own record and result
// word, a second Start must be refused untouched, and other selectors are
// served on their own record. A host keeps one data value per plug-in, so
// the nested calls may well find the running call's context handle.
struct NestingHost {
    static Host* outer;
    static Host* inner;
    static bool sharedData;
    static int advanced;
    static int16_t nestedStart, nestedPrepare, nestedFinish;
    static intptr_t innerDataAfterStart;
    static int innerCallsAfterStart;
    static hostapi::OSErr AdvanceState() {
        if (++advanced == 1) {
            fake_host::ResetCalls();
            inner->data = sharedData ? outer->data : 0;
            const intptr_t dataBefore = inner->data;
            nestedStart = inner->Call(hostapi::filterSelectorStart);
            innerDataAfterStart = inner->data - dataBefore;
            innerCallsAfterStart = Calls().created + Calls().locked + Calls().unlocked;
            nestedPrepare = inner->Call(hostapi::filterSelectorPrepare);
            nestedFinish = inner->Call(hostapi::filterSelectorFinish);
        }
        // The run's failure after the nested calls must reach the outer
        // host's word, not the one the nested calls stored last.
        return -9;
    }
};
Host* NestingHost::outer = nullptr;
Host* NestingHost::inner = nullptr;
bool NestingHost::sharedData = false;
int NestingHost::advanced = 0;
int16_t NestingHost::nestedStart = 0, NestingHost::nestedPrepare = 0, NestingHost::nestedFinish = 0;
intptr_t NestingHost::innerDataAfterStart = 0;
int NestingHost::innerCallsAfterStart = 0;

TEST(PluginMain, CallsNestedInStartAreServedOnTheirOwnRecords) {
    for (const bool shared : {false, true}) {
        const char* name = shared ? "one data value" : "a data value each";
        Host outer, inner;
        for (Host* host : {&outer, &inner}) {
            host->UseBigDocument(true);
            host->SetDocument(hostapi::plugInModeRGBColor, 8, 3, 4, 5);
        }
        NestingHost::outer = &outer;
        NestingHost::inner = &inner;
        NestingHost::sharedData = shared;
        NestingHost::advanced = 0;
        outer.record.advanceState = NestingHost::AdvanceState;
        inner.record.advanceState = NestingHost::AdvanceState;
        inner.record.bufferSpace = 1234;
        ASSERT_EQ(outer.Call(hostapi::filterSelectorPrepare), 0) << name;

        EXPECT_EQ(outer.Call(hostapi::filterSelectorStart), -9) << name << ": the run's failure went astray";
        EXPECT_EQ(NestingHost::advanced, 1) << name << ": the refused Start asked for pixels";
        // The refused Start: its answer, and nothing else of its host touched.
        EXPECT_EQ(NestingHost::nestedStart, result::kOpenFailed) << name;
        EXPECT_EQ(NestingHost::innerDataAfterStart, 0) << name;
        EXPECT_EQ(NestingHost::innerCallsAfterStart, 0) << name;
        // Prepare and Finish answered on the inner record as on their own.
        EXPECT_EQ(NestingHost::nestedPrepare, 0) << name;
        EXPECT_EQ(NestingHost::nestedFinish, 0) << name;
        EXPECT_EQ(inner.record.bufferSpace, 0) << name;
        EXPECT_EQ(inner.big.PluginUsing32BitCoordinates, 1) << name;
        EXPECT_EQ(inner.result, 0) << name;
        // The outer run withdrew its own requests on the way out.
        EXPECT_EQ(outer.big.inRect32.right, 0) << name;
        EXPECT_EQ(outer.big.outRect32.bottom, 0) << name;
        EXPECT_EQ(CurrentContext(), nullptr) << name;
        // Once the run is over, a Start is served again (and meets the failing host).
        EXPECT_EQ(inner.Call(hostapi::filterSelectorStart), -9) << name;
        if (shared) inner.data = 0;  // the outer host releases nothing; no double ownership
    }
}

// While Start runs, the data value comes to hold another handle: the host
// put one there, or a call nested in Start found the value empty and stored
// a new context in it.
struct DataSwapHost {
    static Host* host;
    static Host* inner;  // the nested call's record and result word
    static bool nestedCall;
    static hostapi::Handle replacement;
    static hostapi::OSErr AdvanceState() {
        if (replacement != nullptr) return -9;
        if (nestedCall) {
            host->data = 0;
            PluginMain(hostapi::filterSelectorPrepare, &inner->record, &host->data, &inner->result);
            replacement = reinterpret_cast<hostapi::Handle>(host->data);
        } else {
            replacement = host->procs.newProc(16);
            host->data = reinterpret_cast<intptr_t>(replacement);
        }
        return -9;
    }
};
Host* DataSwapHost::host = nullptr;
Host* DataSwapHost::inner = nullptr;
bool DataSwapHost::nestedCall = false;
hostapi::Handle DataSwapHost::replacement = nullptr;

int Count(const std::vector<hostapi::Handle>& handles, hostapi::Handle handle) {
    return static_cast<int>(std::count(handles.begin(), handles.end(), handle));
}

// Bites when the call unlocks whatever the data value holds at its end: the
// handle it locked stays locked and the other one is unlocked once too often.
TEST(PluginMain, TheCallUnlocksTheHandleItLockedWhateverTheDataValueHoldsThen) {
    for (const bool nested : {false, true}) {
        const char* name = nested ? "a nested call stored a new context" : "the host put another handle there";
        Host host, inner;
        host.UseBigDocument(true);
        host.record.advanceState = DataSwapHost::AdvanceState;
        DataSwapHost::host = &host;
        DataSwapHost::inner = &inner;
        DataSwapHost::nestedCall = nested;
        DataSwapHost::replacement = nullptr;
        ASSERT_EQ(host.Call(hostapi::filterSelectorPrepare), 0) << name;
        const hostapi::Handle original = reinterpret_cast<hostapi::Handle>(host.data);
        fake_host::ResetCalls();

        EXPECT_EQ(host.Call(hostapi::filterSelectorStart), -9) << name;
        ASSERT_NE(DataSwapHost::replacement, nullptr) << name;
        ASSERT_NE(DataSwapHost::replacement, original) << name;
        EXPECT_EQ(Count(Calls().lockedHandles, original), 1) << name;
        EXPECT_EQ(Count(Calls().unlockedHandles, original), 1) << name << ": the locked handle stayed locked";
        EXPECT_EQ(Count(Calls().unlockedHandles, DataSwapHost::replacement),
                  Count(Calls().lockedHandles, DataSwapHost::replacement))
            << name << ": the other handle was unlocked by a call that never locked it";
        EXPECT_EQ(CurrentContext(), nullptr) << name;
        host.procs.disposeProc(original);
        host.procs.disposeProc(DataSwapHost::replacement);
    }
}

// With the host's string offered, the refused Start says why in it.
TEST(PluginMain, ARefusedStartSaysTheFilterIsAlreadyRunning) {
    Host outer, inner;
    unsigned char text[256 + 8];
    std::memset(text, 0, sizeof text);
    inner.record.errorString = text;
    NestingHost::inner = &inner;
    NestingHost::outer = &outer;
    NestingHost::sharedData = false;
    NestingHost::advanced = 0;
    outer.UseBigDocument(true);
    outer.record.advanceState = NestingHost::AdvanceState;
    ASSERT_EQ(outer.Call(hostapi::filterSelectorPrepare), 0);
    EXPECT_EQ(outer.Call(hostapi::filterSelectorStart), -9);
    EXPECT_EQ(NestingHost::nestedStart, result::kReportString);
    const std::string message(reinterpret_cast<const char*>(text + 1), text[0]);
    EXPECT_NE(message.find("already running"), std::string::npos) << message;
    for (size_t i = 256; i < sizeof text; ++i) EXPECT_EQ(text[i], 0);
}

// Prepare refuses a document the plug-in does not carry: with the host's
// string offered it says which documents it does carry; without, the code.
TEST(PluginMain, AnUnsupportedDocumentIsExplainedInTheHostsString) {
    for (const bool offered : {false, true}) {
        Host host;
        host.UseBigDocument(true);
        host.SetDocument(hostapi::plugInModeCMYKColor, 8, 4, 10, 10);
        unsigned char text[256 + 8];
        std::memset(text, 0, sizeof text);
        host.record.errorString = offered ? text : nullptr;
        EXPECT_EQ(host.Call(hostapi::filterSelectorPrepare),
                  offered ? result::kReportString : result::kUnsupportedMode);
        const std::string message(reinterpret_cast<const char*>(text + 1), text[0]);
        EXPECT_EQ(message.find("Grayscale") != std::string::npos, offered) << message;
        for (size_t i = 256; i < sizeof text; ++i) EXPECT_EQ(text[i], 0);
        // A document it carries leaves the string alone.
        host.SetDocument(hostapi::plugInModeRGBColor, 8, 3, 10, 10);
        std::memset(text, 0, sizeof text);
        EXPECT_EQ(host.Call(hostapi::filterSelectorPrepare), 0);
        EXPECT_EQ(text[0], 0);
    }
}
