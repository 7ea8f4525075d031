// Find and replace as the find bar asks for them: counts, the cap, options, invalid and runaway
// expressions, the three replace scopes, and the state after edits.
#include "PageFixture.hpp"

namespace tovra::test {
namespace {

// Sends find requests to a real page and checks both its answers and the text that results. A test
// attaches a window to a document, then sends find.set before it steps or replaces, because those
// later requests carry no search text of their own. The page answers with a state object, which is
// compared whole with the one state() builds. Replacements reach the document through the page's
// change messages, so the tests wait for settled() before they read the document's text.
class PageFindTest : public PageTest {
protected:
    // Fills in all five query keys, then lets the query overwrite some of them, so a case names
    // only the options it is about.
    json find(MirrorWindow& window, json query) {
        json payload{{"search", ""}, {"caseSensitive", false}, {"wholeWord", false}, {"regexp", false}, {"replace", ""}};
        payload.update(query);
        return window.ask("find.set", payload);
    }
};

// Here current counts from 1, and 0 means the selection is on no numbered match.
json state(int total, int current, bool capped = false, bool invalid = false) {
    return {{"total", total}, {"current", current}, {"capped", capped}, {"invalid", invalid}};
}

TEST_F(PageFindTest, CountsWithTheOptions) {
    SharedDocument shared("Cat cat catalog\nconcat CAT\n");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach();
    struct Case {
        const char* name;
        json query;
        json want;
    } cases[] = {
        {"any case", {{"search", "cat"}}, state(5, 1)},
        {"matching case", {{"search", "cat"}, {"caseSensitive", true}}, state(3, 1)},
        {"whole words", {{"search", "cat"}, {"wholeWord", true}}, state(3, 1)},
        {"whole words in matching case", {{"search", "cat"}, {"wholeWord", true}, {"caseSensitive", true}}, state(1, 1)},
        {"an expression", {{"search", "^c\\w+"}, {"regexp", true}}, state(2, 1)},
        {"special characters are literal", {{"search", "c.t"}}, state(0, 0)},
        {"an invalid expression", {{"search", "(ca"}, {"regexp", true}}, state(0, 0, false, true)},
        {"nothing", {{"search", ""}}, state(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The current number depends on where the selection stands, so each case starts from
        // offset 0 and not from where the case before left it.
        window->js("tovra.view.dispatch({selection: {anchor: 0}});");
        EXPECT_EQ(find(*window, c.query), c.want);
    }

    find(*window, {{"search", "cat"}});
    EXPECT_EQ(window->ask("find.step", {{"direction", "next"}}), state(5, 2));
    EXPECT_EQ(window->ask("find.step", {{"direction", "previous"}}), state(5, 1));
    // Around the start to the last one, and on past the end to the first one.
    EXPECT_EQ(window->ask("find.step", {{"direction", "previous"}}), state(5, 5));
    EXPECT_EQ(window->ask("find.step", {{"direction", "next"}}), state(5, 1));
    EXPECT_EQ(window->js("return document.querySelectorAll('.cm-find-match').length;"), 5);
    EXPECT_EQ(window->js("return document.querySelector('.cm-find-current').textContent;"), "Cat");
    EXPECT_EQ(window->ask("find.selection", json::object()), (json{{"text", "Cat"}}));
    window->send("find.close", json::object());
    EXPECT_EQ(window->js("return document.querySelectorAll('.cm-find-match').length;"), 0);
}

// The text holds 1500 matches, five characters apart, so the 1000th starts at offset 4995 and
// offset 6000 is the start of the 1201st.
TEST_F(PageFindTest, CapsTheCountAndStepsPastTheCap) {
    std::string text;
    for (int i = 0; i < 1500; ++i) text += "word ";
    SharedDocument shared(text);
    const auto window = MirrorWindow::open(shared, openView());
    window->attach();
    EXPECT_EQ(find(*window, {{"search", "word"}}), state(1000, 1, true));
    // Beyond the counted matches, a match is still found; it has no number.
    window->js("tovra.view.dispatch({selection: {anchor: 6000}});");
    EXPECT_EQ(window->ask("find.step", {{"direction", "next"}}), state(1000, 0, true));
    // The step takes the match that starts at the caret itself, though it lies past the last
    // counted one.
    EXPECT_EQ(window->js("const s = tovra.view.state.selection.main; return [s.from, s.to];"), json::parse("[6000, 6004]"));
    EXPECT_EQ(find(*window, {{"search", "w.rd"}, {"regexp", true}}), state(1000, 0, true));
}

TEST_F(PageFindTest, StopsARunawayExpressionWhileThePageAnswers) {
    // Every match costs the engine millions of steps, too few for it to give up on one by itself
    // (it would answer "no match" then), and a thousand of them take far longer than the limit.
    std::string text;
    // The nested repeats can split 22 a's in about two million ways, and all of them fail at the
    // c. The search then starts again one letter further on, until the lone b at the line's end
    // matches.
    for (int i = 0; i < 200; ++i) text += std::string(22, 'a') + "c b\n";
    SharedDocument shared(text + "some text\n");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach();
    const auto started = std::chrono::steady_clock::now();
    // A search stopped for time is reported just like a malformed expression: no matches, and
    // invalid set.
    EXPECT_EQ(find(*window, {{"search", "(a+)+b|b"}, {"regexp", true}}), state(0, 0, false, true));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // The page kept answering meanwhile, and the next search runs in a fresh worker.
    EXPECT_EQ(window->js("return 1 + 1;"), 2);
    EXPECT_EQ(find(*window, {{"search", "t\\w+"}, {"regexp", true}}), state(1, 1));
}

TEST_F(PageFindTest, ReplacesOneOneAndFindAndAll) {
    struct Case {
        const char* name;
        json query;
        const char* scope;
        const char* after;
        // This member hides the function state() only inside the struct, so the initialisers below
        // still call the function.
        json state;
    } cases[] = {
        {"one", {{"search", "cat"}, {"replace", "dog"}}, "one", "dog cat cat", state(2, 0)},
        {"one and find", {{"search", "cat"}, {"replace", "dog"}}, "oneAndFind", "dog cat cat", state(2, 1)},
        {"all", {{"search", "cat"}, {"replace", "dog"}}, "all", "dog dog dog", state(0, 0)},
        {"all with groups", {{"search", "c(a)t"}, {"regexp", true}, {"replace", "$1$1"}}, "all", "aa aa aa", state(0, 0)},
        {"a template is text without expressions", {{"search", "cat"}, {"replace", "$1"}}, "one", "$1 cat cat", state(2, 0)},
    };
    // One view serves all the cases: each attach puts a new document's text in the page.
    const auto view = openView();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedDocument shared("cat cat cat");
        const auto window = MirrorWindow::open(shared, view);
        window->attach();
        json query{{"search", ""}, {"caseSensitive", false}, {"wholeWord", false}, {"regexp", false}, {"replace", ""}};
        query.update(c.query);
        window->send("find.set", query);
        // After "one" the selection is on no match, so current is 0; "oneAndFind" goes on to the
        // next, which is now the first of two.
        EXPECT_EQ(window->ask("find.replace", {{"scope", c.scope}}), c.state);
        EXPECT_TRUE(window->settled());
        EXPECT_EQ(shared.text(), c.after);
    }
}

TEST_F(PageFindTest, ReportsTheStateAfterEditsAndRefusesToReplaceReadOnly) {
    SharedDocument shared("one cat\n");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach();
    find(*window, {{"search", "cat"}, {"replace", "dog"}});
    window->typeAtEnd("cat cat");
    // The page sends this state by itself after the edit. Typing left the caret behind the third
    // match, so none is current.
    ASSERT_TRUE(pumpUntil([&] { return window->last("find.state") == state(3, 0); })) << window->last("find.state");

    window->send("doc.readOnly", {{"readOnly", true}});
    // The refused replace still answers with the unchanged state; the refusal itself comes as a
    // separate message, waited for below.
    EXPECT_EQ(window->ask("find.replace", {{"scope", "all"}}), state(3, 0));
    EXPECT_TRUE(window->settled());
    EXPECT_EQ(shared.text(), "one cat\ncat cat");
    EXPECT_TRUE(pumpUntil([&] { return window->count("doc.editRefused") == 1; }));
}

}  // namespace
}  // namespace tovra::test
