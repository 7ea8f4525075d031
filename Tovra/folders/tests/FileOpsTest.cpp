// FileOpsTest.cpp - free names, duplicates, moves that never overwrite, undo and redo of renames
// and trashing, open documents following moves, and the idle gate while links are rewritten.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "document/MarkdownDocument.hpp"
#include "folders/FileOps.hpp"
#include "folders/FileOpsError.hpp"
#include "folders/OffMain.hpp"
#include "folders/WikiRename.hpp"
#include "folders/tests/FoldersTestSupport.hpp"
#include "storage/Trash.hpp"
#include "testing/DocumentFixtures.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

namespace {

// The link service as a test drives it: queuing a move makes it busy, as the real one does
// until its work has run.
class FakeLinks final : public WikiRename {
public:
    // Tests set the flag directly, so they decide exactly when the gate is shut.
    bool busy() const override { return busy_; }
    // The work runs at once even while `busy_` is set, so no test has to wait for idle links.
    void whenIdle(std::function<void()> work) override { work(); }
    void update(const fs::path& from, const fs::path& to, const fs::path& root, bool) override {
        updates.push_back(from.filename().string() + " > " + to.filename().string() + " in " +
                          root.filename().string());
        // Nothing in this class clears the flag again, so a test that turns on `busyAfterUpdate`
        // has to reset `busy_` itself before it starts a new operation.
        if (busyAfterUpdate) busy_ = true;
    }

    bool busy_ = false;
    bool busyAfterUpdate = false;
    std::vector<std::string> updates;
};

// Binds a FileOps to the fake links and the harness queue. The two callbacks capture `this`, so an
// Ops must stay where it was built. The first one returns the current `documents` whenever it is
// called, which lets a test fill that list after construction; the second collects the text of
// errors that are shown instead of thrown. `links` is declared before `ops` because it is handed
// to its constructor.
struct Ops {
    explicit Ops(SidebarHarness& h)
        : ops(links, h.queue,
              {[this] { return documents; }, [this](const std::exception& e) { presented.push_back(e.what()); }}) {}

    FakeLinks links;
    std::vector<std::shared_ptr<MarkdownDocument>> documents;
    std::vector<std::string> presented;
    FileOps ops;
};

// What `trash-list`, the freedesktop.org Trash's own lister, shows of this test's Trash.
std::optional<std::string> trashList() {
    gchar* out = nullptr;
    gint status = 0;
    const char* argv[] = {"trash-list", nullptr};
    // Null for the working directory and the environment makes the child inherit both from the
    // test process. An empty optional means the program could not be started, which callers must
    // tell apart from an empty listing.
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                      nullptr, &status, nullptr))
        return std::nullopt;
    std::string text = out ? out : "";
    // GLib allocated the buffer, so it is released with g_free, after its text has been copied
    // into the string.
    g_free(out);
    return text;
}

mode_t modeOf(const fs::path& path) {
    // The `struct` keyword is needed because a function has the same name. Zeroing the record
    // makes the mode 0 if lstat fails, so a missing path does not pass for a link. lstat describes
    // a link itself, not its target.
    struct ::stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode;
}

}  // namespace

