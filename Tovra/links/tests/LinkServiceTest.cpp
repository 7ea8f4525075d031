// LinkServiceTest.cpp - the link service's states, driven through the real file actions on real
// folders with a manual scheduler; and what a batch of moves covers.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "folders/FileOps.hpp"
#include "folders/FileOpsError.hpp"
#include "links/LinkService.hpp"
#include "links/MoveInventory.hpp"
#include "storage/Trash.hpp"
#include "testing/SettingsHarness.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One call of the batch runner, kept for inspection. The service goes on updating until the test
// calls done, which lets a test look at the state in between.
struct Batch {
    std::vector<WikiRename::Move> moves;
    std::vector<fs::path> excluded;
    LinkService::Done done;
};

// The service with the file actions that tell it of their moves; batches are held until the
// test ends them.
struct Service : SettingsHarness {
    // The undo manager belongs to ops, so it can be handed to the service only once both exist.
    // The runner captures this object's address, so a Service must stay where it was built.
    Service() : ops(links, queue, {}) {
        links.setUndo(ops.undo());
        links.setBatchRun([this](auto moves, auto excluded, auto done) {
            batches.push_back({std::move(moves), std::move(excluded), std::move(done)});
        });
    }
    /// Runs what is due now (deferred starts and the tasks they start).
    void step(Clock::Duration by = {}) { advance(by); }
    // Writes each move as "old>new" relative to the temporary folder, so that expected values stay
    // short and do not depend on where that folder is.
    std::vector<std::string> names(const std::vector<WikiRename::Move>& moves) const {
        std::vector<std::string> result;
        for (const auto& move : moves)
            result.push_back(move.old.lexically_relative(files.path()).string() + ">" +
                             move.next.lexically_relative(files.path()).string());
        return result;
    }

    // Declared before ops because members are built in this order and ops takes the service in its
    // constructor; it also outlives ops on destruction.
    LinkService links{scheduler};
    FileOps ops;
    std::vector<Batch> batches;
};

const std::string kBusy = "File links are still updating. Try again in a moment.";

}  // namespace

TEST(LinkService, ASamePathMoveRecordsNothingAndQuickMovesMakeOneBatch) {
    Service s;
    const auto a = s.files.write("Notes/a.md"), b = s.files.write("Notes/b.md");
    // The "./" makes the two paths differ as text only. Once normalised they are the same, so
    // neither a move nor a start may be left behind.
    s.links.update(a, s.files / "Notes/./a.md", s.files / "Notes", false);
    EXPECT_FALSE(s.links.busy());
    EXPECT_EQ(s.scheduler.pending(), 0u);

    // As a drop of several items does: one undo group.
    s.ops.undo().beginUndoGrouping();
    s.ops.move(a, s.files / "Notes/a2.md", "Rename", true);
    s.ops.move(b, s.files / "Notes/b2.md", "Rename", true);
    // The folder that holds both renamed notes moves last. The batch has to keep this order, since
    // the first two moves name paths under Notes that no longer exist afterwards.
    s.ops.move(s.files / "Notes", s.files / "Moved", "Move", true, s.files.path());
    s.ops.undo().endUndoGrouping();
    EXPECT_EQ(s.scheduler.pending(), 1u) << "only the first move schedules a start";
    EXPECT_TRUE(s.links.busy());
    // While links are busy the other file actions refuse by throwing.
    EXPECT_THROW(s.ops.newFolder(s.files.path()), FileOpsError);
    s.step();
    ASSERT_EQ(s.batches.size(), 1u);
    EXPECT_EQ(s.names(s.batches[0].moves),
              (std::vector<std::string>{"Notes/a.md>Notes/a2.md", "Notes/b.md>Notes/b2.md", "Notes>Moved"}));
    EXPECT_TRUE(s.batches[0].moves[2].directory);
    EXPECT_FALSE(s.batches[0].moves[0].restoring);
    // The queue is handed over when the batch starts, so it is empty here although the service is
    // still updating until done is called.
    EXPECT_TRUE(s.links.queued().empty());
    EXPECT_TRUE(s.links.updating());

    // File undo is off while busy, and ignored.
    EXPECT_FALSE(s.ops.undo().canUndo());
    // Called in spite of canUndo being false, to show that the call itself does nothing: the
    // folder would otherwise be back at Notes.
    s.ops.undo().undo();
    EXPECT_TRUE(fs::exists(s.files / "Moved"));

    std::vector<int> ran;
    // Callbacks given while busy wait for the batch to end and then run in the order they were
    // added, once each.
    s.links.whenIdle([&] { ran.push_back(1); });
    s.links.whenIdle([&] { ran.push_back(2); });
    s.batches[0].done();
    s.batches[0].done();  // a second call ends nothing more
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_FALSE(s.links.busy());
    EXPECT_TRUE(s.ops.undo().canUndo());
    s.links.whenIdle([&] { ran.push_back(3); });
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3})) << "idle: runs at once, and the earlier ones not again";
}

