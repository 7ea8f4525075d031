// UiTest.cpp - the shared GTK pieces under a private X server: an alert's buttons in order and its
// one answer, alerts that go with their window or close it, the save chooser over a folder that
// went away, what an empty-state panel shows, and how the focus trace names what has the keyboard.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <fstream>
#include <functional>
#include <set>

#include "testing/MainLoop.hpp"
#include "testing/TempDir.hpp"
#include "ui/Alert.hpp"
#include "ui/EmptyStateView.hpp"
#include "ui/FileChooser.hpp"
#include "ui/FocusTrace.hpp"

namespace fs = std::filesystem;

namespace tovra::test {
namespace {

// Hidden windows stay in GTK's list of toplevels until they are destroyed, hence the check for
// visibility. The cast also accepts derived classes, so shown<Gtk::Window>() counts dialogs as
// well.
template <typename W>
std::vector<W*> shown() {
    std::vector<W*> found;
    for (auto* window : Gtk::Window::list_toplevels())
        if (auto* widget = dynamic_cast<W*>(window); widget && widget->get_visible()) found.push_back(widget);
    return found;
}

// Walks the tree depth first, a parent before its children, so the buttons come in the order of
// the widget tree, which the alert test compares with the expected titles. The widget passed in
// counts too if it is a button.
std::vector<Gtk::Button*> buttonsOf(Gtk::Widget& widget) {
    std::vector<Gtk::Button*> found;
    if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) found.push_back(button);
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        for (auto* button : buttonsOf(*child)) found.push_back(button);
    return found;
}

class UiTest : public ::testing::Test {
protected:
    // Without a Gtk::Application both GTK and gtkmm's wrapper types have to be set up by hand,
    // before any test makes a widget.
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }
};

