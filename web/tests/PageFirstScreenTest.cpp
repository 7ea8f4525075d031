// A page served with its note's first screen: the static lines paint themed before the editor's
// script runs, the page tells the window so, and the editor takes their place with nothing else
// changing on screen.
#include <filesystem>

#include "PageFixture.hpp"
#include "shell/Resources.hpp"
#include "testing/TempDir.hpp"
#include "web/WebLimits.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;

// A heading whose marks live mode hides (the caret is at the end), paragraphs of plain text.
constexpr const char* kNote =
    "# A first screen\n\nPlain words that wrap at the width of the column when they run on long enough to reach it, "
    "and then some more.\n\n## Second heading\n\nThe last line: at 12:30.";

// Blocks as notes hold them: lists with bold, a link, code and a colon, quotes, paragraphs and
// headings.
std::string realNote() {
    std::string note = "# A real note\n\n";
    for (int i = 1; i < 12; ++i) {
        switch (i % 4) {
        case 0: note += "- **Item " + std::to_string(i) + "**: see [the page](notes/a.md) and `run --now`\n- [ ] then: " + "*check* it\n"; break;
        case 2: note += "> A quoted line with *emphasis*: " + std::to_string(i) + "\n"; break;
        case 3: note += "## Part " + std::to_string(i) + "\n"; break;
        default: note += "Words of a paragraph with a colon: and __strong__ ones, long enough to wrap at the column's width.\n";
        }
        note += "\n";
    }
    return note + "Its last paragraph.";
}

/// The window as the page is served with its attachment: the attach request goes in the page.
class ServedWindow : public MirrorWindow {
public:
    using MirrorWindow::MirrorWindow;

    std::optional<json> servedAttachment(const EditorWebView&) override {
        ++gen;
        const auto end = static_cast<std::int64_t>(shared.text().size());
        return caller.envelope(target(), "attach",
                               {{"revision", shared.revision()},
                                {"text", shared.text()},
                                {"selection", {{"anchor", end}, {"head", end}}},
                                {"scrollTop", 0},
                                {"mode", "live"},
                                {"readOnly", false},
                                {"settings", {{"appearance", json::object()}}},
                                {"userThemes", json::object()},
                                {"strings", json::object()},
                                {"language", "en"}});
    }
    void firstScreenShown(const EditorWebView&) override { ++firstScreens; }
    std::optional<json> wikiReferenceNow(std::string_view name) override {
        const auto found = wikiNotes.find(std::string(name));
        if (found == wikiNotes.end()) return std::nullopt;
        return found.value();
    }

    int firstScreens = 0;
    // The wiki names the window knows at once, with their answers.
    json wikiNotes = json::object();
};

class PageFirstScreenTest : public PageTest {
protected:
    /// A view of `pagePool` served with `shared`'s text, shown in a window of its own.
    std::shared_ptr<ServedWindow> serve(WebPool& pagePool, SharedDocument& shared) {
        auto view = pagePool.make();
        auto window = std::make_shared<ServedWindow>(shared, view);
        view->setController(window);
        shared.doc->addWindowController(window);
        GtkWidget* top = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(top), 700, 600);
        gtk_window_set_child(GTK_WINDOW(top), view->widget());
        gtk_window_present(GTK_WINDOW(top));
        windows.push_back(top);
        return window;
    }

    /// What `window`'s view shows once two more frames are drawn, without the caret.
    static Snapshot settledShot(ServedWindow& window) {
        window.js("const c = document.querySelector('.cm-content'); if (c) c.style.caretColor = 'transparent';"
                  "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
                  "return true;");
        return snapshot(window.view->webView());
    }
};

TEST_F(PageFirstScreenTest, TheEditorTakesThePlaceOfTheStaticLines) {
    SharedDocument shared(kNote);
    const auto window = serve(*pool, shared);
    ASSERT_TRUE(pumpUntil([&] { return window->view->ready(); }));
    EXPECT_EQ(window->firstScreens, 1);
    EXPECT_EQ(window->js("return {static: document.querySelectorAll('.tovra-first').length,"
                         " editors: document.querySelectorAll('.cm-editor').length,"
                         " themes: document.querySelectorAll('style#tovra-theme').length,"
                         " text: window.tovra.view.state.doc.toString()};"),
              json({{"static", 0}, {"editors", 1}, {"themes", 1}, {"text", kNote}}));
}

