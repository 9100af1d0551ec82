#include "tests/support/test_threads.h"

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace testing_support {

namespace {

// binfmt_misc sends every 32-bit program to the emulator while this entry
// (the one scripts/setup registers) is enabled, even where the kernel could
// run it.
const char kEmulatorEntry[] = "Z:\\proc\\sys\\fs\\binfmt_misc\\qemu-i386";

bool Detect() {
    if (sizeof(void*) == 8) return false;
    char forced[8] = {};
    if (GetEnvironmentVariableA("LUMIVANE_EMULATED_32BIT", forced, sizeof forced) > 0) return forced[0] == '1';
    const std::vector<uint8_t> entry = ReadFileBytes(kEmulatorEntry);
    return std::string(entry.begin(), entry.end()).compare(0, 7, "enabled") == 0;
}

}  // namespace

const char* const kThreadsUnreliableReason =
    "32-bit Wine under qemu-i386 does not run a second thread reliably, and this case starts one; it runs where "
    "32-bit programs run natively";

bool ThreadsUnreliable() {
    static const bool unreliable = Detect();
    return unreliable;
}

void NoteThreadStart() {
    if (ThreadsUnreliable())
        ADD_FAILURE() << "a thread was started where threads are unreliable: the case must begin with "
                         "LUMIVANE_CASE_STARTS_THREADS()";
}

}  // namespace testing_support
