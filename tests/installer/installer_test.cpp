// The setup program on machines made in the test run's Wine prefix: which
// build lands in which host's folder, what the uninstaller takes away, and
// what an upgrade, a downgrade and a host holding its plug-in do.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>

#include "tests/e2e/exchange_samples.h"
#include "tests/e2e/run_fixture.h"
#include "tests/installer/setup_machine.h"
#include "tests/support/test_support.h"
#include "tests/support/user_folders.h"

namespace {

using namespace setup_test;
using testing_support::Utf8;

struct Machine {
    const char* name;
    std::vector<HostKey> hosts;
    std::vector<const wchar_t*> folders;  // plug-in folders found without the registry
    const wchar_t* options;
    ESetupExit exit;
    std::vector<Target> installed;
};

std::ostream& operator<<(std::ostream& out, const Machine& machine) { return out << machine.name; }

const wchar_t kPhotoshop2025[] = L"%PF64%\\Adobe\\Adobe Photoshop 2025\\";
const wchar_t kPhotoshop2023[] = L"%PF64%\\Adobe\\Adobe Photoshop 2023\\";
const wchar_t kPhotoshopCs6x86[] = L"%PF32%\\Adobe\\Adobe Photoshop CS6\\";
const wchar_t kElements2024[] = L"%PF64%\\Adobe\\Photoshop Elements 2024\\";
const wchar_t kShared64[] = L"%CF64%\\Adobe\\Plug-Ins\\CC";
const wchar_t kShared32[] = L"%CF32%\\Adobe\\Plug-Ins\\CC";
const wchar_t kAffinity2[] = L"%APPDATA%\\Affinity\\Photo\\2.0\\Plugins";
const wchar_t kAffinity3[] = L"%PROFILE%\\.affinity\\Affinity\\3.0\\Plugins";
const wchar_t kPhotoshop2025Plugins[] = L"%PF64%\\Adobe\\Adobe Photoshop 2025\\Plug-ins";
const wchar_t kPhotoshop2023Plugins[] = L"%PF64%\\Adobe\\Adobe Photoshop 2023\\Plug-ins";
const wchar_t kPhotoshopCs6Plugins[] = L"%PF32%\\Adobe\\Adobe Photoshop CS6\\Plug-ins";

// Photoshop 2025 in the 64-bit view whose program is `program`.
HostKey Photoshop2025(EProgram program) {
    return {EView::Bits64, L"Photoshop", L"180.0", kPhotoshop2025, L"Plug-ins", program};
}

const Machine kMachines[] = {
    {"OneHost64", OnePhotoshop2025(), {}, L"", ESetupExit::Done,
     {{L"%PF64%\\Adobe\\Adobe Photoshop 2025\\Plug-ins", 64}}},
    {"TwoVersionsSideBySide",
     {{EView::Bits64, L"Photoshop", L"170.0", kPhotoshop2023, L"Plug-ins"},
      {EView::Bits64, L"Photoshop", L"180.0", kPhotoshop2025, L"Plug-ins"}},
     {}, L"", ESetupExit::Done,
     {{L"%PF64%\\Adobe\\Adobe Photoshop 2023\\Plug-ins", 64}, {L"%PF64%\\Adobe\\Adobe Photoshop 2025\\Plug-ins", 64}}},
    // The same key name in the other view is another host: the view decides the build.
    {"Host32BesideHost64",
     {{EView::Bits64, L"Photoshop", L"180.0", kPhotoshop2025, L"Plug-ins"},
      {EView::Bits32, L"Photoshop", L"60.0", kPhotoshopCs6x86, L"Plug-ins"}},
     {}, L"", ESetupExit::Done,
     {{L"%PF64%\\Adobe\\Adobe Photoshop 2025\\Plug-ins", 64}, {L"%PF32%\\Adobe\\Adobe Photoshop CS6\\Plug-ins", 32}}},
    {"HostFoundByItsUserFolderOnly", {}, {kAffinity2}, L"", ESetupExit::Done, {{kAffinity2, 64}}},
    {"NoHostAtAll", {}, {}, L"", ESetupExit::NothingToInstall, {}},
    {"HostKeyWhoseFolderIsMissing", {{EView::Bits64, L"Photoshop", L"180.0", kPhotoshop2025, nullptr}}, {}, L"",
     ESetupExit::NothingToInstall, {}},
    // Elements spells its folder Plug-Ins; the shared folders serve CC and
    // later, whose own folder is then left out so the filter is not listed twice.
    {"ElementsAndTheSharedFolders",
     {{EView::Bits64, L"Photoshop Elements", L"22.0", kElements2024, L"Plug-Ins"},
      {EView::Bits64, L"Photoshop", L"180.0", kPhotoshop2025, L"Plug-ins"},
      {EView::Bits32, L"Photoshop", L"60.0", kPhotoshopCs6x86, L"Plug-ins"}},
     {kShared64, kShared32, kAffinity3}, L"", ESetupExit::Done,
     {{L"%PF64%\\Adobe\\Photoshop Elements 2024\\Plug-Ins", 64},
      {kShared64, 64},
      {kShared32, 32},
      {kAffinity3, 64},
      {L"%PF32%\\Adobe\\Adobe Photoshop CS6\\Plug-ins", 32}}},
    {"NamedFolderOnly", {}, {L"%TEMP%\\setup-named\\My filters"}, L"/FOLDER=\"%TEMP%\\setup-named\\My filters\" /BITS=32",
     ESetupExit::Done, {{L"%TEMP%\\setup-named\\My filters", 32}}},
    // Outside every ANSI code page: the record must keep the name.
    {"NamedFolderAnyName", {}, {L"%TEMP%\\setup-named\\\u0424\u0438\u043b\u044c\u0442\u0440 \u03a9 \u63d2\u4ef6"},
     L"/FOLDER=\"%TEMP%\\setup-named\\\u0424\u0438\u043b\u044c\u0442\u0440 \u03a9 \u63d2\u4ef6\" /BITS=64",
     ESetupExit::Done, {{L"%TEMP%\\setup-named\\\u0424\u0438\u043b\u044c\u0442\u0440 \u03a9 \u63d2\u4ef6", 64}}},
    {"NamedFolderWithoutBitness", OnePhotoshop2025(),
     {L"%TEMP%\\setup-named"}, L"/FOLDER=%TEMP%\\setup-named", ESetupExit::BadOption, {}},
    {"NamedFolderThatIsNotThere", OnePhotoshop2025(), {},
     L"/FOLDER=\"%TEMP%\\setup-named\\typo\" /BITS=64", ESetupExit::BadOption, {}},
    // A folder named only in part: the option parser ends a value at a "/",
    // and what is left ("C:", "C:\Program Files", nothing) is a folder too.
    {"NamedFolderEmpty", OnePhotoshop2025(), {},
     L"\"/FOLDER=\" /BITS=64", ESetupExit::BadOption, {}},
    {"NamedFolderWithForwardSlashes", OnePhotoshop2025(), {},
     L"\"/FOLDER=%PF64%/Adobe/Adobe Photoshop 2025/Plug-ins\" /BITS=64", ESetupExit::BadOption, {}},
    {"NamedDriveWithForwardSlashes", OnePhotoshop2025(), {},
     L"/FOLDER=%DRIVE%/users /BITS=64", ESetupExit::BadOption, {}},
    {"NamedFolderRelative", OnePhotoshop2025(), {},
     L"/FOLDER=. /BITS=64", ESetupExit::BadOption, {}},
    {"NamedFolderDriveRelative", OnePhotoshop2025(), {},
     L"/FOLDER=%DRIVE%users /BITS=64", ESetupExit::BadOption, {}},
    // A drive's or share's root however it is spelled: read as the system
    // reads it, with "." and ".." resolved and backslashes repeated, or as a
    // device path.
    {"NamedDriveRootWithADot", OnePhotoshop2025(), {},
     L"\"/FOLDER=%DRIVE%\\.\" /BITS=64", ESetupExit::BadOption, {}},
    {"NamedDriveRootWithThreeBackslashes", OnePhotoshop2025(), {},
     L"\"/FOLDER=%DRIVE%\\\\\\\" /BITS=64", ESetupExit::BadOption, {}},
    {"NamedFolderUpToTheDriveRoot", OnePhotoshop2025(), {},
     L"\"/FOLDER=%DRIVE%\\users\\..\" /BITS=64", ESetupExit::BadOption, {}},
    {"NamedDriveRootAsADevicePath", OnePhotoshop2025(), {},
     L"\"/FOLDER=\\\\?\\%DRIVE%\\\" /BITS=64", ESetupExit::BadOption, {}},
    {"NamedShareRoot", OnePhotoshop2025(), {},
     L"\"/FOLDER=%SHARE%\\\" /BITS=64", ESetupExit::BadOption, {}},
    // Below a root, the folder is listed and recorded as the system names it.
    {"NamedFolderWithDots", {}, {L"%TEMP%\\setup-named\\y"},
     L"\"/FOLDER=%TEMP%\\setup-named\\x\\..\\y\\.\" /BITS=64", ESetupExit::Done,
     {{L"%TEMP%\\setup-named\\y", 64}}},
    {"NamedFolderForAnArm64Host", {}, {L"%TEMP%\\setup-named\\On Arm"},
     L"\"/FOLDER=%TEMP%\\setup-named\\On Arm\" /BITS=ARM64", ESetupExit::Done,
     {{L"%TEMP%\\setup-named\\On Arm", kArm64}}},
    // The host's program names its machine: an ARM64 and an x64 Photoshop
    // register alike, in the 64-bit view.
    {"Arm64HostBesideX64Host",
     {Photoshop2025(EProgram::Arm64),
      {EView::Bits64, L"Photoshop", L"170.0", kPhotoshop2023, L"Plug-ins", EProgram::X64}},
     {}, L"", ESetupExit::Done, {{kPhotoshop2023Plugins, 64}, {kPhotoshop2025Plugins, kArm64}}},
    {"Arm64Elements",
     {{EView::Bits64, L"Photoshop Elements", L"22.0", kElements2024, L"Plug-Ins", EProgram::Arm64}},
     {}, L"", ESetupExit::Done, {{L"%PF64%\\Adobe\\Photoshop Elements 2024\\Plug-Ins", kArm64}}},
    // The shared folder serves x64 and ARM64 hosts: with an ARM64 one found,
    // both builds go there; the 32-bit one's stays the x86 build's.
    {"Arm64HostAndTheSharedFolders",
     {Photoshop2025(EProgram::Arm64),
      {EView::Bits32, L"Photoshop", L"60.0", kPhotoshopCs6x86, L"Plug-ins", EProgram::X86}},
     {kShared64, kShared32}, L"", ESetupExit::Done,
     {{kShared64, 64}, {kShared64, kArm64}, {kShared32, 32}, {kPhotoshopCs6Plugins, 32}}},
    // A program that cannot be read as one leaves the registry view's choice.
    {"HostProgramHeldOpen", {Photoshop2025(EProgram::HeldArm64)}, {}, L"", ESetupExit::Done,
     {{kPhotoshop2025Plugins, 64}}},
    {"HostProgramNotAProgram", {Photoshop2025(EProgram::NotAProgram)}, {}, L"", ESetupExit::Done,
     {{kPhotoshop2025Plugins, 64}}},
    {"HostProgramHeaderOutsideTheFile", {Photoshop2025(EProgram::HeaderOutsideTheFile)}, {}, L"", ESetupExit::Done,
     {{kPhotoshop2025Plugins, 64}}},
    {"Host32ProgramNotAProgram",
     {{EView::Bits32, L"Photoshop", L"60.0", kPhotoshopCs6x86, L"Plug-ins", EProgram::NotAProgram}},
     {}, L"", ESetupExit::Done, {{kPhotoshopCs6Plugins, 32}}},
    {"NamedFolderWithAnUnknownMachine", OnePhotoshop2025(), {L"%TEMP%\\setup-named"},
     L"/FOLDER=%TEMP%\\setup-named /BITS=ARM32", ESetupExit::BadOption, {}},
};

std::wstring Join(const std::wstring& folder, const std::wstring& name) { return folder + L"\\" + name; }

std::vector<std::wstring> MakeMachine(const Machine& machine) {
    std::vector<std::wstring> folders;
    EXPECT_TRUE(setup_test::MakeMachine(machine.hosts, machine.folders, folders)) << "the machine was not made";
    return folders;
}

std::string Listing(const std::set<std::wstring>& files) {
    std::string text;
    for (const std::wstring& file : files) text += "\n  " + Utf8(file);
    return text.empty() ? " (none)" : text;
}

void ExpectUsersFilesUntouched(const std::vector<std::wstring>& folders) {
    for (const std::wstring& folder : folders) {
        const std::vector<uint8_t> bytes = ReadBytes(Join(folder, kUsersFileName));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kUsersFilter) << Utf8(folder);
    }
}

