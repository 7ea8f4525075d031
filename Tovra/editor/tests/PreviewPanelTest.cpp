// PreviewPanelTest.cpp - the preview panel on screen: what draws each kind of file, which window
// controls it, and which temporary copies go when it moves on or closes.
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <gtest/gtest.h>

#include "editor/PreviewControl.hpp"
#include "editor/PreviewPanel.hpp"
#include "platform/ScratchFolder.hpp"
#include "testing/HttpServer.hpp"
#include "testing/PngPicture.hpp"
#include "testing/MainLoop.hpp"
#include "testing/TempDir.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs a real PreviewPanel on the display, with PreviewControl objects playing the windows that
// share it. A test writes files to a folder of its own, asks for one with quickLook(), waits with
// settled() where the drawn result matters, then reads the panel's widgets or checks which files
// are left. Control goes to the window that asked last, and temporary copies live in a scratch
// folder below the test's own. GTK is started once for the process, and each test has a new panel.
class PreviewPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A static's initializer runs once, so later tests reuse the first result.
        // gtk_init_check() returns false without a display where gtk_init() would end the process;
        // the gtkmm wrappers then need their own start, as no Gtk::Application does it.
        static const bool started = [] {
            if (!gtk_init_check()) return false;
            Gtk::init_gtkmm_internals();
            return true;
        }();
        ASSERT_TRUE(started);
        scratch = ScratchFolder::openAt(dir / "scratch");
        ASSERT_TRUE(scratch);
    }
    void TearDown() override {
        // The panel's window goes before the next test's.
        panel.reset();
    }

    std::unique_ptr<PreviewControl> control() { return std::make_unique<PreviewControl>(panel, scratch); }
    bool settled() {
        return pumpUntil([&] { return panel->shown() != PreviewPanel::Shown::loading; });
    }
    /// The panel's text view's whole text.
    std::string shownText() {
        // Follows the layout the panel uses for text, a text view directly in a scroller. Any
        // other child gives "", the same as an empty text.
        auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(panel->window()->get_child());
        auto* view = scroller ? dynamic_cast<Gtk::TextView*>(scroller->get_child()) : nullptr;
        return view ? std::string(view->get_buffer()->get_text()) : "";
    }
    int pictureWidth() {
        auto* picture = dynamic_cast<Gtk::Picture*>(panel->window()->get_child());
        return picture && picture->get_paintable() ? picture->get_paintable()->get_intrinsic_width() : -1;
    }

    TempDir dir;
    std::shared_ptr<const ScratchFolder> scratch;
    std::shared_ptr<PreviewPanel> panel = std::make_shared<PreviewPanel>();
};

TEST_F(PreviewPanelTest, DrawsEachKindWithoutRunningIt) {
    HttpServer server([](const HttpServer::Request&) { return HttpServer::Response{.body = "x"}; });
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                            "width='40' height='30'><rect width='40' height='30' fill='teal'/>"
                            "<script>fetch('" + server.url("/script") + "')</script>"
                            "<image xlink:href='" + server.url("/linked.png") + "' width='9' height='9'/></svg>";
    const std::string html = "<html><script>fetch('" + server.url("/html") + "')</script><p>page</p></html>";
    // The letters fill bytes 1 to 1,048,575 and "é" takes two bytes in UTF-8, so a cut at
    // 1,048,576 falls between them. The half character has to go as well, which leaves the
    // 1,048,575 letters expected below.
    const std::string longText = std::string((1 << 20) - 1, 'a') + "é" + "tail";
    struct Case {
        const char* name;
        fs::path file;
        PreviewPanel::Shown shown;
        int width = -1;                    // a picture's
        std::optional<std::string> text;   // a text's
    } cases[] = {
        {"a PNG", dir.write("photo.png", pngPicture(7, 5)), PreviewPanel::Shown::picture, 7},
        {"an SVG with a script and a web image", dir.write("drawing.svg", svg), PreviewPanel::Shown::picture, 40},
        {"a text file", dir.write("notes.txt", "Grüße\nline two\n"), PreviewPanel::Shown::text, -1, "Grüße\nline two\n"},
        {"an HTML page, as its text", dir.write("page.html", html), PreviewPanel::Shown::text, -1, html},
        {"a text cut at 1 MiB, inside a character", dir.write("long.txt", longText), PreviewPanel::Shown::text, -1,
         std::string((1 << 20) - 1, 'a')},
        {"a PDF", dir.write("paper.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n"),
         PreviewPanel::Shown::icon},
        {"a PNG that is not one", dir.write("broken.png", "\x89PNG\r\n\x1a\nnot really"), PreviewPanel::Shown::icon},
    };
    const auto window = control();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->quickLook(c.file);
        // One window shows the files in turn, so quickLook() must have left the previous result
        // behind when it returns; otherwise this wait would end on the case before.
        ASSERT_TRUE(settled());
        EXPECT_TRUE(panel->visible());
        EXPECT_EQ(std::string(panel->window()->get_title()), c.file.filename().string());
        EXPECT_EQ(panel->shown(), c.shown);
        if (c.width >= 0) EXPECT_EQ(pictureWidth(), c.width);
        if (c.text) EXPECT_EQ(shownText(), *c.text);
        if (c.shown == PreviewPanel::Shown::icon) {
            // The file's own application, offered, never the file run.
            auto* box = dynamic_cast<Gtk::Box*>(panel->window()->get_child());
            auto* button = box ? dynamic_cast<Gtk::Button*>(box->get_last_child()) : nullptr;
            ASSERT_TRUE(button);
            EXPECT_EQ(std::string(button->get_label()), "Open With Default Application");
        }
    }
    // A request could arrive after the preview is drawn, so the count is read only after a pause.
    pumpFor(200ms);
    EXPECT_EQ(server.requestCount(), 0u) << "a preview reached the network";
}

