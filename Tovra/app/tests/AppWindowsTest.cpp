// AppWindowsTest.cpp - documents opened into real windows: a second file as a tab of the front
// window with its web view left where it was built, a second window on a document, the new-tab
// button, closing a tab and a window of tabs, the window built ahead taken by the next document,
// and an empty untitled window that takes an opened file and shows its text; file actions
// refused, and closing and quitting waiting, while the link service holds a batch.
#include <gtkmm.h>

#include <optional>

#include "app/AiToolbarItems.hpp"
#include "app/AppDelegate.hpp"
#include "app/tests/DocumentWindowsTest.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/WindowTabs.hpp"
#include "editor/SpareWindow.hpp"
#include "folders/FileOps.hpp"
#include "folders/FileOpsError.hpp"
#include "links/LinkService.hpp"
#include "testing/FakeAppDocuments.hpp"
#include "testing/MainLoop.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

class AppWindowsTest : public DocumentWindowsTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        appDocuments.emplace(services->offers);
        appDocuments->onNewTab = [this](const std::shared_ptr<EditorController>& window) {
            controller->newWindowForTab(window);
        };
        startWindows(*services);
    }

    std::optional<FakeAppDocuments> appDocuments;
};

TEST_F(AppWindowsTest, ASecondFileOpensAsATabOfTheFrontWindowWithoutMovingItsView) {
    const auto first = onScreen(openFile(files.write("a.md", "# A\n")));
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->window()->tabBarShown());

    const auto second = windowOf(openFile(files.write("b.md", "# B\n")));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->window(), first->window());
    GtkWidget* parent = gtk_widget_get_parent(second->web()->widget());
    ASSERT_NE(parent, nullptr) << "the view was placed where it was built";
    ASSERT_EQ(onScreen(second->document()), second);
    EXPECT_EQ(gtk_widget_get_parent(second->web()->widget()), parent) << "the view never moved";
    EXPECT_EQ(gtk_widget_get_root(second->web()->widget()), GTK_ROOT(first->window()->gtkWindow().gobj()));
    EXPECT_TRUE(first->window()->tabBarShown());
    EXPECT_EQ(first->window()->gtkWindow().get_title(), "b.md");

    EXPECT_EQ(first->windowTabs().otherTabs(), std::vector{second});
    EXPECT_EQ(second->windowTabs().otherTabs(), std::vector{first});
    EXPECT_EQ(windows->frontToBack().front(), second);
    // Making a tab the current one brings it to the front.
    first->present();
    EXPECT_EQ(windows->frontToBack().front(), first);
    EXPECT_EQ(first->window()->gtkWindow().get_title(), "a.md");
}

TEST_F(AppWindowsTest, ASecondWindowOnADocumentStandsApart) {
    const auto first = onScreen(openFile(files.write("a.md", "# A\n")));
    ASSERT_NE(first, nullptr);
    const auto second = first->windowTabs().newWindowForDocument();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->window(), first->window());
    EXPECT_EQ(first->document()->views().size(), 2u);
    ASSERT_TRUE(pumpUntil([&] { return second->attached() && second->webShown(); }));
    EXPECT_TRUE(first->windowTabs().otherTabs().empty());
    EXPECT_EQ(windows->frontToBack().front(), second);
    EXPECT_EQ(pageText(*second->web()), "# A\n");

    // Later documents still join the front window as tabs.
    const auto third = onScreen(openFile(files.write("c.md", "# C\n")));
    EXPECT_EQ(third->window(), second->window());
}

TEST_F(AppWindowsTest, TheAIToolbarItemOfEveryWindowFollowsTheSetting) {
    defaults->set("aiEnabled", true);
    const auto first = onScreen(openFile(files.write("a.md", "# A\n")));
    ASSERT_NE(first, nullptr);
    const auto second = first->windowTabs().newWindowForDocument();
    ASSERT_NE(second, nullptr);
    const auto item = [](const std::shared_ptr<EditorController>& editor) {
        auto* toolbar = editor->window()->toolbar();
        return toolbar ? toolbar->item("ai") : nullptr;
    };
    ASSERT_NE(item(first), nullptr);
    ASSERT_NE(item(second), nullptr);
    for (const bool shown : {false, true}) {
        showAiToolbarItems(*controller, *windows, shown);
        EXPECT_EQ(item(first)->get_visible(), shown);
        EXPECT_EQ(item(second)->get_visible(), shown);
    }
}

