// The window's requests beside editing: reveal, the link under a point, the spelling text and
// the selection it picks, the selection as Markdown, HTML and plain text, the held layout, and
// word classes.
#include "PageFixture.hpp"

namespace tovra::test {
namespace {

class PageServicesTest : public PageTest {};

TEST_F(PageServicesTest, RevealPutsTheOffsetAtTheTop) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "Line " + std::to_string(i) + "\n";
    SharedDocument shared(text);
    const auto window = MirrorWindow::open(shared, openView());
    window->attach();
    const int from = static_cast<int>(text.find("Line 300\n"));
    window->send("reveal", {{"from", from}});
    ASSERT_TRUE(pumpUntil([&] { return window->last("cmd.state")["selection"]["head"] == from; }));
    // The offset is 2590 (70 + 720 + 1800 characters come before it) and has to lie between the
    // state's top and bottom; scrollTop above 1000 rules out a page that never scrolled. The state
    // is read again on each turn, since the selection may be reported before the scrolling.
    ASSERT_TRUE(pumpUntil([&] {
        const json state = window->last("cmd.state");
        return state["top"] <= from && state["bottom"] > from && state["scrollTop"] > 1000;
    })) << window->last("cmd.state");
}

TEST_F(PageServicesTest, LinkAtGivesTheLinkUnderAPointAndNothingElsewhere) {
    SharedDocument shared("Plain words first.\n\nThen [a link](https://example.org/x) here.\n");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach({{"mode", "live"}});
    // The middle of the link's text on screen, and of the plain words, once they are drawn.
    json points;
    // coordsAtPos gives null for a position that is not drawn, so the question is repeated until
    // all three have coordinates. Offsets 26 and 30 both lie in "a link", which runs from 26 to
    // 32, so the point halfway between them is on the link; 3 is inside "Plain".
    ASSERT_TRUE(pumpUntil([&] {
        points = window->js(
            "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
            "const at = (pos) => tovra.view.coordsAtPos(pos);"
            "const a = at(26), b = at(30), p = at(3);"
            "if (!a || !b || !p) return null;"
            "return {link: [(a.left + b.left) / 2, (a.top + a.bottom) / 2], plain: [p.left + 2, (p.top + p.bottom) / 2]};");
        return points.is_object();
    }));
    const json answer = window->ask("link.at", {{"x", points["link"][0]}, {"y", points["link"][1]}});
    EXPECT_EQ(answer.value("href", ""), "https://example.org/x");
    ASSERT_TRUE(answer.contains("rect")) << answer;
    const json rect = answer["rect"];
    EXPECT_LE(rect["x"].get<double>(), points["link"][0].get<double>());
    EXPECT_GE(rect["x"].get<double>() + rect["width"].get<double>(), points["link"][0].get<double>());
    EXPECT_GT(rect["height"].get<double>(), 5);
    // A miss is answered with an empty object and not with null, both on plain words and near the
    // left edge far below the text.
    EXPECT_EQ(window->ask("link.at", {{"x", points["plain"][0]}, {"y", points["plain"][1]}}), json::object());
    EXPECT_EQ(window->ask("link.at", {{"x", 5}, {"y", 690}}), json::object());
}

TEST_F(PageServicesTest, SpellTextLeavesCodeOutAndSelectionSetSelects) {
    const std::string text = "Teh `codde` and https://x.y/wrod here.\n\n```\nnott\n```\n\nmisspeled";
    SharedDocument shared(text);
    const auto window = MirrorWindow::open(shared, openView());
    window->attach({{"selection", {{"anchor", 0}, {"head", 3}}}});
    const json spell = window->ask("spell.text", json::object());
    // 3 is the head of the selection, just after "Teh". The text still covers the whole document,
    // which is why "Teh" is found in it below.
    EXPECT_EQ(spell["from"], 3);
    const std::string checked = spell["text"];
    // The parts left out must be replaced by as many characters, not cut. Otherwise "misspeled",
    // at 54 in the document, would be found earlier in this text, and its offsets would select the
    // wrong characters.
    ASSERT_EQ(checked.size(), text.size());  // offsets hold
    EXPECT_EQ(checked.find("codde"), std::string::npos);
    EXPECT_EQ(checked.find("wrod"), std::string::npos);
    EXPECT_EQ(checked.find("nott"), std::string::npos);
    EXPECT_NE(checked.find("Teh"), std::string::npos);
    EXPECT_NE(checked.find("misspeled"), std::string::npos);

    const int at = static_cast<int>(text.find("misspeled"));
    window->send("selection.set", {{"anchor", at}, {"head", at + 9}});
    // The state arrives as a message of its own, so it is awaited before the selected text is
    // asked for.
    ASSERT_TRUE(pumpUntil([&] { return window->last("cmd.state")["selection"] == json{{"anchor", at}, {"head", at + 9}}; }));
    EXPECT_EQ(window->ask("find.selection", json::object())["text"], "misspeled");
}

TEST_F(PageServicesTest, TheSelectionAsMarkdownHtmlAndPlainText) {
    const std::string text =
        "# Title\n\n**Bold** and $x^2$ and [a link](https://e.org)\n\n- one\n- two\n\n"
        "<img src=x onerror=\"alert(1)\"><script>alert(2)</script>\n\nTail";
    SharedDocument shared(text);
    const auto window = MirrorWindow::open(shared, openView());
    const int tail = static_cast<int>(text.find("\n\nTail"));
    window->attach({{"selection", {{"anchor", 0}, {"head", tail}}}});
    EXPECT_EQ(window->ask("selection.markdown", json::object())["text"], text.substr(0, tail));

    const std::string html = window->ask("selection.html", json::object())["text"];
    for (const char* part : {"<h1>Title</h1>", "<strong>Bold</strong>", "<a href=\"https://e.org\">a link</a>", "<li>one</li>",
                             "<math", "application/x-tex\">x^2</annotation>"}) {
        EXPECT_NE(html.find(part), std::string::npos) << part << " in " << html;
    }
    // Raw HTML in the Markdown does not pass through as written: the script element goes together
    // with its content, and the image loses its event handler.
    for (const char* gone : {"<script", "onerror", "alert(2)"}) EXPECT_EQ(html.find(gone), std::string::npos) << gone;

    const json plain = window->ask("selection.plain", json::object());
    // Plain text drops the marks, the link's address and the list bullets but keeps the formula's
    // TeX; the image and the script leave nothing. The same answer carries HTML, without the event
    // handler as well.
    EXPECT_EQ(plain["text"], "Title\n\nBold and x^2 and a link\n\none\ntwo");
    EXPECT_NE(plain["html"].get<std::string>().find("<strong>Bold</strong>"), std::string::npos);
    EXPECT_EQ(plain["html"].get<std::string>().find("onerror"), std::string::npos);

    // Nothing selected: empty texts.
    window->send("selection.set", {{"anchor", 3}, {"head", 3}});
    EXPECT_EQ(window->ask("selection.markdown", json::object())["text"], "");
}

TEST_F(PageServicesTest, CopyAndCutCarryHtmlAndTellTheApplication) {
    SharedDocument shared("Some **bold** words.\n");
    const auto window = MirrorWindow::open(shared, openView());
    // Offsets 5 to 13 take in the asterisks, so the HTML has the word in strong, and the cut
    // leaves the two spaces that stood around it.
    window->attach({{"selection", {{"anchor", 5}, {"head", 13}}}});
    // The renderer loads after the first paint; a copy before it has loaded carries plain text.
    window->ask("selection.html", json::object());
    // The editing commands below act on what has the focus in the page, which has to be the
    // editor.
    window->js("tovra.view.focus();");
    webkit_web_view_execute_editing_command(window->view->webView(), WEBKIT_EDITING_COMMAND_COPY);
    ASSERT_TRUE(pumpUntil([&] { return window->count("copy.rich") == 1; }));
    EXPECT_EQ(window->last("copy.rich"), (json{{"html", "<p><strong>bold</strong></p>\n"}}));

    webkit_web_view_execute_editing_command(window->view->webView(), WEBKIT_EDITING_COMMAND_CUT);
    // The count goes on from the copy, so 2 means that the cut sent a message of its own.
    ASSERT_TRUE(pumpUntil([&] { return window->count("copy.rich") == 2; }));
    EXPECT_EQ(window->last("copy.rich")["html"], "<p><strong>bold</strong></p>\n");
    ASSERT_TRUE(window->settled());
    EXPECT_EQ(shared.text(), "Some  words.\n");
}

TEST_F(PageServicesTest, ViewHoldKeepsTheLayoutWhileTheWidthChangesUntilReleased) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "A long paragraph of words that wraps across the width of the column. ";
    SharedDocument shared(text);
    const auto window = MirrorWindow::open(shared, openView(900, 700));
    window->attach({{"settings", {{"appearance", {{"lineLength", 200}}}}}});
    // After a few frames, so that the editor has measured its new width.
    const char* measure = "for (let i = 0; i < 6; i++) await new Promise((r) => requestAnimationFrame(r));"
                          "return Math.round(tovra.view.contentHeight);";
    // The height stands for the wrapping: a narrower column breaks the one long paragraph into
    // more lines and makes the content taller.
    const json before = window->js(measure);

