// EditorColumnsTest.cpp - the sidebar and notes-list commands over a fake sidebar, the column
// widths per file view, columns shared between tabs, a new tab shown behind a hold, the window's
// restorable keys, and a slide with the real page holding its text column (screenshots per
// state).
#include <gtkmm.h>

#include <filesystem>

#include "editor/ColumnSlides.hpp"
#include "editor/ColumnSplit.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowRestoration.hpp"
#include "editor/WindowTabs.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "editor/tests/FakeSidebar.hpp"
#include "testing/FakeNoteCommands.hpp"
#include "testing/FakeWindowEvents.hpp"
#include "testing/WidgetPicture.hpp"
#include "settings/StateKeys.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

/// Records the editor commands the page is sent.
constexpr const char* kCommandHook = R"JS(
  const run = tovra.handlers['cmd.execute'];
  tovra.handlers['cmd.execute'] = async (p, m) => { heard.push({kind: 'cmd.execute', payload: p}); return run(p, m); };
  const hold = tovra.handlers['view.hold'];
  tovra.handlers['view.hold'] = async (p, m) => { heard.push({kind: 'view.hold', payload: p}); return hold(p, m); };
  return true;
)JS";

// Puts a FakeSidebar into each window that asks for a sidebar and records what the windows
// announce. The tests drive the columns through WindowColumns, then compare three places that must
// agree: the fake's state, the split's columns and the saved defaults.
class EditorColumnsTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        // The factory runs once per sidebar wanted. The caller owns the sidebar it gets; the test
        // keeps a plain pointer to it, which is good only as long as that window lives.
        services->features.push_back(fakeSidebarFeature([this] {
            auto sidebar = std::make_unique<FakeSidebar>();
            sidebars.push_back(sidebar.get());
            return sidebar;
        }));
        events.emplace(services->offers);
        // Counts how often a window says its restorable state has changed.
        events->onRestorable = [this](const std::shared_ptr<EditorController>&) { ++invalidated; };
        commands.emplace(services->offers);
        commands->onFolderOpened = [this](const std::filesystem::path& folder) { opened.push_back(folder); };
    }

    /// A window built without a document or page: every change is made at once.
    std::shared_ptr<EditorController> bare() {
        auto controller = EditorController::create(services, nullptr);
        // create without a document builds nothing, and the sidebar that fake() reaches for exists
        // only once the steps have run.
        for (auto& step : controller->buildSteps()) step();
        return controller;
    }
    static FakeSidebar& fake(const EditorController& controller) {
        // The cast is unchecked. It holds because SetUp registers the fake as the sidebar feature,
        // and it needs a window that is already built.
        return static_cast<FakeSidebar&>(*controller.sidebar());
    }
    // The split numbers its side columns from the left: 0 is the sidebar, 1 the notes list. A
    // column is shown when it is not collapsed.
    static bool sidebarShown(const EditorController& c) { return !c.windowColumns().split().collapsed(0); }
    static bool listShown(const EditorController& c) { return !c.windowColumns().split().collapsed(1); }

    // Not owned, and in the order the windows asked for them.
    std::vector<FakeSidebar*> sidebars;
    // Optional because both fakes attach to services->offers and so can only be made in SetUp.
    std::optional<FakeWindowEvents> events;
    std::optional<FakeNoteCommands> commands;
    int invalidated = 0;
    std::vector<std::filesystem::path> opened;
};

