// PagePreviewTest.cpp - File ▸ Page Preview in windows with real pages: the page renders what the
// test tells it, with a check script of the test's, and the real printer lays the pages out. The
// preview's states, where selecting an issue scrolls, Show in Document, and its refreshes and
// temporary files.
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "editor/DocumentTools.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/WindowTabs.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "export/ExportFeature.hpp"
#include "export/ExportServices.hpp"
#include "export/PagePreviewWindow.hpp"
#include "export/tests/ExportTestSupport.hpp"
#include "platform/ScratchFolder.hpp"
#include "testing/TestEnv.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;

// Answers "export.render" with `previewControl.render` when set, holding each answer while
// `previewControl.hold` is; records every "reveal.match".
constexpr const char* kPreviewHooks = R"JS(
  window.previewControl = {render: null, hold: false, held: []};
  window.revealed = [];
  const render = tovra.handlers['export.render'];
  tovra.handlers['export.render'] = async (p, m) => {
    if (previewControl.hold) await new Promise((r) => previewControl.held.push(r));
    return previewControl.render !== null ? {result: previewControl.render} : render(p, m);
  };
  const reveal = tovra.handlers['reveal.match'];
  tovra.handlers['reveal.match'] = async (p, m) => {
    revealed.push(p);
    return reveal(p, m);
  };
  return true;
)JS";

// Export HTML of `pages` pages, each starting with its number.
std::string pagesHtml(int pages) {
    std::string body;
    for (int i = 1; i <= pages; ++i)
        body += "<div style=\"" + std::string(i < pages ? "break-after:page" : "") + "\">Page " + std::to_string(i) + "</div>";
    return "<html><head></head><body>" + body + "</body></html>";
}

class PagePreviewTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        static const bool wrapped = (Gtk::init_gtkmm_internals(), true);
        (void)wrapped;
        exports = ExportServices::make(*defaults, scheduler, nullptr);
        exports->defaultPrintInfo = a4;
        exports->scratch = ScratchFolder::openAt(scratchDir.path() / "scratch");
        ASSERT_TRUE(exports->scratch);
        // One pass, and a report for every check script.
        exports->printerHooks = {};
        exports->printerHooks.geometry = [](PagePrinter&, const fs::path&) { return std::string("{}"); };
        exports->finishPDF = {};
        services->exports = exports;
        useFeatures({makeExport});
    }

    std::shared_ptr<EditorController> previewWindow(const std::shared_ptr<MarkdownDocument>& document) {
        hookedSpare(kPreviewHooks);
        return shown(document);
    }
    /// What the page answers "export.render" with: `pages` pages and the check `check` (none:
    /// no check script).
    void renderWith(EditorController& controller, int pages, std::optional<std::string> check) {
        nlohmann::json reply{{"html", pagesHtml(pages)}};
        if (check) reply["check"] = *check;
        script(*controller.web(), "previewControl.render = " + reply.dump() + "; return true;");
    }
    static std::shared_ptr<PagePreviewWindow> preview(EditorController& controller) {
        return std::dynamic_pointer_cast<PagePreviewWindow>(controller.documentTools().pagePreview);
    }
    /// Opens or refreshes the preview as File ▸ Page Preview does, and waits until it shows.
    std::shared_ptr<PagePreviewWindow> showPreview(EditorController& controller) {
        feature<ExportFeature>(controller)->showPagePreview();
        auto window = preview(controller);
        EXPECT_TRUE(window);
        if (window) {
            EXPECT_TRUE(settled(*window));
        }
        return window;
    }
    static bool settled(PagePreviewWindow& window) {
        return pumpUntil([&] { return !window.busy() && window.settled(); }, std::chrono::seconds(60));
    }
    std::set<std::string> previewFiles() const {
        std::set<std::string> out;
        for (const auto& name : entryNames(exports->scratch->path()))
            if (name.starts_with("Tovra Page Preview ")) out.insert(name);
        return out;
    }

    TempDir scratchDir;
    std::shared_ptr<ExportServices> exports;
};

// Whether a widget under `root` has the tooltip `text`.
bool tooltipShown(Gtk::Widget& root, const std::string& text) {
    if (root.get_tooltip_text().raw() == text) return true;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (tooltipShown(*child, text)) return true;
    return false;
}

std::string issuesScript(const nlohmann::json& issues) { return "(report) => (" + issues.dump() + ")"; }

