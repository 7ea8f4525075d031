// NotesColumnTest.cpp - the notes column standing alone in windows: its rows and their heights,
// opening by click, arrows, Return and Ctrl+Backspace, the note menu and its rename dialog, pins
// in every window, and edits of an open note reaching its rows.
#include <gtest/gtest.h>

#include "document/MarkdownDocument.hpp"
#include "notes/NotePins.hpp"
#include "noteslist/NoteRowView.hpp"
#include "noteslist/NotesColumn.hpp"
#include "noteslist/tests/NotesViewsTestSupport.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Drives a NotesColumn and its NoteList in real windows with pointer and keys, and compares the
// row widgets with the rows of the list. column() makes a pair whose hooks record what was opened
// or trashed instead of doing it, show() puts its widget in a window, and listNotes() loads the
// test folder and waits. Pairs made in one test share `lists`, which is how a pin or an edit
// reaches several windows. The files are written before they are listed, and the tests skip
// themselves where there is no X server.
class NotesColumnTest : public NotesViewsTest {
protected:
    struct Opened {
        fs::path file;
        bool newWindow, newTab, keepFocus;
    };

    /// A column and the list it shows, owned together as a window owns them.
    struct Shown {
        std::unique_ptr<NotesColumn> column;
        std::unique_ptr<NoteList> list;
        ~Shown() {
            // The column lets go of the list before the list is destroyed, and is itself destroyed
            // last.
            column->show(nullptr);
            list.reset();
        }
        NotesColumn* get() const { return column.get(); }
        NotesColumn* operator->() const { return column.get(); }
        NotesColumn& operator*() const { return *column; }
    };

    /// A column whose hooks record what it asked of its window.
    Shown column(NoteMenuHooks menu = {}) {
        NoteListHooks hooks;
        hooks.openInPlace = [this](const fs::path& file, bool newWindow, bool newTab, bool keepFocus) {
            opened.push_back({file, newWindow, newTab, keepFocus});
        };
        hooks.trashItem = [this](const fs::path& file) { trashed.push_back(file); };
        // The column comes first because the list is made with its port; both are given the same
        // hooks.
        auto shown = std::make_unique<NotesColumn>(*lists, *defaults, hooks, std::move(menu));
        auto list = std::make_unique<NoteList>(*lists, shown->port(), hooks);
        shown->show(list.get());
        // Made in the return itself: with a destructor of its own and unique_ptr members, Shown
        // can be neither copied nor moved.
        return Shown{std::move(shown), std::move(list)};
    }

    /// Lists the notes folder with its subfolders and waits for the rows.
    void listNotes(NotesColumn& c) {
        c.list().reload(NoteList::Source::ofFolder(files.path(), true), false, false);
        // An empty folder would run into the time limit here, since rows are waited for as well as
        // the end of loading. A failed assertion leaves just this helper, not the test.
        ASSERT_TRUE(pumpUntil([&] { return !c.list().loading() && !c.list().rows().empty(); }));
        pumpFor(50ms);
    }

    /// The shown row widgets of a column, in order, with the cell inside each.
    static std::vector<GtkWidget*> rowWidgets(NotesColumn& c) {
        auto* view = ofType(GTK_WIDGET(c.widget().gobj()), GTK_TYPE_LIST_VIEW).at(0);
        std::vector<GtkWidget*> rows;
        for (GtkWidget* child = gtk_widget_get_first_child(view); child; child = gtk_widget_get_next_sibling(child))
            if (gtk_widget_get_first_child(child) && gtk_widget_get_mapped(child)) rows.push_back(child);
        // A list view may keep its children in another order than they stand on screen, so they
        // are sorted by their y. Where a position cannot be computed, the two count as equal.
        std::sort(rows.begin(), rows.end(), [view](GtkWidget* a, GtkWidget* b) {
            graphene_point_t origin{0, 0}, pa, pb;
            const bool known = gtk_widget_compute_point(a, view, &origin, &pa) &&
                               gtk_widget_compute_point(b, view, &origin, &pb);
            return known && pa.y < pb.y;
        });
        return rows;
    }

