// NotesWindowsTest.cpp - the notes views in real editor windows: the notes column in the list
// pane following the sidebar's folder, the search field's results in search mode, a typed edit
// reaching the note's row in every window, Open Quickly over a window, a quick note made in the
// window's folder, the list view kept through changes of other settings, what follows a new
// root folder, and a second window on a document.

#include "app/FileServices.hpp"
#include "app/QuickOpenWindow.hpp"
#include "app/WindowSessions.hpp"
#include "app/tests/SidebarWindowsTest.hpp"
#include "appearance/AppearanceFeature.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowRestoration.hpp"
#include "editor/WindowTabs.hpp"
#include "editor/WindowSession.hpp"
#include "folders/Alerts.hpp"
#include "folders/FileNode.hpp"
#include "folders/FileOps.hpp"
#include "folders/NoteWindow.hpp"
#include "folders/WikiRename.hpp"
#include "menus/AppCommands.hpp"
#include "notes/NoteLists.hpp"
#include "notes/QuickNote.hpp"
#include "settings/PrefsObserver.hpp"
#include "sidebar/FileTree.hpp"
#include "sidebar/SidebarController.hpp"
#include "testing/TestEnv.hpp"

namespace tovra::test {
namespace {

/// The first widget of `type` at or below `widget`.
GtkWidget* firstOfType(GtkWidget* widget, GType type) {
    // The widget itself is tested before its children, and each child's subtree before the next
    // sibling, so the outermost and earliest match wins. The walk also enters the inner children
    // of composite widgets, which is how the tests reach an entry or list view that its owner does
    // not hand out.
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (auto* found = firstOfType(child, type)) return found;
    return nullptr;
}

// Stands in for the alert display in a test: an alert is stored in order of arrival instead of
// being put on screen, so a test can check that none came or print the message of the first one.
class RecordedAlerts final : public Alerts {
public:
    // The reply callback is left unnamed and dropped, so code that waits for the user's choice
    // gets no answer here.
    void show(Alert alert, std::function<void(std::size_t)>) override { shown.push_back(std::move(alert)); }
    std::vector<Alert> shown;
};

class NotesWindowsTest : public SidebarWindowsTest {
protected:
    // Runs the set-up of EditorTest directly and then starts the sidebar windows itself with its
    // own services and clock. The subfolders setting is written before the windows start, because
    // the tests count on a folder listing its own notes alone until they switch it.
    void SetUp() override {
        EditorTest::SetUp();
        defaults->set("notesListSubfolders", false);
        // A copy is changed, so the shared services keep their own feature list; the windows of
        // these tests get the appearance feature alone.
        EditorServices editors = *services;
        editors.features = {makeAppearance};
        // The notes' own pauses run on the real clock.
        startSidebarWindows(std::move(editors), docScheduler, &docClock);
    }

    // The observer goes first: its hooks capture this fixture and reach into the sidebars and the
    // controller, which must not be called through it once the base class starts taking things
    // down.
    void TearDown() override {
        observer.reset();
        SidebarWindowsTest::TearDown();
    }

    /// Changes of the settings reach the windows as the application passes them on.
    void followSettings() {
        // Has to exist before the observer, whose files hook dereferences it. A changed setting
        // runs from the observer to this object, and from here to the sidebars through the two
        // hooks.
        filesSync = std::make_unique<AppCommands::FilesSync>(
            *defaults, AppCommands::FilesSync::Hooks{
                           .applyView = [this](const std::string& view) { sidebars->setFileView(view); },
                           .sortChanged = [this] { sidebars->sortChanged(); },
                       });
        PrefsObserver::Hooks hooks;
        hooks.filesSettingsChanged = [this] { filesSync->settingsChanged(); };
        hooks.folderTreeChanged = [this] { sidebars->folderTreeChanged(); };
        hooks.notesListSubfoldersChanged = [this](bool subfolders) {
            sidebars->notesListSubfoldersChanged(subfolders);
        };
        // Goes over all views of all open documents, since one document can have several windows.
        // The cast passes over views that are not editors, and the lookup passes over editors
        // without a theme target.
        hooks.editorSettingsChanged = [this] {
            for (const auto& document : controller->documents())
                for (const auto& view : document->views())
                    if (auto* editor = dynamic_cast<EditorController*>(view.get()))
                        if (auto* appearance = editor->find<ThemeTarget>()) appearance->applySettings();
        };
        // Created last, when the hooks are complete, and kept in the fixture so that it goes on
        // following the settings after this method returns. Tests that skip followSettings() have
        // no observer and must notify the sidebars themselves.
        observer = std::make_unique<PrefsObserver>(*defaults, std::move(hooks));
    }

