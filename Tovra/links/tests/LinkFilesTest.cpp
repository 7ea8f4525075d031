// LinkFilesTest.cpp - journals of link rewrites, guarded writes, created files and the assets
// folders that follow moved notes, on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <set>
#include <fstream>
#include <sstream>
#include <thread>

#include "document/DocumentError.hpp"
#include "folders/FileOpsError.hpp"
#include "doctools/CheckFailure.hpp"
#include "doctools/DocumentCheckSnapshot.hpp"
#include "links/AssetCopies.hpp"
#include "links/HeadingEdits.hpp"
#include "links/LinkError.hpp"
#include "links/LinkFilter.hpp"
#include "links/LinkFiles.hpp"
#include "links/LinkJournal.hpp"
#include "links/LinkService.hpp"
#include "links/TextChanges.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "platform/SerialQueue.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/FileFlags.hpp"
#include "testing/TempDir.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A missing file reads as an empty string and cannot be told from an empty one here, so tests that
// care check for existence separately.
std::string textOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Folders and dot files are listed too, so a leftover temporary file makes a comparison fail
// whatever its name. Sorting is needed because the order of a directory walk is unspecified.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a guarded write threw, as a word.
template <typename Work>
std::string outcome(Work work) {
    // Exceptions of other types pass through and fail the test. "written" only means that nothing
    // was thrown, so it also stands for a successful removal or for a call that had nothing to do.
    try {
        work();
        return "written";
    } catch (const DocumentError& error) {
        return error.kind() == DocumentError::Case::conflict ? "conflict" : "document error";
    } catch (const LinkError& error) {
        return error.kind() == LinkError::Case::noPermission ? "no permission" : error.message();
    } catch (const FileOpsError& error) {
        return error.kind() == FileOpsError::Case::exists ? "exists" : error.message();
    }
}

}  // namespace

// The same two replies go into both journals, so strictness is the only difference. An empty undo
// is dropped by the loose journal but kept by the strict one, which can then tell a file it has
// seen from one it has not.
TEST(LinkJournal, RecordKeepsChangedFilesAndStrictJournalsEveryFile) {
    const json edit = {{"from", 0}, {"to", 1}, {"insert", "a"}};
    LinkJournal loose, strict;
    strict.strict = true;
    for (auto* journal : {&loose, &strict}) {
        journal->record("/n/changed.md", {{"text", "new"}, {"undo", json::array({edit})}});
        journal->record("/n/same.md", {{"text", "same"}, {"undo", json::array()}});
    }
    EXPECT_EQ(loose.entries.size(), 1u) << "an empty undo: the file did not change";
    ASSERT_EQ(strict.entries.size(), 2u);
    EXPECT_TRUE(strict.entries.at("/n/same.md").inverse.empty());
    EXPECT_EQ(strict.entries.at("/n/changed.md").digest, textDigest("new"));
    EXPECT_EQ(loose.entries.at("/n/changed.md").inverse, json::array({edit}));

    // The four replies lack the text, hold a number as text, hold an object as undo, and lack the
    // undo. Each must be refused, because a journal entry needs both a digest and a list of edits.
    for (const auto& bad : {json{{"undo", json::array()}}, json{{"text", 1}, {"undo", json::array()}},
                            json{{"text", "t"}, {"undo", json::object()}}, json{{"text", "t"}}})
        EXPECT_THROW(loose.record("/n/x.md", bad), DocumentError) << bad.dump();
}

