// EditorBuildTest.cpp - a window without a document builds nothing until its steps run; the
// steps give a whole window without a web view; view ids count on; the window built ahead
// follows its delay, waits while the user is active, and is taken over by a document; the
// editor list finds a live window by the face another part holds.
#include <gtkmm.h>

#include "editor/EditorList.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SpareWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "testing/XTestInput.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

// Adds nothing to EditorTest; it only gives these tests a suite of their own. Delays run on the
// fixture's scheduler, which moves when a test advances it, so a build can be checked to the
// millisecond.
class EditorBuildTest : public EditorTest {};

TEST_F(EditorBuildTest, AWindowWithoutADocumentIsBuiltOnlyByItsSteps) {
    const auto controller = EditorController::create(services, nullptr);
    EXPECT_EQ(controller->window(), nullptr);
    EXPECT_EQ(controller->web(), nullptr);
    EXPECT_EQ(controller->document(), nullptr);
    EXPECT_FALSE(controller->built());
    EXPECT_TRUE(marks.empty());

    const auto steps = controller->buildSteps();
    ASSERT_EQ(steps.size(), 4u);
    // The steps run in the order of the list, which is the order the marks are compared in below.
    for (const auto& step : steps) step();
    // A step that already ran does nothing the second time.
    steps.front()();
    // Five calls were made and four marks are expected: the repeated first step must leave no
    // second "w: window".
    EXPECT_EQ(marks, (std::vector<std::string>{"w: window", "w: split and sidebar", "w: toolbar",
                                               "w: find bar, observers"}));
    EXPECT_TRUE(controller->built());
    EXPECT_TRUE(controller->hasEditorSurface());
    ASSERT_NE(controller->window(), nullptr);
    EXPECT_TRUE(controller->window()->hasTitleRow());
    EXPECT_FALSE(controller->window()->visible()) << "a window built ahead is not shown";
    EXPECT_EQ(controller->web(), nullptr) << "its web view comes with its document";
    int width = 0, height = 0;
    controller->window()->gtkWindow().get_default_size(width, height);
    EXPECT_EQ(width, kWindowWidth);
    EXPECT_EQ(height, kWindowHeight);
}

TEST_F(EditorBuildTest, TheEditorListFindsALiveWindowByItsViewOrItsContextOnly) {
    const auto first = EditorController::create(services, nullptr);
    auto second = EditorController::create(services, untitled());
    const EditorView* firstView = first.get();
    const EditorView* secondView = second.get();
    // The same controller seen through another of its bases, so that the lookup by context can be
    // checked next to the lookup by view.
    WindowContext& secondContext = *second;
    EXPECT_EQ(EditorList::of(firstView), first);
    EXPECT_EQ(EditorList::of(secondView), second);
    EXPECT_EQ(EditorList::of(secondContext), second);

    // A document's view of another kind is none of ours.
    struct StandIn final : EditorView {
        bool attached() const override { return false; }
        // Answers at once with a failure, so a caller waiting for done is never left hanging.
        void flush(const std::string&, std::function<void(FlushAnswer)> done) override { done(FlushAnswer::failure("none")); }
        void setReadOnly(bool) override {}
        void remote(const PageDelta&, std::function<void()>) override {}
        void pull(std::uint64_t, const std::string&, bool) override {}
    } standIn;
    EXPECT_EQ(EditorList::of(&standIn), nullptr);
    EXPECT_EQ(EditorList::of(nullptr), nullptr);

    // Drops the test's own hold on the second controller. After this secondView points at nothing
    // alive, so the lookup may only compare addresses and must not read through the pointer.
    second.reset();
    EXPECT_EQ(EditorList::of(secondView), nullptr) << "a window that went is found no more";
    EXPECT_EQ(EditorList::of(firstView), first);
}

TEST_F(EditorBuildTest, TheNotesListFileViewOpensAWiderWindow) {
    // Set before the controller is created, because the default size is chosen while the window is
    // being built.
    defaults->set("fileView", "list");
    const auto controller = EditorController::create(services, untitled());
    int width = 0, height = 0;
    controller->window()->gtkWindow().get_default_size(width, height);
    EXPECT_EQ(width, kWindowWidthWithList);
    EXPECT_EQ(height, kWindowHeight);
}

TEST_F(EditorBuildTest, ViewIdsCountOnAcrossTheWindowBuiltAhead) {
    SpareWindow spare(services);
    const auto first = EditorController::create(services, untitled());
    spare.refill(0ms);
    // refill only schedules, even with no delay; advancing by zero runs what is due now.
    scheduler.advance(0ms);
    ASSERT_NE(spare.spare(), nullptr);
    const auto second = EditorController::create(services, untitled());
    // The window built ahead uses up an id although it has no document: with n for the first, it
    // gets n + 1 and the next window n + 2.
    EXPECT_EQ(spare.spare()->viewId(), first->viewId() + 1);
    EXPECT_EQ(second->viewId(), first->viewId() + 2);
}

