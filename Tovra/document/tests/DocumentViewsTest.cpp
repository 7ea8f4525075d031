// DocumentViewsTest.cpp - one document in several views: edits relayed, the mirror's text handed
// back when a page disagrees with it, stale views pulled, and whether the other views are
// settled before a reload, with scripted pages.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include <sigc++/adaptors/track_obj.h>
#include <sigc++/trackable.h>

#include "testing/DocumentFixtures.hpp"

using namespace std::chrono_literals;
using namespace tovra;
using namespace tovra::test;

namespace {

// Attaches several scripted pages to one document and checks which of them hears about a change,
// and how. An edit enters through changesFrom with its sending view; the sender gets its result as
// the return value, while the other attached views get requests: "doc.remote" for an accepted
// edit, "doc.pull" when they need the mirror's whole text. Views supplies the usual cast of a
// sender, another attached view and a detached one. The fake pages only record requests, so a test
// plays the page's part itself by calling a stored callback or answering a request.
struct Views {
    std::shared_ptr<FakeView> sender = std::make_shared<FakeView>();
    std::shared_ptr<FakeView> other = std::make_shared<FakeView>();
    std::shared_ptr<FakeView> detached = std::make_shared<FakeView>();

    explicit Views(MarkdownDocument& doc) {
        // Set before the views are added, so that the document never meets this one as attached.
        detached->attached_ = false;
        for (const auto& view : {sender, other, detached}) doc.addWindowController(view);
    }
};

}  // namespace

TEST(DocumentViews, AcceptedChangesGoToTheOtherAttachedViewsAndOnlyAStaleOneIsPulled) {
    DocumentHarness h;
    auto doc = h.untitled();
    Views views(*doc);
    const auto edit = delta(0, 1, 0, 0, "Hi");
    ASSERT_EQ(doc->changesFrom(views.sender.get(), edit), (SyncAnswer{1, false}));

    // The sender already holds its own edit; relaying it back would apply the edit twice.
    EXPECT_EQ(views.sender->count("doc.remote"), 0u);
    EXPECT_EQ(views.detached->count("doc.remote"), 0u) << "a page not attached yet is skipped";
    ASSERT_EQ(views.other->count("doc.remote"), 1u);
    // The whole payload is compared, so an additional field would fail the test as well.
    EXPECT_EQ(views.other->requests[0].payload, json({{"baseRevision", 0}, {"revision", 1}}));

    // Only a "stale" answer pulls, with the mirror's text as it is then.
    ASSERT_FALSE(doc->applyChanges(delta(1, 2, 2, 2, "!")).resync);
    // This callback was stored with the relay of revision 1, but the mirror has since moved to 2.
    // The pull must therefore carry "Hi!" and not the "Hi" of the time of the relay.
    views.other->stales.at(0)();
    ASSERT_EQ(views.other->count("doc.pull"), 1u);
    EXPECT_EQ(views.other->requests.back().payload, json({{"revision", 2}, {"pull", "Hi!"}, {"reset", false}}));

    // A document in one window relays nothing.
    auto alone = h.untitled();
    auto only = std::make_shared<FakeView>();
    alone->addWindowController(only);
    EXPECT_EQ(alone->changesFrom(only.get(), edit), (SyncAnswer{1, false}));
    EXPECT_TRUE(only->requests.empty());
}

TEST(DocumentViews, EachAnsweredPageEditTellsItsListenersWhichViewSentItUntilTheyGo) {
    DocumentHarness h;
    auto doc = h.untitled();
    Views views(*doc);
    // Deriving from sigc::trackable lets a connection end with its listener. The lambda's captures
    // are invisible to sigc, which is why track_obj names the listener when connecting.
    struct Listener : sigc::trackable {
        std::vector<std::pair<const EditorView*, std::uint64_t>> heard;  // the sender, the revision then
    };
    Listener stays;
    // Held by pointer so that it can be destroyed halfway through the test while its connection is
    // still in place.
    auto goes = std::make_unique<Listener>();
    for (auto* listener : {&stays, goes.get()})
        doc->signalPageEdited().connect(sigc::track_obj(
            [listener, &doc](const EditorView* from) { listener->heard.emplace_back(from, doc->mirror()->revision()); },
            *listener));

    // Both calls belong to one page edit. The listeners hear one signal for the pair, and the
    // mirror they look at already contains the edit.
    const auto answer = [&](const FakeView& view, const std::optional<PageDelta>& edit) {
        doc->changesFrom(&view, edit);
        doc->pageEditAnswered(&view);
    };
    answer(*views.sender, delta(0, 1, 0, 0, "Hi"));
    answer(*views.other, delta(7, 8, 0, 0, "x"));  // refused: another revision
    // Both entries say revision 1: the first edit moved the mirror there, and the refused one left
    // it there but was announced all the same.
    const std::vector<std::pair<const EditorView*, std::uint64_t>> both{{views.sender.get(), 1}, {views.other.get(), 1}};
    EXPECT_EQ(stays.heard, both);
    EXPECT_EQ(goes->heard, both);

    goes.reset();
    answer(*views.sender, delta(1, 2, 2, 2, "!"));
    ASSERT_EQ(stays.heard.size(), 3u) << "a listener gone is skipped, not called";
    // The casts give the pair the listener's element types, a const EditorView pointer and a
    // 64-bit revision.
    EXPECT_EQ(stays.heard.back(), std::make_pair(static_cast<const EditorView*>(views.sender.get()), std::uint64_t{2}));
}

