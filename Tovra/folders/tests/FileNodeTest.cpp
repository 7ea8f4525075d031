// FileNodeTest.cpp - listing folders of the tree: nodes kept across renames and replacements,
// the filter, the three sorts, hidden items, and the remembered subfolder answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "folders/FileNode.hpp"
#include "folders/NameOrder.hpp"
#include "folders/tests/FoldersTestSupport.hpp"
#include "testing/ChildProcess.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

namespace {

// Sets the modification time of `path` to `seconds` after the epoch.
void setModified(const fs::path& path, time_t seconds) {
    // The array holds the access time and then the modification time. With the no-follow flag, a
    // link would be stamped itself and not its target.
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Replaces the file by a new one of the same name, as programs that save atomically do.
void replace(const fs::path& file, const std::string& text) {
    // The new file exists beside the old one before the rename, so the two have different
    // identities although the name stays the same.
    writeFile(file.string() + ".new", text);
    fs::rename(file.string() + ".new", file);
}

}  // namespace

TEST(FileNode, RelistingKeepsNodesOfRenamedReplacedAndMovedItems) {
    SidebarHarness h;
    const auto& dir = h.files;
    dir.write("a.md", "a");
    dir.write("b.md", "b");
    dir.write("c.md", "a file that becomes a folder");
    dir.write("F/inner/x.md", "x");
    FileNode root(dir.path(), true);
    root.load(h.context());
    const auto a = child(root, "a.md"), b = child(root, "b.md"), c = child(root, "c.md"), f = child(root, "F");
    ASSERT_TRUE(a && b && c && f);
    // F and inner are listed before the rename, because only nodes that already exist can show
    // that their paths follow.
    f->load(h.context());
    const auto inner = child(*f, "inner");
    inner->load(h.context());
    const auto x = child(*inner, "x.md");
    const auto oldB = b->fileId();

    // All changes happen before a single reload, so each node has to be matched from what is on
    // disk afterwards: by identity for renamed items, by name for the replaced file.
    fs::rename(dir / "a.md", dir / "renamed.md");
    replace(dir / "b.md", "new b");
    fs::remove(dir / "c.md");
    fs::create_directory(dir / "c.md");
    fs::rename(dir / "F", dir / "G");
    root.load(h.context());

    // Folders come before files, so c.md, now a folder, moves to the front.
    EXPECT_EQ(names(root), (std::vector<std::string>{"c.md", "G", "b.md", "renamed.md"}));
    EXPECT_EQ(child(root, "renamed.md"), a) << "a renamed file keeps its node";
    EXPECT_EQ(a->path(), dir / "renamed.md");
    EXPECT_EQ(child(root, "b.md"), b) << "a replaced file keeps its node";
    EXPECT_NE(b->fileId(), oldB) << "and takes the new file's identity";
    // The name matches but the kind does not, and a file's node must not be reused for a folder.
    EXPECT_NE(child(root, "c.md"), c) << "a folder in place of a file is a new node";
    EXPECT_TRUE(child(root, "c.md")->isDirectory());
    EXPECT_EQ(child(root, "G"), f) << "a renamed folder keeps its node";
    EXPECT_EQ(child(*f, "inner"), inner);
    EXPECT_EQ(inner->path(), dir / "G" / "inner") << "listed descendants follow the folder";
    EXPECT_EQ(x->path(), dir / "G" / "inner" / "x.md");
}

TEST(FileNode, SortsAndFiltersAsTheSettingsSay) {
    SidebarHarness h;
    const auto& dir = h.files;
    // Created in this order, so birth times rise from "old.md" to "Note 10.md".
    for (const char* name : {"old.md", "note 1.md", "Note 2.md", "Note 10.md"}) {
        dir.write(name, name);
        ::usleep(20000);  // file systems stamp times in steps of a few milliseconds
    }
    dir.mkdir("zeta");
    dir.mkdir("Alpha");
    dir.mkdir(".hidden folder");
    dir.write(".hidden.md");
    dir.write("picture.png");
    dir.write("made.png");
    dir.symlink("zeta", "link to zeta");
    // The default filter leaves out PNG files, so made.png is listed because of this entry while
    // picture.png is not.
    h.made.add(dir / "made.png");
    // These dates run against the order of creation, so the modified and created sorts cannot pass
    // for each other. Note 2 and note 1 share 2000, which leaves their order to the name.
    setModified(dir / "old.md", 3000);
    setModified(dir / "Note 10.md", 1000);
    setModified(dir / "Note 2.md", 2000);
    setModified(dir / "note 1.md", 2000);
    setModified(dir / "made.png", 500);

    struct Case {
        const char* name;
        nlohmann::json settings;
        std::vector<std::string> want;
    };
    // The link to a folder shows up only under "all", where it is sorted among the files: "link to
    // zeta" comes after the folders and before made.png. The custom pattern is written with
    // spaces, capitals and a trailing comma, yet it matches both PNG files and brings in nothing
    // else.
    const Case cases[] = {
        {"by name when unset, numbers by value, links are not folders",
         {},
         {"Alpha", "zeta", "made.png", "note 1.md", "Note 2.md", "Note 10.md", "old.md"}},
        {"modified: newest first, equal dates by name",
         {{"fileSort", "modified"}},
         {"Alpha", "zeta", "old.md", "note 1.md", "Note 2.md", "Note 10.md", "made.png"}},
        {"created: newest first",
         {{"fileSort", "created"}},
         {"Alpha", "zeta", "made.png", "Note 10.md", "Note 2.md", "note 1.md", "old.md"}},
        {"hidden items shown",
         {{"showHiddenFiles", true}},
         {".hidden folder", "Alpha", "zeta", ".hidden.md", "made.png", "note 1.md", "Note 2.md", "Note 10.md",
          "old.md"}},
        {"all files", {{"treeFilter", "all"}}, {"Alpha", "zeta", "link to zeta", "made.png", "note 1.md", "Note 2.md",
                                                 "Note 10.md", "old.md", "picture.png"}},
        {"custom patterns", {{"treeFilter", "custom"}, {"treeFilterPatterns", " *.PNG , "}},
         {"Alpha", "zeta", "made.png", "picture.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The defaults outlive a case, so the four keys are reset first; otherwise one case's
        // filter would carry over into the next.
        h.defaults.setMany(storedValues({{"fileSort", nullptr}, {"showHiddenFiles", nullptr}, {"treeFilter", nullptr},
                                         {"treeFilterPatterns", nullptr}}));
        // Empty braces make a null JSON value, which is turned into an object without keys.
        h.defaults.setMany(storedValues(c.settings.is_null() ? nlohmann::json::object() : c.settings));
        // A new root for each case, so no nodes or order remain from the previous listing.
        FileNode root(dir.path(), true);
        root.load(h.context());
        EXPECT_EQ(names(root), c.want);
    }
}

// An item without a birth time: a file of /proc mounted over an entry, in a child process with
// mounts of its own.
TEST(FileNode, ItemsWithoutADateSortAfterDatedOnes) {
    SidebarHarness h;
    const auto& dir = h.files;
    dir.write("a.md");
    dir.write("undated.md");
    dir.write("z.md");
    const int status = inChild([&] {
        // The new namespace and the private, recursive remount keep the bind mount from spreading
        // to the rest of the system. Where any of these calls is refused, 77 tells the parent to
        // skip the test.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("/proc/version", (dir / "undated.md").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return 77;
        h.defaults.set("fileSort", "created");
        FileNode root(dir.path(), true);
        root.load(h.context());
        // undated.md was written between the other two, so its last place comes from the missing
        // date and not from its age.
        return names(root) == std::vector<std::string>{"z.md", "a.md", "undated.md"} ? 0 : 1;
    });
    if (status == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0);
}

TEST(FileNode, UnreadableFolderListsEmptyUntilItIsReadable) {
    SidebarHarness h;
    h.files.write("locked/note.md");
    ::chmod(h.files.path().c_str(), 0755);
    ::chmod((h.files / "locked").c_str(), 0700);
    const int status = asUnprivileged([&] {
        FileNode folder(h.files / "locked", true);
        folder.load(h.context());
        // The list must be present and empty: a folder that cannot be read counts as listed,
        // without children and without subfolders.
        return folder.children() && folder.children()->empty() && !folder.holdsFolders(h.context()) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    ::chmod((h.files / "locked").c_str(), 0755);
    // The same folder is listed by a new node once others may read it, and the note appears.
    EXPECT_EQ(asUnprivileged([&] {
                  FileNode folder(h.files / "locked", true);
                  folder.load(h.context());
                  return names(folder) == std::vector<std::string>{"note.md"} ? 0 : 1;
              }),
              0);
}

TEST(FileNode, SubfolderAnswerIsRememberedUntilForgotten) {
    SidebarHarness h;
    const auto& dir = h.files;
    dir.mkdir("a/.hidden");
    dir.mkdir("b");
    FileNode root(dir.path(), true);
    root.load(h.context());
    const auto a = child(root, "a"), b = child(root, "b");
    EXPECT_FALSE(a->holdsFolders(h.context())) << "hidden folders do not count";
    EXPECT_FALSE(b->holdsFolders(h.context()));
    // Asking for subfolders must not list the folder as a side effect, so neither a nor b counts
    // as loaded.
    EXPECT_TRUE(root.loadedDescendants().empty()) << "no folder below the root was listed";

    dir.mkdir("a/sub");
    dir.mkdir("b/sub");
    EXPECT_FALSE(a->holdsFolders(h.context())) << "the answer is remembered";
    // A set clears the remembered answer of the folders it names; std::nullopt, used below, clears
    // it for all of them.
    root.forgetFolders(std::set<fs::path>{dir / "b"});
    EXPECT_FALSE(a->holdsFolders(h.context())) << "only named folders forget";
    EXPECT_TRUE(b->holdsFolders(h.context()));
    root.forgetFolders(std::nullopt);
    EXPECT_TRUE(a->holdsFolders(h.context()));

    a->load(h.context());
    child(*a, "sub")->load(h.context());
    // The root itself is left out, and a parent comes before its child.
    const auto loaded = root.loadedDescendants();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0], a);
    EXPECT_EQ(loaded[1], child(*a, "sub"));
}

TEST(NameOrder, ComparesAsFileManagersDo) {
    const NameOrder order;
    // Digits compare by value, 2 before 10; as plain text "Note 10" would come first because 1
    // sorts before 2.
    EXPECT_LT(order.compare("Note 2", "Note 10"), 0);
    EXPECT_LT(order.compare("apple", "Banana"), 0) << "case is ignored";
    // Case is ignored only until nothing else differs; then it decides, so both names keep a fixed
    // order.
    EXPECT_NE(order.compare("a", "A"), 0) << "different names never compare equal";
    // Neither byte can occur in UTF-8. If both were read as the same replacement character, the
    // two names would compare equal.
    EXPECT_NE(order.compare("\xff", "\xfe"), 0) << "names that are not UTF-8 are ordered too";
}
