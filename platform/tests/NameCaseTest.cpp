// NameCaseTest.cpp - letter case in names, asked of the file system; the test folders' file
// systems (ext4, tmpfs, overlayfs) keep case.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/NameCase.hpp"
#include "testing/TempDir.hpp"

using namespace tovra;

TEST(NameCase, AFolderThatKeepsCaseAndOneThatCannotBeAsked) {
    test::TempDir dir;
    std::error_code error;
    EXPECT_EQ(namesCaseSensitive(dir.path(), error), std::optional(true));
    EXPECT_FALSE(error);
    // Answered from the file system, never from probe files left behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    EXPECT_EQ(namesCaseSensitive(dir / "gone", error), std::nullopt);
    EXPECT_EQ(error.value(), ENOENT);
}
