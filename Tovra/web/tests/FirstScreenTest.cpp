// The static first screen: served only for text the editor shows exactly so, in the editor's
// DOM shape, with heading marks shown where the editor shows them.
#include <gtest/gtest.h>

#include <string>

#include "web/FirstScreen.hpp"

using nlohmann::json;

namespace {

json payload(const std::string& text, json extra = json::object()) {
    json p{{"text", text}, {"mode", "live"}, {"scrollTop", 0}, {"selection", {{"anchor", 0}, {"head", 0}}}};
    p.update(extra);
    return p;
}

const std::string kOpen =
    "<div class=\"cm-editor tovra-live tovra-first\"><div class=\"cm-scroller\"><div class=\"cm-content\">";
const std::string kClose = "</div></div></div>";

TEST(FirstScreen, PlainLinesAndHeadingsInTheEditorsShape) {
    EXPECT_EQ(tovra::firstScreenHtml(payload("# Title\n\nSome \"text\", it's 2026 - fine.\n")),
              kOpen +
                  "<div class=\"cm-line cm-live-h cm-live-h1\"><span class=\"tok-heading\"><span class=\"tok-mark\">#"
                  "</span> Title</span></div><div class=\"cm-line\"><br></div>"
                  "<div class=\"cm-line\">Some \"text\", it's 2026 - fine.</div><div class=\"cm-line\"><br></div>" +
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
    const std::string text = "a\xF0\x9F\x98\x80\n# H\n#\n";  // "a😀" is three units: the heading starts at 4
    const auto shown = [&](int at) {
        return tovra::firstScreenHtml(payload(text, {{"selection", {{"anchor", at}, {"head", at}}}}));
    };
    const std::string marked = "<span class=\"tok-mark\">#</span> H";
    EXPECT_NE(shown(4).find(marked), std::string::npos);
    EXPECT_NE(shown(7).find(marked), std::string::npos);
    // The end of the line above, counted in bytes, would fall on the heading.
    EXPECT_EQ(shown(3).find(marked), std::string::npos);
    EXPECT_EQ(shown(0).find(marked), std::string::npos);
    EXPECT_NE(shown(0).find("<span class=\"tok-heading\">H</span>"), std::string::npos);
    // A bare mark off the selection leaves an empty heading line.
    EXPECT_NE(shown(0).find("<img class=\"cm-widgetBuffer\" aria-hidden=\"true\"><br></div>"), std::string::npos);
}

// Anything the editor decorates, places elsewhere or lays out otherwise serves no first screen.
TEST(FirstScreen, NothingForTextTheEditorShowsOtherwise) {
    const std::pair<std::string, json> refused[] = {
        {"some *emphasis*", json::object()},
        {"a `code` span", json::object()},
        {"a [link](x)", json::object()},
        {"<b>html</b>", json::object()},
        {"a & b", json::object()},
        {"write to me@example.com", json::object()},
        {"see www.example.com", json::object()},
        {"at https://example.com/x", json::object()},
        {"- item", json::object()},
        {"12. item", json::object()},
        {"> quote", json::object()},
        {"    code", json::object()},
        {"tab\there", json::object()},
        {"crlf\r\nline", json::object()},
        {"---\ntitle: x\n---", json::object()},
        {"#hashtag", json::object()},
        {"# Title #", json::object()},
        {"plain", {{"scrollTop", 120}}},
        {"plain", {{"settings", {{"editor", {{"focusMode", true}}}}}}},
        {"plain", {{"settings", {{"editor", {{"typewriterMode", true}}}}}}},
        {"plain", {{"text", 3}}},
    };
    for (const auto& [text, extra] : refused) {
        SCOPED_TRACE(text + " " + extra.dump());
        EXPECT_EQ(tovra::firstScreenHtml(payload(text, extra)), "");
    }
}

// The lines below the first screen are the editor's alone: nothing past them is read.
TEST(FirstScreen, StopsAfterAScreensWorthOfLines) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
    text += "*emphasis far below*\n";
    const auto html = tovra::firstScreenHtml(payload(text));
    EXPECT_NE(html.find(">line 79<"), std::string::npos);
    EXPECT_EQ(html.find(">line 80<"), std::string::npos);
}

}  // namespace