TEST_F(UiTest, AlertShowsItsButtonsInOrderAndAnswersOnce) {
    struct Case {
        const char* name;
        AlertOptions options;
        std::vector<std::string> titles;
        // The response sent to the dialog, which has to reach the callback unchanged.
        int respond;
    };
    // "_OK" keeps the underscore that marks GTK's mnemonic, since the label is compared as stored.
    // GTK_RESPONSE_DELETE_EVENT is what GTK sends when a dialog's window is closed; the callback
    // gets it although no button carries it.
    const std::vector<Case> cases = {
        {"buttons of its own, a destructive one",
         {.message = "Revert?",
          .detail = "Changes will be lost.",
          .buttons = {{"Cancel", GTK_RESPONSE_CANCEL}, {"Revert", 1, true}},
          .defaultResponse = 1},
         {"Cancel", "Revert"},
         1},
        {"no buttons: GTK's OK", {.message = "Could not save."}, {"_OK"}, GTK_RESPONSE_OK},
        {"closed", {.message = "Keep?", .buttons = {{"Keep", 7}}}, {"Keep"}, GTK_RESPONSE_DELETE_EVENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> answers;
        auto& dialog = showAlert(c.options, [&](int response) { answers.push_back(response); });
        // Waits for exactly one dialog, so an alert left over from the case before would fail
        // here.
        ASSERT_TRUE(pumpUntil([] { return shown<Gtk::MessageDialog>().size() == 1; }));
        EXPECT_EQ(dialog.property_text().get_value().raw(), c.options.message);
        EXPECT_EQ(dialog.property_secondary_text().get_value().raw(), c.options.detail);
        std::vector<std::string> titles;
        for (auto* button : buttonsOf(*dialog.get_child())) {
            const std::string title = button->get_label();
            titles.push_back(title);
            // A button widget does not say which AlertButton it came from, so the two are matched
            // by title. GTK's own "_OK" matches none and must therefore not look destructive.
            const bool destructive = std::any_of(c.options.buttons.begin(), c.options.buttons.end(),
                                                 [&](const AlertButton& b) { return b.destructive && b.title == title; });
            EXPECT_EQ(button->has_css_class("destructive-action"), destructive) << title;
        }
        EXPECT_EQ(titles, c.titles);
        // Set in the first case alone, where response 1 belongs to Revert, so Enter would choose
        // that button.
        if (c.options.defaultResponse) {
            auto* preferred = dialog.get_widget_for_response(*c.options.defaultResponse);
            ASSERT_TRUE(preferred);
            EXPECT_EQ(dialog.get_default_widget(), preferred);
        }
        dialog.response(c.respond);
        // The alert goes away once it is answered, so the dialog reference must not be used from
        // here on.
        ASSERT_TRUE(pumpUntil([] { return shown<Gtk::MessageDialog>().empty(); }));
        // Lets the loop run a little longer, so that a second answer arriving late would be in the
        // list before it is compared.
        pumpFor(std::chrono::milliseconds(20));
        EXPECT_EQ(answers, std::vector<int>{c.respond});
    }
}

TEST_F(UiTest, AlertGoesWithItsWindowUnansweredOrClosesItsWindowWhenAnswered) {
    // Gone with its window: the answer is dropped, never called.
    struct Dropped {
        bool* flag;
        ~Dropped() { *flag = true; }
    };
    bool dropped = false;
    bool answered = false;
    {
        // GTK keeps a managed toplevel alive until destroy(), so leaving the block would not end
        // the window by itself.
        auto* window = Gtk::make_managed<Gtk::Window>();
        window->present();
        auto token = std::make_shared<Dropped>(Dropped{&dropped});
        showAlert({.message = "Unlock?", .parent = window, .closesWithParent = true},
                  [&answered, token](int) { answered = true; });
        token.reset();
        ASSERT_TRUE(pumpUntil([] { return shown<Gtk::MessageDialog>().size() == 1; }));
        // Destroys the parent with the alert still open and no response sent; the alert has to
        // leave the screen with it, and the callback must not run.
        window->destroy();
    }
    ASSERT_TRUE(pumpUntil([] { return shown<Gtk::MessageDialog>().empty(); }));
    EXPECT_TRUE(dropped);
    EXPECT_FALSE(answered);

    // The answer closes the alert's window, as Don't Save closes the document's.
    auto* window = Gtk::make_managed<Gtk::Window>();
    window->present();
    int answer = 0;
    // The callback destroys the parent while the alert is still delivering its response, so
    // showAlert has to cope with losing the parent in the middle of that call.
    auto& dialog = showAlert({.message = "Close?", .parent = window},
                             [&answer, window](int response) {
                                 answer = response;
                                 window->destroy();
                             });
    ASSERT_TRUE(pumpUntil([] { return shown<Gtk::MessageDialog>().size() == 1; }));
    dialog.response(GTK_RESPONSE_OK);
    // Both conditions are needed for a clear failure: the second covers the parent and, dialogs
    // being windows, the alert too. The window pointer is not used after this.
    ASSERT_TRUE(pumpUntil([] { return shown<Gtk::MessageDialog>().empty() && shown<Gtk::Window>().empty(); }));
    EXPECT_EQ(answer, GTK_RESPONSE_OK);
}

// Drives the real GTK dialog by sending it responses. Its callback gives a path when accepted and
// an empty optional otherwise.
TEST_F(UiTest, SaveChooserAnswersThePathOrNothingAndSurvivesAFolderThatWentAway) {
    TempDir home;
    struct Case {
        const char* name;
        fs::path folder;
        int respond;
    };
    // Creates "notes" but never "gone", which is how that case gets a folder that does not exist.
    fs::create_directories(home.path() / "notes");
    const Case cases[] = {
        {"accepted in its folder", home.path() / "notes", GTK_RESPONSE_ACCEPT},
        {"a folder that went away", home.path() / "gone", GTK_RESPONSE_CANCEL},
        {"cancelled", home.path() / "notes", GTK_RESPONSE_CANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A list of optionals keeps two outcomes apart: no answer yet is an empty list, a
        // cancelled chooser is one empty optional.
        std::vector<std::optional<fs::path>> answers;
        SaveChooserOptions options;
        options.title = "Save";
        options.name = "trip.md";
        options.folder = c.folder;
        options.markdownOnly = true;
        chooseSaveLocation(options, [&](std::optional<fs::path> path) { answers.push_back(std::move(path)); });
        Gtk::FileChooserDialog* panel = nullptr;
        // The dialog is looked up among the visible toplevels, and the pointer is set again on
        // every try until one is there.
        ASSERT_TRUE(pumpUntil([&] {
            const auto panels = shown<Gtk::FileChooserDialog>();
            panel = panels.empty() ? nullptr : panels.front();
            return panel != nullptr;
        }));
        EXPECT_EQ(panel->get_current_name(), "trip.md");
        // The single filter comes from markdownOnly.
        EXPECT_EQ(panel->get_filters()->get_n_items(), 1u);
        // Over a folder that went away the chooser comes up all the same, where GTK puts it.
        if (fs::is_directory(c.folder)) {
            // The chooser may take its folder over only after it has come up, so the test waits
            // for one before reading the path; without the wait the pointer could be null.
            ASSERT_TRUE(pumpUntil([&] { return panel->get_current_folder() != nullptr; }));
            EXPECT_EQ(panel->get_current_folder()->get_path(), c.folder.string());
        }
        panel->response(c.respond);
        // The answer may come after response() has returned, so the loop runs until there is one.
        ASSERT_TRUE(pumpUntil([&] { return !answers.empty(); }));
        pumpFor(std::chrono::milliseconds(20));
        ASSERT_EQ(answers.size(), 1u);
        // An accepted path is the folder joined with the suggested name, here notes/trip.md; the
        // one accepting case uses "notes", so the folder can be written out.
        const auto expected = c.respond == GTK_RESPONSE_ACCEPT ? std::optional(home.path() / "notes" / "trip.md")
                                                                : std::nullopt;
        EXPECT_EQ(answers.front(), expected);
    }
}

TEST_F(UiTest, EmptyStateShowsOnlyWhatItHas) {
    struct Case {
        const char* name;
        EmptyStateContent content;
        // Which parts must be visible for the content; the title has no flag because every case
        // has one.
        bool icon, spinner, detail, button;
    };
    // All cases go through the same view, so order matters: "reading" comes after the case with a
    // line and a button, and passes if show() hides again what the previous content had switched
    // on.
    const Case cases[] = {
        {"title only", {.icon = "folder-symbolic", .title = "No Documents"}, true, false, false, false},
        {"a line under it and the button",
         {.icon = "edit-find-symbolic", .title = "No Results", .detail = "No headings contain “zz”.", .button = true},
         true, false, true, true},
        {"reading", {.icon = "", .title = "Reading…", .busy = true}, false, true, false, false},
    };
    EmptyStateView view("Open Folder…");
    Gtk::Window window;
    window.set_child(view.widget());
    window.present();
    // Reports on the first direct child that matches. A missing child counts as not visible, so a
    // part the view never built passes as hidden.
    const auto visible = [&](auto predicate) {
        for (auto* child = view.widget().get_first_child(); child; child = child->get_next_sibling())
            if (predicate(child)) return child->get_visible();
        return false;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.show(c.content);
        EXPECT_TRUE(view.widget().get_visible());
        EXPECT_EQ(visible([](Gtk::Widget* w) { return dynamic_cast<Gtk::Image*>(w) != nullptr; }), c.icon);
        EXPECT_EQ(visible([](Gtk::Widget* w) { return dynamic_cast<Gtk::Spinner*>(w) != nullptr; }), c.spinner);
        // The title may be a label too, so the line under it is told apart by its "caption" style
        // class.
        EXPECT_EQ(visible([&](Gtk::Widget* w) {
                      auto* label = dynamic_cast<Gtk::Label*>(w);
                      return label && label->has_css_class("caption");
                  }),
                  c.detail);
        EXPECT_EQ(view.button()->get_visible(), c.button);
    }
    view.hide();
    EXPECT_FALSE(view.widget().get_visible());
    // Takes the view's widget out of the window before the two objects are destroyed at the end of
    // the test.
    window.unset_child();
}

TEST_F(UiTest, FocusTraceNamesWhatHasTheKeyboard) {
    Gtk::Button cancel("Cancel");
    Gtk::Button larger("A");
    // A tooltip that says more than the label is added in brackets, and one on a button with just
    // an icon stands in for the label.
    larger.set_tooltip_text("Larger");
    Gtk::Button symbol;
    symbol.set_icon_name("list-add-symbolic");
    symbol.set_tooltip_text("New Tab");
    Gtk::Entry entry;
    // Typed text must stay out of the trace: the expected name for this field is the bare
    // "GtkText".
    entry.set_text("what the user typed");
    auto formats = Gtk::StringList::create({"Folder", "ZIP Archive"});
    Gtk::DropDown dropDown(formats);
    // Selects the second entry, so the expected "ZIP Archive" cannot come from a description that
    // takes the first one.
    dropDown.set_selected(1);
    auto model = Gio::Menu::create();
    model->append("Open", "app.open");
    auto size = Gio::Menu::create();
    size->append("50 %", "app.size");
    model->append_submenu("Size", size);
    Gtk::PopoverMenu menu(model);

    // Finds the inner widget that really takes the keyboard, such as the toggle button inside a
    // drop-down. GtkModelButton is private to GTK and has no macro, so types are looked up by
    // name; that works once GTK has registered the type, here by building the widgets above.
    const auto firstOf = [](Gtk::Widget& root, const char* type) -> GtkWidget* {
        std::function<GtkWidget*(GtkWidget*)> find = [&](GtkWidget* widget) -> GtkWidget* {
            if (g_type_is_a(G_OBJECT_TYPE(widget), g_type_from_name(type))) return widget;
            for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
                if (GtkWidget* found = find(child)) return found;
            return nullptr;
        };
        return find(root.gobj());
    };
    const std::vector<std::pair<GtkWidget*, std::string>> cases = {
        {nullptr, "none"},
        {GTK_WIDGET(cancel.gobj()), "GtkButton “Cancel”"},
        {GTK_WIDGET(larger.gobj()), "GtkButton “A” (Larger)"},
        {GTK_WIDGET(symbol.gobj()), "GtkButton (New Tab)"},
        {firstOf(entry, "GtkText"), "GtkText"},
        {firstOf(dropDown, "GtkToggleButton"), "GtkDropDown “ZIP Archive”"},
        {firstOf(menu, "GtkModelButton"), "menu Open"},
    };
    // The toggle button inside the drop-down is described as the drop-down with its selected
    // entry, since its own type would tell a reader little.
    for (const auto& [widget, name] : cases) EXPECT_EQ(FocusTrace::describe(widget), name);
    // A submenu that slides in: its item, its title (a way back) and its own items.
    std::set<std::string> items;
    std::function<void(GtkWidget*)> collect = [&](GtkWidget* widget) {
        if (g_type_is_a(G_OBJECT_TYPE(widget), g_type_from_name("GtkModelButton")))
            items.insert(FocusTrace::describe(widget));
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            collect(child);
    };
    // The menu was never opened: its submenu's items are already in the widget tree, so the walk
    // finds them as well.
    collect(GTK_WIDGET(menu.gobj()));
    EXPECT_EQ(items, (std::set<std::string>{"menu Open", "menu Size", "menu ‹ Size", "menu 50 %"}));

    // Traced: a line for each move of the focus, under the window's title.
    TempDir dir;
    const auto trace = dir / "focus.trace";
    // Has to be set before startFromEnvironment(), and tracing starts before the window below is
    // made, so its focus moves are seen from the first.
    g_setenv("TOVRA_TRACE_FOCUS", trace.c_str(), TRUE);
    FocusTrace::startFromEnvironment();
    Gtk::Window window;
    window.set_title("Traced");
    auto* box = Gtk::make_managed<Gtk::Box>();
    auto* ok = Gtk::make_managed<Gtk::Button>("OK");
    auto* other = Gtk::make_managed<Gtk::Button>("Other");
    box->append(*ok);
    box->append(*other);
    window.set_child(*box);
    window.present();
    // Goes to Other first, so that OK is a real move of the focus even if the window gave it the
    // keyboard when it was presented.
    other->grab_focus();
    ok->grab_focus();
    // Reads the whole file afresh on each call; while it does not exist yet the result is an empty
    // string.
    const auto lines = [&] {
        std::ifstream file(trace);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    // Fields are separated by tabs: the word focus, the window's title, the description. Waiting
    // for the later move means the line for Other has to be there already when it is checked next.
    EXPECT_TRUE(pumpUntil([&] { return lines().find("focus\tTraced\tGtkButton “OK”\n") != std::string::npos; }))
        << lines();
    EXPECT_NE(lines().find("focus\tTraced\tGtkButton “Other”\n"), std::string::npos) << lines();
    window.set_title("Renamed");
    // Read without running the loop, so the new line has to be written during set_title() itself,
    // although the focus has not moved.
    EXPECT_NE(lines().find("focus\tRenamed\tGtkButton “OK”\n"), std::string::npos) << "written again under its new title";
    // The environment belongs to the whole process, so the variable is removed for whatever runs
    // after this test.
    g_unsetenv("TOVRA_TRACE_FOCUS");
}

}  // namespace
}  // namespace tovra::test
