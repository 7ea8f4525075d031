// ChecksWindowTest.cpp - the document-tool kit measured on screen, an editor closing its tools in
// order, and the link check in a real window with a real page: its result, its scope, an issue
// opened in a window still attaching, and a whole-file issue shown by the file manager on the
// test's own session bus.
#include <gtk/gtk.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <map>

#include "checks/ChecksFeature.hpp"
#include "checks/DocumentCheckWindow.hpp"
#include "doctools/DocumentTaskUI.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/WindowTabs.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "platform/DesktopOpen.hpp"
#include "testing/FakeFileManager.hpp"
#include "testing/ScreenFrames.hpp"

namespace fs = std::filesystem;

namespace tovra::test {
namespace {

std::vector<Gtk::Widget*> descendants(Gtk::Widget& root) {
    std::vector<Gtk::Widget*> out;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        out.push_back(child);
        const auto below = descendants(*child);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

template <class W> std::vector<W*> all(Gtk::Widget& root) {
    std::vector<W*> out;
    for (auto* widget : descendants(root))
        if (auto* found = dynamic_cast<W*>(widget)) out.push_back(found);
    return out;
}

// A page that never answers a check. Its unanswered promises stay reachable: WebKit fails a call
// whose promise the collector took.
constexpr const char* kSilentCheck = R"JS(
  tovra.handlers['document.check'] = () => {
    const held = new Promise((resolve) => (window.held ??= []).push(resolve));
    window.held.push(held);
    return held;
  };
  return true;
)JS";

bool allocated(Gtk::Widget& widget) {
    return pumpUntil([&] { return widget.get_mapped() && widget.get_width() > 0; });
}

class RecordingTool final : public DocumentTool {
public:
    RecordingTool(std::vector<std::string>& closed, std::string name) : closed_(closed), name_(std::move(name)) {}
    void close() override { closed_.push_back(name_); }

private:
    std::vector<std::string>& closed_;
    std::string name_;
};

class ChecksWindowTest : public FeatureTest<makeChecks> {
protected:
    void SetUp() override {
        FeatureTest::SetUp();
        // The windows are gtkmm's, as in the program.
        static const bool wrapped = (Gtk::init_gtkmm_internals(), true);
        (void)wrapped;
    }
    void fill(DocumentTools& tools) {
        tools.pagePreview = std::make_shared<RecordingTool>(closed, "preview");
        tools.sectionExtract = std::make_shared<RecordingTool>(closed, "extract");
        tools.headingRename = std::make_shared<RecordingTool>(closed, "rename");
        tools.portableCopy = std::make_shared<RecordingTool>(closed, "copy");
        tools.linkCheck = std::make_shared<RecordingTool>(closed, "links");
    }
    static std::shared_ptr<DocumentCheckWindow> linkCheck(EditorController& controller) {
        return std::dynamic_pointer_cast<DocumentCheckWindow>(controller.documentTools().linkCheck);
    }
    static bool settled(DocumentCheckWindow& window) {
        return pumpUntil([&] { return !window.model().busy() && window.model().summary() != "Checking…"; });
    }

    std::vector<std::string> closed;
};

TEST_F(ChecksWindowTest, CellsHoldWhatTheyShowAndLineUp) {
    Gtk::Window window;
    Gtk::Box column(Gtk::Orientation::VERTICAL);
    auto* plain = DocumentTaskUI::cell("main", "", std::nullopt, Pango::EllipsizeMode::MIDDLE, 9);
    auto* known = DocumentTaskUI::cell("main", "detail", std::string("doc.text"), Pango::EllipsizeMode::END, 9);
    auto* unknown = DocumentTaskUI::cell("main", "", std::string("no.such.symbol"), Pango::EllipsizeMode::MIDDLE, 9);
    for (auto* cell : {plain, known, unknown}) column.append(*cell);
    window.set_child(column);
    window.present();
    ASSERT_TRUE(allocated(*unknown));

    EXPECT_EQ(all<Gtk::Label>(*plain).size(), 1u);
    EXPECT_TRUE(all<Gtk::Image>(*plain).empty());
    const auto labels = all<Gtk::Label>(*known);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0]->get_ellipsize(), Pango::EllipsizeMode::END);
    EXPECT_EQ(labels[1]->get_tooltip_text(), "detail");
    EXPECT_LT(labels[1]->get_height(), labels[0]->get_height());

