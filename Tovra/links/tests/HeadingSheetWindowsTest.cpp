// HeadingSheetWindowsTest.cpp - Tools ▸ Rename Heading… and Extract Section… through real pages
// and shown windows: what opens nothing, what rings the bell (a window gone before the page
// answered), the keys of an open sheet (a real Escape), Choose… and a sheet closed with its
// editor window.
#include <gtkmm.h>

#include "testing/XTestInput.hpp"

#include "doctools/JobHost.hpp"
#include "editor/DocumentTools.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "editor/tests/WindowActions.hpp"
#include "links/HeadingCommands.hpp"
#include "links/HeadingEdits.hpp"
#include "links/LinkService.hpp"
#include "links/LinksFeature.hpp"
#include "links/SheetWindow.hpp"
#include "links/WindowLinks.hpp"
#include "platform/Scheduler.hpp"
#include "platform/SerialQueue.hpp"
#include "web/PageKind.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// The page answers no plan, and keeps the plan and cancel requests in `window.jobs`. The
/// unanswered promises stay reachable from `window.held`: one the collector takes fails its call
/// ("no longer reachable"), which would end the plan before the test cancels it.
constexpr const char* kHeldPlans = R"JS(
  window.jobs = [];
  window.held = [];
  for (const kind of ['heading.plan', 'section.plan', 'document.cancel']) {
    const original = tovra.handlers[kind];
    tovra.handlers[kind] = (p, m) => {
      jobs.push({kind, job: p.job});
      if (kind === 'document.cancel') return original(p, m);
      const plan = new Promise((resolve) => held.push(resolve));
      held.push(plan);
      return plan;
    };
  }
  return true;
)JS";

/// The page holds its answer to "heading.current" until the test releases it.
constexpr const char* kHeldHeading = R"JS(
  window.heldHeading = [];
  const original = tovra.handlers['heading.current'];
  tovra.handlers['heading.current'] = (p, m) => new Promise((resolve) => {
    heldHeading.push(() => resolve(original(p, m)));
  });
  return true;
)JS";

/// A window's context whose GTK window is missing, the rest being the controller's: what a reply
/// meets when the window went while the page answered.
class WindowlessContext final : public WindowContext {
public:
    explicit WindowlessContext(WindowContext& inner) : inner_(inner) {}
    Gtk::ApplicationWindow* gtkWindow() const override { return nullptr; }

    std::shared_ptr<MarkdownDocument> document() const override { return inner_.document(); }
    void call(ToPageKind kind, json payload, BridgeCaller::Completion done) override {
        inner_.call(kind, std::move(payload), std::move(done));
    }
    void whenEditable(std::function<void()> work) override { inner_.whenEditable(std::move(work)); }
    void presentError(const std::string& message, const std::string& detail, std::function<void()> dismissed) override {
        inner_.presentError(message, detail, std::move(dismissed));
    }
    EditorPane* editorPane() const override { return inner_.editorPane(); }
    const std::shared_ptr<EditorWebView>& web() const override { return inner_.web(); }
    const EditorServices& services() const override { return inner_.services(); }
    PopoverHost& popovers() override { return inner_.popovers(); }
    WindowFacts& facts() override { return inner_.facts(); }
    void* offered(std::type_index type, void* service) override { return inner_.offered(type, service); }

private:
    WindowContext& inner_;
};

class HeadingSheetWindowsTest : public FeatureTest<makeLinks> {
protected:
    void SetUp() override {
        FeatureTest::SetUp();
        services->makeLinkPort = [this](WindowContext& window) {
            WindowLinksServices links{glib};
            links.service = &service;
            links.edits = &edits;
            links.bell = [this] { ++bells; };
            links.refresh = [](WindowContext&) {};
            return makeWindowLinks(window, std::move(links));
        };
        dir = fs::canonical(files.path());
    }
    void TearDown() override {
        // The documents go with their windows, before the folder does.
        documents.clear();
        FeatureTest::TearDown();
    }