    // The same request takes three forms here: from and to ask for the geometry of a width change,
    // box and margin out of that answer start the hold, and an empty payload ends it.
    const json geometry = window->ask("view.hold", {{"from", 900}, {"to", 600}});
    for (const char* key : {"from", "to", "held", "box", "margin"}) ASSERT_TRUE(geometry[key].is_number()) << key;
    EXPECT_LT(geometry["to"].get<double>(), geometry["from"].get<double>() + 1);
    window->send("view.hold", {{"box", geometry["box"]}, {"margin", geometry["margin"]}});
    // The width is forced on the element itself, so without the hold the paragraph would wrap anew
    // and the height would change.
    window->js("document.getElementById('editor').style.width = '500px';");
    EXPECT_EQ(window->js(measure), before);

    window->send("view.hold", json::object());
    EXPECT_TRUE(pumpUntil([&] { return window->js(measure).get<int>() > before.get<int>(); }));
    // With the inline width cleared, the old height has to come back, which shows that the hold
    // left nothing behind.
    window->js("document.getElementById('editor').style.width = '';");
    EXPECT_TRUE(pumpUntil([&] { return window->js(measure) == before; }));
}

TEST_F(PageServicesTest, WordClassesColourTheTaggedWords) {
    SharedDocument shared("Dogs run quickly.\n");
    const auto window = MirrorWindow::open(shared, openView());
    // The answer has to be in place before attach, because the settings given there make the page
    // ask for tags. Each tag is start, end and class, with the end exclusive: 5 to 8 is "run". The
    // last one ends at 99 in a text of 17 characters and must not disturb the others.
    window->answers["text.tags"] = {{"tags", json::parse(R"([[[0, 4, "noun"], [5, 8, "verb"], [9, 16, "adverb"], [0, 99, "noun"]]])")}};
    window->attach({{"settings", {{"editor", {{"partsOfSpeech", true}}}}}});
    ASSERT_TRUE(pumpUntil([&] { return window->js("return document.querySelectorAll('.cm-word-adverb').length;") == 1; }));
    EXPECT_EQ(window->last("text.tags"), (json{{"texts", {"Dogs run quickly."}}}));
    EXPECT_EQ(window->js("return ['noun', 'verb'].map((k) => document.querySelector('.cm-word-' + k).textContent);"),
              json::parse(R"(["Dogs", "run"])"));
    // The setting is applied to the open document, without attaching again, and has to take the
    // classes off words already coloured.
    window->send("settings.apply", {{"settings", {{"editor", {{"partsOfSpeech", false}}}}}});
    EXPECT_TRUE(pumpUntil([&] { return window->js("return document.querySelectorAll('.cm-word-noun').length;") == 0; }));
}

}  // namespace
}  // namespace tovra::test
