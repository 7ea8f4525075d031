// The static first screen: the lines the editor shows exactly so, in the editor's DOM shape, with
// marks shown where the editor shows them, stopping before what only the editor can draw.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/FirstScreen.hpp"

using nlohmann::json;

namespace {

// Compares the HTML that firstScreenHtml returns for a page payload, mostly character by
// character, so a changed class, attribute or order of elements fails a test. The payload defaults
// to live mode, scrolled to the top, with the caret at 0, and the second argument overrides those
// keys. Drawn output sits between kOpen and kClose, while a text that cannot be drawn at all must
// give an empty string. The caret decides whether marks are shown, so tests that want them hidden
// put it at 1000, beyond the end of their texts.
json payload(const std::string& text, json extra = json::object()) {
    json p{{"text", text}, {"mode", "live"}, {"scrollTop", 0}, {"selection", {{"anchor", 0}, {"head", 0}}}};
    // Update swaps whole top-level values and does not merge nested ones, so an override of
    // selection has to give both anchor and head.
    p.update(extra);
    return p;
}

// This frame fits live mode only. The source mode check writes out its own opening, because the
// class on the outer element differs.
const std::string kOpen =
    "<div class=\"cm-editor tovra-live tovra-first\"><div class=\"cm-scroller\"><div class=\"cm-content\">";
const std::string kClose = "</div></div></div>";

TEST(FirstScreen, PlainLinesAndHeadingsInTheEditorsShape) {
    // The caret at 0 touches the heading, so its mark is drawn even in live mode. The newline at
    // the end of the text makes a fourth, empty line, which needs a <br>. The paragraph after the
    // blank line carries tovra-first-para; one on the very first line, as in the next check, does
    // not.
    EXPECT_EQ(tovra::firstScreenHtml(payload("# Title\n\nSome \"text\", it's 2026 - fine.\n")),
              kOpen +
                  "<div class=\"cm-line cm-live-h cm-live-h1\"><span class=\"tok-heading\"><span class=\"tok-mark\">#"
                  "</span> Title</span></div><div class=\"cm-line\"><br></div>"
                  "<div class=\"cm-line tovra-first-para\">Some \"text\", it's 2026 - fine.</div>"
                  "<div class=\"cm-line\"><br></div>" +
                  kClose);
    // A colon outside an address is text.
    EXPECT_EQ(tovra::firstScreenHtml(payload("Note: at 12:30, a 3:2 ratio.")),
              kOpen + "<div class=\"cm-line\">Note: at 12:30, a 3:2 ratio.</div>" + kClose);
    // Source mode: the marks stay and the line keeps its size.
    EXPECT_EQ(tovra::firstScreenHtml(payload("## Two", {{"mode", "source"}})),
              "<div class=\"cm-editor tovra-source tovra-first\"><div class=\"cm-scroller\"><div class=\"cm-content\">"
              "<div class=\"cm-line\"><span class=\"tok-heading\"><span class=\"tok-mark\">##</span> Two</span></div>" +
                  kClose);
}

// Live mode hides a heading's marks and their space unless the selection touches its line; the
// selection counts in UTF-16 units, so a character beyond the BMP counts two.
TEST(FirstScreen, HeadingMarksShowOnlyOnTheSelectedLines) {
    // In UTF-16 the "a" is unit 0, the emoji units 1 and 2 and the newline unit 3. "# H" then runs
    // from 4 to its end at 7. The emoji takes four bytes in UTF-8, so a count in bytes would start
    // the heading at 6.
    const std::string text = "a\xF0\x9F\x98\x80\n# H\n#\n";  // "a😀" is three units: the heading starts at 4
    const auto shown = [&](int at) {
        return tovra::firstScreenHtml(payload(text, {{"selection", {{"anchor", at}, {"head", at}}}}));
    };
    const std::string marked = "<span class=\"tok-mark\">#</span> H";
    // Both ends of the line count as touching it: 4 is just before the mark, 7 just after the H.
    EXPECT_NE(shown(4).find(marked), std::string::npos);
    EXPECT_NE(shown(7).find(marked), std::string::npos);
    // The end of the line above, counted in bytes, would fall on the heading.
    EXPECT_EQ(shown(3).find(marked), std::string::npos);
    EXPECT_EQ(shown(0).find(marked), std::string::npos);
    // The space after the mark goes with it, so the span holds "H" and not " H".
    EXPECT_NE(shown(0).find("<span class=\"tok-heading\">H</span>"), std::string::npos);
    // A bare mark off the selection leaves an empty heading line.
    EXPECT_NE(shown(0).find("<img class=\"cm-widgetBuffer\" aria-hidden=\"true\"><br></div>"), std::string::npos);
}

// What live mode draws in place of marks, line by line, when the selection is elsewhere.
TEST(FirstScreen, ConstructsInTheEditorsShape) {
    // Stands in for a hidden run of marks: an empty span that cannot be edited, between two buffer
    // images. One group covers a whole run, such as everything from "](" to ")" behind a link's
    // text. Marks of different constructs get a group each, so "> *b*" starts with two.
    const std::string hidden =
        "<img class=\"cm-widgetBuffer\" aria-hidden=\"true\"><span contenteditable=\"false\"></span>"
        "<img class=\"cm-widgetBuffer\" aria-hidden=\"true\">";
    // A buffer image alone stands on each side of something drawn in place of the source, such as
    // a bullet or a checkbox.
    const std::string buffer = "<img class=\"cm-widgetBuffer\" aria-hidden=\"true\">";
    // The classes are appended directly to "cm-line", so a caller has to start them with a space.
    const auto line = [](const std::string& body, const std::string& classes = "") {
        return "<div class=\"cm-line" + classes + "\">" + body + "</div>";
    };
    struct Case {
        const char* name;
        std::string text;
        std::string lines;
    };
    // Spans never cross a line: emphasis over two lines is closed at the end of the first and
    // opened again on the second, with the hidden marks only where the asterisks stand. A link's
    // target appears nowhere in the output, and &, < and > of the text come out escaped. The row
    // "tasks and numbers" expects one line for its two: the numbered item directly below a bullet
    // is where the screen stops.
    const Case cases[] = {
        {"emphasis, strong, code", "*a* __b__ `c d`",
         line(hidden + "<span class=\"tok-em\">a</span>" + hidden + " " + hidden + "<span class=\"tok-strong\">b</span>" +
              hidden + " " + hidden + "<span class=\"cm-live-code\"><span class=\"tok-code\">c d</span></span>" + hidden)},
        {"emphasis across lines", "*a\nb*",
         line(hidden + "<span class=\"tok-em\">a</span>") + line("<span class=\"tok-em\">b</span>" + hidden)},
        {"a link is a span, its target hidden", "[go](javascript:alert(1) \"t\") & co",
         line(hidden + "<span class=\"cm-live-link\"><span class=\"tok-link\">go</span></span>" + hidden + " &amp; co")},
        {"wiki links, pending their answer", "[[Plans#Goals|the goals]] [[Ideas]]",
         line(hidden + "<span class=\"cm-wiki-link cm-wiki-pending cm-live-link\"><span class=\"tok-link\">the goals</span></span>" +
              hidden + " " + hidden + "<span class=\"cm-wiki-link cm-wiki-pending cm-live-link\"><span class=\"tok-link\">Ideas</span></span>" +
              hidden)},
        {"a heading's text", "## A **b**",
         line(hidden + "<span class=\"tok-heading\">A </span>" + hidden + "<span class=\"tok-heading tok-strong\">b</span>" + hidden,
              " cm-live-h cm-live-h2")},
        {"bullets, nesting and lazy text", "- a\n  * b\nc",
         line(buffer + "<span class=\"cm-live-bullet\" contenteditable=\"false\">\xE2\x80\xA2</span>" + buffer +
              "<span class=\"tok-list\"> a</span>") +
             line("<span class=\"tok-list\">  </span>" + buffer +
                  "<span class=\"cm-live-bullet\" contenteditable=\"false\">\xE2\x80\xA2</span>" + buffer +
                  "<span class=\"tok-list\"> b</span>") +
             line("<span class=\"tok-list\">c</span>")},
        {"tasks and numbers", "- [x] done\n1. [ ] <next>",
         line(hidden + buffer + "<input type=\"checkbox\" class=\"cm-live-task\" tabindex=\"-1\" checked contenteditable=\"false\">" +
              buffer + "<span class=\"tok-list\"> done</span>")},
        {"numbers", "1. one\n2. two",
         line("<span class=\"cm-live-ordered\"><span class=\"tok-list tok-mark\">1.</span></span><span class=\"tok-list\"> one</span>") +
             line("<span class=\"cm-live-ordered\"><span class=\"tok-list tok-mark\">2.</span></span><span class=\"tok-list\"> two</span>")},
        {"a quote", ">a\n> *b*",
         line(hidden + "<span class=\"tok-quote\">a</span>", " cm-live-quote") +
             line(hidden + hidden + "<span class=\"tok-quote tok-em\">b</span>" + hidden, " cm-live-quote")},
        {"rules", "***\n\n- - -",
         line(hidden, " cm-live-hr") + line("<br>") + line(hidden, " cm-live-hr")},
        {"fenced code as plain lines", "```sh\na <b> & c\n\n```\nd",
         line(hidden + "<span class=\"cm-live-codeinfo\"><span class=\"tok-mark\">sh</span></span>", " cm-live-codeblock cm-live-fence") +
             line("<span class=\"tok-code\">a &lt;b&gt; &amp; c</span>", " cm-live-codeblock") + line("<br>", " cm-live-codeblock") +
             line(hidden, " cm-live-codeblock cm-live-fence") + line("d")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Offset 1000 lies beyond every text here, so no line is touched and all marks stay
        // hidden. No lookup is passed, which is why the wiki links in the table are drawn as
        // pending.
        EXPECT_EQ(tovra::firstScreenHtml(payload(c.text, {{"selection", {{"anchor", 1000}, {"head", 1000}}}})),
                  kOpen + c.lines + kClose);
    }
}

TEST(FirstScreen, WikiLinksAreDrawnFoundOrMissingAsTheApplicationKnows) {
    const std::string hidden =
        "<img class=\"cm-widgetBuffer\" aria-hidden=\"true\"><span contenteditable=\"false\"></span>"
        "<img class=\"cm-widgetBuffer\" aria-hidden=\"true\">";
    // A found link adds no class of its own, so it passes an empty string; the other two states
    // pass theirs with a leading space.
    const auto link = [&](const std::string& classes, const std::string& text) {
        return hidden + "<span class=\"cm-wiki-link" + classes + " cm-live-link\"><span class=\"tok-link\">" + text +
               "</span></span>" + hidden;
    };
    // Names as the page reads them: trimmed, without the heading or the display text.
    std::vector<std::string> asked;
    // The answer has three states: true is found, false is missing, and no value means not known
    // yet, which is drawn as pending.
    const tovra::WikiNoteLookup exists = [&](std::string_view name) -> std::optional<bool> {
        // The name is copied into a string, since a string_view does not own its characters and
        // must not be kept beyond the call.
        asked.emplace_back(name);
        if (name == "Plans") return true;
        if (name == "Nowhere") return false;
        return std::nullopt;
    };
    struct Case {
        const char* name;
        std::string text;
        std::string drawn;
    };
    const Case cases[] = {
        {"found", "[[ Plans #Goals|the goals]]", link("", "the goals")},
        {"missing", "[[Nowhere]]", link(" cm-wiki-missing", "Nowhere")},
        {"not known yet", "[[Later]]", link(" cm-wiki-pending", "Later")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so the size of 1 checked below means that one link asks exactly
        // once.
        asked.clear();
        EXPECT_EQ(tovra::firstScreenHtml(payload(c.text, {{"selection", {{"anchor", 1000}, {"head", 1000}}}}), exists),
                  kOpen + "<div class=\"cm-line\">" + c.drawn + "</div>" + kClose);
        ASSERT_EQ(asked.size(), 1u);
    }
    // Still holds the question of the last row, as the list is cleared only at the start of a row.
    EXPECT_EQ(asked, std::vector<std::string>{"Later"});
    asked.clear();
    // Only the recorded question matters here, so the HTML is dropped. From " Plans #Goals|the
    // goals" the lookup must be given "Plans" without its spaces.
    tovra::firstScreenHtml(payload("[[ Plans #Goals|the goals]]", {{"selection", {{"anchor", 1000}, {"head", 1000}}}}), exists);
    EXPECT_EQ(asked, std::vector<std::string>{"Plans"});
}

// The screen stops before the first block it cannot draw as the editor does (or whose height it
// cannot know): the lines above it are served, the rest waits for the editor.
TEST(FirstScreen, StopsBeforeWhatTheEditorDrawsOtherwise) {
    // The trouble lies in the first block of each text, so no line above it is left to serve. A
    // block is refused whole: "a $x^2$ formula" gives nothing although its words could be drawn.
    // In the rows with the text "plain" the second member is the reason instead, and {"text", 3}
    // even replaces that text with a number.
    const std::pair<std::string, json> nothing[] = {
        {"<b>html</b>", json::object()},
        {"write to me@example.com", json::object()},
        {"see www.example.com", json::object()},
        {"at https://example.com/x", json::object()},
        {"a [lone] bracket", json::object()},
        {"a ![picture](a.png)", json::object()},
        {"a $x^2$ formula", json::object()},
        {"| a | b |\n|---|---|", json::object()},
        {"> [!note] a callout", json::object()},
        {"~~struck~~ and ==marked==", json::object()},
        {"`` `code` `` with blanks md4c trims", json::object()},
        {"a\\*b", json::object()},
        {"Setext\n===", json::object()},
        {"Setext\n---", json::object()},
        {"Text\n2. goes on as text", json::object()},
        {"    code", json::object()},
        {"tab\there", json::object()},
        {"crlf\r\nline", json::object()},
        {"---\ntitle: x\n---", json::object()},
        {"#hashtag", json::object()},
        {"# Title #", json::object()},
        {"```mermaid\ngraph TD\n```", json::object()},
        {"```math\nx\n```", json::object()},
        {"[[x]] with wiki links off", {{"settings", {{"markdown", {{"obsidian", false}}}}}}},
        {"plain", {{"scrollTop", 120}}},
        {"plain", {{"settings", {{"editor", {{"focusMode", true}}}}}}},
        {"plain", {{"settings", {{"editor", {{"typewriterMode", true}}}}}}},
        {"plain", {{"text", 3}}},
    };
    for (const auto& [text, extra] : nothing) {
        // Several rows share the text "plain", so the trace needs the extra keys to tell them
        // apart.
        SCOPED_TRACE(text + " " + extra.dump());
        // The result is an empty string, not kOpen followed directly by kClose.
        EXPECT_EQ(tovra::firstScreenHtml(payload(text, extra)), "");
    }
    const auto lines = [](const std::string& text, std::size_t at) {
        const auto html = tovra::firstScreenHtml(payload(text, {{"selection", {{"anchor", at}, {"head", at}}}}));
        std::size_t n = 0;
        // The needle leaves out the closing quote, so lines with further classes, such as those of
        // a code block, are counted as well.
        for (auto i = html.find("class=\"cm-line"); i != std::string::npos; i = html.find("class=\"cm-line", i + 1)) ++n;
        return n;
    };
    struct Case {
        const char* name;
        std::string text;
        // Offset 100 is beyond the end of each text that uses it, so it stands for a caret that
        // touches nothing.
        std::size_t caret;
        std::size_t lines;
    };
    // The caret can turn a drawable line into a stop. In "- a\n- *b*\n- c" the second line starts
    // at 4, so a caret at 5 would show its marks, and only the first line is served. In
    // "```\nx\n```\n*y*" offset 5 is the end of the "x" line, whose look does not depend on the
    // caret, so all four lines come. For the display formula the two lines are "Intro" and the
    // blank one below it.
    const Case partial[] = {
        {"a display formula", "Intro\n\n$$x$$\n\nAfter", 0, 2},
        {"a numbered item under an item of another list", "- a\n2. b", 100, 1},
        {"the caret's line shows its marks", "- a\n- *b*\n- c", 5, 1},
        {"the caret's plain line is drawn", "plain\n- *b*", 0, 2},
        {"a fence's body under the caret", "```\nx\n```\n*y*", 5, 4},
        {"an item indented into code", "- a\n      - b", 100, 1},
        {"a number that starts no list", "3.5 million *people*\n2026 and on", 100, 2},
    };
    for (const auto& c : partial) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines(c.text, c.caret), c.lines);
    }
}

// The lines below the first screen are the editor's alone: nothing past them is read.
TEST(FirstScreen, StopsAfterAScreensWorthOfLines) {
    std::string text;
    // No blank line separates these lines, so to Markdown they are one paragraph together with the
    // emphasis added below. The limit therefore has to cut inside a block, not only between
    // blocks.
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
    text += "*emphasis far below*\n";
    const auto html = tovra::firstScreenHtml(payload(text));
    EXPECT_NE(html.find(">line 79<"), std::string::npos);
    EXPECT_EQ(html.find(">line 80<"), std::string::npos);
}

}  // namespace
