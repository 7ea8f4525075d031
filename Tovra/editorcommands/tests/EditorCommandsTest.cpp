// EditorCommandsTest.cpp - the editor commands through real views: the date typed in at the
// caret (also when the page asks for it), nothing in reading mode with the action disabled, the
// editor commands' own actions and titles, and the sidebar's items with the list's title and
// the file operations' undo.
#include <gtkmm.h>

#include <ctime>

#include "editor/EditorPane.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/MenuItems.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "editor/tests/WindowActions.hpp"
#include "editor/tests/FakeSidebar.hpp"
#include "editorcommands/EarlyKeys.hpp"
#include "editorcommands/EditorCommandsFeature.hpp"
#include "testing/XTestInput.hpp"

namespace tovra::test {
namespace {

class EditorCommandsTest : public FeatureTest<makeEditorCommands> {
protected:
    void SetUp() override {
        FeatureTest::SetUp();
        menus = standInMenus();
    }
    std::string labelOf(const std::string& action) {
        std::string label;
        GMenuModel* section = g_menu_model_get_item_link(G_MENU_MODEL(menus->gobj()), 0, G_MENU_LINK_SECTION);
        for (int i = 0; i < g_menu_model_get_n_items(section); ++i) {
            gchar *name = nullptr, *text = nullptr;
            g_menu_model_get_item_attribute(section, i, G_MENU_ATTRIBUTE_ACTION, "s", &name);
            g_menu_model_get_item_attribute(section, i, G_MENU_ATTRIBUTE_LABEL, "s", &text);
            if (name && action == name) label = text ? text : "";
            g_free(name);
            g_free(text);
        }
        g_object_unref(section);
        return label;
    }
    Glib::RefPtr<Gio::Menu> menus;
    static std::string year() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return std::to_string(1900 + local.tm_year);
    }
    // The state GTK draws a check or radio mark from: "true"/"false", or the chosen value.
    std::string actionState(EditorController& controller, const char* name) {
        const auto action = controller.window()->gtkWindow().lookup_action(name);
        const auto state = action ? action->get_state_variant() : Glib::VariantBase();
        if (!state.gobj()) return "none";
        if (state.is_of_type(Glib::VARIANT_TYPE_STRING))
            return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(state).get();
        return state.print();
    }
};

TEST_F(EditorCommandsTest, InsertDateTypesAtTheCaretUnlessReadOnly) {
    const auto document = open("note.md", "Start\n");
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    auto* commands = feature<EditorCommandsFeature>(*controller);
    ASSERT_TRUE(commands);
    script(*controller->web(), "tovra.view.dispatch({selection: {anchor: 5}}); return true;");

    commands->insertDate();
    ASSERT_TRUE(pumpUntil([&] { return pageText(*controller->web()).find(year()) != std::string::npos; }))
        << pageText(*controller->web());
    const std::string once = pageText(*controller->web());
    EXPECT_EQ(once.rfind("Start", 0), 0u) << once;
    EXPECT_TRUE(pumpUntil([&] { return document->mirror()->text() == once; })) << "the mirror never took the date";

    // The page's own request takes the same path.
    ask(*controller, "insert.native", {{"item", "insertDate"}});
    ASSERT_TRUE(pumpUntil([&] { return pageText(*controller->web()).size() > once.size(); }));
    const std::string twice = pageText(*controller->web());
    // Insert Image is the image feature's window action.
    bool imageAsked = false;
    controller->window()->gtkWindow().add_action("insertImage", [&] { imageAsked = true; });
    ask(*controller, "insert.native", {{"item", "insertImage"}});
    EXPECT_TRUE(pumpUntil([&] { return imageAsked; }));

    controller->validateActions();
    EXPECT_TRUE(actionEnabled(*controller, "insertDate"));
    commands->toggleReading();
    ASSERT_TRUE(document->readOnly());
    controller->validateActions();
    EXPECT_FALSE(actionEnabled(*controller, "insertDate"));
    commands->insertDate();
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(pageText(*controller->web()), twice);
    commands->toggleReading();
    EXPECT_FALSE(document->readOnly());
}

TEST_F(EditorCommandsTest, EachEditorCommandIsEnabledAndTitledByTheRules) {
    const auto document = open("note.md", "Some text\n");
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    auto* commands = feature<EditorCommandsFeature>(*controller);
    ASSERT_TRUE(commands);
    // The real page reports its commands after attaching.
    ASSERT_TRUE(pumpUntil([&] { return actionEnabled(*controller, "cmd-strong"); })) << "strong never enabled";
    EXPECT_TRUE(actionEnabled(*controller, "cmd-toggleSource"));

    // Reading mode keeps only the commands that do not change the text.
    commands->toggleReading();
    EXPECT_FALSE(actionEnabled(*controller, "cmd-strong"));
    EXPECT_TRUE(actionEnabled(*controller, "cmd-toggleSource"));
    // The toolbar's Source item is the menus' action: usable in reading mode too, and a click
    // switches the page's mode.
    auto* source = controller->window()->toolbar()->item("sourceMode");
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->get_sensitive());
    gtk_widget_activate(source->gobj());
    EXPECT_TRUE(pumpUntil([&] { return controller->viewMode() == "source"; }));
    commands->toggleReading();
    EXPECT_TRUE(pumpUntil([&] { return actionEnabled(*controller, "cmd-strong"); }));
    gtk_widget_activate(source->gobj());
    ASSERT_TRUE(pumpUntil([&] { return controller->viewMode() == "live"; }));

