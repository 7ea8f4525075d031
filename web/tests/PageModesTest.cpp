// Source and live mode in a shown view: switching keeps text, selection and scroll; live mode
// hides marks off the caret's line and draws tables, local images (also <img> tags) and callouts; the outline and
// the command state report UTF-16 offsets.
#include "PageFixture.hpp"

namespace tovra::test {
namespace {

// The texts of the rendered lines, in order.
constexpr const char* kLines = "return [...document.querySelectorAll('.cm-line')].map((l) => l.textContent);";

/// Waits until the page has painted twice, as the application waits before it shows a view.
void twoFrames(MirrorWindow& window) {
    window.js("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
}

/// Waits until the rendered lines read `want` (the parser may still be catching up on a busy
/// machine) and returns what they read last.
json linesBecome(MirrorWindow& window, const json& want) {
    json lines;
    pumpUntil([&] { return (lines = window.js(kLines)) == want; });
    return lines;
}

class PageModesTest : public PageTest {};

TEST_F(PageModesTest, SwitchingModesKeepsTextSelectionAndScroll) {
    std::string text;
    for (int i = 1; i <= 300; ++i) {
        text += (i % 20 == 1 ? "# Heading " : "Line with **bold** text ") + std::to_string(i) + "\n";
    }
    SharedDocument shared(text);
    const auto window = MirrorWindow::open(shared, openView());
    window->attach({{"mode", "source"}, {"selection", {{"anchor", 4000}, {"head", 4010}}}, {"scrollTop", 3000}});
    twoFrames(*window);
    ASSERT_TRUE(pumpUntil([&] { return window->last("cmd.state").value("scrollTop", 0) > 2000; }));
    // The first state reads line heights the editor has only estimated; the measured ones follow.
    json before;
    for (int i = 0; i < 20 && before != window->last("cmd.state"); ++i) {
        before = window->last("cmd.state");
        pumpFor(300ms);
    }
    EXPECT_EQ(before["mode"], "source");
    EXPECT_EQ(before["selection"], (json{{"anchor", 4000}, {"head", 4010}}));
    EXPECT_EQ(before["commands"]["sourceMode"]["checked"], true);

    const std::pair<const char*, const char*> steps[] = {{"liveMode", "live"}, {"toggleSource", "source"}, {"toggleSource", "live"}};
    for (const auto& [command, mode] : steps) {
        SCOPED_TRACE(command);
        window->execute(command);
        // The line at the top stays the line at the top, once the new layout is measured.
        const bool kept = pumpUntil([&] {
            const json now = window->last("cmd.state");
            return now["mode"] == mode && now["top"] == before["top"];
        });
        EXPECT_TRUE(kept) << window->last("cmd.state");
        EXPECT_EQ(window->last("cmd.state")["selection"], before["selection"]);
        EXPECT_EQ(window->pageText(), text);
    }
    EXPECT_EQ(window->last("cmd.state")["mode"], "live");
    EXPECT_EQ(window->last("cmd.state")["commands"]["liveMode"]["checked"], true);
    EXPECT_EQ(window->count("doc.changes"), 0u);
}

TEST_F(PageModesTest, LiveModeHidesMarksOffTheLinesTheSelectionTouches) {
    SharedDocument shared("# Title\n\nSome **bold** and *em* with [a link](http://x.y) and `code`.\n\n- item\n> quote\n");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach({{"mode", "live"}, {"selection", {{"anchor", 12}, {"head", 12}}}});
    twoFrames(*window);
    const json caretInText = json::parse(R"([
        "Title", "", "Some **bold** and *em* with [a link](http://x.y) and `code`.", "", "• item", "quote", ""])");
    EXPECT_EQ(linesBecome(*window, caretInText), caretInText);

    window->js("tovra.view.dispatch({selection: {anchor: 2}});");
    twoFrames(*window);
    const json caretInTitle = json::parse(R"([
        "# Title", "", "Some bold and em with a link and code.", "", "• item", "quote", ""])");
    EXPECT_EQ(linesBecome(*window, caretInTitle), caretInTitle);

