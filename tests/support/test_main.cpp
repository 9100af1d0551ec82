#include <gtest/gtest.h>

#include "tests/support/test_support.h"

// GoogleTest copies every failure and skip to OutputDebugStringA, whose
// exception 32-bit Wine under qemu cannot unwind: dismiss it where raised.
static LONG CALLBACK DismissDebugOutput(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (code == 0x40010006 || code == 0x4001000A) return EXCEPTION_CONTINUE_EXECUTION;
    return EXCEPTION_CONTINUE_SEARCH;
}

int main(int argc, char** argv) {
    AddVectoredExceptionHandler(1, DismissDebugOutput);
    // Before any test: give this program a temp folder of its own.
    testing_support::PrivateTempFolder();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