    // With forms on, the Link item of live mode opens a form, and its title says so.
    ASSERT_EQ(controller->viewMode().value_or(""), "live");
    defaults->set("insertForms", true);
    controller->validateActions();
    EXPECT_EQ(labelOf("win.cmd-link"), "Link…");
    defaults->set("insertForms", false);
    controller->validateActions();
    EXPECT_EQ(labelOf("win.cmd-link"), "Link");

    // While a text field of ours has the keyboard, undo is its own and the page's commands wait;
    // the mode switch still works.
    auto* field = fieldWithKeyboard(*controller);
    ASSERT_TRUE(field);
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(controller->window()->gtkWindow().gobj()));
    ASSERT_TRUE(focus && (focus == GTK_WIDGET(field->gobj()) || gtk_widget_is_ancestor(focus, GTK_WIDGET(field->gobj()))));
    controller->validateActions();
    EXPECT_FALSE(actionEnabled(*controller, "cmd-strong"));
    EXPECT_TRUE(actionEnabled(*controller, "cmd-toggleSource"));
    EXPECT_TRUE(actionEnabled(*controller, "cmd-undo"));
    EXPECT_EQ(labelOf("win.cmd-undo"), "Undo");
}

TEST_F(EditorCommandsTest, EditingItemsChosenFromTheMenusActOnTheFieldTheyTookTheKeyboardFrom) {
    auto redo = Gio::Menu::create();
    redo->append("redo", "win.cmd-redo");
    menus->append_section(redo);
    const auto document = open("note.md", "Start\n");
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    auto* commands = feature<EditorCommandsFeature>(*controller);
    ASSERT_TRUE(commands);
    auto& web = *controller->web();
    // A step in the page's own undo history, which the field's commands must leave alone.
    script(web, "tovra.view.dispatch({selection: {anchor: 5}}); return true;");
    commands->insertDate();
    ASSERT_TRUE(pumpUntil([&] { return pageText(web).find(year()) != std::string::npos; }));
    const std::string typed = pageText(web);
    const json caret = pageSelection(*controller);

    // A field with a step of its own, and a menu bar beside it.
    auto* slot = controller->editorPane()->findBarSlot();
    ASSERT_TRUE(slot);
    auto* field = Gtk::make_managed<Gtk::Entry>();
    auto barModel = Gio::Menu::create();
    barModel->append_submenu("Edit", menus);
    auto* bar = Gtk::make_managed<Gtk::PopoverMenuBar>(barModel);
    slot->append(*field);
    slot->append(*bar);
    slot->set_visible(true);
    field->set_text("draft");
    ASSERT_TRUE(field->grab_focus());
    int at = 5;
    field->insert_text(" more", -1, at);
    ASSERT_EQ(field->get_text(), "draft more");

    // The menus take the keyboard, as F10 or a click on the bar does, and keep it while their
    // items run.
    auto& window = controller->window()->gtkWindow();
    const auto inMenus = [&] {
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.gobj()));
        return focus && gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER_MENU_BAR);
    };
    ASSERT_TRUE(pumpUntil([&] { return bar->get_mapped(); }));
    GtkWidget* editItem = gtk_widget_get_first_child(GTK_WIDGET(bar->gobj()));
    ASSERT_TRUE(editItem);
    // Each choice opens the menus again: once they close, the keyboard goes back to the field.
    const auto choose = [&](const char* action) {
        ASSERT_TRUE(gtk_widget_grab_focus(editItem)) << action;
        ASSERT_TRUE(inMenus()) << action;
        controller->validateActions();
        const auto found = window.lookup_action(action);
        ASSERT_TRUE(found && found->get_enabled()) << action;
        // As the menu item does: by the window's action name.
        EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window.gobj()), ("win." + std::string(action)).c_str(), nullptr))
            << action;
        EXPECT_TRUE(inMenus()) << action;
    };
    const auto pageUntouched = [&](const char* after) {
        EXPECT_EQ(pageText(web), typed) << after;
        EXPECT_EQ(pageSelection(*controller), caret) << after;
    };
    EXPECT_EQ(labelOf("win.cmd-undo"), "Undo");

    choose("cmd-undo");
    EXPECT_EQ(field->get_text(), "draft");
    pageUntouched("undo");
    choose("cmd-redo");
    EXPECT_EQ(field->get_text(), "draft more");
    pageUntouched("redo");
    choose("selectAll");
    int start = -1, end = -1;
    EXPECT_TRUE(field->get_selection_bounds(start, end));
    EXPECT_EQ(std::pair(start, end), std::pair(0, 10));
    choose("copy");
    EXPECT_EQ(clipboardText().value_or(""), "draft more");
    choose("cut");
    EXPECT_EQ(field->get_text(), "");
    choose("paste");
    EXPECT_TRUE(pumpUntil([&] { return field->get_text() == "draft more"; })) << field->get_text();
    pageUntouched("cut and paste");

    // A field that left the screen meanwhile takes nothing: Undo is the page's again.
    field->set_visible(false);
    choose("cmd-undo");
    EXPECT_TRUE(pumpUntil([&] { return pageText(web) == "Start\n"; })) << pageText(web);
    EXPECT_EQ(field->get_text(), "draft more");
}

