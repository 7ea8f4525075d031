// EditorViewExtrasTest.cpp - the editor view's extras through real views: the clipboard
// commands, spelling against the page and word classes for the page.
#include <gtkmm.h>

#include "editor/SpellingDialog.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "testing/XTestInput.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

// Drives the controller's clipboard, spelling and word class commands against real pages and
// checks what comes out: the system clipboard, the page's selection or text, the spelling dialog,
// or the answer to a page message. A test sets the page's selection by script, runs a command,
// then pumps the main loop until the result shows. Where nothing should happen there is no event
// to wait for, so it pumps for a fixed 300 ms and checks that the state is unchanged.
class EditorViewExtrasTest : public EditorTest {
protected:
    static GdkClipboard* clipboard() { return gdk_display_get_clipboard(gdk_display_get_default()); }

    /// The clipboard's text, read the way another program would.
    std::optional<std::string> clipboardText() {
        // The callback fills this local through a pointer, so the main loop is pumped here instead
        // of returning at once. done is separate from text because a read that yields no text also
        // finishes, and then the result is nullopt.
        struct Read {
            bool done = false;
            std::optional<std::string> text;
        } read;
        gdk_clipboard_read_text_async(
            clipboard(), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto& read = *static_cast<Read*>(data);
                if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
                    read.text = text;
                    g_free(text);
                }
                read.done = true;
            },
            &read);
        EXPECT_TRUE(pumpUntil([&] { return read.done; }));
        return read.text;
    }

    void select(EditorController& controller, int anchor, int head) {
        script(*controller.web(), "tovra.view.dispatch({selection: {anchor: " + std::to_string(anchor) +
                                      ", head: " + std::to_string(head) + "}}); return true;");
    }
    json pageSelection(EditorController& controller) {
        return script(*controller.web(),
                      "const m = tovra.view.state.selection.main; return [m.anchor, m.head];");
    }
};

TEST_F(EditorViewExtrasTest, CopyAsMarkdownPastesBackTheSource) {
    const std::string source = "# Title\n\nSome **bold** and `code`.\n";
    const auto a = open("a.md", source);
    const auto b = untitled();
    const auto from = shown(a);
    const auto to = shown(b);
    // A known text to start from, so that a copy that does nothing can be told from one that
    // worked.
    gdk_clipboard_set_text(clipboard(), "kept");

    // An empty selection leaves the clipboard alone.
    select(*from, 0, 0);
    from->copyAsMarkdown();
    pumpFor(300ms);
    EXPECT_EQ(clipboardText(), "kept");

    // Page offsets count UTF-16 units and size() counts bytes; they agree here because the source
    // is plain ASCII. Text with other characters would need converting.
    select(*from, 0, static_cast<int>(source.size()));
    from->copyAsMarkdown();
    ASSERT_TRUE(pumpUntil([&] { return clipboardText() != "kept"; }));
    EXPECT_EQ(clipboardText(), source);

    to->pasteMarkdown();
    EXPECT_TRUE(pumpUntil([&] { return pageText(*to->web()) == source; })) << pageText(*to->web());
}

TEST_F(EditorViewExtrasTest, CopyWithoutStylingAddsHtmlAndRichText) {
    const auto document = open("a.md", "Some **bold** words.\n");
    const auto controller = shown(document);
    // The 20 characters end after the full stop: 5 for "Some ", 8 for the bold word with its
    // asterisks, 7 for " words.". The line break stays outside, so the copied text has none.
    select(*controller, 0, 20);
    controller->copyWithoutStyling();
    const auto has = [&](const char* type) {
        return gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard()), type);
    };
    // HTML is waited for first and rich text separately, as pandoc has to make it. HTML is then
    // checked again, because the arrival of rich text must not cost the clipboard its other types.
    ASSERT_TRUE(pumpUntil([&] { return has("text/html"); }));
    EXPECT_TRUE(pumpUntil([&] { return has("text/rtf"); })) << "pandoc made no rich text";
    EXPECT_TRUE(has("text/html"));
    EXPECT_EQ(clipboardText(), "Some bold words.");
}

TEST_F(EditorViewExtrasTest, SpellingSelectsTheNextMisspellingPerWindow) {
    // Held for the whole test, since a window keeps only a weak reference to its document.
    const std::vector<std::shared_ptr<MarkdownDocument>> documents = {
        open("one.md", "Teh cat sat.\n"), open("two.md", "Teh dog ran.\n"), open("right.md", "All words here.\n")};
    const auto one = shown(documents[0]);
    const auto two = shown(documents[1]);
    const auto right = shown(documents[2]);

    // The caret at the end: the search wraps round to the word at 0-3.
    select(*one, 13, 13);
    one->checkSpelling();
    EXPECT_TRUE(pumpUntil([&] { return pageSelection(*one) == json::array({0, 3}); })) << pageSelection(*one);

    // Nothing misspelled: the selection stays.
    select(*right, 4, 4);
    right->showGuessPanel();
    ASSERT_TRUE(right->spellingDialog());
    EXPECT_TRUE(right->spellingDialog()->visible());
    pumpFor(300ms);
    EXPECT_EQ(pageSelection(*right), json::array({4, 4}));
    EXPECT_EQ(right->spellingDialog()->word(), "");
    right->showGuessPanel();
    EXPECT_FALSE(right->spellingDialog()->visible()) << "a second time hides it";

    // Ignored in one window only.
    one->ignoreSpelling("Teh");
    // The earlier search left 0-3 selected. Without moving the caret back to 13, finding the
    // ignored word again would look the same as finding nothing.
    select(*one, 13, 13);
    one->checkSpelling();
    pumpFor(300ms);
    EXPECT_EQ(pageSelection(*one), json::array({13, 13}));
    select(*two, 13, 13);
    two->showGuessPanel();
    EXPECT_TRUE(pumpUntil([&] { return pageSelection(*two) == json::array({0, 3}); }));
    EXPECT_EQ(two->spellingDialog()->word(), "Teh");
    const auto suggestions = two->spellingDialog()->suggestions();
    // Only the presence of "The" is checked, since the order and number of suggestions depend on
    // the dictionary.
    EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "The"), suggestions.end());
}

TEST_F(EditorViewExtrasTest, WordClassesAnswerInUtf16Offsets) {
    const auto document = untitled();
    const auto controller = shown(document);
    EXPECT_EQ(ask(*controller, "text.tags", {{"texts", json::array()}}), json({{"tags", json::array()}}));
    // The emoji takes two UTF-16 units, so "the" is at 3-6 and "cat" at 7-10; counted in code
    // points "cat" would start at 6, in UTF-8 bytes at 9. Each text gets its own list in the order
    // sent, empty when it has nothing to tag, so the page can match answers by position.
    EXPECT_EQ(ask(*controller, "text.tags", {{"texts", {"😀 the cat", "", "the . !"}}}),
              json({{"tags", {{{7, 10, "noun"}}, json::array(), json::array()}}}));
}

}  // namespace
}  // namespace tovra::test
