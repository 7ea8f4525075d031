// ScratchFolderTest.cpp - where the private scratch folder goes, when a runtime folder is
// refused, and the files written into it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "storage/ScratchFolder.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

namespace {

unsigned modeOf(const fs::path& item) {
    struct ::stat st {};
    return ::stat(item.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

}  // namespace

TEST(ScratchFolder, UsesAPrivateRuntimeFolderElseOneOfItsOwn) {
    TempDir dir;
    {
        const EnvGuard runtime("XDG_RUNTIME_DIR", dir.path().string());
        const auto folder = scratchDir();
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, dir / "tovra");
        EXPECT_EQ(modeOf(*folder), 0700u);
    }
    // A runtime folder others can write to, or none: this run's own temporary folder.
    fs::permissions(dir / "tovra", fs::perms::group_write, fs::perm_options::add);
    for (const char* runtime : {dir.path().c_str(), "relative", ""}) {
        const EnvGuard guard("XDG_RUNTIME_DIR", runtime);
        const auto folder = scratchDir();
        ASSERT_TRUE(folder) << runtime;
        EXPECT_NE(folder->parent_path(), dir.path());
        EXPECT_EQ(modeOf(*folder), 0700u);
        EXPECT_EQ(scratchDir(), folder);
    }
}

TEST(ScratchFolder, WritesFilesOnlyTheUserCanReadAndReplacesThem) {
    TempDir dir;
    ASSERT_TRUE(writePrivateFile(dir.path(), "filter.lua", "one"));
    ASSERT_TRUE(writePrivateFile(dir.path(), "filter.lua", "two"));
    EXPECT_EQ(fileText(dir / "filter.lua"), "two");
    EXPECT_EQ(modeOf(dir / "filter.lua"), 0600u);
    EXPECT_EQ(entryNames(dir.path()), (std::set<std::string>{"filter.lua"}));
    EXPECT_FALSE(writePrivateFile(dir / "missing", "filter.lua", "three"));
}
