// The hidden diagram renderer with a drawing page made for the test: it reports which page
// load drew a job and whether two jobs ever ran at once, and it can hang, throw or answer
// something that is no drawing.
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/Clock.hpp"
#include "shell/Resources.hpp"
#include "web/DiagramHost.hpp"
#include "web/tests/WebTestSupport.hpp"
#include "web/WebPool.hpp"

namespace tovra::test {
namespace {

constexpr const char* kDrawingPage = R"(
'use strict';
const page = Math.random().toString(36).slice(2);
let running = 0;
window.renderDiagram = async (src, dark) => {
  running++;
  const overlapped = running > 1;
  try {
    // Kept reachable: WebKit fails a call whose promise the collector took.
    if (src === 'hang') await new Promise((resolve) => (window.held ??= []).push(resolve));
    if (src === 'throw') throw new Error('cannot draw');
    if (src === 'string') return 'drawn';
    if (src === 'number') return 7;
    if (src === 'slow') await new Promise((r) => setTimeout(r, 600));
    await new Promise((r) => setTimeout(r, 20));
    return { src, dark, page, overlapped };
  } finally {
    running--;
  }
};
)";

json renderRequest(int id, const std::string& src) {
    return {{"kind", "diagram.render"}, {"protocolVersion", 1}, {"requestId", id}, {"payload", {{"src", src}}}};
}

class WebDiagramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGtk();
        for (const char* name : {"index.html", "editor.js"})
            std::filesystem::copy_file(Resources::webDir() / name, dir.path() / name);
        dir.write("diagram.html",
                  "<!doctype html><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'self'\">"
                  "<script src=\"diagram.js\"></script>");
        dir.write("diagram.js", kDrawingPage);
        WebPool::Config poolConfig;
        poolConfig.webDir = dir.path();
        poolConfig.renderDiagram = [this](DiagramJob job) { host->enqueue(std::move(job)); };
        pool = WebPool::create(std::move(poolConfig));
        DiagramHost::Config hostConfig;
        hostConfig.context = pool->context();
        hostConfig.limits.diagramTimeout = 300ms;
        host = DiagramHost::create(std::move(hostConfig));
    }

    // Enqueues a job whose answer is appended to `answers`.
    void draw(const std::string& src, bool dark = false) {
        host->enqueue({src, dark, [this](json drawing) { answers.push_back(std::move(drawing)); }});
    }

    bool waitFor(std::size_t count) {
        return pumpUntil([&] { return answers.size() >= count; });
    }

    TempDir dir;
    std::shared_ptr<WebPool> pool;
    std::shared_ptr<DiagramHost> host;
    std::vector<json> answers;
};

TEST_F(WebDiagramTest, AnswersInArrivalOrderOneJobAtATime) {
    EXPECT_EQ(host->webView(), nullptr);  // nothing is made before the first job
    draw("a");
    draw("b", true);
    draw("c");
    EXPECT_FALSE(host->loaded());  // the first job waits for the page
    ASSERT_TRUE(waitFor(3));
    ASSERT_EQ(answers.size(), 3u);
    const char* order[] = {"a", "b", "c"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(answers[i]["src"], order[i]);
        EXPECT_EQ(answers[i]["overlapped"], false);
        EXPECT_EQ(answers[i]["page"], answers[0]["page"]);  // one page load serves them all
    }
    EXPECT_EQ(answers[0]["dark"], false);
    EXPECT_EQ(answers[1]["dark"], true);
}

TEST_F(WebDiagramTest, AJobThatNeverEndsTimesOutAndTheNextRunsInAFreshView) {
    draw("before");
    ASSERT_TRUE(waitFor(1));
    WebKitWebView* first = host->webView();
    draw("hang");
    draw("after");
    ASSERT_TRUE(waitFor(3));
    EXPECT_EQ(answers[1], (json{{"error", "Diagram timed out"}}));
    EXPECT_EQ(answers[2]["src"], "after");
    EXPECT_NE(answers[2]["page"], answers[0]["page"]);
    EXPECT_NE(host->webView(), first);
}

TEST_F(WebDiagramTest, TheFirstJobInAViewMayTakeLongerThanTheNext) {
    // 600 ms: past the 300 ms of one drawing, within the first job's limit, which pays for the
    // drawing library's set-up too.
    draw("slow");
    draw("slow");
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(answers[0]["src"], "slow");
    EXPECT_EQ(answers[1], (json{{"error", "Diagram timed out"}}));
}

