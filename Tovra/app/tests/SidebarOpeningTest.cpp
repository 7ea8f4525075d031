// SidebarOpeningTest.cpp - notes chosen in a window's sidebar, in real windows: they take the
// place of a blank or saved document, the later of two quick choices wins and the earlier is
// closed, a note already open comes forward, a new window inherits the folder and its
// expanded folders and whether its file column showed, Ctrl moves an open note's tab into a
// window of its own, a heading chosen in the outline is revealed in the page, and the page's
// headings and caret show in the outline.
#include "app/tests/SidebarWindowsTest.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/WindowColumns.hpp"
#include "folders/FileNode.hpp"
#include "sidebar/FileTree.hpp"
#include "sidebar/OutlineList.hpp"

namespace tovra::test {
namespace {

// Adds three small helpers to the sidebar window fixture. Opening a note finishes later on the
// main loop, so the tests wait for a state through pumpUntil and don't check straight after a
// call.
class SidebarOpeningTest : public SidebarWindowsTest {
protected:
    // Names EditorTest's set-up explicitly and then starts the sidebar windows on top of it,
    // before a test body opens its first window.
    void SetUp() override {
        EditorTest::SetUp();
        startSidebarWindows(*services, scheduler);
    }

    /// Types `text` (a JavaScript string's inside) at the start of the window's page.
    void type(EditorController& window, const std::string& text) {
        // The text goes unescaped into a single-quoted JavaScript string. A line break is
        // therefore written as \\n in C++, and the text must not hold a bare quote. The user event
        // marks the change as typed input.
        script(*window.web(),
               "tovra.view.dispatch({changes: {from: 0, insert: '" + text + "'}, userEvent: 'input'}); return true;");
    }

    bool isOpen(const std::filesystem::path& path) const { return controller->documentForPath(path) != nullptr; }

    /// Waits until `window` shows the file at `path`.
    bool shows(EditorController& window, const std::filesystem::path& path) {
        // The document may change before the page is ready, so the window must also report itself
        // attached before it counts as showing the file.
        return pumpUntil([&] {
            const auto document = window.document();
            return document && document->filePath() == path && window.attached();
        });
    }
};

TEST_F(SidebarOpeningTest, NotesTakeThePlaceOfABlankOrSavedDocumentAndTheLaterOfTwoQuickChoicesWins) {
    const auto a = files.write("a.md", "# A\n");
    const auto b = files.write("b.md", "# B\n");
    const auto c = files.write("c.md", "# C\n");
    const auto d = files.write("d.md", "# D\n");
    const auto blank = controller->openUntitledDocumentAndDisplay(true);
    const auto window = onScreen(blank);
    ASSERT_NE(window, nullptr);
    type(*window, " \\n\\n");
    // One space and two line breaks make three UTF-16 units. Waiting for the mirror makes sure the
    // document already holds this whitespace when the sidebar decides whether it is blank.
    ASSERT_TRUE(pumpUntil([&] { return blank->mirror()->lenUtf16() == 3; }));

    sidebarOf(*window).openInPlace(a, false, false, false);
    ASSERT_TRUE(shows(*window, a)) << "a blank untitled document gives way";
    // A count of one shows that the note replaced the blank document and did not open beside it.
    EXPECT_EQ(controller->documents().size(), 1u);

    sidebarOf(*window).openInPlace(b, false, false, false);
    ASSERT_TRUE(shows(*window, b));
    EXPECT_FALSE(isOpen(a));

    // Both requests are made without running the main loop in between, so the second arrives
    // before the first window change can be seen.
    sidebarOf(*window).openInPlace(c, false, false, false);
    sidebarOf(*window).openInPlace(d, false, false, false);
    ASSERT_TRUE(shows(*window, d));
    // That nothing more happens cannot be waited for as a condition, so a fixed time gives the
    // abandoned request a chance to turn up late.
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(isOpen(c)) << "the abandoned request's document is closed";
    EXPECT_FALSE(isOpen(b));
    EXPECT_EQ(controller->documents().size(), 1u) << "no other window appeared";
}

TEST_F(SidebarOpeningTest, AnUntitledDocumentWithTextStaysAndTheNoteGetsAWindowThatInheritsTheFolder) {
    files.write("Notes/A/B/deep.md", "# Deep\n");
    const auto note = files.write("Notes/note.md", "# Note\n");
    const auto untitled = controller->openUntitledDocumentAndDisplay(true);
    const auto window = onScreen(untitled);
    ASSERT_NE(window, nullptr);
    type(*window, "x");
    // One character is enough to make the untitled document count as having text, and it must have
    // reached the mirror before the note is chosen.
    ASSERT_TRUE(pumpUntil([&] { return untitled->mirror()->lenUtf16() == 1; }));
    auto& sidebar = sidebarOf(*window);
    sidebar.setRoot(files.path() / "Notes", false);
    auto& tree = sidebar.tree();
    std::shared_ptr<FileNode> a;
    // Rows are searched by name, so the test doesn't depend on how the tree sorts folders and
    // files.
    for (std::size_t i = 0; i < tree.rowCount(); ++i)
        if (const auto node = tree.nodeAt(i); node && node->path().filename() == "A") a = node;
    ASSERT_TRUE(a);
    tree.expand(*a);

    sidebar.openInPlace(note, false, false, false);
    // A document can be open before it has a view, so both are awaited before its window is looked
    // up.
    ASSERT_TRUE(pumpUntil([&] { return isOpen(note) && !controller->documentForPath(note)->views().empty(); }));
    EXPECT_EQ(window->document(), untitled) << "an untitled document with text is never replaced";
    const auto other = onScreen(controller->documentForPath(note));
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, window);
    auto& inherited = sidebarOf(*other);
    EXPECT_EQ(inherited.root(), files.path() / "Notes");
    // The new window is asked for its own node by name, so the expansion check is made against the
    // inherited tree and not the first window's.
    std::shared_ptr<FileNode> copy;
    for (std::size_t i = 0; i < inherited.tree().rowCount(); ++i)
        if (const auto node = inherited.tree().nodeAt(i); node && node->path().filename() == "A") copy = node;
    ASSERT_TRUE(copy);
    EXPECT_TRUE(inherited.tree().isExpanded(*copy)) << "the expanded folders came along";