TEST_F(EditorCommandsTest, SidebarItemsListTitleAndFileUndoFollowTheSidebar) {
    FakeSidebar* sidebar = nullptr;
    services->features.push_back(fakeSidebarFeature([&] {
        auto made = std::make_unique<FakeSidebar>();
        sidebar = made.get();
        return made;
    }));
    // A blank window: no document, no page.
    const auto controller = EditorController::create(services, nullptr);
    for (auto& step : controller->buildSteps()) step();
    auto* commands = feature<EditorCommandsFeature>(*controller);
    ASSERT_TRUE(commands);
    ASSERT_TRUE(sidebar);
    auto& s = *sidebar;
    auto* toolbar = controller->window()->toolbar();
    ASSERT_TRUE(toolbar);

    // The column items are titled by where their column is going, and Files and Outline are
    // checked by what the sidebar shows.
    EXPECT_EQ(labelOf("win.toggleTovraSidebar"), "Hide Sidebar");
    EXPECT_EQ(actionState(*controller, "showFileTree"), "true");
    EXPECT_EQ(actionState(*controller, "showOutline"), "false");
    controller->windowColumns().showOutline();
    EXPECT_EQ(actionState(*controller, "showFileTree"), "false");
    EXPECT_EQ(actionState(*controller, "showOutline"), "true");
    controller->windowColumns().toggleTovraSidebar();
    EXPECT_EQ(labelOf("win.toggleTovraSidebar"), "Show Sidebar");
    EXPECT_EQ(actionState(*controller, "showOutline"), "false") << "a hidden sidebar checks neither";
    EXPECT_FALSE(actionEnabled(*controller, "toggleNotesList")) << "the tree view has no list";
    EXPECT_FALSE(actionEnabled(*controller, "chooseFileView")) << "no folder to view";
    EXPECT_EQ(actionState(*controller, "chooseFileView"), "tree");
    s.setRoot(files.path(), false);
    controller->windowColumns().chooseFileView("list");
    EXPECT_TRUE(actionEnabled(*controller, "toggleNotesList"));
    EXPECT_EQ(labelOf("win.toggleNotesList"), "Hide List Column");
    EXPECT_TRUE(actionEnabled(*controller, "chooseFileView"));
    EXPECT_EQ(actionState(*controller, "chooseFileView"), "list");
    EXPECT_EQ(actionState(*controller, "showFileTree"), "true") << "choosing a view shows the files";

    // A blank window shows its list's title and count while the list is on screen.
    controller->windowColumns().listTitleChanged("Inbox", "3 Notes");
    EXPECT_TRUE(controller->listTitleShown());
    EXPECT_EQ(controller->window()->gtkWindow().get_title(), "Inbox");
    EXPECT_EQ(toolbar->subtitle(), "3 Notes");
    controller->windowColumns().toggleNotesList(true);
    EXPECT_EQ(labelOf("win.toggleNotesList"), "Show List Column");
    EXPECT_TRUE(pumpUntil([&] { return !controller->listTitleShown(); }));
    EXPECT_EQ(controller->window()->gtkWindow().get_title(), "");
    EXPECT_EQ(toolbar->subtitle(), "");

    // With the file list's keyboard, Undo is the file operations'; during a rename it waits.
    s.undo = SidebarPort::FileUndo{true, false, "Undo Rename", "Redo"};
    controller->validateActions();
    EXPECT_EQ(labelOf("win.cmd-undo"), "Undo Rename");
    EXPECT_TRUE(actionEnabled(*controller, "cmd-undo"));
    commands->performCommand("undo");
    commands->performCommand("redo");
    EXPECT_EQ(std::vector<std::string>(s.calls.end() - 2, s.calls.end()), (std::vector<std::string>{"undoFile", "redoFile"}));
    s.renaming = true;
    controller->validateActions();
    EXPECT_EQ(labelOf("win.cmd-undo"), "Undo");
    EXPECT_FALSE(actionEnabled(*controller, "cmd-undo"));
    commands->performCommand("undo");
    EXPECT_EQ(s.calls.back(), "redoFile");
}

