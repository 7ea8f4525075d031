// KeyboardFocusTest.cpp - a window's menu bar under a private X server: an item chosen from it
// closes every menu and gives the keyboard back to the widget the menus took it from unless the
// item gave it elsewhere; menus closed without a choice and a title under the pointer give it
// back too, while a switch to the next menu with a key or a check item switched in place keep it
// in the menus.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <functional>
#include <string>

#include "testing/MainLoop.hpp"
#include "testing/XTestInput.hpp"
#include "ui/KeyboardFocus.hpp"

namespace tovra::test {
namespace {

// Under the menu bar of the window: an entry standing in for the page, and a field an item shows.
class KeyboardFocusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override {
        auto file = Gio::Menu::create();
        file->append("Open", "test.open");
        auto exportTo = Gio::Menu::create();
        exportTo->append("HTML", "test.open");
        file->append_submenu("Export To", exportTo);
        auto edit = Gio::Menu::create();
        edit->append("Cut", "test.cut");
        edit->append("Spelling", "test.spelling");
        auto model = Gio::Menu::create();
        model->append_submenu("File", file);
        model->append_submenu("Edit", edit);

        auto actions = Gio::SimpleActionGroup::create();
        actions->add_action("open", [this] {
            ++opened;
            if (command) command();
        });
        actions->add_action("cut", [] {});
        spelling = actions->add_action_bool("spelling", [this] {
            bool on = false;
            spelling->get_state(on);
            spelling->change_state(!on);
        });
        window.insert_action_group("test", actions);

        bar = Gtk::make_managed<Gtk::PopoverMenuBar>(model);
        box.append(*bar);
        box.append(page);
        box.append(field);
        field.set_visible(false);
        window.set_child(box);
        KeyboardFocus::follow(window.gobj());
        window.present();
        ASSERT_TRUE(pumpUntil([&] { return bar->get_mapped() && page.grab_focus() && focus() == pageWidget(); }));
    }

    GtkWidget* focus() {
        GtkWidget* widget = gtk_root_get_focus(GTK_ROOT(window.gobj()));
        // An entry's keyboard is its text part's.
        GtkWidget* entry = widget ? gtk_widget_get_ancestor(widget, GTK_TYPE_ENTRY) : nullptr;
        return entry ? entry : widget;
    }

    GtkWidget* title(const std::string& text) {
        for (GtkWidget* item = gtk_widget_get_first_child(GTK_WIDGET(bar->gobj())); item;
             item = gtk_widget_get_next_sibling(item))
            for (GtkWidget* child = gtk_widget_get_first_child(item); child; child = gtk_widget_get_next_sibling(child))
                if (GTK_IS_LABEL(child) && text == gtk_label_get_text(GTK_LABEL(child))) return item;
        return nullptr;
    }

    static GtkWidget* menuOf(GtkWidget* title) {
        for (GtkWidget* child = gtk_widget_get_first_child(title); child; child = gtk_widget_get_next_sibling(child))
            if (GTK_IS_POPOVER(child)) return child;
        return nullptr;
    }

    static GtkWidget* item(GtkWidget* menu, const std::string& text) {
        if (g_type_is_a(G_OBJECT_TYPE(menu), g_type_from_name("GtkModelButton"))) {
            gchar* shown = nullptr;
            g_object_get(menu, "text", &shown, nullptr);
            const bool found = shown && text == shown;
            g_free(shown);
            if (found) return menu;
        }
        for (GtkWidget* child = gtk_widget_get_first_child(menu); child; child = gtk_widget_get_next_sibling(child))
            if (GtkWidget* found = item(child, text)) return found;
        return nullptr;
    }

    static GtkWidget* submenuOf(GtkWidget* item) {
        GObject* submenu = nullptr;
        g_object_get(item, "popover", &submenu, nullptr);
        if (submenu) g_object_unref(submenu);
        return GTK_WIDGET(submenu);
    }

    bool anyMenuOpen() {
        for (const char* text : {"File", "Edit"})
            if (gtk_widget_get_mapped(menuOf(title(text)))) return true;
        return false;
    }

    /// Opens `menu` as activating what leads to it does (its title, its item), until an item in
    /// it has the keyboard and the menu was drawn, as a user sees it before the next key.
    bool open(GtkWidget* opener, GtkWidget* menu) {
        gtk_widget_activate(opener);
        if (!pumpUntil([&] { return gtk_widget_get_mapped(menu) && focus() && gtk_widget_is_ancestor(focus(), menu); }))
            return false;
        settle();
        return !::testing::Test::HasFatalFailure();
    }

    /// Runs everything pending, up to a painted frame of the window and the idle after it: what
    /// GTK and the window do about the menus (GTK moves a focus that went from the screen once a
    /// frame is painted) has been done by then.
    void settle() {
        GtkWidget* widget = GTK_WIDGET(window.gobj());
        bool painted = false;
        bool idle = false;
        GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
        const gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer done) {
                                                    *static_cast<bool*>(done) = true;
                                                }),
                                                &painted);
        gtk_widget_queue_draw(widget);
        const bool paintedAtAll = pumpUntil([&] { return painted; });
        g_signal_handler_disconnect(clock, handler);
        ASSERT_TRUE(paintedAtAll);
        g_idle_add_full(
            G_PRIORITY_LOW, +[](gpointer done) {
                *static_cast<bool*>(done) = true;
                return G_SOURCE_REMOVE;
            },
            &idle, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return idle; }));
    }

