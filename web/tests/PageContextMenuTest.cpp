// A real right click, sent through the X server: what it hit reaches the application before
// WebKit asks for its context menu.
#include "PageFixture.hpp"
#include "testing/XTestInput.hpp"

namespace tovra::test {
namespace {

class PageContextMenuTest : public PageTest {
protected:
    struct Menu {
        MirrorWindow* window = nullptr;
        int opened = 0;
        std::size_t reportsBefore = 0;  // image.context messages heard when the menu was asked for
    };

    void SetUp() override {
        PageTest::SetUp();
        if (!onXServer()) GTEST_SKIP() << "needs an X server to click in";
    }

    // Presses and releases the right button at page point (x, y) of the view.
    void rightClick(const std::shared_ptr<EditorWebView>& view, double x, double y) {
        ASSERT_TRUE(movePointerTo(GTK_WIDGET(view->webView()),
                                  GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y))));
        pumpFor(100ms);
        clickButton(3);
    }

    void watchMenu(const std::shared_ptr<EditorWebView>& view, Menu& menu) {
        g_signal_connect(view->webView(), "context-menu",
                         G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, WebKitHitTestResult*, gpointer data) -> gboolean {
                             auto& m = *static_cast<Menu*>(data);
                             ++m.opened;
                             m.reportsBefore = m.window->count("image.context");
                             return TRUE;  // no menu on screen in a test
                         }),
                         &menu);
    }
};

TEST_F(PageContextMenuTest, TheClickIsReportedBeforeTheMenuOpens) {
    TempDir dir;
    writePicture(dir.path() / "pic.png", 80, 60, 0x3060a0ff);

    SharedDocument shared("Read [the site](https://example.org) first.\n\n![](pic.png)\n\nEnd\n");
    const auto view = openView();
    const auto window = MirrorWindow::open(shared, view);
    window->attach({{"mode", "live"}, {"baseDir", dir.path().string()}, {"selection", {{"anchor", 60}, {"head", 60}}}});
    Menu menu{window.get()};
    watchMenu(view, menu);
    ASSERT_TRUE(pumpUntil([&] {
        return window->js("const i = document.querySelector('img.cm-live-image'); return !!i && i.complete && i.naturalWidth;") == 80;
    }));

    const json image = window->js("const r = document.querySelector('img.cm-live-image').getBoundingClientRect();"
                                  "return [r.left + r.width / 2, r.top + r.height / 2];");
    rightClick(view, image[0], image[1]);
    ASSERT_TRUE(pumpUntil([&] { return menu.opened == 1; })) << "WebKit never asked for a menu";
    EXPECT_EQ(menu.reportsBefore, 1u);
    EXPECT_EQ(window->last("image.context"), json::parse(R"({"src": "pic.png", "alt": true, "embed": false, "table": false,
        "code": false, "selection": false, "link": false, "inlineLink": false})"));

    const json link = window->js("const a = tovra.view.coordsAtPos(8), b = tovra.view.coordsAtPos(12);"
                                 "return [(a.left + b.left) / 2, (a.top + a.bottom) / 2];");
    rightClick(view, link[0], link[1]);
    ASSERT_TRUE(pumpUntil([&] { return menu.opened == 2; }));
    EXPECT_EQ(menu.reportsBefore, 2u);
    const json report = window->last("image.context");
    EXPECT_FALSE(report.contains("src"));
    EXPECT_EQ(report["link"], true);
    EXPECT_EQ(report["inlineLink"], true);
}

// The Size and syntax commands act on the image the menu was made for, also when the press that
// opened the menu put the caret on the image's line, which then shows its source in place of the
// drawn image.
TEST_F(PageContextMenuTest, TheSizeCommandActsOnTheRightClickedImage) {
    TempDir dir;
    writePicture(dir.path() / "pic.png", 640, 480, 0x3388ccff);

    SharedDocument shared("![](pic.png)\n\nAfter the picture.\n");
    const auto view = openView();
    const auto window = MirrorWindow::open(shared, view);
    window->attach({{"mode", "live"}, {"baseDir", dir.path().string()}, {"selection", {{"anchor", 20}, {"head", 20}}}});
    Menu menu{window.get()};
    watchMenu(view, menu);
    ASSERT_TRUE(pumpUntil([&] {
        return window->js("const i = document.querySelector('img.cm-live-image'); return !!i && i.complete && i.naturalWidth;") == 640;
    }));
    const json image = window->js("const r = document.querySelector('img.cm-live-image').getBoundingClientRect();"
                                  "return [r.left + r.width / 2, r.top + r.height / 3];");
    rightClick(view, image[0], image[1]);
    ASSERT_TRUE(pumpUntil([&] { return menu.opened == 1; })) << "WebKit never asked for a menu";
    EXPECT_EQ(window->last("image.context")["src"], "pic.png");

    window->send("cmd.execute", {{"commandId", "imageZoom"}, {"args", {{"zoom", 150}}}});
    EXPECT_EQ(window->pageText(), "<img src=\"pic.png\" alt=\"\" style=\"zoom:150%;\" />\n\nAfter the picture.\n");
    window->execute("imageSyntax");
    EXPECT_EQ(window->pageText(), "![](pic.png)\n\nAfter the picture.\n");
}

}  // namespace
}  // namespace tovra::test
