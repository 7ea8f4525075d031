// EditorWindowTest.cpp - the window's title and the page's base folder follow the document's
// edited state and location; errors show on the window; the title row in full screen; the tab
// bar items, the toolbar's menus and the window's live region for announcements; the size a
// window opens at.
#include <gtkmm.h>

#include "editor/EditorToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/MenuItems.hpp"
#include "editor/WindowRestoration.hpp"
#include "editor/WindowTabs.hpp"
#include "settings/Defaults.hpp"
#include "shell/Announce.hpp"
#include "shell/Localization.hpp"
#include "testing/FakeWindowEvents.hpp"
#include "testing/ScreenFrames.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "editor/tests/FakeSidebar.hpp"
#include "settings/StateKeys.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

class EditorWindowTest : public EditorTest {
protected:
    std::string windowTitle(const EditorController& controller) {
        return controller.window()->gtkWindow().get_title();
    }
};

TEST_F(EditorWindowTest, TheTitleAndTheBaseFolderFollowTheEditedStateAndTheFile) {
    const auto view = hookedSpare();
    const auto document = open("notes/draft.md", "# Draft\n");
    const auto controller = shown(document);
    EXPECT_EQ(controller->title(), "draft.md");
    EXPECT_EQ(windowTitle(*controller), "draft.md");

    document->updateChangeCount(MarkdownDocument::ChangeType::done);
    EXPECT_EQ(controller->title(), "draft.md \u2022");
    EXPECT_EQ(windowTitle(*controller), "draft.md \u2022");
    document->updateChangeCount(MarkdownDocument::ChangeType::cleared);
    EXPECT_EQ(windowTitle(*controller), "draft.md");

    // Moved, as Save As or a rename does.
    document->setFilePath(files / "archive" / "final.md");
    EXPECT_EQ(windowTitle(*controller), "final.md");
    ASSERT_TRUE(pumpUntil([&] { return heard(*view, "doc.base").size() == 3; }));
    const auto bases = heard(*view, "doc.base");
    EXPECT_EQ(bases[0], (json{{"baseDir", (files / "notes").string()}, {"name", "draft"}, {"home", g_get_home_dir()}}));
    EXPECT_EQ(bases[2], (json{{"baseDir", (files / "archive").string()}, {"name", "final"}, {"home", g_get_home_dir()}}));
}

TEST_F(EditorWindowTest, AnUntitledDocumentIsTitledAsSuchAndHasNoBaseFolder) {
    const auto view = hookedSpare();
    const auto document = untitled();
    const auto controller = shown(document);
    EXPECT_EQ(windowTitle(*controller), "Untitled");
    document->updateChangeCount(MarkdownDocument::ChangeType::done);
    EXPECT_EQ(windowTitle(*controller), "Untitled \u2022");
    ASSERT_TRUE(pumpUntil([&] { return heard(*view, "doc.base").size() == 1; }));
    EXPECT_EQ(heard(*view, "doc.base")[0], (json{{"baseDir", ""}, {"name", ""}, {"home", g_get_home_dir()}}));
}

TEST_F(EditorWindowTest, BeforeThePageIsAttachedOnlyTheTitleChanges) {
    const auto view = hookedSpare("control.hold = true; return true;");
    const auto document = open("held.md", "x");
    const auto controller = EditorController::create(services, document);
    document->addWindowController(controller);
    document->updateChangeCount(MarkdownDocument::ChangeType::done);
    EXPECT_EQ(controller->title(), "held.md \u2022");
    releaseAttach(*view, false);
    ASSERT_TRUE(pumpUntil([&] { return controller->attached(); }));
    EXPECT_TRUE(heard(*view, "doc.base").empty());
}

TEST_F(EditorWindowTest, EveryWindowOnTheDocumentFollowsIt) {
    const auto document = open("shared.md", "x");
    const auto first = shown(document);
    const auto second = first->windowTabs().newWindowForDocument();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->window(), first->window()) << "a window of its own";
    EXPECT_TRUE(second->window()->visible());
    document->updateChangeCount(MarkdownDocument::ChangeType::done);
    EXPECT_EQ(windowTitle(*first), "shared.md \u2022");
    EXPECT_EQ(windowTitle(*second), "shared.md \u2022");
}