TEST_F(AppWindowsTest, TheNewTabButtonOpensAnUntitledDocumentBesideTheWindow) {
    const auto first = onScreen(openFile(files.write("a.md", "# A\n")));
    ASSERT_NE(first, nullptr);
    first->windowTabs().newWindowForTab();
    ASSERT_EQ(controller->documents().size(), 2u);
    const auto tab = onScreen(controller->documents().back());
    EXPECT_FALSE(tab->document()->filePath());
    EXPECT_EQ(tab->window(), first->window());
    EXPECT_EQ(first->windowTabs().otherTabs(), std::vector{tab});
}

TEST_F(AppWindowsTest, CloseClosesTheTabInFrontAndItsDocumentAndLeavesTheOthers) {
    const auto first = onScreen(openFile(files.write("a.md", "# A\n")));
    const auto second = onScreen(openFile(files.write("b.md", "# B\n")));
    ASSERT_TRUE(first && second);
    // File ▸ Close, and its key.
    first->window()->gtkWindow().lookup_action("performClose")->activate();
    EXPECT_TRUE(second->visible()) << "on screen while its document decides";
    ASSERT_TRUE(pumpUntil([&] { return controller->documents().size() == 1; }));
    EXPECT_FALSE(second->visible());
    EXPECT_EQ(controller->documents().front(), first->document());
    EXPECT_TRUE(first->visible());
    EXPECT_FALSE(first->window()->tabBarShown());
    EXPECT_EQ(windows->frontToBack(), std::vector<std::shared_ptr<WindowController>>{first});
}

// The window's close button closes its tabs all or none: each untitled one with text is asked
// about in turn, in front; a Cancel keeps every tab, the first one's Don't Save and the clean
// note's included, and hands the window back with the tab that was in front. A document that
// another window shows too stays open there.
TEST_F(AppWindowsTest, TheWindowsCloseButtonAsksForEachUnsavedTabAndACancelKeepsThemAll) {
    const auto note = onScreen(openFile(files.write("a.md", "# A\n")));
    ASSERT_NE(note, nullptr);
    const auto typedTab = [&](const std::string& text) {
        note->windowTabs().newWindowForTab();
        const auto tab = onScreen(controller->documents().back());
        script(*tab->web(), "tovra.view.dispatch({changes: {from: 0, insert: '" + text +
                                "'}, userEvent: 'input'}); return true;");
        EXPECT_TRUE(pumpUntil([&] { return tab->document()->isDocumentEdited(); }));
        return tab;
    };
    const auto draft = typedTab("Draft");
    const auto other = typedTab("Other");
    note->present();

    struct Asked {
        std::shared_ptr<MarkdownDocument> document;
        bool inFront;
    };
    std::vector<Asked> asked;
    std::vector<bool> answers{true, false};
    askToSave = [&](const std::shared_ptr<MarkdownDocument>& document, std::function<void(bool)> answer) {
        const auto tab = windowOf(document);
        asked.push_back({document, tab->visible() && tab->window()->current() == tab});
        const bool close = answers.at(asked.size() - 1);
        answer(close);
    };
    auto& window = note->window()->gtkWindow();
    window.close();
    ASSERT_TRUE(pumpUntil([&] { return asked.size() == 2 && !note->window()->closing(); }));
    EXPECT_EQ(asked[0].document, draft->document());
    EXPECT_EQ(asked[1].document, other->document());
    EXPECT_TRUE(asked[0].inFront && asked[1].inFront) << "each asked about in front";
    EXPECT_EQ(controller->documents().size(), 3u);
    EXPECT_EQ(note->window()->tabs(), (std::vector{note, draft, other}));
    EXPECT_TRUE(window.get_visible());
    EXPECT_EQ(note->window()->current(), note);
    EXPECT_EQ(windows->frontToBack().front(), note);
    EXPECT_EQ(windows->frontToBack().size(), 3u);

    // Asked again about both, it goes with every tab; the note stays open in a window of its own.
    const auto elsewhere = note->windowTabs().newWindowForDocument();
    ASSERT_TRUE(elsewhere && pumpUntil([&] { return elsewhere->attached() && elsewhere->webShown(); }));
    answers.insert(answers.end(), {true, true});
    window.close();
    ASSERT_TRUE(pumpUntil([&] { return controller->documents().size() == 1; }));
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(controller->documents().front(), elsewhere->document());
    EXPECT_EQ(elsewhere->document()->views().size(), 1u);
    EXPECT_FALSE(window.get_visible());
    EXPECT_TRUE(elsewhere->visible());
    EXPECT_EQ(windows->frontToBack(), std::vector<std::shared_ptr<WindowController>>{elsewhere});
}

