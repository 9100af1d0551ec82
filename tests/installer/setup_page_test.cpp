// The setup as a user sees it: its page lists the folders found with their
// bitness, ticked; what the user unticks gets nothing; the last page says
// what each host still needs.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/installer/setup_machine.h"
#include "tests/support/user_folders.h"

namespace {

using namespace setup_test;
using testing_support::Utf8;

// Upper bound in milliseconds for every wait on the setup: WaitFor and SelectInBrowseDialog poll
// every 100 ms, so each makes at most 300 passes, and ExitCode waits this long for the process to
// end.
const DWORD kWindowLimitMs = 30000;

// One child window as it stood when it was enumerated; text is a snapshot, so a tick state that
// can change is always asked of window itself.
struct Control {
    HWND window;
    std::wstring className;
    std::wstring text;
};

// EnumChildWindows callback: found carries the vector; class names past 63 and texts past 1023
// wide characters are cut, hidden controls are skipped, and TRUE keeps enumeration going over all
// descendants, not only direct children.
BOOL CALLBACK CollectControl(HWND window, LPARAM found) {
    wchar_t className[64] = {}, text[1024] = {};
    GetClassNameW(window, className, 64);
    GetWindowTextW(window, text, 1024);
    if (IsWindowVisible(window))
        reinterpret_cast<std::vector<Control>*>(found)->push_back({window, className, text});
    return TRUE;
}

// Controls in enumeration order; the page test compares row i with the case's row i, so it rests
// on this order matching the order the list shows.
std::vector<Control> Controls(HWND outer) {
    std::vector<Control> found;
    EnumChildWindows(outer, CollectControl, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Failure text: each control as its class and quoted text on a line of its own, after a fixed
// heading.
std::string DescribeControls(const std::vector<Control>& controls) {
    std::string text = "the window shows:";
    for (const Control& control : controls) text += "\n  " + Utf8(control.className) + " \"" + Utf8(control.text) + "\"";
    return text;
}

// State for CollectProcessWindow: the process to match and the top-level windows found for it.
struct ProcessWindows {
    DWORD process;
    std::vector<HWND> found;
};

// Keeps visible top-level windows owned by the setup's process, so a message box or folder browser
// the setup opens is found as a window apart from its page.
BOOL CALLBACK CollectProcessWindow(HWND window, LPARAM state) {
    ProcessWindows& windows = *reinterpret_cast<ProcessWindows*>(state);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == windows.process && IsWindowVisible(window)) windows.found.push_back(window);
    return TRUE;
}

// A window of the setup and its visible controls whose text holds a part.
struct Showing {
    // Stays null when nothing matched within the limit; matching is then empty, so callers' size
    // assertions fail and print Describe.
    HWND window = nullptr;
    std::vector<Control> matching;
};

// Runs one setup process without waiting for it, lets the test read and press its windows, and
// ends it if it is still running when the object goes. process_ starts zeroed, so a failed
// CreateProcessW leaves hProcess null, which WaitFor, ExitCode and the destructor all meet.
class CInteractiveSetup {
public:
    // The command line is the quoted program path, a blank, then options (a bare trailing blank
    // when options is empty); CreateProcessW may write into its buffer, hence the writable
    // &line[0]. Only the process handle is kept.
    explicit CInteractiveSetup(const std::wstring& options = L"", const char* program = "LUMIVANE_SETUP") {
        std::wstring line = L"\"" + SetupProgram(program) + L"\" " + options;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
            CloseHandle(process_.hThread);
    }
    // A setup still running after a failed assertion is killed, so it holds no files or windows
    // into the next test.
    ~CInteractiveSetup() {
        if (!process_.hProcess) return;
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
        CloseHandle(process_.hProcess);
    }

    // The first of the setup's windows to show `part`, once one does.
    Showing WaitFor(const std::wstring& part) {
        // Does not stop when the process exits: with a live handle it keeps polling until the
        // limit, then returns an empty Showing.
        for (DWORD waited = 0; process_.hProcess && waited < kWindowLimitMs; waited += 100) {
            // Every window is searched on each pass; the first with any match wins, so WaitFor(L":
            // ") returns all row boxes of the page together, and tests compare matching.size()
            // with the row count.
            for (const HWND window : Windows()) {
                Showing showing = {window, {}};
                for (const Control& control : Controls(window))
                    if (control.text.find(part) != std::wstring::npos) showing.matching.push_back(control);
                if (!showing.matching.empty()) return showing;
            }
            Sleep(100);
        }
        return Showing();
    }

    // Everything the setup's windows show, for a failure's message.
    std::string Describe() {
        // One DescribeControls block per window of the setup, each ending in a newline.
        std::string text;
        for (const HWND window : Windows()) text += DescribeControls(Controls(window)) + "\n";
        return text;
    }

    // A button of a window: Next / Install / Finish is IDOK, a message box's Retry IDRETRY.
    static void Press(HWND window, int button) {
        // Posted, not sent: a sent click would block the test until the setup's handler returned,
        // and that handler may open a modal box the test must press next. The LPARAM is the
        // button's handle, as a real BN_CLICKED carries, or null when no such item exists.
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, button)));
    }

    // Selects `folder` in the setup's folder browser, as the user would by
    // clicking through its tree: the path goes into the setup's memory.
    // A selection asked for before the browser has filled its tree is lost,
    // so it is asked for until the tree's selected item is another one.
    bool SelectInBrowseDialog(HWND browser, const std::wstring& folder) {
        // Without a tree there is nothing to check the selection against, so the call fails at
        // once.
        const HWND tree = FindWindowExW(browser, nullptr, L"SysTreeView32", nullptr);
        if (!tree) return false;
        // Room for the path and its terminating null.
        const SIZE_T bytes = (folder.size() + 1) * sizeof(wchar_t);
        // The browser reads the path through a pointer in its own address space, so the string is
        // copied into the setup's process rather than passed from the test's.
        void* remote = VirtualAllocEx(process_.hProcess, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
        if (!remote) return false;
        const UINT kSetSelection = WM_USER + 103;  // BFFM_SETSELECTIONW
        // The tree's caret item, the one the browser shows as selected.
        const auto selected = [&] { return SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0); };
        bool moved = false;
        if (WriteProcessMemory(process_.hProcess, remote, folder.c_str(), bytes, nullptr)) {
            for (DWORD waited = 0; !moved && waited < kWindowLimitMs; waited += 100) {
                // The caret is read before each try, so success means this try moved it; a folder
                // that is already selected never counts and the call fails after the limit.
                const LRESULT before = selected();
                // An empty tree would drop the request, so it is sent only once the tree has
                // items.
                if (SendMessageW(tree, TVM_GETCOUNT, 0, 0) > 0)
                    SendMessageW(browser, kSetSelection, TRUE, reinterpret_cast<LPARAM>(remote));
                moved = selected() != 0 && selected() != before;
                if (!moved) Sleep(100);
            }
        }
        // The sends are synchronous, so the browser is done with the string before it is freed, on
        // success and failure alike.
        VirtualFreeEx(process_.hProcess, remote, 0, MEM_RELEASE);
        return moved;
    }

    DWORD ExitCode() {
        // Stays ~0u when the setup does not end within the limit, so a hung setup fails the tests'
        // comparisons with 0.
        DWORD code = ~0u;
        if (WaitForSingleObject(process_.hProcess, kWindowLimitMs) == WAIT_OBJECT_0)
            GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    std::vector<HWND> Windows() {
        ProcessWindows windows = {process_.dwProcessId, {}};
        EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&windows));
        return windows.found;
    }

    // Zeroed so that hProcess is null when the start fails.
    PROCESS_INFORMATION process_ = {};
};

