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

    int firstScreens = 0;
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
// frame show the same pixels: no jump when one gives way to the other.
TEST_F(PageFirstScreenTest, TheStaticScreenLooksAsTheEditorsFirstFrame) {
    TempDir held;
    fs::copy(Resources::webDir(), held.path(), fs::copy_options::recursive);
    held.write(kEditorScript, "window.editorHeld = true;");
    WebPool::Config config;
    config.webDir = held.path();
    const auto heldPool = WebPool::create(std::move(config));

    SharedDocument staticNote(kNote);
    const auto still = serve(*heldPool, staticNote);
    ASSERT_TRUE(pumpUntil([&] { return still->firstScreens == 1; }));
    const auto before = settledShot(*still);

    SharedDocument editedNote(kNote);
    const auto editor = serve(*pool, editedNote);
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
}

}  // namespace
}  // namespace tovra::test