// The right build, byte for byte, in exactly the expected folders.
void ExpectInstalled(const std::vector<Target>& targets) {
    EXPECT_EQ(Listing(InstalledPluginFiles()), Listing(ExpectedFiles(targets)));
    for (const Target& target : targets) {
        const std::wstring file = Join(Place(target.folder), PluginName(target.bits));
        EXPECT_TRUE(ReadBytes(file) == BuiltPlugin(target.bits)) << Utf8(file) << " is not the built file";
    }
}

void ExpectRegistered(const std::wstring& version, const std::vector<Target>& targets) {
    const UninstallEntry entry = ReadUninstallEntry();
    ASSERT_TRUE(entry.present);
    EXPECT_EQ(Utf8(entry.displayName), "Lumivane Studio Plugin");
    EXPECT_EQ(Utf8(entry.publisher), "Orvando");
    EXPECT_EQ(Utf8(entry.displayVersion), Utf8(version));
    EXPECT_EQ(Utf8(entry.quietUninstallString), "\"" + Utf8(entry.installLocation) + "\\uninstall.exe\" /S");
    EXPECT_TRUE(testing_support::ExistsW(entry.installLocation + L"\\uninstall.exe"));
    size_t bytes = 0;
    for (const Target& target : targets) bytes += BuiltPlugin(target.bits).size();
    EXPECT_GE(entry.estimatedSizeKb, bytes / 1024) << "EstimatedSize counts the installed files";
    EXPECT_LE(entry.estimatedSizeKb, bytes / 1024 + 1024);
}

