// FolderSearchViewTest.cpp - the search field and its results standing alone in a window, over
// the real core: the options button, Down into the results, bold matches in a non-ASCII line,
// and group rows that cannot be selected.
#include <gtest/gtest.h>

#include <pango/pango.h>

#include "noteslist/FolderSearchView.hpp"
#include "noteslist/tests/NotesViewsTestSupport.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Drives a FolderSearchView through real GTK widgets, keys and clicks and checks both the search
// behind it and what its rows show. SetUp() puts the field and the results, which the view hands
// out separately, into one window; the open hook records files instead of opening them. A test
// writes its files first and then calls searchFor(), which waits for the results. The tests skip
// themselves where there is no X server.
class FolderSearchViewTest : public NotesViewsTest {
protected:
    void SetUp() override {
        NotesViewsTest::SetUp();
        FolderSearchHooks hooks;
        hooks.root = [this] { return std::optional<fs::path>(files.path()); };
        hooks.visible = [] { return true; };
        hooks.hasEditor = [] { return true; };
        hooks.open = [this](const fs::path& file, std::function<void(std::shared_ptr<SearchWindow>)> opened) {
            this->opened.push_back(file);
            // The callback gets null in place of a search window.
            opened(nullptr);
        };
        view = std::make_unique<FolderSearchView>(FolderSearchServices{scheduler, *defaults}, hooks);
        box.append(view->field());
        box.append(view->results());
        window = &show(box, 320, 500);
    }
    void TearDown() override {
        // The box is a member and outlives the view, so the view's widgets leave it before the
        // view goes.
        box.remove(view->field());
        box.remove(view->results());
        view.reset();
        NotesViewsTest::TearDown();
    }

    // The widgets are looked up by type at each call; .at(0) throws if there is none, which fails
    // the test at once.
    GtkWidget* entry() { return ofType(GTK_WIDGET(view->field().gobj()), GTK_TYPE_SEARCH_ENTRY).at(0); }
    GtkWidget* listView() { return ofType(GTK_WIDGET(view->results().gobj()), GTK_TYPE_LIST_VIEW).at(0); }
    GtkSingleSelection* selection() { return GTK_SINGLE_SELECTION(gtk_list_view_get_model(GTK_LIST_VIEW(listView()))); }
    std::string optionsIcon() {
        auto* button = ofType(GTK_WIDGET(view->field().gobj()), GTK_TYPE_MENU_BUTTON).at(0);
        const char* name = gtk_menu_button_get_icon_name(GTK_MENU_BUTTON(button));
        return name ? name : "";
    }

    /// Types `text` into the field and waits for its results.
    void searchFor(const std::string& text) {
        gtk_editable_set_text(GTK_EDITABLE(entry()), text.c_str());
        // Not being busy could still describe the search before, so the shown text has to match
        // too. A failed assertion leaves just this helper; the test goes on after it.
        ASSERT_TRUE(pumpUntil([&] { return view->search().shown().text == text && !view->search().busy(); }));
        pumpFor(50ms);
    }

    /// The shown labels, top to bottom, with their bold runs.
    struct Shown {
        std::string text;
        std::vector<std::string> bold;
    };
    std::vector<Shown> shownRows() {
        std::vector<Shown> out;
        for (GtkWidget* row = gtk_widget_get_first_child(listView()); row; row = gtk_widget_get_next_sibling(row)) {
            if (!gtk_widget_get_mapped(row)) continue;
            for (auto* label : ofType(row, GTK_TYPE_LABEL)) {
                // The count labels are left out, so the result holds just the texts of the rows.
                if (!gtk_widget_get_visible(label) || gtk_widget_has_css_class(label, "search-match-count")) continue;
                Shown shown{gtk_label_get_text(GTK_LABEL(label)), {}};
                if (PangoAttrList* attributes = gtk_label_get_attributes(GTK_LABEL(label))) {
                    // The list and its attributes are copies that the caller frees: the attributes
                    // in the loop, the list after it. Their start and end are byte offsets, so
                    // substr() cuts the UTF-8 text where Pango does.
                    GSList* all = pango_attr_list_get_attributes(attributes);
                    for (GSList* at = all; at; at = at->next) {
                        auto* attribute = static_cast<PangoAttribute*>(at->data);
                        if (attribute->klass->type == PANGO_ATTR_WEIGHT &&
                            reinterpret_cast<PangoAttrInt*>(attribute)->value == PANGO_WEIGHT_BOLD)
                            shown.bold.push_back(shown.text.substr(attribute->start_index,
                                                                   attribute->end_index - attribute->start_index));
                        pango_attribute_destroy(attribute);
                    }
                    g_slist_free(all);
                }
                out.push_back(shown);
            }
        }
        return out;
    }

