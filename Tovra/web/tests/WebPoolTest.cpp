// The pool of pre-loaded editor views, on a manual clock so the refill delay is exact, and
// with real web processes ended under it.
#include <algorithm>

#include "platform/Clock.hpp"
#include "platform/MainQueue.hpp"
#include "web/tests/WebTestSupport.hpp"
#include "web/PageScript.hpp"
#include "web/SchemeHandler.hpp"
#include "web/WebPool.hpp"

namespace tovra::test {
namespace {

/// A window as the editor's own: when its page's process ends it takes a new view from the
/// pool on the next turn of the main loop and installs it.
class RecoveringWindow : public WebViewOwner, public std::enable_shared_from_this<RecoveringWindow> {
public:
    explicit RecoveringWindow(std::shared_ptr<WebPool> pool) : pool_(std::move(pool)) {}

    void open() {
        pool_->take([weak = weak_from_this()](std::shared_ptr<EditorWebView> web) {
            if (const auto self = weak.lock()) self->install(std::move(web));
        });
    }
    void install(std::shared_ptr<EditorWebView> web) {
        if (view) view->setController({});
        view = std::move(web);
        view->setController(weak_from_this());
    }
    const EditorWebView* installedWeb() const override { return view.get(); }
    std::optional<std::int64_t> documentId() const override { return 1; }
    std::int64_t generation() const override { return 1; }
    void webContentDied(EditorWebView& ended) override {
        if (&ended != view.get()) return;
        ++died;
        // Not inside the dead view's own signal.
        queue_.post([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->open();
        });
    }

    std::shared_ptr<EditorWebView> view;
    int died = 0;

private:
    std::shared_ptr<WebPool> pool_;
    MainQueue queue_;
};

/// Whether `view`'s page runs a script now, that is, whether its process lives.
bool answers(const std::shared_ptr<EditorWebView>& view) {
    const auto outcome = runScript(view->webView(), "return 1 + 1");
    return outcome.value && *outcome.value == 2;
}

/// Waits until the window holds a ready page that runs scripts; a dead page it holds must be
/// replaced by then.
bool getsWorkingPage(RecoveringWindow& window) {
    const auto end = std::chrono::steady_clock::now() + kEventLimit;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    };
    while (left().count() > 0) {
        if (!pumpUntil([&] { return window.view && window.view->ready(); }, left())) return false;
        const auto tried = window.view;
        if (answers(tried)) return true;
        if (!pumpUntil([&] { return window.view != tried; }, left())) return false;
    }
    return false;
}

class WebPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGtk();
        scheduler = std::make_shared<ManualScheduler>(clock);
        WebPool::Config config;
        config.scheduler = scheduler;
        pool = WebPool::create(std::move(config));
    }

    std::shared_ptr<EditorWebView> take() {
        std::shared_ptr<EditorWebView> taken;
        pool->take([&](std::shared_ptr<EditorWebView> view) { taken = std::move(view); });
        return taken;
    }

    ManualClock clock;
    std::shared_ptr<ManualScheduler> scheduler;
    std::shared_ptr<WebPool> pool;
};

TEST_F(WebPoolTest, HandsOverTheSpareAndMakesTheNextOneASecondLater) {
    pool->refill();
    const auto spare = pool->spare();
    ASSERT_TRUE(spare);
    pool->refill();  // a spare is there: nothing happens
    EXPECT_EQ(pool->spare(), spare);

    EXPECT_EQ(take(), spare);
    EXPECT_FALSE(pool->spare());
    EXPECT_TRUE(pool->awaitingPaint());
    scheduler->advance(1s);
    EXPECT_FALSE(pool->spare()) << "the taken page has not painted yet";
    // Its first frame lets the next one come a second later.
    pool->pagePainted();
    EXPECT_FALSE(pool->awaitingPaint());
    scheduler->advance(999ms);
    EXPECT_FALSE(pool->spare());
    scheduler->advance(1ms);
    ASSERT_TRUE(pool->spare());
    EXPECT_NE(pool->spare(), spare);
    const auto next = pool->spare();
    EXPECT_TRUE(pumpUntil([&] { return next->ready(); }));
}