struct PageCase {
    const char* name;
    // Host entries MakeMachine writes; each gives the view, host name, version, install folder and
    // plug-in subfolder.
    std::vector<HostKey> hosts;
    // Folders MakeMachine creates without a host entry, such as one the command line names.
    std::vector<const wchar_t*> folders;
    // Command line, expanded with Place before the setup starts.
    const wchar_t* options;
    std::vector<std::wstring> rows;  // each row's text, in order
    int untick;                      // the row the user unticks, or -1
    // Folder and bitness of each plug-in that must be installed, and no others.
    std::vector<Target> installed;
    // Parts the last page's text must contain.
    std::vector<std::wstring> finishSays;
    // Parts it must not contain.
    std::vector<std::wstring> finishDoesNotSay;
};

// Lets gtest print a case by its name.
std::ostream& operator<<(std::ostream& out, const PageCase& c) { return out << c.name; }

// Rows are listed named folder first, then hosts. The first case unticks row 1, the 32-bit host,
// so only the 64-bit folder gets the filter; the third unticks row 0, the named folder; the last
// unticks none, so both folders are filled, the host's with kArm64.
const PageCase kPageCases[] = {
    {"UntickedHostGetsNothing",
     {{EView::Bits64, L"Photoshop", L"180.0", L"%PF64%\\Adobe\\Adobe Photoshop 2025\\", L"Plug-ins"},
      {EView::Bits32, L"Photoshop", L"60.0", L"%PF32%\\Adobe\\Adobe Photoshop CS6\\", L"Plug-ins"}},
     {},
     L"",
     {L"Adobe Photoshop 2025 (Photoshop 180.0), 64-bit:  %PF64%\\Adobe\\Adobe Photoshop 2025\\Plug-ins",
      L"Adobe Photoshop CS6 (Photoshop 60.0), 32-bit:  %PF32%\\Adobe\\Adobe Photoshop CS6\\Plug-ins"},
     1,
     {{L"%PF64%\\Adobe\\Adobe Photoshop 2025\\Plug-ins", 64}},
     {L"Restart each host", L"Expert mode"},
     {L"Allow unknown plugins"}},
    {"AffinityIsToldWhichSettingToTick",
     {},
     {L"%APPDATA%\\Affinity\\Photo\\2.0\\Plugins"},
     L"",
     {L"Affinity Photo 2, 64-bit:  %APPDATA%\\Affinity\\Photo\\2.0\\Plugins"},
     -1,
     {{L"%APPDATA%\\Affinity\\Photo\\2.0\\Plugins", 64}},
     {L"Restart each host", L"Settings > Photoshop Plugins", L"\"Allow unknown plugins to be used\""},
     {}},
    // A folder named on the command line joins the list with the bitness given.
    {"NamedFolderJoinsTheList",
     {{EView::Bits64, L"Photoshop", L"180.0", L"%PF64%\\Adobe\\Adobe Photoshop 2025\\", L"Plug-ins"}},
     {L"%TEMP%\\setup-named\\Old host"},
     L"/FOLDER=\"%TEMP%\\setup-named\\Old host\" /BITS=32",
     {L"Named folder, 32-bit:  %TEMP%\\setup-named\\Old host",
      L"Adobe Photoshop 2025 (Photoshop 180.0), 64-bit:  %PF64%\\Adobe\\Adobe Photoshop 2025\\Plug-ins"},
     0,
     {{L"%PF64%\\Adobe\\Adobe Photoshop 2025\\Plug-ins", 64}},
     {L"Restart each host"},
     {}},
    // A host whose program is an ARM64 one is listed with its machine.
    {"Arm64HostIsListedAsSuch",
     {{EView::Bits64, L"Photoshop", L"180.0", L"%PF64%\\Adobe\\Adobe Photoshop 2025\\", L"Plug-ins", EProgram::Arm64}},
     {L"%TEMP%\\setup-named\\Old host"},
     L"/FOLDER=\"%TEMP%\\setup-named\\Old host\" /BITS=32",
     {L"Named folder, 32-bit:  %TEMP%\\setup-named\\Old host",
      L"Adobe Photoshop 2025 (Photoshop 180.0), ARM64:  %PF64%\\Adobe\\Adobe Photoshop 2025\\Plug-ins"},
     -1,
     {{L"%TEMP%\\setup-named\\Old host", 32}, {L"%PF64%\\Adobe\\Adobe Photoshop 2025\\Plug-ins", kArm64}},
     {L"Restart each host"},
     {}},
};