TEST(EarlyKeysTest, KeepsPrintedKeysAndReturnAndTakesBackWholeCharacters) {
    struct Case {
        const char* kept;
        unsigned keyval;
        unsigned modifiers;
        bool taken;
        const char* after;
    };
    const Case cases[] = {
        {"", GDK_KEY_a, 0, true, "a"},
        {"a", GDK_KEY_A, GDK_SHIFT_MASK, true, "aA"},
        {"a", GDK_KEY_Return, 0, true, "a\n"},
        {"a", GDK_KEY_eacute, 0, true, "a\xC3\xA9"},
        {"a\xC3\xA9", GDK_KEY_BackSpace, 0, true, "a"},  // the whole two-byte character
        {"", GDK_KEY_BackSpace, 0, false, ""},           // nothing kept: the window's own
        {"a", GDK_KEY_s, GDK_CONTROL_MASK, false, "a"},  // shortcuts go on
        {"a", GDK_KEY_x, GDK_ALT_MASK, false, "a"},
        {"a", GDK_KEY_Escape, 0, false, "a"},
        {"a", GDK_KEY_Left, 0, false, "a"},
        {"a", GDK_KEY_Tab, 0, false, "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kept << " + " << c.keyval);
        std::string kept = c.kept;
        EXPECT_EQ(EarlyKeys::apply(kept, c.keyval, c.modifiers), c.taken);
        EXPECT_EQ(kept, c.after);
    }
}

}  // namespace
}  // namespace tovra::test