TEST(LinkJournal, PayloadRestoresRewritesOrRefusesByDigestStrictnessAndCompleteness) {
    const json inverse = json::array({{{"from", 0}, {"to", 3}, {"insert", "old"}}});
    // The "stale" value shows whether the field was replaced: a restoring payload must overwrite
    // it, while a plain one returns the context exactly as it came.
    const json context = {{"moves", json::array()}, {"restore", "stale"}};
    const auto restore = [&](const std::string& text, json changes) {
        auto sent = context;
        sent["restore"] = {{"expect", text}, {"changes", std::move(changes)}};
        return sent;
    };
    // A recorded file whose text still matches its digest is restored whatever the flags. A
    // recorded file that changed is refused, except in a journal that is complete and not strict,
    // where the context goes out plain. A file without an entry goes plain if the journal is
    // complete and otherwise gets an empty list of changes; strictness makes no difference there.
    const struct {
        bool found;
        bool same;
        bool strict;
        bool complete;
        const char* want;  // "restore", "empty", "plain" or "refused"
    } cases[] = {
        {true, true, false, false, "restore"},  {true, true, true, true, "restore"},
        {true, false, true, true, "refused"},   {true, false, true, false, "refused"},
        {true, false, false, false, "refused"}, {true, false, false, true, "plain"},
        {false, false, false, true, "plain"},   {false, false, true, true, "plain"},
        {false, false, false, false, "empty"},  {false, false, true, false, "empty"},
    };
    for (const auto& c : cases) {
        LinkJournal journal;
        journal.strict = c.strict;
        journal.complete = c.complete;
        // The entry always holds the digest of "new", so the text "new!" below stands for a
        // document edited after its links were rewritten.
        if (c.found) journal.entries["/n/a.md"] = {textDigest("new"), inverse};
        const std::string text = c.same ? "new" : "new!";
        const std::string want = c.want;
        SCOPED_TRACE(want + (c.strict ? " strict" : "") + (c.complete ? " complete" : ""));
        if (want == "refused") {
            try {
                journal.payload(context, "/n/a.md", text);
                // Reaching this line means that a payload was returned where the journal should
                // have thrown.
                ADD_FAILURE() << "sent";
            } catch (const LinkError& error) {
                EXPECT_EQ(error.message(), "The document changed after its links were updated.");
            }
            continue;
        }
        const auto sent = journal.payload(context, "/n/a.md", text);
        if (want == "restore") {
            EXPECT_EQ(sent, restore(text, inverse));
        } else if (want == "empty") {
            // The expected text is still sent, but with no changes, so the document stays as it
            // is.
            EXPECT_EQ(sent, restore(text, json::array()));
        } else if (want == "plain") {
            EXPECT_EQ(sent, context);
        }
    }
}

TEST(LinkJournal, RelocatedMovesEntriesAndLeavesTheOriginal) {
    LinkJournal journal;
    journal.strict = true;
    journal.complete = true;
    journal.created = CreatedFile{"/n/New.md", "x"};
    journal.entries["/n/Folder/a.md"] = {textDigest("a"), json::array()};
    journal.entries["/n/b.md"] = {textDigest("b"), json::array()};
    const auto moved = journal.relocated({{"/n/Folder", "/n/Other", "/n", true, false}});
    EXPECT_TRUE(moved->strict && moved->complete);
    EXPECT_FALSE(moved->created);
    EXPECT_EQ(moved->entries.size(), 2u);
    EXPECT_EQ(moved->entries.at("/n/Other/a.md").digest, textDigest("a"));
    EXPECT_TRUE(moved->entries.contains("/n/b.md"));
    EXPECT_TRUE(journal.entries.contains("/n/Folder/a.md"));
}

