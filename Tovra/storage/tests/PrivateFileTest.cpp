// PrivateFileTest.cpp - files written for outside programs: whole, private, replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "storage/PrivateFile.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

namespace {

// Writes the same name twice into a fresh folder and checks that only the second text is left,
// with mode 0600 and no other entry beside it. permissionsOf gives 0 when stat fails, so a missing
// file cannot pass for 0600.
unsigned permissionsOf(const fs::path& item) {
    struct ::stat st {};
    return ::stat(item.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

}  // namespace

TEST(PrivateFile, WritesFilesOnlyTheUserCanReadAndReplacesThem) {
    TempDir dir;
    ASSERT_TRUE(writePrivateFile(dir.path(), "filter.lua", "one"));
    ASSERT_TRUE(writePrivateFile(dir.path(), "filter.lua", "two"));
    EXPECT_EQ(fileText(dir / "filter.lua"), "two");
    EXPECT_EQ(permissionsOf(dir / "filter.lua"), 0600u);
    EXPECT_EQ(entryNames(dir.path()), (std::set<std::string>{"filter.lua"}));
    // The folder has to exist already.
    EXPECT_FALSE(writePrivateFile(dir / "missing", "filter.lua", "three"));
}
