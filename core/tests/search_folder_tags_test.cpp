// Folder tags: the index, its limits, and the cache that spares unchanged files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "common/core_error.hpp"
#include "search/folder_tags.hpp"
#include "search/folder_watch.hpp"
#include "search_test_support.hpp"

namespace tovra::core {

// Checks the tag index that folder_tags builds for a root: which files it lists, in what order,
// and how much work a repeated call costs. Cost is read from two running counters, one for file
// reads and one for walks, sampled before and after a call. The cache outlives a call, so the
// order inside a test matters: a first call fills it and later ones are measured against it. Tests
// that expect no walk skip themselves where a folder cannot be watched. PrintTo sits outside the
// unnamed namespace so that GoogleTest finds it beside FolderTags and prints readable mismatches.
void PrintTo(const FolderTags& t, std::ostream* os) {
    for (const FileTags& f : t.files) {
        *os << f.path << ":";
        for (const std::string& tag : f.tags) *os << " " << tag;
        *os << "; ";
    }
    if (t.partial) *os << "(partial)";
}

namespace {

using test::TempDir;
using search_detail::folder_tags_file_reads;
using search_detail::folder_tags_walks;

// Each call gets a fresh token, so no cancellation leaks between calls. The default limit is far
// above the number of files any test here writes.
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

// Walks made by one call.
template <class F> std::uint64_t walks_during(F&& f) {
    const std::uint64_t before = folder_tags_walks();
    f();
    return folder_tags_walks() - before;
}

// Whether folders here can be watched at all: on a network or FUSE file system, or without
// inotify, every call walks, which is right but leaves nothing to check about the watch.
bool watchable(const TempDir& dir) {
    const auto watch = FolderWatch::start(dir.path());
    if (!watch) return false;
    watch->add(dir.path().c_str(), true);
    // Nothing has been touched since the watch was added, so a watch that already reports a change
    // is of no use to these tests.
    return watch->unchanged();
}

void write_example(const TempDir& dir) {
    dir.write("a.md", "---\ntags: [x]\n---\nText #y\n");
    // Has no tags and so never appears in the index, yet it is read and counts toward the limit.
    dir.write("b.md", "no tags here\n");
    dir.write("c.txt", "#z\n");
    dir.write("d.png", "#img\n");
}

TEST(FolderTags, IndexesTaggedNotesInPathOrder) {
    TempDir dir;
    write_example(dir);
    EXPECT_EQ(tags(dir.path()), (FolderTags{{{"a.md", {"x", "y"}}, {"c.txt", {"z"}}}, false}));
    // The limit counts notes looked at, not notes listed: a.md and b.md use up both places, so
    // c.txt is left out and the result is partial.
    EXPECT_EQ(tags(dir.path(), 2), (FolderTags{{{"a.md", {"x", "y"}}}, true}));
    EXPECT_EQ(tags(dir.path(), 0), (FolderTags{{}, true}));
    // A missing root gives an empty, complete index and no error.
    EXPECT_EQ(tags(dir / "missing"), FolderTags{});
}

TEST(FolderTags, SkipsNodeModulesHiddenFoldersAndLargeFiles) {
    TempDir dir;
    dir.write("node_modules/p/a.md", "#dep\n");
    dir.write("sub/node_modules/b.md", "#dep\n");
    dir.write(".hidden/c.md", "#secret\n");
    const std::string tag = "#edge\n";
    // The tag line is part of the size: 6 bytes plus 4194298 spaces make exactly 4 MiB, which is
    // still indexed. One more byte in the next file puts it over.
    dir.write("exact.md", tag + std::string(4 * 1024 * 1024 - tag.size(), ' '));
    dir.write("over.md", tag + std::string(4 * 1024 * 1024 - tag.size() + 1, ' '));
    EXPECT_EQ(tags(dir.path()), (FolderTags{{{"exact.md", {"edge"}}}, false}));
    // Asking for hidden folders brings in .hidden but still leaves node_modules out, at the root
    // and below it.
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
    // Four reads, for a.md, b.md, c.txt and e.md. The picture is not opened.
    EXPECT_EQ(reads_during([&] { first = tags(dir.path()); }), 4u);
    EXPECT_EQ(reads_during([&] { EXPECT_EQ(tags(dir.path()), first); }), 0u);

    // An edit that changes the size, and one that keeps it but moves the time.
    dir.write("b.md", "now #tagged\n");
    dir.write("e.md", "#f\n");
    // The first entry leaves the access time alone and the second sets the modification time to
    // 1000 seconds after the epoch. The size stays at 3 bytes, so time is the one sign of the edit
    // this test counts on.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000, 0}};
    utimensat(AT_FDCWD, (dir / "e.md").c_str(), times, 0);
    FolderTags second;
    EXPECT_EQ(reads_during([&] { second = tags(dir.path()); }), 2u);
    // The index grows from three files to four because b.md now has a tag.
    EXPECT_EQ(second.files.size(), 4u);
    EXPECT_EQ(second.files[1], (FileTags{"b.md", {"tagged"}}));
    EXPECT_EQ(second.files[3], (FileTags{"e.md", {"f"}}));

    // The cache is keyed by the root text exactly as given.
    EXPECT_EQ(reads_during([&] { tags(dir.path().string() + "/"); }), 4u);
}

TEST(FolderTags, UnchangedFolderIsNeitherWalkedNorRead) {
    TempDir dir;
    if (!watchable(dir)) GTEST_SKIP() << "no inotify watch on this file system";
    write_example(dir);
    dir.write("sub/deep/n.md", "#deep\n");
    const FolderTags first = tags(dir.path());
    const std::uint64_t reads = folder_tags_file_reads();
    EXPECT_EQ(walks_during([&] { EXPECT_EQ(tags(dir.path()), first); }), 0u);
    EXPECT_EQ(walks_during([&] { EXPECT_EQ(tags(dir.path()), first); }), 0u);
    EXPECT_EQ(folder_tags_file_reads(), reads);
    // Another limit is another question; then that one stands.
    EXPECT_EQ(walks_during([&] { EXPECT_TRUE(tags(dir.path(), 2).partial); }), 1u);
    EXPECT_EQ(walks_during([&] { EXPECT_TRUE(tags(dir.path(), 2).partial); }), 0u);
    EXPECT_EQ(folder_tags_file_reads(), reads);
}

// After a first call, each change must show in the next call, wherever it happens: below the
// root, in the ignore files above it, in Git's own exclude file, or in where the root leads.
TEST(FolderTags, EveryKindOfChangeShowsInTheNextCall) {
    namespace fs = std::filesystem;
    using Change = std::function<void(const TempDir&)>;
    // Shared by the cases whose change hides or removes the subfolder's note.
    const FolderTags top_only{{{"top.md", {"top"}}}, false};
    struct Case {
        const char* name;
        Change change;
        FolderTags expected;
        // Runs before the first call, so that what it writes is part of the cached state and not
        // of the change under test.
        Change setup = nullptr;
    };
    const Case cases[] = {
        {"edit in a subfolder", [](const TempDir& d) { d.write("notes/sub/a.md", "#edited\n"); },
         {{{"sub/a.md", {"edited"}}, {"top.md", {"top"}}}, false}},
        {"new folder with a note", [](const TempDir& d) { d.write("notes/new/deep/n.md", "#new\n"); },
         {{{"new/deep/n.md", {"new"}}, {"sub/a.md", {"aa"}}, {"top.md", {"top"}}}, false}},
        {"note deleted", [](const TempDir& d) { fs::remove(d / "notes/sub/a.md"); }, top_only},
        {"folder renamed", [](const TempDir& d) { fs::rename(d / "notes/sub", d / "notes/moved"); },
         {{{"moved/a.md", {"aa"}}, {"top.md", {"top"}}}, false}},
        {"ignore file in the root", [](const TempDir& d) { d.write("notes/.ignore", "sub/\n"); }, top_only},
        {"ignore file above the root", [](const TempDir& d) { d.write(".ignore", "sub/\n"); }, top_only},
        {"Git exclude file", [](const TempDir& d) { d.write("notes/.git/info/exclude", "sub/\n"); }, top_only,
         [](const TempDir& d) { d.write("notes/.git/info/exclude", ""); }},
        {"root link retargeted",
         [](const TempDir& d) {
             // A link cannot be pointed elsewhere in place, so it is removed and made again under
             // the same name. The root text stays the same while the folder behind it differs.
             fs::remove(d / "link");
             d.symlink(d / "other", "link");
         },
         {{{"o.md", {"other"}}}, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (!watchable(dir)) GTEST_SKIP() << "no inotify watch on this file system";
        dir.write("notes/top.md", "#top\n");
        dir.write("notes/sub/a.md", "#aa\n");
        dir.write("other/o.md", "#other\n");
        dir.symlink(dir / "notes", "link");
        if (c.setup) c.setup(dir);
        // Both roots lead to the same notes, and paths in the index are relative to the root, so
        // the same result is expected through the link.
        for (const std::string& root : {dir / "notes", dir / "link"}) {
            ASSERT_EQ(tags(root), (FolderTags{{{"sub/a.md", {"aa"}}, {"top.md", {"top"}}}, false}));
            // Shows that the cache answers before the change, so the walk counted afterwards is
            // due to the change.
            EXPECT_EQ(walks_during([&] { tags(root); }), 0u);
        }
        c.change(dir);
        // The case is picked by its name, so renaming it in the table means changing the text here
        // too.
        const std::string root = std::string(c.name) == "root link retargeted" ? dir / "link" : dir / "notes";
        EXPECT_EQ(walks_during([&] { EXPECT_EQ(tags(root), c.expected); }), 1u);
    }
}

TEST(FolderTags, NinthFolderEvictsTheFirst) {
    // The vector holds pointers so that growing it never moves a TempDir.
    std::vector<std::unique_ptr<TempDir>> dirs;
    for (int i = 0; i < 9; ++i) {
        dirs.push_back(std::make_unique<TempDir>());
        // One note per folder makes a forgotten folder cost exactly one read and a remembered one
        // none.
        dirs.back()->write("n.md", "#t" + std::to_string(i) + "\n");
    }
    for (int i = 0; i < 8; ++i) tags(dirs[i]->path());
    EXPECT_EQ(reads_during([&] { tags(dirs[0]->path()); }), 0u);  // now the most recent
    EXPECT_EQ(reads_during([&] { tags(dirs[8]->path()); }), 1u);  // pushes out dirs[1]
    EXPECT_EQ(reads_during([&] { tags(dirs[0]->path()); }), 0u);
    // Touching dirs[0] again left dirs[1] as the least recently used of the eight, so it was the
    // one dropped.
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
    // All three notes are read again, so the cancelled call did not leave the earlier entry in
    // place.
    EXPECT_EQ(reads_during([&] { tags(dir.path()); }), 3u);
}

TEST(FolderTags, DecodesBeforeTagging) {
    TempDir dir;
    // The UTF-16 little-endian byte order mark. The loop then writes each ASCII character as its
    // byte followed by a zero byte.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("#wide\r\n")) {
        utf16.push_back(c);
        utf16.push_back('\0');
    }
    dir.write("w.md", utf16);
    // The file name holds a byte that is not valid UTF-8. It comes back as U+FFFD in the index,
    // while the file is still opened and its tag found.
    dir.write("bad\xFF.md", "#odd\n");
    EXPECT_EQ(tags(dir.path()), (FolderTags{{{"bad\xEF\xBF\xBD.md", {"odd"}}, {"w.md", {"wide"}}}, false}));
}

}  // namespace
}  // namespace tovra::core