class SetupPage : public ::testing::TestWithParam<PageCase> {
protected:
    // CleanMachine runs even after an ASSERT ends the test early.
    void TearDown() override { CleanMachine(); }
};

TEST_P(SetupPage, ListsTheFoldersFoundAndInstallsIntoTheTickedOnes) {
    const PageCase& page = GetParam();
    std::vector<std::wstring> folders;
    // MakeMachine also returns the folders it made; this test goes by each case's installed list
    // instead.
    ASSERT_TRUE(MakeMachine(page.hosts, page.folders, folders));
    CInteractiveSetup setup(Place(page.options));
    // Every row: "<host>, <machine>:  <folder>".
    const Showing list = setup.WaitFor(L":  ");
    // Asserted before indexing rows below, so a short list cannot be read past its end.
    ASSERT_EQ(list.matching.size(), page.rows.size()) << setup.Describe();
    const std::vector<Control>& rows = list.matching;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Both sides are converted to UTF-8 so a mismatch prints readably.
        EXPECT_EQ(Utf8(rows[i].text), Utf8(Place(page.rows[i])));
        EXPECT_EQ(SendMessageW(rows[i].window, BM_GETCHECK, 0, 0), BST_CHECKED) << "every folder found is ticked";
    }
    // Set directly, with no click notification; the case therefore holds only while the setup
    // reads each box's state when Next is pressed.
    if (page.untick >= 0) SendMessageW(rows[page.untick].window, BM_SETCHECK, BST_UNCHECKED, 0);
    CInteractiveSetup::Press(list.window, IDOK);

    // Text found only on the last page; exactly one control must hold it.
    const Showing finish = setup.WaitFor(L"Restart each host");
    ASSERT_EQ(finish.matching.size(), 1u) << "the last page did not come; " << setup.Describe();
    const std::wstring said = finish.matching[0].text;
    for (const std::wstring& says : page.finishSays)
        EXPECT_NE(said.find(says), std::wstring::npos) << Utf8(says) << " in\n" << Utf8(said);
    for (const std::wstring& says : page.finishDoesNotSay)
        EXPECT_EQ(said.find(says), std::wstring::npos) << Utf8(says) << " in\n" << Utf8(said);
    CInteractiveSetup::Press(finish.window, IDOK);
    EXPECT_EQ(setup.ExitCode(), 0u);

    // Compared as sets: folder order does not matter, but an extra or missing plug-in file fails.
    EXPECT_TRUE(InstalledPluginFiles() == ExpectedFiles(page.installed)) << "only the ticked folders get the filter";
    // Uninstalling must then remove every file the run placed.
    ASSERT_TRUE(UninstallAsTheSystemDoes());
    EXPECT_TRUE(InstalledPluginFiles().empty());
}

