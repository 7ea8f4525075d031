// The comparison review in a real page: the differences with another text, its updates, its
// limit, its place beside the review of the disk's text, and its end.
#include "PageFixture.hpp"

namespace tovra::test {
namespace {

class PageCompareTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        view = openView();
        shared = std::make_unique<SharedDocument>("A\nmine\nC\n");
        window = MirrorWindow::open(*shared, view);
        window->attach();
    }

    json state(const std::string& kind, json payload) {
        const auto answer = window->send(kind, std::move(payload));
        EXPECT_TRUE(answer.ok()) << answer.error().message;
        return answer.ok() ? answer.value() : json();
    }
    int deleted() { return window->js("return document.querySelectorAll('.cm-deletedChunk').length;").get<int>(); }
    std::string bar() {
        return window->js("const bar = document.querySelector('.cm-compare-name'); return bar ? bar.textContent : '';")
            .get<std::string>();
    }

    std::shared_ptr<EditorWebView> view;
    std::unique_ptr<SharedDocument> shared;
    std::shared_ptr<MirrorWindow> window;
};

TEST_F(PageCompareTest, ShowsAndFollowsTheOtherTextUntilClosed) {
    EXPECT_EQ(state("review.compare", {{"text", "A\nother\nC\n"}, {"name", "B.md"}, {"version", false}, {"id", 3}}),
              (json{{"state", "started"}}));
    EXPECT_EQ(deleted(), 1);
    EXPECT_EQ(bar(), "B.md");

    // An update moves the differences; one for another comparison is refused.
    EXPECT_EQ(state("review.update", {{"text", "A\nmine\nC\nmore\n"}, {"compare", 3}}), (json{{"state", "updated"}}));
    EXPECT_EQ(window->js("return document.querySelectorAll('.cm-changedLine').length;").get<int>(), 0);
    EXPECT_EQ(deleted(), 1) << "the other text's last line";
    EXPECT_EQ(state("review.update", {{"text", "x"}, {"compare", 2}}), (json{{"state", "ended"}}));

    // Nothing of the document changed, and the review of the disk's text had no part in it.
    ASSERT_TRUE(window->settled());
    EXPECT_EQ(shared->text(), "A\nmine\nC\n");
    EXPECT_EQ(window->count("review.ended"), 0u);

    // The user closes it: the next update is told it ended.
    window->js("document.querySelector('.cm-compare-close').dispatchEvent(new MouseEvent('mousedown', {bubbles: true})); "
               "return 0;");
    EXPECT_EQ(deleted(), 0);
    EXPECT_EQ(bar(), "");
    EXPECT_EQ(state("review.update", {{"text", "A\n"}, {"compare", 3}}), (json{{"state", "ended"}}));
    EXPECT_EQ(window->count("review.ended"), 0u);
}

TEST_F(PageCompareTest, TheOtherTextsLinesAreColouredAndOneHighlighterDrawsAtATime) {
    // The text coloured as a heading, in the page's text and in the other text's removed lines,
    // and marks of two highlighters nested: a heading's class inside the same class.
    const auto headings = [&] {
        return window->js("const count = (s) => document.querySelectorAll(s).length;"
                          "return [count('.cm-line .tok-heading') > 0, count('.cm-deletedChunk .tok-heading') > 0,"
                          " count('.tok-heading .tok-heading')];");
    };
    window->js("tovra.view.dispatch({changes: {from: 0, insert: '# Mine\\n'}}); return 0;");
    ASSERT_TRUE(pumpUntil([&] { return headings() == json::array({true, false, 0}); })) << headings();

    EXPECT_EQ(state("review.compare", {{"text", "# Other\nA\nmine\nC\n"}, {"name", "B.md"}, {"version", false}, {"id", 3}}),
              (json{{"state", "started"}}));
    ASSERT_TRUE(pumpUntil([&] { return headings() == json::array({true, true, 0}); })) << headings();

    window->js("document.querySelector('.cm-compare-close').dispatchEvent(new MouseEvent('mousedown', {bubbles: true})); "
               "return 0;");
    ASSERT_TRUE(pumpUntil([&] { return headings() == json::array({true, false, 0}); })) << headings();
}

TEST_F(PageCompareTest, EndsOnRequestAndStandsBackForTheDiskReview) {
    ASSERT_EQ(state("review.compare", {{"text", "A\nother\nC\n"}, {"name", "B.md"}, {"version", false}, {"id", 4}}),
              (json{{"state", "started"}}));
    EXPECT_EQ(state("review.compareEnd", {{"id", 4}}), (json{{"state", "ended"}}));
    EXPECT_EQ(deleted(), 0);

    // Past 2 MB together, refused; while the disk's text is reviewed, no state at all.
    const std::string big(2 * 1024 * 1024, 'x');
    EXPECT_EQ(state("review.compare", {{"text", big}, {"name", "B.md"}, {"version", false}, {"id", 5}}),
              (json{{"state", "tooLong"}}));
    ASSERT_EQ(state("review.conflict", {{"text", "A\ndisk\nC\n"}}), (json{{"started", true}}));
    EXPECT_EQ(state("review.compare", {{"text", "A\nother\nC\n"}, {"name", "12 Dec 2026"}, {"version", true}, {"id", 6}}),
              json::object());
    EXPECT_EQ(bar(), "");
}

// The review loads with its first request: a command sent right behind it, which needs nothing
// loaded, still acts on the review it started.
TEST_F(PageCompareTest, ACommandBehindTheFirstReviewActsOnIt) {
    std::vector<std::string> answered;
    const auto call = [&](const std::string& kind, json payload) {
        window->caller.call(window->target(), kind, std::move(payload), [&answered, kind](BridgeResult result) {
            answered.push_back(result.ok() ? kind : kind + " failed");
        });
    };
    call("review.conflict", {{"text", "A\ndisk\nC\n"}});
    call("cmd.execute", {{"commandId", "reviewKeepAll"}});
    ASSERT_TRUE(pumpUntil([&] { return answered.size() == 2; }));
    EXPECT_EQ(answered, (std::vector<std::string>{"review.conflict", "cmd.execute"}));
    ASSERT_TRUE(pumpUntil([&] { return window->count("review.ended") == 1; }));
    EXPECT_EQ(deleted(), 0);
    ASSERT_TRUE(window->settled());
    EXPECT_EQ(shared->text(), "A\nmine\nC\n");
}

}  // namespace
}  // namespace tovra::test