    /// The texts a row widget shows.
    static std::vector<std::string> texts(GtkWidget* row) {
        auto* child = gtk_widget_get_first_child(row);
        return NoteRowView::is(child) ? NoteRowView::texts(child) : std::vector<std::string>();
    }
    static bool showsText(GtkWidget* row, const std::string& text) {
        for (const auto& shown : texts(row))
            if (shown.find(text) != std::string::npos) return true;
        return false;
    }

    /// Whether each shown row widget shows the row the list has at its place.
    static testing::AssertionResult rowsShowTheirNotes(NotesColumn& c) {
        const auto widgets = rowWidgets(c);
        const auto& rows = c.list().rows();
        // Works for lists short enough that each row has a mapped widget; a list that scrolls can
        // fail here on its count.
        if (widgets.size() != rows.size()) return testing::AssertionFailure() << widgets.size() << " widgets";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A note is expected by its file name without the extension, `n13` for `n13.md`, a
            // header by its own text; the first text of the widget has to be it.
            const auto want = rows[i].note ? rows[i].note->path().stem().string() : rows[i].header;
            const auto shown = texts(widgets[i]);
            if (shown.empty() || shown[0] != want)
                return testing::AssertionFailure() << "row " << i << " shows " << testing::PrintToString(shown);
        }
        return testing::AssertionSuccess();
    }

    static GtkWidget* listView(NotesColumn& c) {
        return ofType(GTK_WIDGET(c.widget().gobj()), GTK_TYPE_LIST_VIEW).at(0);
    }

    /// Clicks the middle of a row widget.
    static void click(GtkWidget* row) {
        ASSERT_TRUE(movePointerTo(row, {40.0f, gtk_widget_get_height(row) / 2.0f}));
        pumpFor(30ms);
        clickButton(1);
    }

    std::vector<Opened> opened;
    std::vector<fs::path> trashed;
};

// Pinning splits the list in two sections, which gives four rows: a header and `top`, a header and
// `inner`. A click on a header must neither select nor open, and a click on a note opens it in
// place.
TEST_F(NotesColumnTest, RowsHaveTheirHeightsAndHeadersAreNeverSelected) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    files.write("top.md", "# Top\n\nFirst words.\n");
    files.write("sub/inner.md", "# Inner\n");
    auto c = column();
    show(c->widget());
    listNotes(*c);

    // Pinned, the pinned note; Today, the other.
    lists->togglePin(files / "top.md");
    ASSERT_TRUE(pumpUntil([&] { return c->list().rows().size() == 4; }));
    pumpFor(50ms);
    const auto rows = rowWidgets(*c);
    ASSERT_EQ(rows.size(), 4u);
    // The headers are 44 high and the note at the top of the folder 50; the one in `sub` is 66, 16
    // more for its folder line.
    const int want[] = {44, 50, 44, 66};
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(gtk_widget_get_height(rows[i]), want[i]) << "row " << i;

    click(rows[0]);
    pumpFor(300ms);
    EXPECT_FALSE(c->list().note(0));
    EXPECT_EQ(gtk_single_selection_get_selected(GTK_SINGLE_SELECTION(gtk_list_view_get_model(GTK_LIST_VIEW(listView(*c))))),
              GTK_INVALID_LIST_POSITION)
        << "a header is not selected";
    EXPECT_TRUE(opened.empty());

    click(rows[3]);
    ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened[0].file, files / "sub/inner.md");
    EXPECT_FALSE(opened[0].newWindow);
    EXPECT_TRUE(opened[0].keepFocus);

    // The body line shows the title and the text once read; the folder line the subfolder.
    const auto shown = texts(rows[1]);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "top"), shown.end());
}