TEST(GuardedWrite, WritesOnlyOverTheBytesItWasComputedFrom) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);  // the unprivileged child writes here
    // The superuser is not bound by permission bits and could write the read-only file, so the
    // checks run without privileges. They return a number instead of using assertions, and that
    // number names the step that failed; 0 means all passed.
    const int status = asUnprivileged([&] {
        const auto note = dir.write("note.md", "old");
        ::chmod(note.c_str(), 0600);
        // Changed bytes: refused, untouched.
        if (outcome([&] { writeGuarded("new", "older", note); }) != "conflict" || textOf(note) != "old") return 1;
        // A symbolic link to a writable file.
        fs::create_symlink(note, dir / "link.md");
        // The target itself is writable and holds the expected bytes, so only the link can be the
        // reason for the refusal. Replacing by rename would otherwise put a plain file where the
        // link was.
        if (outcome([&] { writeGuarded("new", "old", dir / "link.md"); }) != "no permission") return 2;
        // Read-only.
        const auto locked = dir.write("locked.md", "old");
        ::chmod(locked.c_str(), 0400);
        if (outcome([&] { writeGuarded("new", "old", locked); }) != "no permission" || textOf(locked) != "old") return 3;
        // Another program writes between the comparison and the rename: its bytes stay.
        const auto raced = outcome([&] { writeGuarded("new", "old", note, [&] { std::ofstream(note) << "theirs!"; }); });
        // The callback runs after the bytes were compared and overwrites the note, so a single
        // comparison at the start would miss the change. The other program's text must survive.
        if (raced != "conflict" || textOf(note) != "theirs!") return 4;
        // Success: the mode stays and no temporary file is left.
        std::ofstream(note, std::ios::trunc) << "old";
        if (outcome([&] { writeGuarded("new", "old", note); }) != "written" || textOf(note) != "new") return 5;
        struct ::stat st {};
        ::stat(note.c_str(), &st);
        // The mask keeps the permission bits and drops the file type. A replacement file made with
        // default permissions would not have 0600, so the mode has to be carried over.
        if ((st.st_mode & 07777) != 0600) return 6;
        // Three names are all that may remain after one successful and several refused writes.
        if (namesIn(dir.path()) != std::vector<std::string>{"link.md", "locked.md", "note.md"}) return 7;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(GuardedWrite, AnImmutableFileIsNotWritten) {
    TempDir dir;
    const auto note = dir.write("note.md", "old");
    // Declared after the folder, the flag object is destroyed before it; a file that is still
    // immutable could not be deleted with the folder.
    ImmutableFile flag(note);
    // Setting the flag takes a file system that supports it and usually extra privileges, so its
    // absence skips the test and does not fail it.
    if (!flag.set) GTEST_SKIP() << "no immutable flag on this file system or for this process";
    EXPECT_EQ(outcome([&] { writeGuarded("new", "old", note); }), "no permission");
    EXPECT_EQ(textOf(note), "old");
}

// Creation and removal both compare contents, so the pair can be repeated for undo and redo
// without ever touching a file that someone else has changed.
TEST(CreatedFile, WritesAndRemovesOnlyItsOwnBytes) {
    TempDir dir;
    const CreatedFile created{dir / "Section.md", "# Section\n"};
    EXPECT_EQ(outcome([&] { created.write(); }), "written");
    EXPECT_EQ(textOf(created.url), "# Section\n");
    // What is compared across the second write is the file's permissions.
    const auto inode = fs::status(created.url).permissions();
    EXPECT_EQ(outcome([&] { created.write(); }), "written") << "identical bytes: already there";
    EXPECT_EQ(fs::status(created.url).permissions(), inode);

    // One edit blocks both directions: removal would lose the new text and writing would replace
    // it. They are told apart by their words, "conflict" and "exists".
    std::ofstream(created.url, std::ios::trunc) << "edited";
    EXPECT_EQ(outcome([&] { created.remove(); }), "conflict");
    EXPECT_EQ(textOf(created.url), "edited");
    EXPECT_EQ(outcome([&] { created.write(); }), "exists") << "other bytes under the name are never replaced";
    EXPECT_EQ(textOf(created.url), "edited");

    // Only the contents decide. With the original bytes back in place, the file counts as its own
    // again and can be removed.
    std::ofstream(created.url, std::ios::trunc) << "# Section\n";
    EXPECT_EQ(outcome([&] { created.remove(); }), "written");
    EXPECT_FALSE(fs::exists(created.url));
    EXPECT_NE(outcome([&] { created.remove(); }), "written") << "gone: nothing to read";
}

TEST(CreatedFile, TwoThreadsCreatingOneNameLeaveOneWholeFile) {
    TempDir dir;
    // One mebibyte each makes a write long enough for the two threads to overlap, and different
    // letters make a mixture visible.
    const std::string big(1 << 20, 'a'), other(1 << 20, 'b');
    for (int round = 0; round < 20; ++round) {
        const auto name = dir / ("Note " + std::to_string(round) + ".md");
        // The barrier lets both threads go at the same moment; without it the first could be done
        // before the second had started. Each round takes a new name, so the race is always about
        // creating the file.
        std::barrier start(2);
        std::string first, second;
        std::thread a([&] {
            start.arrive_and_wait();
            first = outcome([&] { CreatedFile{name, big}.write(); });
        });
        std::thread b([&] {
            start.arrive_and_wait();
            second = outcome([&] { CreatedFile{name, other}.write(); });
        });
        a.join();
        b.join();
        const auto text = textOf(name);
        EXPECT_TRUE(text == big || text == other) << "never a partial or mixed file";
        // The comparisons count as 0 or 1, so the sum demands exactly one winner. Two successes
        // would mean that one text silently replaced the other.
        EXPECT_EQ((first == "written") + (second == "written"), 1) << first << " / " << second;
    }
    EXPECT_EQ(namesIn(dir.path()).size(), 20u) << "no temporary file left";
}

namespace {

// A note that has just been renamed from Trip to Journey while its pictures still lie in the
// folder with the old name. That is the state copyAssets() expects: the rename comes first and the
// copies follow.
struct Trip {
    TempDir dir;
    fs::path note, oldAssets, newNote, newAssets;
    Trip() {
        note = dir.write("Trip.md", "![](Trip.assets/top.png)");
        dir.write("Trip.assets/top.png", "TOP");
        dir.write("Trip.assets/sub/inner.png", "INNER");
        dir.write("Trip.assets/.hidden.png", "HIDDEN");
        oldAssets = dir / "Trip.assets";
        newNote = dir / "Journey.md";
        newAssets = dir / "Journey.assets";
        // From here on, note is a path where nothing exists until a test moves the file back.
        fs::rename(note, newNote);
    }
    // The way back swaps the two paths and sets the last flag. The flag before it is true for
    // folders in the other tests, so it stays false for this single note.
    WikiRename::Move move(bool back = false) const {
        return back ? WikiRename::Move{newNote, note, dir.path(), false, true}
                    : WikiRename::Move{note, newNote, dir.path(), false, false};
    }
    std::string at(const char* relative) const { return (dir / relative).string(); }
};

}  // namespace

// Plans check every other closed file before anything changes: the write permission as the user
// has it, and a missing file counts as read-only.
TEST(HeadingEdits, ClosedFilesThatCannotBeWrittenAreRefusedByName) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    ManualClock clock;
    ManualScheduler scheduler(clock);
    LinkService service(scheduler);
    SerialQueue worker;
    MainQueue queue;
    // Only requireWritable() is called in this test, so the remaining services are left empty.
    const HeadingEditServices services{service, {worker, queue, {}}, {}, {}};
    const HeadingEdits edits(services);
    const int status = asUnprivileged([&] {
        // Acceptance gives an empty string, a read-only failure its message and any other kind of
        // check failure "other".
        const auto refusal = [&](const fs::path& file) -> std::string {
            try {
                edits.requireWritable(file);
                return "";
            } catch (const CheckFailure& failure) {
                return failure.kind() == CheckFailure::Case::readOnly ? failure.message() : "other";
            }
        };
        const auto writable = dir.write("w.md", "a");
        ::chmod(writable.c_str(), 0666);
        const auto locked = dir.write("x.md", "a");
        ::chmod(locked.c_str(), 0444);
        if (!refusal(writable).empty()) return 1;
        if (refusal(locked) != "\u201cx.md\u201d is read-only, so its links can\u2019t be updated.") return 2;
        // The file was never created. Only a refusal is demanded here, whatever its wording.
        if (refusal(dir / "gone.md").empty()) return 3;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

// The contexts of a plan move nothing and carry the plan's changes over the captured text; a path
// the snapshot did not read expects the empty text.
TEST(HeadingEdits, RestoringContextsCarryTheChangesOverTheCapturedText) {
    DocumentCheckSnapshot snapshot;
    snapshot.documents["/n/a.md"].text = "[x](b.md#old)";
    // The later offset comes first on purpose: the context must pass the changes on in the plan's
    // order, without sorting them.
    const HeadingRenamePlan::Document read{"/n/a.md", {{9, 12, "new"}, {0, 0, "> "}}};
    // The old and the next path are the same and the list of files is empty, so the page has no
    // move to follow and only the changes act on the text.
    EXPECT_EQ(HeadingEdits::restoring(read, snapshot),
              json({{"file", "/n/a.md"}, {"root", "/n"}, {"old", "/n/a.md"}, {"next", "/n/a.md"}, {"files", json::array()},
                    {"restore", {{"expect", "[x](b.md#old)"},
                                 {"changes", {{{"from", 9}, {"to", 12}, {"insert", "new"}}, {{"from", 0}, {"to", 0}, {"insert", "> "}}}}}}}));
    // Without a captured text there is nothing to compare with but the empty string.
    EXPECT_EQ(HeadingEdits::restoring({"/n/sub/c.md", {}}, snapshot)["restore"],
              json({{"expect", ""}, {"changes", json::array()}}));
}

// A plan's changes made here as the page makes them: in place order, offsets in UTF-16 code units
// (a character outside the BMP counts two), the inverse edits in the new text's offsets; changes
// the page refuses are refused with its words.
TEST(TextChanges, ChangesCountUtf16UnitsAndGiveThePagesInverse) {
    using Changes = std::vector<HeadingRenamePlan::Change>;
    // In the first row "old" stands at 9 to 12. The "> " inserted at 0 pushes it two units on, so
    // its undo covers 11 to 14. In the second row the leading emoji takes units 0 and 1, which
    // puts the Ü at 7; its replacement is three units long, so the removed é, once at 11, goes
    // back at 13. Two inserts at one place keep their given order, "x" before "y".
    const struct {
        std::string text;
        Changes changes;
        std::string next;
        json undo;
    } cases[] = {
        {"[x](b.md#old)", {{9, 12, "new"}, {0, 0, "> "}}, "> [x](b.md#new)",
         {{{"from", 0}, {"to", 2}, {"insert", ""}}, {{"from", 11}, {"to", 14}, {"insert", "old"}}}},
        {"\U0001F600 [[a#\u00DC]] \u00E9", {{7, 8, "\u00C4\U0001F600"}, {11, 12, ""}}, "\U0001F600 [[a#\u00C4\U0001F600]] ",
         {{{"from", 7}, {"to", 10}, {"insert", "\u00DC"}}, {{"from", 13}, {"to", 13}, {"insert", "\u00E9"}}}},
        {"ab", {{0, 0, "x"}, {0, 0, "y"}}, "xyab",
         {{{"from", 0}, {"to", 1}, {"insert", ""}}, {{"from", 1}, {"to", 2}, {"insert", ""}}}},
        {"same", {}, "same", json::array()},
    };
    for (const auto& c : cases) {
        const auto applied = applyTextChanges(c.text, c.changes);
        EXPECT_EQ(applied.text, c.next) << c.text;
        EXPECT_EQ(applied.undo, c.undo) << c.text;
    }
    // The text has 10 units: two for the emoji, one space and seven digits. The sets overlap, run
    // backwards, pass the end, start below zero, and insert at 1 between the two halves of the
    // emoji. An end of 12 would fit the 12 UTF-8 bytes, so it also catches a count made in bytes.
    for (const auto& changes : {Changes{{0, 3, ""}, {2, 4, ""}}, Changes{{3, 2, ""}}, Changes{{0, 12, ""}},
                                Changes{{-1, 0, ""}}, Changes{{1, 1, "x"}}})
        EXPECT_THROW(
            {
                try {
                    // The message is checked on the inside and the exception thrown on, so that
                    // the outer macro still sees it.
                    applyTextChanges("\U0001F600 1234567", changes);
                } catch (const std::runtime_error& error) {
                    EXPECT_STREQ(error.what(), "wiki.rewrite: overlapping or invalid changes");
                    throw;
                }
            },
            std::runtime_error)
            << changes.front().from;
}

TEST(AssetCopies, ARenamedNoteTakesCopiesAndItsUndoAndRedoReuseFiles) {
    Trip t;
    AssetHistory history;
    // The result is keyed by the note's new path, and each inner map leads from a picture's old
    // path to its copy.
    const auto copies = copyAssets({t.move()}, history);
    const std::map<std::string, std::string> forward = {
        {t.at("Trip.assets/top.png"), t.at("Journey.assets/top.png")},
        {t.at("Trip.assets/sub/inner.png"), t.at("Journey.assets/sub/inner.png")},
    };
    EXPECT_EQ(copies, (AssetCopies{{t.newNote.string(), forward}}));
    EXPECT_EQ(namesIn(t.newAssets), (std::vector<std::string>{"sub", "sub/inner.png", "top.png"}));
    EXPECT_EQ(textOf(t.newAssets / "sub/inner.png"), "INNER");
    // The originals stay, since these are copies and not moves. The hidden file is neither copied
    // nor removed.
    EXPECT_EQ(namesIn(t.oldAssets), (std::vector<std::string>{".hidden.png", "sub", "sub/inner.png", "top.png"}));
    // The test enters the result itself, under the pair of old and new path, because copyAssets()
    // only reads the history it is given.
    history[{t.note.string(), t.newNote.string()}] = forward;

    // Undo: the note goes back; the pictures beside it are reused, and nothing is written.
    fs::rename(t.newNote, t.note);
    const auto before = fs::last_write_time(t.oldAssets / "top.png");
    const auto back = copyAssets({t.move(true)}, history);
    // On the way back the map is reversed: the key is the picture beside Journey and the value is
    // the original beside Trip.
    EXPECT_EQ(back.at(t.note.string()).at(t.at("Journey.assets/top.png")), t.at("Trip.assets/top.png"));
    EXPECT_EQ(namesIn(t.oldAssets).size(), 4u);
    // An unchanged time shows that the file was not rewritten with the same bytes, which comparing
    // contents alone would not reveal.
    EXPECT_EQ(fs::last_write_time(t.oldAssets / "top.png"), before);
    history[{t.newNote.string(), t.note.string()}] = back.at(t.note.string());

    // Redo: the first copies are reused; a picture changed meanwhile is written under a free name.
    fs::rename(t.note, t.newNote);
    // The history still names this file as the copy of Trip's picture, so reuse has to depend on
    // its bytes and not on the record alone.
    std::ofstream(t.newAssets / "top.png", std::ios::trunc) << "CHANGED";
    const auto again = copyAssets({t.move()}, history);
    EXPECT_EQ(again.at(t.newNote.string()).at(t.at("Trip.assets/sub/inner.png")), t.at("Journey.assets/sub/inner.png"));
    // The name top.png is taken by other bytes, so the copy goes to top-2.png and the changed
    // picture is kept. The inner picture, still identical, is reused under its old name.
    EXPECT_EQ(again.at(t.newNote.string()).at(t.at("Trip.assets/top.png")), t.at("Journey.assets/top-2.png"));
    EXPECT_EQ(textOf(t.newAssets / "top-2.png"), "TOP");
    EXPECT_EQ(textOf(t.newAssets / "top.png"), "CHANGED");
}

TEST(AssetCopies, NotesWithoutTheirOwnAssetsFolderCopyNothing) {
    {  // a symbolic link where the copies would go
        Trip t;
        TempDir elsewhere;
        fs::create_directory_symlink(elsewhere.path(), t.newAssets);
        // Following the link would put the pictures into a folder outside the notes, so this is an
        // error and not just an empty result; the other folder must stay empty.
        EXPECT_EQ(outcome([&] { copyAssets({t.move()}, {}); }), "no permission");
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    }
    {  // a symbolic link inside the folder where the copies would go
        Trip t;
        TempDir elsewhere;
        fs::create_directories(t.newAssets);
        // Here the top folder is real and only the "sub" below it leads elsewhere, so checking the
        // top level alone would not be enough.
        fs::create_directory_symlink(elsewhere.path(), t.newAssets / "sub");
        EXPECT_EQ(outcome([&] { copyAssets({t.move()}, {}); }), "no permission");
        EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    }
    {  // an assets folder that is a symbolic link
        Trip t;
        fs::rename(t.oldAssets, t.dir / "Real");
        fs::create_directory_symlink(t.dir / "Real", t.oldAssets);
        // In contrast to a link at the target, a link at the source is no error: the note simply
        // has no assets folder of its own to copy.
        EXPECT_TRUE(copyAssets({t.move()}, {}).empty());
        EXPECT_FALSE(fs::exists(t.newAssets));
    }
    {  // the assets folder moved with the note, and a note moved inside a folder
        Trip t;
        fs::rename(t.oldAssets, t.newAssets);
        // Both moves are in one batch and the pictures already lie under the new name, so a copy
        // would have no source.
        EXPECT_TRUE(copyAssets({t.move(), {t.oldAssets, t.newAssets, t.dir.path(), true, false}}, {}).empty());
        fs::create_directories(t.dir / "Box");
        // The move of a folder yields no copies by itself, as whatever lies in it moves along.
        EXPECT_TRUE(copyAssets({{t.dir / "Box", t.dir / "Case", t.dir.path(), true, false}}, {}).empty());
    }
    {  // no assets folder, or not a note
        Trip t;
        fs::remove_all(t.oldAssets);
        EXPECT_TRUE(copyAssets({t.move()}, {}).empty());
        // The names follow the pattern of the note, but the extension is not that of a note.
        EXPECT_TRUE(copyAssets({{t.dir / "Trip.png", t.dir / "Journey.png", t.dir.path(), false, false}}, {}).empty());
    }
}

// What a file must hold to go to the page: a moved name in some written form, whatever its case,
// or a form the filter cannot read as plain UTF-8.
TEST(LinkFilter, FilesGoWhenTheyMayNameAMovedItem) {
    const std::vector<WikiRename::Move> moves{{"/n/Café Notes.md", "/n/b.md", "/n", false, false},
                                              {"/n/Ünï", "/n/x", "/n", true, false}};
    const auto names = movedNames(moves, {"/n/x/inside note.md", "/n/other.md"});
    // The old names come without folder and extension: links were written against those, so "b"
    // and "x" do not appear. Of the two paths given, only the one below the moved folder's new
    // place adds a name; /n/other.md did not move.
    EXPECT_EQ(names, std::vector<std::string>({"Café Notes", "inside note", "Ünï"}));
    const auto needles = nameNeedles(names);
    struct Case {
        const char* name;
        std::string bytes;
        bool goes;
    };
    // The accented letters appear composed, as a base letter with a combining mark, and as percent
    // escapes, since all three spell the same name. The row with the NUL byte passes its length,
    // as the literal would otherwise end after "n". "cafe" without accent and second word is no
    // match for "Café Notes".
    for (const auto& c : std::vector<Case>{
             {"plain, other case", "[a](café notes.md)", true},
             {"percent-escaped", "[a](Caf%C3%A9%20NOTES.md)", true},
             {"a note inside the moved folder", "[[Inside Note]]", true},
             {"the folder's name, decomposed", "[d](U\xCC\x88ni\xCC\x88/x.md)", true},
             {"the folder's name, percent-escaped", "[d](%C3%9Cn%C3%AF/x.md)", true},
             {"the folder's name in lower case", "[d](<ünï/x.md>)", true},
             {"no name", "[a](other.md) cafe", false},
             {"a byte-order mark", "\xEF\xBB\xBFnothing", true},
             {"a NUL byte (UTF-16)", std::string("n\0o", 3), true},
             {"invalid UTF-8 (Latin-1)", "caf\xE9", true},
         })
        EXPECT_EQ(mayLink(c.bytes, needles), c.goes) << c.name;
}

// A folder of many notes is filtered like one of a few: a link to any of its names goes, the
// rest stays home. Files over the per-file bound, and those met once the bytes sent reach the
// total, are left out and named, in order.
TEST(LinkFilter, ManyNamesStillFilterAndTheBoundsLeaveFilesOut) {
    TempDir dir;
    const auto root = dir.path();
    // Six hundred names from "note 0" to "note 599" share the word "note", so a filter that fell
    // back to parts of names would let nearly any text through.
    for (int i = 0; i < 600; ++i) dir.write("x/note " + std::to_string(i) + ".md", "# " + std::to_string(i) + "\n");
    const std::vector<WikiRename::Move> moves{{root / "Old Folder", root / "x", root, true, false}};
    std::vector<std::string> inside;
    for (int i = 0; i < 600; ++i) inside.push_back((root / "x" / ("note " + std::to_string(i) + ".md")).string());
    const auto file = [&](const char* name, const std::string& text) { return dir.write(name, text).string(); };
    const std::vector<std::string> candidates{
        file("deep.md", "see [[Note 517]]\n"),
        file("unrelated.md", "nothing but words, and a note or two\n"),
        file("large.md", std::string(300, 'x') + " [[note 3]]\n"),
        file("by folder.md", "[f](Old%20Folder/x.md)\n"),
        file("late.md", "[[note 9]]\n"),
    };
    const auto all = filterCandidates(candidates, moves, inside, {});
    // Without limits in force everything that names a moved item goes, the file of more than 300
    // bytes included. unrelated.md holds the word "note" but no whole name.
    EXPECT_EQ(all.sent, (std::vector<std::string>{candidates[0], candidates[2], candidates[3], candidates[4]}));
    EXPECT_TRUE(all.leftOut.empty());

    // 200 bytes a file; the sending stops once 40 bytes went.
    const auto bounded = filterCandidates(candidates, moves, inside, {200, 40});
    // The large file has 312 bytes and exceeds 200. deep.md has 17 bytes and "by folder.md" 23,
    // which makes exactly 40, so the total counts as reached and late.md stays out.
    EXPECT_EQ(bounded.sent, (std::vector<std::string>{candidates[0], candidates[3]}));
    // unrelated.md is missing from this list too: only files that would have been sent are
    // reported as left out.
    EXPECT_EQ(bounded.leftOut, (std::vector<std::string>{candidates[2], candidates[4]}));
}

// A plan about the links to the current note is sent the note and every document that may link
// to it, whatever form the link writes its name in; the filter must never drop one of those.
TEST(LinkFilter, PlansSeeEveryDocumentThatMayLinkToTheCurrentNote) {
    struct Case {
        const char* name;
        std::string text;
        bool kept;
    };
    // Every case becomes a document of its own beside the current note, named after the case, and
    // all are filtered in one call. The current note contains no link to itself, so it has to be
    // kept for its own sake.
    const auto keptOf = [](const std::string& current, const std::vector<Case>& cases) {
        DocumentCheckInput input;
        input.current = "/n/" + current;
        input.documents.push_back({input.current, SharedText("# Note\n\n## Setup\n"), std::nullopt});
        for (const auto& c : cases) input.documents.push_back({std::string("/n/") + c.name + ".md", SharedText(c.text), std::nullopt});
        std::set<std::string> kept;
        for (const auto& document : linkingDocuments(input)) kept.insert(document.path);
        EXPECT_TRUE(kept.contains(input.current)) << "the note itself";
        for (const auto& c : cases)
            EXPECT_EQ(kept.contains(std::string("/n/") + c.name + ".md"), c.kept) << current << ": " << c.name;
    };
    // The forms differ in case, in composition and in escaping: %6F and &#111; both stand for "o",
    // and &#233; for "é". A filter that decodes only spaces or only accented letters would lose
    // some of them. The last text has "Notes" but not the full name, so it may be dropped.
    keptOf("Café Notes.md",
           {{"other capitals", "[a](CAFÉ NOTES.md#setup)", true},
            {"%20 for the space", "[a](Caf%C3%A9%20Notes.md#setup)", true},
            {"wiki form with an alias", "[[café notes#Setup|the setup]]", true},
            {"decomposed", "[[Cafe\xCC\x81 Notes#Setup]]", true},
            {"a letter percent-escaped", "[a](Caf%C3%A9%20N%6Ftes.md#setup)", true},
            {"a character reference", "<a href=\"Caf&#233; N&#111;tes.md#setup\">x</a>", true},
            {"one word of the name", "Notes on coffee, [a](other.md#setup)", false}});
    // The decomposed form writes パ as ハ followed by the combining mark U+309A, so the rule for
    // accents has to hold outside the Latin script as well.
    keptOf("日本 パン.md",
           {{"%20 for the space", "[a](日本%20パン.md#setup)", true},
            {"wiki form with an alias, decomposed", "[[日本 ハ\xE3\x82\x9Aン#Setup|x]]", true},
            {"one word of the name", "日本 [a](other.md#setup)", false}});
    // The Kelvin sign U+212A folds to a plain "k" and so spells the same name. The literal is
    // split after \xAA because a hex escape takes in every hex digit that follows, and the "e" of
    // "ettle" is one.
    keptOf("Kettle.md", {{"the Kelvin sign", "[[\xE2\x84\xAA" "ettle#Setup]]", true}, {"no name", "[[Pot#Setup]]", false}});
    // This name has no letter or digit to search for, and %2D is the escaped form of its only
    // character.
    keptOf("-.md", {{"a name of signs alone", "[a](%2D.md#setup)", true}});
}

// A run of guarded writes flushes its files together yet changes them in order: a write made
// after the one that failed would be lost to the rollback, so none is.
TEST(GuardedWrite, ARunChangesItsFilesInOrderUpToTheFirstFailure) {
    TempDir dir;
    // Each run writes the files anew as "old 0", "old 1" and so on. The strings in replacing are
    // the bytes each write expects to find, and raced is the index of the file overwritten just
    // before its turn; SIZE_MAX matches no index, so nothing interferes.
    const auto run = [&](const std::vector<std::string>& replacing, std::size_t raced) {
        std::vector<GuardedWrite> writes;
        for (std::size_t i = 0; i < replacing.size(); ++i) {
            const auto file = dir.write(std::to_string(i) + ".md", "old " + std::to_string(i));
            writes.push_back({file, "new", replacing[i]});
        }
        std::vector<std::size_t> turns;
        const auto results = writeGuardedInOrder(writes, 4, [&](std::size_t i) {
            turns.push_back(i);
            if (i == raced) std::ofstream(writes[i].file) << "theirs!";
        });
        std::vector<std::string> outcomes;
        // There is one result for each write, and an empty one means success. Pairing the word
        // with the file's contents shows both what was reported and what happened on disk.
        for (std::size_t i = 0; i < results.size(); ++i) {
            auto word = outcome([&] {
                if (results[i]) std::rethrow_exception(results[i]);
            });
            if (word == LinkError::incomplete().message()) word = "incomplete";
            outcomes.push_back(word + " " + textOf(writes[i].file));
        }
        return std::pair(outcomes, turns);
    };
    const std::vector<std::string> old{"old 0", "old 1", "old 2", "old 3", "old 4", "old 5"};
    auto [all, turns] = run(old, SIZE_MAX);
    EXPECT_EQ(all, std::vector<std::string>(6, "written new"));
    EXPECT_EQ(turns, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5})) << "the last checks go in order";

    // Files 0 and 1 are already written when file 2 fails on foreign bytes. The writes after it
    // are reported as incomplete and their files keep the old text.
    auto [raced, racedTurns] = run(old, 2);
    EXPECT_EQ(raced, (std::vector<std::string>{"written new", "written new", "conflict theirs!", "incomplete old 3",
                                               "incomplete old 4", "incomplete old 5"}));
    auto changed = old;
    // File 1 holds "old 1", so the mismatch exists before the run starts. File 0 is written all
    // the same, which keeps the rule that everything before the failure is done and nothing after
    // it.
    changed[1] = "older";
    auto [early, earlyTurns] = run(changed, SIZE_MAX);
    EXPECT_EQ(early, (std::vector<std::string>{"written new", "conflict old 1", "incomplete old 2", "incomplete old 3",
                                               "incomplete old 4", "incomplete old 5"}))
        << "a file changed before its turn fails at its turn";
    // The last run ended with new bytes prepared for files it never changed, so this is where
    // leftovers would be found.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"0.md", "1.md", "2.md", "3.md", "4.md", "5.md"}))
        << "no new bytes left beside a file";
}