TEST_F(EditorColumnsTest, SidebarCommandsChooseItsModeAndVisibility) {
    const auto c = bare();
    auto& s = fake(*c);
    ASSERT_TRUE(sidebarShown(*c)) << "sidebarVisible is on by default";
    EXPECT_FALSE(listShown(*c)) << "the tree view has no list";

    c->windowColumns().showOutline();
    EXPECT_TRUE(sidebarShown(*c));
    EXPECT_EQ(s.mode(), SidebarMode::outline) << "from files to the outline, the sidebar stays";
    // The same command twice works as a toggle: it hides the sidebar only when the sidebar is open
    // and already in that mode. Hiding is saved as well, as the default below shows.
    c->windowColumns().showOutline();
    EXPECT_FALSE(sidebarShown(*c)) << "the outline shown: hidden";
    EXPECT_FALSE(defaults->boolean("sidebarVisible"));

    // A leftover query would keep the tree filtered, so showFileTree has to empty it. The sidebar
    // is hidden and in outline mode here, so the command must open it and change the mode too.
    s.query = "plan";
    c->windowColumns().showFileTree();
    EXPECT_TRUE(sidebarShown(*c));
    EXPECT_TRUE(s.query.empty());
    EXPECT_EQ(s.mode(), SidebarMode::files);
    c->windowColumns().showFileTree();
    EXPECT_FALSE(sidebarShown(*c));

    c->windowColumns().toggleTovraSidebar();
    EXPECT_TRUE(sidebarShown(*c));
    EXPECT_TRUE(defaults->boolean("sidebarVisible"));

    // Cleared so that the last call read below belongs to findInFolder.
    s.calls.clear();
    c->windowColumns().findInFolder();
    EXPECT_EQ(s.mode(), SidebarMode::files);
    EXPECT_EQ(s.calls.back(), "focusSearchField");
    s.query = "plan";
    c->windowColumns().findInFolder();
    EXPECT_EQ(s.mode(), SidebarMode::search) << "a query shows its results";

    // Switched off first, so the true read afterwards can only have been set by showTags.
    defaults->set("showTagsSection", false);
    c->windowColumns().showTags();
    EXPECT_TRUE(defaults->boolean("showTagsSection"));
    EXPECT_EQ(s.mode(), SidebarMode::files);
    EXPECT_EQ(s.calls.back(), "revealTags");

    // Earlier commands may have raised the count already, so only the growth is checked.
    const int before = invalidated;
    c->windowColumns().openFolderAt(files.path());
    EXPECT_TRUE(s.explicitRoot());
    EXPECT_EQ(s.root(), files.path());
    // Comparing the whole vector also proves that the folder is announced exactly once.
    EXPECT_EQ(opened, std::vector{files.path()});
    EXPECT_GT(invalidated, before);
}

// Two things are kept apart here: the wish for a list (notesListVisible and its default) and the
// column itself, which also needs the list view and a root. The wish can be true while the column
// stays shut.
TEST_F(EditorColumnsTest, TheListShowsOnlyInTheListViewWithARoot) {
    const auto c = bare();
    auto& s = fake(*c);
    c->windowColumns().setFileView("grid");
    EXPECT_EQ(s.fileView(), FileView::tree) << "not a file view";
    // In the tree view the toggle must leave the wish alone, or the list would be missing the next
    // time the list view is chosen.
    c->windowColumns().toggleNotesList(true);
    EXPECT_TRUE(s.notesListVisible()) << "no list in the tree view";

    s.setNotesListVisible(false);
    // The fake and the default are both set to false, so the true values below must come from
    // chooseFileView.
    defaults->set("notesListVisible", false);
    c->windowColumns().chooseFileView("list");
    EXPECT_EQ(s.fileView(), FileView::list);
    EXPECT_TRUE(s.notesListVisible()) << "choosing the list shows it again";
    EXPECT_TRUE(defaults->boolean("notesListVisible"));
    EXPECT_FALSE(listShown(*c)) << "no root: no list";
    EXPECT_EQ(s.calls.back(), "listRoot");

    // Dragged open without a root, the list closes again.
    c->windowColumns().split().setCollapsed(1, false);
    // The split was changed directly, as a drag would do it. The columns put it right on a later
    // turn of the main loop, so the test has to wait.
    ASSERT_TRUE(pumpUntil([&] { return !listShown(*c); }));

    s.setRoot(files.path(), false);
    // The root was set straight on the fake, which moves no column; fitNotesList works out again
    // whether the list may show.
    c->windowColumns().fitNotesList();
    EXPECT_TRUE(listShown(*c));
    c->windowColumns().toggleNotesList(true);
    EXPECT_FALSE(listShown(*c));
    EXPECT_FALSE(s.notesListVisible());
    EXPECT_FALSE(defaults->boolean("notesListVisible"));

    // The user's own drag is taken as the choice.
    s.calls.clear();
    // The same direct change as before, but with a root it is allowed, so it is taken over into
    // the wish and the default instead of being undone.
    c->windowColumns().split().setCollapsed(1, false);
    ASSERT_TRUE(pumpUntil([&] { return s.notesListVisible(); }));
    EXPECT_TRUE(defaults->boolean("notesListVisible"));
    // The only call allowed: opening the column refreshes a stale list and does not set up the
    // root again.
    EXPECT_EQ(s.calls, std::vector<std::string>{"reloadListIfStale"});
    c->windowColumns().split().setCollapsed(1, true);
    ASSERT_TRUE(pumpUntil([&] { return !s.notesListVisible(); }));

    // An empty choice leads to the tree and empties the list, so no notes of the old view stay
    // behind.
    c->windowColumns().chooseFileView(std::nullopt);
    EXPECT_EQ(s.fileView(), FileView::tree) << "no value: the tree";
    EXPECT_EQ(s.calls.back(), "clearList");
}

