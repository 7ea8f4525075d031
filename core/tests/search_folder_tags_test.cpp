// Folder tags: the index, its limits, and the cache that spares unchanged files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "common/core_error.hpp"
#include "search/folder_tags.hpp"
#include "search_test_support.hpp"

namespace tovra::core {
namespace {

using test::TempDir;
using search_detail::folder_tags_file_reads;

FolderTags tags(const std::string& root, std::uint32_t limit = 1000, bool hidden = false) {
    CancelToken token;
    return folder_tags(root, hidden, limit, token);
}

// Reads made by one call.
template <class F> std::uint64_t reads_during(F&& f) {
    const std::uint64_t before = folder_tags_file_reads();
    f();
    return folder_tags_file_reads() - before;
}

void write_example(const TempDir& dir) {
    dir.write("a.md", "---\ntags: [x]\n---\nText #y\n");
    dir.write("b.md", "no tags here\n");
    dir.write("c.txt", "#z\n");
    dir.write("d.png", "#img\n");
}

TEST(FolderTags, IndexesTaggedNotesInPathOrder) {
    TempDir dir;
    write_example(dir);
    EXPECT_EQ(tags(dir.path()), (FolderTags{{{"a.md", {"x", "y"}}, {"c.txt", {"z"}}}, false}));
    EXPECT_EQ(tags(dir.path(), 2), (FolderTags{{{"a.md", {"x", "y"}}}, true}));
    EXPECT_EQ(tags(dir.path(), 0), (FolderTags{{}, true}));
    EXPECT_EQ(tags(dir / "missing"), FolderTags{});
}

TEST(FolderTags, SkipsNodeModulesHiddenFoldersAndLargeFiles) {
    TempDir dir;
    dir.write("node_modules/p/a.md", "#dep\n");
    dir.write("sub/node_modules/b.md", "#dep\n");
    dir.write(".hidden/c.md", "#secret\n");
    const std::string tag = "#edge\n";
    dir.write("exact.md", tag + std::string(4 * 1024 * 1024 - tag.size(), ' '));
    dir.write("over.md", tag + std::string(4 * 1024 * 1024 - tag.size() + 1, ' '));
    EXPECT_EQ(tags(dir.path()), (FolderTags{{{"exact.md", {"edge"}}}, false}));
    EXPECT_EQ(tags(dir.path(), 1000, true),
              (FolderTags{{{".hidden/c.md", {"secret"}}, {"exact.md", {"edge"}}}, false}));
    // The oversized file does not count toward the limit either.
    EXPECT_EQ(tags(dir.path(), 1).partial, false);
}

TEST(FolderTags, SecondCallReadsOnlyWhatChanged) {
    TempDir dir;
    write_example(dir);
    dir.write("e.md", "#e\n");
    FolderTags first;
    EXPECT_EQ(reads_during([&] { first = tags(dir.path()); }), 4u);
    EXPECT_EQ(reads_during([&] { EXPECT_EQ(tags(dir.path()), first); }), 0u);

    // An edit that changes the size, and one that keeps it but moves the time.
    dir.write("b.md", "now #tagged\n");
    dir.write("e.md", "#f\n");
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
    utimensat(AT_FDCWD, (dir / "e.md").c_str(), times, 0);
    FolderTags second;
    EXPECT_EQ(reads_during([&] { second = tags(dir.path()); }), 2u);
    EXPECT_EQ(second.files.size(), 4u);
    EXPECT_EQ(second.files[1], (FileTags{"b.md", {"tagged"}}));
    EXPECT_EQ(second.files[3], (FileTags{"e.md", {"f"}}));

    // The cache is keyed by the root text exactly as given.
    EXPECT_EQ(reads_during([&] { tags(dir.path() + "/"); }), 4u);
}

TEST(FolderTags, NinthFolderEvictsTheFirst) {
    std::vector<std::unique_ptr<TempDir>> dirs;
    for (int i = 0; i < 9; ++i) {
        dirs.push_back(std::make_unique<TempDir>());
        dirs.back()->write("n.md", "#t" + std::to_string(i) + "\n");
    }
    for (int i = 0; i < 8; ++i) tags(dirs[i]->path());
    EXPECT_EQ(reads_during([&] { tags(dirs[0]->path()); }), 0u);  // now the most recent
    EXPECT_EQ(reads_during([&] { tags(dirs[8]->path()); }), 1u);  // pushes out dirs[1]
    EXPECT_EQ(reads_during([&] { tags(dirs[0]->path()); }), 0u);
    EXPECT_EQ(reads_during([&] { tags(dirs[1]->path()); }), 1u);
}

TEST(FolderTags, CancellationDropsTheCacheEntry) {
    TempDir dir;
    write_example(dir);
    tags(dir.path());
    CancelToken token;
    token.cancel();
    try {
        folder_tags(dir.path(), false, 1000, token);
        FAIL() << "no error";
    } catch (const CoreError& e) {
        EXPECT_TRUE(e.is<CoreError::Cancelled>());
    }
    EXPECT_EQ(reads_during([&] { tags(dir.path()); }), 3u);
}

TEST(FolderTags, DecodesBeforeTagging) {
    TempDir dir;
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("#wide\r\n")) {
        utf16.push_back(c);
        utf16.push_back('\0');
    }
    dir.write("w.md", utf16);
    dir.write("bad\xFF.md", "#odd\n");
    EXPECT_EQ(tags(dir.path()), (FolderTags{{{"bad\xEF\xBF\xBD.md", {"odd"}}, {"w.md", {"wide"}}}, false}));
}

}  // namespace
}  // namespace tovra::core