TEST(LinkService, GroupingUndoingAndRedoingHoldTheBatchBackInSteps) {
    Service s;
    const auto a = s.files.write("a.md");
    auto& undo = s.ops.undo();
    undo.beginUndoGrouping();
    s.ops.move(a, s.files / "b.md", "Rename", true);
    s.step();
    // Each turn passes 19 ms and then 1 ms, so three turns cover 60 ms in which the open undo
    // group holds the batch back.
    for (int i = 0; i < 3; ++i) {
        s.step(19ms);
        EXPECT_TRUE(s.batches.empty());
        s.step(1ms);  // a retry, still grouping
    }
    EXPECT_TRUE(s.batches.empty());
    // A retry takes the place of the one before it, so waiting does not pile up starts.
    EXPECT_EQ(s.scheduler.pending(), 1u);
    undo.endUndoGrouping();
    s.step(20ms);
    ASSERT_EQ(s.batches.size(), 1u);
    // The batch must end before the undo below, because undo is ignored while links are updating.
    s.batches[0].done();

    // The undo's move is recorded while undoing; time passing inside the undo starts nothing.
    undo.registerUndo([&] {
        s.ops.move(s.files / "b.md", s.files / "c.md", "Rename", true);
        s.step();
        s.step(40ms);
        EXPECT_EQ(s.batches.size(), 1u);
    });
    undo.undo();
    s.step(20ms);
    ASSERT_EQ(s.batches.size(), 2u);
    EXPECT_TRUE(s.batches[1].moves.at(0).restoring);
    s.batches[1].done();
    // The move made inside the undo handler registered its own reversal, which became the redo.
    // Redoing therefore moves c.md back to b.md, and that move too is marked as restoring.
    undo.redo();
    s.step(20ms);
    ASSERT_EQ(s.batches.size(), 3u);
    EXPECT_TRUE(s.batches[2].moves.at(0).restoring) << "a redo restores too";
    EXPECT_EQ(s.names(s.batches[2].moves), (std::vector<std::string>{"c.md>b.md"}));
}

TEST(LinkService, LinkWorkRunsBeforeQueuedMovesAndARefusalEndsNothing) {
    Service s;
    std::vector<std::string> order;
    std::vector<LinkService::Done> dones;
    // Makes a piece of link work that logs its name and keeps its done callback, so the test
    // decides when it ends. The name is captured by value because the work runs after this call
    // has returned.
    const auto work = [&](std::string name) {
        return [&, name](LinkService::Done done) {
            order.push_back(name);
            dones.push_back(std::move(done));
        };
    };
    s.links.addLinkWork(work("heading 1"));
    EXPECT_TRUE(s.links.updating());
    s.step();
    ASSERT_EQ(order.size(), 1u);

    // Tells the service of a move directly, without moving the file, since only the order of the
    // queue matters here.
    s.links.update(s.files.write("x.md"), s.files / "y.md", s.files.path(), false);
    EXPECT_EQ(s.scheduler.pending(), 0u) << "the running work's finish starts the batch";
    // Added after the move, yet it must run before it: queued link work goes first, and the batch
    // starts only when none is left.
    s.links.addLinkWork(work("heading 2"));
    try {
        auto refused = s.links.hold();
        ADD_FAILURE() << "hold while busy";
    } catch (const FileOpsError& error) {
        EXPECT_EQ(error.message(), kBusy);
    }
    EXPECT_TRUE(s.links.updating()) << "a refused start does not end the running work";

    // Ending one piece of work only schedules the next, so a step is needed before "heading 2"
    // shows up in the log.
    dones[0]();
    s.step();
    EXPECT_EQ(order, (std::vector<std::string>{"heading 1", "heading 2"}));
    EXPECT_TRUE(s.batches.empty());
    dones[1]();
    s.step();
    ASSERT_EQ(s.batches.size(), 1u);
    s.batches[0].done();

    // A sheet's own work: holding marks the service, releasing ends it.
    {
        // The hold lasts as long as this object. Leaving the block destroys it and makes the
        // service idle again.
        auto held = s.links.hold();
        EXPECT_TRUE(s.links.busy());
        EXPECT_THROW(s.links.requireIdle(), FileOpsError);
    }
    EXPECT_FALSE(s.links.busy());
}