    /// Counts the wiki.changed requests the window's page receives from now on.
    void countWikiChanges(EditorController& window) {
        // Wraps the page's handler, if there is one, and hands its result back, so counting does
        // not change what the page does. Call it once per window: a second call would wrap the
        // first wrapper, and one request would then count as two.
        script(*window.web(),
               "window.wikiChanges = 0;"
               "const original = tovra.handlers['wiki.changed'];"
               "tovra.handlers['wiki.changed'] = async (p, m) => { wikiChanges++; return original?.(p, m); };"
               "return true;");
    }
    /// The wiki.changed requests received so far. Requests reach the page in the order they
    /// were sent, so every one sent before this call is counted.
    int wikiChanges(EditorController& window) { return script(*window.web(), "return wikiChanges;").get<int>(); }

    /// The row selected in the window's notes column.
    static std::optional<std::size_t> selectedNoteRow(EditorController& window) {
        // No list view in the column and a list view without a selection both give nothing, so a
        // caller cannot tell the two apart.
        auto* view = firstOfType(sidebarOf(window).notes()->column().gobj(), GTK_TYPE_LIST_VIEW);
        if (!view) return std::nullopt;
        auto* selection = GTK_SINGLE_SELECTION(gtk_list_view_get_model(GTK_LIST_VIEW(view)));
        const guint selected = gtk_single_selection_get_selected(selection);
        // GTK reports "nothing selected" as the largest guint. Turned into an empty optional here,
        // it cannot be taken for a row number.
        if (selected == GTK_INVALID_LIST_POSITION) return std::nullopt;
        return selected;
    }

    /// Types `text` into the window's folder search field.
    static void typeSearch(EditorController& window, const std::string& text) {
        auto* entry = firstOfType(sidebarOf(window).notes()->searchField().gobj(), GTK_TYPE_SEARCH_ENTRY);
        // A fatal assertion needs a function that returns void and leaves just this helper, not
        // the test that called it. The caller goes on and fails later, when the results it waits
        // for do not come.
        ASSERT_NE(entry, nullptr);
        gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
    }