// The static screen, kept on screen by a page whose editor never comes, and the editor's first
// frame show the same pixels: no jump when one gives way to the other, for each thing a note
// holds and for a note that holds them all.
TEST_F(PageFirstScreenTest, TheStaticScreenLooksAsTheEditorsFirstFrame) {
    TempDir held;
    fs::copy(Resources::webDir(), held.path(), fs::copy_options::recursive);
    held.write(kEditorScript, "window.editorHeld = true;");
    WebPool::Config config;
    config.webDir = held.path();
    const auto heldPool = WebPool::create(std::move(config));

    struct Case {
        const char* name;
        std::string note;
    };
    const Case cases[] = {
        {"plain lines and headings", kNote},
        {"emphasis and strong", "Some *emphasis*, _more_, **strong**, __also__ and ***both*** across\na *line "
                                "break* here.\n\n# A *title* with **weight**"},
        {"inline code", "Run `make check` then `ctest` and see.\n\n## The `--fast` switch"},
        {"links and wiki links", "A [link](https://example.com/a \"title\") and [[Plans]], [[Plans#Goals|the goals]]."},
        {"lists", "- one **bold**\n- two\n  - nested\n    - deeper\n  more of two\n\n1. first\n2. second\n\n+ plus"},
        {"tasks", "- [ ] to do\n- [x] done\n* [X] also done\n1. [ ] numbered"},
        {"quotes", "> A quote with *emphasis*\n> and a `code` span: here.\n\nAfter it."},
        {"rules", "Above\n\n---\n\n***\n___\nBelow"},
        {"fenced code", "```js\nconst a = 1 < 2 && b;\n\n  indented\n```\n\n~~~\nno language\n~~~\nafter"},
        {"a note as most notes are", realNote()},
        {"wiki links known found and missing", "See [[Plans]] and [[Nowhere|a note to write]]."},
    };
    const json known{{"Plans", "Plans.md"}, {"Nowhere", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The caret's line, at the end, shows its marks: it is left plain.
        const std::string note = c.note + "\n\nThe end.";
        SharedDocument staticNote(note);
        const auto still = serve(*heldPool, staticNote);
        if (c.note.find("Nowhere") != std::string::npos) still->wikiNotes = known;
        ASSERT_TRUE(pumpUntil([&] { return still->firstScreens == 1; }));
        // The whole note is drawn, none of it left to the editor.
        EXPECT_EQ(still->js("return document.querySelectorAll('.tovra-first .cm-line').length;"),
                  static_cast<int>(std::count(note.begin(), note.end(), '\n') + 1));
        const auto before = settledShot(*still);

        SharedDocument editedNote(note);
        const auto editor = serve(*pool, editedNote);
        // A wiki link the application does not know at once is drawn as one still waiting for
        // the answer; one it knows, found or missing, as the answer has it.
        if (c.note.find("Nowhere") != std::string::npos) editor->wikiNotes = known;
        editor->answers[std::string(PageKind::wikiResolve.name())] = {{"refs", known}};
        ASSERT_TRUE(pumpUntil([&] { return editor->view->ready(); }));
        const auto after = settledShot(*editor);

        ASSERT_GT(before.width, 0);
        ASSERT_EQ(before.width, after.width);
        ASSERT_EQ(before.height, after.height);
        ASSERT_GT(before.coloursIn(0, 0, before.width, before.height), 2u) << "no text on the static screen";
        std::size_t differing = 0;
        int left = before.width, top = before.height, right = -1, bottom = -1;
        for (std::size_t i = 0; i + 3 < before.pixels.size(); i += 4) {
            if (std::equal(&before.pixels[i], &before.pixels[i] + 3, &after.pixels[i])) continue;
            ++differing;
            const int x = static_cast<int>(i / 4 % before.width), y = static_cast<int>(i / 4 / before.width);
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
        EXPECT_EQ(differing, 0u) << "within x " << left << ".." << right << ", y " << top << ".." << bottom;
        if (c.note.find("Nowhere") != std::string::npos)
            EXPECT_EQ(editor->count(PageKind::wikiResolve.name()), 0u) << "the editor took the answers the screen was drawn with";
    }
}

}  // namespace
}  // namespace tovra::test
