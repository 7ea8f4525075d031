// A whole-document review in a shown page: while it runs a bar tells how far it is and a real
// click on its Cancel stops it; the answers show as suggested changes under the review's bar,
// and a real click on Keep All keeps every suggestion while one on Revert All brings back the
// note exactly, as the document's mirror holds it.
#include "PageFixture.hpp"
#include "testing/XTestInput.hpp"

namespace tovra::test {
namespace {

class PageAiDocumentTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        if (!onXServer()) GTEST_SKIP() << "needs an X server to click in";
    }

    /// Clicks the button `index` of the bar `bar` (the review's: 0 Keep All, 1 Revert All) with
    /// the pointer.
    void clickBarButton(MirrorWindow& window, int index, const char* bar = ".cm-ai-review-bar") {
        const json box = window.js("const b = document.querySelectorAll(bar + ' button')[+i];"
                                   "if (!b) return null; const r = b.getBoundingClientRect();"
                                   "return [r.left + r.width / 2, r.top + r.height / 2];",
                                   {{"i", std::to_string(index)}, {"bar", bar}});
        ASSERT_TRUE(box.is_array()) << "no button " << index << " in " << bar;
        ASSERT_TRUE(movePointerTo(GTK_WIDGET(window.view->webView()),
                                  GRAPHENE_POINT_INIT(box[0].get<float>(), box[1].get<float>())));
        // The press goes to the button once the page has the pointer over it.
        ASSERT_TRUE(pumpUntil([&] {
            return window.js("return document.querySelectorAll(bar + ' button')[+i].matches(':hover');",
                             {{"i", std::to_string(index)}, {"bar", bar}}) == true;
        })) << "the pointer never reached the button";
        clickButton(1);
    }
};

// Parts around an unchanged one, a surrogate pair, a CR kept inside a line, blank lines between
// the parts and after the last: whatever the suggestions change, Revert All restores every unit.
constexpr const char* kOriginal = "# One\n\nTeh frist part \xF0\x9F\x98\x80 here.\n\n# Two\n\nSecond part stays.\n\n"
                                  "# Three\n\nThrid part,\r\nwith a CR.\n\n\n";
const std::vector<std::string> kAnswers = {
    "# One\n\nThe first part \xF0\x9F\x98\x80 here.\n",
    "# Two\n\nSecond part stays.",
    "```markdown\n# Three\n\nThird part,\r\nwith a CR and more.\n```",
};
constexpr const char* kSuggested = "# One\n\nThe first part \xF0\x9F\x98\x80 here.\n\n# Two\n\nSecond part stays.\n\n"
                                   "# Three\n\nThird part,\r\nwith a CR and more.\n\n\n";

TEST_F(PageAiDocumentTest, KeepAllKeepsEverySuggestionAndRevertAllRestoresTheNoteExactly) {
    const struct {
        const char* name;
        int button;
        const char* expected;
    } cases[] = {{"Keep All", 0, kSuggested}, {"Revert All", 1, kOriginal}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedDocument shared(kOriginal);
        const auto window = MirrorWindow::open(shared, openView());
        window->attach();

        EXPECT_EQ(window->ask("ai.documentParts", json::object()), (json{{"parts", 3}}));
        const json begun = window->ask("ai.documentBegin", {{"runId", 5}, {"instruction", "Fix the typos."}, {"change", "rewrite"}});
        ASSERT_EQ(begun["parts"].size(), 3u);
        json done;
        for (int part = 2; part >= 0; --part)
            done = window->ask("ai.documentPart", {{"runId", 5}, {"part", part}, {"text", kAnswers[part]}});
        EXPECT_EQ(done["done"], (json{{"parts", 3}, {"held", 0}, {"failed", 0}, {"edited", 0}, {"changes", 2}}));

        // The suggestions are in the text, each with the original it replaces shown above it.
        ASSERT_TRUE(window->settled());
        EXPECT_EQ(shared.text(), kSuggested);
        ASSERT_TRUE(pumpUntil([&] { return window->js("return document.querySelectorAll('.cm-deletedChunk').length;") == 2; }));
        EXPECT_EQ(window->js("return [...document.querySelectorAll('.cm-deletedChunk')].map((c) => c.textContent.includes('Teh frist') ||"
                             " c.textContent.includes('Thrid'));"),
                  (json{true, true}));
        EXPECT_EQ(window->js("return [...document.querySelectorAll('.cm-ai-review-bar button')].map((b) => b.textContent);"),
                  (json{"Keep All", "Revert All"}));

        clickBarButton(*window, c.button);
        // The review ends with no choice left, its bar and the originals gone.
        ASSERT_TRUE(pumpUntil([&] {
            return window->js("return document.querySelectorAll('.cm-ai-review-bar, .cm-deletedChunk').length;") == 0;
        })) << "the click never ended the review";
        ASSERT_TRUE(window->settled());
        EXPECT_EQ(shared.text(), c.expected);
        EXPECT_EQ(window->pageText(), c.expected);
    }
}

TEST_F(PageAiDocumentTest, ARunningRunShowsHowFarItIsAndCancelStopsIt) {
    SharedDocument shared(kOriginal);
    const auto window = MirrorWindow::open(shared, openView());
    window->attach();
    const auto bar = [&] {
        return window->js("const b = document.querySelector('.cm-ai-document-bar');"
                          "return b && [b.querySelector('.cm-compare-name').textContent,"
                          " b.querySelector('.cm-ai-document-count').textContent, b.querySelector('button').textContent];");
    };
    EXPECT_EQ(bar(), nullptr);
    window->ask("ai.documentBegin", {{"runId", 8}, {"instruction", "Fix the typos."}, {"change", "rewrite"}});
    ASSERT_TRUE(pumpUntil([&] { return bar() == json{"Reviewing…", "0 of 3", "Cancel"}; })) << bar().dump();
    window->ask("ai.documentPart", {{"runId", 8}, {"part", 1}, {"text", kAnswers[1]}});
    ASSERT_TRUE(pumpUntil([&] { return bar() == json{"Reviewing…", "1 of 3", "Cancel"}; })) << bar().dump();

    clickBarButton(*window, 0, ".cm-ai-document-bar");
    ASSERT_TRUE(pumpUntil([&] { return window->count("ai.cancel") == 1; })) << "the click sent no cancel";
    EXPECT_EQ(window->last("ai.cancel"), (json{{"runId", 8}}));
    ASSERT_TRUE(pumpUntil([&] { return bar() == nullptr; }));
    // Answers still on their way change nothing.
    EXPECT_EQ(window->ask("ai.documentPart", {{"runId", 8}, {"part", 0}, {"text", kAnswers[0]}}), json::object());
    EXPECT_EQ(window->ask("ai.documentPart", {{"runId", 8}, {"part", 2}, {"text", kAnswers[2]}}), json::object());
    ASSERT_TRUE(window->settled());
    EXPECT_EQ(shared.text(), kOriginal);

    // A translation says so, and its bar goes when its last part is in.
    window->ask("ai.documentBegin", {{"runId", 9}, {"instruction", "Translate."}, {"change", "translate"}, {"copy", true}});
    ASSERT_TRUE(pumpUntil([&] { return bar() == json{"Translating…", "0 of 3", "Cancel"}; })) << bar().dump();
    for (int part = 0; part < 3; ++part) window->ask("ai.documentPart", {{"runId", 9}, {"part", part}, {"error", "No."}});
    ASSERT_TRUE(pumpUntil([&] { return bar() == nullptr; }));
}

}  // namespace
}  // namespace tovra::test