TEST_F(WebPoolTest, APageThatNeverPaintsHoldsTheRefillBackOnlySoLong) {
    const auto taken = take();
    ASSERT_TRUE(taken);
    const auto waits = WebLimits{}.poolRefillWaits;
    for (int i = 0; i < waits; ++i) {
        scheduler->advance(1s);
        EXPECT_FALSE(pool->spare()) << "wait " << i;
    }
    scheduler->advance(1s);
    ASSERT_TRUE(pool->spare());
    EXPECT_FALSE(pool->awaitingPaint());
    EXPECT_TRUE(pumpUntil([&] { return pool->spare()->ready(); }));
}

TEST_F(WebPoolTest, WithoutASpareATakeMakesAViewAndStillRefills) {
    const auto first = take();
    const auto second = take();  // within the same second: its own view too
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(scheduler->pending(), 2u);
    pool->pagePainted();
    scheduler->advance(1s);
    ASSERT_TRUE(pool->spare());
    EXPECT_NE(pool->spare(), first);
    EXPECT_NE(pool->spare(), second);
    EXPECT_TRUE(pumpUntil([&] { return first->ready() && second->ready(); }));
}

TEST_F(WebPoolTest, ReplacesASpareWhoseProcessEnded) {
    pool->refill();
    auto dead = pool->spare();
    ASSERT_TRUE(pumpUntil([&] { return dead->ready(); }));
    webkit_web_view_terminate_web_process(dead->webView());
    ASSERT_TRUE(pumpUntil([&] { return pool->spare() && pool->spare() != dead; }));
    const auto fresh = pool->spare();
    EXPECT_TRUE(pumpUntil([&] { return fresh->ready(); }));
    EXPECT_EQ(scheduler->pending(), 0u);  // replaced at once, not by a timer

    // The pool lets go of the dead view: it goes once the test drops its own reference.
    const FinalizeWatch watch(dead->webView());
    dead.reset();
    EXPECT_TRUE(pumpUntil([&] { return watch.finalized(); }));
}

TEST_F(WebPoolTest, TellsTheWindowWhenItsViewsProcessEnds) {
    const auto view = take();
    const auto owner = std::make_shared<FakeOwner>();
    owner->web = view.get();
    view->setController(owner);
    ASSERT_TRUE(pumpUntil([&] { return view->ready(); }));
    webkit_web_view_terminate_web_process(view->webView());
    ASSERT_TRUE(pumpUntil([&] { return owner->died == 1; }));
    EXPECT_FALSE(pool->spare());  // the window replaces its view; the pool does nothing else
}

TEST_F(WebPoolTest, PagesShareOneProcessWhoseEndTakesTheSpareAlongAndTheNextStartsAfresh) {
    // Drawing with the GPU (a software one under Xvfb).
    TempDir devices;
    devices.write("renderD128");
    WebPool::Config config;
    config.scheduler = scheduler;
    config.gpuDevices = devices.path();
    pool = WebPool::create(std::move(config));
    const auto view = take();
    const auto owner = std::make_shared<FakeOwner>();
    owner->web = view.get();
    view->setController(owner);
    pool->refill();
    const auto spare = pool->spare();
    ASSERT_TRUE(spare);
    EXPECT_EQ(pool->processPeer(), view->webView());
    ASSERT_TRUE(pumpUntil([&] { return view->ready() && spare->ready(); }));

    // Ending the window's process ends the spare's page too: the spare is never handed out dead.
    webkit_web_view_terminate_web_process(view->webView());
    ASSERT_TRUE(pumpUntil([&] { return owner->died == 1 && pool->spare() && pool->spare() != spare; }));
    const auto fresh = take();
    EXPECT_NE(fresh, spare);
    EXPECT_NE(pool->processPeer(), view->webView());
    EXPECT_TRUE(pumpUntil([&] { return fresh->ready(); })) << "a new process serves the pages made after the end";
    EXPECT_EQ(owner->died, 1);
}

