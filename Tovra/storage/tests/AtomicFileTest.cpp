// AtomicFileTest.cpp - the atomic writer: new files, links, kept modes, and failures that
// leave the target and the folder as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "storage/AtomicFile.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

namespace {

// Drives AtomicFile::write on real files in a temporary folder and checks both its result and what
// is left on disk. write returns an error or nothing, so EXPECT_FALSE means that it succeeded.
// Several tests also count the folder's entries, because a forgotten temporary file would show
// there even when the target looks right. modeOf masks with 07777 to drop the file type bits, so
// that its result compares with plain permissions.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// A link counts as one entry whether or not it leads anywhere, and names that start with a dot
// count too.
std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicFile, NewFileGetsTheRequestedModeLessUmask) {
    TempDir dir;
    // 0666 under a umask of 022 gives 0644, while 0600 has no bits to lose. The umask belongs to
    // the whole process, so the old one is put back before the checks.
    const mode_t old = ::umask(022);
    EXPECT_FALSE(AtomicFile::write(dir / "private.json", "{}\n", 0600));
    EXPECT_FALSE(AtomicFile::write(dir / "shared.md", "# A\n", 0666));
    ::umask(old);
    EXPECT_EQ(fileText(dir / "private.json"), "{}\n");
    EXPECT_EQ(modeOf(dir / "private.json"), 0600u);
    EXPECT_EQ(modeOf(dir / "shared.md"), 0644u);
    EXPECT_EQ(entries(dir.path()), 2u) << "no temporary file is left";
}

TEST(AtomicFile, ReplacesTheTargetOfALinkAndKeepsItsMode) {
    TempDir dir;
    writeFile(dir / "notes" / "real.md", "old");
    ::chmod((dir / "notes" / "real.md").c_str(), 0640);
    fs::create_symlink("notes/real.md", dir / "hop");  // relative to the link's folder
    fs::create_symlink(dir / "hop", dir / "link.md");  // two links deep

    // The 0600 asked for here is meant for a new file; real.md exists, so its 0640 has to survive.
    EXPECT_FALSE(AtomicFile::write(dir / "link.md", "new", 0600));
    EXPECT_TRUE(fs::is_symlink(dir / "link.md"));
    EXPECT_TRUE(fs::is_symlink(dir / "hop"));
    EXPECT_EQ(fileText(dir / "notes" / "real.md"), "new");
    EXPECT_EQ(modeOf(dir / "notes" / "real.md"), 0640u);
    EXPECT_EQ(entries(dir / "notes"), 1u);
}

TEST(AtomicFile, DanglingLinkCreatesItsTarget) {
    TempDir dir;
    fs::create_symlink("target.md", dir / "link.md");
    EXPECT_FALSE(AtomicFile::write(dir / "link.md", "made", 0644));
    EXPECT_TRUE(fs::is_symlink(dir / "link.md"));
    EXPECT_EQ(fileText(dir / "target.md"), "made");
}

TEST(AtomicFile, FailuresLeaveTargetAndFolderUntouched) {
    TempDir dir;
    writeFile(dir / "keep.md", "kept");
    fs::create_directory(dir / "folder");
    // Each link names the other, so following either one never reaches a file.
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    struct Case {
        const char* name;
        fs::path target;
        std::errc want;
    };
    const Case cases[] = {
        {"missing folder", dir / "missing" / "a.md", std::errc::no_such_file_or_directory},
        {"target is a folder", dir / "folder", std::errc::is_a_directory},
        {"link loop", dir / "loop-a", std::errc::too_many_symbolic_link_levels},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = AtomicFile::write(c.target, "x", 0644);
        // An ASSERT, not an EXPECT, because the next line dereferences the error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, std::make_error_code(c.want)) << error->message();
    }
    EXPECT_EQ(fileText(dir / "keep.md"), "kept");
    EXPECT_EQ(entries(dir.path()), 4u) << "keep.md, folder and the two links only";
}

TEST(AtomicFile, WithoutReplaceAnythingAtThePathStays) {
    TempDir dir;
    writeFile(dir / "taken.png", "old");
    // This link leads nowhere, so a check that follows it would find the name free; the link
    // itself must still count as taken.
    fs::create_symlink("nowhere.png", dir / "dangling.png");
    fs::create_directory(dir / "folder.png");
    AtomicFile::Options options;
    options.replace = false;
    for (const char* name : {"taken.png", "dangling.png", "folder.png"}) {
        SCOPED_TRACE(name);
        const auto error = AtomicFile::write(dir / name, "new", options);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, std::errc::file_exists) << error->message();
    }
    EXPECT_EQ(fileText(dir / "taken.png"), "old");
    EXPECT_FALSE(fs::exists(dir / "nowhere.png"));

    // Another writer that takes the name after the first look still wins: the rename refuses.
    options.afterStep = [&](AtomicFile::Step step) {
        if (step == AtomicFile::Step::synced) writeFile(dir / "raced.png", "first");
    };
    const auto raced = AtomicFile::write(dir / "raced.png", "second", options);
    ASSERT_TRUE(raced);
    EXPECT_EQ(raced->code, std::errc::file_exists);
    EXPECT_EQ(fileText(dir / "raced.png"), "first");

    // Otherwise the hook would write raced.png again during the next call.
    options.afterStep = {};
    const mode_t old = ::umask(022);
    EXPECT_FALSE(AtomicFile::write(dir / "new.png", "made", options));
    ::umask(old);
    EXPECT_EQ(fileText(dir / "new.png"), "made");
    EXPECT_EQ(modeOf(dir / "new.png"), 0644u);
    // The five are taken.png, dangling.png, folder.png, raced.png and new.png.
    EXPECT_EQ(entries(dir.path()), 5u) << "no temporary file is left";
}
