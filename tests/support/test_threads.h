// Cases that start threads of their own, and the machines where they cannot.
#pragma once
#include <gtest/gtest.h>

namespace testing_support {

// Whether this program cannot count on a second thread: a 32-bit program
// on a machine whose kernel hands 32-bit programs to qemu-i386, where Wine's
// extra threads now and then crash or hang. LUMIVANE_EMULATED_32BIT=1 (or 0)
// forces the answer for a 32-bit program.
bool ThreadsUnreliable();
extern const char* const kThreadsUnreliableReason;
// Called as a test thread starts: such a start where threads are unreliable
// is a case that forgot to skip, reported as a failure of that case.
void NoteThreadStart();

}  // namespace testing_support

// First in a case, or in its fixture's SetUp, when it starts a thread:
// skips it where threads are unreliable, saying why. Used in a helper, the
// case checks IsSkipped() after the call.
#define LUMIVANE_CASE_STARTS_THREADS()                 \
    if (::testing_support::ThreadsUnreliable())        \
    GTEST_SKIP() << ::testing_support::kThreadsUnreliableReason
