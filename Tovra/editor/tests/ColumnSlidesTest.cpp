// ColumnSlidesTest.cpp - the slide state machine over a fake window and page, with a manual
// clock: retargeting, queueing, the answer's fallback and the final release.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "editor/ColumnDisplayUpdates.hpp"
#include "editor/ColumnSlides.hpp"
#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"

using nlohmann::json;
using namespace tovra;
using namespace std::chrono_literals;

namespace {

// A window whose changes run at once and whose page and animations answer when the test says.
struct FakeWindow final : SlideHost {
    // Both columns start shown, since false means not collapsed. The value changes only through
    // setCollapsed or when the test finishes an animation, so it tells whether a slide really
    // ended.
    std::map<SideColumn, bool> state{{SideColumn::sidebar, false}, {SideColumn::list, false}};
    bool animates = true;
    std::vector<json> holds;
    // Answer callbacks stay here after use, so index i keeps naming the same request and a test
    // can answer late. Holds sent without a callback add no entry, so indexes in holds and answers
    // can differ.
    std::vector<std::function<void(const json*)>> answers;
    std::vector<std::function<void()>> animations;
    std::vector<std::string> log;
    int pins = 0, unpins = 0;
    std::optional<HoldPlacement> placement;

    bool collapsed(SideColumn c) const override { return state.at(c); }
    bool mayAnimate() const override { return animates; }
    double zoom() const override { return 2; }
    // With the zoom of 2, the present 800 and coming 1060 pixels become 400 and 530 in the page's
    // units.
    double paneWidth() const override { return 800; }
    double comingWidth(SideColumn, bool) const override { return 1060; }
    void recordWidths() override { log.push_back("record"); }
    void sendHold(const json& payload, std::function<void(const json*)> answer) override {
        holds.push_back(payload);
        if (answer)
            answers.push_back(std::move(answer));
    }
    void changeColumns(bool, std::function<void()> presented, std::function<void()> change) override {
        // The change runs before presented, and both within the call, so a test sees the effects
        // as soon as the triggering step returns.
        change();
        if (presented)
            presented();
    }
    void pin(const HoldPlacement& p) override {
        ++pins;
        placement = p;
    }
    void unpin() override { ++unpins; }
    void setCollapsed(SideColumn c, bool collapsed) override { state[c] = collapsed; }
    void animate(SideColumn c, bool collapsed, std::function<void()> done) override {
        log.push_back(std::string(c == SideColumn::sidebar ? "sidebar" : "list") + (collapsed ? " hide" : " show"));
        // The column's state flips before done runs, because done may look at the state or start
        // the next slide.
        animations.push_back([this, c, collapsed, done = std::move(done)] {
            state[c] = collapsed;
            done();
        });
    }
    void answer(std::size_t i, const json& reply) { answers.at(i)(&reply); }
    void finishAnimation() {
        // The callback is moved out and erased before it runs: finishing one slide can start the
        // next, which appends to this same vector during the call.
        auto next = std::move(animations.front());
        animations.erase(animations.begin());
        next();
    }
};

// from and to equal 800 / 2 and 1060 / 2, so the reply fits the widths the fake window reports.
const json kReply = {{"from", 400}, {"to", 530}, {"held", 80}, {"box", 600}, {"margin", 20}};

struct Slides : ::testing::Test {
    ManualClock clock;
    ManualScheduler scheduler{clock};
    FakeWindow window;
    ColumnSlides slides{window, scheduler};
};

TEST_F(Slides, AnsweredSlideHoldsAnimatesAndReleases) {
    slides.slide(SideColumn::sidebar, true);
    ASSERT_EQ(window.holds.size(), 1u);
    EXPECT_EQ(window.holds[0], (json{{"from", 400.0}, {"to", 530.0}}));  // pixels / zoom
    EXPECT_TRUE(window.animations.empty());
    window.answer(0, kReply);
    EXPECT_EQ(window.pins, 1);
    EXPECT_EQ(window.holds.at(1), (json{{"box", 600}, {"margin", 20}}));
    // At the present width the placement must give the view's current start: 2 * (400 - 80) = 640
    // pixels.
    EXPECT_DOUBLE_EQ(window.placement->slope * 800 + window.placement->offset, 2 * (400 - 80.0));
    ASSERT_EQ(window.animations.size(), 1u);
    EXPECT_EQ(slides.leaving(), SideColumn::sidebar);
    window.finishAnimation();
    EXPECT_TRUE(window.state[SideColumn::sidebar]);
    EXPECT_EQ(window.unpins, 1);
    EXPECT_EQ(window.holds.back(), json::object());
    EXPECT_FALSE(slides.leaving());
    // The fallback was disarmed by the answer.
    scheduler.advance(1s);
    // A fallback that still fired would have added a second entry. The order also shows that the
    // widths are recorded before the animation starts.
    EXPECT_EQ(window.log, (std::vector<std::string>{"record", "sidebar hide"}));
}

TEST_F(Slides, DoubleToggleBeforeTheAnswerRetargets) {
    slides.slide(SideColumn::sidebar, true);
    // The second request only changes the target of the slide that is waiting, so no second hold
    // is sent. When the answer comes, the target equals the present state and there is nothing to
    // animate.
    slides.slide(SideColumn::sidebar, false);
    EXPECT_EQ(window.holds.size(), 1u);
    window.answer(0, kReply);
    // The hold is applied and released again; the sidebar never moved.
    EXPECT_EQ(window.pins, 1);
    EXPECT_TRUE(window.animations.empty());
    EXPECT_EQ(window.unpins, 1);
    EXPECT_EQ(window.holds.back(), json::object());
    EXPECT_FALSE(window.state[SideColumn::sidebar]);
}

TEST_F(Slides, RequestsQueueWhileASlideRuns) {
    slides.slide(SideColumn::sidebar, true);
    slides.slide(SideColumn::list, true);
    slides.slide(SideColumn::list, false);
    slides.slide(SideColumn::list, true);
    // Three list requests leave a single entry with the last wanted state, so flipping back and
    // forth doesn't replay each step.
    EXPECT_EQ(slides.queued(), (std::vector<std::pair<SideColumn, bool>>{{SideColumn::list, true}}));
    window.answer(0, kReply);
    slides.slide(SideColumn::sidebar, false);  // while animating: queued behind the list
    // Finishing the animation releases the hold and starts the next queued slide in the same call.
    // The holds are then the sidebar's request, its box and margin, the release and the list's
    // request.
    window.finishAnimation();
    // The first slide's hold is released before the list's slide asks for its own.
    ASSERT_EQ(window.holds.size(), 4u);
    EXPECT_EQ(window.holds[2], json::object());
    EXPECT_TRUE(window.holds[3].contains("from"));
    EXPECT_EQ(slides.pending(), (std::pair{SideColumn::list, true}));
    EXPECT_EQ(slides.queued(), (std::vector<std::pair<SideColumn, bool>>{{SideColumn::sidebar, false}}));
    // settle drops the queued request of a column set directly.
    slides.settle(SideColumn::sidebar, true);
    EXPECT_TRUE(slides.queued().empty());
}

TEST_F(Slides, FallbackStartsWithoutHoldAndIgnoresALateAnswer) {
    slides.slide(SideColumn::list, true);
    // One millisecond short of the wait nothing may start; the slide begins exactly when the full
    // wait has passed.
    scheduler.advance(kHoldAnswerWait - 1ms);
    EXPECT_TRUE(window.animations.empty());
    scheduler.advance(1ms);
    ASSERT_EQ(window.animations.size(), 1u);
    window.answer(0, kReply);  // late
    EXPECT_EQ(window.pins, 0);
    EXPECT_EQ(window.holds.size(), 1u);
    window.finishAnimation();
    // The release and the unpin come at the end even though this slide never pinned anything.
    EXPECT_EQ(window.holds.back(), json::object());
    EXPECT_EQ(window.unpins, 1);
}

TEST_F(Slides, IncompleteAnswersAndSmallChangesSlideWithoutHold) {
    // The last reply has every field but margin, so one missing field is enough to slide without a
    // hold.
    const json replies[] = {json(), json::array(), json{{"from", 1}, {"to", 2}, {"held", 3}, {"box", 4}}};
    for (const json& reply : replies) {
        // Each pass asks for the opposite of the present state, giving hide, show, hide; asking
        // for the state already reached would start no slide.
        const bool hide = !window.state[SideColumn::list];
        slides.slide(SideColumn::list, hide);
        window.answer(window.answers.size() - 1, reply);
        EXPECT_EQ(window.pins, 0) << reply;
        window.finishAnimation();
        EXPECT_EQ(window.state[SideColumn::list], hide);
        EXPECT_EQ(window.holds.back(), json::object());
    }
    // A failed call reaches the answer as null.
    slides.slide(SideColumn::list, !window.state[SideColumn::list]);
    window.answers.back()(nullptr);
    EXPECT_EQ(window.animations.size(), 1u);
}

TEST_F(Slides, WithoutAnimationTheChangeIsMadeAtOnce) {
    window.animates = false;
    slides.slide(SideColumn::sidebar, true);
    EXPECT_TRUE(window.state[SideColumn::sidebar]);
    EXPECT_TRUE(window.holds.empty());
    slides.slide(SideColumn::sidebar, true);  // already there
    // The fake logs in recordWidths and animate but not in setCollapsed, so an empty log proves
    // that the change took the direct path.
    EXPECT_TRUE(window.log.empty());
}

TEST_F(Slides, NothingRunsAfterTheSlidesAreGone) {
    // A separate instance is used so that it can be destroyed while its timer and its answer are
    // both outstanding.
    auto owned = std::make_unique<ColumnSlides>(window, scheduler);
    owned->slide(SideColumn::sidebar, true);
    owned.reset();
    scheduler.advance(1s);
    // The fake window still owns the callback after the slides are destroyed, so the callback
    // itself must cope with its owner being gone.
    window.answer(0, kReply);
    EXPECT_TRUE(window.animations.empty());
}

TEST(ColumnDisplayUpdates, OverlappingChangesShowTogether) {
    ColumnDisplayUpdates updates;
    std::vector<std::string> released;
    const auto first = updates.begin([&] { released.push_back("first"); });
    const auto second = updates.begin([&] { released.push_back("second"); });
    // The first update has ended but the second is still open, so neither release runs. Once the
    // last one ends, both run in the order they were begun.
    first();
    first();  // a second end of the same update changes nothing
    EXPECT_TRUE(released.empty());
    second();
    EXPECT_EQ(released, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(updates.open(), 0u);
    const auto third = updates.begin([&] { released.push_back("third"); });
    third();
    EXPECT_EQ(released.back(), "third");
}

}  // namespace
