// What the editor settings switch in a shown view: real keys typed through the X server give
// paired brackets and symbols, slash commands, emoji and smart punctuation only while their settings are
// on; swatches, code line numbers, focus dimming and the typewriter line show as page nodes; a
// save adds the final line break.
#include "PageFixture.hpp"
// Before the test input header, which takes back Xlib's macros.
#include <X11/XKBlib.h>

#include "testing/XTestInput.hpp"

#include <string>

namespace tovra::test {
namespace {

/// Waits until the page has painted twice.
void twoFrames(MirrorWindow& window) {
    window.js("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
}

class PageSettingsTest : public PageTest {
protected:
    // The page with `text`, caret at `caret`, in `mode`, with these editor settings; the keyboard
    // and the pointer on it.
    std::shared_ptr<MirrorWindow> open(SharedDocument& shared, const json& editor, const char* mode = "live",
                                       int caret = 0) {
        const auto view = openView();
        auto window = MirrorWindow::open(shared, view);
        window->attach({{"mode", mode},
                        {"selection", {{"anchor", caret}, {"head", caret}}},
                        {"settings", {{"editor", editor}, {"markdown", {{"highlight", true}, {"inlineMath", true}, {"obsidian", true}}}}}});
        twoFrames(*window);
        gtk_widget_grab_focus(GTK_WIDGET(view->webView()));
        if (onXServer()) EXPECT_TRUE(movePointerTo(GTK_WIDGET(view->webView()), GRAPHENE_POINT_INIT(5, 5)));
        // Counts the keys the page has seen released, to know when typing has arrived.
        window->js("window.tovraKeys = 0; document.addEventListener('keyup', (e) => { if (e.key !== 'Shift') tovraKeys++; }, true);"
                   "tovra.view.focus();");
        return window;
    }

    static void applyEditor(MirrorWindow& window, const json& editor) {
        window.send("settings.apply", {{"settings", {{"editor", editor}, {"markdown", {{"highlight", true}, {"inlineMath", true}}}}}});
    }

    // Types `keys` as real key presses ("\n" Return, "\b" Backspace), waits until the page has
    // seen them all and painted, and returns its text.
    static std::string type(MirrorWindow& window, const std::string& keys) {
        Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        const int before = window.js("return tovraKeys;").get<int>();
        for (const char ch : keys) {
            const KeySym sym = ch == '\n' ? XK_Return : ch == '\b' ? XK_BackSpace : static_cast<KeySym>(static_cast<unsigned char>(ch));
            const KeyCode code = XKeysymToKeycode(display, sym);
            if (XkbKeycodeToKeysym(display, code, 0, 0) == sym) pressChord({sym});
            else pressChord({XK_Shift_L, sym});
        }
        const int want = before + static_cast<int>(keys.size());
        EXPECT_TRUE(pumpUntil([&] { return window.js("return tovraKeys;") == want; })) << "keys lost: " << keys;
        twoFrames(window);
        return window.pageText();
    }
};

TEST_F(PageSettingsTest, TypedKeysFollowTheirSettings) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server to type in";
    struct Case {
        const char* name;
        json editor;
        const char* mode;
        const char* keys;
        const char* want;
        KeySym then = 0;  // pressed once the completion list shows
    };
    const json off = json::object();
    const json brackets{{"autoPairBrackets", true}};
    const json symbols{{"autoPairBrackets", true}, {"autoPairMarkdown", true}};
    const json smart{{"smartQuotes", true}, {"smartDashes", true}};
    const json smartInSource{{"smartQuotes", true}, {"smartDashes", true}, {"textReplacementInSource", true}};
    const Case cases[] = {
        {"brackets on", brackets, "source", "(x", "(x)"},
        {"brackets typed over", brackets, "source", "(x)!", "(x)!"},
        {"brackets off", off, "source", "(x", "(x"},
        {"apostrophe after a letter", brackets, "live", "don't", "don't"},
        {"symbols on", symbols, "source", "`y", "`y`"},
        {"bold removed together", symbols, "source", "**\b", ""},
        {"highlight removed together in live mode", symbols, "live", "a ==\b", "a "},
        {"symbols only while brackets pair", json{{"autoPairMarkdown", true}}, "source", "`y", "`y"},
        {"nothing pairs in code", symbols, "source", "`a (", "`a (`"},
        {"smart punctuation in live mode", smart, "live", "\"a\" -- b", "\u201ca\u201d \u2013 b"},
        {"none in source mode", smart, "source", "\"a\" -- b", "\"a\" -- b"},
        {"in source mode when asked for", smartInSource, "source", "'a' b---c", "\u2018a\u2019 b\u2014c"},
        {"smart punctuation off", off, "live", "\"a\" --", "\"a\" --"},
        {"slash command", json{{"slashCommands", true}}, "source", "/check", "- [ ] ", XK_Return},
        {"slash list left with escape", json{{"slashCommands", true}}, "source", "/ch", "/ch", XK_Escape},
        {"no slash commands", off, "source", "/check\n", "/check\n"},
        {"emoji by shortcode", json{{"emojiCompletion", true}}, "live", "hi :smile", "hi \xF0\x9F\x98\x84", XK_Return},
        {"no emoji completion", off, "source", ":smile\n", ":smile\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedDocument shared("");
        const auto window = open(shared, c.editor, c.mode);
        std::string text = type(*window, c.keys);
        if (c.then) {
            ASSERT_TRUE(pumpUntil([&] { return window->js("return !!document.querySelector('.cm-tooltip-autocomplete');") == true; }));
            // The list takes no key in its first moments (a fast typist's Return stays a line
            // break): wait until that time is over, as measured by the page.
            window->js("window.tovraListAt = performance.now();");
            ASSERT_TRUE(pumpUntil([&] { return window->js("return performance.now() - tovraListAt > 150;") == true; }));
            pressChord({c.then});
            ASSERT_TRUE(pumpUntil([&] { return window->js("return !document.querySelector('.cm-tooltip-autocomplete');") == true; }));
            twoFrames(*window);
            text = window->pageText();
        }
        EXPECT_EQ(text, c.want);
        ASSERT_TRUE(window->settled());
        EXPECT_EQ(shared.text(), c.want);
    }
}

TEST_F(PageSettingsTest, SettingsApplyTogglesABehaviourWithoutAReload) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server to type in";
    SharedDocument shared("");
    const auto window = open(shared, json::object(), "source");
    EXPECT_EQ(type(*window, "("), "(");
    window->js("window.tovraSameView = tovra.view;");
    applyEditor(*window, {{"autoPairBrackets", true}});
    EXPECT_EQ(type(*window, "["), "([]");
    applyEditor(*window, {{"autoPairBrackets", false}});
    EXPECT_EQ(type(*window, "{"), "([{]");
    EXPECT_EQ(window->js("return window.tovraSameView === tovra.view && tovra.view.state.doc.length;"), 4);
}

TEST_F(PageSettingsTest, SwatchesAndCodeLineNumbersAreNodesInBothModes) {
    SharedDocument shared("Red #f00 and `#0f0` and #12345.\n\n```\none #00f\ntwo\n```\n\n~~~\nx\n~~~\n");
    const json on{{"colorSwatches", true}, {"codeLineNumbers", true}};
    const auto window = open(shared, on, "source");
    const std::string read =
        "return {swatches: [...document.querySelectorAll('.cm-colorSwatch')].map((s) => s.title),"
        " numbers: [...document.querySelectorAll('.cm-codeLineNumber')].map((l) => l.dataset.codeLine + ' ' + l.textContent)};";
    const json want{{"swatches", {"#f00"}}, {"numbers", {"1 one #00f", "2 two", "1 x"}}};
    json got;
    EXPECT_TRUE(pumpUntil([&] { return (got = window->js(read)) == want; })) << got;
    window->execute("liveMode");
    EXPECT_TRUE(pumpUntil([&] { return (got = window->js(read)) == want; })) << got;
    applyEditor(*window, {{"colorSwatches", false}, {"codeLineNumbers", false}});
    const json none{{"swatches", json::array()}, {"numbers", json::array()}};
    EXPECT_TRUE(pumpUntil([&] { return (got = window->js(read)) == none; })) << got;
}

TEST_F(PageSettingsTest, FocusModeDimsWhatLiesOutsideTheCaretsScope) {
    const std::string text = "First paragraph here.\n\nSecond one. It has two sentences.\n\nThird paragraph.\n";
    SharedDocument shared(text);
    const int caret = static_cast<int>(text.find("two sentences"));
    const auto window = open(shared, {{"focusMode", true}}, "source", caret);
    // The text of the lines with what is dimmed in brackets.
    const std::string read =
        "return [...document.querySelectorAll('.cm-line')].map((line) => {"
        "  let out = '';"
        "  const walk = (node, dim) => {"
        "    if (node.nodeType === 3) { out += dim ? '[' + node.data + ']' : node.data; return; }"
        "    for (const child of node.childNodes) walk(child, dim || child.classList?.contains('cm-unfocused'));"
        "  };"
        "  walk(line, false);"
        "  return out.replaceAll('][', '');"
        "});";
    json got;
    const json paragraph{"[First paragraph here.]", "", "Second one. It has two sentences.", "", "[Third paragraph.]", ""};
    EXPECT_TRUE(pumpUntil([&] { return (got = window->js(read)) == paragraph; })) << got;
    applyEditor(*window, {{"focusMode", true}, {"focusScope", "sentence"}});
    const json sentence{"[First paragraph here.]", "", "[Second one. ]It has two sentences.", "", "[Third paragraph.]", ""};
    EXPECT_TRUE(pumpUntil([&] { return (got = window->js(read)) == sentence; })) << got;
    applyEditor(*window, {{"focusMode", false}});
    EXPECT_TRUE(pumpUntil([&] { return window->js("return document.querySelectorAll('.cm-unfocused').length;") == 0; }));
}

TEST_F(PageSettingsTest, TypewriterModeHoldsTheCaretLineWhileTyping) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server to type in";
    std::string text;
    for (int i = 1; i <= 40; ++i) text += "Line " + std::to_string(i) + "\n";
    SharedDocument shared(text);
    const auto window = open(shared, {{"typewriterMode", true}, {"typewriterLine", true}}, "source", static_cast<int>(text.size()));
    // Where the caret's line sits in the scroller, and whether it is the marked line.
    const std::string read =
        "const head = tovra.view.state.selection.main.head;"
        "const box = tovra.view.scrollDOM.getBoundingClientRect();"
        "const line = document.querySelector('.cm-typewriterLine');"
        "const at = tovra.view.coordsAtPos(head);"
        "return {y: Math.round(at.top - box.top), height: Math.round(box.height),"
        " marked: !!line && line.contains(tovra.view.domAtPos(head).node)};";
    std::string want = text;
    std::vector<int> ys;
    for (int i = 0; i < 200; ++i) {
        want += "x\n";
        ASSERT_EQ(type(*window, "x\n").size(), want.size()) << "line " << i;
        twoFrames(*window);
        const json at = window->js(read);
        ASSERT_TRUE(at["marked"].get<bool>()) << at;
        ys.push_back(at["y"].get<int>());
        if (i == 0) EXPECT_NEAR(at["y"].get<double>(), at["height"].get<double>() / 2, 40) << at;
    }
    // The line stays where it was, give or take part of a line.
    for (const int y : ys) EXPECT_NEAR(y, ys.front(), 12);
}

TEST_F(PageSettingsTest, TypewriterModeCentresAClickedLineOnlyWhenAskedTo) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server to click in";
    std::string text;
    for (int i = 1; i <= 200; ++i) text += "Line " + std::to_string(i) + "\n";
    for (const bool clicks : {false, true}) {
        SCOPED_TRACE(clicks ? "clicks centre" : "clicks stay");
        SharedDocument shared(text);
        const auto window = open(shared, {{"typewriterMode", true}, {"typewriterClicks", clicks}}, "source");
        // Scrolled into the text, a click on the line shown a quarter down the view.
        window->js("tovra.view.scrollDOM.scrollTop = 1500;");
        twoFrames(*window);
        const json at = window->js(
            "const box = tovra.view.scrollDOM.getBoundingClientRect();"
            "const pos = tovra.view.posAtCoords({x: box.left + 80, y: box.top + box.height / 4});"
            "const c = tovra.view.coordsAtPos(pos);"
            "return {pos, x: c.left + 2, y: (c.top + c.bottom) / 2, height: box.height, top: tovra.view.scrollDOM.scrollTop};");
        ASSERT_TRUE(movePointerTo(GTK_WIDGET(window->view->webView()),
                                  GRAPHENE_POINT_INIT(at["x"].get<float>(), at["y"].get<float>())));
        clickButton(1);
        const std::string line = "const head = tovra.view.state.selection.main.head;"
                                 "const box = tovra.view.scrollDOM.getBoundingClientRect();"
                                 "const c = tovra.view.coordsAtPos(head);"
                                 "return {line: tovra.view.state.doc.lineAt(head).number, y: (c.top + c.bottom) / 2 - box.top};";
        const int clicked = window->js("return tovra.view.state.doc.lineAt(+p).number;", {{"p", std::to_string(at["pos"].get<int>())}}).get<int>();
        ASSERT_TRUE(pumpUntil([&] { return window->js(line)["line"] == clicked; }));
        twoFrames(*window);
        twoFrames(*window);
        const double y = window->js(line)["y"].get<double>();
        if (clicks) EXPECT_NEAR(y, at["height"].get<double>() / 2, 30);
        else EXPECT_NEAR(y, at["height"].get<double>() / 4, 30);
    }
}

