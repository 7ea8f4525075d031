// DocumentMessagesTest.cpp - the document kinds from a page's payload to the answer and the
// document's state.
#include <gtest/gtest.h>

#include "testing/DocumentFixtures.hpp"
#include "web/DocumentMessages.hpp"
#include "web/DocumentSync.hpp"

using namespace tovra;
using namespace tovra::test;

namespace {

// Feeds payloads as a page would send them straight to DocumentSync and readFlushAnswer, then
// compares the JSON that comes back and the state left in the document. The tests that need a
// document open it through a DocumentHarness on a file holding "hello", so its mirror starts at
// revision 0 and valid offsets run from 0 to 5. Deltas, resyncs and refusals all meet in that one
// mirror, so within a test the order of calls matters: each call is judged against what the
// earlier ones left. Table rows carry a name that SCOPED_TRACE prints on failure.
struct ChangesCase {
    const char* name;
    json payload;
    json reply;
    std::string text;  // the mirror's text afterwards
    std::uint64_t revision;
    bool edited;
    bool diverged;
};

/// A `doc.changes` payload with one change triple.
json deltaPayload(std::uint64_t base, std::uint64_t revision, std::uint64_t from, std::uint64_t to, const std::string& insert) {
    // json::array is spelled out because brace lists are ambiguous in nlohmann::json: pairs that
    // begin with a string turn into an object, and a single element in braces may collapse.
    // Arguments (0, 1, 5, 5, "!") give changes as [[5,5,"!"]], a list holding one triple.
    return {{"baseRevision", base}, {"revision", revision}, {"changes", json::array({json::array({from, to, insert})})}};
}

// Each case starts from a file holding "hello" at revision 0, clean.
TEST(DocumentMessages, DocChangesRepliesAndState) {
    // A refusal names the revision the mirror stands at. Rows pass 0 where nothing was applied,
    // and 1 for the wrong hash, where the edit had already gone in.
    const auto resync = [](std::uint64_t revision) { return json{{"revision", revision}, {"resync", true}}; };
    // A triple replaces the range from its first offset up to its second with the text: [5,5,"
    // world"] appends to "hello", [0,5,"howdy"] replaces all five letters and [0,0,">"] puts a
    // character in front. The list is all or nothing: a valid [0,0,"x"] followed by the short
    // [0,1] leaves "hello" untouched. The new revision is taken from the payload, so it may jump
    // from 0 to 3.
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
         {{"baseRevision", 0}, {"revision", 1}, {"changesJSON", "[[0,5,"}}, resync(0), "hello", 0, false, false},
        {"changesJSON holding an object",
         {{"baseRevision", 0}, {"revision", 1}, {"changesJSON", R"({"from":0})"}}, resync(0), "hello", 0, false, false},
        {"non-array elements are skipped",
         {{"baseRevision", 0}, {"revision", 1}, {"changes", json::parse(R"([5, [5,5,"!"], {"a":1}, "x"])")}},
         {{"revision", 1}}, "hello!", 1, true, false},
        {"a triple of two entries applies nothing",
         {{"baseRevision", 0}, {"revision", 1}, {"changes", json::parse(R"([[0,0,"x"], [0,1]])")}},
         resync(0), "hello", 0, false, false},
        {"an offset that is not a number",
         {{"baseRevision", 0}, {"revision", 1}, {"changes", json::parse(R"([["0",1,"x"]])")}},
         resync(0), "hello", 0, false, false},
        {"a negative offset",
         {{"baseRevision", 0}, {"revision", 1}, {"changes", json::parse(R"([[-1,1,"x"]])")}},
         resync(0), "hello", 0, false, false},
        {"missing revision", {{"baseRevision", 0}, {"changes", json::array()}}, resync(0), "hello", 0, false, false},
        {"revision mismatch changes nothing",
         deltaPayload(7, 8, 0, 0, "x"), resync(0), "hello", 0, false, false},
        {"invalid range changes nothing",
         deltaPayload(0, 1, 3, 99, "x"), resync(0), "hello", 0, false, false},
        {"hash mismatch keeps the edit and its revision",
         {{"baseRevision", 0}, {"revision", 1}, {"changes", json::parse(R"([[5,5,"!"]])")}, {"hash", 12345}},
         resync(1), "hello!", 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each row keeps text, revision and scheduled work of one case out of
        // the next.
        DocumentHarness h;
        auto doc = h.open(h.files.write("note.md", "hello"));
        auto payload = c.payload;
        // Anchor 4 differs from the initial 0, so the check below can tell a selection that was
        // taken from one that was ignored.
        payload["selection"] = {{"anchor", 4}, {"head", 5}};

        // No window controller was added to this document, so a refusal asks for a resync; the
        // test with two views gets the mirror's text instead.
        EXPECT_EQ(DocumentSync::changes(*doc, payload, nullptr), c.reply);
        EXPECT_EQ(doc->mirror()->text(), c.text);
        EXPECT_EQ(doc->mirror()->revision(), c.revision);
        EXPECT_EQ(doc->isDocumentEdited(), c.edited);
        EXPECT_EQ(doc->diverged(), c.diverged);
        // A refusal or a divergence leaves the selection and the journal alone.
        EXPECT_EQ(doc->pageState().selection.anchor, c.reply.contains("resync") ? 0u : 4u);
        // The count follows the text, not the reply: the empty delta is accepted and moves the
        // revision, yet schedules nothing.
        EXPECT_EQ(h.scheduler.pending(), c.edited ? 2u : 0u) << "journal write and autosave scheduled";
    }
}