// The hairline between the notes list and the text stands only while the list does.
TEST_F(EditorColumnsTest, TheSeamBetweenTheListAndTheTextFollowsTheList) {
    const auto c = bare();
    auto& s = fake(*c);
    auto* seam = c->editorPane()->listSeam();
    ASSERT_TRUE(seam);
    // A new window is in the tree view, so there is no list and no line to draw.
    EXPECT_FALSE(seam->get_visible());
    c->windowColumns().chooseFileView("list");
    s.setRoot(files.path(), false);
    c->windowColumns().fitNotesList();
    ASSERT_TRUE(listShown(*c));
    // The seam may follow the column on a later turn of the main loop, so each change of it is
    // waited for.
    EXPECT_TRUE(pumpUntil([&] { return seam->get_visible(); }));
    c->windowColumns().toggleNotesList(true);
    ASSERT_FALSE(listShown(*c));
    EXPECT_TRUE(pumpUntil([&] { return !seam->get_visible(); }));
    // Dragged open by the user.
    c->windowColumns().split().setCollapsed(1, false);
    // setCollapsed goes around the commands, so the seam has to follow the split itself and not
    // just toggleNotesList.
    EXPECT_TRUE(pumpUntil([&] { return seam->get_visible(); }));
}

// A saved frame reads "x, y, width, height", and only the third number matters here. For the list
// view a sidebar of 500 is cut to its limit of 400, while a list of 300.4 is kept as it is,
// fraction included.
TEST_F(EditorColumnsTest, WidthsAreSavedPerFileView) {
    // The list view's frames: a sidebar wider than it may be, a list within its limits.
    defaults->set(keys::columnFrames(FileView::list), {"0, 0, 500, 700", "500, 0, 300.4, 700"});
    defaults->set(keys::columnFrames(FileView::tree), {"0, 0, 300, 700"});
    const auto c = bare();
    auto& s = fake(*c);
    // The tree's saved value holds one frame, the sidebar's 300; the second 300 comes from no
    // saved frame.
    EXPECT_EQ(c->windowColumns().navWidths(), (NavWidths{300, 300}));
    EXPECT_DOUBLE_EQ(c->windowColumns().split().width(0), 300);

    s.setRoot(files.path(), false);
    c->windowColumns().chooseFileView("list");
    EXPECT_EQ(c->windowColumns().navWidths(), (NavWidths{400, 300.4}));
    // Because 500 became 400, the stored frames no longer match the columns and are removed. They
    // come back with the next change of the columns.
    EXPECT_FALSE(defaults->find(keys::columnFrames(FileView::list))) << "a width moved by its limits drops the frames";
    EXPECT_DOUBLE_EQ(c->windowColumns().split().width(0), 400);
    EXPECT_DOUBLE_EQ(c->windowColumns().split().width(1), 300.4);

    // A change of the columns saves them under the view's key; the tree keeps its own.
    c->windowColumns().toggleTovraSidebar();
    const auto saved = defaults->find(keys::columnFrames(FileView::list));
    // One frame for each column: sidebar, list and editor.
    ASSERT_TRUE(saved && saved->size() == 3);
    // The toggle has just hidden the sidebar, yet 400 is saved: a hidden column keeps its
    // remembered width and is not stored as 0.
    EXPECT_NE((*saved)[0].find("400.000000"), std::string::npos) << (*saved)[0];
    EXPECT_NE((*saved)[1].find("300.400000"), std::string::npos) << (*saved)[1];
    c->windowColumns().chooseFileView("tree");
    // The tree still has its own 300; the 400 belongs to the list view alone.
    EXPECT_EQ(c->windowColumns().navWidths().tree, 300);
}