TEST(DocumentViews, ARefusedDeltaHandsTheSenderTheMirrorsTextAndPullsTheOthersOnlyWhenItMoved) {
    struct Case {
        const char* name;
        std::optional<PageDelta> delta;  // none: a delta that could not be read
        std::string text;                // the mirror's text afterwards
        std::uint64_t revision;
        bool othersPulled;
    } cases[] = {
        {"unreadable", std::nullopt, "hello", 0, false},
        {"another revision", delta(7, 8, 0, 0, "x"), "hello", 0, false},
        {"range outside the text", delta(0, 1, 3, 99, "x"), "hello", 0, false},
        {"hash mismatch", PageDelta{0, 1, {{5, 5, "!"}}, 12345, std::nullopt}, "hello!", 1, true},
        // The delta names its own base revision: the text moves, the revision does not.
        {"hash mismatch at its base revision", PageDelta{0, 0, {{5, 5, "!"}}, 12345, std::nullopt}, "hello!", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentHarness h;
        auto doc = h.open(h.files.write("note.md", "hello"));
        Views views(*doc);

        // With other views present the mirror's text is the one that counts. Even a refused delta
        // is answered with resync false and that text, instead of asking the sender for its own.
        EXPECT_EQ(doc->changesFrom(views.sender.get(), c.delta), (SyncAnswer{c.revision, false, c.text}));
        EXPECT_EQ(doc->mirror()->text(), c.text);
        EXPECT_FALSE(doc->diverged()) << "the sender takes the mirror's text from the answer";
        EXPECT_TRUE(views.sender->requests.empty());
        EXPECT_EQ(views.other->count("doc.remote"), 0u);
        // The first three rows leave "hello" untouched, so the other view is still right. A
        // mismatch keeps the "!", which the other view has not seen, so it needs the whole text.
        // No relay is sent in either case.
        ASSERT_EQ(views.other->count("doc.pull"), c.othersPulled ? 1u : 0u);
        if (c.othersPulled)
            EXPECT_EQ(views.other->requests[0].payload, json({{"revision", c.revision}, {"pull", c.text}, {"reset", false}}));
        EXPECT_TRUE(views.detached->requests.empty());
    }

    SCOPED_TRACE("one view: it is asked for its own text, and the mirror stays diverged until it comes");
    DocumentHarness h;
    auto doc = h.open(h.files.write("note.md", "hello"));
    auto only = std::make_shared<FakeView>();
    doc->addWindowController(only);
    // The same mismatch with a single view gives the opposite answer: resync is true and no text
    // comes with it, because the only page is taken as the source.
    EXPECT_EQ(doc->changesFrom(only.get(), PageDelta{0, 1, {{5, 5, "!"}}, 12345, std::nullopt}), (SyncAnswer{1, true}));
    EXPECT_TRUE(doc->diverged());
    // An unreadable delta during the divergence changes nothing: the revision stays 1 and the page
    // is asked for its text again.
    EXPECT_EQ(doc->changesFrom(only.get(), std::nullopt), (SyncAnswer{1, true}));
    EXPECT_EQ(doc->resyncFrom(only.get(), PageText{2, "hello?"}), 2u);
    EXPECT_FALSE(doc->diverged());
    EXPECT_TRUE(only->requests.empty());
}

TEST(DocumentViews, AResyncIsHandedToTheOtherViewsEvenWhenItsTextCouldNotBeRead) {
    DocumentHarness h;
    auto doc = h.open(h.files.write("note.md", "hello"));
    Views views(*doc);

    EXPECT_EQ(doc->resyncFrom(views.sender.get(), PageText{4, "hello?"}), 4u);
    // Without a readable text the mirror keeps what it has and no revision is returned, yet the
    // other views are still brought to the mirror's state.
    EXPECT_EQ(doc->resyncFrom(views.sender.get(), std::nullopt), std::nullopt);
    EXPECT_EQ(doc->mirror()->text(), "hello?");
    EXPECT_TRUE(views.sender->requests.empty());
    EXPECT_TRUE(views.detached->requests.empty());
    // One pull for each of the two calls. Their payloads are equal because the second call left
    // the mirror at revision 4.
    ASSERT_EQ(views.other->count("doc.pull"), 2u);
    for (const auto& request : views.other->requests)
        EXPECT_EQ(request.payload, json({{"revision", 4}, {"pull", "hello?"}, {"reset", false}}));
}

TEST(DocumentViews, AHashMismatchHandsTheMirrorsTextOnlyWithOtherViews) {
    DocumentHarness h;
    auto doc = h.open(h.files.write("note.md", "hello"));
    ASSERT_FALSE(doc->applyChanges(delta(0, 1, 5, 5, "!")).resync);
    // The page asked about revision 1; the mirror moved on before the answer.
    const MarkdownDocument::MirrorState asked{1, pageHash("hello!")};
    // Moves the mirror to "hello!?" at revision 2, while `asked` still describes revision 1.
    ASSERT_FALSE(doc->applyChanges(delta(1, 2, 6, 6, "?")).resync);
    struct Case {
        const char* name;
        std::optional<PageHash> page;
        bool match;
    } cases[] = {
        {"same revision and hash", PageHash{1, pageHash("hello!")}, true},
        {"same revision, other hash", PageHash{1, 78}, false},
        {"another revision is no evidence", PageHash{2, 78}, true},
        {"unreadable", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page's hash is compared with the state that was asked about, not with the current
        // mirror. The hash of "hello!" at revision 1 therefore matches although the mirror is at
        // 2, and a hash for revision 2 proves nothing either way.
        EXPECT_EQ(doc->checkHash(c.page, asked), (HashAnswer{c.match}));
    }

    Views views(*doc);
    // With other views a mismatch also returns the mirror's text, and that is the current
    // "hello!?" at revision 2 rather than the text of the revision asked about.
    EXPECT_EQ(doc->checkHash(PageHash{1, 78}, asked), (HashAnswer{false, PageText{2, "hello!?"}}));
    EXPECT_EQ(doc->checkHash(PageHash{1, pageHash("hello!")}, asked), (HashAnswer{true}));
    for (const auto& view : {views.sender, views.other}) EXPECT_TRUE(view->requests.empty());
}

TEST(DocumentViews, AViewThatAttachedWhileAnotherEditedTakesTheText) {
    DocumentHarness h;
    auto doc = h.untitled();
    auto first = std::make_shared<FakeView>();
    doc->addWindowController(first);
    ASSERT_FALSE(doc->applyChanges(delta(0, 1, 0, 0, "Hi")).resync);
    // The view starts at revision 0 and the mirror is at 1, the same gap that leads to a pull
    // further down once there are other views.
    doc->viewAttached(*first, 0);
    EXPECT_TRUE(first->requests.empty()) << "a view alone has nothing to catch up with";

    Views views(*doc);
    doc->viewAttached(*views.other, 1);
    EXPECT_TRUE(views.other->requests.empty()) << "attached at the mirror's revision";
    // Revision 0 is behind the mirror's 1, so this view missed "Hi" and is given the whole text.
    doc->viewAttached(*views.other, 0);
    ASSERT_EQ(views.other->count("doc.pull"), 1u);
    EXPECT_EQ(views.other->requests[0].payload, json({{"revision", 1}, {"pull", "Hi"}, {"reset", false}}));
}

TEST(DocumentViews, OthersSettledTable) {
    struct Case {
        const char* name;
        bool composing;      // the other view answers {composing: true}
        bool movesMirror;    // an edit reaches the mirror before the answer
        bool answers;        // the other view answers at all
        bool settled;
    };
    const Case cases[] = {
        {"quiet", false, false, true, true},
        {"composing", true, false, true, false},
        {"mirror moved", false, true, true, false},
        {"silent", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentHarness h;
        auto doc = h.untitled();
        Views views(*doc);
        std::optional<bool> settled;
        // Has to be called exactly once, whether the answer or the time limit comes first.
        doc->othersSettled(views.sender.get(), [&](bool answer) {
            EXPECT_FALSE(settled) << "answered twice";
            settled = answer;
        });
        ASSERT_EQ(views.other->count("flush"), 1u);
        EXPECT_EQ(views.other->requests[0].payload, json({{"reason", "reload"}}));
        EXPECT_EQ(views.detached->count("flush"), 0u);
        if (c.movesMirror) ASSERT_FALSE(doc->applyChanges(delta(0, 1, 0, 0, "x")).resync);
        if (c.answers) {
            // The answer names the mirror's revision as it is by now. In the "mirror moved" row
            // the view is thus up to date, and the result is false because the mirror changed
            // after the question was put.
            auto answer = FlushAnswer::at(doc->mirror()->revision());
            answer.composing = c.composing;
            views.other->answer("flush", answer);
        }
        // Stops one millisecond short of the limit, so a silent view can be seen to be still
        // waited for. For the rows that were answered, going past the limit below shows that the
        // timeout does not call back a second time.
        h.advance(h.limits.flushTimeout - 1ms);
        if (!c.answers) EXPECT_FALSE(settled) << "waits up to the flush limit";
        h.advance(1ms);
        ASSERT_TRUE(settled);
        EXPECT_EQ(*settled, c.settled);
    }

    DocumentHarness h;
    auto alone = h.untitled();
    bool answered = false;
    // The clock is not advanced here, so the callback has to run within the call itself.
    alone->othersSettled(nullptr, [&](bool settled) { answered = settled; });
    EXPECT_TRUE(answered) << "no other view: settled at once";
}