TEST(FileOps, FreeNamesSkipEverythingTaken) {
    SidebarHarness h;
    const auto& dir = h.files;
    dir.write("full/Note.md");
    dir.write("full/Note 2.md");
    dir.mkdir("empty");
    // The link's target does not exist, so a test for existence that follows links would call
    // "Note.md" free. Expecting "Note 2.md" pins down that the link itself occupies the name.
    dir.symlink("nowhere", "dangling/Note.md");
    dir.mkdir("folders/Archive");
    dir.write("odd/.profile");
    struct Case {
        const char* folder;
        const char* name;
        const char* want;
    };
    // The number goes before the extension and starts at 2, so with "Note.md" and "Note 2.md"
    // taken the answer is "Note 3.md". A folder gets it at the end, and the leading dot of
    // ".profile" does not start an extension.
    const Case cases[] = {
        {"full", "Note.md", "Note 3.md"},   {"empty", "Note.md", "Note.md"},
        {"dangling", "Note.md", "Note 2.md"}, {"folders", "Archive", "Archive 2"},
        {"odd", ".profile", ".profile 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileOps::freePath(c.name, dir / c.folder), dir / c.folder / c.want) << c.folder << " " << c.name;
}

TEST(FileOps, DuplicatesAndNewFoldersTakeFreeNames) {
    SidebarHarness h;
    Ops o(h);
    const auto& dir = h.files;
    struct Case {
        const char* item;
        const char* want;
    };
    // Only the last extension is split off, so "Report.tar.gz" becomes "Report.tar" + " copy" +
    // ".gz". An existing " copy" counts as part of the name. The last two rows duplicate the same
    // file: the first takes "a copy copy.md", so the second has to move on to "a copy copy 2.md".
    const Case cases[] = {
        {"Report.tar.gz", "Report.tar copy.gz"},
        {"Makefile", "Makefile copy"},
        {"a copy.md", "a copy copy.md"},
        {"a copy.md", "a copy copy 2.md"},
    };
    for (const auto& c : cases) {
        // Each file holds its own name as text, so the check below shows that the copy came from
        // the right item.
        dir.write(c.item, c.item);
        EXPECT_EQ(o.ops.duplicate(dir / c.item), dir / c.want);
        EXPECT_EQ(fileText(dir / c.want), c.item);
    }
    EXPECT_EQ(o.ops.newFolder(dir.path()), dir / "untitled folder");
    EXPECT_EQ(o.ops.newFolder(dir.path()), dir / "untitled folder 2");
    EXPECT_EQ(o.ops.undo().undoActionName(), "New Folder");

    // A folder is copied whole, its links as links.
    dir.write("Project/notes.md", "text");
    dir.symlink("notes.md", "Project/link.md");
    // If the copy followed this link, it would pull in a whole tree from outside the folder.
    dir.symlink("/etc", "Project/outside");
    const auto copy = o.ops.duplicate(dir / "Project");
    EXPECT_EQ(copy, dir / "Project copy");
    EXPECT_EQ(fileText(copy / "notes.md"), "text");
    EXPECT_EQ(fs::read_symlink(copy / "link.md"), "notes.md");
    EXPECT_TRUE(S_ISLNK(modeOf(copy / "outside"))) << "a link out of the folder is not followed";
    // The first `undo()` fetches the undo manager and the second runs its newest step, here the
    // duplicate of Project.
    o.ops.undo().undo();
    EXPECT_FALSE(fs::exists(copy)) << "undoing a duplicate trashes the copy";
}

TEST(FileOps, MovesNeverReplaceAnything) {
    SidebarHarness h;
    Ops o(h);
    const auto& dir = h.files;
    dir.write("a.md", "a");
    dir.write("b.md", "b");
    dir.write("note.md", "lower");
    dir.write("Note.md", "upper");
    dir.write("lone.md", "lone");

    try {
        // A try block is used instead of EXPECT_THROW because the error's kind and path are
        // checked too. The path it reports is the occupied destination, not the source.
        o.ops.move(dir / "a.md", dir / "b.md", "Rename", true);
        FAIL() << "moved onto another item";
    } catch (const FileOpsError& error) {
        EXPECT_EQ(error.kind(), FileOpsError::Case::exists);
        EXPECT_EQ(error.path(), dir / "b.md");
    }
    // On a folder that tells letter cases apart, "Note.md" is another file.
    EXPECT_THROW(o.ops.move(dir / "note.md", dir / "Note.md", "Rename", true), FileOpsError);
    // Both sides of each refused move are read back, since either a lost source or an overwritten
    // target would be a failure.
    EXPECT_EQ(fileText(dir / "a.md"), "a");
    EXPECT_EQ(fileText(dir / "b.md"), "b");
    EXPECT_EQ(fileText(dir / "note.md"), "lower");
    EXPECT_EQ(fileText(dir / "Note.md"), "upper");
    // A refused move must not register an undo step; otherwise undoing it would move a file that
    // never went anywhere.
    EXPECT_FALSE(o.ops.undo().canUndo());

    // A change of letter case alone succeeds here because no "Lone.md" exists yet, whereas
    // "Note.md" above was taken.
    EXPECT_EQ(o.ops.move(dir / "lone.md", dir / "Lone.md", "Rename", true), dir / "Lone.md");
    EXPECT_EQ(fileText(dir / "Lone.md"), "lone");

    // Moving an item onto itself does nothing, not even the idle gate.
    o.links.busy_ = true;
    // The two paths differ as text but name the same file once "./" is removed, and the result
    // comes back in that plain form. With the links busy, a real move would throw here.
    EXPECT_EQ(o.ops.move(dir / "a.md", dir / "./a.md", "Move", true), dir / "a.md");
    // The newest step is still the rename of lone.md; a step for the call above would be titled
    // "Move".
    EXPECT_EQ(o.ops.undo().undoActionName(), "Rename");
}

TEST(FileOps, MoveToAnotherFileSystemCopiesThenRemoves) {
    SidebarHarness h;
    Ops o(h);
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/dev/shm/tovra-test-XXXXXX";
    if (!::mkdtemp(pattern)) GTEST_SKIP() << "no /dev/shm here";
    const fs::path other(pattern);
    struct ::stat here {}, there {};
    ::stat(h.files.path().c_str(), &here);
    ::stat(other.c_str(), &there);
    // On a single file system a plain rename would do, and the copy this test is about would not
    // be exercised. The folder is removed first because GTEST_SKIP returns from the test.
    if (here.st_dev == there.st_dev) {
        fs::remove_all(other);
        GTEST_SKIP() << "/dev/shm is on the same file system";
    }
    h.files.write("Folder/note.md", "text");
    h.files.symlink("note.md", "Folder/link");
    // The first entry is the access time and the second the modification time, both 1000 seconds
    // after the epoch. That is far enough from now that a copy stamped with the current time would
    // be noticed.
    const struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ::utimensat(AT_FDCWD, (h.files / "Folder/note.md").c_str(), old, 0);
    // The occupied destination is an empty folder on purpose: POSIX rename may replace an empty
    // directory, so this shows that even that counts as taken.
    fs::create_directory(other / "Taken");

    EXPECT_THROW(o.ops.move(h.files / "Folder", other / "Taken", "Move", true), FileOpsError);
    // The refusal has to come before anything is removed from the source.
    EXPECT_TRUE(fs::exists(h.files / "Folder/note.md"));
    o.ops.move(h.files / "Folder", other / "Folder", "Move", true);
    EXPECT_FALSE(fs::exists(h.files / "Folder"));
    EXPECT_EQ(fileText(other / "Folder/note.md"), "text");
    EXPECT_EQ(fs::read_symlink(other / "Folder/link"), "note.md");
    struct ::stat copied {};
    ::stat((other / "Folder/note.md").c_str(), &copied);
    EXPECT_EQ(copied.st_mtim.tv_sec, 1000) << "the move keeps modification times";
    // The undo crosses the file systems too, in the other direction, and must leave nothing behind
    // there.
    o.ops.undo().undo();
    EXPECT_EQ(fileText(h.files / "Folder/note.md"), "text");
    EXPECT_FALSE(fs::exists(other / "Folder"));
    // This folder lies outside `h.files`, so the test removes it itself.
    fs::remove_all(other);
}

TEST(FileOps, UndoAndRedoOfRenameAlternate) {
    SidebarHarness h;
    Ops o(h);
    const auto root = h.files.mkdir("Notes");
    h.files.write("Notes/a.md", "a");
    auto& undo = o.ops.undo();
    o.ops.move(root / "a.md", root / "b.md", "Rename", true);
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Rename");
    // Two rounds show that each undo registers a working redo and each redo a working undo, not
    // just the first pair.
    for (int round = 0; round < 2; ++round) {
        undo.undo();
        EXPECT_TRUE(fs::exists(root / "a.md"));
        EXPECT_FALSE(fs::exists(root / "b.md"));
        EXPECT_EQ(undo.redoMenuItemTitle(), "Redo Rename");
        undo.redo();
        EXPECT_TRUE(fs::exists(root / "b.md"));
    }
    // One rename plus two rounds of undo and redo make 1 + 2 × 2 = 5 updates. An undo is reported
    // as a move of its own with the ends swapped, so links are rewritten back as well.
    EXPECT_EQ(o.links.updates, (std::vector<std::string>{"a.md > b.md in Notes", "b.md > a.md in Notes",
                                                         "a.md > b.md in Notes", "b.md > a.md in Notes",
                                                         "a.md > b.md in Notes"}));

    // Renaming the folder that holds the links' root: the undo's root follows it.
    o.links.updates.clear();
    // The last argument names the links' root, which here is the very folder being renamed. Each
    // update gives the root as it was called before that move: "Notes" on the way out, "Renamed"
    // on the way back. An undo that kept the old root would point at a folder that is no longer
    // there.
    o.ops.move(root, h.files / "Renamed", "Rename", true, root);
    undo.undo();
    EXPECT_EQ(o.links.updates, (std::vector<std::string>{"Notes > Renamed in Notes", "Renamed > Notes in Renamed"}));
}

TEST(FileOps, UndoingATrashPutsTheItemBackAndDropsItsRecord) {
    SidebarHarness h;
    Ops o(h);
    const auto file = h.files.write("Notes/gone.md", "kept");
    auto& undo = o.ops.undo();
    o.ops.trash(file, "Move to Trash");
    // The freedesktop.org layout pairs an item in "files" with a record of the same name plus
    // ".trashinfo" in "info". Undo and redo have to keep the two in step.
    const auto trashed = Trash::homeTrash() / "files" / "gone.md";
    const auto record = Trash::homeTrash() / "info" / "gone.md.trashinfo";
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(fileText(trashed), "kept");
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Move to Trash");
    // The listings are taken at the right moments but checked only at the end, so that a machine
    // without the program still runs every other check before the skip.
    const auto listed = trashList();

    undo.undo();
    EXPECT_EQ(fileText(file), "kept");
    EXPECT_FALSE(fs::exists(trashed));
    EXPECT_FALSE(fs::exists(record)) << "the Trash no longer lists it";
    const auto afterUndo = trashList();

    undo.redo();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(fileText(trashed), "kept") << "the same place in the Trash";
    // The trailing newline makes the match cover the path to its end, so a longer path that merely
    // begins the same way would not pass.
    EXPECT_NE(fileText(record).find("Path=" + file.string() + "\n"), std::string::npos);
    // Each of the three moves is told; the service itself leaves those into the Trash alone.
    EXPECT_EQ(o.links.updates, (std::vector<std::string>{"gone.md > gone.md in Notes", "gone.md > gone.md in files",
                                                         "gone.md > gone.md in files"}));

    if (!listed) GTEST_SKIP() << "trash-list is not installed";
    EXPECT_NE(listed->find(file.string()), std::string::npos) << *listed;
    EXPECT_EQ(afterUndo->find(file.string()), std::string::npos) << *afterUndo;
    EXPECT_NE(trashList()->find(file.string()), std::string::npos);
}

TEST(FileOps, OpenDocumentsFollowMovesAndTheirUndo) {
    SidebarHarness h;
    DocumentHarness documents;
    Ops o(h);
    const auto note = h.files.write("Notes/Sub/note.md", "# Note\n");
    const auto other = h.files.write("Elsewhere/other.md", "# Other\n");
    // The list is filled after `o` was built; FileOps sees it because it asks through the
    // callback.
    o.documents = {documents.open(note), documents.open(other)};
    auto& undo = o.ops.undo();

    // The folder that moves is two levels above the open note, so the document's path must keep
    // its tail "Sub/note.md" under the new name. The document elsewhere must not change.
    o.ops.move(h.files / "Notes", h.files / "Moved", "Move", true);
    EXPECT_EQ(o.documents[0]->filePath(), h.files / "Moved/Sub/note.md");
    EXPECT_EQ(o.documents[1]->filePath(), other);
    undo.undo();
    EXPECT_EQ(o.documents[0]->filePath(), note);

    o.ops.trash(note, "Move to Trash");
    // An open document follows its file into the Trash too, and the undo below brings its path
    // back.
    EXPECT_EQ(o.documents[0]->filePath(), Trash::homeTrash() / "files" / "note.md");
    undo.undo();
    EXPECT_EQ(o.documents[0]->filePath(), note);
}

TEST(FileOps, OuterGroupIsOneUndoStep) {
    SidebarHarness h;
    Ops o(h);
    h.files.write("a.md");
    auto& undo = o.ops.undo();
    // The operations register their steps inside this open group, so the single undo below reverts
    // both.
    undo.beginUndoGrouping();
    o.ops.move(h.files / "a.md", h.files / "b.md", "Move", true);
    const auto folder = o.ops.newFolder(h.files.path());
    undo.endUndoGrouping();
    undo.undo();
    EXPECT_TRUE(fs::exists(h.files / "a.md"));
    EXPECT_FALSE(fs::exists(folder));
    // Nothing is left to undo, which proves that the two operations did not become separate steps.
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_TRUE(fs::exists(h.files / "b.md"));
    EXPECT_TRUE(fs::exists(folder));
}

TEST(FileOps, BusyLinksStopOperationsAndUndoButNotAGroupOrAnUndoInProgress) {
    SidebarHarness h;
    Ops o(h);
    auto& undo = o.ops.undo();
    h.files.write("a.md", "a");
    h.files.write("b.md", "b");
    // This rename is made while the links are idle so that there is something to undo; otherwise
    // the `canUndo` check below would be false for lack of any step.
    o.ops.move(h.files / "a.md", h.files / "a2.md", "Rename", true);
    o.links.busy_ = true;

    const std::function<void()> operations[] = {
        [&] { o.ops.newFolder(h.files.path()); },
        [&] { o.ops.duplicate(h.files / "b.md"); },
        [&] { o.ops.move(h.files / "b.md", h.files / "c.md", "Rename", true); },
        [&] { o.ops.trash(h.files / "b.md", "Move to Trash"); },
    };
    // ADD_FAILURE does not leave the test, so each operation is tried even if an earlier one
    // wrongly went through.
    for (const auto& operation : operations) {
        try {
            operation();
            ADD_FAILURE() << "ran while links were busy";
        } catch (const FileOpsError& error) {
            EXPECT_EQ(error.kind(), FileOpsError::Case::linksBusy);
            EXPECT_STREQ(error.what(), "File links are still updating. Try again in a moment.");
        }
    }
    // The two entries are a2.md and b.md. A new folder or a copy would make three, and a trashed
    // file would leave one.
    EXPECT_EQ(std::distance(fs::directory_iterator(h.files.path()), fs::directory_iterator()), 2)
        << "nothing changed on disk";
    EXPECT_FALSE(undo.canUndo());
    // Calling undo directly, without asking `canUndo` first, shows that the call itself respects
    // the gate.
    undo.undo();
    EXPECT_TRUE(fs::exists(h.files / "a2.md")) << "undo does nothing while links are busy";

    // A drop that opened its group already passed the gate; so has an undo that runs.
    o.links.busy_ = false;
    // From here the first move makes the links busy, so the second one in the group passes only
    // because the group is already open.
    o.links.busyAfterUpdate = true;
    undo.beginUndoGrouping();
    o.ops.move(h.files / "a2.md", h.files / "a3.md", "Move", true);
    o.ops.move(h.files / "b.md", h.files / "b2.md", "Move", true);
    undo.endUndoGrouping();
    EXPECT_TRUE(fs::exists(h.files / "b2.md"));
    // The moves left the flag set, and an undo may not start while it is.
    o.links.busy_ = false;
    // The first move that is reversed makes the links busy again, yet the second must still run,
    // or the group would be left half undone.
    undo.undo();
    EXPECT_TRUE(fs::exists(h.files / "a2.md"));
    EXPECT_TRUE(fs::exists(h.files / "b.md"));
    // Errors during an undo are collected here and not thrown, so an empty list shows that neither
    // reversal was refused.
    EXPECT_TRUE(o.presented.empty());
}

TEST(FileOps, FailedUndoIsShownAndLeavesNoRedo) {
    SidebarHarness h;
    Ops o(h);
    h.files.write("a.md");
    o.ops.move(h.files / "a.md", h.files / "b.md", "Rename", true);
    // The new file occupies the place the undo wants to move b.md back to.
    h.files.write("a.md", "someone made a new a.md");
    o.ops.undo().undo();
    // ASSERT stops the test here, because the next line reads the first element.
    ASSERT_EQ(o.presented.size(), 1u);
    EXPECT_EQ(o.presented[0], "An item named “a.md” already exists in this location.");
    EXPECT_EQ(fileText(h.files / "a.md"), "someone made a new a.md");
    EXPECT_FALSE(o.ops.undo().canRedo());
}

TEST(WikiRename, RelocatedFollowsMovesInOrder) {
    const std::vector<WikiRename::Move> moves = {
        {"/r/a", "/r/b", "/r", true, false},
        {"/r/b/x.md", "/r/b/y.md", "/r", false, false},
        {"/r/file.md", "/r/z.md", "/r", false, false},
    };
    // The moves apply one after another, each to the result of the one before: /r/a/x.md becomes
    // /r/b/x.md through the folder move, and then /r/b/y.md through the file move.
    EXPECT_EQ(WikiRename::relocated("/r/a/x.md", moves), fs::path("/r/b/y.md"));
    EXPECT_EQ(WikiRename::relocated("/r/a", moves), fs::path("/r/b"));
    EXPECT_EQ(WikiRename::relocated("/r/file.md/sub", moves), fs::path("/r/file.md/sub")) << "files move alone";
    // Folders match by whole path components, so /r/ab is not inside /r/a although the text begins
    // the same.
    EXPECT_EQ(WikiRename::relocated("/r/ab", moves), fs::path("/r/ab"));
}

TEST(OffMain, MainLoopTurnsWhileTheWorkRunsAndItsErrorComesBack) {
    SidebarHarness h;
    // Written on the main thread and read by the worker, hence atomic.
    std::atomic<bool> ranOnMain{false};
    h.queue.post([&] { ranOnMain = true; });
    bool sawMainWork = false;
    // The wait is bounded at 1000 × 5 ms, about five seconds, so a main loop that does not turn
    // makes the test fail instead of hang.
    offMain(h.mainContext(), [&] {
        // The posted work can only run while the waiting main thread turns its loop.
        for (int i = 0; i < 1000 && !ranOnMain; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sawMainWork = ranOnMain;
    });
    EXPECT_TRUE(sawMainWork);
    // The exception thrown in the work has to reach the caller with its type kept.
    EXPECT_THROW(offMain(h.mainContext(), [] { throw std::runtime_error("failed"); }), std::runtime_error);
}