TEST_F(EditorColumnsTest, TheSpareWindowTakesTheSettingsOfTheMomentWithItsDocument) {
    const auto c = bare();
    auto& s = fake(*c);
    // The root is in place before the document comes, so the list can open as soon as adopt
    // switches to the list view.
    s.setRoot(files.path(), false);
    ASSERT_TRUE(sidebarShown(*c));
    // Changed after the window was built ahead.
    defaults->set("fileView", "list");
    defaults->set("sidebarVisible", false);
    defaults->set("sidebarMode", "outline");
    defaults->set(keys::columnFrames(FileView::list), {"0, 0, 250, 700", "250, 0, 320, 700"});
    // adopt must read the settings again. The values from building time are the tree view and a
    // visible sidebar, so each check below would fail if they were kept.
    c->adopt(open("a.md", "A\n"));
    EXPECT_EQ(s.fileView(), FileView::list);
    EXPECT_FALSE(sidebarShown(*c));
    EXPECT_EQ(s.mode(), SidebarMode::outline);
    EXPECT_EQ(std::count(s.calls.begin(), s.calls.end(), "show outline"), 1) << "shown without saving the mode";
    EXPECT_TRUE(listShown(*c)) << "the list view with a root shows its list";
    EXPECT_EQ(c->windowColumns().navWidths(), (NavWidths{250, 320})) << "the list view's widths";
}

TEST_F(EditorColumnsTest, TabsShowTheirColumnsAlike) {
    const auto first = open("a.md", "A\n");
    const auto a = shown(first);
    const auto document = open("b.md", "B\n");
    // The third argument names the window to join, so the new controller becomes a tab of a's
    // window.
    const auto b = EditorController::create(services, document, a->window()->shared_from_this());
    document->addWindowController(b);
    b->windowTabs().presentTab(*a->window());
    ASSERT_TRUE(pumpUntil([&] { return b->attached() && b->visible(); }));
    // The list leaves out the tab that is asked: a sees only b.
    ASSERT_EQ(a->windowTabs().otherTabs(), std::vector{b});
    // Both fakes are changed directly, so neither window knows yet; the two fitNotesList calls
    // then open the list in each.
    for (auto* s : sidebars) s->setRoot(files.path(), false), s->setFileView(FileView::list);
    a->windowColumns().fitNotesList();
    b->windowColumns().fitNotesList();
    ASSERT_TRUE(listShown(*a) && listShown(*b));

    b->windowColumns().setSidebar(false, std::nullopt, true, false);
    EXPECT_FALSE(sidebarShown(*a)) << "the other tab follows";
    b->windowColumns().toggleNotesList(true);
    // The list closes in a slide. It is over only when the column is collapsed, nothing slides and
    // no slide is still waiting to start; looking earlier would catch a state in between.
    ASSERT_TRUE(pumpUntil([&] { return !listShown(*b) && b->windowColumns().slides().sliding() == 0 && !b->windowColumns().slides().pending(); }));
    EXPECT_FALSE(a->windowColumns().shows(SideColumn::list));
    EXPECT_FALSE(fake(*a).notesListVisible());
    // Following does not spread back: the tab that followed changed nothing in the first.
    EXPECT_FALSE(fake(*b).notesListVisible());
    EXPECT_FALSE(sidebarShown(*b));
}

// A tab joining the window is shown behind a hold that lasts until its page has drawn there.
TEST_F(EditorColumnsTest, ANewTabIsShownBehindAHoldUntilItsPageHasDrawn) {
    const auto a = shown(open("a.md", "A\n"));
    ASSERT_TRUE(pumpUntil([&] { return a->webShown(); }));
    // Prepared before b is created, because b takes the pool's ready view on creation. The
    // assertion below makes sure that the hooked view is the one in use.
    const auto view = hookedSpare(kHeldFrames);
    const auto document = open("b.md", "B\n");
    const auto b = EditorController::create(services, document, a->window()->shared_from_this());
    document->addWindowController(b);
    ASSERT_EQ(b->web(), view);
    const auto& updates = *services->displayUpdates;
    // No hold is open beforehand, so the one counted after presentTab belongs to the new tab.
    ASSERT_EQ(updates.open(), 0u);

    b->windowTabs().presentTab(*a->window());
    ASSERT_TRUE(pumpUntil([&] { return b->visible(); }));
    EXPECT_EQ(updates.open(), 1u) << "the tab is shown behind a hold";
    // A paint of the window alone must not end the hold: the count is still 1 afterwards.
    EXPECT_TRUE(windowPainted(*view));
    EXPECT_EQ(updates.open(), 1u) << "held until the page has drawn in the tab";
    EXPECT_TRUE(releasedAfterPageFrames(*view)) << "released once the page has drawn two frames";
}