TEST_F(EditorWindowTest, AnErrorIsShownInADialogOnTheWindow) {
    const auto controller = shown(open("error.md", "x"));
    controller->presentError("The file could not be saved.", "The disk is full.");
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !dialog; ++i) {
            auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
            if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window))) dialog = window;
            g_object_unref(window);
        }
        return dialog != nullptr;
    }));
    EXPECT_EQ(gtk_window_get_transient_for(dialog), GTK_WINDOW(controller->window()->gtkWindow().gobj()));
    EXPECT_TRUE(gtk_window_get_modal(dialog));
    gtk_window_destroy(dialog);
}

TEST_F(EditorWindowTest, InFullScreenTheTitleRowStaysUnlessInFocusMode) {
    const auto controller = shown(open("full.md", "x"));
    auto& window = controller->window()->gtkWindow();
    for (const bool focus : {false, true}) {
        SCOPED_TRACE(focus ? "focus mode" : "no focus mode");
        defaults->set("focusMode", focus);
        window.fullscreen();
        if (!pumpUntil([&] { return window.is_fullscreen(); }, 3s))
            GTEST_SKIP() << "no window manager to make the window full screen";
        Gtk::Widget* row = window.get_titlebar();
        EXPECT_EQ(row == nullptr, !focus) << "the title row moved into the content";
        window.unfullscreen();
        ASSERT_TRUE(pumpUntil([&] { return !window.is_fullscreen(); }));
        EXPECT_NE(window.get_titlebar(), nullptr);
    }
}

// Show Tab Bar applies to a window with one tab, Show All Tabs to one with more; the tab bar
// shown for one tab is kept as the user's setting and every single-tab window follows it.
TEST_F(EditorWindowTest, TheTabBarItemsFollowTheTabsAndTheSetting) {
    auto menus = Gio::Menu::create();
    menus->append_item(Gio::MenuItem::create("Show Tab Bar", "win.toggleTabBar"));
    services->menus = menus;
    const auto label = [&] {
        gchar* text = nullptr;
        g_menu_model_get_item_attribute(G_MENU_MODEL(menus->gobj()), 0, G_MENU_ATTRIBUTE_LABEL, "s", &text);
        std::string out = text ? text : "";
        g_free(text);
        return out;
    };
    const auto held = open("a.md", "# A\n");  // a window holds its document weakly
    const auto first = shown(held);
    ASSERT_TRUE(first);
    auto& window = first->window()->gtkWindow();
    const auto enabled = [&](const char* name) { return window.lookup_action(name)->get_enabled(); };
    EXPECT_FALSE(first->window()->tabBarShown());
    EXPECT_TRUE(enabled("toggleTabBar"));
    EXPECT_FALSE(enabled("toggleTabOverview"));
    EXPECT_EQ(label(), "Show Tab Bar");

    window.lookup_action("toggleTabBar")->activate();
    EXPECT_TRUE(first->window()->tabBarShown());
    EXPECT_EQ(defaults->find(keys::showTabBar), true);
    EXPECT_EQ(label(), "Hide Tab Bar");
    const auto other = first->windowTabs().newWindowForDocument();
    ASSERT_TRUE(other && pumpUntil([&] { return other->visible(); }));
    EXPECT_TRUE(other->window()->tabBarShown()) << "a new window follows the setting";

    // A second tab: the tab bar is the tabs' own now, and the overview is offered.
    const auto document = open("b.md", "# B\n");
    const auto second = EditorController::create(services, document, first->window()->shared_from_this());
    document->addWindowController(second);
    second->present();
    ASSERT_TRUE(pumpUntil([&] { return second->attached() && first->window()->tabs().size() == 2; }));
    EXPECT_FALSE(enabled("toggleTabBar"));
    EXPECT_TRUE(enabled("toggleTabOverview"));

    window.lookup_action("toggleTabOverview")->activate();
    auto* popover = first->window()->allTabs();
    ASSERT_TRUE(popover) << "no overview";
    auto* list = dynamic_cast<Gtk::ListBox*>(popover->get_child());
    ASSERT_TRUE(list);
    std::vector<std::string> titles;
    for (int i = 0; auto* row = list->get_row_at_index(i); ++i)
        titles.push_back(dynamic_cast<Gtk::Label*>(row->get_child())->get_text());
    EXPECT_EQ(titles, (std::vector<std::string>{"a.md", "b.md"}));
    EXPECT_EQ(list->get_selected_row(), list->get_row_at_index(1)) << "the current tab is marked";
    list->get_row_at_index(0)->activate();
    EXPECT_EQ(first->window()->current(), first);
    EXPECT_TRUE(pumpUntil([&] { return first->window()->allTabs() == nullptr; }));

    // Back to one tab, and the tab bar switched off again for every window.
    second->windowTabs().userClosed();
    ASSERT_TRUE(pumpUntil([&] { return first->window()->tabs().size() == 1; }));
    EXPECT_TRUE(first->window()->tabBarShown()) << "still the user's choice";
    window.lookup_action("toggleTabBar")->activate();
    EXPECT_FALSE(first->window()->tabBarShown());
    EXPECT_FALSE(other->window()->tabBarShown());
    EXPECT_EQ(defaults->find(keys::showTabBar), false);
}

