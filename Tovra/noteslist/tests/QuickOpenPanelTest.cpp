// QuickOpenPanelTest.cpp - Open Quickly's panel over a window and without one: arrows, Return,
// Escape and a click; focus leaving closes it and stops its listing and home search; at most
// eight rows tall.
#include <gtest/gtest.h>

#include "noteslist/QuickOpenPanel.hpp"
#include "noteslist/tests/NotesViewsTestSupport.hpp"
#include "platform/SerialQueue.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Drives the real panel with key presses and clicks from the X server and watches the outcome
// through pumpUntil, which runs the main loop until a condition holds. The open hook only records
// its file in opened, so a test can check what was chosen and that nothing else was. The folder
// listed and the home folder searched are separate temporary folders, which lets a test place a
// file where just one of the two can find it.
class QuickOpenPanelTest : public NotesViewsTest {
protected:
    void SetUp() override {
        NotesViewsTest::SetUp();
        QuickOpenHooks hooks;
        hooks.open = [this](const fs::path& file) { opened.push_back(file); };
        panel = std::make_unique<QuickOpenPanel>(QuickOpenServices{scheduler, queue, walks, home.path()}, hooks);
    }
    // The panel goes first, while the window it was shown over still exists. The base class clears
    // the windows, so its TearDown has to come last.
    void TearDown() override {
        panel.reset();
        walks.sync();
        NotesViewsTest::TearDown();
    }

    /// A main window and the panel shown over it, with the root's files listed.
    Gtk::Window& showOverWindow() {
        auto& window = show(content, 800, 600);
        // Closing depends on focus, so the window must be active before the panel is shown over
        // it.
        EXPECT_TRUE(pumpUntil([&] { return window.is_active(); }));
        panel->show({.root = files.path(), .recents = {}}, &window);
        EXPECT_TRUE(pumpUntil([&] { return panel->visible() && panel->model().loaded(); }));
        pumpFor(50ms);
        return window;
    }

    // The lookups below use at(0), which throws when the widget is absent, so a changed layout
    // fails the test instead of passing a null pointer to GTK.
    GtkWidget* field() { return ofType(GTK_WIDGET(panel->content().gobj()), GTK_TYPE_ENTRY).at(0); }
    GtkSingleSelection* selection() {
        auto* view = ofType(GTK_WIDGET(panel->content().gobj()), GTK_TYPE_LIST_VIEW).at(0);
        return GTK_SINGLE_SELECTION(gtk_list_view_get_model(GTK_LIST_VIEW(view)));
    }
    /// The keyboard goes to the field (to the text inside it).
    bool fieldFocused() {
        // The root is null while the field is in no window. That counts as not focused, so this
        // can be polled before the panel is up.
        auto* root = gtk_widget_get_root(field());
        auto* focus = root ? gtk_root_get_focus(root) : nullptr;
        return focus && (focus == field() || gtk_widget_is_ancestor(focus, field()));
    }
    // With no row selected GTK returns GTK_INVALID_LIST_POSITION, so comparing with 0 does not
    // pass by accident on an empty list.
    guint selected() { return gtk_single_selection_get_selected(selection()); }
    GtkWidget* scroller() { return ofType(GTK_WIDGET(panel->content().gobj()), GTK_TYPE_SCROLLED_WINDOW).at(0); }

    TempDir home;
    SerialQueue walks;
    Gtk::Label content{"main window"};
    std::unique_ptr<QuickOpenPanel> panel;
    std::vector<fs::path> opened;
};

