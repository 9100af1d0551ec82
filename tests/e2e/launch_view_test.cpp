// The launch as the application sees it: normal priority, the host's
// inheritable handles and environment, the host's current folder. And as the
// plug-in asked for it, through its import of CreateProcessA: Wine starts
// every process at normal priority whatever the flags say, so the
// application's own view cannot tell the flags apart there.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <map>
#include <string>

#include "common/result_codes.h"
#include "tests/e2e/run_fixture.h"
#include "tests/support/test_support.h"

using hostsim::Format;
using hostsim::Image;

namespace e2e {
namespace {

// The slot of a module's import table through which it calls `function` of
// `library`; null when it does not import it by name.
void** ImportSlot(HMODULE module, const char* library, const char* function) {
    // The DOS header's e_lfanew gives the offset of the NT headers; every address read after that
    // is an RVA added to the module base.
    uint8_t* base = reinterpret_cast<uint8_t*>(module);
    const IMAGE_NT_HEADERS* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A module with no import directory has no slot to find.
    if (imports.VirtualAddress == 0) return nullptr;
    const IMAGE_IMPORT_DESCRIPTOR* first =
        reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
    // The descriptor array ends at an entry whose Name is zero; library names match regardless of
    // case.
    for (const IMAGE_IMPORT_DESCRIPTOR* d = first; d->Name != 0; ++d) {
        // Once the module is loaded, FirstThunk holds resolved addresses, so the imported names
        // can be read only through OriginalFirstThunk; a descriptor without one is skipped.
        if (_stricmp(reinterpret_cast<const char*>(base + d->Name), library) != 0 || d->OriginalFirstThunk == 0)
            continue;
        const IMAGE_THUNK_DATA* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        // The name table and the address table are walked in step, so entry i of one matches slot
        // i of the other; a zero entry ends both.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // Imports by ordinal carry no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const IMAGE_IMPORT_BY_NAME* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

// The import table's page may be read-only, so it is made writable just for the write and then
// given back its old protection; the result of that restore is not checked.
bool WriteSlot(void** slot, void* value) {
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return false;
    *slot = value;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return true;
}

// What the plug-in asked CreateProcessA for.
struct LaunchRequest {
    int calls = 0;
    DWORD flags = 0;
    BOOL inheritHandles = FALSE;
    bool environmentGiven = false;
    bool folderGiven = false;
};

// Kept global because the hook has CreateProcessA's exact signature and no context pointer; SetUp
// resets it for each test.
LaunchRequest g_request;
// Holds the slot's original target: the hook forwards to it, and TearDown writes it back.
decltype(&CreateProcessA) g_createProcess = nullptr;

BOOL WINAPI RecordingCreateProcess(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                                   LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags,
                                   LPVOID environment, LPCSTR folder, LPSTARTUPINFOA startup,
                                   LPPROCESS_INFORMATION information) {
    // Only the arguments are recorded; the call is forwarded unchanged, so the launch really
    // happens and its result is returned to the plug-in.
    ++g_request.calls;
    g_request.flags = flags;
    g_request.inheritHandles = inheritHandles;
    // A null environment or folder makes CreateProcess give the child the caller's own, so only
    // whether each was given matters.
    g_request.environmentGiven = environment != nullptr;
    g_request.folderGiven = folder != nullptr;
    return g_createProcess(application, commandLine, processAttributes, threadAttributes, inheritHandles, flags,
                           environment, folder, startup, information);
}

std::string CurrentFolder() {
    char folder[MAX_PATH * 2] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    // GetCurrentDirectoryA returns 0 on failure and the needed size when the buffer is too small;
    // both give an empty string.
    return length != 0 && length < sizeof folder ? folder : std::string();
}

// "name=value" lines.
std::map<std::string, std::string> ReadRecord(const std::string& path) {
    const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    std::map<std::string, std::string> record;
    size_t start = 0;
    // Splits on '\n', so a last line with no newline is never read and a '\r' stays in the value.
    // Lines without '=' are skipped, and a repeated name keeps its last value.
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        const std::string line = text.substr(start, end - start);
        const size_t equals = line.find('=');
        if (equals != std::string::npos) record[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return record;
}

class LaunchViewTest : public RunFixture {
protected:
    void SetUp() override {
        // The base SetUp loads the plug-in, which sim.Module() needs below; after a fatal failure
        // there, nothing here would work.
        RunFixture::SetUp();
        if (HasFatalFailure()) return;
        hostFolder_ = testing_support::PrivateTempFolder() + "host folder";
        savedFolder_ = CurrentFolder();
        savedPriority_ = GetPriorityClass(GetCurrentProcess());
        // The old record is removed so that a record found later can only come from this run.
        DeleteFileA(RecordPath().c_str());
        SetEnvironmentVariableA("LUMIVANE_STANDIN_LAUNCH", RecordPath().c_str());
        g_request = LaunchRequest();
        // Only the plug-in's own import slot is patched, so just the calls the plug-in makes
        // through it are recorded.
        slot_ = ImportSlot(sim.Module(), "kernel32.dll", "CreateProcessA");
        ASSERT_NE(slot_, nullptr) << "the plug-in does not import CreateProcessA";
        g_createProcess = reinterpret_cast<decltype(&CreateProcessA)>(*slot_);
        ASSERT_TRUE(WriteSlot(slot_, reinterpret_cast<void*>(&RecordingCreateProcess)));
    }

    // The slot is restored before the base TearDown unloads the module that holds it. The folder
    // is left before it is removed, because a process's current directory cannot be removed.
    void TearDown() override {
        if (slot_) WriteSlot(slot_, reinterpret_cast<void*>(g_createProcess));
        if (event_) CloseHandle(event_);
        SetPriorityClass(GetCurrentProcess(), savedPriority_);
        SetCurrentDirectoryA(savedFolder_.c_str());
        RemoveDirectoryA(hostFolder_.c_str());
        SetEnvironmentVariableA("LUMIVANE_STANDIN_LAUNCH", nullptr);
        SetEnvironmentVariableA("LUMIVANE_STANDIN_HANDLE", nullptr);
        DeleteFileA(RecordPath().c_str());
        RunFixture::TearDown();
    }

    std::string RecordPath() const { return testing_support::PrivateTempFolder() + "launch-record.txt"; }

    // An event the application can reach only by inheriting it; its value
    // travels in the environment.
    void PassInheritableEvent() {
        // A manual-reset event that starts unsignaled and is made inheritable, so only a child
        // that inherited the handle can set it.
        SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
        event_ = CreateEventA(&inheritable, TRUE, FALSE, nullptr);
        ASSERT_NE(event_, nullptr);
        // An inherited handle keeps its value in the child, so the number is passed as decimal
        // text.
        const std::string value = std::to_string(reinterpret_cast<uintptr_t>(event_));
        SetEnvironmentVariableA("LUMIVANE_STANDIN_HANDLE", value.c_str());
    }

    std::string hostFolder_;
    std::string savedFolder_;
    DWORD savedPriority_ = NORMAL_PRIORITY_CLASS;
    HANDLE event_ = nullptr;
    void** slot_ = nullptr;
};

TEST_F(LaunchViewTest, ApplicationStartsAtNormalPriorityInTheHostsFolderWithItsHandles) {
    // Below normal, the host's priority would pass to an application started
    // without a class of its own (on Windows).
    ASSERT_TRUE(SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS));
    // Neither the application's folder nor the working folder.
    CreateDirectoryA(hostFolder_.c_str(), nullptr);
    // The current folder becomes one that is neither the application's nor the working folder;
    // reading it back gives the spelling the application should report.
    ASSERT_TRUE(SetCurrentDirectoryA(hostFolder_.c_str()));
    const std::string hostFolder = CurrentFolder();
    PassInheritableEvent();
    // An ASSERT inside PassInheritableEvent only returns from that helper, so the test has to stop
    // here itself.
    ASSERT_FALSE(HasFatalFailure());

    sim.SetImage(Image::Make(Format::RGB8, 5, 3));
    ASSERT_EQ(RunFilter(), result::kSuccess) << sim.ViolationText();

    std::map<std::string, std::string> seen = ReadRecord(RecordPath());
    ASSERT_FALSE(seen.empty()) << "the application recorded nothing: not started, or without the host's environment";
    EXPECT_EQ(seen["priority"], "20") << "NORMAL_PRIORITY_CLASS";
    EXPECT_EQ(seen["folder"], hostFolder);
    EXPECT_EQ(seen["handle"], "event") << "the host's event was not inherited";
    // A zero timeout checks whether the event is signaled without waiting; being manual-reset, it
    // stays signaled after the application sets it.
    EXPECT_EQ(WaitForSingleObject(event_, 0), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the application did not signal the host's own event";

    // At least one call, since RunFilter may run the filter a second time.
    ASSERT_GE(g_request.calls, 1);
    // The flags must be exactly NORMAL_PRIORITY_CLASS, with no other creation flag set.
    EXPECT_EQ(g_request.flags, static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
    EXPECT_TRUE(g_request.inheritHandles);
    // Neither an environment nor a folder may be given, so the child gets the host's.
    EXPECT_FALSE(g_request.environmentGiven);
    EXPECT_FALSE(g_request.folderGiven);
}

}  // namespace
}  // namespace e2e
