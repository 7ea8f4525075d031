// ClipboardTest.cpp - the clipboard commands through real views: copies as Markdown and
// without styling, paste as Markdown, the page's rich copies, and the paste items following
// the clipboard.
#include <gtkmm.h>

#include "clipboard/ClipboardFeature.hpp"
#include "clipboard/RichTextConversion.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/WindowOffers.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "editor/tests/WindowActions.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

// The three fixtures differ only in name. Each one is a FeatureTest over makeClipboard, so the
// class a test picks decides the suite it is reported under and nothing about its setup.
class EditorViewExtrasTest : public FeatureTest<makeClipboard> {};

class EditorInterfaceTest : public FeatureTest<makeClipboard> {};

class EditorCommandsTest : public FeatureTest<makeClipboard> {};

TEST_F(EditorViewExtrasTest, CopyAsMarkdownPastesBackTheSource) {
    const std::string source = "# Title\n\nSome **bold** and `code`.\n";
    const auto a = open("a.md", source);
    const auto b = untitled();
    const auto from = shown(a);
    const auto to = shown(b);
    // A known text marks the clipboard as untouched: the first copy must leave it, and the second
    // is recognised by the text no longer being "kept".
    gdk_clipboard_set_text(clipboard(), "kept");

    // An empty selection leaves the clipboard alone.
    select(*from, 0, 0);
    feature<ClipboardFeature>(*from)->copyAsMarkdown();
    // There is no event to wait for when nothing should happen, so the test lets the loop run for
    // a fixed time before it looks.
    pumpFor(300ms);
    EXPECT_EQ(clipboardText(), "kept");

    // The byte count can serve as the selection's end because the source is plain ASCII: 35 bytes
    // are 35 characters. With other text the two would differ.
    select(*from, 0, static_cast<int>(source.size()));
    feature<ClipboardFeature>(*from)->copyAsMarkdown();
    ASSERT_TRUE(pumpUntil([&] { return clipboardText() != "kept"; }));
    EXPECT_EQ(clipboardText(), source);

    feature<ClipboardFeature>(*to)->pasteMarkdown();
    EXPECT_TRUE(pumpUntil([&] { return pageText(*to->web()) == source; })) << pageText(*to->web());
}

TEST_F(EditorViewExtrasTest, CopyWithoutStylingAddsHtmlAndRichText) {
    const auto document = open("a.md", "Some **bold** words.\n");
    const auto controller = shown(document);
    // Offsets count the Markdown source, markers included: "Some **bold** words." is 20 characters
    // and the final newline stays out. The plain text expected below has 16, as the four asterisks
    // are gone.
    select(*controller, 0, 20);
    feature<ClipboardFeature>(*controller)->copyWithoutStyling();
    const auto has = [&](const char* type) {
        return gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard()), type);
    };
    ASSERT_TRUE(pumpUntil([&] { return has("text/html"); }));
    // The HTML arrives first and the rich text later, once pandoc has run, so each gets its own
    // wait. Checking the HTML again afterwards shows that adding the RTF did not cost the
    // clipboard its other format.
    EXPECT_TRUE(pumpUntil([&] { return has("text/rtf"); })) << "pandoc made no rich text";
    EXPECT_TRUE(has("text/html"));
    EXPECT_EQ(clipboardText(), "Some bold words.");
}

TEST_F(EditorInterfaceTest, RichCopyPassesAddOnlyToOurOwnHtmlOfTheLatestCopy) {
    // Records the passes in place of converting.
    struct Recorded final : RichTextConversion {
        void addRichText(const std::string& html) override { added.push_back(html); }
        std::vector<std::string> added;
    } conversion;
    // The offer refers to `conversion`, which is declared before it and therefore destroyed after
    // it.
    const auto offer = WindowOffers::hold<RichTextConversion>(services->offers, conversion);
    auto& added = conversion.added;
    const auto document = untitled();
    const auto controller = shown(document);
    const std::string big(300000, 'x');
    struct Case {
        const char* name;
        std::vector<const char*> types;
        std::vector<std::string> copies;
        std::vector<std::string> want;
    };
    // Each case lists the formats on the clipboard, the copies announced and the passes expected.
    // In the first, two copies come back to back and only the newer is passed on. It is passed on
    // four times because the recorder adds no RTF, so the clipboard still lacks rich text at each
    // pass.
    const std::vector<Case> cases{
        {"an older copy is silenced", {"text/html", "text/plain"}, {"<b>old</b>", "<b>new</b>"}, std::vector<std::string>(4, "<b>new</b>")},
        {"too long for rich text", {"text/html"}, {big}, {}},
        {"no HTML on the clipboard", {"text/plain"}, {"<b>a</b>"}, {}},
        {"rich text there already", {"text/html", "text/rtf"}, {"<b>a</b>"}, {}},
    };
    for (const auto& c : cases) {
        added.clear();
        putOnClipboard(c.types);
        for (const auto& html : c.copies) ask(*controller, "copy.rich", {{"html", html}});
        // Time moves only on the test's scheduler here, so the passes due within 600 ms run before
        // the comparison, including repeated ones.
        scheduler.advance(600ms);
        EXPECT_EQ(added, c.want) << c.name;
    }

    // What another program copied in the meantime is left alone.
    added.clear();
    ask(*controller, "copy.rich", {{"html", "<i>a</i>"}});
    // Null content empties the clipboard after the copy was announced but before its passes are
    // due, so they no longer find our HTML.
    gdk_clipboard_set_content(clipboard(), nullptr);
    scheduler.advance(600ms);
    EXPECT_TRUE(added.empty());
}

TEST_F(EditorCommandsTest, PasteItemsFollowTheClipboard) {
    const auto document = open("note.md", "Some text\n");
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    // A text field of ours has the keyboard.
    ASSERT_TRUE(fieldWithKeyboard(*controller));
    controller->validateActions();

    // The paste items follow the clipboard; in the field only its own plain paste is offered.
    GdkClipboard* board = gdk_display_get_clipboard(gdk_display_get_default());
    gdk_clipboard_set_content(board, nullptr);
    // The test does not validate again after changing the clipboard, so the action can only change
    // through the feature's own watch.
    ASSERT_TRUE(pumpUntil([&] { return !actionEnabled(*controller, "pasteMatchingStyle"); }));
    EXPECT_FALSE(actionEnabled(*controller, "pasteMarkdown"));
    gdk_clipboard_set_text(board, "*pasted*");
    ASSERT_TRUE(pumpUntil([&] { return actionEnabled(*controller, "pasteMatchingStyle"); }));
    // Text is available now, yet the Markdown paste stays off because the keyboard is still in the
    // field.
    EXPECT_FALSE(actionEnabled(*controller, "pasteMarkdown"));
    gtk_widget_grab_focus(GTK_WIDGET(controller->web()->webView()));
    // Moving the focus does not change the clipboard, so the watch has no reason to run and the
    // actions are validated by hand.
    controller->validateActions();
    EXPECT_TRUE(actionEnabled(*controller, "pasteMarkdown"));
    EXPECT_TRUE(actionEnabled(*controller, "pasteMatchingStyle"));
}

}  // namespace
}  // namespace tovra::test
