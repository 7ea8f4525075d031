// FolderWalkTest.cpp - the folder walk on real trees: links never entered, the budget, folders
// that cannot be read, and no descriptor left open however the walk ends.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "platform/FolderWalk.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/TempDir.hpp"

using namespace tovra;
using tovra::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::size_t openDescriptors() {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// a.md, b/c.md, b/d/e.md, B.md, and links to a folder and to a file.
struct Tree {
    TempDir dir;
    UniqueFd fd;
    Tree() {
        dir.write("a.md");
        dir.write("B.md");
        dir.write("b/c.md");
        dir.write("b/d/e.md");
        dir.symlink(dir.path() / "b", "linked");
        dir.symlink("a.md", "b/to-a.md");
        fd.reset(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    std::string root() const { return dir.path().string(); }
};

// Names below the root of what was visited, asking to enter every entry whatever its type.
struct Visits {
    std::vector<std::string> seen;
    std::vector<std::pair<std::string, int>> unreadable;
    FolderWalk walk;
    explicit Visits(const std::string& root, std::size_t budget = std::numeric_limits<std::size_t>::max()) {
        walk.budget = budget;
        walk.visit = [this, root](const FolderWalk::Place& at) {
            seen.push_back(at.path().substr(root.size() + 1));
            return WalkStep::enter;
        };
        walk.unreadable = [this, root](const std::string& path, int error) {
            unreadable.emplace_back(path.substr(root.size() + 1), error);
        };
    }
};

}  // namespace

TEST(FolderWalk, DepthFirstInByteOrderWithoutEnteringALink) {
    Tree tree;
    Visits visits(tree.root());
    EXPECT_EQ(visits.walk.run(tree.fd.get(), tree.root()), FolderWalk::End::done);
    const std::vector<std::string> order{"B.md", "a.md", "b", "b/c.md", "b/d", "b/d/e.md", "b/to-a.md", "linked"};
    EXPECT_EQ(visits.seen, order);
    // Asked to enter a file or a link, the walk refuses: nothing below "linked" is visited. (The
    // kernel calls a link opened as a folder without following it no folder.)
    const std::vector<std::pair<std::string, int>> refused{
        {"B.md", ENOTDIR}, {"a.md", ENOTDIR},      {"b/c.md", ENOTDIR},
        {"b/d/e.md", ENOTDIR}, {"b/to-a.md", ENOTDIR}, {"linked", ENOTDIR}};
    EXPECT_EQ(visits.unreadable, refused);
}

TEST(FolderWalk, StopsAtTheBudgetOrWhenTheVisitorSays) {
    Tree tree;
    struct Case {
        const char* name;
        std::size_t budget;
        std::size_t visited;
        FolderWalk::End end;
    };
    const Case cases[] = {
        {"nothing", 0, 0, FolderWalk::End::budget},
        {"inside a folder", 4, 4, FolderWalk::End::budget},
        {"the last entry", 8, 8, FolderWalk::End::done},
        {"more than there is", 100, 8, FolderWalk::End::done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Visits visits(tree.root(), c.budget);
        EXPECT_EQ(visits.walk.run(tree.fd.get(), tree.root()), c.end);
        EXPECT_EQ(visits.seen.size(), c.visited);
    }

    Visits visits(tree.root());
    visits.walk.visit = [&](const FolderWalk::Place& at) {
        visits.seen.push_back(at.entry.name);
        return at.entry.name == "c.md" ? WalkStep::stop : WalkStep::enter;
    };
    EXPECT_EQ(visits.walk.run(tree.fd.get(), tree.root()), FolderWalk::End::stopped);
    EXPECT_EQ(visits.seen, (std::vector<std::string>{"B.md", "a.md", "b", "c.md"}));
}

TEST(FolderWalk, ReportsAFolderItCannotReadAndWalksOn) {
    Tree tree;
    ::chmod(tree.dir.path().c_str(), 0755);
    ::chmod((tree.dir / "b").c_str(), 0755);
    ::chmod((tree.dir / "b/d").c_str(), 0);
    // Root reads any folder: the refusal is shown as an ordinary user.
    EXPECT_EQ(test::asUnprivileged([&] {
                  const UniqueFd fd(::open(tree.dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                  Visits visits(tree.root());
                  visits.walk.visit = [&](const FolderWalk::Place& at) {
                      visits.seen.push_back(at.path().substr(tree.root().size() + 1));
                      return at.entry.type == DT_DIR ? WalkStep::enter : WalkStep::next;
                  };
                  if (visits.walk.run(fd.get(), tree.root()) != FolderWalk::End::done) return 1;
                  if (visits.unreadable != std::vector<std::pair<std::string, int>>{{"b/d", EACCES}}) return 2;
                  const std::vector<std::string> order{"B.md", "a.md", "b", "b/c.md", "b/d", "b/to-a.md", "linked"};
                  return visits.seen == order ? 0 : 3;
              }),
              0);
    ::chmod((tree.dir / "b/d").c_str(), 0700);

    // A root that opens but cannot be listed is reported too.
    const UniqueFd file(::open((tree.dir / "a.md").c_str(), O_RDONLY | O_CLOEXEC));
    Visits visits(tree.root());
    EXPECT_EQ(visits.walk.run(file.get(), (tree.dir / "a.md").string()), FolderWalk::End::done);
    EXPECT_TRUE(visits.seen.empty());
    EXPECT_EQ(visits.unreadable, (std::vector<std::pair<std::string, int>>{{"a.md", ENOTDIR}}));
}

TEST(FolderWalk, LeavesNoDescriptorOpenHoweverItEnds) {
    Tree tree;
    const auto before = openDescriptors();
    for (const std::size_t budget : {std::size_t{3}, std::numeric_limits<std::size_t>::max()}) {
        Visits visits(tree.root(), budget);
        visits.walk.run(tree.fd.get(), tree.root());
    }
    // A visitor that throws deep in the tree, as a cancelled walk does.
    FolderWalk throwing;
    throwing.visit = [](const FolderWalk::Place& at) {
        if (at.entry.name == "e.md") throw std::runtime_error("cancelled");
        return WalkStep::enter;
    };
    EXPECT_THROW(throwing.run(tree.fd.get(), tree.root()), std::runtime_error);
    for (int i = 0; i < 3; ++i) (void)readFolder(tree.fd.get());
    EXPECT_EQ(openDescriptors(), before);
}

TEST(FolderWalk, ReadFolderKeepsTheCallersDescriptor) {
    Tree tree;
    int error = -1;
    const auto entries = readFolder(tree.fd.get(), &error);
    EXPECT_EQ(error, 0);
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B.md", "a.md", "b", "linked"}));
    EXPECT_EQ(entries[2].type == DT_DIR || entries[2].type == DT_UNKNOWN, true);
    // Read again from the same descriptor: the first read neither closed it nor used it up, and
    // a stream that takes the descriptor over reads the whole folder too.
    EXPECT_EQ(readFolder(tree.fd.get()).size(), 4u);
    FolderStream owner(std::move(tree.fd));
    std::size_t count = 0;
    while (owner.next()) ++count;
    EXPECT_EQ(count, 4u);

    const UniqueFd file(::open((tree.dir / "a.md").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(readFolder(file.get(), &error).empty());
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_TRUE(readFolder(-1, &error).empty());
    EXPECT_EQ(error, EBADF);
}