    std::shared_ptr<EditorController> note(const std::string& name, const std::string& text) {
        auto document = MarkdownDocument::open(files.write(name, text), documentServices());
        documents.push_back(document);
        auto controller = shown(document);
        script(*controller->web(), kHeldPlans);
        return controller;
    }
    json jobs(const EditorController& controller) { return script(*controller.web(), "return jobs;"); }
    /// Whether Tools ▸ Rename Heading… is enabled in the window of `controller`.
    static bool renameEnabled(EditorController& controller) { return actionEnabled(controller, "renameHeading"); }
    /// Waits until the page answered a request sent after everything sent before.
    void roundTrip(EditorController& controller) {
        bool answered = false;
        controller.call(PageKind::headingCurrent, json::object(), [&](const BridgeResult&) { answered = true; });
        EXPECT_TRUE(pumpUntil([&] { return answered; }));
    }
    static std::shared_ptr<SheetWindow> sheetIn(std::shared_ptr<DocumentTool> slot) {
        return std::dynamic_pointer_cast<SheetWindow>(slot);
    }
    /// The sheet Rename Heading… (with `extract`, Extract Section…) opens with the caret under
    /// the heading of a note that starts "# Part"; null when none opened.
    std::shared_ptr<SheetWindow> openSheet(EditorController& editor, bool extract = false) {
        select(editor, 3, 3);
        EXPECT_TRUE(pumpUntil([&] { return renameEnabled(editor); }));
        auto& slot = extract ? editor.documentTools().sectionExtract : editor.documentTools().headingRename;
        if (extract)
            editor.links()->extractSection();
        else
            editor.links()->renameHeading();
        EXPECT_TRUE(pumpUntil([&] { return slot != nullptr; }));
        return sheetIn(slot);
    }
    /// The windows on show, sheets included.
    static int shownWindows() {
        int count = 0;
        for (auto* window : Gtk::Window::list_toplevels()) count += window->get_visible() ? 1 : 0;
        return count;
    }

    GLibScheduler glib;
    LinkService service{glib};
    SerialQueue worker;
    LinkRewriteServices rewrites{worker, queue, [](const fs::path&) { return false; }};
    std::vector<std::shared_ptr<MarkdownDocument>> documents;
    HeadingEditServices headingServices{service, rewrites, [this] { return documents; }, [] { return false; }};
    HeadingEdits edits{headingServices};
    fs::path dir;
    int bells = 0;
};

TEST_F(HeadingSheetWindowsTest, CommandsOpenOneSheetForAHeadingAndRingOtherwise) {
    // An untitled document: nothing, not even the bell.
    const auto blank = untitled();
    const auto unsaved = shown(blank);
    unsaved->links()->renameHeading();
    unsaved->links()->extractSection();
    roundTrip(*unsaved);
    EXPECT_FALSE(unsaved->documentTools().headingRename);
    EXPECT_FALSE(unsaved->documentTools().sectionExtract);
    EXPECT_EQ(bells, 0);

    // The caret before every heading: the items are greyed, and the page names no heading.
    const auto editor = note("a.md", "intro\n\n# Part\n\nbody\n");
    select(*editor, 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return !renameEnabled(*editor); }));
    editor->links()->renameHeading();
    ASSERT_TRUE(pumpUntil([&] { return bells == 1; }));
    editor->links()->extractSection();
    ASSERT_TRUE(pumpUntil([&] { return bells == 2; }));
    EXPECT_FALSE(editor->documentTools().headingRename);

    // In the section: one sheet, which a second command leaves alone.
    select(*editor, 16, 16);
    ASSERT_TRUE(pumpUntil([&] { return renameEnabled(*editor); }));
    editor->links()->renameHeading();
    ASSERT_TRUE(pumpUntil([&] { return editor->documentTools().headingRename != nullptr; }));
    const auto sheet = sheetIn(editor->documentTools().headingRename);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field().get_text(), "Part");
    EXPECT_TRUE(sheet->window().get_modal());
    EXPECT_EQ(sheet->window().get_transient_for(), &editor->window()->gtkWindow());
    editor->links()->renameHeading();
    roundTrip(*editor);
    EXPECT_EQ(editor->documentTools().headingRename, sheet);
    EXPECT_EQ(bells, 2);
    // The capture is over once the plan is asked for: nothing of this test runs on afterwards.
    ASSERT_TRUE(pumpUntil([&] { return jobs(*editor).size() == 1; }));
    sheet->close();
}

