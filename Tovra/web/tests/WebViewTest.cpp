// The editor view's readiness as a real page reports it, and the pinch that moves the page
// zoom in steps.
#include "web/tests/WebTestSupport.hpp"
#include "web/WebPool.hpp"

namespace tovra::test {
namespace {

// Checks when the editor view runs work that waits for its page, and how it turns pinch movements
// into zoom steps. The readiness test takes a view from a pool, queues work before the page has
// reported and turns the main loop until it has. The pinch tests need no loaded page: they call
// magnify() directly, and the step callbacks note +1 or -1 in the fixture's steps.
TEST(WebViewTest, ReadyRunsTheWaitingWorkOnceInOrder) {
    ensureGtk();
    const auto pool = WebPool::create({});
    const auto view = pool->make();
    ASSERT_FALSE(view->ready());  // the page loads on later turns of the main loop
    std::vector<int> ran;
    for (int i = 1; i <= 3; ++i) view->whenReady([&ran, i] { ran.push_back(i); });
    ASSERT_TRUE(pumpUntil([&] { return view->ready(); }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

    // A second report runs nothing again; work added once ready runs at once.
    EXPECT_EQ(postFromPage(view->webView(), {{"kind", "editor.ready"}, {"protocolVersion", 1}, {"requestId", 2}}),
              (json{{"resolved", true}, {"reply", {{"protocolVersion", 1}, {"requestId", 2}, {"result", json::object()}}}}));
    view->whenReady([&ran] { ran.push_back(4); });
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

class PinchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGtk();
        WebKitUserContentManager* contentManager = webkit_user_content_manager_new();
        WebKitWebContext* context = webkit_web_context_new();
        view = EditorWebView::create(context, contentManager);
        view->setPageZoomSteps({[this] { steps.push_back(+1); }, [this] { steps.push_back(-1); }});
        // The test gives up its own references here, so the view has to hold the context and
        // content manager itself.
        g_object_unref(context);
        g_object_unref(contentManager);
    }

    std::shared_ptr<EditorWebView> view;
    std::vector<int> steps;
};

TEST_F(PinchTest, StepsOnlyPastTheThresholdAndRestartsTheSum) {
    struct Event {
        double magnification;
        bool began;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<int> steps;
    };
    // A step needs a sum beyond 0.15. Four events of 0.1 give 0.1, 0.2 (step, back to 0), 0.1, 0.2
    // (step).
    const Case cases[] = {
        {"exactly +0.15 changes nothing", {{0.15, true}}, {}},
        {"exactly -0.15 changes nothing", {{-0.15, true}}, {}},
        {"the next event past it steps", {{0.15, true}, {0.01, false}}, {+1}},
        {"the sum restarts after a step", {{0.2, true}, {0.1, false}, {0.1, false}}, {+1, +1}},
        {"many small steps can step several times", {{0.1, true}, {0.1, false}, {0.1, false}, {0.1, false}}, {+1, +1}},
        {"a new gesture drops the leftover", {{0.1, true}, {0.1, true}}, {}},
        {"downwards", {{-0.1, true}, {-0.1, false}}, {-1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one view, whose sum may be left over from the case before. Each case
        // therefore opens with `began` true, which drops it.
        steps.clear();
        for (const auto& e : c.events) view->magnify(e.magnification, e.began);
        EXPECT_EQ(steps, c.steps);
    }
}

TEST_F(PinchTest, LeavesTheGestureToTheViewWithoutZoomSteps) {
    // Both callbacks are now empty, so magnify() must not call them.
    view->setPageZoomSteps({});
    view->magnify(1.0, true);
    EXPECT_TRUE(steps.empty());
}

}  // namespace
}  // namespace tovra::test