TEST_F(WebDiagramTest, AnswersWhatIsNoDrawingWithAnError) {
    draw("string");
    draw("number");
    draw("throw");
    ASSERT_TRUE(waitFor(3));
    EXPECT_EQ(answers[0], (json{{"error", "No drawing"}}));
    EXPECT_EQ(answers[1], (json{{"error", "No drawing"}}));
    ASSERT_TRUE(answers[2]["error"].is_string());
    EXPECT_NE(answers[2]["error"].get<std::string>().find("cannot draw"), std::string::npos) << answers[2];
}

TEST_F(WebDiagramTest, RebuildsTheViewAtOnceWhenItsProcessEndsWhileIdle) {
    draw("a");
    ASSERT_TRUE(waitFor(1));
    WebKitWebView* dead = host->webView();
    webkit_web_view_terminate_web_process(dead);
    ASSERT_TRUE(pumpUntil([&] { return host->webView() != dead && host->loaded(); }));
    draw("b");
    ASSERT_TRUE(waitFor(2));
    EXPECT_NE(answers[1]["page"], answers[0]["page"]);
}

TEST_F(WebDiagramTest, LetsTheViewGoAfterAQuietMinuteAndMakesItAnewForTheNextJob) {
    ManualClock clock;
    const auto scheduler = std::make_shared<ManualScheduler>(clock);
    DiagramHost::Config config;
    config.context = pool->context();
    config.scheduler = scheduler;
    host = DiagramHost::create(std::move(config));
    const auto quiet = WebLimits{}.diagramIdleRelease;

    draw("a");
    ASSERT_TRUE(waitFor(1));
    scheduler->advance(quiet - 1s);
    draw("b");  // a job within the quiet spell starts it over
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(answers[1]["page"], answers[0]["page"]);
    scheduler->advance(quiet - 1s);
    EXPECT_NE(host->webView(), nullptr);
    scheduler->advance(1s);
    EXPECT_EQ(host->webView(), nullptr);

    draw("c");
    ASSERT_TRUE(waitFor(3));
    EXPECT_EQ(answers[2]["src"], "c");
    EXPECT_NE(answers[2]["page"], answers[0]["page"]);
}

TEST_F(WebDiagramTest, DrawsInTheAskingPagesProcessAndAfterItsEndWaitsForTheNextJob) {
    const auto view = pool->make();
    ASSERT_TRUE(pumpUntil([&] { return view->ready(); }));
    const auto before = webProcesses();
    ASSERT_FALSE(before.empty());
    const json first = postFromPage(view->webView(), renderRequest(1, "x"));
    ASSERT_EQ(first["reply"]["result"]["src"], "x") << first;
    EXPECT_TRUE(host->sharesProcess());
    EXPECT_EQ(webProcesses(), before) << "the drawing page started no process of its own";

    // The page's process takes the drawing page along; no new one starts in a process of its
    // own while no page asks.
    webkit_web_view_terminate_web_process(view->webView());
    ASSERT_TRUE(pumpUntil([&] { return host->webView() == nullptr; }));
    EXPECT_FALSE(host->busy());

    const auto fresh = pool->make();
    ASSERT_TRUE(pumpUntil([&] { return fresh->ready(); }));
    const json second = postFromPage(fresh->webView(), renderRequest(2, "y"));
    ASSERT_EQ(second["reply"]["result"]["src"], "y") << second;
    EXPECT_NE(second["reply"]["result"]["page"], first["reply"]["result"]["page"]);
    EXPECT_TRUE(host->sharesProcess());
}

TEST_F(WebDiagramTest, TheEditorPageAsksThroughTheBridge) {
    const auto view = pool->make();
    ASSERT_TRUE(pumpUntil([&] { return view->ready(); }));
    const json reply = postFromPage(view->webView(), {{"kind", "diagram.render"},
                                                      {"protocolVersion", 1},
                                                      {"requestId", 4},
                                                      {"payload", {{"src", "x"}, {"dark", true}}}});
    ASSERT_TRUE(reply.contains("reply")) << reply;
    EXPECT_EQ(reply["reply"]["requestId"], 4);
    EXPECT_EQ(reply["reply"]["result"]["src"], "x");
    EXPECT_EQ(reply["reply"]["result"]["dark"], true);

    // Ill-typed keys fall back to "" and false.
    const json fallback = postFromPage(view->webView(), {{"kind", "diagram.render"},
                                                         {"protocolVersion", 1},
                                                         {"requestId", 5},
                                                         {"payload", {{"src", 3}, {"dark", "yes"}}}});
    EXPECT_EQ(fallback["reply"]["result"]["src"], "");
    EXPECT_EQ(fallback["reply"]["result"]["dark"], false);
}

}  // namespace
}  // namespace tovra::test