    Gtk::Box box{Gtk::Orientation::VERTICAL};
    std::unique_ptr<FolderSearchView> view;
    Gtk::Window* window = nullptr;
    std::vector<fs::path> opened;
};

// The first `Café` starts at character 20 but at byte 22, since ß and ü take two bytes. Bold runs
// placed by characters would begin two bytes early and give other words. The lower-case search
// also has to find the capitalised word and leave `crème` alone.
TEST_F(FolderSearchViewTest, MatchesOfANonAsciiLineAreBoldOnTheirOwnCharacters) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    files.write("Zürich.md", "Straße nach Zürich: Café crème, café noir\n");
    searchFor("café");
    ASSERT_EQ(view->search().groups().size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return shownRows().size() >= 3; }));
    const auto rows = shownRows();
    bool found = false;
    for (const auto& row : rows)
        if (row.text.find("crème") != std::string::npos) {
            found = true;
            EXPECT_EQ(row.bold, (std::vector<std::string>{"Café", "café"}));
        }
    EXPECT_TRUE(found) << "the line row";
}

TEST_F(FolderSearchViewTest, OptionsRunAtOnceAndShowInTheButton) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    files.write("a.md", "Alpha alpha\n");
    searchFor("alpha");
    const auto plain = optionsIcon();
    // Both matches lie on one line, so the group has one line and not two.
    ASSERT_EQ(view->search().groups().at(0)->lines.size(), 1u);

    // The same action switches the option on here and off again below.
    gtk_widget_activate_action(GTK_WIDGET(view->field().gobj()), "search.caseSensitive", nullptr);
    EXPECT_TRUE(view->search().query().caseSensitive);
    EXPECT_TRUE(view->search().busy()) << "the search runs at once, without the typing pause";
    EXPECT_NE(optionsIcon(), plain);
    ASSERT_TRUE(pumpUntil([&] { return !view->search().busy() && view->search().shown().caseSensitive; }));
    gtk_widget_activate_action(GTK_WIDGET(view->field().gobj()), "search.caseSensitive", nullptr);
    EXPECT_EQ(optionsIcon(), plain) << "all options off again";
}

TEST_F(FolderSearchViewTest, DownMovesIntoTheResultsAndGroupRowsAreNotSelected) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    files.write("notes/one.md", "one match here\n");
    files.write("two.md", "another match\n");
    searchFor("match");
    // Keys pressed on the X server go to the active window, so the test waits for that first.
    ASSERT_TRUE(pumpUntil([&] { return window->is_active(); }));
    gtk_widget_grab_focus(entry());
    pumpFor(50ms);
    pressChord({XK_Down});
    // Down passes over row 0, the summary row, and lands on row 1.
    ASSERT_TRUE(pumpUntil([&] { return gtk_single_selection_get_selected(selection()) == 1; }));
    EXPECT_TRUE(gtk_widget_has_focus(gtk_root_get_focus(GTK_ROOT(window->gobj()))));
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window->gobj()));
    EXPECT_TRUE(focus == listView() || gtk_widget_is_ancestor(focus, listView())) << "the results have the focus";

    // The summary row on top: a click leaves the selection where it was.
    GtkWidget* first = nullptr;
    // The order of the children need not be their order on screen, so the topmost mapped row is
    // found by its y; 1e9 is a start that the first mapped row undercuts.
    double top = 1e9;
    for (GtkWidget* row = gtk_widget_get_first_child(listView()); row; row = gtk_widget_get_next_sibling(row)) {
        graphene_point_t origin{0, 0}, at;
        if (gtk_widget_get_mapped(row) && gtk_widget_compute_point(row, listView(), &origin, &at) && at.y < top) {
            top = at.y;
            first = row;
        }
    }
    ASSERT_TRUE(first);
    ASSERT_TRUE(movePointerTo(first, {60.0f, gtk_widget_get_height(first) / 2.0f}));
    pumpFor(30ms);
    clickButton(1);
    // Time for a wrong selection or opening to show before the two checks that nothing happened.
    pumpFor(200ms);
    EXPECT_EQ(gtk_single_selection_get_selected(selection()), 1u);
    EXPECT_TRUE(opened.empty()) << "a group row opens nothing";
}

}  // namespace
}  // namespace tovra::test
