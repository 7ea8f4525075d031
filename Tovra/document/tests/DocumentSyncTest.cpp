// DocumentSyncTest.cpp - the page's deltas and resyncs against the mirror, and the dirty rule.
#include <gtest/gtest.h>

#include <chrono>

#include "testing/DocumentFixtures.hpp"

using namespace std::chrono_literals;
using namespace tovra;
using namespace tovra::test;

namespace {

struct ChangesCase {
    const char* name;
    json payload;
    json reply;
    std::string text;  // the mirror's text afterwards
    std::uint64_t revision;
    bool edited;
    bool diverged;
};

}  // namespace

// Each case starts from a file holding "hello" at revision 0, clean.
TEST(DocumentSync, DocChangesRepliesAndState) {
    const auto resync = [](std::uint64_t revision) { return json{{"revision", revision}, {"resync", true}}; };
    const ChangesCase cases[] = {
        {"good delta with hash",
         {{"baseRevision", 0}, {"revision", 1}, {"changes", json::parse(R"([[5,5," world"]])")},
          {"hash", pageHash("hello world")}},
         {{"revision", 1}}, "hello world", 1, true, false},
        {"empty delta moves the revision only",
         {{"baseRevision", 0}, {"revision", 3}, {"changes", json::array()}},
         {{"revision", 3}}, "hello", 3, false, false},
        {"changesJSON when changes is missing",
         {{"baseRevision", 0}, {"revision", 1}, {"changesJSON", R"([[0,5,"howdy"]])"}},
         {{"revision", 1}}, "howdy", 1, true, false},
        {"changesJSON when changes is not an array",
         {{"baseRevision", 0}, {"revision", 1}, {"changes", "nope"}, {"changesJSON", R"([[0,0,">"]])"}},
         {{"revision", 1}}, ">hello", 1, true, false},
        {"changesJSON that is not JSON",
         {{"baseRevision", 0}, {"revision", 1}, {"changesJSON", "[[0,5,"}}, resync(0), "hello", 0, false, true},
        {"changesJSON holding an object",
         {{"baseRevision", 0}, {"revision", 1}, {"changesJSON", R"({"from":0})"}}, resync(0), "hello", 0, false, true},
        {"non-array elements are skipped",
         {{"baseRevision", 0}, {"revision", 1}, {"changes", json::parse(R"([5, [5,5,"!"], {"a":1}, "x"])")}},
         {{"revision", 1}}, "hello!", 1, true, false},
        {"a triple of two entries applies nothing",
         {{"baseRevision", 0}, {"revision", 1}, {"changes", json::parse(R"([[0,0,"x"], [0,1]])")}},
         resync(0), "hello", 0, false, true},
        {"an offset that is not a number",
         {{"baseRevision", 0}, {"revision", 1}, {"changes", json::parse(R"([["0",1,"x"]])")}},
         resync(0), "hello", 0, false, true},
        {"a negative offset",
         {{"baseRevision", 0}, {"revision", 1}, {"changes", json::parse(R"([[-1,1,"x"]])")}},
         resync(0), "hello", 0, false, true},
        {"missing revision", {{"baseRevision", 0}, {"changes", json::array()}}, resync(0), "hello", 0, false, true},
        {"revision mismatch changes nothing",
         delta(7, 8, 0, 0, "x"), resync(0), "hello", 0, false, true},
        {"invalid range changes nothing",
         delta(0, 1, 3, 99, "x"), resync(0), "hello", 0, false, true},
        {"hash mismatch keeps the edit and its revision",
         {{"baseRevision", 0}, {"revision", 1}, {"changes", json::parse(R"([[5,5,"!"]])")}, {"hash", 12345}},
         resync(1), "hello!", 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentHarness h;
        auto doc = h.open(h.files.write("note.md", "hello"));
        auto payload = c.payload;
        payload["selection"] = {{"anchor", 4}, {"head", 5}};

        EXPECT_EQ(doc->applyChanges(payload), c.reply);
        EXPECT_EQ(doc->mirror()->text(), c.text);
        EXPECT_EQ(doc->mirror()->revision(), c.revision);
        EXPECT_EQ(doc->isDocumentEdited(), c.edited);
        EXPECT_EQ(doc->diverged(), c.diverged);
        // A divergence leaves the selection and the journal alone.
        EXPECT_EQ(doc->selectionRaw()["anchor"], c.diverged ? 0 : 4);
        EXPECT_EQ(h.scheduler.pending(), c.edited ? 2u : 0u) << "journal write and autosave scheduled";
    }
}

TEST(DocumentSync, ResyncReplacesTheMirrorAndEndsTheDivergence) {
    DocumentHarness h;
    auto doc = h.open(h.files.write("note.md", "hello"));
    doc->applyChanges({{"baseRevision", 0}, {"revision", 1}, {"changes", json::parse(R"([[5,5,"!"]])")}, {"hash", 1}});
    ASSERT_TRUE(doc->diverged());

    // A resync without its text is refused and changes nothing.
    EXPECT_EQ(doc->resync({{"revision", 2}}), json::object());
    EXPECT_EQ(doc->resync({{"revision", 2}, {"text", 5}}), json::object());
    EXPECT_TRUE(doc->diverged());
    EXPECT_EQ(doc->mirror()->text(), "hello!");
    EXPECT_EQ(h.scheduler.pending(), 0u);

    EXPECT_EQ(doc->resync({{"revision", 2}, {"text", "hello?"}}), json({{"revision", 2}}));
    EXPECT_FALSE(doc->diverged());
    EXPECT_EQ(doc->mirror()->text(), "hello?");
    EXPECT_EQ(doc->mirror()->revision(), 2u);
    EXPECT_TRUE(doc->isDocumentEdited());
    h.advance(1s);
    ASSERT_EQ(h.journal.writes.size(), 1u);
    EXPECT_EQ(h.journal.writes[0].text, "hello?");
}

TEST(DocumentSync, CheckHashMismatchesOnlyAtTheSameRevision) {
    DocumentHarness h;
    auto doc = h.untitled();
    const MarkdownDocument::MirrorState mirror{5, 77};
    struct Case {
        const char* name;
        json payload;
        bool match;
    } cases[] = {
        {"same revision and hash", {{"revision", 5}, {"hash", 77}}, true},
        {"same revision, other hash", {{"revision", 5}, {"hash", 78}}, false},
        {"another revision", {{"revision", 6}, {"hash", 78}}, true},
        {"no hash", {{"revision", 5}}, true},
        {"hash that is not a number", {{"revision", 5}, {"hash", "78"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(doc->checkHash(c.payload, mirror), json({{"match", c.match}}));
    }
}

TEST(DocumentSync, TypingThenDeletingLeavesTheDocumentClean) {
    DocumentHarness h;
    auto doc = h.open(h.files.write("note.md", "abc"));
    doc->applyChanges(delta(0, 1, 3, 3, "d"));
    EXPECT_TRUE(doc->isDocumentEdited());
    h.advance(1s);
    ASSERT_EQ(h.journal.writes.size(), 1u);
    const auto entryFile = h.journal.writes[0].to;

    doc->applyChanges(delta(1, 2, 3, 4, ""));
    EXPECT_FALSE(doc->isDirtyByRevision());
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(h.journal.removed, std::vector{entryFile});
    EXPECT_FALSE(doc->journalURL());
    h.advance(1s);
    EXPECT_EQ(h.journal.writes.size(), 1u);
}

TEST(DocumentSync, EqualLengthAndHashIsNotTakenForEqualText) {
    // Two texts of one length whose 32-bit hashes collide.
    const std::string saved = "note eategm", typed = "note ahzhma";
    ASSERT_EQ(pageHash(saved), pageHash(typed));
    DocumentHarness h;
    auto doc = h.open(h.files.write("note.md", saved));

    doc->applyChanges({{"baseRevision", 0}, {"revision", 1}, {"changes", json::array({json::array({0, 11, typed})})},
                       {"hash", pageHash(typed)}});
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
    saved->formatRead(crlfText);
    saved->syncEditedState();
    EXPECT_TRUE(saved->formatDirty());
    EXPECT_TRUE(saved->isDirtyByRevision());
    EXPECT_TRUE(saved->isDocumentEdited());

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
    h.advance(500ms);
    doc->applyChanges({{"baseRevision", 1}, {"revision", 2}, {"changes", json::parse(R"([[0,0,"?"]])")}, {"hash", 9}});
    ASSERT_TRUE(doc->diverged());

    h.advance(2s);
    doc->journalChanged(true);
    EXPECT_TRUE(h.journal.writes.empty());
    EXPECT_TRUE(h.journal.removed.empty());

    doc->resync({{"revision", 3}, {"text", "hello there!"}});
    h.advance(1s);
    ASSERT_EQ(h.journal.writes.size(), 1u);
    EXPECT_EQ(h.journal.writes[0].text, "hello there!");
}

TEST(DocumentSync, JournalEntryNamesTheFileItsDigestAndEncoding) {
    DocumentHarness h;
    const auto file = h.files.write("note.md", "hello");
    auto doc = h.open(file);
    doc->applyChanges(delta(0, 1, 0, 0, "> "));
    doc->applyChanges(delta(1, 2, 7, 7, "!"));  // within the second: still one write
    h.advance(1s);
    ASSERT_EQ(h.journal.writes.size(), 1u);
    const auto& write = h.journal.writes[0];
    EXPECT_EQ(write.text, "> hello!");
    EXPECT_EQ(write.path, std::filesystem::canonical(file).string());
    EXPECT_EQ(write.base, "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");  // SHA-256 of "hello"
    EXPECT_EQ(write.encoding, "UTF-8");
    EXPECT_EQ(doc->journalURL(), write.to);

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