TEST_F(EditorColumnsTest, RestoringTakesOnlyValidKeys) {
    const auto c = bare();
    auto& s = fake(*c);
    // Written directly to the field, to put the fake in search mode without going through a
    // command.
    s.mode_ = SidebarMode::search;
    s.setExplicitRoot(true);
    s.setRoot(files.path(), true);
    s.bookmark = "{\"path\":\"x\"}";
    // Encoded while the folder is available; the same keys are restored into a new window at the
    // end of the test.
    auto keys = c->windowRestoration().encodeRestorableState();
    EXPECT_EQ(keys["tovraSidebarMode"], "files") << "search is saved as files";
    EXPECT_EQ(keys["tovraFolder"], files.path().string());
    EXPECT_EQ(keys["tovraFolderBookmark"], "{\"path\":\"x\"}");
    // Reading with [] on a changeable json object adds a missing key as null. This therefore holds
    // for an absent identity as well as for a null one, and keys carries the entry into the last
    // restore.
    EXPECT_TRUE(keys["tovraFolderIdentity"].is_null());
    // Asked with contains, which adds nothing to the object.
    EXPECT_FALSE(keys.contains("tovraMode")) << "no document, no mode";
    s.unavailable = true;
    EXPECT_EQ(c->windowRestoration().encodeRestorableState()["tovraFolder"], files.path().string()) << "an unavailable folder stays chosen";
    s.unavailable = false;

    // One set of saved keys and the state the window must be in after restoring them.
    struct Case {
        const char* name;
        json keys;
        SidebarMode mode;
        bool sidebarShown;
        FileView fileView;
    };
    // files, shown and tree are what a bare window has anyway, so a row that expects them shows
    // that its keys were passed over. An outline mode without the shown flag is one such case: the
    // window stays in files.
    const Case cases[] = {
        {"all valid", {{"tovraSidebarShown", true}, {"tovraSidebarMode", "outline"}, {"tovraFileView", "list"}},
         SidebarMode::outline, true, FileView::list},
        {"mode without the shown flag", {{"tovraSidebarMode", "outline"}}, SidebarMode::files, true, FileView::tree},
        {"hidden", {{"tovraSidebarShown", false}, {"tovraSidebarMode", "files"}}, SidebarMode::files, false, FileView::tree},
        {"wrong types and values", {{"tovraSidebarShown", "yes"}, {"tovraFileView", "grid"}, {"tovraMode", "live"}},
         SidebarMode::files, true, FileView::tree},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A new window for each case, so nothing restored by one row can help the next.
        const auto w = bare();
        w->windowRestoration().restoreState(k.keys);
        EXPECT_EQ(fake(*w).mode(), k.mode);
        EXPECT_EQ(sidebarShown(*w), k.sidebarShown);
        EXPECT_EQ(fake(*w).fileView(), k.fileView);
        // None of the rows names a folder, so restoring must not make one up.
        EXPECT_FALSE(fake(*w).root());
    }
    const auto w = bare();
    w->windowRestoration().restoreState(keys);
    EXPECT_TRUE(fake(*w).explicitRoot());
    EXPECT_EQ(fake(*w).root(), files.path());
    EXPECT_EQ(fake(*w).bookmark, "{\"path\":\"x\"}");
    // The list covers the window's whole life, with the calls from building it first. It fixes the
    // order too: the mode is shown first, then the root is set, and only then is the tree loaded
    // from it.
    EXPECT_EQ(fake(*w).calls, (std::vector<std::string>{"setEditor", "documentChanged", "show files", "setRoot", "refreshRoot", "reloadTree", "clearList"}));
}