TEST_F(QuickOpenPanelTest, ArrowsReturnAndEscapeOverTheMainWindow) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    for (const char* name : {"alpha.md", "beta.md", "gamma.md"}) files.write(name, "x\n");
    showOverWindow();
    EXPECT_TRUE(fieldFocused()) << "the field has the keyboard";
    ASSERT_EQ(panel->model().results().size(), 3u);
    EXPECT_EQ(selected(), 0u);

    // Three presses on three rows: the selection goes 0, 1, 2 and must then stay at 2.
    pressChord({XK_Down});
    pressChord({XK_Down});
    pressChord({XK_Down});
    ASSERT_TRUE(pumpUntil([&] { return selected() == 2; }));
    // The wait above can end after the second press. This pause lets the third one arrive, so that
    // a selection wrapping to 0 would be caught below.
    pumpFor(50ms);
    EXPECT_EQ(selected(), 2u) << "held at the last row";
    pressChord({XK_Up});
    ASSERT_TRUE(pumpUntil([&] { return selected() == 1; }));
    // Taken by index, so the test does not rely on how the results are ordered, and copied before
    // Return closes the panel.
    const auto want = panel->model().results()[1]->file;
    pressChord({XK_Return});
    ASSERT_TRUE(pumpUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], want);
    EXPECT_TRUE(pumpUntil([&] { return !panel->visible(); })) << "choosing closes the panel";

    panel->show({.root = files.path()}, windows.back().get());
    ASSERT_TRUE(pumpUntil([&] { return panel->visible() && fieldFocused(); }));
    pressChord({XK_Escape});
    EXPECT_TRUE(pumpUntil([&] { return !panel->visible(); }));
    // Still the one file from Return: Escape closes without choosing.
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(QuickOpenPanelTest, TypingFiltersAndTheListIsAtMostEightRowsTall) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    for (int i = 0; i < 12; ++i) files.write("note " + std::to_string(i) + ".md", "x\n");
    files.write("other.md", "x\n");
    showOverWindow();
    ASSERT_EQ(panel->model().results().size(), 13u);
    // 34 for each row plus 12 for the list as a whole: 284 for eight rows, although 13 files
    // match. The single row below gives 46.
    const int eight = 8 * 34 + 12;
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_height(scroller()) > 0; }));
    EXPECT_EQ(gtk_widget_get_height(scroller()), eight);

    gtk_editable_set_text(GTK_EDITABLE(field()), "oth");
    ASSERT_TRUE(pumpUntil([&] { return panel->model().results().size() == 1; }));
    // The results change before the layout does, so the height needs a wait of its own.
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_height(scroller()) == 34 + 12; })) << "one row";
    EXPECT_EQ(panel->model().results()[0]->file, files / "other.md");
    // A click on a row chooses it.
    // Nothing matches once the listing and the home search have answered.
    panel->show({.root = files.path()}, windows.back().get());
    ASSERT_TRUE(pumpUntil([&] { return panel->visible() && panel->model().loaded(); }));
    gtk_editable_set_text(GTK_EDITABLE(field()), "zzzz");
    ASSERT_TRUE(pumpUntil([&] { return panel->model().showsNoMatches(); }));
    pumpFor(50ms);
    EXPECT_FALSE(gtk_widget_get_visible(scroller()));
    // The lookup also returns hidden labels, hence the visibility test together with the text.
    auto labels = ofType(GTK_WIDGET(panel->content().gobj()), GTK_TYPE_LABEL);
    bool noMatches = false;
    for (auto* label : labels)
        noMatches = noMatches || (gtk_widget_get_visible(label) && std::string(gtk_label_get_text(GTK_LABEL(label))) == "No Matches");
    EXPECT_TRUE(noMatches);
}

TEST_F(QuickOpenPanelTest, FocusLeavingClosesItAndStopsItsSearches) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    // Placed in home and not in the listed root, so only the home search could find it.
    home.write("deep/inside/meeting notes.md", "x\n");
    auto& main = showOverWindow();
    gtk_editable_set_text(GTK_EDITABLE(field()), "meeting notes");
    // Checked before the main loop runs again, so the search cannot have finished yet.
    EXPECT_FALSE(panel->model().homeDone()) << "the home search waits for its pause";

    // A click elsewhere in the window.
    ASSERT_TRUE(movePointerTo(GTK_WIDGET(content.gobj()), {5.0f, 5.0f}));
    // Lets GTK handle the pointer's move before the button press that depends on it.
    pumpFor(30ms);
    clickButton(1);
    EXPECT_TRUE(pumpUntil([&] { return !panel->visible(); }));
    EXPECT_TRUE(panel->model().homeDone()) << "its home search stopped";
    // Time for a late search or callback to show up; even then nothing may have been opened.
    pumpFor(400ms);
    EXPECT_TRUE(opened.empty());
    (void)main;
}

TEST_F(QuickOpenPanelTest, WithoutAWindowItShowsInASmallWindowOfItsOwnAndAClickChooses) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    files.write("solo.md", "x\n");
    panel->show({.root = files.path()}, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return panel->visible() && panel->model().loaded(); }));
    // Without a parent window, the root of the content is the window the panel made for itself.
    auto* own = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(panel->content().gobj())));
    ASSERT_TRUE(own);
    EXPECT_FALSE(gtk_window_get_decorated(own));
    ASSERT_TRUE(pumpUntil([&] { return gtk_window_is_active(own) && fieldFocused(); }));
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(scroller()); }));

    // A click on a row chooses it.
    auto* view = ofType(GTK_WIDGET(panel->content().gobj()), GTK_TYPE_LIST_VIEW).at(0);
    GtkWidget* row = nullptr;
    // List rows are created and sized after the list is mapped, so this polls until one has a
    // height. With a single file, the last child that fits is its row.
    ASSERT_TRUE(pumpUntil([&] {
        for (GtkWidget* child = gtk_widget_get_first_child(view); child; child = gtk_widget_get_next_sibling(child))
            if (gtk_widget_get_mapped(child) && gtk_widget_get_height(child) > 0) row = child;
        return row != nullptr;
    }));
    ASSERT_TRUE(movePointerTo(row, {80.0f, gtk_widget_get_height(row) / 2.0f}));
    pumpFor(200ms);
    clickButton(1);
    ASSERT_TRUE(pumpUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0], files / "solo.md");
    EXPECT_TRUE(pumpUntil([&] { return !panel->visible(); }));
}

}  // namespace
}  // namespace tovra::test