    const auto knownImage = all<Gtk::Image>(*known);
    const auto unknownImage = all<Gtk::Image>(*unknown);
    ASSERT_EQ(knownImage.size(), 1u);
    ASSERT_EQ(unknownImage.size(), 1u);
    EXPECT_EQ(knownImage[0]->get_icon_name(), "text-x-generic-symbolic");
    EXPECT_EQ(unknownImage[0]->get_storage_type(), Gtk::Image::Type::EMPTY);
    EXPECT_EQ(unknownImage[0]->get_width(), 18);
    EXPECT_EQ(knownImage[0]->get_width(), 18);
    // The main lines start at the same place with and without an icon.
    double knownX = 0, unknownX = 0, y = 0;
    labels[0]->translate_coordinates(column, 0, 0, knownX, y);
    all<Gtk::Label>(*unknown)[0]->translate_coordinates(column, 0, 0, unknownX, y);
    EXPECT_EQ(knownX, unknownX);
    window.close();
}

TEST_F(ChecksWindowTest, TablesKeepTheirMinimumWidthsAndAlternateAfterScrolling) {
    Gtk::Window window;
    window.set_default_size(400, 300);
    const auto label = [](unsigned position) -> Gtk::Widget* {
        auto* made = Gtk::make_managed<Gtk::Label>(std::to_string(position));
        made->set_name("position");
        return made;
    };
    auto table = DocumentTaskUI::table({{"include", "Include", 10, label}, {"other", "Other", 10, label},
                                        {"last", "Last", 10, label}});
    Gtk::ScrolledWindow scroller;
    scroller.set_child(*table.view);
    window.set_child(scroller);
    table.reload(300);
    window.present();
    ASSERT_TRUE(allocated(*table.view));

    // Each column as narrow as it goes, as a drag would leave it.
    auto columns = table.view->get_columns();
    ASSERT_EQ(columns->get_n_items(), 3u);
    std::vector<int> widths;
    for (guint i = 0; i < 3; ++i) {
        auto column = std::dynamic_pointer_cast<Gtk::ColumnViewColumn>(columns->get_object(i));
        column->set_fixed_width(1);
        widths.push_back(column->get_fixed_width());
        EXPECT_EQ(column->get_expand(), i == 2);
    }
    EXPECT_EQ(widths, (std::vector<int>{54, 100, 100}));
    // The last column takes the spare width: its cells are the widest.
    ASSERT_TRUE(pumpUntil([&] {
        std::map<std::string, int> cells;
        for (auto* widget : descendants(*table.view))
            if (auto* shown = dynamic_cast<Gtk::Label*>(widget); shown && shown->get_name() == "position")
                cells[shown->get_text()] = std::max(cells[shown->get_text()], shown->get_parent()->get_width());
        return !cells.empty() && cells.begin()->second > 150;
    }));
    EXPECT_FALSE(table.selected());

    const auto rowsAlternate = [&] {
        int seen = 0;
        for (auto* widget : descendants(*table.view)) {
            auto* shown = dynamic_cast<Gtk::Label*>(widget);
            if (!shown || shown->get_name() != "position") continue;
            const unsigned position = std::stoul(std::string(shown->get_text()));
            const bool alternate = shown->get_parent()->has_css_class(DocumentTaskUI::kAlternateClass);
            if (alternate != bool(position % 2)) return -1;
            ++seen;
        }
        return seen;
    };
    EXPECT_GT(rowsAlternate(), 0);
    auto adjustment = scroller.get_vadjustment();
    adjustment->set_value(adjustment->get_upper() * 0.5 + 21);
    ASSERT_TRUE(pumpUntil([&] {
        for (auto* widget : descendants(*table.view))
            if (auto* shown = dynamic_cast<Gtk::Label*>(widget); shown && shown->get_text() == "150" && shown->get_mapped())
                return true;
        return false;
    }));
    EXPECT_GT(rowsAlternate(), 0);
    window.close();
}