    // Chosen again from the first window: it comes forward, the untitled document stays.
    sidebar.openInPlace(note, false, false, false);
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(window->document(), untitled);
    EXPECT_EQ(controller->documents().size(), 2u);
}

TEST_F(SidebarOpeningTest, CtrlOpensAWindowOfItsOwnThatShowsTheSidebarExactlyWhenTheOriginShowedIt) {
    const auto origin = files.write("Notes/origin.md", "# Origin\n");
    const auto window = onScreen(openFile(origin));
    ASSERT_NE(window, nullptr);
    auto& sidebar = sidebarOf(*window);
    sidebar.setRoot(files.path() / "Notes", false);
    // Each new window starts from the last choice kept in the settings, the opposite of this one.
    int count = 0;
    // The value flips from pass to pass, so a new window that merely repeated an earlier state
    // would fail in at least one of them.
    for (const bool shown : {false, true, false}) {
        SCOPED_TRACE(shown ? "sidebar shown" : "sidebar hidden");
        window->windowColumns().setSidebar(shown, SidebarMode::files, false, false);
        ASSERT_EQ(sidebar.fileColumnShown(), shown);
        // A new file in each pass, because a note that is already open would take the other path,
        // where its existing tab is moved.
        const auto note = files.write("Notes/note" + std::to_string(++count) + ".md", "# Note\n");

        sidebar.openInPlace(note, true, false, true);
        ASSERT_TRUE(pumpUntil([&] { return isOpen(note) && !controller->documentForPath(note)->views().empty(); }));
        const auto other = onScreen(controller->documentForPath(note));
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(window->document()->filePath(), origin) << "the origin's tab is unchanged";
        EXPECT_NE(other->window(), window->window()) << "a window of its own, not a tab";
        EXPECT_EQ(sidebarOf(*other).root(), files.path() / "Notes");
        EXPECT_EQ(other->windowColumns().shows(SideColumn::sidebar), shown);
        EXPECT_EQ(sidebarOf(*other).mode(), SidebarMode::files);
    }
}

TEST_F(SidebarOpeningTest, CtrlOnANoteOpenInATabMovesTheTabIntoAWindowOfItsOwn) {
    const auto a = files.write("a.md", "# A\n");
    const auto b = files.write("b.md", "# B\n");
    const auto first = onScreen(openFile(a));
    ASSERT_NE(first, nullptr);
    const auto second = onScreen(openFile(b));
    ASSERT_NE(second, nullptr);
    // The test needs both notes in one window to begin with; otherwise there would be no tab to
    // move out.
    ASSERT_EQ(second->window(), first->window()) << "b joined a's window as a tab";
    // The window and the document are remembered now, because the move gives the document a new
    // view and first no longer leads to them.
    auto* group = first->window();
    const auto document = first->document();

    // Without Ctrl the open note only comes forward.
    sidebarOf(*second).openInPlace(a, false, false, false);
    ASSERT_TRUE(pumpUntil([&] { return group->current() == first; }));
    EXPECT_EQ(group->tabs().size(), 2u);

    sidebarOf(*second).openInPlace(a, true, false, false);
    // The count alone would be met at once by the old tab, so the remaining view must also be a
    // different one from first.
    ASSERT_TRUE(pumpUntil([&] { return document->views().size() == 1 && document->views().front() != first; }));
    const auto moved = onScreen(document);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved->window(), group);
    EXPECT_EQ(group->tabs().size(), 1u);
    EXPECT_EQ(group->current(), second);
    EXPECT_EQ(controller->documents().size(), 2u) << "the note stayed open";
}

