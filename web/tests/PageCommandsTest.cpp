// The first command of each menu, of the toolbar and of the context menu through a real
// cmd.execute: the text the mirror gets, the selection and flags the page reports, and what goes
// to the clipboard or opens.
#include <algorithm>

#include "PageFixture.hpp"

namespace tovra::test {
namespace {

class PageCommandsTest : public PageTest {};

// `paragraphs` short paragraphs, then a heading as the last line.
std::string longNote(int paragraphs) {
    std::string text;
    for (int n = 0; n < paragraphs; ++n) text += "Some *text* and a [link](https://example.org).\n\n";
    return text + "## The end";
}

TEST_F(PageCommandsTest, EachMenusFirstCommandRunsThroughCmdExecute) {
    struct Case {
        const char* menu;
        const char* id;
        const char* before;
        int anchor, head;
        const char* after;
        json selection;
        const char* checked;  // a flag that must read checked afterwards, or ""
    } cases[] = {
        {"Format", "heading1", "Title", 2, 2, "# Title", {{"anchor", 4}, {"head", 4}}, "heading1"},
        {"Format ▸ Font", "strong", "a word here", 3, 3, "a **word** here", {{"anchor", 5}, {"head", 5}}, "strong"},
        {"Insert", "link", "text", 0, 4, "[text]()", {{"anchor", 7}, {"head", 7}}, ""},
        {"Insert ▸ Math", "inlineMath", "x^2", 0, 3, "$x^2$", {{"anchor", 1}, {"head", 4}}, "inlineMath"},
        {"toolbar", "taskList", "buy milk", 0, 0, "- [ ] buy milk", {{"anchor", 6}, {"head", 6}}, "taskList"},
        {"Edit ▸ Paste as Markdown", "pasteMarkdown", "a", 1, 1, "a**b**", {{"anchor", 6}, {"head", 6}}, ""},
    };
    const auto view = openView(600, 400);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        SharedDocument shared(c.before);
        const auto window = MirrorWindow::open(shared, view);
        window->attach({{"selection", {{"anchor", c.anchor}, {"head", c.head}}}});
        json payload{{"commandId", c.id}};
        if (std::string(c.id) == "pasteMarkdown") payload["args"] = {{"text", "**b**"}};
        window->send("cmd.execute", payload);
        ASSERT_TRUE(window->settled());
        EXPECT_EQ(shared.text(), c.after);
        ASSERT_TRUE(pumpUntil([&] { return window->last("cmd.state")["selection"] == c.selection; })) << window->last("cmd.state");
        if (*c.checked) {
            EXPECT_EQ(window->last("cmd.state")["commands"][c.checked]["checked"], true);
        }
    }
}

TEST_F(PageCommandsTest, CopyAndOpenGoToTheApplicationAndReadOnlyRefusesEdits) {
    SharedDocument shared("```sh\nls -l\n```\n\nSee [the site](https://example.org) now.\n");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach({{"selection", {{"anchor", 8}, {"head", 8}}}});
    ASSERT_TRUE(pumpUntil([&] { return window->last("cmd.state")["commands"]["copyCode"]["enabled"] == true; }));
    window->execute("copyCode");
    ASSERT_TRUE(pumpUntil([&] { return window->count("code.copy") == 1; }));
    EXPECT_EQ(window->last("code.copy"), (json{{"text", "ls -l"}}));

    window->js("tovra.view.dispatch({selection: {anchor: 25}});");
    ASSERT_TRUE(pumpUntil([&] { return window->last("cmd.state")["commands"]["openLink"]["enabled"] == true; }));
    window->execute("openLink");
    ASSERT_TRUE(pumpUntil([&] { return window->count("links.open") == 1; }));
    EXPECT_EQ(window->last("links.open"), (json{{"href", "https://example.org"}}));

    window->send("doc.readOnly", {{"readOnly", true}});
    ASSERT_TRUE(pumpUntil([&] { return window->last("cmd.state")["commands"]["heading1"]["enabled"] == false; }));
    const json commands = window->last("cmd.state")["commands"];
    EXPECT_EQ(commands["copyLink"]["enabled"], true);
    EXPECT_EQ(commands["jumpToSelection"]["enabled"], true);
    EXPECT_EQ(commands["removeLink"]["enabled"], false);
    window->execute("heading1");
    EXPECT_TRUE(window->settled());
    EXPECT_EQ(shared.text(), "```sh\nls -l\n```\n\nSee [the site](https://example.org) now.\n");
    EXPECT_TRUE(pumpUntil([&] { return window->count("doc.editRefused") == 1; }));
}

TEST_F(PageCommandsTest, TabIndentsCodeByTheSettingAndAFenceReportsItsLanguage) {
    SharedDocument shared("```\nx\n```\n");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach({{"settings", {{"editor", {{"codeIndent", "tab"}}}}}, {"selection", {{"anchor", 4}, {"head", 4}}}});
    window->js("tovra.view.focus();");
    window->js("tovra.view.contentDOM.dispatchEvent(new KeyboardEvent('keydown', {key: 'Tab', keyCode: 9, bubbles: true, cancelable: true}));");
    window->type(3, 3, "py");
    ASSERT_TRUE(window->settled());
    EXPECT_EQ(shared.text(), "```py\n\tx\n```\n");
    ASSERT_TRUE(pumpUntil([&] { return window->count("code.language") == 1; }));
    EXPECT_EQ(window->last("code.language"), (json{{"lang", "py"}}));
}

TEST_F(PageCommandsTest, FlagsAndOutlineOfALongNoteFollowOnceTheParseGetsThere) {
    // Long enough that the parse is far from the end when the caret gets there; the view stays
    // at the top, so only the page's own parsing on to the caret and to the end reaches the last line.
    const std::string text = longNote(20000);
    SharedDocument shared(text);
    const auto window = MirrorWindow::open(shared, openView());
    window->attach();
    window->js("tovra.view.dispatch({selection: {anchor: tovra.view.state.doc.length}});");
    EXPECT_TRUE(window->settled());
    const auto end = static_cast<std::int64_t>(text.size());
    ASSERT_TRUE(pumpUntil([&] {
        const json state = window->last("cmd.state");
        return state["selection"]["head"] == end && state["commands"]["heading2"]["checked"] == true;
    })) << window->last("cmd.state")["commands"]["heading2"];
    EXPECT_EQ(window->last("cmd.state")["commands"]["paragraph"]["checked"], false);
    // The outline needs the whole text, which the view at the top never asked for.
    ASSERT_TRUE(pumpUntil([&] { return window->last("outline")["headings"].size() == 1; })) << window->last("outline");
    EXPECT_EQ(window->last("outline")["headings"][0]["from"], end - 10);
}

TEST_F(PageCommandsTest, CodeMirrorsBackgroundParseStepsAsideWhileThePageCatchesUp) {
    // A jump to the end of a note long enough to keep the page's own slices parsing for seconds:
    // CodeMirror's background parse, which runs half a second after the jump and asks
    // navigator.scheduling between its steps, hears that input waits; once the page has parsed
    // the whole text, that it does not.
    const std::string text = longNote(45000);
    SharedDocument shared(text);
    const auto window = MirrorWindow::open(shared, openView());
    window->attach();
    window->js("const s = navigator.scheduling, asked = s.isInputPending; globalThis.answers = [];"
               "s.isInputPending = () => { const a = asked(); answers.push(a); return a; };"
               "tovra.view.dispatch({selection: {anchor: tovra.view.state.doc.length}, scrollIntoView: true});");
    ASSERT_TRUE(pumpUntil([&] { return !window->js("return answers;").empty(); }));
    const json answers = window->js("return answers;");
    EXPECT_EQ(std::count(answers.begin(), answers.end(), json(true)), static_cast<std::ptrdiff_t>(answers.size())) << answers;
    ASSERT_TRUE(pumpUntil([&] { return window->last("outline")["headings"].size() == 1; })) << window->last("outline");
    EXPECT_EQ(window->js("return navigator.scheduling.isInputPending();"), false);
}

}  // namespace
}  // namespace tovra::test