TEST_F(ChecksWindowTest, AnEditorClosesItsToolsInOrder) {
    const auto document = open("Notes/A.md", "# A\n");
    const auto controller = shown(document);
    const std::vector<std::string> order = {"links", "copy", "rename", "extract", "preview"};

    fill(controller->documentTools());
    controller->retarget(open("Notes/B.md", "# B\n"));
    EXPECT_EQ(closed, order);

    closed.clear();
    fill(controller->documentTools());
    controller->windowTabs().userClosed();
    EXPECT_EQ(closed, order);
    EXPECT_FALSE(controller->documentTools().linkCheck);
}

TEST_F(ChecksWindowTest, TheLinkCheckShowsTheProblemsAndFollowsItsScope) {
    fs::create_directories(files.path() / "Notes");
    files.write("Notes/pic.png", "png");
    files.write("Notes/B.md", "# B\n[gone](nowhere.md)\n");
    const auto document = open("Notes/A.md", "# A\n\n[gone](missing.md)\n[head](#not-here)\n![pic](pic.png)\n");
    const auto controller = shown(document);
    auto* checks = feature<ChecksFeature>(*controller);
    ASSERT_TRUE(checks);

    checks->showDocumentCheck(false);
    const auto window = linkCheck(*controller);
    ASSERT_TRUE(window);
    ASSERT_TRUE(settled(*window));
    const auto& model = window->model();
    ASSERT_TRUE(model.report()) << model.summary() << ": " << model.empty();
    EXPECT_EQ(model.summary(), "2 issues · 1 document checked");
    std::vector<std::pair<std::string, std::string>> rows;
    for (unsigned i = 0; i < model.rows(); ++i) rows.push_back({model.row(i)->file, model.row(i)->line});
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"A.md", "Line 3"}, {"A.md", "Line 4"}}));

    // The folder scope from the other action, in the same window.
    checks->showDocumentCheck(true);
    EXPECT_EQ(linkCheck(*controller), window);
    EXPECT_TRUE(model.folder);
    ASSERT_TRUE(settled(*window));
    EXPECT_EQ(model.summary(), "3 issues · 2 documents checked");

    // The editor going to another document closes the window; the next check makes a new one.
    controller->retarget(open("Notes/C.md", "# C\n"));
    EXPECT_FALSE(linkCheck(*controller));
    EXPECT_FALSE(window->window().get_visible());
}

// Under a window manager, on a screen lower than the window wants, with the note window where the
// window manager would put the next one: the check window lies whole on the screen and in its
// middle, and stays where the user moved it when shown again while open.
TEST_F(ChecksWindowTest, TheLinkCheckOpensCentredOnTheScreenAndWhollyOnIt) {
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) GTEST_SKIP() << "needs an X server";
    const auto document = open("Notes/A.md", "[gone](missing.md)\n");
    const auto controller = shown(document);
    auto* note = GTK_WINDOW(controller->window()->gtkWindow().gobj());
    ASSERT_TRUE(pumpUntil([&] { return managedFrame(note).has_value(); }));
    auto* checks = feature<ChecksFeature>(*controller);
    ASSERT_TRUE(checks);

    const ScreenArea screen = screenArea();
    checks->showDocumentCheck(false);
    const auto check = linkCheck(*controller);
    ASSERT_TRUE(check);
    auto* window = check->window().gobj();
    std::optional<ScreenArea> frame;
    const auto placed = [&] { return (frame = managedFrame(window)) && centredIn(*frame, screen) && within(*frame, screen); };
    ASSERT_TRUE(pumpUntil(placed)) << "at " << (frame ? frame->x : -1) << ", " << (frame ? frame->y : -1) << ", "
                                   << (frame ? frame->width : -1) << " x " << (frame ? frame->height : -1);

    // Moved by the user, then given the folder scope: it stays where the user put it.
    moveFromOutside(window, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return (frame = managedFrame(window)) && frame->x == 0 && frame->y == 0; }));
    checks->showDocumentCheck(true);
    ASSERT_EQ(linkCheck(*controller), check);
    ASSERT_TRUE(settled(*check));
    frame = managedFrame(window);
    ASSERT_TRUE(frame);
    EXPECT_EQ(std::pair(frame->x, frame->y), std::pair(0, 0));
}