// Cases are named by their name field in test output.
INSTANTIATE_TEST_SUITE_P(Pages, SetupPage, ::testing::ValuesIn(kPageCases),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

class SetupDialog : public ::testing::Test {
protected:
    // Same cleanup as SetupPage, run even after a fatal assertion.
    void TearDown() override { CleanMachine(); }

    // A machine with one 64-bit Photoshop; its plug-in folder in folders_[0].
    bool MakeOnePhotoshop() { return MakeMachine(OnePhotoshop2025(), {}, folders_); }

    // The last page comes and is closed, and the setup reports success.
    static void Finish(CInteractiveSetup& setup) {
        // The last page is found by its text; Finish asserts exactly one match before pressing.
        const Showing finish = setup.WaitFor(L"Restart each host");
        ASSERT_EQ(finish.matching.size(), 1u) << setup.Describe();
        CInteractiveSetup::Press(finish.window, IDOK);
        EXPECT_EQ(setup.ExitCode(), 0u);
    }

    // Filled by MakeOnePhotoshop; index 0 is the host's plug-in folder.
    std::vector<std::wstring> folders_;
};

TEST_F(SetupDialog, SaysSoWhenItFindsNoHostAndInstallsNothingUnticked) {
    std::vector<std::wstring> folders;
    // A machine with no hosts and no folders.
    ASSERT_TRUE(MakeMachine({}, {}, folders));
    CInteractiveSetup setup;
    const Showing page = setup.WaitFor(L"found no host");
    ASSERT_EQ(page.matching.size(), 1u) << setup.Describe();
    // Next with nothing listed or ticked.
    CInteractiveSetup::Press(page.window, IDOK);
    const Showing box = setup.WaitFor(L"Nothing is ticked");
    ASSERT_EQ(box.matching.size(), 1u) << setup.Describe();
    // The warning must be a separate top-level window, not text added to the page.
    EXPECT_NE(box.window, page.window) << "a message box of its own";
    CInteractiveSetup::Press(box.window, IDOK);
    // After OK the same page window shows again; the setup goes no further.
    EXPECT_EQ(setup.WaitFor(L"found no host").window, page.window) << "the page stays";
    EXPECT_TRUE(InstalledPluginFiles().empty());
}

// A running host holds its plug-in: the setup names the host and its folder,
// and Retry installs once the host has let go.
TEST_F(SetupDialog, NamesTheFolderInUseAndInstallsOnRetry) {
    const std::vector<HostKey> hosts = {
        {EView::Bits64, L"Photoshop", L"180.0", L"%PF64%\\Adobe\\Adobe Photoshop 2025\\", L"Plug-ins"},
        {EView::Bits32, L"Photoshop", L"60.0", L"%PF32%\\Adobe\\Adobe Photoshop CS6\\", L"Plug-ins"}};
    const std::vector<Target> installed = {{L"%PF64%\\Adobe\\Adobe Photoshop 2025\\Plug-ins", 64},
                                           {L"%PF32%\\Adobe\\Adobe Photoshop CS6\\Plug-ins", 32}};
    std::vector<std::wstring> folders;
    ASSERT_TRUE(MakeMachine(hosts, {}, folders));
    // A first, plain run installs into both folders, so the dialog run must replace files that
    // already exist.
    ASSERT_EQ(ExitName(RunSetup()), std::string("Done"));
    // The 32-bit host's installed copy.
    const std::wstring heldPath = Place(installed[1].folder) + L"\\" + PluginName(32);
    // Shared for reading only, so the setup can neither write nor delete it while held.
    HANDLE held = CreateFileW(heldPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    CInteractiveSetup setup;
    // Matches both host rows, each reading "..., 64-bit:  " or "..., 32-bit:  ".
    const Showing page = setup.WaitFor(L"-bit:  ");
    ASSERT_EQ(page.matching.size(), 2u) << setup.Describe();
    CInteractiveSetup::Press(page.window, IDOK);
    const Showing box = setup.WaitFor(L"Setup cannot write to the plug-in folder");
    // Let go only after the message is up, so the failure is seen first and Retry below can
    // succeed.
    CloseHandle(held);
    ASSERT_EQ(box.matching.size(), 1u) << setup.Describe();
    const std::wstring said = box.matching[0].text;
    EXPECT_NE(said.find(Place(installed[1].folder)), std::wstring::npos) << Utf8(said);
    EXPECT_NE(said.find(L"Adobe Photoshop CS6"), std::wstring::npos) << Utf8(said);
    // Retry must take the setup on to the last page and a full install.
    CInteractiveSetup::Press(box.window, IDRETRY);

    ASSERT_NO_FATAL_FAILURE(Finish(setup));
    EXPECT_TRUE(InstalledPluginFiles() == ExpectedFiles(installed));
    ASSERT_TRUE(UninstallAsTheSystemDoes());
}

TEST_F(SetupDialog, AsksBeforeReplacingANewerVersionAndKeepsItOnNo) {
    ASSERT_TRUE(MakeOnePhotoshop());
    // A build that reports a later version is installed first.
    ASSERT_EQ(ExitName(RunSetup(L"", "LUMIVANE_SETUP_NEWER")), std::string("Done"));
    // Bytes of the installed plug-in, compared after the refusal to prove it was not replaced.
    const std::vector<uint8_t> newer = ReadBytes(folders_[0] + L"\\" + PluginName(64));

    CInteractiveSetup setup;
    // The question names this setup's version; the text must also give the installed one.
    const Showing box = setup.WaitFor(L"newer than this setup's " + SetupVersion());
    ASSERT_EQ(box.matching.size(), 1u) << setup.Describe();
    EXPECT_NE(box.matching[0].text.find(L"Version 99.0"), std::wstring::npos) << Utf8(box.matching[0].text);
    CInteractiveSetup::Press(box.window, IDNO);
    // The exit code is read as an ESetupExit so its name prints.
    EXPECT_EQ(ExitName(static_cast<ESetupExit>(setup.ExitCode())), std::string("NewerInstalled"));
    EXPECT_TRUE(ReadBytes(folders_[0] + L"\\" + PluginName(64)) == newer);
    // The uninstall entry still reports the version that stayed.
    EXPECT_EQ(Utf8(ReadUninstallEntry().displayVersion), "99.0");
    ASSERT_TRUE(UninstallAsTheSystemDoes());
}

// A folder that is a link (see check_installer.sh) shows unticked, greyed and
// named as a link; the rest install.
TEST_F(SetupDialog, ShowsAFolderThatIsALinkAsLeftAlone) {
    // Path of a folder that is a link, taken from the test's settings.
    const std::wstring link = Setting("LUMIVANE_SETUP_LINK");
    ASSERT_TRUE(MakeOnePhotoshop());
    // The link is named on the command line, so it is listed with the given bitness.
    CInteractiveSetup setup(L"/FOLDER=\"" + link + L"\" /BITS=64");
    const Showing list = setup.WaitFor(L"-bit:  ");
    ASSERT_EQ(list.matching.size(), 2u) << setup.Describe();
    // A row that is left alone ends with its reason, naming the link.
    EXPECT_EQ(Utf8(list.matching[0].text), Utf8(L"Named folder, 64-bit:  " + link + L"  (left alone: " + link + L" is a link)"));
    EXPECT_EQ(SendMessageW(list.matching[0].window, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_FALSE(IsWindowEnabled(list.matching[0].window)) << "it cannot be ticked";
    EXPECT_EQ(SendMessageW(list.matching[1].window, BM_GETCHECK, 0, 0), BST_CHECKED);
    CInteractiveSetup::Press(list.window, IDOK);
    ASSERT_NO_FATAL_FAILURE(Finish(setup));
    // Only the host's folder gets the plug-in; nothing is written through the link.
    EXPECT_TRUE(InstalledPluginFiles() == std::set<std::wstring>({folders_[0] + L"\\" + PluginName(64)}));
    // The link's target folder must stay empty.
    EXPECT_TRUE(testing_support::ListEntriesW(Setting("LUMIVANE_SETUP_LINKED") + L"\\").empty());
    ASSERT_TRUE(UninstallAsTheSystemDoes());
}

// Where the record cannot be written the filter could not be uninstalled:
// the setup says which file, and installs nothing.
TEST_F(SetupDialog, NamesTheFileItCouldNotWriteAndInstallsNothing) {
    ASSERT_TRUE(MakeOnePhotoshop());
    // A file where the setup's folder belongs, so nothing can be created inside it.
    ASSERT_TRUE(testing_support::WriteFileTextW(SetupFolder(), "not a folder"));
    CInteractiveSetup setup;
    const Showing list = setup.WaitFor(L"-bit:  ");
    ASSERT_EQ(list.matching.size(), 1u) << setup.Describe();
    CInteractiveSetup::Press(list.window, IDOK);
    const Showing box = setup.WaitFor(L"Setup could not write");
    ASSERT_EQ(box.matching.size(), 1u) << setup.Describe();
    // The message names the record file inside that folder.
    EXPECT_NE(box.matching[0].text.find(SetupFolder() + L"\\installed-files.txt"), std::wstring::npos)
        << Utf8(box.matching[0].text);
    CInteractiveSetup::Press(box.window, IDOK);
    EXPECT_TRUE(InstalledPluginFiles().empty());
    // Neither plug-in files nor an uninstall entry are left.
    EXPECT_FALSE(ReadUninstallEntry().present);
    // The file is removed here.
    DeleteFileW(SetupFolder().c_str());
}

// A folder shown through a link is left alone; the user then adds it under
// its own spelling: the row shows that spelling, ticked as the user chose by
// adding it, and the filter goes there.
TEST_F(SetupDialog, AFolderShownThroughALinkAndAddedDirectlyIsTickedAndInstalled) {
    // The link and the folder it leads to.
    const std::wstring link = Setting("LUMIVANE_SETUP_LINK");
    const std::wstring direct = Setting("LUMIVANE_SETUP_LINKED");
    std::vector<std::wstring> folders;
    // No hosts; the only row is the link named on the command line.
    ASSERT_TRUE(MakeMachine({}, {}, folders));
    CInteractiveSetup setup(L"/FOLDER=\"" + link + L"\" /BITS=64");
    const Showing list = setup.WaitFor(L"(left alone: ");
    ASSERT_EQ(list.matching.size(), 1u) << setup.Describe();
    EXPECT_EQ(SendMessageW(list.matching[0].window, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    const Showing add = setup.WaitFor(L"&Add folder...");
    ASSERT_EQ(add.matching.size(), 1u) << setup.Describe();
    // The Add button is not IDOK, so its own control id is used.
    CInteractiveSetup::Press(add.window, GetDlgCtrlID(add.matching[0].window));
    const Showing browse = setup.WaitFor(L"Choose the plug-in folder of a host");
    ASSERT_EQ(browse.matching.size(), 1u) << setup.Describe();
    // The link's target, spelled directly, is chosen in the browser.
    ASSERT_TRUE(setup.SelectInBrowseDialog(browse.window, direct));
    CInteractiveSetup::Press(browse.window, IDOK);

    const Showing row = setup.WaitFor(L"Added folder, 64-bit:  ");
    ASSERT_EQ(row.matching.size(), 1u) << setup.Describe();
    EXPECT_EQ(Utf8(row.matching[0].text), "Added folder, 64-bit:  " + Utf8(direct));
    // The row that showed the link is relabeled rather than a second row added.
    EXPECT_EQ(row.matching[0].window, list.matching[0].window) << "one folder, one row";
    EXPECT_EQ(SendMessageW(row.matching[0].window, BM_GETCHECK, 0, 0), BST_CHECKED);
    // Unlike the link row, it can be ticked.
    EXPECT_TRUE(IsWindowEnabled(row.matching[0].window));
    CInteractiveSetup::Press(row.window, IDOK);
    ASSERT_NO_FATAL_FAILURE(Finish(setup));
    // The record lists one file, in the directly spelled folder.
    EXPECT_TRUE(InstalledRecord() == std::vector<std::wstring>({direct + L"\\" + PluginName(64)}));
    ASSERT_TRUE(UninstallAsTheSystemDoes());
    // Uninstalling empties that folder.
    EXPECT_TRUE(testing_support::ListEntriesW(direct + L"\\").empty());
}

// The user adds a folder the setup did not find, for a 32-bit host.
TEST_F(SetupDialog, AddsAFolderTheUserChoosesWithTheBitnessChosen) {
    std::vector<std::wstring> folders;
    // A folder with no host, so the only way into the list is the Add button.
    ASSERT_TRUE(MakeMachine({}, {L"%TEMP%\\setup-named\\Chosen"}, folders));
    CInteractiveSetup setup;
    const Showing bits = setup.WaitFor(L"&32-bit");
    ASSERT_EQ(bits.matching.size(), 1u) << setup.Describe();
    const Showing other = setup.WaitFor(L"&64-bit");
    // The bitness choice is set by message, with no click notification, so the setup must read it
    // when the folder is added.
    SendMessageW(other.matching[0].window, BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageW(bits.matching[0].window, BM_SETCHECK, BST_CHECKED, 0);
    const Showing add = setup.WaitFor(L"&Add folder...");
    ASSERT_EQ(add.matching.size(), 1u) << setup.Describe();
    CInteractiveSetup::Press(add.window, GetDlgCtrlID(add.matching[0].window));

    const Showing browse = setup.WaitFor(L"Choose the plug-in folder of a host");
    ASSERT_EQ(browse.matching.size(), 1u) << setup.Describe();
    // folders[0] holds the created folder with its placeholders expanded.
    ASSERT_TRUE(setup.SelectInBrowseDialog(browse.window, folders[0]));
    CInteractiveSetup::Press(browse.window, IDOK);

    const Showing list = setup.WaitFor(L"-bit:  ");
    ASSERT_EQ(list.matching.size(), 1u) << setup.Describe();
    // The row carries the 32-bit choice made before adding.
    EXPECT_EQ(Utf8(list.matching[0].text), "Added folder, 32-bit:  " + Utf8(folders[0]));
    EXPECT_EQ(SendMessageW(list.matching[0].window, BM_GETCHECK, 0, 0), BST_CHECKED);
    CInteractiveSetup::Press(list.window, IDOK);
    ASSERT_NO_FATAL_FAILURE(Finish(setup));
    // Only the 32-bit plug-in, in the chosen folder.
    EXPECT_TRUE(InstalledPluginFiles() == std::set<std::wstring>({folders[0] + L"\\" + PluginName(32)}));
    ASSERT_TRUE(UninstallAsTheSystemDoes());
}


// A roll-back that finds the new copy held by a host (held by the test at
// the setup's test point, installer/test_points.nsh) cannot take that copy
// back: the plug-in that was there stays as its backup, which the message
// names. A later run puts it back once nothing holds the copy, keeps it
// while something does, and never deletes it.
struct HeldRollBackCase {
    const char* name;
    bool copyStillHeld;   // in the next run, the host still holds the new copy
    bool laterStillHeld;  // in the next run, the later folder still refuses its copy
};

// Lets gtest print a case by its name.
std::ostream& operator<<(std::ostream& out, const HeldRollBackCase& row) { return out << row.name; }

// The first lets the copy go but keeps the later folder refusing; the second keeps the copy held
// but lets the later folder go.
const HeldRollBackCase kHeldRollBacks[] = {
    {"NextRunPutsTheEarlierPluginBack", false, true},
    {"NextRunKeepsItWhileTheCopyIsHeld", true, false},
};

// Takes SetupDialog's cleanup and adds the case parameter.
class HeldRollBack : public SetupDialog, public ::testing::WithParamInterface<HeldRollBackCase> {};

TEST_P(HeldRollBack, KeepsTheEarlierPluginWhereTheMessageSaysUntilARunCanPutItBack) {
    const HeldRollBackCase& row = GetParam();
    const std::vector<HostKey> hosts = {
        {EView::Bits64, L"Photoshop", L"180.0", L"%PF64%\\Adobe\\Adobe Photoshop 2025\\", L"Plug-ins"},
        {EView::Bits32, L"Photoshop", L"60.0", L"%PF32%\\Adobe\\Adobe Photoshop CS6\\", L"Plug-ins"}};
    std::vector<std::wstring> folders;
    ASSERT_TRUE(MakeMachine(hosts, {}, folders));
    // An older build is installed first, so there is an earlier plug-in to back up and restore.
    ASSERT_EQ(ExitName(RunSetup(L"", "LUMIVANE_SETUP_OLDER")), std::string("Done"));
    // The 64-bit host's folder is written first; the 32-bit one's passes the
    // check and refuses its copy, which rolls the first back.
    const std::wstring copy = folders[0] + L"\\" + PluginName(64);
    // Where the earlier plug-in is kept while the new copy stands in its place.
    const std::wstring backup = copy + L".lumivane-old";
    const std::vector<uint8_t> earlier = ReadBytes(copy);
    // An empty earlier file would make every comparison with it prove nothing.
    ASSERT_FALSE(earlier.empty());
    // Shared for reading and writing but not deleting.
    CHeldFile later(folders[1] + L"\\" + PluginName(32), FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(later.Held());

    // Made inside the block but kept past it, so the copy stays held after the setup has ended.
    std::unique_ptr<CHeldFile> hostHoldsTheCopy;
    {
        CTestPoints points;
        // Armed before the setup starts, so the setup stops at that point.
        points.Arm(L"rollback");
        CInteractiveSetup setup(L"", "LUMIVANE_SETUP_WITH_POINTS");
        const Showing page = setup.WaitFor(L"-bit:  ");
        ASSERT_EQ(page.matching.size(), 2u) << setup.Describe();
        CInteractiveSetup::Press(page.window, IDOK);
        // The setup has written the new copy and waits here, so the hold is taken between the
        // write and its roll-back.
        ASSERT_TRUE(points.WaitUntilReached(L"rollback")) << setup.Describe();
        hostHoldsTheCopy = std::make_unique<CHeldFile>(copy);
        ASSERT_TRUE(hostHoldsTheCopy->Held());
        points.GoOn(L"rollback");
        const Showing box = setup.WaitFor(L"Setup cannot write to the plug-in folder");
        ASSERT_EQ(box.matching.size(), 1u) << setup.Describe();
        const std::wstring said = box.matching[0].text;
        EXPECT_NE(said.find(backup), std::wstring::npos) << "the message names where the earlier plug-in is:\n"
                                                         << Utf8(said);
        EXPECT_TRUE(ReadBytes(backup) == earlier) << Utf8(backup) << " does not hold the earlier plug-in";
        // Cancel aborts the install.
        CInteractiveSetup::Press(box.window, IDCANCEL);
        // Aborted, the setup waits for its window to be closed: it ends here.
        ASSERT_EQ(setup.WaitFor(L"Setup was not completed successfully").matching.size(), 1u) << setup.Describe();
    }

    // Prepares the next run's conditions from the case.
    if (!row.copyStillHeld) hostHoldsTheCopy.reset();
    if (!row.laterStillHeld) later.Release();
    // Ends FolderNotWritable in both cases: either the later folder still refuses, or the copy is
    // still held.
    EXPECT_EQ(ExitName(RunSetup()), std::string("FolderNotWritable"));
    if (row.copyStillHeld) {
        EXPECT_TRUE(ReadBytes(backup) == earlier) << "kept while the copy is held";
    } else {
        EXPECT_TRUE(ReadBytes(copy) == earlier) << "put back in place";
        EXPECT_FALSE(testing_support::ExistsW(backup));
    }

    // With both let go, a third run must install fully and leave no backup.
    hostHoldsTheCopy.reset();
    later.Release();
    ASSERT_EQ(ExitName(RunSetup()), std::string("Done"));
    // The copy is now the built 64-bit plug-in.
    EXPECT_TRUE(ReadBytes(copy) == BuiltPlugin(64));
    EXPECT_FALSE(testing_support::ExistsW(backup)) << "an install that went through leaves no backup";
    ASSERT_TRUE(UninstallAsTheSystemDoes());
}

// Cases are named by their name field in test output.
INSTANTIATE_TEST_SUITE_P(RollBacks, HeldRollBack, ::testing::ValuesIn(kHeldRollBacks),
                         [](const ::testing::TestParamInfo<HeldRollBackCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
