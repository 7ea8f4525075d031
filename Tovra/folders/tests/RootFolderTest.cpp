// RootFolderTest.cpp - choosing the root, finding it again after a rename, the unavailable
// states, the root following the document, revealing the document, folder identity and
// bookmarks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "folders/Bookmark.hpp"
#include "folders/FolderWatcher.hpp"
#include "folders/Paths.hpp"
#include "folders/ProjectConfiguration.hpp"
#include "folders/RootFolder.hpp"
#include "folders/tests/FoldersTestSupport.hpp"
#include "storage/Trash.hpp"
#include "testing/ChildProcess.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

namespace {

// A window's sidebar root over the fake view, with its hooks noted.
struct Window {
    // The hooks are positional, and the empty one is the fourth. Each captures `this` and reads
    // its member when called, so a test can change `document` or `listView` after construction and
    // the root sees the new value.
    explicit Window(SidebarHarness& h)
        : root({h.defaults, h.made, h.queue, h.scheduler, *h.walkQueue, h.budget}, port,
               {[this] { return document; }, [this] { return listView; }, [this] { ++treeReloads; }, nullptr,
                [this] { ++filesChanged; }, [this] { ++invalidations; },
                [this](const std::optional<fs::path>& path) { notesRevealed = path; }}) {
        // The root needs the port to be built and the port needs the root to list rows, so the
        // second half of the circle is closed here, once both exist.
        port.root = [this] { return root.root(); };
    }

    FakeTreePort port;
    std::optional<fs::path> document;
    bool listView = false;
    int treeReloads = 0;
    int filesChanged = 0;
    int invalidations = 0;
    std::optional<fs::path> notesRevealed;
    // Declared last, so it is built after the port, flags and counters that its hooks use and is
    // destroyed before them.
    RootFolder root;
};

}  // namespace

// The folder is renamed on disk without telling the window. Path, listing and identity are then
// checked both in the window that was open and in one restored from old data.
TEST(RootFolder, RenamedRootIsFollowedThroughItsBookmark) {
    SidebarHarness h;
    h.files.write("Notes/a.md");
    Window first(h);
    first.root.setExplicitRoot(true);
    first.root.setRoot(h.files / "Notes", true);
    ASSERT_TRUE(first.root.root());
    // Both values are taken before the rename, so the second window below is given data from the
    // time when the folder was still called Notes.
    const auto bookmark = first.root.rootBookmark();
    const auto identity = first.root.rootIdentity();
    ASSERT_TRUE(bookmark && identity);

    fs::rename(h.files / "Notes", h.files / "Renamed");

    // The application becomes active again.
    first.root.refreshRoot();
    EXPECT_EQ(first.root.selectedFolder(), h.files / "Renamed");
    EXPECT_EQ(first.root.root()->path(), h.files / "Renamed");
    EXPECT_EQ(names(*first.root.root()), (std::vector<std::string>{"a.md"}));
    EXPECT_EQ(first.root.rootIdentity(), identity);
    // The counter is not reset on the way, so the choice of the root and the refresh together may
    // add up to one invalidation only.
    EXPECT_EQ(first.invalidations, 1) << "the window remembers the new place";

    // A window restored with the old path and the saved bookmark follows as well.
    Window restored(h);
    restored.root.restore(h.files / "Notes", bookmark, identity);
    // Nothing in this window set the explicit flag; `restore` itself turns it on.
    EXPECT_TRUE(restored.root.explicitRoot());
    EXPECT_EQ(restored.root.selectedFolder(), h.files / "Renamed");
    ASSERT_TRUE(restored.root.root());
    EXPECT_EQ(restored.root.root()->path(), h.files / "Renamed");
}

