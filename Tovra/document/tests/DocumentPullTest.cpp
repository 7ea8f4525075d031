// DocumentPullTest.cpp - pulling pending editor text, with scripted pages and a manual clock.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/TaskGroup.hpp"
#include "testing/DocumentFixtures.hpp"

using namespace std::chrono_literals;
using namespace tovra;
using namespace tovra::test;

namespace {

/// Records the outcomes of one flushEditor call; a second one is a failure in itself.
struct Outcome {
    // Zero means still pending, which the tests check as often as completion itself.
    int calls = 0;
    std::optional<DocumentError> error;

    MarkdownDocument::Completion completion() {
        // The callback keeps a plain pointer to this Outcome, so the object must stay where it is
        // until the pull has completed.
        return [this](std::optional<DocumentError> e) {
            ++calls;
            EXPECT_EQ(calls, 1) << "completion called again";
            error = std::move(e);
        };
    }
    bool succeeded() const { return calls == 1 && !error; }
    std::string failure() const {
        // A pull that is pending, succeeded or completed twice yields this placeholder, so
        // comparing with an expected detail fails with a readable text.
        if (calls != 1 || !error) return "<no failure>";
        EXPECT_EQ(error->kind(), DocumentError::Case::flushFailed);
        return error->detail();
    }
};

/// Moves the mirror to `revision` without changing its text.
void moveMirrorTo(MarkdownDocument& doc, std::uint64_t revision) {
    const auto from = doc.mirror()->revision();
    // The revision may jump, for example from 0 to 12, with an empty change list. ASSERT leaves
    // only this helper when it fails; the calling test goes on.
    ASSERT_EQ(doc.applyChanges({from, revision, {}, std::nullopt, std::nullopt}), (SyncAnswer{revision, false}));
}

}  // namespace

// The first two pulls are checked without draining the queue, which proves that they complete
// inside the call. A view that is added but not attached counts as no view.
TEST(DocumentPull, WithoutAnAttachedViewCompletesAtOnceAndAsksNoPage) {
    DocumentHarness h;
    auto doc = h.untitled();
    Outcome alone;
    doc->flushEditor("save", alone.completion());
    EXPECT_TRUE(alone.succeeded()) << "must complete before returning";

    auto detached = std::make_shared<FakeView>();
    detached->attached_ = false;
    doc->addWindowController(detached);
    Outcome notAttached;
    doc->flushEditor("close", notAttached.completion());
    EXPECT_TRUE(notAttached.succeeded());
    EXPECT_TRUE(detached->requests.empty());

    // Pending drops are waited for, with no time limit.
    doc->assets().drops.enter();
    Outcome afterDrop;
    doc->flushEditor("save", afterDrop.completion());
    // Five times the two seconds after which a pull with an attached view gives up; here nothing
    // may end the wait except the drop itself.
    h.advance(10s);
    EXPECT_EQ(afterDrop.calls, 0);
    doc->assets().drops.leave();
    EXPECT_EQ(afterDrop.calls, 0) << "completes from the main queue";
    h.drain();
    EXPECT_TRUE(afterDrop.succeeded());
}

// The limit is checked from both sides: 1999 ms is still pending, and one more millisecond fails
// it.
TEST(DocumentPull, TimesOutAfterTwoSecondsAndIgnoresALateAnswer) {
    DocumentHarness h;
    auto doc = h.untitled();
    auto view = std::make_shared<FakeView>();
    doc->addWindowController(view);

    Outcome outcome;
    doc->flushEditor("save", outcome.completion());
    ASSERT_EQ(view->count("flush"), 1u);
    EXPECT_EQ(view->requests[0].payload, json({{"reason", "save"}}));
    h.advance(1999ms);
    EXPECT_EQ(outcome.calls, 0);
    h.advance(1ms);
    EXPECT_EQ(outcome.failure(), "timeout");
    EXPECT_EQ(outcome.error->message(), "The editor couldn\u2019t complete the operation.");

    h.advance(500ms);
    // Revision 0 matches the untouched mirror, so this answer would have succeeded in time.
    // Arriving 2.5 seconds after the request, it must not reach the completion again.
    view->answer("flush", FlushAnswer::at(0));
    h.drain();
    EXPECT_EQ(outcome.calls, 1);
}