TEST_F(PagePreviewTest, TheCheckDecidesWhatTheSidebarShows) {
    const auto document = open("Note.md", "# Note\n\nfirst line\nsee the gone link here\n");
    const auto controller = previewWindow(document);
    const nlohmann::json three = nlohmann::json::array({
        {{"code", "a"}, {"title", "Lone heading"}, {"detail", "d"}, {"page", 2}, {"line", 1}, {"column", 2}, {"match", "Note"}},
        {{"code", "b"}, {"title", "No page"}, {"detail", ""}, {"line", 0}, {"column", 0}, {"match", ""}},
        {{"code", "c"}, {"title", "Cut row"}, {"detail", ""}, {"page", 5}, {"y", 400.5}, {"line", 4}, {"column", 8},
         {"match", "gone"}},
    });
    const std::string longDetail =
        "A table row taller than the page is cut at the page's end; shorten the row to keep it on one page.";
    const nlohmann::json one = nlohmann::json::array(
        {{{"code", "t"}, {"title", "Row cut"}, {"detail", longDetail}, {"page", 1}, {"line", 2}, {"column", 1}, {"match", "x"}}});
    auto lacking = three;
    lacking[1].erase("match");
    struct Case {
        const char* name;
        std::optional<std::string> check;
        const char* icon;   // the empty state's, none: hidden
        const char* title;  // or the summary
    };
    const Case cases[] = {
        {"no check script", std::nullopt, "dialog-warning-symbolic", "Pages Not Checked"},
        {"a reply that is no list", "() => 'nonsense'", "dialog-warning-symbolic", "Pages Not Checked"},
        {"an issue lacking its match", issuesScript(lacking), "dialog-warning-symbolic", "Pages Not Checked"},
        {"an empty list", issuesScript(nlohmann::json::array()), "emblem-ok-symbolic", "No Issues"},
        {"one issue", issuesScript(one), nullptr, "1 issue"},
        {"three issues", issuesScript(three), nullptr, "3 issues"},
    };
    std::shared_ptr<PagePreviewWindow> window;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        renderWith(*controller, 6, c.check);
        window = showPreview(*controller);
        ASSERT_TRUE(window);
        EXPECT_EQ(window->subtitle(), "Note · 6 pages");
        EXPECT_EQ(window->pageCount(), 6);
        const auto& empty = window->emptyState();
        EXPECT_EQ(empty.has_value(), c.icon != nullptr);
        if (c.icon && empty) {
            EXPECT_EQ(empty->icon, c.icon);
            EXPECT_EQ(empty->title, c.title);
            EXPECT_FALSE(window->summaryShown());
            EXPECT_FALSE(window->showShown());
            EXPECT_TRUE(window->issues().empty());
        } else {
            EXPECT_EQ(window->summary(), c.title);
            EXPECT_TRUE(window->showShown());
            // The row cuts a long detail to fit; its tooltip holds it whole.
            for (const auto& issue : window->issues()) {
                const auto whole = issue.detail.empty() ? issue.title : issue.title + "\n" + issue.detail;
                EXPECT_TRUE(pumpUntil([&] { return tooltipShown(window->window(), whole); })) << whole;
            }
        }
    }
    EXPECT_EQ(window->window().get_title(), "Page Preview");
    ASSERT_EQ(window->issues().size(), 3u);

    // An issue without a page leaves the pages where they are; one on page 5 scrolls to 24
    // points above its height there.
    window->goTo({1, 500});
    ASSERT_TRUE(settled(*window));
    const auto before = window->place();
    ASSERT_TRUE(before);
    window->select(1);
    EXPECT_FALSE(window->showEnabled()) << "line 0 has no place in the text";
    ASSERT_TRUE(settled(*window));
    EXPECT_EQ(window->place()->page, before->page);
    EXPECT_NEAR(window->place()->y, before->y, 1);
    window->select(2);
    EXPECT_TRUE(window->showEnabled());
    ASSERT_TRUE(settled(*window));
    EXPECT_EQ(window->place()->page, 4);
    EXPECT_NEAR(window->place()->y, 424.5, 1);

    // Line 0: Show in Document does nothing; a line: the page selects the match there and the
    // editor comes forward.
    window->select(1);
    window->showInDocument();
    window->select(2);
    window->present();
    ASSERT_TRUE(pumpUntil([&] { return window->window().is_active(); }));
    window->showInDocument();
    const auto selected = [&] {
        return script(*controller->web(),
                      "const s = tovra.view.state.selection.main; return tovra.view.state.sliceDoc(s.from, s.to);");
    };
    EXPECT_TRUE(pumpUntil([&] { return selected() == "gone"; })) << selected().dump();
    const auto revealed = script(*controller->web(), "return revealed;");
    EXPECT_EQ(revealed, nlohmann::json::parse(R"([{"line": 4, "column": 8, "match": "gone"}])"));
    EXPECT_TRUE(pumpUntil([&] { return controller->window()->gtkWindow().is_active(); }));
}