// Covers two ways to lose a root: the chosen folder is replaced under the window, or the path
// given is unusable from the start. In both the tree goes away while the choice remains.
TEST(RootFolder, ChosenFolderThatIsGoneOrUnusableShowsAsUnavailable) {
    SidebarHarness h;
    h.files.mkdir("Recreated");
    h.files.write("not a folder.md");
    const auto homeTrash = Trash::homeTrash() / "files" / "Trashed";
    // The folder has to exist, or its case would pass merely because the path is missing.
    fs::create_directories(homeTrash);
    h.files.mkdir("volume/.Trash-0/files/Old");
    h.files.mkdir("target");
    h.files.symlink("target", "link");

    Window w(h);
    w.root.setRoot(h.files / "Recreated", false);
    ASSERT_TRUE(w.root.root());
    fs::remove(h.files / "Recreated");
    // The path names a directory again before the refresh, so a check for existence would accept
    // it. Only the identity tells this folder from the chosen one.
    fs::create_directory(h.files / "Recreated");
    w.root.refreshRoot();
    EXPECT_FALSE(w.root.root()) << "another folder of the same name is not taken";
    EXPECT_EQ(w.root.selectedFolder(), h.files / "Recreated") << "the folder stays chosen";

    struct Case {
        const char* name;
        fs::path folder;
        bool available;
    };
    const Case cases[] = {
        {"in the home Trash", homeTrash, false},
        {"in a volume's Trash", h.files / "volume/.Trash-0/files/Old", false},
        {"a file", h.files / "not a folder.md", false},
        {"missing", h.files / "missing", false},
        {"a link to a folder", h.files / "link", true},
    };
    // One window goes through all the cases in turn, so the link at the end also shows that a
    // usable folder brings a tree back after four unavailable ones.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.root.setRoot(c.folder, false);
        EXPECT_EQ(w.root.root() != nullptr, c.available);
        // The choice is kept as given: for the link it is the link's own path and not that of
        // `target`.
        EXPECT_EQ(w.root.selectedFolder(), c.folder);
    }
}