void ExpectNothingInstalled() {
    EXPECT_EQ(Listing(InstalledPluginFiles()), Listing({}));
    EXPECT_FALSE(ReadUninstallEntry().present);
    EXPECT_FALSE(testing_support::ExistsW(Place(L"%PF64%\\Lumivane Studio Plugin")));
}

class SetupTest : public ::testing::Test {
protected:
    void TearDown() override { CleanMachine(); }
};

class MachineTable : public SetupTest, public ::testing::WithParamInterface<Machine> {};

// The programs of the hosts that the machine has held open, as a running
// program may be by a scanner or another installer.
std::vector<std::unique_ptr<CHeldFile>> HoldPrograms(const Machine& machine) {
    std::vector<std::unique_ptr<CHeldFile>> held;
    for (const HostKey& host : machine.hosts) {
        if (host.program != EProgram::HeldArm64) continue;
        held.push_back(std::make_unique<CHeldFile>(HostProgramPath(host), 0));
        EXPECT_TRUE(held.back()->Held()) << Utf8(HostProgramPath(host));
    }
    return held;
}

TEST_P(MachineTable, SilentSetupPutsEachBuildIntoItsHostsAndTheUninstallerTakesExactlyThoseAway) {
    const Machine& machine = GetParam();
    const std::vector<std::wstring> folders = MakeMachine(machine);
    std::vector<std::unique_ptr<CHeldFile>> held = HoldPrograms(machine);
    const ESetupExit exit = RunSetup(Place(machine.options));
    held.clear();
    ASSERT_EQ(ExitName(exit), std::string(ExitName(machine.exit)));
    if (machine.exit != ESetupExit::Done) {
        ExpectNothingInstalled();
        ExpectUsersFilesUntouched(folders);
        return;
    }
    ExpectInstalled(machine.installed);
    ExpectRegistered(SetupVersion(), machine.installed);
    const std::vector<std::wstring> record = InstalledRecord();
    EXPECT_EQ(Listing(std::set<std::wstring>(record.begin(), record.end())), Listing(ExpectedFiles(machine.installed)))
        << "the record names each file as the system names it";
    EXPECT_EQ(record.size(), machine.installed.size());
    ExpectUsersFilesUntouched(folders);

    ASSERT_TRUE(UninstallAsTheSystemDoes());
    ExpectNothingInstalled();
    ExpectUsersFilesUntouched(folders);
    for (const std::wstring& folder : folders) EXPECT_TRUE(testing_support::ExistsW(folder)) << "the host's folder stays";
}

INSTANTIATE_TEST_SUITE_P(Machines, MachineTable, ::testing::ValuesIn(kMachines),
                         [](const ::testing::TestParamInfo<Machine>& info) { return std::string(info.param.name); });

const Machine& MachineNamed(const std::string& name) {
    return *std::find_if(std::begin(kMachines), std::end(kMachines),
                         [&](const Machine& m) { return name == m.name; });
}

// The test setups built from the same script: an older and a newer version
// whose "plug-ins" are short texts, so that a replaced file is told apart.
std::string FakePlugin(const char* which, int bits) {
    return std::string(which) + " " + (bits == 64 ? "x64" : bits == 32 ? "x86" : "arm64") + " build\n";
}

void ExpectFilesHold(const std::vector<Target>& targets, const std::string& which) {
    for (const Target& target : targets) {
        const std::vector<uint8_t> bytes = ReadBytes(Join(Place(target.folder), PluginName(target.bits)));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), FakePlugin(which.c_str(), target.bits))
            << Utf8(target.folder);
    }
}