    window->execute("sourceMode");
    twoFrames(*window);
    EXPECT_EQ(window->js(kLines)[2], "Some **bold** and *em* with [a link](http://x.y) and `code`.");
}

TEST_F(PageModesTest, LiveModeDrawsATableAnImageAndACallout) {
    TempDir dir;
    writePicture(dir.path() / "pic one.png", 40, 30, 0xd04020ff);

    SharedDocument shared(
        "Intro\n\n| Name | Count |\n|:-----|------:|\n| apples | 3 |\n| pears \\| plums | 12 |\n\n"
        "![a picture](pic%20one.png)\n\n> [!WARNING]\n> Mind the step.\n");
    const auto window = MirrorWindow::open(shared, openView());
    // Untitled at first: a relative image has no folder to come from.
    window->attach({{"mode", "live"}, {"strings", {{"calloutWarning", "Achtung"}}}});
    twoFrames(*window);
    EXPECT_EQ(window->js("return document.querySelectorAll('img.cm-live-image').length;"), 0);
    window->send("doc.base", {{"baseDir", dir.path().string()}, {"name", "note"}, {"home", "/home/u"}});
    ASSERT_TRUE(pumpUntil([&] {
        return window->js("return document.querySelectorAll('.cm-live-table, .cm-live-callout-title').length;") == 2;
    }));

    EXPECT_EQ(window->js("return [...document.querySelectorAll('.cm-live-table th, .cm-live-table td')]"
                         ".map((c) => c.textContent + (c.style.textAlign ? '@' + c.style.textAlign : ''));"),
              json::parse(R"(["Name@left", "Count@right", "apples@left", "3@right", "pears | plums@left", "12@right"])"));
    ASSERT_TRUE(pumpUntil([&] {
        return window->js("const i = document.querySelector('img.cm-live-image'); return !!i && i.complete && i.naturalWidth;") == 40;
    }));
    EXPECT_EQ(window->js("return document.querySelector('img.cm-live-image').getAttribute('src');"),
              "app://file" + dir.path().string() + "/pic%20one.png");
    EXPECT_EQ(window->js("return document.querySelectorAll('.cm-live-callout').length;"), 2);
    EXPECT_EQ(window->js("return document.querySelector('.cm-live-callout-title').textContent;"), "Achtung");

    // The caret in the table shows its source.
    window->js("tovra.view.dispatch({selection: {anchor: 10}});");
    twoFrames(*window);
    EXPECT_EQ(window->js("return document.querySelectorAll('.cm-live-table').length;"), 0);
    EXPECT_EQ(window->js("return document.querySelectorAll('.cm-live-table-source').length;"), 4);

    // What shows is a picture, not an empty page.
    window->js("tovra.view.dispatch({selection: {anchor: 0}});");
    twoFrames(*window);
    const Snapshot shot = snapshot(window->view->webView());
    ASSERT_GT(shot.width, 0);
    std::set<std::uint32_t> colours;
    bool red = false;  // the picture's own colour
    for (std::size_t i = 0; i + 3 < shot.pixels.size(); i += 4) {
        const std::uint32_t c = shot.pixels[i] | shot.pixels[i + 1] << 8 | shot.pixels[i + 2] << 16;
        colours.insert(c);
        red = red || c == 0x2040d0u || c == 0xd04020u;
    }
    EXPECT_GT(colours.size(), 20u);
    EXPECT_TRUE(red) << "the image is not on screen";
}

// A resized picture is written as an <img> tag: live mode draws it at its zoom, on a line of its
// own and inside a paragraph alike, and takes nothing else from the tag.
TEST_F(PageModesTest, LiveModeDrawsAnImgTagAtItsZoom) {
    TempDir dir;
    writePicture(dir.path() / "pic.png", 200, 100, 0x3388ccff);
    SharedDocument shared("Intro\n\n<img src=\"pic.png\" alt=\"half\" style=\"zoom:50%;\" />\n\n"
                          "Text <img src='pic.png' alt='whole' onerror='window.hit = 1'> and <img src=\"gone.png\" style=\"zoom:150%\"> end\n");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach({{"mode", "live"}, {"baseDir", dir.path().string()}, {"selection", {{"anchor", 0}, {"head", 0}}}});
    constexpr const char* kImages =
        "return [...document.querySelectorAll('img.cm-live-image')].map((i) => [i.alt,"
        "  i.complete && i.naturalWidth > 0 ? Math.round(i.getBoundingClientRect().width) : 'none']);";
    const json want = json::parse(R"([["half", 100], ["whole", 200], ["", "none"]])");
    json images;
    pumpUntil([&] { return (images = window->js(kImages)) == want; });
    EXPECT_EQ(images, want) << "alt and drawn width";
    EXPECT_EQ(window->js("return document.body.textContent.includes('<img');"), false) << "no tag shows as text";
    EXPECT_EQ(window->js("return [window.hit ?? 0, document.querySelectorAll('[onerror]').length];"), json::parse("[0, 0]"));

    // The caret on the tag's line shows the source to edit.
    window->js("tovra.view.dispatch({selection: {anchor: 9}});");
    EXPECT_TRUE(pumpUntil([&] { return window->js("return document.querySelectorAll('img.cm-live-image').length;") == 2; }));
}

TEST_F(PageModesTest, SettingsChooseTheDialectAndTheLook) {
    // Strict Markdown wants a blank after a heading's marks; tables are there either way.
    SharedDocument shared("| a | b |\n|---|---|\n| 1 | 2 |\n\n#Loose heading\n\nSome ==marked== text\n");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach({{"mode", "live"},
                    {"selection", {{"anchor", 60}, {"head", 60}}},  // off the table
                    {"settings", {{"markdown", {{"strictMarkdown", true}, {"highlight", false}}}}}});
    twoFrames(*window);
    const char* look = "const c = tovra.view.contentDOM; const root = document.documentElement.style;"
                       "return {tables: document.querySelectorAll('.cm-live-table').length,"
                       "  headings: document.querySelectorAll('.cm-live-h1').length,"
                       "  marked: document.querySelectorAll('.tok-highlight').length > 0,"
                       "  spellcheck: c.getAttribute('spellcheck'), size: root.getPropertyValue('--tovra-font-size'),"
                       "  length: root.getPropertyValue('--tovra-line-length')};";
    json now;
    EXPECT_TRUE(pumpUntil([&] { return (now = window->js(look))["tables"] == 1; })) << now;
    EXPECT_EQ(now, json::parse(R"({"tables": 1, "headings": 0, "marked": false, "spellcheck": "true", "size": "", "length": ""})"));

    window->send("settings.apply",
                 {{"settings",
                   {{"markdown", {{"strictMarkdown", false}, {"highlight", true}}},
                    {"editor", {{"spellCheckWhileTyping", false}}},
                    {"appearance", {{"fontSizeOverride", 20}, {"lineLength", 60}}}}}});
    // The dialect's parse and the highlight marks may land in different frames.
    const json applied =
        json::parse(R"({"tables": 1, "headings": 1, "marked": true, "spellcheck": "false", "size": "20px", "length": "60ch"})");
    pumpUntil([&] { return (now = window->js(look)) == applied; });
    EXPECT_EQ(now, applied);
    EXPECT_EQ(window->count("doc.changes"), 0u);
}

TEST_F(PageModesTest, HtmlInTheNoteIsColouredOnceItsLanguageHasLoaded) {
    // The HTML language loads after the first paint: then the comments inside an HTML block,
    // a script block and an inline tag's style attribute are coloured as comments, which
    // Markdown alone does not see.
    SharedDocument shared(
        "<div class=\"note\">\n<!-- in a block -->\n</div>\n\n"
        "Some <span style=\"/* inline */ color: red\">red</span> text\n\n"
        "<script>\nlet a = 1; // in a script\n</script>\n\nSome ==marked== text\n");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach({{"mode", "source"}});
    const char* comments = "return [...document.querySelectorAll('.tok-meta')].map((s) => s.textContent);";
    const json coloured = json::parse(R"(["<!-- in a block -->", "/* inline */", "// in a script"])");
    json now;
    EXPECT_TRUE(pumpUntil([&] { return (now = window->js(comments)) == coloured; })) << now;

    // A new dialect after the load keeps the HTML language: once its marks show, the comments
    // come back with the nested parses.
    window->send("settings.apply", {{"settings", {{"markdown", {{"highlight", true}}}}}});
    EXPECT_TRUE(pumpUntil([&] { return window->js("return document.querySelectorAll('.tok-highlight').length > 0;") == true; }));
    EXPECT_TRUE(pumpUntil([&] { return (now = window->js(comments)) == coloured; })) << now;
}

TEST_F(PageModesTest, AnErrorInThePageIsReportedOncePerAttachment) {
    SharedDocument shared("text");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach();
    const char* fail = "setTimeout(() => { throw new Error('page broke'); }, 0);"
                       "await new Promise((r) => setTimeout(r, 20));";
    window->js(fail);
    window->js(fail);
    ASSERT_TRUE(pumpUntil([&] { return window->count("editor.error") == 1; }));
    EXPECT_NE(window->last("editor.error")["message"].get<std::string>().find("page broke"), std::string::npos);
    window->attach({{"mode", "source"}});
    window->js(fail);
    ASSERT_TRUE(pumpUntil([&] { return window->count("editor.error") == 2; }));
}

TEST_F(PageModesTest, TheOutlineAndTheStateCountInUtf16) {
    SharedDocument shared("😀😀\n# First\n\nText 😀 here\n## Second 😀\n");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach({{"mode", "live"}, {"selection", {{"anchor", 19}, {"head", 21}}}});
    ASSERT_TRUE(pumpUntil([&] { return window->count("outline") > 0; }));
    EXPECT_EQ(window->last("outline")["headings"], json::parse(R"([
        {"level": 1, "text": "First", "from": 5},
        {"level": 2, "text": "Second 😀", "from": 27}])"));
    const json state = window->last("cmd.state");
    EXPECT_EQ(state["selection"], (json{{"anchor", 19}, {"head", 21}}));
    EXPECT_EQ(state["words"], 4);
    EXPECT_EQ(state["characters"], 31);
    EXPECT_EQ(state["lines"], 5);
    EXPECT_EQ(state["selected"]["characters"], 1);

    // A new heading is reported.
    window->type(5, 5, "# Zero\n");
    ASSERT_TRUE(pumpUntil([&] { return window->last("outline")["headings"].size() == 3; }));
    EXPECT_EQ(window->last("outline")["headings"][1]["from"], 12);
}

}  // namespace
}  // namespace tovra::test