// The Window menu's rows: every tab on screen in a steady order (the windows as they opened, each
// one's tabs in its tab row's order), the tab in front marked; a chosen row shows its tab in front.
TEST_F(AppWindowsTest, TheWindowMenuListsTabsInASteadyOrderAndShowsTheChosenOne) {
    const auto a = onScreen(openFile(files.write("a.md", "# A\n")));
    const auto b = onScreen(openFile(files.write("b.md", "# B\n")));
    ASSERT_TRUE(a && b);
    const auto second = a->windowTabs().newWindowForDocument();
    ASSERT_TRUE(second && pumpUntil([&] { return second->attached() && second->visible(); }));
    const auto row = [](const std::shared_ptr<EditorController>& tab, bool inFront) {
        return ApplicationWindows::Listed{tab->title(), std::to_string(tab->viewId()), inFront};
    };
    EXPECT_EQ(windows->listed(), (std::vector{row(a, false), row(b, false), row(second, true)}));

    ASSERT_TRUE(windows->showListed(std::to_string(a->viewId())));
    EXPECT_EQ(a->window()->current(), a) << "the chosen tab, not the one last in front";
    EXPECT_EQ(windows->frontToBack().front(), a);
    EXPECT_EQ(windows->listed(), (std::vector{row(a, true), row(b, false), row(second, false)}));
    EXPECT_FALSE(windows->showListed("0"));
}

TEST_F(AppWindowsTest, TheNextDocumentTakesTheWindowBuiltAheadIntoTheFrontWindow) {
    const auto first = onScreen(openFile(files.write("a.md", "# A\n")));
    ASSERT_NE(first, nullptr);
    auto* spare = windows->spareWindow();
    EXPECT_TRUE(spare->refillPending());
    // The window ahead waits for the first window's page to paint.
    ASSERT_TRUE(pumpUntil([&] { return !services->pool->awaitingPaint(); }));
    scheduler.advance(services->limits.spareDelay);
    ASSERT_NE(spare->spare(), nullptr) << "built 1.2 s after the window was made";
    const std::weak_ptr<EditorController> ahead = spare->spare();
    marks.clear();

    const auto second = windowOf(openFile(files.write("b.md", "# B\n")));
    EXPECT_EQ(second, ahead.lock()) << "the window built ahead is taken";
    EXPECT_EQ(second->window(), first->window()) << "its tab moved into the front window before it had a view";
    EXPECT_EQ(marks.front(), "window build");
    EXPECT_EQ(std::count(marks.begin(), marks.end(), "w: window"), 0) << "nothing was built";
    EXPECT_EQ(onScreen(second->document()), second);
    EXPECT_TRUE(spare->refillPending());
}