TEST_F(PagePreviewTest, RefreshesKeepThePlaceAndOneTemporaryFile) {
    const auto document = open("Long.md", "# Long\n");
    const auto controller = previewWindow(document);
    renderWith(*controller, 6, std::nullopt);
    const auto window = showPreview(*controller);
    ASSERT_TRUE(window);
    const auto first = previewFiles();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(window->file()->filename().string(), *first.begin());

    // The same page and height after a refresh; the last page when the document got shorter.
    window->goTo({3, 700});
    ASSERT_TRUE(settled(*window));
    window->refresh();
    ASSERT_TRUE(settled(*window));
    ASSERT_TRUE(window->place());
    EXPECT_EQ(window->place()->page, 3);
    EXPECT_NEAR(window->place()->y, 700, 1);
    const auto second = previewFiles();
    EXPECT_EQ(second.size(), 1u);
    EXPECT_NE(second, first) << "each refresh has a new file, the earlier one gone";

    renderWith(*controller, 3, std::nullopt);
    // Page Preview again refreshes the same window.
    EXPECT_EQ(showPreview(*controller), window);
    EXPECT_EQ(window->subtitle(), "Long · 3 pages");
    EXPECT_EQ(window->place()->page, 2);
    EXPECT_NEAR(window->place()->y, 700, 1);
    EXPECT_EQ(previewFiles().size(), 1u);
    EXPECT_NE(previewFiles(), second);

    // Closed: no file left, and the editor's slot free for the next preview.
    window->close();
    EXPECT_TRUE(previewFiles().empty());
    EXPECT_FALSE(preview(*controller));
    EXPECT_FALSE(window->window().get_visible());
}

TEST_F(PagePreviewTest, ClosingDuringARefreshLeavesNothingBehind) {
    const auto document = open("Held.md", "# Held\n");
    const auto controller = previewWindow(document);
    renderWith(*controller, 2, std::nullopt);
    script(*controller->web(), "previewControl.hold = true; return true;");
    feature<ExportFeature>(*controller)->showPagePreview();
    const auto window = preview(*controller);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->busy());
    EXPECT_EQ(window->subtitle(), "Refreshing…");
    ASSERT_TRUE(pumpUntil([&] { return script(*controller->web(), "return previewControl.held.length;") == 1; }));
    window->close();
    EXPECT_FALSE(preview(*controller));
    // The export goes on to its end, and its file goes then.
    script(*controller->web(), "previewControl.hold = false; previewControl.held.shift()(); return true;");
    EXPECT_TRUE(pumpUntil([&] { return exports->printers->empty(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(pumpUntil([&] { return previewFiles().empty(); }));
    EXPECT_EQ(window->pageCount(), 0);
    EXPECT_FALSE(window->window().get_visible());
}

TEST_F(PagePreviewTest, TheEditorTakesItsPreviewAlongAndAFailedExportSaysSo) {
    const auto document = open("Gone.md", "# Gone\n");
    const auto controller = previewWindow(document);
    // A render without HTML: the export fails and the preview says so, without an alert.
    script(*controller->web(), "previewControl.render = {}; return true;");
    const auto window = showPreview(*controller);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->emptyState());
    EXPECT_EQ(window->emptyState()->title, "Preview Not Created");
    EXPECT_EQ(window->subtitle(), "Gone");
    EXPECT_TRUE(previewFiles().empty());
    EXPECT_FALSE(shownAlert());

    renderWith(*controller, 1, std::nullopt);
    window->refresh();
    ASSERT_TRUE(settled(*window));
    EXPECT_EQ(window->subtitle(), "Gone · 1 page");
    EXPECT_EQ(previewFiles().size(), 1u);
    controller->windowTabs().userClosed();
    EXPECT_FALSE(preview(*controller));
    EXPECT_FALSE(window->window().get_visible());
    EXPECT_TRUE(previewFiles().empty());
}

}  // namespace
}  // namespace tovra::test