TEST_F(NotesColumnTest, APinMovesRowsUnderTheSelectedNoteAndEveryRowShowsItsOwnNote) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    for (int i = 0; i < 12; ++i) files.write("n" + std::to_string(10 + i) + ".md", "text\n");
    auto c = column();
    auto* selection = GTK_SINGLE_SELECTION(gtk_list_view_get_model(GTK_LIST_VIEW(listView(*c))));
    const auto selectedNote = [&] {
        const auto n = c->list().note(static_cast<std::ptrdiff_t>(gtk_single_selection_get_selected(selection)));
        return n ? n->path() : fs::path();
    };
    // Each row widget shows the row the list has at its place: those that moved, and those after
    // them that kept their widgets but not their numbers.
    const auto rowsMatch = [&] { return rowsShowTheirNotes(*c); };
    auto& window = show(c->widget());
    listNotes(*c);
    ASSERT_TRUE(pumpUntil([&] { return window.is_active(); }));
    click(rowWidgets(*c).at(5));
    ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
    const auto selected = selectedNote();
    ASSERT_EQ(selected, c->list().note(5)->path());

    // One note from below the selected row and one from above it. Pinned from row 9, the new
    // header and the note push the selection from 5 to 7; pinned from row 1, the note's old place
    // closes up and it ends at 6. The selection has to follow its note through both, and be back
    // at 5 after unpinning.
    for (const int pin : {9, 1}) {
        const auto moved = c->list().note(pin)->path();
        lists->togglePin(moved);
        // The result is not checked here: if the time runs out, the expectation below fails and
        // names the row that is wrong.
        pumpUntil([&] { return static_cast<bool>(rowsMatch()); });
        EXPECT_EQ(c->list().rows()[0].header, "Pinned");
        EXPECT_EQ(selectedNote(), selected) << "pinned from row " << pin;
        EXPECT_TRUE(rowsMatch()) << "pinned from row " << pin;
        auto* focus = gtk_root_get_focus(GTK_ROOT(window.gobj()));
        EXPECT_TRUE(focus && (focus == listView(*c) || gtk_widget_is_ancestor(focus, listView(*c))))
            << "the keys still reach the list";
        lists->togglePin(moved);
        pumpUntil([&] { return static_cast<bool>(rowsMatch()); });
        EXPECT_EQ(selectedNote(), selected) << "unpinned";
        EXPECT_EQ(*c->list().row(selected), 5u);
        EXPECT_TRUE(rowsMatch()) << "unpinned";
    }
}

TEST_F(NotesColumnTest, AnotherFolderListedShowsItsOwnNotesInEveryRow) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    for (int i = 0; i < 4; ++i) {
        files.write("A/a" + std::to_string(i) + ".md", "text\n");
        files.write("B/b" + std::to_string(i) + ".md", "text\n");
    }
    auto c = column();
    show(c->widget());
    // Both folders have four notes, so the row count stays the same and widgets can be kept
    // between listings; a row that was not bound again would still show a name from the other
    // folder. The second A checks a folder that was listed before.
    for (const char* folder : {"A", "B", "A"}) {
        SCOPED_TRACE(folder);
        c->list().reload(NoteList::Source::ofFolder(files / folder, false), false, false);
        // The rows of the folder before may still be there, so the wait also looks at where the
        // first note lies; row 0 is the header.
        ASSERT_TRUE(pumpUntil([&] {
            const auto note = c->list().note(1);
            return !c->list().loading() && note && note->path().parent_path() == files / folder;
        }));
        pumpUntil([&] { return static_cast<bool>(rowsShowTheirNotes(*c)); });
        EXPECT_TRUE(rowsShowTheirNotes(*c));
    }
}