TEST(LinkService, WithoutABatchRunnerTheBatchIsDroppedAndTheServiceIdles) {
    Service s;
    // With an empty runner nobody can call done, so the service has to end the batch itself. If it
    // did not, it would stay busy and later file actions would be refused.
    s.links.setBatchRun({});
    bool idle = false;
    s.ops.move(s.files.write("a.md"), s.files / "b.md", "Rename", true);
    s.links.whenIdle([&] { idle = true; });
    s.step();
    EXPECT_TRUE(idle);
    EXPECT_FALSE(s.links.busy());
}

TEST(LinkService, TrashingRecordsNothingAndAPutBackIsLeftOutWhereItEndsUp) {
    Service s;
    const auto note = s.files.write("Notes/gone.md", "x");
    s.ops.trash(note, "Move to Trash");
    EXPECT_FALSE(s.links.busy()) << "links to trashed files stay";
    s.ops.undo().undo();
    // Putting a file back from the trash is noted apart from the moves, with the path it returned
    // to.
    ASSERT_EQ(s.links.restored().size(), 1u);
    EXPECT_EQ(s.links.restored()[0].first, note);
    bool idle = false;
    s.links.whenIdle([&] { idle = true; });
    // A start with no moves queued does not call the batch runner, but it still clears the
    // restored files and lets the waiting callback run.
    s.step();
    EXPECT_TRUE(idle) << "nothing queued: the start empties the restored files";
    EXPECT_TRUE(s.batches.empty());

    // One step that moved the folder and then trashed a note in it; its undo puts the note back
    // first, then moves the folder back.
    auto& undo = s.ops.undo();
    undo.beginUndoGrouping();
    s.ops.move(s.files / "Notes", s.files / "Moved", "Move", true, s.files.path());
    s.ops.trash(s.files / "Moved/gone.md", "Move to Trash");
    undo.endUndoGrouping();
    s.step();
    ASSERT_EQ(s.batches.size(), 1u);
    s.batches[0].done();
    undo.undo();
    // One entry, not two: the earlier put-back was cleared by the start above.
    EXPECT_EQ(s.links.restored().size(), 1u);
    s.step(20ms);
    ASSERT_EQ(s.batches.size(), 2u);
    EXPECT_EQ(s.names(s.batches[1].moves), (std::vector<std::string>{"Moved>Notes"}));
    // The note was put back as Moved/gone.md and then travelled with the folder to Notes/gone.md.
    // The excluded path is the final one, so a restored path has to be followed through the moves
    // of its batch.
    EXPECT_EQ(s.batches[1].excluded, (std::vector<fs::path>{note}));
    EXPECT_TRUE(s.links.restored().empty());
}

TEST(LinkService, RelocatedFollowsMovesInOrder) {
    using Move = WikiRename::Move;
    // The values are the old path, the new path, a folder, whether a directory moved, and whether
    // the move is restoring. The directory flag decides if paths below the old one are carried
    // along.
    const Move folder{"/r/Folder", "/r/New", "/r", true, false};
    const Move file{"/r/a.md", "/r/Folder/a.md", "/r", false, false};
    const Move chain1{"/r/x.md", "/r/y.md", "/r", false, false}, chain2{"/r/y.md", "/r/z.md", "/r", false, false};
    const struct {
        const char* path;
        std::vector<Move> moves;
        const char* want;
    } cases[] = {
        {"/r/Folder2/n.md", {folder}, "/r/Folder2/n.md"},          // a sibling with a longer name
        {"/r/Folder/s/t/n.md", {folder}, "/r/New/s/t/n.md"},       // two levels below
        {"/r/a.md/below", {file}, "/r/a.md/below"},               // a file move relocates nothing below
        {"/r/a.md", {file, folder}, "/r/New/a.md"},               // then moved with its new folder
        {"/r/x.md", {chain1, chain2}, "/r/z.md"},                  // a chain
        {"/r/Folder/../x.md", {chain1}, "/r/y.md"},               // standardised first
    };
    // Moves apply one after another to the result so far: /r/a.md becomes /r/Folder/a.md through
    // the first and /r/New/a.md through the second. In the opposite order it would stop at
    // /r/Folder/a.md. Folder2 stays put because names are matched whole, not as text prefixes.
    for (const auto& c : cases) EXPECT_EQ(WikiRename::relocated(c.path, c.moves), fs::path(c.want)) << c.path;
}

