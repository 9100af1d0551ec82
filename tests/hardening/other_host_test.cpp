// The fault table in a host that shows none of the plug-in's messages: this
// program under its own name, as such hosts run the plug-in. A fault the
// user can act on is told in the plug-in's own box, owned by the host's
// window, and the call answers 1 (told already); the host's string, offered
// or not, stays untouched. Every other fault keeps its code and shows nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/result_codes.h"
#include "host/dialog_placement.h"
#include "tests/hardening/fault_table.h"
#include "tests/support/test_threads.h"

namespace hardening {
namespace {

const char kOpening[] = "Could not complete the Lumivane Studio... command because ";
// Long enough for a box to appear and be closed by the watcher, far shorter
// than a call that waits for ever.
const DWORD kBlockedMs = 15000;

// Under Xvfb, with no window manager, Wine waits two seconds for each managed
// window to be withdrawn when it closes. This program's windows are left
// unmanaged (read once, as its display driver loads: before any window), so
// that the table's boxes close at once. Windows has no such key.
[[maybe_unused]] const bool kUnmanagedWindows = [] {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\test_other_host.exe\\X11 Driver", 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool set = RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}();

// A visible top-level window of this thread, as a host's main window.
class CHostWindow {
public:
    CHostWindow()
        : window_(CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 50, 700, 500, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr)) {}
    ~CHostWindow() {
        if (window_ != nullptr) DestroyWindow(window_);
    }
    CHostWindow(const CHostWindow&) = delete;
    CHostWindow& operator=(const CHostWindow&) = delete;
    HWND Get() const { return window_; }

private:
    HWND window_;
};

std::string Describe(const std::vector<window_probe::SeenBox>& boxes) {
    std::string text;
    for (const window_probe::SeenBox& box : boxes) text += "[" + window_probe::MessageText(box.info) + "] ";
    return text;
}

// The one box a failure shows: the plug-in's caption, its error icon, one
// OK button, the host's opening and the failure's clause.
void ExpectFailureBox(const std::vector<window_probe::SeenBox>& boxes, HWND owner, const FaultMessage& message) {
    ASSERT_EQ(boxes.size(), 1u) << Describe(boxes);
    const window_probe::SeenBox& box = boxes.front();
    EXPECT_EQ(box.info.caption, "Lumivane Studio");
    EXPECT_EQ(box.info.owner, owner);
    EXPECT_EQ(box.icon, LoadIconA(nullptr, IDI_HAND)) << "not the error icon";
    const std::vector<const window_probe::ChildInfo*> buttons = box.info.VisibleOfClass("Button");
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons.front()->text, "OK");
    EXPECT_TRUE(box.closedByOk);
    const std::string text = window_probe::MessageText(box.info);
    ASSERT_EQ(text.compare(0, sizeof kOpening - 1, kOpening), 0) << text;
    ExpectMessageSays(message, text.substr(sizeof kOpening - 1));
}

// Over the owner, on its monitor, where the About box of that size goes
// (the system would centre a box on the screen).
void ExpectPlacedAsTheAboutBox(const window_probe::SeenBox& box, HWND owner) {
    RECT client = {};
    ASSERT_TRUE(GetClientRect(owner, &client));
    MapWindowPoints(owner, nullptr, reinterpret_cast<POINT*>(&client), 2);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT& rect = box.info.rect;
    DialogPlacement placement;
    placement.reference = ScreenRect{client.left, client.top, client.right, client.bottom};
    placement.width = rect.right - rect.left;
    placement.height = rect.bottom - rect.top;
    placement.buttonWidth = GetSystemMetrics(SM_CXSIZE);
    placement.hasSystemMenu = (box.info.style & WS_SYSMENU) != 0;
    placement.workArea = ScreenRect{monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right,
                                    monitor.rcWork.bottom};
    const ScreenPoint at = ComputeDialogPosition(placement);
    EXPECT_EQ(rect.left, at.x);
    EXPECT_EQ(rect.top, at.y);
}

void RunInOtherHost(FaultTable& table, bool offerString) {
    const FaultRow& row = table.GetParam();
    const FaultMessage* message = MessageFor(row.name);
    const CHostWindow host;
    ASSERT_NE(host.Get(), nullptr);
    table.Sim().Options().hostWindow = reinterpret_cast<intptr_t>(host.Get());
    table.Sim().Options().errorString = offerString;
    table.Sim().SetImage(table.Document());
    row.arrange(table);
    if (::testing::Test::IsSkipped()) return;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    window_probe::CBoxesOfThisThread watch;
    const int16_t code = table.RunFilter();
    const std::vector<window_probe::SeenBox> boxes = watch.Stop();
    table.ReleaseHeldFile();
    std::printf("[ box      ] %-44s %d %s\n", row.name, code, Describe(boxes).c_str());
    if (message != nullptr) {
        EXPECT_EQ(code, result::kReportedByPlugin);
        ExpectFailureBox(boxes, host.Get(), *message);
        if (boxes.size() == 1) ExpectPlacedAsTheAboutBox(boxes.front(), host.Get());
    } else {
        EXPECT_EQ(code, row.expected);
        EXPECT_TRUE(boxes.empty()) << Describe(boxes);
    }
    EXPECT_FALSE(table.Sim().ErrorStringWritten()) << table.Sim().ErrorText();
    EXPECT_TRUE(table.Sim().Violations().empty()) << table.Sim().ViolationText();
    ExpectRunEndState(table.Sim(), table.Working(), RunFileNames(row.files, kFormat));
}

TEST_P(FaultTable, ShowsItsOwnBoxWhereTheHostShowsNothing) { RunInOtherHost(*this, false); }

// A host that offers the string but never reads it looks like Adobe's to
// the plug-in: only the executable's name tells them apart.
TEST_P(FaultTable, ShowsItsOwnBoxAlthoughTheHostOffersAString) { RunInOtherHost(*this, true); }

INSTANTIATE_TEST_SUITE_P(OtherHost, FaultTable, ::testing::ValuesIn(FaultRows()), RowName);

// Failures outside a run: Prepare's refusal of a document, and a Start
// refused while another runs. A host without platformData gets a box
// without an owner.
class OtherHostCall : public e2e::RunFixture {};

TEST_F(OtherHostCall, PrepareRefusesADocumentInABoxWithoutAnOwner) {
    sim.Options().filterPlatformData = false;
    sim.Options().customizeRecord = [](hostapi::FilterRecord& record) {
        record.imageMode = hostapi::plugInModeCMYKColor;
    };
    sim.SetImage(Image::Make(Format::RGB8, 8, 8, [](int32_t, int32_t, int) { return 1.0; }));
    window_probe::CBoxesOfThisThread watch;
    EXPECT_EQ(RunFilter(), result::kReportedByPlugin);
    const std::vector<window_probe::SeenBox> boxes = watch.Stop();
    const FaultMessage unsupported = {"neither Grayscale nor RGB", "8, 16 or 32 bits"};
    ExpectFailureBox(boxes, nullptr, unsupported);
    ASSERT_FALSE(sim.Calls().empty());
    EXPECT_EQ(sim.Calls().back().selector, hostapi::filterSelectorPrepare);
}

struct SecondStart {
    hostsim::HostSimulator* host;
    int16_t result;
};

DWORD WINAPI CallStart(void* start) {
    SecondStart* second = static_cast<SecondStart*>(start);
    second->result = second->host->CallSelector(hostapi::filterSelectorStart);
    return 0;
}

TEST_F(OtherHostCall, AStartRefusedWhileAnotherRunsIsToldInABox) {
    LUMIVANE_CASE_STARTS_THREADS();
    const std::string release = testing_support::PrivateTempFolder() + "other-host-release";
    DeleteFileA(release.c_str());
    DeleteFileA((release + ".waiting").c_str());
    hostsim::HostSimulator second;
    ASSERT_TRUE(second.Load(e2e::PluginPath())) << second.LastError();
    second.SetImage(Image::Make(Format::RGB8, 8, 8, [](int32_t, int32_t, int) { return 1.0; }));
    sim.SetImage(Image::Make(Format::RGB8, 16, 4, [](int32_t x, int32_t, int) { return double(x); }));
    SetMode("pass");
    SetEnvironmentVariableA("LUMIVANE_STANDIN_HOLD", release.c_str());

    CBoxWatch watch;
    SecondStart start = {&second, hostsim::kSimulatorError};
    HANDLE thread = nullptr;
    // The second host's Start comes from a thread of its own once the
    // first run's application is running, and lets it finish when answered.
    window_probe::CHelperThread starter([&] {
        for (int i = 0; i < 600 && !testing_support::FileExists(release + ".waiting"); ++i) Sleep(100);
        thread = CreateThread(nullptr, 0, &CallStart, &start, 0, nullptr);
        if (thread != nullptr) WaitForSingleObject(thread, 120000);
        testing_support::WriteFileText(release, "go");
    });
    EXPECT_EQ(RunFilter(), result::kSuccess) << sim.ViolationText();
    starter.Join();
    if (thread != nullptr) CloseHandle(thread);
    SetEnvironmentVariableA("LUMIVANE_STANDIN_HOLD", nullptr);
    const std::vector<window_probe::SeenBox> boxes = watch.Stop();

    EXPECT_EQ(start.result, result::kReportedByPlugin);
    const FaultMessage held = {"is already running", "Wait for it to finish"};
    ExpectFailureBox(boxes, nullptr, held);
    EXPECT_EQ(second.RequestCount(), 0u);
}

// Bites when the box is owned by a window of another thread: the system
// disables an owner with a message sent to its thread, and a host's main
// thread that waits for its worker answers none, so the call never comes
// back. The box goes over that window all the same, in front.
TEST_F(OtherHostCall, AFailureOnAWorkerWhileTheWindowsThreadWaitsIsToldAtOnce) {
    LUMIVANE_CASE_STARTS_THREADS();
    const CHostWindow host;
    ASSERT_NE(host.Get(), nullptr);
    sim.Options().hostWindow = reinterpret_cast<intptr_t>(host.Get());
    sim.Options().customizeRecord = [](hostapi::FilterRecord& record) {
        record.imageMode = hostapi::plugInModeCMYKColor;
    };
    sim.SetImage(Image::Make(Format::RGB8, 8, 8, [](int32_t, int32_t, int) { return 1.0; }));
    CBoxWatch watch;
    HANDLE ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(ended, nullptr);
    int16_t code = hostsim::kSimulatorError;
    window_probe::CHelperThread worker([&] {
        code = RunFilter();
        SetEvent(ended);
    });
    // This thread answers nothing meanwhile, as a host waiting for its worker.
    const bool endedWhileBlocked = WaitForSingleObject(ended, kBlockedMs) == WAIT_OBJECT_0;
    // Should it be stuck, answering lets it end, so that the case does.
    while (MsgWaitForMultipleObjects(1, &ended, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
    worker.Join();
    CloseHandle(ended);
    const std::vector<window_probe::SeenBox> boxes = watch.Stop();

    EXPECT_TRUE(endedWhileBlocked) << "the call waited for the window's thread";
    EXPECT_EQ(code, result::kReportedByPlugin);
    const FaultMessage unsupported = {"neither Grayscale nor RGB", "8, 16 or 32 bits"};
    ExpectFailureBox(boxes, nullptr, unsupported);
    if (boxes.size() != 1) return;
    EXPECT_NE(boxes.front().info.exStyle & WS_EX_TOPMOST, 0) << "the box is not in front";
    ExpectPlacedAsTheAboutBox(boxes.front(), host.Get());
    EXPECT_TRUE(IsWindowEnabled(host.Get()));
}

}  // namespace
}  // namespace hardening