TEST_F(AppWindowsTest, AnEmptyUntitledWindowTakesAnOpenedFileAndShowsItsText) {
    const auto untitled = controller->openUntitledDocumentAndDisplay(true);
    const auto window = onScreen(untitled);
    ASSERT_NE(window, nullptr);
    const auto view = window->web();
    const std::string text = "# Taken over\n\nThe untitled window shows this file now.\n";
    const auto opened = openFile(files.write("taken.md", text));
    ASSERT_TRUE(pumpUntil([&] { return window->document() == opened && window->attached() && window->webShown(); }));
    EXPECT_EQ(windowOf(opened), window);
    EXPECT_EQ(window->web(), view) << "the same window and view";
    EXPECT_EQ(controller->documents(), std::vector{opened});
    EXPECT_EQ(window->window()->gtkWindow().get_title(), "taken.md");
    EXPECT_EQ(pageText(*view), text);

    // What is on screen is the text, not a blank page.
    GdkTexture* shot = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        if (shot) return true;
        bool done = false;
        webkit_web_view_get_snapshot(
            view->webView(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* out = static_cast<std::pair<GdkTexture**, bool*>*>(data);
                *out->first = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                *out->second = true;
                delete out;
            },
            new std::pair<GdkTexture**, bool*>(&shot, &done));
        pumpUntil([&] { return done; });
        return shot != nullptr;
    }));
    const int width = gdk_texture_get_width(shot), height = gdk_texture_get_height(shot);
    std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
    gdk_texture_download(shot, pixels.data(), static_cast<gsize>(width) * 4);
    g_object_unref(shot);
    std::size_t dark = 0, light = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // GDK_MEMORY_DEFAULT: premultiplied B, G, R, A.
        const int luminance = (pixels[i + 2] * 299 + pixels[i + 1] * 587 + pixels[i] * 114) / 1000;
        dark += pixels[i + 3] > 200 && luminance < 100;
        light += pixels[i + 3] > 200 && luminance > 200;
    }
    EXPECT_GT(dark, 200u) << "no text on screen";
    EXPECT_GT(light, pixels.size() / 4 / 2) << "no page on screen";
}

// The real link service with the file actions that tell it of their moves; its batches are
// held until the test ends them.
class AppLinksTest : public DocumentWindowsTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        links.setUndo(ops.undo());
        links.setBatchRun([this](auto, auto, LinkService::Done done) { batchDone = std::move(done); });
        startWindows(*services, &links);
    }

    /// Moves a file, as Move To does, and lets the service start its batch.
    void holdABatch() {
        ops.move(files.write("moved.md"), files / "arrived.md", "Move", true);
        linkScheduler.advance({});
        ASSERT_TRUE(batchDone);
    }

    ManualClock linkClock;
    ManualScheduler linkScheduler{linkClock};
    LinkService links{linkScheduler};
    FileOps ops{links, queue, {}};
    LinkService::Done batchDone;
};

TEST_F(AppLinksTest, ARenameIsRefusedAndClosingAndQuittingWaitUntilTheBatchEnds) {
    const auto note = files.write("a.md", "# A\n");
    const auto window = onScreen(openFile(note));
    ASSERT_TRUE(window);
    holdABatch();

    try {
        ops.move(note, files / "b.md", "Rename", true);
        ADD_FAILURE() << "renamed while links update";
    } catch (const FileOpsError& error) {
        EXPECT_EQ(error.message(), "File links are still updating. Try again in a moment.");
    }
    EXPECT_TRUE(std::filesystem::exists(note));
    EXPECT_FALSE(ops.undo().canUndo());

    int replies = 0;
    const AppDelegate::LinkWork work{[this] { return links.busy(); },
                                     [this](std::function<void()> go) { links.whenIdle(std::move(go)); }};
    EXPECT_EQ(AppDelegate::terminationWaits(controller->documents(), work, queue, [&] { ++replies; }),
              AppDelegate::TerminateReply::later);
    window->windowTabs().userClosed();
    pumpFor(300ms);
    EXPECT_EQ(controller->documents().size(), 1u) << "the close waits for the links";
    EXPECT_EQ(replies, 0);

    batchDone();
    EXPECT_TRUE(pumpUntil([&] { return controller->documents().empty() && replies == 1; }));
    EXPECT_FALSE(links.busy());
}

}  // namespace
}  // namespace tovra::test