TEST_F(EditorColumnsTest, ARestoredModeGoesToThePageOnce) {
    // The hook has to be in the view before the document takes it, or the first command would go
    // by unrecorded.
    const auto view = hookedSpare(kCommandHook);
    const auto document = open("a.md", "# A\n");
    const auto c = shown(document);
    c->windowRestoration().restoreState({{"tovraMode", "source"}});
    // The document's state changes at once, while the page hears of it later through the main
    // loop.
    EXPECT_EQ(document->pageState().mode, "source");
    ASSERT_TRUE(pumpUntil([&] { return heard(*view, "cmd.execute").size() == 1; }));
    // The restored mode was used up by the first sending, so applying it again must send nothing.
    c->windowRestoration().applyRestoredMode();
    // That something does not come cannot be waited for, so a second command gets 100 ms to turn
    // up before the list is compared.
    pumpFor(100ms);
    EXPECT_EQ(heard(*view, "cmd.execute"), json::array({{{"commandId", "sourceMode"}}}));
}

TEST_F(EditorColumnsTest, TheEditorKeepsItsMinimumWidthInANarrowWindow) {
    // The list view's saved widths as wide as the side columns may be: in a 900 px window they
    // would leave the editor 20 px.
    defaults->set(keys::columnFrames(FileView::list), {"0, 0, 400, 700", "400, 0, 480, 700"});
    hookedSpare();
    const auto c = shown(open("a.md", "# Narrow\n"));
    auto& window = c->window()->gtkWindow();
    // The editor is the last widget in the split and the list sits right before it, which is how
    // both are found here.
    Gtk::Widget& editor = *c->windowColumns().split().widget().get_last_child();
    ASSERT_TRUE(pumpUntil([&] { return c->webShown(); }));
    // Taken before the list opens, to see the window grow from it.
    const int before = window.get_width();
    ASSERT_TRUE(sidebarShown(*c));

    fake(*c).setRoot(files.path(), false);
    c->windowColumns().chooseFileView("list");
    ASSERT_TRUE(listShown(*c));
    Gtk::Widget& list = *editor.get_prev_sibling();
    // Growing is how all the limits are kept: the side columns stay at their 880 px and the window
    // widens instead of squeezing the editor.
    ASSERT_TRUE(pumpUntil([&] { return window.get_width() > before && list.get_width() > 0; }))
        << "the window grew for its columns: " << window.get_width();
    EXPECT_GE(editor.get_width(), kEditorMin);
    // Only the window changed. If the columns had been narrowed to fit, the user's saved widths
    // would be lost.
    EXPECT_EQ(c->windowColumns().navWidths(), (NavWidths{400, 480})) << "the remembered widths stay";

    // Sliding the sidebar out and in again: no frame gives the editor less.
    std::vector<int> widths;
    // Runs on every frame the editor's clock ticks, so a single narrow frame is caught that a
    // check at the end would miss. Returning true keeps it running.
    const auto sample = editor.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
        widths.push_back(editor.get_width());
        return true;
    });
    // The sidebar is shown at this point, so the first toggle hides it and the second brings it
    // back.
    for (const bool shown : {false, true}) {
        c->windowColumns().toggleTovraSidebar();
        ASSERT_TRUE(pumpUntil([&] {
            // A slide may be waiting for the page, moving, or finished with the view still held.
            // All three have to be over before the next toggle, or the two slides would overlap.
            return sidebarShown(*c) == shown && c->windowColumns().slides().sliding() == 0 && !c->windowColumns().slides().pending() &&
                   !c->windowColumns().slides().held();
        }));
    }
    // Two more frames, to see the layout the slides ended in.
    const std::size_t ended = widths.size();
    ASSERT_TRUE(pumpUntil([&] { return widths.size() >= ended + 2; }));
    // The callback writes into widths, a local of this test, so it has to be gone before the test
    // ends.
    editor.remove_tick_callback(sample);
    for (const int width : widths) EXPECT_GE(width, kEditorMin);
}

