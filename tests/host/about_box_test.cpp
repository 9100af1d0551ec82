/*
 * Tests the About box three ways: called directly through ShowAboutBox, called through the plug-in
 * loaded by the host simulator, and as the placement arithmetic of ComputeDialogPosition alone.
 * ShowAboutBox blocks the test thread in the dialog's modal loop, so each interactive case starts
 * a CHelperThread running WatchAbout first. The helper waits for the dialog, copies what it sees
 * into a SeenAbout and closes the box. The test thread reads that record only after the join.
 * Expected positions are worked out again by ExpectedPosition from the rectangles alone and
 * compared with where the dialog appeared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/version.h"
#include "host/about_box.h"
#include "host/about_dialog.h"
#include "host/dialog_placement.h"
#include "tests/support/window_probe.h"
#include "tests/support/test_support.h"
#include "tests/support/test_threads.h"
#include "tools/hostsim/host_simulator.h"

namespace {

using window_probe::CHelperThread;
using window_probe::DialogInfo;

// Built by string-literal concatenation from the build and version macros; the three newlines set
// it apart from the rest, and kAboutText must equal the static text control's text byte for byte.
const char kProductLine[] = "Lumivane Studio Plugin (" LUMIVANE_BUILD_TEXT ") v" LUMIVANE_VERSION_TEXT "\n\n\n";
const std::string kAboutText = std::string(kProductLine) +
                               "A Filter plug-in module for Adobe Photoshop\xAE.\n\n"
                               "Copyright \xA9 2026 Orvando. All rights reserved.";

// The two ways WatchAbout ends the dialog: a BM_CLICK on the OK button, or a posted WM_COMMAND
// carrying IDCANCEL, whose value is 2.
enum class EClose { okButton, command2 };

// Written only by the helper thread and read by the test thread after Join, so the join is the
// only ordering needed; when no dialog appears every field keeps its default and found stays
// false.
struct SeenAbout {
    bool found = false;
    DialogInfo info;
    bool ownerDisabled = false;
    HWND focus = nullptr;
    std::string buttonModule;
    bool stayedOpenOnOtherCommand = false;
    bool closed = false;
    bool captured = false;
};

// The owner's state and the focus are read while the box is still up; the tests expect the owner
// disabled here and enabled again once ShowAboutBox has returned.
void WatchAbout(SeenAbout& seen, HWND owner, EClose close, const std::string& capturePath, DWORD mainThread) {
    HWND dialog = window_probe::WaitForDialog(15000);
    if (!dialog) return;
    seen.found = true;
    seen.info = window_probe::ReadDialog(dialog);
    if (owner) seen.ownerDisabled = !IsWindowEnabled(owner);
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    // Focus is per thread, so it is asked of mainThread, the thread that runs the dialog, not of
    // the helper.
    if (GetGUIThreadInfo(mainThread, &gui)) seen.focus = gui.hwndFocus;
    if (const window_probe::ChildInfo* ok = seen.info.Child(IDOK))
        seen.buttonModule = window_probe::WindowProcModule(ok->window);

    // Another command leaves the dialog open.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), 0);
    // Gives the dialog thread time to handle the posted command; a box that closed on command 3
    // would be gone or hidden when checked.
    Sleep(300);
    seen.stayedOpenOnOtherCommand = IsWindow(dialog) && IsWindowVisible(dialog);

    // Capture happens only when a path is given; the forced redraw and the pause let the text be
    // painted before the screen is read.
    if (!capturePath.empty()) {
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Sleep(500);
        seen.captured = window_probe::CaptureWindow(dialog, capturePath);
    }

    if (close == EClose::okButton) {
        if (const window_probe::ChildInfo* ok = seen.info.Child(IDOK)) SendMessageA(ok->window, BM_CLICK, 0, 0);
    } else {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    seen.closed = window_probe::WaitForClose(dialog, 10000);
    // If the box is still open after 10 s, EndDialog and a posted IDOK try to end it so
    // ShowAboutBox returns and the join cannot hang; closed stays false, so the failure is still
    // reported.
    if (!seen.closed) {
        EndDialog(dialog, 0);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        window_probe::WaitForClose(dialog, 10000);
    }
}

// Shows the About box over `owner` and returns what the helper saw.
SeenAbout RunAbout(HWND owner, EClose close, int16_t& result, const std::string& capturePath = std::string()) {
    // The helper is started before ShowAboutBox, which returns only once the box is closed; the
    // owner travels to the plug-in as an intptr_t inside the platform data.
    SeenAbout seen;
    hostapi::PlatformData platform = {reinterpret_cast<intptr_t>(owner)};
    hostapi::AboutRecord record = {};
    record.platformData = &platform;
    const DWORD mainThread = GetCurrentThreadId();
    CHelperThread helper([&] { WatchAbout(seen, owner, close, capturePath, mainThread); });
    result = ShowAboutBox(&record);
    helper.Join();
    return seen;
}

// Pixels of a 24-bit BMP dark enough to be text.
int DarkPixels(const std::vector<uint8_t>& bmp) {
    // Returns -1 for a buffer shorter than the two headers, a depth other than 24 bits, or pixel
    // rows past the end; the caller expects more than 200, so -1 fails too.
    if (bmp.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return -1;
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
    memcpy(&file, bmp.data(), sizeof file);
    memcpy(&info, bmp.data() + sizeof file, sizeof info);
    // Each BMP row is padded to a multiple of 4 bytes: a width of 301 gives 903 bytes, rounded up
    // to 904.
    const size_t rowBytes = (static_cast<size_t>(info.biWidth) * 3 + 3) & ~static_cast<size_t>(3);
    // A negative height marks a top-down bitmap; counting does not depend on row order, so only
    // the magnitude matters.
    const size_t rows = static_cast<size_t>(info.biHeight < 0 ? -info.biHeight : info.biHeight);
    if (info.biBitCount != 24 || file.bfOffBits + rowBytes * rows > bmp.size()) return -1;
    int dark = 0;
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t* pixel = bmp.data() + file.bfOffBits + y * rowBytes;
        for (LONG x = 0; x < info.biWidth; ++x, pixel += 3)
            if (pixel[0] < 80 && pixel[1] < 80 && pixel[2] < 80) ++dark;
    }
    return dark;
}

RECT ScreenClientRect(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    // Two points map both corners of the RECT from client to screen coordinates.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

// The primary work area, asked for another way than the plug-in does.
RECT PrimaryWorkArea() {
    RECT work = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// Worked out from the rectangles alone, on a display with one monitor:
// centred over the owner's client area, moved left by two thirds of a title
// button, a third of the free height above, and kept inside the work area.
POINT ExpectedPosition(const DialogInfo& info, HWND owner) {
    // With no owner the desktop window's client area stands in for the owner's.
    const RECT client = ScreenClientRect(owner ? owner : GetDesktopWindow());
    const RECT work = PrimaryWorkArea();
    const LONG width = info.rect.right - info.rect.left;
    const LONG height = info.rect.bottom - info.rect.top;
    const LONG button = GetSystemMetrics(SM_CXSIZE);
    POINT at;
    // Two thirds of the button, rounded up: 18 gives 18 - 6 = 12, 19 gives 13. For client
    // {100,50,1100,750} and a 400x250 dialog: x = 100 + 600/2 - 12 = 388, y = 50 + 450/3 = 200.
    at.x = client.left + std::max(0L, client.right - client.left - width) / 2 - (button - button / 3);
    at.y = client.top + std::max(0L, client.bottom - client.top - height) / 3;
    // min before max: when the dialog is wider or taller than the work area, its left or top edge
    // is kept on the work area.
    at.x = std::max(work.left, std::min(at.x, work.right - width));
    at.y = std::max(work.top, std::min(at.y, work.bottom - height));
    return at;
}

void CheckPosition(const SeenAbout& seen, HWND owner) {
    // A failed ASSERT returns from this function only; the calling test carries on with its
    // remaining checks.
    ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 1) << "the expectation knows one monitor only";
    const POINT expected = ExpectedPosition(seen.info, owner);
    EXPECT_EQ(seen.info.rect.left, expected.x);
    EXPECT_EQ(seen.info.rect.top, expected.y);
}

// Control 3 is the static text; the box has no system menu, and its Cancel control exists but is
// hidden and disabled while OK is visible, enabled, focused and the default push button.
void CheckDialogContents(const SeenAbout& seen) {
    EXPECT_EQ(seen.info.caption, "About...");
    EXPECT_EQ(seen.info.style & WS_SYSMENU, 0);
    EXPECT_EQ(seen.info.style & (WS_POPUP | WS_CAPTION), static_cast<LONG>(WS_POPUP | WS_CAPTION));

    const window_probe::ChildInfo* text = seen.info.Child(3);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, kAboutText);
    EXPECT_TRUE(text->visible);

    const window_probe::ChildInfo* ok = seen.info.Child(IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text, "OK");
    EXPECT_TRUE(ok->visible);
    EXPECT_EQ(ok->style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(seen.focus, ok->window) << "the default button should have the focus";

    const window_probe::ChildInfo* cancel = seen.info.Child(IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->visible);
    EXPECT_FALSE(cancel->enabled);
    EXPECT_TRUE(ok->enabled);

    EXPECT_TRUE(seen.stayedOpenOnOtherCommand);
    EXPECT_TRUE(seen.closed);
}

// Every case reads and closes the box from a thread of its own.
class AboutBox : public testing::Test {
protected:
    // RegisterClassA is not checked: in later cases the class already exists and registering it
    // again fails, while CreateWindowExA still finds it.
    void SetUp() override {
        LUMIVANE_CASE_STARTS_THREADS();
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "LumivaneTestHost";
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
        RegisterClassA(&windowClass);
        // A visible 1000x700 owner at (100,50) gives the dialog a real client area to centre over.
        owner_ = CreateWindowExA(0, "LumivaneTestHost", "Test host", WS_OVERLAPPEDWINDOW, 100, 50, 1000, 700,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(owner_, nullptr);
        ShowWindow(owner_, SW_SHOW);
        UpdateWindow(owner_);
    }
    void TearDown() override {
        if (owner_) DestroyWindow(owner_);
    }
    HWND owner_ = nullptr;
};

TEST_F(AboutBox, ShowsOverOwnerAndClosesWithOk) {
    int16_t result = -1;
    const std::string capture = testing_support::BuildFolder() + "about_dialog.bmp";
    // An empty capture path makes WatchAbout skip the capture when no build folder is known.
    SeenAbout seen = RunAbout(owner_, EClose::okButton, result, testing_support::BuildFolder().empty() ? "" : capture);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(seen.found) << "no dialog appeared";
    EXPECT_EQ(seen.info.owner, owner_);
    // The manifest's activation context brings in the common controls' button.
    EXPECT_EQ(seen.buttonModule, "comctl32.dll");
    EXPECT_TRUE(seen.ownerDisabled) << "the dialog should be modal to its owner";
    EXPECT_TRUE(IsWindowEnabled(owner_));
    CheckDialogContents(seen);

    CheckPosition(seen, owner_);
    if (!testing_support::BuildFolder().empty()) {
        EXPECT_TRUE(seen.captured) << capture;
        EXPECT_GT(DarkPixels(testing_support::ReadFileBytes(capture)), 200) << "no text in " << capture;
    }
}

TEST_F(AboutBox, StaysInTheWorkAreaOverAnOwnerPartlyOffIt) {
    const RECT work = PrimaryWorkArea();
    // Only the owner's top-left 300x150 stays inside the work area; centred over the 1000x700
    // owner, the dialog would cross both the right and the bottom edge, so it must end flush with
    // them.
    ASSERT_TRUE(SetWindowPos(owner_, nullptr, work.right - 300, work.bottom - 150, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    int16_t result = -1;
    SeenAbout seen = RunAbout(owner_, EClose::okButton, result);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(seen.found) << "no dialog appeared";
    CheckPosition(seen, owner_);
    // Centred over the owner it would reach past both edges.
    EXPECT_EQ(seen.info.rect.right, work.right);
    EXPECT_EQ(seen.info.rect.bottom, work.bottom);
}

// Ending the box with command 2 instead of OK still returns 0.
TEST_F(AboutBox, ClosesWithCommand2) {
    int16_t result = -1;
    SeenAbout seen = RunAbout(owner_, EClose::command2, result);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.info.owner, owner_);
    EXPECT_TRUE(seen.closed);
}

TEST_F(AboutBox, ShowsAgainOnASecondCall) {
    for (int call = 0; call < 2; ++call) {
        int16_t result = -1;
        SeenAbout seen = RunAbout(owner_, EClose::okButton, result);
        EXPECT_EQ(result, 0);
        ASSERT_TRUE(seen.found) << call;
        // Falls back to an empty string when control 3 is missing, so the comparison fails instead
        // of dereferencing null.
        EXPECT_EQ(seen.info.Child(3) ? seen.info.Child(3)->text : "", kAboutText);
    }
}

// Through the real plug-in, loaded and called by the test host.
class PluginAbout : public AboutBox {
protected:
    void SetUp() override {
        AboutBox::SetUp();
        // Stops here when the base SetUp has already ended the case.
        if (IsSkipped()) return;
        const std::string folder = testing_support::BuildFolder();
        if (folder.empty()) GTEST_SKIP() << "LUMIVANE_BUILD_DIR not set";
        path_ = folder + testing_support::PluginFileName();
        ASSERT_TRUE(sim_.Load(path_)) << path_ << ": " << sim_.LastError();
    }
    void CheckCall(int16_t expected) {
        // The About call must be the only call recorded, must allocate and lock no handle and must
        // leave the data value at 0.
        ASSERT_EQ(sim_.Calls().size(), 1u);
        const hostsim::CallRecord& call = sim_.Calls()[0];
        EXPECT_EQ(call.result, expected);
        EXPECT_EQ(call.procs.newHandle, 0) << "About must not touch the data handle";
        EXPECT_EQ(call.procs.lock, 0);
        EXPECT_EQ(call.procs.unlock, 0);
        EXPECT_EQ(call.dataAfter, 0);
        EXPECT_TRUE(sim_.Violations().empty()) << sim_.ViolationText();
    }
    std::string path_;
    hostsim::HostSimulator sim_;
};

TEST_F(PluginAbout, ShowsOverHostWindowAndClosesWithOk) {
    // The same checks run once with the test window as owner and once with no owner.
    const HWND owners[] = {owner_, nullptr};
    for (HWND owner : owners) {
        SeenAbout seen;
        int16_t result = -1;
        {
            const DWORD mainThread = GetCurrentThreadId();
            CHelperThread helper([&] { WatchAbout(seen, owner, EClose::okButton, std::string(), mainThread); });
            // The helper lives in the inner block, so its lifetime has ended before seen is
            // checked.
            result = sim_.RunAbout(reinterpret_cast<intptr_t>(owner));
        }
        EXPECT_EQ(result, 0);
        CheckCall(0);
        ASSERT_TRUE(seen.found) << "no dialog appeared";
        EXPECT_EQ(seen.info.owner, owner);
        EXPECT_EQ(seen.buttonModule, "comctl32.dll");
        CheckDialogContents(seen);
        CheckPosition(seen, owner);
    }
}

TEST_F(PluginAbout, HostSeesTheDialog) {
    // No helper thread runs here: aboutCloseAfterMs is set to 200 and the simulator's own record
    // of the dialog is checked instead.
    sim_.Options().aboutCloseAfterMs = 200;
    EXPECT_EQ(sim_.RunAbout(reinterpret_cast<intptr_t>(owner_)), 0);
    CheckCall(0);
    const hostsim::DialogSeen& seen = sim_.AboutDialog();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "About...");
    EXPECT_EQ(seen.owner, owner_);
    // Cancel is listed although it is hidden, since the control exists.
    const std::vector<std::string> texts = {"OK", "Cancel", kAboutText};
    EXPECT_EQ(seen.texts, texts);
}

TEST_F(PluginAbout, NoPlatformDataShowsNothing) {
    sim_.Options().aboutCloseAfterMs = 0;
    // With RunAbout's second argument false the call must return -50, be recorded as -50 and show
    // no dialog.
    EXPECT_EQ(sim_.RunAbout(reinterpret_cast<intptr_t>(owner_), false), -50);
    CheckCall(-50);
    EXPECT_FALSE(sim_.AboutDialog().shown);
}

TEST(AboutBoxWithoutOwner, NullOwnerWorks) {
    LUMIVANE_CASE_STARTS_THREADS();
    int16_t result = -1;
    SeenAbout seen = RunAbout(nullptr, EClose::okButton, result);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.info.owner, nullptr);
    CheckDialogContents(seen);
    CheckPosition(seen, nullptr);
}

TEST(AboutBoxWithoutOwner, NoPlatformDataShowsNothing) {
    LUMIVANE_CASE_STARTS_THREADS();
    hostapi::AboutRecord record = {};
    bool found = false;
    int16_t result = 0;
    {
        // The helper waits only 1 s and would close any box that appeared, so a wrongly shown
        // dialog fails the case without hanging it.
        CHelperThread helper([&] {
            HWND dialog = window_probe::WaitForDialog(1000);
            if (!dialog) return;
            found = true;
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        result = ShowAboutBox(&record);
    }
    EXPECT_EQ(result, -50);
    EXPECT_FALSE(found);
}

TEST(AboutBoxWithoutOwner, NullRecordThrows) {
    EXPECT_THROW(ShowAboutBox(nullptr), EError);
}

// With a null window the procedure handles neither message and returns FALSE.
TEST(AboutBoxWithoutOwner, ProcedureIgnoresNullWindow) {
    EXPECT_EQ(AboutDialogProc(nullptr, WM_INITDIALOG, 0, 0), FALSE);
    EXPECT_EQ(AboutDialogProc(nullptr, WM_COMMAND, IDOK, 0), FALSE);
}

struct PlacementCase {
    const char* name;
    DialogPlacement placement;
    int x, y;
};

// The work areas stand for a primary monitor, taskbars of various sizes and places, and monitors
// to its left, above and right, so the clamping is checked at negative coordinates too.
TEST(CenterDialog, Arithmetic) {
    const ScreenRect primary = {0, 0, 1920, 1080};
    const ScreenRect primaryBelowTaskbar = {0, 0, 1920, 1040};
    const ScreenRect leftOfPrimary = {-1920, 0, 0, 1040};
    const ScreenRect smallLeftOfPrimary = {-1280, 0, 0, 984};
    const ScreenRect abovePrimary = {0, -1080, 1920, -40};
    const ScreenRect rightOfPrimary = {1920, 0, 3840, 1040};
    const ScreenRect taskbarsLeftAndTop = {60, 40, 1920, 1080};
    // owner client rectangle; dialog width, height; button width; system menu; work area
    const PlacementCase cases[] = {
        {"centred over owner", {{100, 50, 1100, 750}, 400, 250, 18, false, primary}, 388, 200},
        {"with system menu", {{100, 50, 1100, 750}, 400, 250, 18, true, primary}, 382, 200},
        {"odd sizes", {{0, 0, 801, 601}, 400, 300, 19, false, primary}, 200 - 13, 100},
        {"larger than owner", {{100, 50, 400, 250}, 400, 250, 18, false, primary}, 88, 50},
        {"pushed from right edge", {{1500, 50, 2500, 750}, 400, 250, 18, false, primary}, 1520, 200},
        {"pushed from bottom edge", {{100, 900, 1100, 1600}, 400, 250, 18, false, primary}, 388, 830},
        {"pushed from both edges", {{1800, 1000, 2000, 1200}, 400, 250, 18, false, primary}, 1520, 830},
        {"push never negative", {{100, 50, 1100, 750}, 2500, 1500, 18, false, primary}, 0, 0},
        {"left of the work area: pulled in", {{-300, 50, -100, 250}, 100, 100, 18, false, primary}, 0, 83},
        {"owner at origin, zero button", {{0, 0, 1000, 700}, 400, 250, 0, false, primary}, 300, 150},
        {"taskbar edge, not screen edge", {{100, 700, 1100, 1400}, 400, 250, 18, false, primaryBelowTaskbar}, 388,
         790},
        {"monitor left of primary", {{-1800, 100, -800, 800}, 400, 250, 18, false, leftOfPrimary}, -1512, 250},
        {"pushed back onto the left monitor", {{-600, 800, 400, 1500}, 400, 250, 18, false, leftOfPrimary}, -400,
         790},
        {"larger than the left monitor", {{-1200, 100, -200, 800}, 1500, 1100, 18, false, smallLeftOfPrimary},
         -1280, 0},
        {"monitor above primary", {{200, -900, 1200, -200}, 400, 250, 18, false, abovePrimary}, 488, -750},
        {"pushed up onto the upper monitor", {{200, -300, 1200, 400}, 400, 250, 18, false, abovePrimary}, 488,
         -290},
        {"larger than the upper monitor", {{200, -900, 1200, -200}, 2500, 1500, 18, false, abovePrimary}, 0,
         -1080},
        {"larger than a work area off the origin", {{100, 50, 1100, 750}, 2000, 1200, 18, false, taskbarsLeftAndTop},
         60, 40},
        {"owner partly off the right monitor", {{3400, 700, 4400, 1400}, 400, 250, 18, false, rightOfPrimary}, 3440,
         790},
        {"owner partly off the left edge: pulled in", {{-600, 100, 400, 800}, 400, 250, 18, false,
         primaryBelowTaskbar}, 0, 250},
        {"owner partly above the upper monitor: pulled down", {{200, -1300, 1200, -900}, 400, 250, 18, false,
         abovePrimary}, 488, -1080},
    };
    // Each case's name goes with its failure, so a wrong position points to the case that produced
    // it.
    for (const PlacementCase& c : cases) {
        const ScreenPoint at = ComputeDialogPosition(c.placement);
        EXPECT_EQ(at.x, c.x) << c.name;
        EXPECT_EQ(at.y, c.y) << c.name;
    }
}

}  // namespace