    /// The files the window's folder search found lines in.
    static std::vector<std::string> found(EditorController& window) {
        // Holds bare file names, sorted, so that comparisons do not depend on the order in which
        // the search delivers its groups. Files of the same name in different folders look alike
        // here.
        std::vector<std::string> names;
        for (const auto& group : sidebarOf(window).notes()->search().groups())
            names.push_back(group->file.filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    /// A window showing the note at `path`, its sidebar in the list view.
    std::shared_ptr<EditorController> listWindow(const std::filesystem::path& path) {
        // A window that did not come up is passed on as null, which is why the tests assert on the
        // result before using it.
        const auto window = onScreen(openFile(path));
        if (!window) return nullptr;
        window->windowColumns().setSidebar(true, SidebarMode::files, false, false);
        // The column may not be mapped or filled yet when this returns; the tests pump the main
        // loop until it is.
        window->windowColumns().setFileView("list");
        return window;
    }

    /// The file names the window's notes list shows, in order.
    static std::vector<std::string> listed(EditorController& window) {
        std::vector<std::string> names;
        // Rows that carry no note are skipped, so a position in the returned names is not
        // necessarily the row number that the list's row() gives.
        for (const auto& row : sidebarOf(window).notes()->list().rows())
            if (row.note) names.emplace_back(row.note->fileName());
        return names;
    }

    /// The preview line of the note's row: its title and the start of its text.
    static std::string rowPreview(EditorController& window, const std::filesystem::path& note) {
        // The row is looked up anew at each call, because it can move or be missing while the list
        // is filled. The text for a missing row matches none of the expected titles, so polling
        // goes on, and it reads well in a failure message.
        auto& list = sidebarOf(window).notes()->list();
        const auto row = list.row(note);
        return row ? list.cellAt(*row).body : "(no row)";
    }

    // Declared before the observer, and therefore destroyed after it, because the observer's hook
    // points at this object.
    std::unique_ptr<AppCommands::FilesSync> filesSync;
    std::unique_ptr<PrefsObserver> observer;
};

TEST_F(NotesWindowsTest, TheNotesColumnSitsInTheListPaneAndFollowsTheSidebarsFolder) {
    files.write("Notes/a.md", "# Alpha\n");
    files.write("Notes/Sub/b.md", "# Beta\n");
    const auto window = listWindow(files.write("Notes/open.md", "# Open\n"));
    ASSERT_NE(window, nullptr);
    auto& sidebar = sidebarOf(*window);
    ASSERT_NE(sidebar.notes(), nullptr);
    auto& column = sidebar.notes()->column();
    ASSERT_TRUE(pumpUntil([&] { return column.get_mapped(); })) << "the list pane never showed the column";
    // is_ancestor() asks whether its argument lies above the widget it is called on: the column
    // must be inside the window, and inside the sidebar's list view.
    EXPECT_TRUE(column.is_ancestor(window->window()->gtkWindow()));
    EXPECT_TRUE(column.is_ancestor(sidebar.listView()));
    ASSERT_TRUE(pumpUntil([&] { return listed(*window).size() == 2; }));
    // Sorted before comparing, as the order of the list is not what is checked here. Sub/b.md must
    // be missing while subfolders are off.
    auto names = listed(*window);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.md", "open.md"})) << "the root folder's own notes";
    EXPECT_EQ(sidebar.notes()->list().row(window->document()->filePath().value()).has_value(), true);

    // Include Subfolders lists the same folder again with its subfolders, and back.
    defaults->set("notesListSubfolders", true);
    // This test has no settings observer, so the change is announced by hand, after the value is
    // stored. The count goes from two to three as Sub/b.md joins a.md and open.md.
    sidebars->notesListSubfoldersChanged(true);
    ASSERT_TRUE(pumpUntil([&] { return listed(*window).size() == 3; })) << listed(*window).size();
    EXPECT_EQ(sidebar.notes()->list().source()->folder, files.path() / "Notes");
    defaults->set("notesListSubfolders", false);
    sidebars->notesListSubfoldersChanged(false);
    ASSERT_TRUE(pumpUntil([&] { return listed(*window).size() == 2; })) << listed(*window).size();

    // Choosing a folder in the tree lists that folder.
    auto& tree = sidebar.tree();
    // The row is found by its folder name, since its number depends on what the tree shows. If
    // several rows had that name, the last would be taken.
    std::optional<std::size_t> sub;
    for (std::size_t i = 0; i < tree.rowCount(); ++i)
        if (const auto node = tree.nodeAt(i); node && node->path().filename() == "Sub") sub = i;
    ASSERT_TRUE(sub);
    sidebar.activate(*sub, false);
    ASSERT_TRUE(pumpUntil([&] { return listed(*window) == std::vector<std::string>{"b.md"}; }));
    EXPECT_EQ(sidebar.notes()->list().source()->folder, files.path() / "Notes" / "Sub");

    // Back in the tree view the column goes and the list is emptied.
    window->windowColumns().setFileView("tree");
    ASSERT_TRUE(pumpUntil([&] { return !column.get_mapped(); }));
    // An empty source, not just an empty list of rows: outside the list view the list has no
    // folder to follow.
    EXPECT_FALSE(sidebar.notes()->list().source());
}

TEST_F(NotesWindowsTest, TheSearchFieldShowsItsResultsInSearchMode) {
    files.write("Notes/a.md", "# Alpha\nthe needle is here\n");
    files.write("Notes/b.md", "# Beta\nnothing\n");
    const auto window = onScreen(openFile(files.write("Notes/open.md", "# Open\n")));
    ASSERT_NE(window, nullptr);
    window->windowColumns().setSidebar(true, SidebarMode::files, false, false);
    auto& sidebar = sidebarOf(*window);
    auto& field = sidebar.notes()->searchField();
    auto& results = sidebar.notes()->searchResults();
    ASSERT_TRUE(pumpUntil([&] { return field.get_mapped(); })) << "the field shows above the tree";
    EXPECT_FALSE(results.get_mapped());

    auto* entry = firstOfType(field.gobj(), GTK_TYPE_SEARCH_ENTRY);
    ASSERT_NE(entry, nullptr);
    gtk_editable_set_text(GTK_EDITABLE(entry), "needle");
    // Both conditions are awaited together, because finding the lines and mapping the results
    // widget need not happen in the same turn of the main loop. Only a.md holds the word, hence
    // one group.
    ASSERT_TRUE(pumpUntil([&] { return sidebar.notes()->search().groups().size() == 1 && results.get_mapped(); }))
        << "typing a query shows its results";
    EXPECT_EQ(sidebar.mode(), SidebarMode::search);
    EXPECT_EQ(sidebar.notes()->search().groups().front()->file, files.path() / "Notes" / "a.md");
    EXPECT_FALSE(sidebar.tree().widget().get_mapped()) << "the results take the tree's place";

    // Clearing the query is all it takes to leave search mode; the test does not set the mode back
    // itself.
    gtk_editable_set_text(GTK_EDITABLE(entry), "");
    ASSERT_TRUE(pumpUntil([&] { return sidebar.mode() == SidebarMode::files && !results.get_mapped(); }));
    EXPECT_TRUE(sidebar.tree().widget().get_mapped());
}

// Both windows list the same folder, but only the first shows the edited note. The second window's
// row can therefore change only if the edit travels from the first window's page to the other
// sidebar.
TEST_F(NotesWindowsTest, ATypedEditReachesTheNotesRowInEveryWindow) {
    const auto note = files.write("Notes/note.md", "# Alpha\nbody\n");
    const auto first = listWindow(note);
    const auto second = listWindow(files.write("Notes/other.md", "# Other\n"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    for (const auto& window : {first, second})
        ASSERT_TRUE(pumpUntil([&] { return rowPreview(*window, note).starts_with("Alpha"); }))
            << rowPreview(*window, note);

    script(*first->web(),
           "tovra.view.dispatch({changes: {from: 0, insert: '# Fresh\\n'}, userEvent: 'input'}); return true;");
    for (const auto& window : {first, second})
        EXPECT_TRUE(pumpUntil([&] { return rowPreview(*window, note).starts_with("Fresh"); }))
            << rowPreview(*window, note);
    // The file still has its old text, so the new title in the rows came from the open document
    // and not from disk.
    EXPECT_EQ(fileText(note), "# Alpha\nbody\n") << "only the row follows, the file is not saved";
}

TEST_F(NotesWindowsTest, OpenQuicklyListsFromTheWindowsRootAndOffersItsHeadings) {
    files.write("Notes/Deep/a.md", "# Alpha\n");
    files.write("elsewhere.md", "# Elsewhere\n");
    const auto open = files.write("Notes/open.md", "# Open\n## Part Two\n");
    const auto window = onScreen(openFile(open));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->sidebar()->root(), files.path() / "Notes");

    auto request = quickOpenRequest(window, {files.path() / "elsewhere.md"});
    EXPECT_EQ(request.root, files.path() / "Notes");
    EXPECT_EQ(request.current, open);
    // The headings are asked for through a call and not stored in the request, so repeated calls
    // see the outline once the page has delivered it. The two entries are "Open" and "Part Two",
    // which makes index 1 the second.
    ASSERT_TRUE(pumpUntil([&] { return request.headings().size() == 2; })) << "the page's outline";
    EXPECT_EQ(request.headings()[1].text, "Part Two");

    const auto noWindow = quickOpenRequest(nullptr, {});
    // Without a window there is neither a root nor a way to ask for headings, so users of a
    // request must test both before using them.
    EXPECT_FALSE(noWindow.root);
    EXPECT_FALSE(noWindow.headings);
}

TEST_F(NotesWindowsTest, AQuickNoteFromAWindowGoesIntoItsFolderAndOpens) {
    const auto window = onScreen(openFile(files.write("Project/open.md", "# Open\n")));
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->sidebar()->root(), files.path() / "Project");

    // These locals are declared before the quick note object that refers to them, so they are
    // destroyed after it. Keep that order.
    IdleWikiRename links;
    FileOps fileOps(links, queue, {});
    RecordedAlerts alerts;
    AliveToken alive;
    QuickNoteHooks hooks;
    hooks.openDocument = FileServices::openNote(*controller, alive.watch(), [this](EditorController& editor) {
        return sidebars->noteWindow(editor);
    });
    QuickNote quickNote({*defaults, docClock, docScheduler, fileOps, alerts}, std::move(hooks));

    // Held in a variable because make() takes a plain pointer, which has to stay valid for the
    // whole call.
    const auto noteWindow = sidebars->noteWindow(*window);
    const auto made = quickNote.make(noteWindow.get());
    // The alert's message is printed on failure, as it is the best hint at why no note was made.
    ASSERT_TRUE(made) << (alerts.shown.empty() ? "" : alerts.shown.front().message);
    EXPECT_EQ(made->parent_path(), files.path() / "Project") << "the project folder, with no settings of its own";
    ASSERT_TRUE(pumpUntil([&] { return controller->documentForPath(*made) != nullptr; })) << "the note opens";
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(NotesWindowsTest, TheListViewOutlastsOtherSettingsAndOnlyTreeSettingsListTheTreeAgain) {
    followSettings();
    files.write("Notes/a.md", "# Alpha\nthe needle\n");
    files.write("Notes/Sub/Deep/b.md", "# Beta\n");
    const auto window = listWindow(files.write("Notes/open.md", "# Open\n"));
    ASSERT_NE(window, nullptr);
    auto& sidebar = sidebarOf(*window);
    auto& column = sidebar.notes()->column();
    ASSERT_TRUE(pumpUntil([&] { return column.get_mapped() && listed(*window).size() == 2; }));
    countWikiChanges(*window);

    // One step of the table: an action, a condition that tells when it has taken effect, and
    // whether it should cause one more wiki.changed request.
    struct Change {
        const char* what;
        std::function<void()> make;
        /// Settled once this holds.
        std::function<bool()> done;
        bool listsTree;
    };
    auto& tree = sidebar.tree();
    std::shared_ptr<FileNode> sub;
    for (std::size_t i = 0; i < tree.rowCount(); ++i)
        if (const auto node = tree.nodeAt(i); node && node->path().filename() == "Sub") sub = node;
    ASSERT_NE(sub, nullptr);
    // The steps run in this order on one window and their effects add up: the search stays typed
    // while the later settings change. Two steps have a condition that holds at once, as they
    // offer no state to wait for here; for them the loop relies on emptying the main loop
    // afterwards.
    const std::vector<Change> changes = {
        {"expanding a folder", [&] { tree.expand(*sub); }, [&] { return tree.isExpanded(*sub); }, false},
        {"pinning a note", [&] { sidebars->noteLists().togglePin(files.path() / "Notes" / "a.md"); },
         [&] { return listed(*window).front() == "a.md"; }, false},
        {"a search", [&] { typeSearch(*window, "needle"); },
         [&] { return sidebar.mode() == SidebarMode::search && found(*window).size() == 1; }, false},
        {"Focus Mode", [&] { defaults->set("focusMode", true); }, [] { return true; }, false},
        {"hidden files", [&] { defaults->set("showHiddenFiles", true); }, [] { return true; }, true},
        {"sorting the notes by name", [&] { filesSync->chooseFileSort("name", sidebar.fileView()); },
         [&] { return sidebar.notes()->list().request()->sort == SortOrder::name; }, true},
    };
    // A running total, not a count per step. Over the six steps it is 0, 0, 0, 0, 1, 2, so a
    // surplus request fails at the step that caused it.
    int relisted = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        ASSERT_TRUE(pumpUntil(change.done));
        // Handles whatever is still pending without blocking, so that a late reaction to the
        // change shows up in the checks of this step and not in the next one.
        while (g_main_context_iteration(nullptr, FALSE)) {}
        EXPECT_EQ(sidebar.fileView(), FileView::list);
        EXPECT_TRUE(column.get_mapped());
        EXPECT_TRUE(window->windowColumns().shows(SideColumn::list));
        if (change.listsTree) ++relisted;
        EXPECT_EQ(wikiChanges(*window), relisted) << "whether the tree was listed again";
    }
    EXPECT_EQ(defaults->string("notesSort"), "name") << "the list view's own sort";

    // A file view stored behind the windows' back reaches every window.
    defaults->set("fileView", "list");
    // The write just before makes this a real change from "list" to "tree", whatever value was
    // stored earlier. It reaches the sidebars by way of the observer, filesSync and its applyView
    // hook.
    defaults->set("fileView", "tree");
    ASSERT_TRUE(pumpUntil([&] { return !column.get_mapped(); }));
    EXPECT_EQ(sidebar.fileView(), FileView::tree);
}

TEST_F(NotesWindowsTest, AFolderOpenedIntoAWindowBringsItsColumnSearchAndWikiLinks) {
    files.write("One/one.md", "# One\nneedle in one\n");
    files.write("Two/two.md", "# Two\nneedle in two\n");
    // An untitled window has no root: its list view shows no column.
    const auto window = onScreen(controller->openUntitledDocumentAndDisplay(true));
    ASSERT_NE(window, nullptr);
    window->windowColumns().setSidebar(true, SidebarMode::files, false, false);
    window->windowColumns().setFileView("list");
    auto& sidebar = sidebarOf(*window);
    auto& column = sidebar.notes()->column();
    // Pending events are handled first; otherwise the check that no list column shows could pass
    // merely because the window had not reacted yet.
    while (g_main_context_iteration(nullptr, FALSE)) {}
    EXPECT_FALSE(window->windowColumns().shows(SideColumn::list));
    typeSearch(*window, "needle");
    ASSERT_TRUE(pumpUntil([&] { return sidebar.mode() == SidebarMode::search; }));
    // Counting starts before the first folder is opened, so each of the two folders opened below
    // adds exactly one request.
    countWikiChanges(*window);

    // The query is typed once, before there is a folder, and is not typed again: opening a folder
    // must itself run the waiting query there.
    window->windowColumns().openFolderAt(files.path() / "One");
    ASSERT_TRUE(pumpUntil([&] { return column.get_mapped() && listed(*window) == std::vector<std::string>{"one.md"}; }))
        << "the column comes with the folder";
    ASSERT_TRUE(pumpUntil([&] { return found(*window) == std::vector<std::string>{"one.md"}; }))
        << "the search runs in the new folder";
    EXPECT_EQ(wikiChanges(*window), 1);

    window->windowColumns().openFolderAt(files.path() / "Two");
    // Compares the complete result, so one.md left over from the first folder would keep the
    // condition false.
    ASSERT_TRUE(pumpUntil([&] { return found(*window) == std::vector<std::string>{"two.md"}; }))
        << "no results of the old folder stay";
    EXPECT_TRUE(pumpUntil([&] { return listed(*window) == std::vector<std::string>{"two.md"}; }));
    EXPECT_EQ(wikiChanges(*window), 2);
}

TEST_F(NotesWindowsTest, TheDocumentIsSelectedInTheListAndAStaleSearchRunsOnceTheColumnShows) {
    files.write("Notes/a.md", "# Alpha\nneedle\n");
    const auto open = files.write("Notes/open.md", "# Open\n");
    const auto window = listWindow(open);
    ASSERT_NE(window, nullptr);
    auto& sidebar = sidebarOf(*window);
    auto& list = sidebar.notes()->list();
    // The row is tested for existence first, because two empty optionals compare equal and the
    // wait would otherwise end before the note is listed.
    ASSERT_TRUE(pumpUntil([&] { return list.row(open) && selectedNoteRow(*window) == list.row(open); }));

    // The window's document is revealed again (its title was synchronized): its row is chosen.
    list.reveal(std::nullopt, false);
    // Makes sure the selection is really gone, so that the check after documentChanged() cannot
    // pass on the old one.
    ASSERT_FALSE(selectedNoteRow(*window));
    sidebar.documentChanged();
    // Checked without pumping the main loop: the row has to be selected by the time
    // documentChanged() returns.
    EXPECT_EQ(selectedNoteRow(*window), list.row(open));

    typeSearch(*window, "needle");
    ASSERT_TRUE(pumpUntil([&] { return found(*window) == std::vector<std::string>{"a.md"}; }));
    window->windowColumns().setSidebar(false, std::nullopt, false, false);
    // Written while the sidebar is hidden. The search should just be marked stale and keep its old
    // result, a.md alone, until the sidebar returns.
    files.write("Notes/b.md", "# Beta\nneedle too\n");
    ASSERT_TRUE(pumpUntil([&] { return sidebar.notes()->search().stale(); })) << "the hidden search waits";
    EXPECT_EQ(found(*window), std::vector<std::string>{"a.md"});
    window->windowColumns().setSidebar(true, std::nullopt, false, false);
    EXPECT_TRUE(pumpUntil([&] { return found(*window) == std::vector<std::string>{"a.md", "b.md"}; }))
        << "it runs again once the column shows";
}

TEST_F(NotesWindowsTest, ASecondWindowOnADocumentTakesItsFolderAndColumnsAndIsNotReopened) {
    files.write("Project/a.md", "# Alpha\n");
    const auto first = listWindow(files.write("Notes/open.md", "# Open\n"));
    ASSERT_NE(first, nullptr);
    // The document lies in Notes while the chosen folder is Project, so the second window cannot
    // arrive at the right root from its document's path; it has to take it from the first window.
    first->windowColumns().openFolderAt(files.path() / "Project");
    ASSERT_TRUE(pumpUntil([&] { return first->windowColumns().shows(SideColumn::list) && listed(*first).size() == 1; }));

    const auto second = first->windowTabs().newWindowForDocument();
    ASSERT_NE(second, nullptr);
    // The new window is attached and its page shown some time after the call returns, so its
    // sidebar is examined only after this wait.
    ASSERT_TRUE(pumpUntil([&] { return second->attached() && second->webShown(); }));
    EXPECT_NE(second->window(), first->window());
    auto& sidebar = sidebarOf(*second);
    EXPECT_EQ(sidebar.root(), files.path() / "Project");
    EXPECT_TRUE(sidebar.explicitRoot());
    EXPECT_EQ(sidebar.rootBookmark(), sidebarOf(*first).rootBookmark());
    EXPECT_EQ(sidebar.fileView(), FileView::list);
    EXPECT_TRUE(second->windowColumns().shows(SideColumn::sidebar));
    EXPECT_TRUE(pumpUntil([&] { return second->windowColumns().shows(SideColumn::list) && listed(*second) == listed(*first); }));

    // Both windows show the same document, and the one opened second is marked as not restorable.
    // The saved session below has to respect that.
    EXPECT_TRUE(first->windowRestoration().restorable());
    EXPECT_FALSE(second->windowRestoration().restorable());
    const auto sessionFile = settingsDir.path() / "session.json";
    WindowSessions::Hooks hooks;
    // The session is given both windows, front to back, so leaving out the second one is the work
    // of save() and not of this list.
    hooks.windows = [this] { return windows->frontToBack(); };
    WindowSessions sessions(sessionFile, queue, std::move(hooks));
    sessions.save();
    // Read back directly after save(), with no pumping in between, so the file must be written
    // when save() returns.
    const auto saved = readSession(sessionFile);
    ASSERT_EQ(saved.size(), 1u) << "only the first window is kept";
    // The state is stored as JSON text within the session, so it is parsed separately. The folder
    // in it must be the chosen Project, not the document's own Notes.
    EXPECT_EQ(readRestorableState(nlohmann::json::parse(saved.front().state), true).folder,
              (files.path() / "Project").string());
}

}  // namespace
}  // namespace tovra::test