TEST_F(PreviewPanelTest, CopiesGoWhenThePanelShowsAnotherFileOrCloses) {
    // Only the first of these may be deleted: it has the tovra-preview- name, lies in the scratch
    // folder and is a file itself. The outside one has only the name, and the link has name and
    // folder but leads to a file elsewhere.
    const auto copyA = dir.write("scratch/tovra-preview-a.png", pngPicture(2, 2));
    const auto fileB = dir.write("b.png", pngPicture(3, 3));
    const auto outside = dir.write("tovra-preview-outside.png", pngPicture(2, 2));
    const auto target = dir.write("target.png", pngPicture(2, 2));
    const auto link = dir.symlink(target.string(), "scratch/tovra-preview-link.png");
    const auto window = control();

    window->quickLook(copyA);
    window->quickLook(copyA);
    EXPECT_TRUE(fs::exists(copyA)) << "the same copy asked again";
    // No wait here: the copy shown before has to be gone when quickLook() returns.
    window->quickLook(fileB);
    EXPECT_FALSE(fs::exists(copyA)) << "the copy shown before";
    EXPECT_EQ(window->previewPath(), fileB);

    for (const auto& kept : {outside, link}) {
        window->quickLook(kept);
        window->quickLook(fileB);
        EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
    }
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::exists(fileB)) << "a file of the user's own";

    // Closing the panel as its window manager would.
    const auto copyC = dir.write("scratch/tovra-preview-c.png", pngPicture(2, 2));
    window->quickLook(copyC);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(window->controlsPanel());
    // Nothing pumps the main loop between this and the checks, so closing has to hide the panel,
    // delete the copy and end control before the call returns.
    gtk_window_close(panel->window()->gobj());
    EXPECT_FALSE(panel->visible());
    EXPECT_FALSE(fs::exists(copyC));
    EXPECT_FALSE(window->previewPath());
    EXPECT_FALSE(window->controlsPanel());
    EXPECT_FALSE(window->acceptsPanelControl());
    EXPECT_EQ(panel->shown(), PreviewPanel::Shown::nothing);
}

TEST_F(PreviewPanelTest, TheWindowThatAskedLastControlsIt) {
    const auto copyA = dir.write("scratch/tovra-preview-a.png", pngPicture(2, 2));
    const auto fileB = dir.write("b.txt", "b");
    auto first = control();
    auto second = control();
    first->quickLook(copyA);
    EXPECT_TRUE(first->controlsPanel());
    EXPECT_EQ(first->askPreview(), 1u);

    second->quickLook(fileB);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(second->controlsPanel());
    EXPECT_FALSE(first->controlsPanel());
    EXPECT_FALSE(first->previewPath()) << "its control ended";
    EXPECT_FALSE(fs::exists(copyA));
    EXPECT_EQ(panel->item(), fileB);
    // askPreview() counted one for the first window. Calls of quickLook() add nothing, so the
    // second window stays at 0, and losing control does not reset the first.
    EXPECT_EQ(first->previewAsked(), 1u);
    EXPECT_EQ(second->previewAsked(), 0u);

    // The first window asks again, then goes while in control: the panel goes with it.
    first->quickLook(fileB);
    EXPECT_TRUE(first->controlsPanel());
    // The second window is still there but does not take over: the panel is hidden and left with
    // no controller.
    first.reset();
    EXPECT_FALSE(panel->visible());
    EXPECT_EQ(panel->controller(), nullptr);
    EXPECT_TRUE(fs::exists(fileB));
}

}  // namespace
}  // namespace tovra::test
