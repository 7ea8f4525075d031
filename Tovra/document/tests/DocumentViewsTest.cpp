// DocumentViewsTest.cpp - one document in several views: edits relayed, stale views pulled, and
// whether the other views are settled before a reload, with scripted pages.
#include <gtest/gtest.h>

#include <chrono>

#include "testing/DocumentFixtures.hpp"

using namespace std::chrono_literals;
using namespace tovra;
using namespace tovra::test;

namespace {

struct Views {
    std::shared_ptr<FakeView> sender = std::make_shared<FakeView>();
    std::shared_ptr<FakeView> other = std::make_shared<FakeView>();
    std::shared_ptr<FakeView> detached = std::make_shared<FakeView>();

    explicit Views(MarkdownDocument& doc) {
        detached->attached_ = false;
        for (const auto& view : {sender, other, detached}) doc.addWindowController(view);
    }
};

}  // namespace

TEST(DocumentViews, ForwardGoesToTheOtherAttachedViewsAndPullsOnlyAStaleOne) {
    DocumentHarness h;
    auto doc = h.untitled();
    Views views(*doc);
    const auto edit = delta(0, 1, 0, 0, "Hi");
    ASSERT_FALSE(doc->applyChanges(edit).resync);
    doc->forward(edit, views.sender.get());

    EXPECT_EQ(views.sender->count("doc.remote"), 0u);
    EXPECT_EQ(views.detached->count("doc.remote"), 0u) << "a page not attached yet is skipped";
    ASSERT_EQ(views.other->count("doc.remote"), 1u);
    EXPECT_EQ(views.other->requests[0].payload, json({{"baseRevision", 0}, {"revision", 1}}));

    // Only a "stale" answer pulls, with the mirror's text as it is then.
    ASSERT_FALSE(doc->applyChanges(delta(1, 2, 2, 2, "!")).resync);
    views.other->stales.at(0)();
    ASSERT_EQ(views.other->count("doc.pull"), 1u);
    EXPECT_EQ(views.other->requests.back().payload, json({{"revision", 2}, {"pull", "Hi!"}, {"reset", false}}));

    // A document in one window relays nothing.
    auto alone = h.untitled();
    auto only = std::make_shared<FakeView>();
    alone->addWindowController(only);
    alone->forward(edit, only.get());
    EXPECT_TRUE(only->requests.empty());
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
        doc->othersSettled(views.sender.get(), [&](bool answer) {
            EXPECT_FALSE(settled) << "answered twice";
            settled = answer;
        });
        ASSERT_EQ(views.other->count("flush"), 1u);
        EXPECT_EQ(views.other->requests[0].payload, json({{"reason", "reload"}}));
        EXPECT_EQ(views.detached->count("flush"), 0u);
        if (c.movesMirror) ASSERT_FALSE(doc->applyChanges(delta(0, 1, 0, 0, "x")).resync);
        if (c.answers) {
            auto answer = FlushAnswer::at(doc->mirror()->revision());
            answer.composing = c.composing;
            views.other->answer("flush", answer);
        }
        h.advance(h.limits.flushTimeout - 1ms);
        if (!c.answers) EXPECT_FALSE(settled) << "waits up to the flush limit";
        h.advance(1ms);
        ASSERT_TRUE(settled);
        EXPECT_EQ(*settled, c.settled);
    }

    DocumentHarness h;
    auto alone = h.untitled();
    bool answered = false;
    alone->othersSettled(nullptr, [&](bool settled) { answered = settled; });
    EXPECT_TRUE(answered) << "no other view: settled at once";
}