TEST(MoveInventory, ScanAndEditableFilesCoverTheBatch) {
    Service s;
    const auto root = s.files.path();
    s.files.write("Notes/a.md");
    s.files.write("Notes/sub/b.markdown");
    s.files.write("Notes/.hidden.md");
    s.files.write("Notes/.hidden/c.md");
    s.files.write("Notes/pic.png");
    s.files.write("Notes/Y.MD");
    s.files.write("Notes/Doc.rtfd/TXT.rtf");
    s.files.write("Elsewhere/moved.png");
    s.files.write("Elsewhere/outside.md");
    // Both links lead to Elsewhere, and neither may appear in the results. If links were followed,
    // outside.md would turn up in the scan.
    fs::create_symlink(root / "Elsewhere/outside.md", root / "Notes/link.md");
    fs::create_directory_symlink(root / "Elsewhere", root / "Notes/linked");
    using Move = WikiRename::Move;
    // Only the new paths exist on disk. The second move took its file out of Notes, so it tests
    // that a moved file is covered even where its new folder is not scanned.
    const std::vector<Move> moves = {
        {root / "Notes/X.MD", root / "Notes/Y.MD", root / "Notes", false, false},
        {root / "Notes/old.png", root / "Elsewhere/moved.png", root / "Notes", false, false},
    };
    const auto rel = [&](const std::vector<std::string>& paths) {
        std::vector<std::string> result;
        for (const auto& path : paths) result.push_back(fs::path(path).lexically_relative(root).string());
        return result;
    };

    const auto inventory = scan(moves);
    // The order is part of the check. It is sorted by bytes, with capitals before small letters,
    // so "Notes/Y.MD" comes before "Notes/a.md".
    EXPECT_EQ(rel(inventory.files), (std::vector<std::string>{"Elsewhere/moved.png", "Notes/Doc.rtfd/TXT.rtf",
                                                              "Notes/Y.MD", "Notes/a.md", "Notes/pic.png",
                                                              "Notes/sub/b.markdown"}));
    // Elsewhere is absent although a file in it is listed, because that file came from the move
    // and not from a walk of the folder. The .rtfd package is listed and entered like an ordinary
    // folder.
    EXPECT_EQ(rel(inventory.directories), (std::vector<std::string>{"Notes", "Notes/Doc.rtfd", "Notes/sub"}));

    // Empty until the callback has run; then it holds either the set of paths or the exception
    // that stopped the work.
    std::optional<std::variant<std::set<std::string>, std::exception_ptr>> answer;
    // The answer is delivered through the main loop, so the test has to turn the default context
    // until it arrives. Each turn blocks until there is something to dispatch.
    editableFiles(moves, nullptr, [&](auto result) { answer = std::move(result); });
    while (!answer) g_main_context_iteration(nullptr, TRUE);
    ASSERT_EQ(answer->index(), 0u);
    // A narrower answer than the scan's: pictures are in the scanned files but are not editable.
    const auto& editable = std::get<0>(*answer);
    EXPECT_TRUE(editable.contains((root / "Notes/Y.MD").string())) << "capital extensions are notes";
    EXPECT_TRUE(editable.contains((root / "Notes/a.md").string()));
    EXPECT_TRUE(editable.contains((root / "Notes/sub/b.markdown").string()));
    EXPECT_FALSE(editable.contains((root / "Elsewhere/moved.png").string()));
    EXPECT_FALSE(editable.contains((root / "Notes/pic.png").string()));
    EXPECT_FALSE(editable.contains((root / "Notes/.hidden.md").string()));
    EXPECT_FALSE(editable.contains((root / "Notes/.hidden/c.md").string()));

    // A folder that cannot be read fails the scan.
    const std::vector<Move> gone = {{root / "x.md", root / "y.md", root / "Missing", false, false}};
    EXPECT_THROW(scan(gone), fs::filesystem_error);
}