TEST_F(WebPoolTest, AViewOfNoWindowWhoseProcessEndsOnlyRefills) {
    const auto orphan = take();
    ASSERT_TRUE(pumpUntil([&] { return orphan->ready(); }));
    webkit_web_view_terminate_web_process(orphan->webView());
    ASSERT_TRUE(pumpUntil([&] { return pool->spare() != nullptr; }));
    EXPECT_NE(pool->spare(), orphan);
}

TEST(WebPoolDrawing, ViewsPaintOnTheCpuOnlyWithoutAGpuRenderNode) {
    ensureGtk();
    TempDir devices;
    devices.write("card0");
    ManualClock clock;
    const auto policyOfAView = [&] {
        WebPool::Config config;
        config.scheduler = std::make_shared<ManualScheduler>(clock);
        config.gpuDevices = devices.path();
        const auto pool = WebPool::create(std::move(config));
        return webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(pool->make()->webView()));
    };
    EXPECT_FALSE(WebPool::hasRenderNode(devices / "missing"));
    EXPECT_FALSE(WebPool::hasRenderNode(devices.path())) << "a display card alone renders nothing";
    EXPECT_EQ(policyOfAView(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    devices.write("renderD128");
    EXPECT_TRUE(WebPool::hasRenderNode(devices.path()));
    EXPECT_NE(policyOfAView(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// Both windows' pages painting on the CPU in one process: such a process comes down when a
// page's way of drawing is changed after the page started.
TEST(WebPoolDrawing, PagesPaintingOnTheCpuShareOneProcessAndBothLive) {
    ensureGtk();
    TempDir devices;
    ManualClock clock;
    int painted = 0;
    WebPool::Config config;
    config.scheduler = std::make_shared<ManualScheduler>(clock);
    config.gpuDevices = devices.path();
    config.prewarm = false;
    config.pagePainted = [&] { ++painted; };
    const auto pool = WebPool::create(std::move(config));
    const std::shared_ptr<EditorWebView> views[] = {pool->make(), pool->make()};
    EXPECT_EQ(pool->processPeer(), views[0]->webView());
    bool ended = false;
    std::vector<GtkWidget*> windows;
    for (const auto& view : views) {
        EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view->webView())),
                  WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        g_signal_connect(view->webView(), "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer ended) {
                             *static_cast<bool*>(ended) = true;
                         }),
                         &ended);
        GtkWidget* window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 500, 400);
        gtk_window_set_child(GTK_WINDOW(window), view->widget());
        gtk_window_present(GTK_WINDOW(window));
        windows.push_back(window);
    }
    EXPECT_TRUE(pumpUntil([&] { return painted == 2 || ended; }));
    EXPECT_FALSE(ended);
    for (const auto& view : views) EXPECT_TRUE(answers(view));
    for (GtkWidget* window : windows) gtk_window_destroy(GTK_WINDOW(window));
}

// The page's script comes with the view, yet runs as the page's own: once, with its text as
// written, its relative imports found beside the page, its errors whole, while the page's policy
// still refuses every other inline script.
// A pool serving the page files in `web`, its refills waiting for `clock`; `pageScript` as the
// pool's configuration takes it.
std::shared_ptr<WebPool> poolOver(const TempDir& web, ManualClock& clock,
                                  std::function<std::optional<PageScript>()> pageScript = {}) {
    WebPool::Config config;
    config.webDir = web.path();
    config.scheduler = std::make_shared<ManualScheduler>(clock);
    config.pageScript = std::move(pageScript);
    return WebPool::create(std::move(config));
}