// A tab behind another one whose page is replaced (its web process ended) attaches the new page
// without taking the keyboard from the tab in front; keys typed go on to the note on show.
// Each menu of the toolbar is made when it first opens, from the application's menus as they
// are then.
TEST_F(EditorWindowTest, TheToolbarsMenusHoldTheApplicationsItemsOnceOpened) {
    const auto menus = standInMenus();
    auto insert = Gio::Menu::create();
    insert->append("link", "win.cmd-link");
    auto insertItem = Gio::MenuItem::create("Insert", insert);
    insertItem->set_attribute_value(Localization::kIdentifierAttribute, Glib::Variant<Glib::ustring>::create("Insert"));
    menus->append_item(insertItem);
    const auto view = hookedSpare();
    const auto controller = shown(open("menus.md", "x"));
    auto* toolbar = controller->window()->toolbar();
    ASSERT_TRUE(toolbar);
    const struct {
        const char* item;
        std::vector<std::string> commands;
    } cases[] = {{"textStyle", {"strong"}}, {"lists", {}}, {"insert", {"link"}}};
    for (const auto& [item, commands] : cases) {
        SCOPED_TRACE(item);
        auto* button = dynamic_cast<Gtk::MenuButton*>(toolbar->item(item));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->get_popover(), nullptr) << "no menu before the first opening";
        button->popup();
        EXPECT_EQ(MenuItems::commandIds(button->get_menu_model()), commands);
        button->popdown();
    }
}

TEST_F(EditorWindowTest, ATabBehindAnotherKeepsTheKeyboardWhereItIs) {
    const auto first = open("a.md", "# A\n");  // a window holds its document weakly
    const auto second = open("b.md", "# B\n");
    const auto a = shown(first);
    ASSERT_TRUE(a);
    const auto b = EditorController::create(services, second, a->window()->shared_from_this());
    second->addWindowController(b);
    b->present();
    auto* root = GTK_ROOT(a->window()->gtkWindow().gobj());
    ASSERT_TRUE(pumpUntil([&] { return b->attached() && a->window()->current() == b; }));
    ASSERT_EQ(gtk_root_get_focus(root), b->web()->widget());

    const auto dead = a->web();
    webkit_web_view_terminate_web_process(dead->webView());
    ASSERT_TRUE(pumpUntil([&] { return a->web() != dead && a->attached(); }));
    EXPECT_EQ(a->window()->current(), b);
    EXPECT_EQ(gtk_root_get_focus(root), b->web()->widget()) << "the keyboard went to the tab behind";

    // Brought to the front, the tab's new page takes the keyboard.
    a->present();
    EXPECT_EQ(gtk_root_get_focus(root), a->web()->widget());
}