public:
    GtkWidget* pageWidget() { return GTK_WIDGET(page.gobj()); }

    Gtk::Window window;
    Gtk::Box box{Gtk::Orientation::VERTICAL};
    Gtk::PopoverMenuBar* bar = nullptr;
    Gtk::Entry page;
    Gtk::Entry field;
    Glib::RefPtr<Gio::SimpleAction> spelling;
    int opened = 0;
    std::function<void()> command;
};

TEST_F(KeyboardFocusTest, AChosenItemClosesTheMenusAndGivesTheKeyboardBack) {
    struct Case {
        const char* name;
        bool fromSubmenu;
        std::function<void(KeyboardFocusTest&)> command;
        std::function<GtkWidget*(KeyboardFocusTest&)> keyboard;
    };
    const Case cases[] = {
        {"an item of a menu", false, {}, [](auto& t) { return t.pageWidget(); }},
        {"an item of a submenu", true, {}, [](auto& t) { return t.pageWidget(); }},
        {"an item that shows a field of its own", true,
         [](auto& t) {
             t.field.set_visible(true);
             t.field.grab_focus();
         },
         [](auto& t) { return GTK_WIDGET(t.field.gobj()); }},
        {"an item that takes the page off the screen", false, [](auto& t) { t.page.set_visible(false); },
         [](auto&) -> GtkWidget* { return nullptr; }},
    };
    GtkWidget* file = title("File");
    GtkWidget* exportTo = item(menuOf(file), "Export To");
    GtkWidget* submenu = submenuOf(exportTo);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page.set_visible(true);
        field.set_visible(false);
        ASSERT_TRUE(pumpUntil([&] { return page.grab_focus() && focus() == pageWidget(); }));
        command = c.command ? std::function<void()>([&] { c.command(*this); }) : nullptr;
        const int before = opened;

        ASSERT_TRUE(open(file, menuOf(file)));
        GtkWidget* chosen = item(menuOf(file), "Open");
        if (c.fromSubmenu) {
            ASSERT_TRUE(open(exportTo, submenu));
            chosen = item(submenu, "HTML");
        }
        gtk_widget_activate(chosen);
        EXPECT_EQ(opened, before + 1);
        EXPECT_TRUE(pumpUntil([&] { return !anyMenuOpen() && focus() == c.keyboard(*this); }))
            << "a menu open: " << anyMenuOpen() << ", the keyboard on "
            << (focus() ? G_OBJECT_TYPE_NAME(focus()) : "none");
        // As a user sees the menus go before the next choice: a menu that opens before the X
        // server answered for one shown and closed at once stops the window's frames.
        settle();
    }
}

TEST_F(KeyboardFocusTest, MenusClosedWithoutAChoiceGiveTheKeyboardBackButKeepItWhileTheyAreUsed) {
    GtkWidget* file = title("File");
    GtkWidget* edit = title("Edit");

    // The pointer passing over a title gives it the keyboard, as does a menu that closes (Escape,
    // a press outside it) without a choice.
    gtk_widget_grab_focus(file);
    EXPECT_TRUE(pumpUntil([&] { return focus() == pageWidget(); })) << "after a title under the pointer";
    ASSERT_TRUE(open(file, menuOf(file)));
    gtk_popover_popdown(GTK_POPOVER(menuOf(file)));
    EXPECT_TRUE(pumpUntil([&] { return focus() == pageWidget(); })) << "after a menu closed";

    // The arrow keys move from menu to menu, wherever the pointer is.
    if (!onXServer()) GTEST_SKIP() << "keys need an X server";
    ASSERT_TRUE(movePointerTo(pageWidget(), GRAPHENE_POINT_INIT(4, 4)));
    ASSERT_TRUE(pumpUntil([&] {
        gtk_window_present(window.gobj());
        return window.is_active();
    }));
    ASSERT_TRUE(open(file, menuOf(file)));
    pressChord({XK_Right});
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(menuOf(edit)); }));
    settle();
    EXPECT_TRUE(gtk_widget_get_mapped(menuOf(edit)));
    EXPECT_TRUE(focus() && gtk_widget_is_ancestor(focus(), menuOf(edit))) << "the next menu keeps the keyboard";

    // A check item switched with Space stays in its open menu.
    GtkWidget* check = item(menuOf(edit), "Spelling");
    ASSERT_TRUE(pumpUntil([&] {
        gtk_window_present(window.gobj());
        return gtk_widget_grab_focus(check) && window.is_active();
    }));
    pressChord({XK_space});
    ASSERT_TRUE(pumpUntil([&] {
        bool on = false;
        spelling->get_state(on);
        return on;
    }));
    settle();
    EXPECT_TRUE(gtk_widget_get_mapped(menuOf(edit)));
    EXPECT_EQ(focus(), check);
}

}  // namespace
}  // namespace tovra::test