TEST_F(EditorBuildTest, TheWindowAheadWaitsForItsDelayAndWhileTheUserIsActive) {
    SpareWindow spare(services);
    spare.refill(1200ms);
    spare.refill(0ms);  // one is scheduled: asking again changes nothing
    // Had the second call replaced the first, its zero delay would have built the window within
    // these 1199 ms.
    scheduler.advance(1199ms);
    EXPECT_EQ(spare.spare(), nullptr);
    EXPECT_TRUE(spare.refillPending());

    // Typing within the last second postpones the build by a second, again and again.
    input->note();
    // Now at 1200 ms, with input noted at 1199: the build moves to 2200. The note at 1700 is only
    // 500 ms old then, so it moves again, to 3200. That is why 3199 still finds nothing and the
    // last millisecond builds.
    scheduler.advance(1ms);
    EXPECT_EQ(spare.spare(), nullptr);
    EXPECT_TRUE(spare.refillPending());
    scheduler.advance(500ms);
    input->note();
    scheduler.advance(500ms);
    EXPECT_EQ(spare.spare(), nullptr);
    scheduler.advance(999ms);
    EXPECT_EQ(spare.spare(), nullptr);
    scheduler.advance(1ms);
    ASSERT_NE(spare.spare(), nullptr) << "a second without input lets it build";
    EXPECT_TRUE(spare.spare()->built());
    EXPECT_FALSE(spare.refillPending());

    // With one waiting, no second one is scheduled.
    spare.refill(1200ms);
    EXPECT_FALSE(spare.refillPending());
}

TEST_F(EditorBuildTest, TheWindowAheadWaitsForATakenPageToPaint) {
    const auto first = EditorController::create(services, untitled());
    // This is the condition that holds the build back here; no input is noted in this test.
    ASSERT_TRUE(services->pool->awaitingPaint()) << "its view was taken and is not on screen";
    SpareWindow spare(services);
    spare.refill(1200ms);
    scheduler.advance(1200ms);
    EXPECT_EQ(spare.spare(), nullptr);
    EXPECT_TRUE(spare.refillPending());
    services->pool->pagePainted();
    // The build put off at 1200 ms tries again after sparePostpone, so the scheduler is moved by
    // that much once the paint is reported.
    scheduler.advance(services->limits.sparePostpone);
    EXPECT_NE(spare.spare(), nullptr);
}

TEST_F(EditorBuildTest, PointingIntoOurWindowCountsAsInput) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server to point in";
    const auto controller = shown(untitled());
    ASSERT_TRUE(pumpUntil([&] { return controller->webShown(); }));
    // Nothing counts as input yet, so the change seen below comes from the pointer.
    EXPECT_FALSE(input->sawInputWithin(services->limits.recentInput));

    auto* window = GTK_WIDGET(controller->window()->gtkWindow().gobj());
    ASSERT_TRUE(movePointerTo(window, GRAPHENE_POINT_INIT(200, 300)));
    // A second position, so that the pointer really moves inside the window even if it already
    // rested on the first.
    ASSERT_TRUE(movePointerTo(window, GRAPHENE_POINT_INIT(205, 305)));
    EXPECT_TRUE(pumpUntil([&] { return input->sawInputWithin(services->limits.recentInput); }));
    // The clock moves on: a second later it is no longer recent.
    clock.advance(services->limits.recentInput);
    // The clock moved by exactly the limit, so the span is open at its end: input that is just
    // recentInput old no longer counts.
    EXPECT_FALSE(input->sawInputWithin(services->limits.recentInput));
}

TEST_F(EditorBuildTest, AWindowAheadWithoutDelayIsBuiltOnTheNextTurnEvenWhileTyping) {
    SpareWindow spare(services);
    // Noted right before the request: with a delay of 1200 ms this input would postpone the build,
    // with none it does not.
    input->note();
    spare.refill(0ms);
    EXPECT_EQ(spare.spare(), nullptr);
    scheduler.advance(0ms);
    EXPECT_NE(spare.spare(), nullptr);
}

TEST_F(EditorBuildTest, NoWindowIsBuiltAheadWhenThePoolKeepsNoViews) {
    WebPool::Config config;
    config.prewarm = false;
    // The pool is swapped before the SpareWindow is made, so the refill below meets a pool without
    // prewarming.
    services->pool = WebPool::create(std::move(config));
    SpareWindow spare(services);
    spare.refill(0ms);
    EXPECT_FALSE(spare.refillPending());
    // Nothing was scheduled at all. Two seconds also outlast a postponement of one second, so a
    // build that was merely late would show here.
    scheduler.advance(2s);
    EXPECT_EQ(spare.spare(), nullptr);
}

TEST_F(EditorBuildTest, TheWindowBuiltAheadAdoptsADocumentAndShowsItsText) {
    SpareWindow spare(services);
    spare.refill(0ms);
    scheduler.advance(0ms);
    // Readies a view in the pool before the document arrives; adopt is expected to take this very
    // one.
    const auto view = hookedSpare();
    // Hands the window over and leaves the spare empty, so the caller now keeps the controller
    // alive.
    const auto controller = spare.take();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(spare.spare(), nullptr);
    const auto document = open("notes/adopted.md", "# Adopted\n\nText.\n");

    controller->adopt(document);
    // The link is made from both sides: adopt gives the window its document, and this gives the
    // document its window.
    document->addWindowController(controller);
    EXPECT_EQ(controller->web(), view) << "the pool's ready view is taken";
    EXPECT_EQ(controller->title(), "adopted.md");
    controller->present();
    ASSERT_TRUE(pumpUntil([&] { return controller->attached(); }));
    EXPECT_EQ(pageText(*view), "# Adopted\n\nText.\n");
    EXPECT_TRUE(pumpUntil([&] { return controller->webShown(); })) << "the attached view is shown";
    // The view must sit in the window that was built ahead, not in one made for the document.
    EXPECT_EQ(gtk_widget_get_root(view->widget()), GTK_ROOT(controller->window()->gtkWindow().gobj()));
}

}  // namespace
}  // namespace tovra::test