TEST_F(SidebarOpeningTest, AChosenHeadingIsRevealedInThePageWhichTakesTheKeyboard) {
    const auto note = files.write("note.md", "# One\n\ntext\n\n## Two\n\nmore\n");
    const auto window = onScreen(openFile(note));
    ASSERT_NE(window, nullptr);
    window->windowColumns().setSidebar(true, SidebarMode::outline, false, false);
    auto& sidebar = sidebarOf(*window);
    auto& outline = sidebar.outlineList();
    // The page's headings, as the application hands them on.
    sidebar.outlineChanged({{1, "One", 0}, {2, "Two", 13}}, std::nullopt);
    ASSERT_EQ(outline.rowCount(), 2u);
    // The outline gets the keyboard first, so the last check proves that the focus moved and was
    // not in the page all along.
    outline.grabFocus();
    ASSERT_TRUE(pumpUntil([&] { return outline.hasFocus(); }));

    sidebar.activateHeading(1);
    const auto head = [&] { return script(*window->web(), "return tovra.view.state.selection.main.head;"); };
    EXPECT_TRUE(pumpUntil([&] { return head() == 13; })) << head();
    auto* page = GTK_WIDGET(window->web()->webView());
    auto* focus = gtk_root_get_focus(gtk_widget_get_root(page));
    // The focus may rest on the web view or on a widget inside it, and either counts as the page.
    EXPECT_TRUE(focus && (focus == page || gtk_widget_is_ancestor(focus, page))) << "the keyboard stayed in the outline";
}

TEST_F(SidebarOpeningTest, ThePagesHeadingsShowInTheOutlineWhichMarksTheCaretsSection) {
    const auto note = files.write("sections.md", "# One\n\ntext\n\n## Two\n\nmore\n");
    const auto window = onScreen(openFile(note));
    ASSERT_NE(window, nullptr);
    window->windowColumns().setSidebar(true, SidebarMode::outline, false, false);
    auto& outline = sidebarOf(*window).outlineList();
    const auto titles = [&] {
        std::vector<std::string> seen;
        for (std::size_t row = 0; row < outline.rowCount(); ++row) seen.push_back(outline.headingAt(row)->text);
        return seen;
    };
    // Unlike the test before, nothing is handed to the sidebar here; the headings have to travel
    // from the page by themselves.
    ASSERT_TRUE(pumpUntil([&] { return titles() == std::vector<std::string>{"One", "Two"}; }))
        << "the page's own outline of the text";

    const auto caretAt = [&](int at) {
        script(*window->web(), "tovra.view.dispatch({selection: {anchor: " + std::to_string(at) + "}}); return true;");
    };
    // "## Two" starts at 13 and "more" at 21, so offset 22 lies inside that word.
    caretAt(22);  // in "more", below Two
    EXPECT_TRUE(pumpUntil([&] { return outline.selectedRow() == std::optional<std::size_t>(1); })) << "Two is marked";
    // "text" covers offsets 7 to 10. Going back up shows that the mark follows the caret in both
    // directions.
    caretAt(8);  // in "text", below One
    EXPECT_TRUE(pumpUntil([&] { return outline.selectedRow() == std::optional<std::size_t>(0); })) << "One is marked";

    // The insertion at offset 0 adds a heading before the others, so the list must be rebuilt in
    // document order and not just extended.
    type(*window, "# Zero\\n\\n");
    EXPECT_TRUE(pumpUntil([&] { return titles() == std::vector<std::string>{"Zero", "One", "Two"}; }))
        << "a heading typed into the page";
}

}  // namespace
}  // namespace tovra::test