TEST(WebPoolPageScript, RunsAsThePagesOwnScriptAndNoOtherInlineScriptRuns) {
    ensureGtk();
    TempDir web;
    web.write("index.html", "<!doctype html><meta charset=\"utf-8\"><body><div id=\"editor\"></div></body>");
    web.write("later.js", "export const later = 'found';");
    const std::string script = R"(window.runs = (window.runs ?? 0) + 1;
window.text = "</script> é 😀 \u2028 \\ \"";
window.addEventListener('error', (event) => { window.failure = [event.message, event.error?.message ?? null]; });
setTimeout(() => { throw new Error('boom'); });
import('./later.js').then((module) => { window.later = module.later; }, (error) => { window.later = String(error); });
const other = document.createElement('script');
other.textContent = 'window.other = true;';
document.body.append(other);
)";
    web.write("editor.js", script);
    // Carried in ASCII, which WebKit takes without decoding it into two bytes a character.
    const auto carried = PageScript::of(script).userScript;
    EXPECT_TRUE(std::all_of(carried.begin(), carried.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    ManualClock clock;
    const auto pool = poolOver(web, clock);
    const auto view = pool->make();
    const auto settled = [&] {
        return runScript(view->webView(), "return window.later !== undefined && window.failure !== undefined;").value ==
               json(true);
    };
    ASSERT_TRUE(pumpUntil(settled));
    const auto read = runScript(view->webView(),
                                "return {runs: window.runs, text: window.text, later: window.later, failure: "
                                "window.failure, other: window.other ?? null, scripts: document.scripts.length};");
    ASSERT_TRUE(read.value) << read.error;
    EXPECT_EQ((*read.value)["runs"], 1);
    EXPECT_EQ((*read.value)["text"], "</script> é 😀 \u2028 \\ \"");
    EXPECT_EQ((*read.value)["later"], "found");
    EXPECT_EQ((*read.value)["failure"], json::array({"Error: boom", "boom"})) << "not a foreign script's bare error";
    EXPECT_EQ((*read.value)["other"], nullptr) << "the policy allows only the page's own script";
    EXPECT_EQ((*read.value)["scripts"], 1) << "the page's script leaves no element behind; the refused one stays";
}

TEST(WebPoolPageScript, TheLookScriptRunsOnceAsTheParserEndsBeforeThePagesScript) {
    ensureGtk();
    TempDir web;
    // The element after the editor shows whether the whole document was parsed when the look ran.
    web.write("index.html", "<!doctype html><body><div id=\"editor\"></div><p id=\"last\"></p></body>");
    web.write("first-look.js", "window.looks = (window.looks ?? []).concat([[document.readyState, "
                               "!!document.getElementById('last'), window.pageRan === true]]);");
    web.write("editor.js", "window.pageRan = true;");
    ManualClock clock;
    const auto pool = poolOver(web, clock);
    const auto view = pool->make();
    ASSERT_TRUE(pumpUntil([&] { return runScript(view->webView(), "return window.pageRan === true;").value == json(true); }));
    const auto looks = runScript(view->webView(), "return window.looks ?? null;");
    ASSERT_TRUE(looks.value) << looks.error;
    EXPECT_EQ(*looks.value, json::parse(R"([["interactive", true, false]])"));
}

// The script read ahead on its own thread is the one each page runs, and the folder's file is
// not read again.
TEST(WebPoolPageScript, APoolGivenTheScriptReadAheadRunsThatOne) {
    ensureGtk();
    TempDir web;
    web.write("index.html", "<!doctype html><body><div id=\"editor\"></div></body>");
    web.write("first-look.js", "window.look = 'ahead';");
    web.write("editor.js", "window.ran = 'ahead';");
    const auto ahead = PageScript::readAhead(web.path() / "editor.js");
    const auto read = PageScript::read(web.path() / "editor.js");
    ASSERT_TRUE(read);
    const auto answered = ahead();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->userScript, read->userScript);
    EXPECT_EQ(answered->policySource, read->policySource);
    EXPECT_EQ(answered->lookScript, read->lookScript);
    web.write("editor.js", "window.ran = 'read when the pool started';");
    ManualClock clock;
    int asked = 0;
    const auto pool = poolOver(web, clock, [&] {
        ++asked;
        return ahead();
    });
    const auto first = pool->make();
    const auto second = pool->make();
    EXPECT_EQ(asked, 1);
    for (const auto& view : {first, second}) {
        const auto ran = [&] { return runScript(view->webView(), "return window.ran ?? null;").value; };
        ASSERT_TRUE(pumpUntil([&] { return ran() != json(nullptr); }));
        EXPECT_EQ(ran(), json("ahead"));
        EXPECT_EQ(runScript(view->webView(), "return window.look ?? null;").value, json("ahead"));
    }
    EXPECT_FALSE(PageScript::readAhead(web.path() / "missing.js")());
}