TEST_F(NotesColumnTest, ArrowsOpenOnlyTheLastNoteReturnOpensAndCtrlBackspaceTrashes) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    for (const char* name : {"a.md", "b.md", "c.md", "d.md"}) files.write(name, "text\n");
    auto c = column();
    auto& window = show(c->widget());
    listNotes(*c);
    const auto rows = rowWidgets(*c);
    ASSERT_EQ(rows.size(), 5u);  // Today and four notes
    click(rows[1]);
    ASSERT_TRUE(pumpUntil([&] { return opened.size() == 1; }));
    const auto first = *c->list().note(1);
    opened.clear();
    ASSERT_TRUE(pumpUntil([&] { return window.is_active(); }));

    // Three steps from row 1 reach row 4. Opening is held back while the arrows move, so rows 2
    // and 3 must not be recorded.
    for (int i = 0; i < 3; ++i) pressChord({XK_Down});
    pumpFor(600ms);
    ASSERT_EQ(opened.size(), 1u) << "only where the arrows stop";
    EXPECT_EQ(opened[0].file, c->list().note(4)->path());
    EXPECT_NE(opened[0].file, first.path());

    opened.clear();
    pressChord({XK_Return});
    ASSERT_TRUE(pumpUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0].file, c->list().note(4)->path());
    EXPECT_TRUE(opened[0].keepFocus);

    pressChord({XK_Control_L, XK_BackSpace});
    ASSERT_TRUE(pumpUntil([&] { return trashed.size() == 1; }));
    EXPECT_EQ(trashed[0], c->list().note(4)->path());
    pressChord({XK_BackSpace});
    pumpFor(100ms);
    EXPECT_EQ(trashed.size(), 1u) << "Backspace alone is not the trash key";
}

TEST_F(NotesColumnTest, OnlyRowsNearTheViewReadTheirPreviews) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    for (int i = 0; i < 400; ++i)
        files.write("n" + std::to_string(1000 + i) + ".md", "# Heading " + std::to_string(i) + "\n\nWords.\n");
    auto c = column();
    show(c->widget());
    listNotes(*c);
    pumpFor(200ms);
    const auto count = c->list().rows().size();
    // The header and 400 notes make 401 rows, so this is row 400, far below the window.
    const auto last = *c->list().note(static_cast<std::ptrdiff_t>(count - 1));
    const auto first = *c->list().note(1);
    EXPECT_TRUE(lists->previews.count(first.key));
    EXPECT_FALSE(lists->previews.count(last.key)) << "the view binds rows far below what it shows";
    // The limit leaves room for rows the view binds beyond the visible ones, yet is far from the
    // 400 that binding the whole list would read.
    EXPECT_LT(lists->previews.size(), 100u);

    // Scrolled to the end, the last row reads its preview and shows it.
    auto* scroll = ofType(GTK_WIDGET(c->widget().gobj()), GTK_TYPE_SCROLLED_WINDOW).at(0);
    auto* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroll));
    // GTK limits the value to the upper end less one page, which is the end of the list.
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
    ASSERT_TRUE(pumpUntil([&] { return lists->previews.count(last.key) != 0; }));
    // The heading is taken from the preview, so the test need not know which file is sorted last.
    const auto heading = lists->previews.at(last.key).preview.title;
    ASSERT_TRUE(pumpUntil([&] {
        for (auto* row : rowWidgets(*c))
            if (showsText(row, heading)) return true;
        return false;
    }));
}