TEST_F(SetupTest, AnUpgradeReplacesTheFilesAndItsUninstallerRemovesWhatEitherPutThere) {
    const Machine& machine = MachineNamed("Host32BesideHost64");
    const std::vector<std::wstring> folders = MakeMachine(machine);
    // The old install also went into a folder the new one is not told of.
    const Target extra = {L"%TEMP%\\setup-named\\Old extra", 64};
    ASSERT_TRUE(MakeFolders(Place(extra.folder)));
    ASSERT_EQ(ExitName(RunSetup(Place(L"/FOLDER=\"%TEMP%\\setup-named\\Old extra\" /BITS=64"), "LUMIVANE_SETUP_OLDER")),
              std::string("Done"));
    ExpectFilesHold(machine.installed, "older");
    EXPECT_EQ(Utf8(ReadUninstallEntry().displayVersion), "1.0");

    ASSERT_EQ(ExitName(RunSetup()), std::string("Done"));
    std::vector<Target> everything = machine.installed;
    everything.push_back(extra);
    EXPECT_EQ(Listing(InstalledPluginFiles()), Listing(ExpectedFiles(everything)));
    for (const Target& target : machine.installed)
        EXPECT_TRUE(ReadBytes(Join(Place(target.folder), PluginName(target.bits))) == BuiltPlugin(target.bits));
    ExpectRegistered(SetupVersion(), machine.installed);
    EXPECT_EQ(InstalledRecord().size(), 3u);

    ASSERT_TRUE(UninstallAsTheSystemDoes());
    ExpectNothingInstalled();
    ExpectUsersFilesUntouched(folders);
}

TEST_F(SetupTest, InstallingTwiceRecordsEachFileOnce) {
    const Machine& machine = MachineNamed("TwoVersionsSideBySide");
    MakeMachine(machine);
    ASSERT_EQ(ExitName(RunSetup()), std::string("Done"));
    ASSERT_EQ(ExitName(RunSetup()), std::string("Done"));
    ExpectInstalled(machine.installed);
    ExpectRegistered(SetupVersion(), machine.installed);
    const std::vector<std::wstring> record = InstalledRecord();
    EXPECT_EQ(std::set<std::wstring>(record.begin(), record.end()), ExpectedFiles(machine.installed));
    EXPECT_EQ(record.size(), machine.installed.size());
    ASSERT_TRUE(UninstallAsTheSystemDoes());
    ExpectNothingInstalled();
}

TEST_F(SetupTest, ASilentSetupRefusesToReplaceANewerVersion) {
    const Machine& machine = MachineNamed("Host32BesideHost64");
    MakeMachine(machine);
    ASSERT_EQ(ExitName(RunSetup(L"", "LUMIVANE_SETUP_NEWER")), std::string("Done"));
    EXPECT_EQ(ExitName(RunSetup()), std::string("NewerInstalled"));
    ExpectFilesHold(machine.installed, "newer");
    EXPECT_EQ(Utf8(ReadUninstallEntry().displayVersion), "99.0");
    ASSERT_TRUE(UninstallAsTheSystemDoes());
    ExpectNothingInstalled();
}

TEST_F(SetupTest, APluginInUseLeavesEveryFolderAsItWasUntilTheHostLetsGo) {
    const Machine& machine = MachineNamed("Host32BesideHost64");
    MakeMachine(machine);
    ASSERT_EQ(ExitName(RunSetup(L"", "LUMIVANE_SETUP_OLDER")), std::string("Done"));
    const std::vector<std::wstring> listingBefore =
        testing_support::ListEntriesW(Place(machine.installed[1].folder) + L"\\");
    // The second folder is the one held: the first would be written first.
    CHeldFile held(Join(Place(machine.installed[1].folder), PluginName(32)));
    ASSERT_TRUE(held.Held());
    EXPECT_EQ(ExitName(RunSetup()), std::string("FolderNotWritable"));
    ExpectFilesHold(machine.installed, "older");
    EXPECT_EQ(Utf8(ReadUninstallEntry().displayVersion), "1.0");
    EXPECT_TRUE(testing_support::ListEntriesW(Place(machine.installed[0].folder) + L"\\") ==
                std::vector<std::wstring>({PluginName(64), kUsersFileName}))
        << "no copy, probe or backup is left behind";

    held.Release();
    EXPECT_EQ(testing_support::ListEntriesW(Place(machine.installed[1].folder) + L"\\"), listingBefore);
    ASSERT_EQ(ExitName(RunSetup()), std::string("Done"));
    ExpectInstalled(machine.installed);
    ASSERT_TRUE(UninstallAsTheSystemDoes());
    ExpectNothingInstalled();
}

std::string Difference(const FolderFiles& before, const FolderFiles& after) {
    std::string text;
    for (const auto& file : before) {
        const auto now = after.find(file.first);
        if (now == after.end()) text += "\n  gone: " + Utf8(file.first);
        else if (now->second != file.second) text += "\n  changed: " + Utf8(file.first);
    }
    for (const auto& file : after)
        if (!before.count(file.first)) text += "\n  new: " + Utf8(file.first);
    return text;
}

// What the setup's own folder and entry meet: a plain file where the folder
// goes, or the earlier install's uninstaller or record held open.
enum class ESetupFolderBlock { FolderIsAFile, UninstallerHeld, RecordHeld };

struct SetupFolderCase {
    const char* name;
    const char* earlier;  // the setup that installed before, or null
    ESetupFolderBlock block;
};

std::ostream& operator<<(std::ostream& out, const SetupFolderCase& row) { return out << row.name; }

const SetupFolderCase kSetupFolderCases[] = {
    {"FreshMachineWhoseSetupFolderIsAFile", nullptr, ESetupFolderBlock::FolderIsAFile},
    {"UpgradeWhoseUninstallerIsHeld", "LUMIVANE_SETUP_OLDER", ESetupFolderBlock::UninstallerHeld},
    {"UpgradeWhoseRecordIsHeld", "LUMIVANE_SETUP_OLDER", ESetupFolderBlock::RecordHeld},
};

class SetupFolderTable : public SetupTest, public ::testing::WithParamInterface<SetupFolderCase> {};

