// ScratchFolderTest.cpp - the private folder on real folders: who may own it, what it refuses
// to make and what it never deletes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/ScratchFolder.hpp"
#include "testing/TempDir.hpp"

using namespace tovra;
using tovra::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask keeps the
// setuid, setgid and sticky bits beside the permissions, so a stray special bit fails a comparison
// with 0700 too.
mode_t modeOf(const fs::path& path) {
    struct ::stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

}  // namespace

TEST(ScratchFolder, OpensOnlyAPrivateFolderOfOurOwn) {
    TempDir dir;
    const auto made = ScratchFolder::openAt(dir / "new");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->path(), dir / "new");
    EXPECT_EQ(modeOf(dir / "new"), 0700u);

    // The modes are set by chmod because, unlike a mode given at creation, the umask does not trim
    // them.
    const auto open = dir.mkdir("open");
    ::chmod(open.c_str(), 0755);
    // 0730 gives the group write and search but no read, and others nothing, so a check that looks
    // only at read bits would let this folder through.
    const auto groupWritable = dir.mkdir("group");
    ::chmod(groupWritable.c_str(), 0730);
    // Private in itself, so the link to it can be refused only for being a link.
    const auto realFolder = dir.mkdir("real");
    ::chmod(realFolder.c_str(), 0700);
    dir.symlink(realFolder.string(), "link");
    dir.write("file", "x");
    fs::path foreign = "/";  // owned by root
    // Root owns "/", so under root that folder would count as our own. A private folder handed to
    // another user id stands in, which leaves the owner as the only reason to refuse it.
    if (::geteuid() == 0) {
        foreign = dir.mkdir("foreign");
        ::chmod(foreign.c_str(), 0700);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }
    struct Case {
        const char* name;
        fs::path folder;
        int error;
    } cases[] = {
        {"ours and private", realFolder, 0},
        {"made just now, again", dir / "new", 0},
        {"readable by others", open, EACCES},
        {"writable by the group", groupWritable, EACCES},
        {"a symbolic link to a private folder", dir / "link", ENOTDIR},
        {"a file", dir / "file", ENOTDIR},
        {"owned by someone else", foreign, EPERM},
        {"its parent missing", dir / "missing/child", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value no case expects, so success has to write 0 as well.
        int error = -1;
        const auto folder = ScratchFolder::openAt(c.folder, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(static_cast<bool>(folder), c.error == 0);
    }
}

TEST(ScratchFolder, LivesInTheRuntimeFolder) {
    TempDir dir;
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    // Copied because setenv may invalidate the string getenv returned; after that, the old pointer
    // serves only to tell unset from empty.
    const std::string saved = before ? before : "";
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    const auto folder = ScratchFolder::open();
    // Restored before the first ASSERT, which would return from the test and leave the variable
    // naming a deleted folder.
    if (before)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path(), dir / "tovra");
}

TEST(ScratchFolder, CreatesNewPrivateFilesOnly) {
    TempDir dir;
    const auto folder = ScratchFolder::openAt(dir / "scratch");
    ASSERT_TRUE(folder);
    // With no umask, a file created with 0666 shows as 0666 instead of being trimmed to 0644.
    const auto mask = ::umask(0);  // the file's own mode, whatever the umask would allow
    int error = -1;
    UniqueFd file = folder->create("copy.png", &error);
    ::umask(mask);
    ASSERT_TRUE(file);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(::write(file.get(), "png", 3), 3);
    EXPECT_EQ(modeOf(dir / "scratch/copy.png"), 0600u);

    const auto target = dir.write("target", "keep");
    dir.symlink(target.string(), "scratch/planted");
    // The folder has no "sub", so EINVAL rather than ENOENT for "sub/copy.png" shows that the name
    // is judged before the file system is asked.
    struct Case {
        const char* name;
        std::string file;
        int error;
    } cases[] = {
        {"an existing file", "copy.png", EEXIST},
        {"a planted symbolic link", "planted", EEXIST},
        {"a path, not a name", "sub/copy.png", EINVAL},
        {"the parent", "..", EINVAL},
        {"no name", "", EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(folder->create(c.file, &error));
        EXPECT_EQ(error, c.error);
    }
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

TEST(ScratchFolder, HoldsAndDeletesOnlyFilesDirectlyInIt) {
    TempDir dir;
    const auto folder = ScratchFolder::openAt(dir / "scratch");
    ASSERT_TRUE(folder);
    // Nothing exists inside scratch yet, so the answer comes from the path alone, with dots
    // folded: scratch/sub/../a.png counts as scratch/a.png. The folder does not hold itself, with
    // or without a trailing slash.
    struct Held {
        fs::path file;
        bool held;
    } held[] = {
        {dir / "scratch/a.png", true},
        {dir / "scratch/sub/../a.png", true},
        {dir / "scratch/./a.png", true},
        {dir / "scratch/sub/a.png", false},
        {dir / "a.png", false},
        {dir / "scratch", false},
        {dir / "scratch/", false},
    };
    for (const auto& c : held) EXPECT_EQ(folder->holds(c.file), c.held) << c.file;

    dir.write("scratch/copy", "x");
    dir.mkdir("scratch/folder");
    const auto target = dir.write("outside", "keep");
    dir.symlink(target.string(), "scratch/link");
    EXPECT_TRUE(folder->remove("copy"));
    EXPECT_FALSE(fs::exists(dir / "scratch/copy"));
    // "../outside" leads to a real, deletable file, so only the check of the name keeps it.
    for (const char* kept : {"folder", "link", "missing", "../outside"}) {
        EXPECT_FALSE(folder->remove(kept)) << kept;
    }
    EXPECT_TRUE(fs::is_directory(dir / "scratch/folder"));
    EXPECT_TRUE(fs::is_symlink(dir / "scratch/link"));
    EXPECT_TRUE(fs::exists(target));
}