// Mode 0700 shuts out other users but not root, so the checks run through `asUnprivileged`. The
// parent folder is opened to 0755 first, since otherwise `open` could not be reached either and
// would fail for the wrong reason.
TEST(RootFolder, UnreadableFolderIsUnavailable) {
    SidebarHarness h;
    h.files.mkdir("locked");
    h.files.mkdir("open");
    ::chmod(h.files.path().c_str(), 0755);
    ::chmod((h.files / "locked").c_str(), 0700);
    // The body reports by number: 1 means the locked folder counted as available, 2 that the open
    // one did not, 3 that the window had a tree or lost its choice, and 0 that all held.
    const int status = asUnprivileged([&] {
        if (ProjectConfiguration::available(h.files / "locked")) return 1;
        if (!ProjectConfiguration::available(h.files / "open")) return 2;
        Window w(h);
        w.root.setRoot(h.files / "locked", true);
        return w.root.root() == nullptr && w.root.selectedFolder() ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
}

TEST(RootFolder, ChoosingTheShownFolderAgainKeepsItsTree) {
    SidebarHarness h;
    h.files.mkdir("Notes");
    Window w(h);
    // The trailing slash is dropped from the node's path, which is what lets the later spellings
    // be recognised as the same folder.
    w.root.setRoot(h.files / "Notes/", false);
    const auto node = w.root.root();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->path(), h.files / "Notes");
    EXPECT_EQ(w.treeReloads, 1);
    // `Notes/../Notes` reduces to `Notes`, so neither this call nor the next may build a new tree.
    // The reload count stays at the 1 of the first call.
    w.root.setRoot(h.files / "Notes/../Notes", false);
    w.root.setRoot(h.files / "Notes", true);
    // Compares pointers: an equal but newly built node would fail, as it would have lost the
    // children already loaded.
    EXPECT_EQ(w.root.root(), node);
    EXPECT_EQ(w.treeReloads, 1);
    EXPECT_TRUE(w.root.rootBookmark());

    // Clearing the root has to drop everything that hangs on it: tree, choice, bookmark and
    // watcher.
    w.root.setRoot(std::nullopt, false);
    EXPECT_FALSE(w.root.root());
    EXPECT_FALSE(w.root.selectedFolder());
    EXPECT_FALSE(w.root.rootBookmark());
    EXPECT_FALSE(w.root.watcher());
}

// Runs the same window first with a derived root and then with an explicit one, changing the
// document each time.
TEST(RootFolder, RootFollowsTheDocumentUnlessChosenExplicitly) {
    SidebarHarness h;
    h.files.write("Notes/a.md");
    h.files.write("Notes2/b.md");
    Window w(h);
    w.document = h.files / "Notes/a.md";
    // No root was chosen, so the document's parent folder becomes it: `Notes/a.md` gives `Notes`.
    w.root.documentChanged();
    ASSERT_TRUE(w.root.root());
    EXPECT_EQ(w.root.root()->path(), h.files / "Notes");

    // "Notes2" only begins like the root: the document is outside it.
    w.document = h.files / "Notes2/b.md";
    w.root.documentChanged();
    EXPECT_EQ(w.root.root()->path(), h.files / "Notes2") << "a derived root follows";

    w.root.setExplicitRoot(true);
    w.root.setRoot(h.files / "Notes", true);
    // A row is selected by hand so that its clearing can be seen. The document is still
    // `Notes2/b.md`, which has no row under `Notes`.
    w.port.selected = 1;
    w.root.documentChanged();
    EXPECT_EQ(w.root.root()->path(), h.files / "Notes") << "an explicit root stays";
    EXPECT_FALSE(w.port.selected) << "the tree selects nothing";
    // The notes hook is given the document even though it lies outside the explicit root.
    EXPECT_EQ(w.notesRevealed, h.files / "Notes2/b.md");

    w.document.reset();  // untitled, or between documents
    w.root.documentChanged();
    EXPECT_EQ(w.root.root()->path(), h.files / "Notes");
}

// Follows one window through a plain reveal, one that may expand, one for a file that does not
// exist yet, and the two cases in which the selection is left alone.
TEST(RootFolder, RevealExpandsTheWayToTheDocumentAndSelectsIt) {
    SidebarHarness h;
    h.files.write("Notes/a/b/doc.md");
    h.files.write("Notes/a/other.md");
    Window w(h);
    w.root.setRoot(h.files / "Notes", true);
    w.document = h.files / "Notes/a/b/doc.md";
    w.root.revealDocument(false);
    EXPECT_TRUE(w.port.log.empty()) << "nothing expands unless asked";
    EXPECT_FALSE(w.port.selected) << "the row is hidden in a collapsed folder";

    w.root.revealDocument(true);
    // The outer folder comes first, because the row of `b` exists only once `a` is open.
    EXPECT_EQ(w.port.log, (std::vector<std::string>{"expand a", "expand b"}));
    const auto rows = w.port.rows();
    ASSERT_TRUE(w.port.selected);
    EXPECT_EQ(rows[*w.port.selected]->path(), h.files / "Notes/a/b/doc.md");
    EXPECT_EQ(w.port.scrolled, w.port.selected);
    EXPECT_FALSE(w.root.revealPending());

    // A document not listed yet is revealed, expanded, on the next reveal even without asking.
    w.document = h.files / "Notes/a/new/later.md";
    // `a/new` is not on disk yet, so the way to the document ends early and the request stays
    // pending.
    w.root.revealDocument(true);
    EXPECT_TRUE(w.root.revealPending());
    h.files.write("Notes/a/new/later.md");
    // Lists `a` again by hand so that `new` gets a node; the test does not wait for a folder
    // event.
    child(*w.root.root(), "a")->load(w.root.treeContext());
    // Drops what the unfinished attempt logged, so the next check sees only the expansions of the
    // second reveal.
    w.port.log.clear();
    w.root.revealDocument(false);
    EXPECT_EQ(w.port.log, (std::vector<std::string>{"expand a", "expand new"}));
    EXPECT_FALSE(w.root.revealPending());

    // A tagged file's row chosen for the document stays selected; the list view leaves the tree.
    w.port.tagged = h.files / "Notes/a/new/later.md";
    // The tree has far fewer rows than 42, so if the reveal selected the document's real row the
    // number would change.
    w.port.selected = 42;
    w.root.revealDocument(true);
    EXPECT_EQ(w.port.selected, 42u);
    // With the tagged row gone, only the list view can be the reason why the second reveal leaves
    // the selection alone.
    w.port.tagged.reset();
    w.listView = true;
    w.root.revealDocument(true);
    EXPECT_EQ(w.port.selected, 42u);
}

TEST(RootFolder, EventBatchForgetsFolderAnswersAndReportsChange) {
    SidebarHarness h;
    h.files.mkdir("Notes/sub");
    Window w(h);
    w.root.setRoot(h.files / "Notes", true);
    ASSERT_TRUE(w.root.watcher() && w.root.watcher()->watching());
    const auto sub = child(*w.root.root(), "sub");
    // Asked before the change on purpose: a "no" remembered from here would be wrong once `inner`
    // exists.
    EXPECT_FALSE(sub->holdsFolders(w.root.treeContext()));
    // The watcher's first walk has to be over, so that `inner` is created under a finished watch
    // and arrives as an event.
    ASSERT_TRUE(h.pumpUntil([&] { return !w.root.watcher()->walking(); }));

    fs::create_directory(h.files / "Notes/sub/inner");
    h.settle();
    // Events are held back and delivered as a batch, so the harness clock must pass the latency
    // before the single change is reported.
    h.advance(kFolderEventLatency);
    EXPECT_EQ(w.filesChanged, 1);
    // Asks the same node as before, so the answer can only change if the batch made it forget the
    // old one.
    EXPECT_TRUE(sub->holdsFolders(w.root.treeContext())) << "the batch named the folder";
}

TEST(Paths, InsideMeansBelowTheFolderAndItsSlash) {
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    // `/a/bc` shares its first characters with `/a/b` without being inside it, a folder is not
    // inside itself, and `/` must work although it already ends in a slash.
    const Case cases[] = {
        {"/a/b/c.md", "/a/b", true}, {"/a/bc/c.md", "/a/b", false}, {"/a/b", "/a/b", false},
        {"/a/b/c.md", "/a/b/", true}, {"/a", "/", true},            {"/", "/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    // `.` goes, `b/..` cancels out and the last slash is dropped, which leaves `/a/c`. The lone
    // `/` keeps its slash.
    EXPECT_EQ(standardized("/a/./b/../c/"), fs::path("/a/c"));
    EXPECT_EQ(standardized("/"), fs::path("/"));
    // The part below the moved folder, `c.md`, is carried over to `/x`. A path that only begins
    // with the same letters gives nothing.
    EXPECT_EQ(followMove("/a/b/c.md", "/a/b", "/x"), fs::path("/x/c.md"));
    EXPECT_EQ(followMove("/a/bc", "/a/b", "/x"), std::nullopt);
}

TEST(FolderIdentity, SurvivesAMoveButNotARecreation) {
    SidebarHarness h;
    const auto folder = h.files.mkdir("Notes");
    const auto identity = ProjectConfiguration::identity(folder);
    ASSERT_TRUE(identity);
    struct ::stat st {};
    ::stat(folder.c_str(), &st);
    // `rfind` with position 0 tests for a prefix. The last colon shows that a third part follows,
    // whose content is left open here.
    EXPECT_EQ(identity->rfind(std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":", 0), 0u)
        << "no volume UUID here: the device number leads, then the inode";

    h.files.symlink("Notes", "link");
    EXPECT_EQ(ProjectConfiguration::identity(h.files / "link"), identity) << "a link has its target's identity";
    fs::rename(folder, h.files / "Moved");
    EXPECT_EQ(ProjectConfiguration::identity(h.files / "Moved"), identity);
    fs::remove(h.files / "Moved");
    // A file system may give the freed inode number to the new folder, so device and inode alone
    // could match. The part after them has to make the difference.
    fs::create_directory(h.files / "Moved");
    EXPECT_NE(ProjectConfiguration::identity(h.files / "Moved"), identity);
    EXPECT_FALSE(ProjectConfiguration::identity(h.files / "missing"));
}

TEST(FolderIdentity, VolumeUuidLeadsWhenTheVolumeHasOne) {
    SidebarHarness h;
    const auto folder = h.files.mkdir("Notes");
    struct ::stat st {};
    ::stat(folder.c_str(), &st);
    const auto uuids = h.files.mkdir("by-uuid");
    const auto device = h.files / "device";
    // Making a block device node takes a privilege, so the test is skipped without it. The node
    // carries the folder's own device number, which ties the link made next to the folder's
    // volume.
    if (::mknod(device.c_str(), S_IFBLK | 0600, st.st_dev) != 0) GTEST_SKIP() << "cannot make a device node here";
    // The link's name is the UUID and its target the device, the layout Linux uses for its by-uuid
    // folder.
    fs::create_symlink(device, uuids / "0f1e2d3c-aaaa-bbbb");
    const auto identity = ProjectConfiguration::identity(folder, uuids);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->rfind("0f1e2d3c-aaaa-bbbb:" + std::to_string(st.st_ino) + ":", 0), 0u) << *identity;
}

// The bookmark is made once and never renewed, so each search below starts from the first path,
// `Projects/Notes`, however often the folder has moved since.
TEST(Bookmark, FindsTheItemRenamedOrMovedNearby) {
    SidebarHarness h;
    h.files.mkdir("Projects/Notes");
    const auto bookmark = Bookmark::make(h.files / "Projects/Notes");
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(Bookmark::resolve(*bookmark), h.files / "Projects/Notes");

    fs::rename(h.files / "Projects/Notes", h.files / "Projects/Renamed");
    EXPECT_EQ(Bookmark::resolve(*bookmark), h.files / "Projects/Renamed");
    h.files.mkdir("Projects/Archive");
    fs::rename(h.files / "Projects/Renamed", h.files / "Projects/Archive/Notes");
    EXPECT_EQ(Bookmark::resolve(*bookmark), h.files / "Projects/Archive/Notes") << "one level down is searched";
    fs::rename(h.files / "Projects/Archive/Notes", h.files / "Far away");
    EXPECT_FALSE(Bookmark::resolve(*bookmark)) << "moves farther away are not followed";
    // This is another folder at the bookmarked path, and it is returned all the same. A resolved
    // path is therefore no proof of being the same folder, which is why `restore` takes an
    // identity too.
    fs::create_directory(h.files / "Projects/Notes");
    EXPECT_EQ(Bookmark::resolve(*bookmark), h.files / "Projects/Notes") << "the caller checks the identity";

    // A lone 0xE9 byte is allowed in a Linux file name but is not valid UTF-8, which JSON text
    // requires. The name has to be encoded and still come back byte for byte.
    const std::string notUtf8 = "caf\xe9";
    h.files.mkdir(notUtf8);
    const auto raw = Bookmark::make(h.files / notUtf8);
    ASSERT_TRUE(raw);
    EXPECT_TRUE(nlohmann::json::accept(*raw)) << "the text is valid JSON";
    EXPECT_EQ(Bookmark::resolve(*raw), h.files / notUtf8);
    // Valid JSON of the wrong shape has to end as no result, like text that is not JSON at all.
    EXPECT_FALSE(Bookmark::resolve("{\"path\": 3}"));
    EXPECT_FALSE(Bookmark::resolve("not json"));
}