TEST_F(HeadingSheetWindowsTest, ReturnWhileDisabledDoesNothingAndCancelStopsThePlan) {
    const auto editor = note("a.md", "# Part\n\nbody\n");
    const auto sheet = openSheet(*editor);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(pumpUntil([&] { return jobs(*editor).size() == 1; })) << "the first plan is asked for";
    // Return in the field, as the entry reports it.
    gtk_widget_activate(GTK_WIDGET(sheet->field().gobj()));
    roundTrip(*editor);
    EXPECT_FALSE(sheet->actionButton().get_sensitive());
    EXPECT_FALSE(sheet->model().applying());
    EXPECT_TRUE(sheet->window().get_visible());

    gtk_widget_activate(GTK_WIDGET(sheet->cancelButton().gobj()));
    ASSERT_TRUE(pumpUntil([&] { return !sheet->window().get_visible(); }));
    ASSERT_TRUE(pumpUntil([&] { return jobs(*editor).size() == 2; }));
    const auto asked = jobs(*editor);
    EXPECT_EQ(asked[1]["kind"], "document.cancel");
    EXPECT_EQ(asked[1]["job"], asked[0]["job"]);
    ASSERT_TRUE(pumpUntil([&] { return editor->documentTools().headingRename == nullptr; }));
}

TEST_F(HeadingSheetWindowsTest, ChooseNamesFilesRelativeAndTheEditorWindowClosesTheSheet) {
    fs::create_directories(dir / "sub");
    const auto editor = note("a.md", "# Part\n\nbody\n");
    const auto sheet = openSheet(*editor, true);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field().get_text(), "Part.md");
    ASSERT_TRUE(pumpUntil([&] { return jobs(*editor).size() == 1; }));
    sheet->chosen(dir / "sub" / "x.md");
    EXPECT_EQ(sheet->field().get_text(), "sub/x.md");
    EXPECT_EQ(sheet->model().text(), "sub/x.md");

    editor->window()->gtkWindow().close();
    ASSERT_TRUE(pumpUntil([&] { return !sheet->window().get_visible(); }));
    EXPECT_TRUE(sheet->model().isFinished());
}

TEST_F(HeadingSheetWindowsTest, EscapeKeyWhilePlanningCancelsThePlanOnceAndClosesTheSheet) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    const auto editor = note("a.md", "# Part\n\nbody\n");
    const auto sheet = openSheet(*editor);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(pumpUntil([&] { return jobs(*editor).size() == 1; })) << "the first plan is asked for";
    auto& window = sheet->window();
    ASSERT_TRUE(pumpUntil([&] { return window.get_mapped(); }));
    giveKeyboard(window.get_surface()->gobj());
    const auto fieldFocused = [&] {
        auto* focus = window.get_focus();
        return focus && (focus == &sheet->field() || focus->is_ancestor(sheet->field()));
    };
    ASSERT_TRUE(pumpUntil([&] { return window.is_active() && fieldFocused(); })) << "the sheet has the keyboard";

    pressChord({XK_Escape});
    ASSERT_TRUE(pumpUntil([&] { return !window.get_visible(); }));
    ASSERT_TRUE(pumpUntil([&] { return editor->documentTools().headingRename == nullptr; }));
    roundTrip(*editor);
    const auto asked = jobs(*editor);
    ASSERT_EQ(asked.size(), 2u) << asked.dump();
    EXPECT_EQ(asked[1]["kind"], "document.cancel");
    EXPECT_EQ(asked[1]["job"], asked[0]["job"]);
    EXPECT_TRUE(sheet->model().isFinished());
}