TEST_P(SetupFolderTable, AnInstallItsUninstallerCouldNotUndoLeavesEveryFolderAsItWas) {
    const SetupFolderCase& row = GetParam();
    const Machine& machine = MachineNamed("Host32BesideHost64");
    MakeMachine(machine);
    if (row.earlier) {
        ASSERT_EQ(ExitName(RunSetup(L"", row.earlier)), std::string("Done"));
    }
    const UninstallEntry entryBefore = ReadUninstallEntry();
    const std::vector<std::wstring> recordBefore = InstalledRecord();
    const FolderFiles before = HostFolderFiles();
    const std::wstring folder = SetupFolder();
    if (row.block == ESetupFolderBlock::FolderIsAFile) {
        ASSERT_TRUE(testing_support::WriteFileTextW(folder, "not a folder"));
    }
    CHeldFile held(folder + (row.block == ESetupFolderBlock::RecordHeld ? L"\\installed-files.txt" : L"\\uninstall.exe"));
    ASSERT_EQ(held.Held(), row.block != ESetupFolderBlock::FolderIsAFile);

    EXPECT_EQ(ExitName(RunSetup()), std::string("FolderNotWritable"));
    const FolderFiles after = HostFolderFiles();
    EXPECT_TRUE(after == before) << "the host folders changed:" << Difference(before, after);
    const UninstallEntry entry = ReadUninstallEntry();
    EXPECT_EQ(entry.present, entryBefore.present) << "no entry is left that the run made";
    EXPECT_EQ(Utf8(entry.displayVersion), Utf8(entryBefore.displayVersion));
    EXPECT_EQ(DescribeValues(entry), DescribeValues(entryBefore)) << "every value of the earlier entry is back";
    if (entry.present) {
        EXPECT_TRUE(testing_support::ExistsW(entry.installLocation + L"\\uninstall.exe"));
    }
    EXPECT_TRUE(InstalledRecord() == recordBefore) << "the record is the earlier install's";

    held.Release();
    if (row.block == ESetupFolderBlock::FolderIsAFile) {
        ASSERT_TRUE(DeleteFileW(folder.c_str()));
    }
    if (entry.present) {
        ASSERT_TRUE(UninstallAsTheSystemDoes());
    }
    ExpectNothingInstalled();
}

INSTANTIATE_TEST_SUITE_P(SetupFolders, SetupFolderTable, ::testing::ValuesIn(kSetupFolderCases),
                         [](const ::testing::TestParamInfo<SetupFolderCase>& info) { return std::string(info.param.name); });

// One folder named twice: the host's, and the same under another spelling.
struct SpellingCase {
    const char* name;
    std::wstring (*spell)(const std::wstring& folder);
};

std::ostream& operator<<(std::ostream& out, const SpellingCase& row) { return out << row.name; }