TEST_F(NotesColumnTest, TheNoteMenuFollowsThePinAndRenameSelectsTheBaseName) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    files.write("Plan.md", "# Plan\n");
    std::vector<std::pair<fs::path, std::string>> renamed;
    int changes = 0;
    NoteMenuHooks menu;
    menu.commitRename = [&](const fs::path& file, const std::string& name) { renamed.emplace_back(file, name); };
    menu.filesChanged = [&] { ++changes; };
    auto c = column(menu);
    show(c->widget());
    listNotes(*c);
    // The menu is looked up in the list view anew at each call, so it gives the labels as they
    // stand after the last openMenu(); without a menu the result is empty.
    const auto menuOf = [&] {
        auto popovers = ofType(listView(*c), GTK_TYPE_POPOVER_MENU);
        return popovers.empty() ? std::vector<std::string>() : menuLabels(gtk_popover_menu_get_menu_model(
                                                                     GTK_POPOVER_MENU(popovers[0])));
    };

    c->openMenu(1);
    EXPECT_EQ(menuOf(), (std::vector<std::string>{"Pin", "Open in New Tab", "Open in New Window", "Rename…",
                                                 "Duplicate", "Move to Trash [<Control>BackSpace]",
                                                 "Show in File Manager"}));
    c->pinClicked();
    EXPECT_EQ(lists->pins().pinned(), std::set<std::string>{(files / "Plan.md").string()});
    const auto pinnedRow = *c->list().row(files / "Plan.md");
    c->openMenu(pinnedRow);
    EXPECT_EQ(menuOf().at(0), "Unpin");

    c->renameClicked();
    GtkWidget* entry = nullptr;
    GtkWindow* dialog = nullptr;
    // The dialog is found among the application's windows as a visible message dialog. The wait
    // also covers the focus, since the selection in the entry is read next.
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& toplevel : Gtk::Window::list_toplevels())
            if (auto* d = dynamic_cast<Gtk::MessageDialog*>(toplevel); d && d->get_visible()) {
                dialog = GTK_WINDOW(d->gobj());
                auto entries = ofType(GTK_WIDGET(dialog), GTK_TYPE_ENTRY);
                entry = entries.empty() ? nullptr : entries[0];
            }
        return entry != nullptr && gtk_widget_has_focus(GTK_WIDGET(gtk_root_get_focus(GTK_ROOT(dialog)))) ;
    }));
    int start = 0, end = 0;
    ASSERT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end));
    // Characters 0 to 4 are `Plan`, so typing replaces the name and keeps `.md`.
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4) << "the name without its extension";
    // The spaces and the line break around the name have to be gone when it reaches commitRename.
    gtk_editable_set_text(GTK_EDITABLE(entry), "  Project plan.md \n");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    pumpFor(50ms);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].first, files / "Plan.md");
    EXPECT_EQ(renamed[0].second, "Project plan.md");
    EXPECT_EQ(changes, 1);
}

TEST_F(NotesColumnTest, APinShowsInEveryWindowAtOnceAndEditsReachEveryRow) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    const auto note = files.write("note.md", "# Old title\n");
    files.write("other.md", "text\n");
    auto a = column();
    auto b = column();
    show(a->widget());
    show(b->widget());
    listNotes(*a);
    listNotes(*b);

    a->openMenu(*a->list().row(note));
    a->pinClicked();
    // The main loop has not been run since the click, so both lists must have changed within the
    // call itself.
    for (auto* c : {a.get(), b.get()}) {
        ASSERT_FALSE(c->list().rows().empty());
        EXPECT_EQ(c->list().rows()[0].header, "Pinned") << "without waiting for a listing";
    }

    DocumentIds ids;
    auto document = MarkdownDocument::open(note, DocumentServices{queue, scheduler, clock, ids});
    ASSERT_TRUE(document);
    documents[note] = document;
    const auto revision = document->mirror()->revision();
    PageDelta delta;
    delta.baseRevision = revision;
    delta.revision = revision + 1;
    // Replaces positions 2 up to 5 of `# Old title`, the word `Old`, which gives `# New title`.
    // The base revision is the one the mirror has now.
    delta.changes = {{2, 5, "New"}};
    document->applyChanges(delta);
    lists->edited(document);
    const auto shows = [&](NotesColumn& c) {
        for (auto* row : rowWidgets(c))
            if (showsText(row, "New title")) return true;
        return false;
    };
    // An edit waits for a pause before the rows show it: after 300 ms the new title must still be
    // missing, and then it has to reach both columns.
    pumpFor(300ms);
    EXPECT_FALSE(shows(*a)) << "not before the pause";
    ASSERT_TRUE(pumpUntil([&] { return shows(*a) && shows(*b); }));
}

}  // namespace
}  // namespace tovra::test