TEST_F(HeadingSheetWindowsTest, TheSheetStaysWhileItsChangeIsAppliedAndShowsHowItEnded) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server";
    const auto document = open("a.md", "# Part\n\nbody\n");
    documents.push_back(document);
    const auto editor = shown(document);
    // The page plans for real and holds the edit of the note until the test fails it.
    script(*editor->web(), R"JS(
      window.heldRewrites = [];
      tovra.handlers['wiki.rewrite'] = () => new Promise((resolve, reject) => heldRewrites.push(reject));
      return true;)JS");
    const auto sheet = openSheet(*editor);
    ASSERT_TRUE(sheet);
    auto& window = sheet->window();
    sheet->field().set_text("Whole");
    ASSERT_TRUE(pumpUntil([&] { return sheet->actionButton().get_sensitive(); }));
    gtk_widget_activate(GTK_WIDGET(sheet->actionButton().gobj()));
    ASSERT_TRUE(pumpUntil([&] { return script(*editor->web(), "return heldRewrites.length;") == 1; }));
    ASSERT_TRUE(sheet->model().applying());

    // Neither Escape nor the close button ends it meanwhile.
    ASSERT_TRUE(pumpUntil([&] { return window.get_mapped(); }));
    giveKeyboard(window.get_surface()->gobj());
    ASSERT_TRUE(pumpUntil([&] { return window.is_active(); })) << "the sheet has the keyboard";
    EXPECT_FALSE(window.get_deletable());
    pressChord({XK_Escape});
    window.close();
    roundTrip(*editor);
    EXPECT_TRUE(window.get_visible());
    EXPECT_FALSE(sheet->model().isFinished());

    script(*editor->web(), "heldRewrites.shift()(new Error('the page refused')); return true;");
    ASSERT_TRUE(pumpUntil([&] { return !sheet->model().applying(); }));
    EXPECT_TRUE(window.get_visible());
    EXPECT_EQ(sheet->summaryLabel().get_text(), "Error: the page refused");
    EXPECT_TRUE(sheet->cancelButton().get_sensitive());
    EXPECT_TRUE(window.get_deletable());
    EXPECT_EQ(pageText(*editor->web()), "# Part\n\nbody\n");
    sheet->close();
    ASSERT_TRUE(pumpUntil([&] { return !window.get_visible(); }));
}

TEST_F(HeadingSheetWindowsTest, AReplyForAGoneControllerDoesNothingAndOneWithoutAWindowRings) {
    // The controller goes while its page is still naming the heading: no sheet, no bell.
    const auto document = open("gone.md", "# Part\n\nbody\n");
    documents.push_back(document);
    auto editor = shown(document);
    const auto view = editor->web();
    script(*view, kHeldHeading);
    select(*editor, 3, 3);
    ASSERT_TRUE(pumpUntil([&] { return renameEnabled(*editor); }));
    editor->links()->renameHeading();
    ASSERT_TRUE(pumpUntil([&] { return script(*view, "return heldHeading.length;") == 1; }));
    const int before = shownWindows();
    const std::weak_ptr<EditorController> weak = editor;
    document->removeWindowController(editor.get());
    editor->window()->gtkWindow().close();
    editor.reset();
    ASSERT_TRUE(pumpUntil([&] { return weak.expired(); }));
    // The page answers now, to nobody.
    script(*view, "heldHeading.forEach((answer) => answer()); return true;");
    pumpFor(300ms);
    EXPECT_EQ(bells, 0);
    EXPECT_LE(shownWindows(), before) << "no sheet came up";

    // The page names the heading, but the window is gone by then: the bell, and no sheet.
    const auto other = note("a.md", "# Part\n\nbody\n");
    select(*other, 3, 3);
    ASSERT_TRUE(pumpUntil([&] { return renameEnabled(*other); }));
    WindowlessContext windowless(*other);
    AliveToken alive;
    HeadingCommands::open(HeadingCommands::Sheet::renameHeading, windowless, makeJobHost(windowless), alive.watch(),
                          {glib, &service, &edits, [this] { ++bells; }});
    ASSERT_TRUE(pumpUntil([&] { return bells == 1; }));
    EXPECT_FALSE(other->documentTools().headingRename);
    roundTrip(*other);
    EXPECT_EQ(bells, 1);
    EXPECT_TRUE(jobs(*other).empty()) << "no plan is asked for";
}

}  // namespace
}  // namespace tovra::test