TEST_F(PageSettingsTest, ASaveEndsTheTextWithALineBreakOnceAndUndoTakesItBack) {
    SharedDocument shared("abc");
    const auto window = open(shared, {{"finalNewline", true}}, "source", 3);
    window->send("flush", {{"reason", "autosave"}});
    EXPECT_EQ(shared.text(), "abc");
    window->send("flush", {{"reason", "save"}});
    // The edit reached the mirror before the flush was answered.
    EXPECT_EQ(shared.text(), "abc\n");
    window->send("flush", {{"reason", "save"}});
    EXPECT_EQ(shared.text(), "abc\n");
    window->execute("undo");
    EXPECT_EQ(window->pageText(), "abc");
    window->send("flush", {{"reason", "autosave"}});
    EXPECT_EQ(shared.text(), "abc");

    SharedDocument off("abc");
    const auto plain = open(off, json::object(), "source");
    plain->send("flush", {{"reason", "save"}});
    EXPECT_EQ(off.text(), "abc");
}

}  // namespace
}  // namespace tovra::test

namespace tovra::test {
namespace {

// Which of the modules the page loads on demand it has asked for.
bool asked(MirrorWindow& window, const std::string& module) {
    return window.js("return tovra.modulesAsked." + module + ";") == true;
}

// The HTML language comes once the page has painted a text that may hold HTML, or once such text
// is typed; the emoji list with the first completion that asks for it.
TEST_F(PageSettingsTest, TheHtmlLanguageAndTheEmojiListLoadWhenATextWantsThem) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server to type in";
    SharedDocument plain("Plain text.\n");
    const auto window = open(plain, json{{"emojiCompletion", true}}, "source");
    // What the page takes after its first paint has been asked for by then.
    ASSERT_TRUE(pumpUntil([&] { return asked(*window, "render"); }));
    EXPECT_FALSE(asked(*window, "html"));
    EXPECT_FALSE(asked(*window, "emoji"));
    type(*window, ":smi");
    EXPECT_TRUE(pumpUntil([&] { return asked(*window, "emoji"); }));
    EXPECT_FALSE(asked(*window, "html"));
    // The tag's name typed after its '<'.
    type(*window, " <");
    type(*window, "b");
    EXPECT_TRUE(pumpUntil([&] { return asked(*window, "html"); }));

    SharedDocument tagged("A <span>tag</span>.\n");
    const auto second = open(tagged, json::object(), "source");
    EXPECT_TRUE(pumpUntil([&] { return asked(*second, "html"); }));
}

}  // namespace
}  // namespace tovra::test
