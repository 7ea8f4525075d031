// GTestMain.cpp - the tests' main: GoogleTest's own, except that a run in which a test skipped
// itself (and none failed) ends with the status ctest reports as skipped, so a test that could
// not run on this machine never counts as passed.
#include <gtest/gtest.h>

#include <cstdio>

#include "testing/SkipStatus.hpp"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (status != 0) return status;
    const auto& unit = *testing::UnitTest::GetInstance();
    if (unit.skipped_test_count() == 0) return 0;
    std::printf("%d test(s) skipped: reported to ctest as not run\n", unit.skipped_test_count());
    return tovra::test::kSkipStatus;
}
