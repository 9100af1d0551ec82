#include <gtest/gtest.h>

#include "tests/support/test_support.h"

int main(int argc, char** argv) {
    // Before any test: give this program a temp folder of its own.
    testing_support::PrivateTempFolder();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