/// Draws `window` as it is now into a PNG beside the test.
void screenshot(Gtk::Window& window, const std::string& name) {
    // Written to the current directory, for example as column-slide-before-shown.png; a later run
    // uses the same names.
    saveWidgetPng(GTK_WIDGET(window.gobj()), std::filesystem::current_path() / ("column-slide-" + name + ".png"));
}

TEST_F(EditorColumnsTest, TheTextColumnKeepsItsWidthWhileASideColumnSlides) {
    // Long enough for a busy machine to measure the page a few times during the slide.
    services->limits.slideDuration = 1s;
    const auto view = hookedSpare(kCommandHook);
    // Set before the window is made, so it starts without a sidebar and the first pass of the loop
    // is the one that shows it.
    defaults->set("sidebarVisible", false);
    std::string text = "# Slides\n\n";
    // One long paragraph: if the text column narrowed, its lines would wrap anew.
    for (int i = 0; i < 30; ++i) text += "A line of text that is long enough to wrap when the column narrows. ";
    const auto document = open("slide.md", text);
    const auto c = shown(document);
    ASSERT_TRUE(pumpUntil([&] { return c->webShown(); }));
    auto& window = c->window()->gtkWindow();
    // Measured inside the page, while webWidth below asks GTK for the width of the view around it.
    // The view can keep its width while the text in it still reflows, so both are watched.
    const auto column = [&] {
        return script(*view, "const r = tovra.view.contentDOM.getBoundingClientRect(); return r.width;").get<double>();
    };
    const auto webWidth = [&] { return gtk_widget_get_width(GTK_WIDGET(view->webView())); };

    for (const bool show : {true, false}) {
        SCOPED_TRACE(show ? "showing the sidebar" : "hiding it");
        const std::string state = show ? "shown" : "hidden";
        pumpFor(100ms);
        screenshot(window, "before-" + state);
        const double before = column();
        // Empties the page's record, so the three holds counted at the end all belong to this
        // pass.
        script(*view, "heard.length = 0; return true;");
        c->windowColumns().toggleTovraSidebar();
        // The toggle does not start the slide at once: the page is asked first, and the columns
        // move after its answer.
        ASSERT_TRUE(pumpUntil([&] { return c->windowColumns().slides().sliding() > 0; })) << "the slide never started";
        EXPECT_TRUE(c->windowColumns().slides().held()) << "the page answered: the view is pinned";
        // Read once the view is held, so this is the width it has to keep for the whole slide.
        const int pinned = webWidth();
        std::vector<double> during;
        bool middle = false;
        while (c->windowColumns().slides().sliding() > 0) {
            const double width = column();
            const int web = webWidth();
            // Measuring lets the main loop run: the slide may have ended meanwhile.
            if (c->windowColumns().slides().sliding() == 0) break;
            during.push_back(width);
            EXPECT_EQ(web, pinned) << "a pinned view keeps its width";
            // The third sample lies inside the slide and not at its first frame. Both parts of the
            // line depend on the if, so each pass takes just one picture.
            if (!middle && during.size() == 3) screenshot(window, "during-" + state), middle = true;
            pumpFor(15ms);
        }
        // The view is let go only after the columns have come to rest, so the end of the sliding
        // alone is too early to look at the holds.
        ASSERT_TRUE(pumpUntil([&] { return !c->windowColumns().slides().held() && !c->windowColumns().slides().pending(); }));
        EXPECT_EQ(!c->windowColumns().split().collapsed(0), show);
        EXPECT_FALSE(during.empty());
        // One pixel of play for rounding; a column that followed the sidebar would be off by far
        // more.
        for (const double width : during) EXPECT_NEAR(width, before, 1) << "the text column reflowed during the slide";
        const auto holds = heard(*view, "view.hold");
        // One slide sends three messages in a fixed order: the widths it goes from and to, then
        // the box and margin to pin the text at, and last an empty one that frees the page. A
        // missing last message would leave the text pinned.
        ASSERT_EQ(holds.size(), 3u) << holds.dump();
        EXPECT_TRUE(holds[0].contains("from") && holds[0].contains("to"));
        EXPECT_TRUE(holds[1].contains("box") && holds[1].contains("margin"));
        EXPECT_EQ(holds[2], json::object()) << "the hold is let go";
        pumpFor(100ms);
        screenshot(window, "after-" + state);
    }
}

}  // namespace
}  // namespace tovra::test