TEST_F(ChecksWindowTest, ClosingTheEditorWhileAJobWaitsReleasesIt) {
    const auto document = open("Notes/A.md", "[gone](missing.md)\n");
    hookedSpare(kSilentCheck);
    auto controller = shown(document);
    feature<ChecksFeature>(*controller)->showDocumentCheck(false);
    const auto window = linkCheck(*controller);
    ASSERT_TRUE(window);
    const std::weak_ptr<EditorController> weak = controller;
    controller->windowTabs().userClosed();
    EXPECT_FALSE(window->window().get_visible());
    document->removeWindowController(controller.get());
    controller.reset();
    EXPECT_TRUE(pumpUntil([&] { return weak.expired(); }));
    // The window outlives its editor quietly: a run has nothing to check.
    window->model().recheck();
    EXPECT_FALSE(window->model().report());
}

TEST_F(ChecksWindowTest, OpeningAnIssueRevealsItWhereTheNoteOpens) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr) << "no session bus";
    FakeFileManager manager(bus);
    const auto note = files.write("Notes/B.md", "# B\n\nsee [x](gone.md)\n");

    const auto document = MarkdownDocument::open(note, documentServices());
    const auto controller = shown(document);
    ASSERT_TRUE(controller);

    // A whole-file issue: the file manager shows the file.
    CheckRuns::Places places;
    places.reveal = [](const fs::path& item) { showInFileManager(item); };
    int opened = 0;
    places.openNote = [&](const fs::path& path, std::function<void(WindowContext&)> done) {
        EXPECT_EQ(path, note);
        ++opened;
        // The note's window is attaching its page again.
        controller->retarget(document);
        EXPECT_FALSE(controller->attached());
        done(*controller);
    };
    DocumentCheckIssue whole{note.string(), 0, 0, 0, 0, "", "missingFile", "x"};
    CheckRuns::open(whole, places);
    ASSERT_TRUE(pumpUntil([&] { return !manager.shown.empty(); }));
    gchar* uri = g_filename_to_uri(note.c_str(), nullptr, nullptr);
    EXPECT_EQ(manager.shown, std::vector<std::string>{uri});
    g_free(uri);
    EXPECT_EQ(opened, 0);

    // A place in the text: the note opens, and its page, attached again meanwhile, selects the
    // match once it has the note.
    DocumentCheckIssue lined{note.string(), 13, 20, 3, 8, "gone.md", "missingFile", "gone.md"};
    CheckRuns::open(lined, places);
    EXPECT_EQ(opened, 1);
    const auto selected = [&] {
        return script(*controller->web(),
                      "const s = tovra.view.state.selection.main; return tovra.view.state.sliceDoc(s.from, s.to);");
    };
    EXPECT_TRUE(pumpUntil([&] { return controller->attached() && selected() == "gone.md"; })) << selected().dump();

    EXPECT_EQ(manager.shown.size(), 1u);
    g_object_unref(bus);
}

}  // namespace
}  // namespace tovra::test