std::wstring ShortName(const std::wstring& folder) {
    wchar_t shortName[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(folder.c_str(), shortName, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(shortName) : std::wstring();
}

std::wstring UpperCase(const std::wstring& folder) {
    std::wstring upper = folder;
    CharUpperBuffW(&upper[0], DWORD(upper.size()));
    return upper;
}

const SpellingCase kSpellings[] = {{"ShortName", ShortName}, {"OtherCase", UpperCase}};

class SpellingTable : public SetupTest, public ::testing::WithParamInterface<SpellingCase> {};

TEST_P(SpellingTable, AFolderNamedTwiceIsWrittenOnceAndARollBackPutsItsFileBack) {
    const Machine& machine = MachineNamed("Host32BesideHost64");
    MakeMachine(machine);
    ASSERT_EQ(ExitName(RunSetup(L"", "LUMIVANE_SETUP_OLDER")), std::string("Done"));
    const std::wstring first = Place(machine.installed[0].folder);
    const std::wstring spelled = GetParam().spell(first);
    ASSERT_FALSE(spelled.empty());
    ASSERT_NE(Utf8(spelled), Utf8(first));
    const std::wstring options = L"/FOLDER=\"" + spelled + L"\" /BITS=64";
    {
        // The last folder passes the check and refuses the copy: the others are rolled back.
        CHeldFile held(Join(Place(machine.installed[1].folder), PluginName(32)), FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(held.Held());
        EXPECT_EQ(ExitName(RunSetup(options)), std::string("FolderNotWritable"));
    }
    ExpectFilesHold(machine.installed, "older");
    EXPECT_TRUE(testing_support::ListEntriesW(first + L"\\") == std::vector<std::wstring>({PluginName(64), kUsersFileName}))
        << "no copy or backup is left behind";

    ASSERT_EQ(ExitName(RunSetup(options)), std::string("Done"));
    ExpectInstalled(machine.installed);
    ASSERT_TRUE(UninstallAsTheSystemDoes());
    ExpectNothingInstalled();
}

INSTANTIATE_TEST_SUITE_P(Spellings, SpellingTable, ::testing::ValuesIn(kSpellings),
                         [](const ::testing::TestParamInfo<SpellingCase>& info) { return std::string(info.param.name); });

// Lines anyone who can write to the record might add: a pattern, another
// program's file, a user's own filter. Only the setup's files go.
TEST_F(SetupTest, TheUninstallerRemovesOnlyWhatASetupCouldHaveWritten) {
    const Machine& machine = MachineNamed("Host32BesideHost64");
    const std::vector<std::wstring> folders = MakeMachine(machine);
    ASSERT_EQ(ExitName(RunSetup()), std::string("Done"));
    const std::wstring victim = Place(L"%TEMP%\\setup-named\\victim");
    ASSERT_TRUE(MakeFolders(victim));
    ASSERT_TRUE(testing_support::WriteFileTextW(victim + L"\\keep.dll", "another program's library"));
    ASSERT_TRUE(testing_support::WriteFileTextW(victim + L"\\notes.txt", "another program's notes"));
    ASSERT_TRUE(AppendToRecord({victim + L"\\*.*", victim + L"\\keep.dll", victim + L"\\LumivaneFilter_x6?.8bf",
                                Join(folders[0], kUsersFileName)}));
    const FolderFiles before = HostFolderFiles();

    ASSERT_TRUE(UninstallAsTheSystemDoes());
    ExpectNothingInstalled();
    ExpectUsersFilesUntouched(folders);
    for (const wchar_t* name : {L"\\keep.dll", L"\\notes.txt"}) {
        const std::wstring path = victim + name;
        EXPECT_TRUE(ReadBytes(path) == before.at(path)) << Utf8(path) << " was taken";
    }
}

// A record line the uninstaller meets after an install for an ARM64 host:
// a file named exactly as one of the builds goes, any other name stays
// (the names are compared as written: another case is another name).
struct RecordLineCase {
    const char* name;
    const wchar_t* file;  // in a folder of its own, named by a line added to the record
    bool removed;
};

std::ostream& operator<<(std::ostream& out, const RecordLineCase& row) { return out << row.name; }

const RecordLineCase kRecordLines[] = {
    {"Arm64Build", L"LumivaneFilter_ARM64.8bf", true},
    {"Arm64BuildInOtherCase", L"LumivaneFilter_arm64.8bf", false},
    {"NoBuildsName", L"LumivaneFilter_ARM32.8bf", false},
    {"Arm64BuildsNameWithMore", L"LumivaneFilter_ARM64.8bf.dll", false},
};

class RecordLineTable : public SetupTest, public ::testing::WithParamInterface<RecordLineCase> {};

TEST_P(RecordLineTable, TheUninstallerRemovesAnArm64BuildAndNoOtherFile) {
    const RecordLineCase& row = GetParam();
    const Machine& machine = MachineNamed("Arm64HostBesideX64Host");
    const std::vector<std::wstring> folders = MakeMachine(machine);
    ASSERT_EQ(ExitName(RunSetup()), std::string("Done"));
    ExpectInstalled(machine.installed);
    const std::wstring other = Place(L"%TEMP%\\setup-named\\recorded");
    ASSERT_TRUE(MakeFolders(other));
    const std::wstring file = Join(other, row.file);
    ASSERT_TRUE(testing_support::WriteFileTextW(file, "a file the record names"));
    ASSERT_TRUE(AppendToRecord({file}));

    ASSERT_TRUE(UninstallAsTheSystemDoes());
    EXPECT_EQ(testing_support::ExistsW(file), !row.removed) << Utf8(file);
    std::set<std::wstring> left = InstalledPluginFiles();
    left.erase(file);
    EXPECT_EQ(Listing(left), Listing({})) << "every installed file is gone";
    EXPECT_FALSE(ReadUninstallEntry().present);
    ExpectUsersFilesUntouched(folders);
}

INSTANTIATE_TEST_SUITE_P(RecordLines, RecordLineTable, ::testing::ValuesIn(kRecordLines),
                         [](const ::testing::TestParamInfo<RecordLineCase>& info) { return std::string(info.param.name); });

// A folder that is a link (made by the wrapper script, as Wine's programs
// cannot) leads where its maker chose: the setup and the uninstaller do not
// write or delete through it.
std::wstring CheckedLink() {
    const std::wstring link = Setting("LUMIVANE_SETUP_LINK");
    const DWORD attributes = GetFileAttributesW(link.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        << Utf8(link) << " is no link here";
    return link;
}

struct LinkCase {
    const char* name;
    const wchar_t* below;  // the named folder, under the link
};

std::ostream& operator<<(std::ostream& out, const LinkCase& row) { return out << row.name; }

const LinkCase kLinkCases[] = {{"FolderIsALink", L""}, {"FolderUnderALink", L"\\Filters"}};

class LinkTable : public SetupTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTable, ASetupDoesNotWriteThroughALink) {
    const std::wstring link = CheckedLink();
    const std::wstring target = Setting("LUMIVANE_SETUP_LINKED") + GetParam().below;
    const std::vector<std::wstring> folders = MakeMachine(MachineNamed("OneHost64"));
    ASSERT_TRUE(MakeFolders(target));
    EXPECT_EQ(ExitName(RunSetup(L"/FOLDER=\"" + link + GetParam().below + L"\" /BITS=64")),
              std::string("FolderNotWritable"));
    EXPECT_TRUE(testing_support::ListEntriesW(target + L"\\").empty()) << "nothing is written where the link leads";
    ExpectNothingInstalled();
    ExpectUsersFilesUntouched(folders);
    if (*GetParam().below) testing_support::RemoveTreeW(target);
    for (const std::wstring& name : testing_support::ListEntriesW(target + L"\\")) DeleteFileW((target + L"\\" + name).c_str());
}

INSTANTIATE_TEST_SUITE_P(Links, LinkTable, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST_F(SetupTest, TheUninstallerDoesNotDeleteThroughALink) {
    const std::wstring link = CheckedLink();
    const std::wstring target = Join(Setting("LUMIVANE_SETUP_LINKED"), PluginName(64));
    MakeMachine(MachineNamed("OneHost64"));
    ASSERT_EQ(ExitName(RunSetup()), std::string("Done"));
    ASSERT_TRUE(testing_support::WriteFileTextW(target, "a file where the link leads"));
    const std::wstring throughLink = Join(link, PluginName(64));
    ASSERT_TRUE(AppendToRecord({throughLink}));

    EXPECT_EQ(ExitName(RunUninstallerInPlace()), std::string("FolderNotWritable"));
    const std::vector<uint8_t> bytes = ReadBytes(target);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a file where the link leads");
    EXPECT_EQ(Listing(InstalledPluginFiles()), Listing({})) << "the setup's own file goes";
    EXPECT_TRUE(InstalledRecord() == std::vector<std::wstring>({throughLink})) << "the line stays for the next run";
    DeleteFileW(target.c_str());
}

// One folder named through a link and found directly too: whichever comes
// first, it is installed once, through the spelling without the link (the
// linked one alone would be left alone, and the folder with it).
TEST_F(SetupTest, AFolderAlsoNamedThroughALinkIsInstalledDirectly) {
    const std::wstring link = CheckedLink();
    // A host installed where the link leads: its folder is found directly.
    const std::wstring host = Setting("LUMIVANE_SETUP_LINKED") + L"\\";
    std::vector<std::wstring> folders;
    ASSERT_TRUE(setup_test::MakeMachine({{EView::Bits64, L"Photoshop", L"180.0", host.c_str(), L"Plug-ins"}}, {},
                                        folders));
    // The named folder is listed before the hosts found.
    EXPECT_EQ(ExitName(RunSetup(L"/FOLDER=\"" + link + L"\\Plug-ins\" /BITS=64")), std::string("Done"));
    const std::wstring direct = Join(folders[0], PluginName(64));
    EXPECT_TRUE(ReadBytes(direct) == BuiltPlugin(64)) << Utf8(direct);
    EXPECT_TRUE(InstalledRecord() == std::vector<std::wstring>({direct})) << "installed once, directly";
    ExpectUsersFilesUntouched(folders);
    ASSERT_TRUE(UninstallAsTheSystemDoes());
    EXPECT_FALSE(testing_support::ExistsW(direct));
    testing_support::RemoveTreeW(folders[0]);
}

// A setup folder (/D=) that is a link: the setup stages nothing there and,
// failing, deletes nothing through it.
TEST_F(SetupTest, ASetupFolderThatIsALinkIsNeitherWrittenNorCleanedThrough) {
    const std::wstring link = CheckedLink();
    const std::wstring staged = Join(Setting("LUMIVANE_SETUP_LINKED"), L"installed-files.txt.new");
    const std::vector<std::wstring> folders = MakeMachine(MachineNamed("OneHost64"));
    ASSERT_TRUE(testing_support::WriteFileTextW(staged, "a file where the link leads"));
    EXPECT_EQ(ExitName(RunSetup(L"/D=" + link)), std::string("FolderNotWritable"));
    const std::vector<uint8_t> bytes = ReadBytes(staged);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a file where the link leads");
    EXPECT_TRUE(testing_support::ExistsW(link));
    EXPECT_EQ(Listing(InstalledPluginFiles()), Listing({}));
    EXPECT_FALSE(ReadUninstallEntry().present);
    ExpectUsersFilesUntouched(folders);
    DeleteFileW(staged.c_str());
}

// A folder checked and then, before a file in it is written or deleted,
// swapped for a link: the tests' build of the setup waits at a point between
// the two (installer/test_points.nsh) while the test does it. Nothing is
// written or deleted where the link leads.
enum class ESwapRun { Install, InstallOverAnEarlierPlugin, InstallBesideAHeldHost, InstallIntoTheSetupFolder, Uninstall };

struct SwapCase {
    const char* name;
    const wchar_t* point;  // where the folder becomes a link
    ESwapRun run;
    std::vector<const wchar_t*> bait;  // files where the link leads
    ESetupExit exit;
};

std::ostream& operator<<(std::ostream& out, const SwapCase& row) { return out << row.name; }

const SwapCase kSwapCases[] = {
    {"BeforeTheCopy", L"copy", ESwapRun::Install, {L"LumivaneFilter_x64.8bf"}, ESetupExit::FolderNotWritable},
    // The host's folder, written after the named one, refuses its copy.
    {"BeforeTheRollBack", L"rollback", ESwapRun::InstallBesideAHeldHost, {L"LumivaneFilter_x64.8bf"},
     ESetupExit::FolderNotWritable},
    {"BeforeTheBackupGoes", L"drop", ESwapRun::InstallOverAnEarlierPlugin, {L"LumivaneFilter_x64.8bf.lumivane-old"},
     ESetupExit::Done},
    {"SetupFolderBeforeItsFilesAreCommitted", L"commit", ESwapRun::InstallIntoTheSetupFolder,
     {L"uninstall.exe.new", L"installed-files.txt.new"}, ESetupExit::FolderNotWritable},
    {"BeforeTheUninstallerDeletes", L"remove", ESwapRun::Uninstall, {L"LumivaneFilter_x64.8bf"},
     ESetupExit::FolderNotWritable},
};

// <links>\swap\Plug-ins, a folder until Swap(), which moves "swap" aside and
// the wrapper's "ready" (holding a link Plug-ins to "elsewhere") into its
// place: Wine moves a folder, where it would move a link's target.
class CSwappedFolder {
public:
    CSwappedFolder() {
        const std::wstring ready = Setting("LUMIVANE_SETUP_LINK_READY");
        const std::wstring links = ready.substr(0, ready.rfind(L'\\'));
        ready_ = ready;
        swap_ = links + L"\\swap";
        aside_ = links + L"\\swap-aside";
    }
    ~CSwappedFolder() {
        // Never cleaned through the link.
        if (swapped_ && !MoveFileW(swap_.c_str(), ready_.c_str())) return;
        testing_support::RemoveTreeW(swap_);
        testing_support::RemoveTreeW(aside_);
    }
    std::wstring Folder() const { return swap_ + L"\\Plug-ins"; }
    void Swap() {
        if (MoveFileW(swap_.c_str(), aside_.c_str())) swapped_ = MoveFileW(ready_.c_str(), swap_.c_str()) != FALSE;
    }
    bool IsLink() const {
        const DWORD attributes = GetFileAttributesW(Folder().c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    }

private:
    std::wstring ready_, swap_, aside_;
    bool swapped_ = false;
};

// The files directly in `folder` and their bytes.
FolderFiles FilesIn(const std::wstring& folder) {
    FolderFiles files;
    for (const std::wstring& name : testing_support::ListEntriesW(folder + L"\\"))
        files[Join(folder, name)] = ReadBytes(Join(folder, name));
    return files;
}

class SwapTable : public SetupTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwapTable, AFolderThatBecomesALinkAfterItsCheckIsNeitherWrittenNorCleanedThrough) {
    const SwapCase& row = GetParam();
    CheckedLink();
    const std::wstring elsewhere = Setting("LUMIVANE_SETUP_LINKED");
    const Machine& machine = MachineNamed("OneHost64");
    MakeMachine(machine);
    CSwappedFolder swapped;
    ASSERT_TRUE(MakeFolders(swapped.Folder()));
    for (const wchar_t* bait : row.bait)
        ASSERT_TRUE(testing_support::WriteFileTextW(Join(elsewhere, bait), "a file where the link leads"));

    const std::wstring named = L"/FOLDER=\"" + swapped.Folder() + L"\" /BITS=64";
    Command command = SilentSetup(named, "LUMIVANE_SETUP_WITH_POINTS");
    const std::wstring hostFile = Join(Place(machine.installed[0].folder), PluginName(64));
    std::unique_ptr<CHeldFile> held;
    switch (row.run) {
        case ESwapRun::Install: break;
        case ESwapRun::InstallOverAnEarlierPlugin:
            ASSERT_TRUE(testing_support::WriteFileTextW(Join(swapped.Folder(), PluginName(64)), "an earlier plug-in"));
            break;
        case ESwapRun::InstallBesideAHeldHost:
            ASSERT_TRUE(testing_support::WriteFileTextW(hostFile, "an earlier plug-in"));
            held = std::make_unique<CHeldFile>(hostFile, FILE_SHARE_READ | FILE_SHARE_WRITE);
            ASSERT_TRUE(held->Held());
            break;
        case ESwapRun::InstallIntoTheSetupFolder: command = SilentSetup(L"/D=" + swapped.Folder(), "LUMIVANE_SETUP_WITH_POINTS"); break;
        case ESwapRun::Uninstall:
            ASSERT_EQ(ExitName(RunSetup(named, "LUMIVANE_SETUP_WITH_POINTS")), std::string("Done"));
            command = UninstallerInPlace();
            break;
    }
    const FolderFiles before = FilesIn(elsewhere);

    const StoppedRun run = RunStoppingAt(command, row.point, [&] { swapped.Swap(); });
    EXPECT_TRUE(run.reached) << "the run did not stop at " << Utf8(row.point);
    EXPECT_TRUE(swapped.IsLink()) << Utf8(swapped.Folder()) << " did not become a link";
    EXPECT_EQ(ExitName(static_cast<ESetupExit>(run.exit)), std::string(ExitName(row.exit)));
    const FolderFiles after = FilesIn(elsewhere);
    EXPECT_TRUE(after == before) << "where the link leads:" << Difference(before, after);
    for (const auto& file : after) DeleteFileW(file.first.c_str());
}

INSTANTIATE_TEST_SUITE_P(Swaps, SwapTable, ::testing::ValuesIn(kSwapCases),
                         [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

// A backup an earlier run left that cannot be taken away (a folder of its
// name) would keep this run's copy out: the folder counts as not writable,
// rather than the old plug-in staying behind a reported success.
TEST_F(SetupTest, ABackupThatCannotGoBlocksItsFolder) {
    const std::vector<std::wstring> folders = MakeMachine(MachineNamed("OneHost64"));
    const std::wstring backup = Join(folders[0], PluginName(64)) + L".lumivane-old";
    ASSERT_TRUE(CreateDirectoryW(backup.c_str(), nullptr));
    EXPECT_EQ(ExitName(RunSetup()), std::string("FolderNotWritable"));
    EXPECT_TRUE(testing_support::ExistsW(backup));
    RemoveDirectoryW(backup.c_str());
    ExpectNothingInstalled();
    ExpectUsersFilesUntouched(folders);
}

// The installed file of this program's bitness: the one it can load.
std::wstring InstalledForThisBuild(const Machine& machine) {
    const int bits = sizeof(void*) * 8;
    for (const Target& target : machine.installed)
        if (target.bits == bits) return Join(Place(target.folder), PluginName(bits));
    ADD_FAILURE() << "the machine gets no " << bits << "-bit build";
    return std::wstring();
}

// What a running host really does: its plug-in is loaded, mapped as an image.
TEST_F(SetupTest, APluginAHostHasLoadedIsInUse) {
    const Machine& machine = MachineNamed("Host32BesideHost64");
    MakeMachine(machine);
    ASSERT_EQ(ExitName(RunSetup()), std::string("Done"));
    const HMODULE loaded = LoadLibraryW(InstalledForThisBuild(machine).c_str());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(ExitName(RunSetup()), std::string("FolderNotWritable"));
    FreeLibrary(loaded);
    EXPECT_EQ(ExitName(RunSetup()), std::string("Done"));
    ExpectInstalled(machine.installed);
    ASSERT_TRUE(UninstallAsTheSystemDoes());
    ExpectNothingInstalled();
}

TEST_F(SetupTest, AnUninstallThatMeetsAPluginInUseKeepsItRecordedForTheNextRun) {
    const Machine& machine = MachineNamed("Host32BesideHost64");
    MakeMachine(machine);
    ASSERT_EQ(ExitName(RunSetup()), std::string("Done"));
    const std::wstring heldPath = Join(Place(machine.installed[0].folder), PluginName(64));
    CHeldFile held(heldPath);
    ASSERT_TRUE(held.Held());
    EXPECT_EQ(ExitName(RunUninstallerInPlace()), std::string("FolderNotWritable"));
    EXPECT_EQ(Listing(InstalledPluginFiles()), Listing({heldPath}));
    EXPECT_TRUE(InstalledRecord() == std::vector<std::wstring>({heldPath}));
    EXPECT_TRUE(ReadUninstallEntry().present) << "the entry stays for the next run";

    held.Release();
    EXPECT_EQ(ExitName(RunUninstallerInPlace()), std::string("Done"));
    EXPECT_EQ(Listing(InstalledPluginFiles()), Listing({}));
    EXPECT_FALSE(ReadUninstallEntry().present);
}

// The installed file is the plug-in: a host loads it and runs the filter.
class InstalledPlugin : public e2e::RunFixture {
protected:
    void TearDown() override {
        e2e::RunFixture::TearDown();
        CleanMachine();
    }
};

TEST_F(InstalledPlugin, RunsAFilterFromTheFolderTheSetupChose) {
    const Machine& machine = MachineNamed("Host32BesideHost64");
    const std::vector<std::wstring> folders = MakeMachine(machine);
    ASSERT_EQ(ExitName(RunSetup()), std::string("Done"));
    ExpectInstalled(machine.installed);
    ExpectRegistered(SetupVersion(), machine.installed);

    sim.Unload();
    ASSERT_TRUE(sim.Load(testing_support::NarrowAnsi(InstalledForThisBuild(machine)))) << sim.LastError();
    const hostsim::Image document = hostsim::Image::Make(hostsim::Format::RGB8, 33, 7);
    sim.SetImage(document);
    SetMode("invert");
    ASSERT_EQ(RunFilter(), 0);
    EXPECT_TRUE(hostsim::Compare(sim.Output(), e2e::InvertedImage(document)).same);
    sim.Unload();

    ASSERT_TRUE(UninstallAsTheSystemDoes());
    ExpectNothingInstalled();
    ExpectUsersFilesUntouched(folders);
}

}  // namespace
