// DocumentSyncTest.cpp - the page's deltas and resyncs against the mirror, and the dirty rule.
#include <gtest/gtest.h>

#include <chrono>

#include "testing/DocumentFixtures.hpp"
#include "testing/TestEnv.hpp"

using namespace std::chrono_literals;
using namespace tovra;
using namespace tovra::test;

// Drives a document through page deltas and whole-text resyncs, then checks the mirror, the edited
// state and the journal writes that follow. Each test starts from a fresh DocumentHarness whose
// mirror stands at revision 0, so a delta must name the revision the step before it left. A wrong
// base revision or a range outside the text is refused and changes nothing. A hash mismatch keeps
// the edit but marks the document diverged until resyncFrom brings the page's text. Journal writes
// fall due a second after an edit on the harness clock, so they show up only once a test calls
// h.advance.
TEST(DocumentSync, RefusedDeltasChangeNothingAndOnlyAHashMismatchDiverges) {
    struct Case {
        const char* name;
        PageDelta delta;
        SyncAnswer answer;
        std::string text;  // the mirror's text afterwards
        bool edited;
        bool diverged;
    } cases[] = {
        {"good delta with hash", {0, 1, {{5, 5, " world"}}, pageHash("hello world"), PageSelection{4, 5}}, {1, false},
         "hello world", true, false},
        {"empty delta moves the revision only", {0, 3, {}, std::nullopt, PageSelection{4, 5}}, {3, false}, "hello",
         false, false},
        {"revision mismatch", {7, 8, {{0, 0, "x"}}, std::nullopt, PageSelection{4, 5}}, {0, true}, "hello", false, false},
        {"invalid range", {0, 1, {{3, 99, "x"}}, std::nullopt, PageSelection{4, 5}}, {0, true}, "hello", false, false},
        {"hash mismatch keeps the edit and its revision", {0, 1, {{5, 5, "!"}}, 12345, PageSelection{4, 5}},
         {1, true}, "hello!", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentHarness h;
        auto doc = h.open(h.files.write("note.md", "hello"));
        // The answer's revision is the mirror's own, not the delta's: the delta from 7 to 8 gets
        // {0, true} because the mirror is still at 0.
        EXPECT_EQ(doc->applyChanges(c.delta), c.answer);
        EXPECT_EQ(doc->mirror()->text(), c.text);
        // In the hash mismatch row the text is already "hello!" while the edited state stays
        // false, so text that differs from the file does not count as an edit while the document
        // is diverged.
        EXPECT_EQ(doc->isDocumentEdited(), c.edited);
        EXPECT_EQ(doc->diverged(), c.diverged);
        // A refusal or a divergence leaves the selection and the journal alone.
        EXPECT_EQ(doc->pageState().selection, (c.answer.resync ? PageSelection{} : PageSelection{4, 5}));
        EXPECT_EQ(h.scheduler.pending(), c.edited ? 2u : 0u) << "journal write and autosave scheduled";
    }
}

TEST(DocumentSync, AfterARefusedDeltaEditsAreJournalledAndSavesAndPullsWork) {
    DocumentHarness h;
    const auto file = h.files.write("note.md", "hello");
    auto doc = h.open(file);
    // Base 7 does not match the mirror's revision 0, and position 9 lies past the five characters
    // of "hello". Both deltas are refused, so the good delta below can still name 0 as its base.
    EXPECT_TRUE(doc->applyChanges(delta(7, 8, 0, 0, "stale")).resync);
    EXPECT_TRUE(doc->applyChanges(delta(0, 1, 9, 9, "out of range")).resync);
    ASSERT_FALSE(doc->diverged());

    EXPECT_EQ(doc->applyChanges(delta(0, 1, 5, 5, "!")), (SyncAnswer{1, false}));
    h.advance(1s);
    ASSERT_EQ(h.journal.writes.size(), 1u);
    EXPECT_EQ(h.journal.writes[0].text, "hello!");

    // The outer optional tells whether the callback ran, the inner one holds its error. Success is
    // therefore an outer value with nothing inside; the save below uses the same pattern.
    std::optional<std::optional<DocumentError>> pulled;
    doc->flushEditor("save", [&](std::optional<DocumentError> error) { pulled = std::move(error); });
    h.drain();
    ASSERT_TRUE(pulled.has_value());
    EXPECT_FALSE(pulled->has_value());

    std::optional<std::optional<SaveFailure>> saved;
    doc->saveToPath(file, MarkdownDocument::SaveOperation::save, [&](std::optional<SaveFailure> f) { saved = std::move(f); });
    h.drain();
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(saved->has_value()) << saved->value().message();
    EXPECT_EQ(fileText(file), "hello!");
}

TEST(DocumentSync, ResyncReplacesTheMirrorAndEndsTheDivergence) {
    DocumentHarness h;
    auto doc = h.open(h.files.write("note.md", "hello"));
    // The edit stays in the mirror as "hello!" at revision 1, but the hash sent with it does not
    // fit that text, which is what starts the divergence.
    doc->applyChanges({0, 1, {{5, 5, "!"}}, 1, std::nullopt});
    ASSERT_TRUE(doc->diverged());

    // The mirror takes over the page's revision 2 along with its text. The null sender means no
    // view is named as the source.
    EXPECT_EQ(doc->resyncFrom(nullptr, PageText{2, "hello?"}), 2u);
    EXPECT_FALSE(doc->diverged());
    EXPECT_EQ(doc->mirror()->text(), "hello?");
    EXPECT_EQ(doc->mirror()->revision(), 2u);
    // "hello?" differs from the "hello" on disk, so ending the divergence makes the document
    // edited and sets off the journal write that was held back.
    EXPECT_TRUE(doc->isDocumentEdited());
    h.advance(1s);
    ASSERT_EQ(h.journal.writes.size(), 1u);
    EXPECT_EQ(h.journal.writes[0].text, "hello?");
}

TEST(DocumentSync, TypingThenDeletingLeavesTheDocumentClean) {
    DocumentHarness h;
    auto doc = h.open(h.files.write("note.md", "abc"));
    doc->applyChanges(delta(0, 1, 3, 3, "d"));
    EXPECT_TRUE(doc->isDocumentEdited());
    h.advance(1s);
    ASSERT_EQ(h.journal.writes.size(), 1u);
    // Remembered now, because the document forgets its journal file as soon as it is clean again.
    const auto entryFile = h.journal.writes[0].to;

    // Removing range 3 to 4 turns "abcd" back into "abc". The revision is now 2, not 0, so being
    // clean has to follow from comparing the text and not from the revision number.
    doc->applyChanges(delta(1, 2, 3, 4, ""));
    EXPECT_FALSE(doc->isDirtyByRevision());
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(h.journal.removed, std::vector{entryFile});
    EXPECT_FALSE(doc->journalFile());
    // A further second shows that the deletion left no journal write waiting.
    h.advance(1s);
    EXPECT_EQ(h.journal.writes.size(), 1u);
}

TEST(DocumentSync, EqualLengthAndHashIsNotTakenForEqualText) {
    // Two texts of one length whose 32-bit hashes collide.
    const std::string saved = "note eategm", typed = "note ahzhma";
    // Guards the premise: without a real collision the checks below would pass even if only length
    // and hash were compared.
    ASSERT_EQ(pageHash(saved), pageHash(typed));
    DocumentHarness h;
    auto doc = h.open(h.files.write("note.md", saved));

    doc->applyChanges({0, 1, {{0, 11, typed}}, pageHash(typed), std::nullopt});
    EXPECT_TRUE(doc->isDirtyByRevision());
    EXPECT_TRUE(doc->isDocumentEdited());
    h.advance(1s);
    ASSERT_EQ(h.journal.writes.size(), 1u);
    EXPECT_EQ(h.journal.writes[0].text, typed);
}

TEST(DocumentSync, LineEndingChangeIsFormatDirtyOnlyWithAFile) {
    const TovraCore::DecodedText crlfText{"a\nb\n", TovraCore::TextEncoding::utf8(), false, true, false};
    DocumentHarness h;

    auto saved = h.open(h.files.write("note.md", "a\nb\n"));
    // The text read equals the mirror's, so whatever makes this document dirty comes from the
    // format alone.
    saved->formatRead(crlfText);
    saved->syncEditedState();
    EXPECT_TRUE(saved->formatDirty());
    EXPECT_TRUE(saved->isDirtyByRevision());
    EXPECT_TRUE(saved->isDocumentEdited());

    // The same format on a document without a file leaves it clean, since there is no saved format
    // to differ from.
    auto untitled = h.untitled();
    untitled->formatRead(crlfText);
    untitled->syncEditedState();
    EXPECT_FALSE(untitled->formatDirty());
    EXPECT_FALSE(untitled->isDirtyByRevision());
    EXPECT_FALSE(untitled->isDocumentEdited());
}

TEST(DocumentSync, NothingIsJournalledWhileDiverged) {
    DocumentHarness h;
    auto doc = h.open(h.files.write("note.md", "hello"));
    doc->applyChanges(delta(0, 1, 5, 5, " there"));  // dirty: a write falls due in a second
    // Half of the second has passed, so the first edit's write is still waiting when the next
    // delta diverges.
    h.advance(500ms);
    doc->applyChanges({1, 2, {{0, 0, "?"}}, 9, std::nullopt});
    ASSERT_TRUE(doc->diverged());

    // Two seconds run well past the 500 ms that were left. Neither the waiting write nor the
    // direct journalChanged call may store text the page disagrees with.
    h.advance(2s);
    doc->journalChanged(true);
    EXPECT_TRUE(h.journal.writes.empty());
    EXPECT_TRUE(h.journal.removed.empty());

    doc->resyncFrom(nullptr, PageText{3, "hello there!"});
    h.advance(1s);
    ASSERT_EQ(h.journal.writes.size(), 1u);
    EXPECT_EQ(h.journal.writes[0].text, "hello there!");
}

TEST(DocumentSync, JournalEntryNamesTheFileItsDigestAndEncoding) {
    DocumentHarness h;
    const auto file = h.files.write("note.md", "hello");
    auto doc = h.open(file);
    doc->applyChanges(delta(0, 1, 0, 0, "> "));
    // "> hello" is seven characters long, so inserting at 7 appends, and the one entry holds both
    // edits.
    doc->applyChanges(delta(1, 2, 7, 7, "!"));  // within the second: still one write
    h.advance(1s);
    ASSERT_EQ(h.journal.writes.size(), 1u);
    const auto& write = h.journal.writes[0];
    EXPECT_EQ(write.text, "> hello!");
    EXPECT_EQ(write.path, std::filesystem::canonical(file).string());
    // The digest is that of the file as it was opened, not of the edited text "> hello!".
    EXPECT_EQ(write.base, "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");  // SHA-256 of "hello"
    EXPECT_EQ(write.encoding, "UTF-8");
    EXPECT_EQ(doc->journalFile(), write.to);

    // An untitled document's text is journalled too, without a file to name.
    auto untitled = h.untitled();
    untitled->applyChanges(delta(0, 1, 0, 0, "x"));
    EXPECT_TRUE(untitled->isDocumentEdited());
    h.advance(1s);
    ASSERT_EQ(h.journal.writes.size(), 2u);
    EXPECT_EQ(h.journal.writes[1].text, "x");
    EXPECT_FALSE(h.journal.writes[1].path);
    EXPECT_FALSE(h.journal.writes[1].base);
}