TEST(DocumentMessages, ResyncNeedsItsText) {
    DocumentHarness h;
    auto doc = h.open(h.files.write("note.md", "hello"));
    // Hash 1 does not fit "hello!", so the edit stays in the mirror at revision 1 while the
    // document is marked as diverged.
    DocumentSync::changes(*doc, {{"baseRevision", 0}, {"revision", 1}, {"changes", json::parse(R"([[5,5,"!"]])")}, {"hash", 1}}, nullptr);
    ASSERT_TRUE(doc->diverged());

    // A resync without its text is refused and changes nothing.
    EXPECT_EQ(DocumentSync::resync(*doc, {{"revision", 2}}, nullptr), json::object());
    // A text of the wrong type counts as no text; the number 5 is not turned into "5".
    EXPECT_EQ(DocumentSync::resync(*doc, {{"revision", 2}, {"text", 5}}, nullptr), json::object());
    EXPECT_TRUE(doc->diverged());
    EXPECT_EQ(doc->mirror()->text(), "hello!");
    // Neither the refused resyncs nor the diverged delta before them queued a journal write or an
    // autosave.
    EXPECT_EQ(h.scheduler.pending(), 0u);

    // With its text the resync is taken: the answer repeats the page's revision 2 and the
    // divergence ends.
    EXPECT_EQ(DocumentSync::resync(*doc, {{"revision", 2}, {"text", "hello?"}}, nullptr), json({{"revision", 2}}));
    EXPECT_FALSE(doc->diverged());
}

TEST(DocumentMessages, CheckHashMismatchesOnlyAtTheSameRevision) {
    // The revision and hash to compare with are handed in, so 5 and 77 need not fit the text of
    // the opened file.
    const MarkdownDocument::MirrorState mirror{5, 77};
    struct Case {
        const char* name;
        json payload;
        // True also covers the cases where nothing can be compared. Hash 78 against 77 is a
        // mismatch at revision 5 but not at revision 6, where the texts may rightly differ.
        bool match;
    } cases[] = {
        {"same revision and hash", {{"revision", 5}, {"hash", 77}}, true},
        {"same revision, other hash", {{"revision", 5}, {"hash", 78}}, false},
        {"another revision", {{"revision", 6}, {"hash", 78}}, true},
        {"no hash", {{"revision", 5}}, true},
        {"hash that is not a number", {{"revision", 5}, {"hash", "78"}}, true},
    };
    DocumentHarness h;
    auto doc = h.open(h.files.write("note.md", "hello"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocumentSync::hash(*doc, c.payload, mirror), json({{"match", c.match}}));
    }
}

TEST(DocumentMessages, WithOtherViewsTheMirrorsTextIsHandedBackInPlaceOfAResync) {
    DocumentHarness h;
    auto doc = h.open(h.files.write("note.md", "hello"));
    const auto sender = std::make_shared<FakeView>();
    const auto other = std::make_shared<FakeView>();
    doc->addWindowController(sender);
    doc->addWindowController(other);

    // The list cannot be read, so the delta is refused. The answer carries the text and revision
    // the sender should go back to.
    EXPECT_EQ(DocumentSync::changes(*doc, {{"changes", "not a list"}}, sender.get()), json({{"revision", 0}, {"pull", "hello"}}));
    // The accepted delta goes on to the other view; it is the one doc.remote counted below.
    EXPECT_EQ(DocumentSync::changes(*doc, deltaPayload(0, 1, 5, 5, "!"), sender.get()), json({{"revision", 1}}));
    // The state passed in is revision 1 with hash 77, so 78 is a mismatch. The pulled text is the
    // document's own, including the "!" just added.
    EXPECT_EQ(DocumentSync::hash(*doc, {{"revision", 1}, {"hash", 78}}, {1, 77}),
              json({{"match", false}, {"revision", 1}, {"pull", "hello!"}}));
    EXPECT_EQ(DocumentSync::resync(*doc, {{"revision", 2}}, sender.get()), json::object());
    EXPECT_EQ(other->count("doc.remote"), 1u);
    EXPECT_EQ(other->count("doc.pull"), 1u) << "a resync is handed on even unread";
}

TEST(DocumentMessages, FlushAnswerNamesTheRevisionOnlyAsANumber) {
    struct Case {
        const char* name;
        json result;
        // Empty means that the answer gave no usable revision, which is not the same as revision
        // 0.
        std::optional<std::uint64_t> revision;
        bool composing;
    } cases[] = {
        {"revision and composing", {{"revision", 12}, {"composing", true}}, 12, true},
        {"revision as a whole float", {{"revision", 12.0}}, 12, false},
        {"no revision", json::object(), std::nullopt, false},
        {"not a dictionary", 5, std::nullopt, false},
        {"negative revision", {{"revision", -1}}, std::nullopt, false},
        {"composing that is not a Boolean", {{"revision", 1}, {"composing", 1}}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each field is read by itself: in {"revision": 1, "composing": 1} the bad composing reads
        // as false while revision 1 is kept.
        const auto answer = readFlushAnswer(c.result);
        EXPECT_EQ(answer.revision, c.revision);
        EXPECT_EQ(answer.composing, c.composing);
        // Even the bare number 5 is not reported as an error; it only yields an answer without a
        // revision.
        EXPECT_FALSE(answer.error);
    }
}

}  // namespace