TEST(DocumentPull, PrimaryAnswerAgainstTheMirror) {
    // The pull succeeds when the page's revision is not above the mirror's: page 12 against mirror
    // 13 or 12 passes, against 11 it fails. An answer with no revision cannot show this and fails
    // too. A failed request is forgiven if the view has detached meanwhile.
    struct Case {
        const char* name;
        std::uint64_t mirror;
        FlushAnswer reply;
        bool detachFirst;
        std::optional<std::string> failure;
    } cases[] = {
        {"page at the mirror's revision", 12, FlushAnswer::at(12), false, std::nullopt},
        {"mirror ahead of the page", 13, FlushAnswer::at(12), false, std::nullopt},
        {"page ahead of the mirror", 11, FlushAnswer::at(12), false, "revision 12 > mirror 11"},
        {"answer without revision", 11, FlushAnswer{}, false, "revision nil > mirror 11"},
        {"request failed while attached", 11, FlushAnswer::failure("page gone wrong"), false, "page gone wrong"},
        {"request failed after detaching", 11, FlushAnswer::failure("web process ended"), true, std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentHarness h;
        auto doc = h.untitled();
        moveMirrorTo(*doc, c.mirror);
        auto view = std::make_shared<FakeView>();
        doc->addWindowController(view);

        Outcome outcome;
        doc->flushEditor("save", outcome.completion());
        // Must come after flushEditor: a view detached beforehand would not be asked at all, and
        // there would be no request to answer.
        if (c.detachFirst) view->attached_ = false;
        view->answer("flush", c.reply);
        h.drain();
        if (c.failure)
            EXPECT_EQ(outcome.failure(), *c.failure);
        else
            EXPECT_TRUE(outcome.succeeded());
        h.advance(3s);  // the timer fires into a finished call
        EXPECT_EQ(outcome.calls, 1);
    }
}

// The first attached view in the order of adding is the primary, here "first", because
// "unattached" is passed over. The others are asked before it, and the primary only once they are
// done.
TEST(DocumentPull, SecondaryViewsFirstAndTheirFailureStopsThePrimary) {
    struct Case {
        const char* name;
        FlushAnswer secondaryReply;
        bool secondaryDetaches;
        bool primaryAsked;
        std::optional<std::string> failure;
    } cases[] = {
        {"secondary answers", FlushAnswer::at(99), false, true, std::nullopt},
        {"secondary fails", FlushAnswer::failure("boom"), false, false, "another view: boom"},
        {"secondary fails after detaching", FlushAnswer::failure("boom"), true, true, std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentHarness h;
        auto doc = h.untitled();
        std::vector<std::string> log;
        auto first = std::make_shared<FakeView>(&log, "first");
        auto second = std::make_shared<FakeView>(&log, "second");
        auto unattached = std::make_shared<FakeView>(&log, "unattached");
        unattached->attached_ = false;
        doc->addWindowController(unattached);
        doc->addWindowController(first);
        doc->addWindowController(second);

        Outcome outcome;
        doc->flushEditor("autosave", outcome.completion());
        // The views share one log, so it shows the order across them. At this point the primary
        // must not have been asked yet.
        EXPECT_EQ(log, std::vector<std::string>{"second flush"});
        if (c.secondaryDetaches) second->attached_ = false;
        second->answer("flush", c.secondaryReply);
        h.drain();
        EXPECT_EQ(first->count("flush"), c.primaryAsked ? 1u : 0u);
        if (c.primaryAsked) {
            EXPECT_EQ(log, (std::vector<std::string>{"second flush", "first flush"}));
            // Only needed when the primary was asked; after a secondary's failure the pull is
            // already over and no request waits here.
            first->answer("flush", FlushAnswer::at(0));
        }
        if (c.failure)
            EXPECT_EQ(outcome.failure(), *c.failure);
        else
            EXPECT_TRUE(outcome.succeeded());
    }
}

// With a view attached the two-second limit also covers the wait for drops. The drop ends at three
// seconds, after the caller has been told of the timeout; the page is asked even so, and its
// answer must not complete the call a second time.
TEST(DocumentPull, SlowDropTimesOutButThePagesAreStillAsked) {
    DocumentHarness h;
    auto doc = h.untitled();
    auto view = std::make_shared<FakeView>();
    doc->addWindowController(view);

    doc->assets().drops.enter();
    Outcome outcome;
    doc->flushEditor("save", outcome.completion());
    EXPECT_TRUE(view->requests.empty());
    h.advance(2s);
    EXPECT_EQ(outcome.failure(), "timeout");

    h.advance(1s);
    doc->assets().drops.leave();
    h.drain();
    EXPECT_EQ(view->count("flush"), 1u);
    view->answer("flush", FlushAnswer::at(0));
    h.drain();
    EXPECT_EQ(outcome.calls, 1);
}

TEST(DocumentPull, FailureThenTimeoutCompletesOnce) {
    DocumentHarness h;
    auto doc = h.untitled();
    auto view = std::make_shared<FakeView>();
    doc->addWindowController(view);
    Outcome outcome;
    doc->flushEditor("close", outcome.completion());
    h.advance(1s);
    view->answer("flush", FlushAnswer::failure("bridge error"));
    // Takes the clock from one second to six, past the deadline at two. The timer must find the
    // call finished and leave the first error in place.
    h.advance(5s);
    EXPECT_EQ(outcome.failure(), "bridge error");
}

TEST(DocumentPull, WaitsForTheResyncAfterAHashMismatch) {
    DocumentHarness h;
    auto doc = h.untitled();
    auto view = std::make_shared<FakeView>();
    doc->addWindowController(view);
    // The mirror kept an edit the page's hash disowns; its revision already equals the page's.
    doc->applyChanges({0, 1, {{0, 0, "x"}}, 3, std::nullopt});
    // Guards the premise: without divergence the answer below would succeed at once, since mirror
    // and page both stand at revision 1.
    ASSERT_TRUE(doc->diverged());

    Outcome resynced;
    doc->flushEditor("save", resynced.completion());
    view->answer("flush", FlushAnswer::at(1));
    h.drain();
    EXPECT_EQ(resynced.calls, 0) << "a mirror known to differ from the page is not caught up";
    // The page's full text replaces the mirror's and clears the divergence, which lets the waiting
    // pull finish without another request.
    doc->resyncFrom(view.get(), PageText{2, "y"});
    h.drain();
    EXPECT_TRUE(resynced.succeeded());

    // Without a resync the pull fails on time.
    doc->applyChanges({2, 3, {{0, 0, "x"}}, 3, std::nullopt});
    // The change from 2 to 3 built on the resynced mirror and diverged it again. Answering with 3
    // matches by number, yet only a resync could complete this pull, so the timer does.
    Outcome stuck;
    doc->flushEditor("save", stuck.completion());
    view->answer("flush", FlushAnswer::at(3));
    h.advance(2s);
    EXPECT_EQ(stuck.failure(), "timeout");

    // With no page left to resync from, the pull fails at once.
    view->attached_ = false;
    Outcome noPage;
    doc->flushEditor("close", noPage.completion());
    // Checked without draining, so the failure comes from inside the call. An undiverged document
    // with no attached view would have succeeded here.
    EXPECT_EQ(noPage.failure(), "diverged");
}