TEST(WebPoolPageScript, WithoutThePagesScriptThePolicyAllowsNoInlineScript) {
    ensureGtk();
    TempDir web;
    web.write("index.html", "<!doctype html><body></body>");
    ManualClock clock;
    EXPECT_EQ(poolOver(web, clock)->scheme()->contentSecurityPolicy(), SchemeHandler::kContentSecurityPolicy);
    web.write("editor.js", "\xff\xfe not text");
    ManualClock again;
    EXPECT_EQ(poolOver(web, again)->scheme()->contentSecurityPolicy(), SchemeHandler::kContentSecurityPolicy);
}

// Web processes ended from outside, as a crash ends them: unlike an ending asked of WebKit, each
// process's end is heard on a later turn of the main loop, one process at a time.
class WebPoolKillTest : public WebPoolTest {
protected:
    void usePool(bool gpu) {
        WebPool::Config config;
        config.scheduler = scheduler;
        if (gpu) devices.write("renderD128");
        config.gpuDevices = devices.path();
        pool = WebPool::create(std::move(config));
    }
    std::shared_ptr<RecoveringWindow> openWindow() {
        auto window = std::make_shared<RecoveringWindow>(pool);
        window->open();
        EXPECT_TRUE(pumpUntil([&] { return window->view->ready(); }));
        return window;
    }
    /// Makes the spare and waits until its process runs its page: a process ended before it
    /// has started up takes the whole program along (a limit of WebKit's sandboxed launch).
    void spareLoading() {
        pool->refill();
        EXPECT_TRUE(pumpUntil([&] { return pool->spare()->navigating(); }));
    }
    /// Once whatever refill is due has run, a new window gets a working page too.
    void nextWindowWorks() {
        pool->pagePainted();
        scheduler->advance(10s);
        const auto next = std::make_shared<RecoveringWindow>(pool);
        next->open();
        EXPECT_TRUE(getsWorkingPage(*next));
    }

    TempDir devices;
};

TEST_F(WebPoolKillTest, ProcessesEndedWithTheSpareStillLoadingEveryWindowRecovers) {
    usePool(false);
    const std::shared_ptr<RecoveringWindow> windows[] = {openWindow(), openWindow()};
    spareLoading();
    ASSERT_FALSE(killWebProcesses().empty());
    for (const auto& window : windows) {
        EXPECT_TRUE(getsWorkingPage(*window));
        EXPECT_GE(window->died, 1);
    }
    nextWindowWorks();
}

TEST_F(WebPoolKillTest, ASpareTakenBeforeItsEndIsHeardIsReplacedInItsWindow) {
    usePool(false);
    const auto first = openWindow();
    spareLoading();
    ASSERT_TRUE(pumpUntil([&] { return pool->spare()->ready(); }));
    ASSERT_FALSE(killWebProcesses().empty());
    // Taken on this very turn: the end can only be heard later.
    const auto second = std::make_shared<RecoveringWindow>(pool);
    second->open();
    for (const auto& window : {first, second}) {
        EXPECT_TRUE(getsWorkingPage(*window));
        EXPECT_GE(window->died, 1);
    }
    nextWindowWorks();
}

TEST_F(WebPoolKillTest, ASharedProcessEndedAsTheSpareIsMadeEveryWindowRecovers) {
    usePool(true);
    const std::shared_ptr<RecoveringWindow> windows[] = {openWindow(), openWindow()};
    ASSERT_NE(pool->processPeer(), nullptr);
    ASSERT_FALSE(killWebProcesses().empty());
    // The refill falls due before the end is heard: the spare joins the ending process.
    pool->pagePainted();
    scheduler->advance(10s);
    ASSERT_TRUE(pool->spare());
    for (const auto& window : windows) EXPECT_TRUE(getsWorkingPage(*window));
    nextWindowWorks();
}

}  // namespace
}  // namespace tovra::test