// An announcement goes to the live region of the window it is made from: a status label, out
// of sight but offered to assistive technologies, whose text changes even for a repeated text.
TEST_F(EditorWindowTest, AnnouncementsReachTheLiveRegionOfTheirWindow) {
    const auto held = open("a.md", "# A\n");  // a window holds its document weakly
    const auto first = shown(held);
    const auto second = first->windowTabs().newWindowForDocument();
    ASSERT_TRUE(second && pumpUntil([&] { return second->visible(); }));
    GtkLabel* region = second->window()->announcer();
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(region)), GTK_ACCESSIBLE_ROLE_STATUS);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(region))) << "a hidden widget is not offered to a screen reader";
    EXPECT_EQ(gtk_widget_get_opacity(GTK_WIDGET(region)), 0.0);
    EXPECT_EQ(gtk_widget_get_root(GTK_WIDGET(region)), GTK_ROOT(second->window()->gtkWindow().gobj()));

    int changes = 0;
    const auto counted = g_signal_connect_swapped(region, "notify::label", G_CALLBACK(+[](int* count) { ++*count; }),
                                                  &changes);
    Announce::say("3 matches", second->window()->titleRow(), Announce::Priority::Low);
    EXPECT_STREQ(gtk_label_get_text(region), "3 matches");
    EXPECT_STREQ(gtk_label_get_text(first->window()->announcer()), "") << "not the other window's";
    Announce::say("3 matches", second->window()->titleRow(), Announce::Priority::Low);
    EXPECT_STREQ(gtk_label_get_text(region), "3 matches");
    EXPECT_GE(changes, 3) << "the same text again is a change too";
    g_signal_handler_disconnect(region, counted);
}

// A note window resized by the user keeps its size with its restorable state and, closed, leaves
// it to the next one; a restored window opens at the size it was saved with; none opens larger
// than the screen.
TEST_F(EditorWindowTest, ANoteWindowOpensAtTheSizeTheUserLeftItAt) {
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) GTEST_SKIP() << "needs an X server";
    const auto sizeOf = [](EditorController& controller) {
        const auto frame = managedFrame(GTK_WINDOW(controller.window()->gtkWindow().gobj()));
        return frame ? std::pair(frame->width, frame->height) : std::pair(0, 0);
    };
    const auto first = shown(open("a.md", "x"));
    ASSERT_TRUE(pumpUntil([&] { return sizeOf(*first) == std::pair(900, 700); }));
    resizeFromOutside(GTK_WINDOW(first->window()->gtkWindow().gobj()), 640, 480);
    ASSERT_TRUE(pumpUntil([&] { return first->window()->frame() == WindowFrame{640, 480, false}; }));
    // Kept with the window's restorable state once the size has rested.
    int saved = 0;
    FakeWindowEvents events{services->offers};
    events.onRestorable = [&](const std::shared_ptr<EditorController>&) { ++saved; };
    scheduler.advance(services->limits.resizeRest);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(first->windowRestoration().encodeRestorableState()["windowFrame"],
              (nlohmann::json{{"width", 640}, {"height", 480}, {"maximized", false}}));
    first->window()->gtkWindow().close();
    ASSERT_TRUE(pumpUntil([&] { return !first->visible(); }));

    const auto second = shown(open("b.md", "x"));
    EXPECT_TRUE(pumpUntil([&] { return sizeOf(*second) == std::pair(640, 480); }))
        << sizeOf(*second).first << " x " << sizeOf(*second).second;

    const ScreenArea screen = screenArea();
    struct Case {
        const char* name;
        nlohmann::json frame;
        std::pair<int, int> want;
    };
    const Case cases[] = {
        {"saved", {{"width", 720}, {"height", 450}}, {720, 450}},
        {"larger than the screen", {{"width", 3000}, {"height", 2000}}, {screen.width, screen.height}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = open(std::string(c.name) + ".md", "x");
        const auto restored = EditorController::create(services, document);
        document->addWindowController(restored);
        restored->windowRestoration().restoreState({{"windowFrame", c.frame}});
        restored->present();
        EXPECT_TRUE(pumpUntil([&] { return sizeOf(*restored) == c.want; }))
            << sizeOf(*restored).first << " x " << sizeOf(*restored).second;
    }
}

}  // namespace
}  // namespace tovra::test
