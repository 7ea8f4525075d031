// PrintTest.cpp - PDF export and printing with real pages: the printed PDF read back by poppler's
// tools (page count, paper, where the text sits), the printer's passes driven by scripted hooks,
// the print dialog's pages written to a file, and the options views.
#include <gtkmm.h>
#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <regex>
#include <sstream>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <poppler.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "export/ExportDestination.hpp"
#include "export/ExportFeature.hpp"
#include "export/ExportServices.hpp"
#include "export/PagePrinter.hpp"
#include "export/PrintOptions.hpp"
#include "export/PrintOptionsViews.hpp"
#include "export/tests/ExportTestSupport.hpp"
#include "platform/CHandle.hpp"
#include "testing/CommandOutput.hpp"
#include "platform/ScratchFolder.hpp"
#include "settings/Keys.hpp"
#include "testing/FakePortalObject.hpp"
#include "testing/HttpServer.hpp"
#include "testing/PngPicture.hpp"
#include "testing/TestEnv.hpp"
#include "ui/GroupedForm.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Kind = ExportFormat::Kind;

// Gives -1 when pdfinfo prints no page count, as for a missing file, so a comparison with a real
// count fails instead of throwing.
int pageCount(const fs::path& pdf) {
    std::smatch match;
    const auto info = commandOutput({"pdfinfo", pdf.string()});
    return std::regex_search(info, match, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(match[1]) : -1;
}

// Width and height in points, as pdfinfo prints them; 0 by 0 when there is no such line.
std::pair<double, double> pageSize(const fs::path& pdf) {
    std::smatch match;
    const auto info = commandOutput({"pdfinfo", pdf.string()});
    if (!std::regex_search(info, match, std::regex("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))) return {0, 0};
    return {std::stod(match[1]), std::stod(match[2])};
}

// Pages count from 1 here, as in poppler's tools, while topOf further down counts from 0. The last
// "-" sends the text to standard output.
std::string pdfText(const fs::path& pdf, int page) {
    return commandOutput({"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), pdf.string(), "-"});
}

// The smallest left edge of the words on every page.
double leftEdge(const fs::path& pdf) {
    // With -bbox the output has one element for each word, its edges given in points from the top
    // left corner of the page.
    const auto boxes = commandOutput({"pdftotext", "-bbox", pdf.string(), "-"});
    // Stays this large when the PDF has no words, so a comparison with a margin fails.
    double least = 1e9;
    const std::regex word("xMin=\"([\\d.]+)\"");
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator(); ++it)
        least = std::min(least, std::stod((*it)[1]));
    return least;
}

// Twelve paragraphs to a section: with three sections the note runs over more than one page even
// at the narrow margins.
std::string longNote(int sections) {
    std::string note = "---\ntitle: Long Note\n---\n";
    for (int s = 1; s <= sections; ++s) {
        note += "# Part " + std::to_string(s) + "\n\n";
        for (int p = 0; p < 12; ++p) note += "Paragraph " + std::to_string(p) + " of part " + std::to_string(s) + " with some words to fill a line or two of text.\n\n";
    }
    return note;
}

// Gives the windows under test export services with a scratch folder the tests can look into. A
// test either exports through a window with exportPdf, or drives a PagePrinter alone with print,
// which waits for the end, or with start, which leaves the test free to act while the printer
// runs.
class PrintTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        exports = ExportServices::make(*defaults, scheduler, nullptr);
        // Fixes the paper, so the page sizes the tests expect do not hang on the machine's own
        // default.
        exports->defaultPrintInfo = a4;
        // A folder of this test's own: scratchEmpty can then tell whether a printer left anything
        // behind.
        exports->scratch = ScratchFolder::openAt(scratchDir.path() / "scratch");
        ASSERT_TRUE(exports->scratch);
        services->exports = exports;
        useFeatures({makeExport});
    }
    // The result is the error, so no value means success and the tests assert false on it.
    std::optional<AppError> exportPdf(EditorController& controller, const fs::path& file) {
        return exportAndWait(*feature<ExportFeature>(controller), Kind::pdf, file, std::nullopt, 60s);
    }
    /// How a printer ended, once it has.
    struct Ending {
        // Needed beside the error, which is empty both before the end and after a success.
        bool finished = false;
        std::optional<AppError> error;
    };
    /// Starts a printer on `config` and returns at once; `ending` hears how it ends.
    void start(PagePrinter::Config config, Ending& ending) {
        // One Ending serves several printers in a row; without the reset a wait for the second
        // would be over at once.
        ending = {};
        // The callback holds a reference, so the Ending has to live until the printer has
        // finished.
        config.done = [&ending](std::optional<AppError> error) {
            ending.error = std::move(error);
            ending.finished = true;
        };
        PagePrinter::start(exports->printers, std::move(config));
    }
    /// Runs a printer on `html` and waits for its outcome.
    std::optional<AppError> print(PagePrinter::Config config) {
        // Fills in what a test left out: a web context if there is none, and A4 when the paper has
        // no width. The scratch folder and the scheduler are replaced in any case, so a test that
        // wants its own folder calls start, or changes exports->scratch first.
        if (!config.context) config.context = context();
        config.scratch = exports->scratch;
        config.scheduler = &scheduler;
        if (config.printInfo.paperWidth == 0) config.printInfo = a4();
        Ending ending;
        start(std::move(config), ending);
        // An EXPECT, because a fatal assertion cannot return from a function that has a result.
        EXPECT_TRUE(pumpUntil([&] { return ending.finished; }, 60s)) << "the printer never finished";
        return ending.error;
    }
    // Made on first use, then shared by the printers of one test.
    WebKitWebContext* context() {
        if (!webContext) webContext.reset(webkit_web_context_new());
        return webContext.get();
    }
    bool scratchEmpty() const { return entryNames(exports->scratch->path()).empty(); }

    TempDir scratchDir;
    std::shared_ptr<ExportServices> exports;
    CHandle<WebKitWebContext, g_object_unref> webContext;
};

TEST_F(PrintTest, APdfExportLaysTheNoteOutOnThePaperAtThePresetMargins) {
    const auto document = open("Long.md", longNote(3));
    const auto controller = shown(document);
    const auto pdf = files / "Long.pdf";
    // A file already at the destination has to be replaced by the export; the later rounds replace
    // the PDF of the preset before.
    files.write("Long.pdf", "an earlier file");
    for (const PrintMargins preset : {PrintMargins::narrow, PrintMargins::normal, PrintMargins::wide}) {
        SCOPED_TRACE(settingText(preset));
        defaults->set(keys::printMargins, preset);
        ASSERT_FALSE(exportPdf(*controller, pdf));
        EXPECT_GT(pageCount(pdf), 1);
        const auto [width, height] = pageSize(pdf);
        EXPECT_NEAR(width, 595.28, 1);
        EXPECT_NEAR(height, 841.89, 1);
        // The presets' sides are about 17 points apart (28.35, 45.35, 62.36), so a slack of 1.5
        // still tells them from each other.
        EXPECT_NEAR(leftEdge(pdf), PrintOptions::marginPoints(preset).side, 1.5);
        EXPECT_TRUE(scratchEmpty());
    }
    // After the loop the file is the one with the wide margins.
    EXPECT_NE(pdfText(pdf, 1).find("Part 1"), std::string::npos);

    // Each top-level heading on a page of its own.
    const auto shortNote = files / "Short.pdf";
    // Short enough for one page, so three pages can only come from the breaks before the headings.
    const auto three = open("Short.md", "# One\n\nfirst\n\n# Two\n\nsecond\n\n# Three\n\nthird\n");
    const auto other = shown(three);
    defaults->set("printBreakTopHeadings", true);
    ASSERT_FALSE(exportPdf(*other, shortNote));
    ASSERT_EQ(pageCount(shortNote), 3);
    EXPECT_NE(pdfText(shortNote, 2).find("Two"), std::string::npos);
    EXPECT_NE(pdfText(shortNote, 3).find("Three"), std::string::npos);
    // The same window exports again without being reopened: the setting is read anew for the
    // export.
    defaults->set("printBreakTopHeadings", false);
    ASSERT_FALSE(exportPdf(*other, shortNote));
    EXPECT_EQ(pageCount(shortNote), 1);
}

TEST_F(PrintTest, ThePrinterRunsOnlyItsOwnScripts) {
    PagePrinter::Config config;
    // If the page's own script ran, it would wipe out "kept" and leave its own text, so both
    // checks below would notice.
    config.html = "<html><head><title>T</title></head><body><p>kept</p>"
                  "<script>document.body.textContent = 'SCRIPT RAN';</script></body></html>";
    // The printer's script has to run although the page's does not. The closing 1 is the value the
    // script ends with.
    config.fit = "document.body.insertAdjacentHTML('beforeend', '<p>FIT RAN</p>'); 1";
    config.to = files / "scripts.pdf";
    ASSERT_FALSE(print(config));
    const auto text = pdfText(*config.to, 1);
    EXPECT_NE(text.find("kept"), std::string::npos) << text;
    EXPECT_NE(text.find("FIT RAN"), std::string::npos) << text;
    EXPECT_EQ(text.find("SCRIPT RAN"), std::string::npos) << text;
    EXPECT_TRUE(scratchEmpty());
}

TEST_F(PrintTest, RepairsRunBetweenPassesAndTheCheckBeforeTheMove) {
    // The pass number at each call of the hook, to show when repairs are asked for and when no
    // more are.
    std::vector<int> asked;
    PagePrinter::Config config;
    config.html = "<html><head></head><body><p id=p>pass</p></body></html>";
    config.to = files / "passes.pdf";
    // Every pass asks for a repair; the second repair throws.
    config.hooks.fixes = [&](PagePrinter& printer, const fs::path& pdf) -> std::optional<std::string> {
        // The hook looks at the pages just printed, so their scratch file has to be there during
        // the call.
        EXPECT_TRUE(fs::exists(pdf));
        asked.push_back(printer.passes());
        if (printer.passes() == 2) return "throw new Error('broken repair')";
        return "document.getElementById('p').textContent += ' again'";
    };
    bool checked = false;
    // The report is JSON text; the check's script below receives it as an object, so report.pages
    // is 1 and comes back as the issue's line.
    config.hooks.geometry = [](PagePrinter&, const fs::path&) -> std::optional<std::string> { return "{\"pages\": 1}"; };
    config.check = PagePrinter::Check{
        "(report) => [{code: 'c', title: 'T', detail: 'D', line: report.pages, column: 0, match: ''}]",
        [&](std::optional<std::vector<PageIssue>> issues) {
            checked = true;
            ASSERT_TRUE(issues);
            ASSERT_EQ(issues->size(), 1u);
            EXPECT_EQ((*issues)[0].line, 1);
            EXPECT_FALSE(fs::exists(files / "passes.pdf")) << "the check comes before the move";
        }};
    ASSERT_FALSE(print(config));
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3})) << "four passes, three repairs";
    EXPECT_TRUE(checked);
    // Repairs one and three each add " again". The second throws, which costs only its own change:
    // the text stays as it was and the printing goes on.
    EXPECT_NE(pdfText(*config.to, 1).find("pass again again"), std::string::npos) << pdfText(*config.to, 1);
    EXPECT_TRUE(scratchEmpty());

    // A check whose script gives no issue list gets nothing; the PDF is saved all the same.
    std::optional<std::optional<std::vector<PageIssue>>> got;
    // The second run asks for no repairs; geometry stays set, so the check still has a report to
    // be called with.
    config.hooks.fixes = {};
    config.check = PagePrinter::Check{"() => 'nonsense'", [&](auto issues) { got = issues; }};
    ASSERT_FALSE(print(config));
    // The outer optional tells that the callback was called, the inner one that it was given no
    // list.
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
}

TEST_F(PrintTest, FailuresEndWithTheFailedError) {
    // A scratch folder gone from under the printer: no pass can be printed.
    TempDir gone;
    fs::create_directory(gone / "s");
    // Sets the mode to the owner's rights alone whatever the umask is, before openAt looks at the
    // folder.
    fs::permissions(gone / "s", fs::perms::owner_all);
    const auto folder = ScratchFolder::openAt(gone / "s");
    ASSERT_TRUE(folder);
    // Removed after it was opened, so the ScratchFolder still names a path that no longer exists.
    fs::remove(gone / "s");
    PagePrinter::Config config;
    config.html = "<html><head></head><body>x</body></html>";
    config.to = files / "never.pdf";
    // What print would fill in is set by hand here, because print would put the fixture's working
    // folder in place of this one.
    config.context = context();
    config.scratch = folder;
    config.printInfo = a4();
    config.margins = PrintMargins::normal;
    Ending ending;
    start(config, ending);
    ASSERT_TRUE(pumpUntil([&] { return ending.finished; }, 60s));
    ASSERT_TRUE(ending.error);
    EXPECT_EQ(ending.error->code, 1);
    EXPECT_EQ(ending.error->message, "The PDF could not be created.");
    EXPECT_FALSE(fs::exists(files / "never.pdf"));

    // A load that never finishes: an image from a server that holds its answer back until the
    // printer's time limit has passed.
    std::atomic<bool> release{false};
    HttpServer server([&](const HttpServer::Request&) {
        // Ends after 600 waits of 50 ms, 30 seconds, even if the test gives up early and release
        // is not set.
        for (int i = 0; i < 600 && !release; ++i) std::this_thread::sleep_for(50ms);
        return HttpServer::Response{404, {}, ""};
    });
    // Starts from the failing setup but gets a folder that works, so this time the load alone can
    // end the printer.
    PagePrinter::Config stalled = config;
    stalled.html = "<html><head></head><body><img src=\"http://127.0.0.1:" + std::to_string(server.port()) +
                   "/slow.png\"></body></html>";
    stalled.to = files / "stalled.pdf";
    stalled.scratch = exports->scratch;
    // The time limit runs on the test's scheduler, which lets the test pass it without waiting.
    stalled.scheduler = &scheduler;
    start(stalled, ending);
    // The request shows that the load is under way. Moving the clock earlier would not test a load
    // that hangs.
    ASSERT_TRUE(pumpUntil([&] { return !server.requests().empty(); }, 30s));
    scheduler.advance(PagePrinter::kLoadLimit);
    ASSERT_TRUE(pumpUntil([&] { return ending.finished; }, 30s));
    ASSERT_TRUE(ending.error);
    EXPECT_EQ(ending.error->code, 1);
    EXPECT_FALSE(fs::exists(files / "stalled.pdf"));
    EXPECT_TRUE(pumpUntil([&] { return exports->printers->empty(); })) << "finished printers leave the list";

    // Lets the handler answer now instead of after its full 30 seconds.
    release = true;

    // A navigation that fails: the load is stopped under the printer while an image is pending.
    std::atomic<bool> answer{false};
    HttpServer holding([&](const HttpServer::Request&) {
        for (int i = 0; i < 600 && !answer; ++i) std::this_thread::sleep_for(50ms);
        return HttpServer::Response{404, {}, ""};
    });
    stalled.html = "<html><head></head><body><img src=\"http://127.0.0.1:" + std::to_string(holding.port()) +
                   "/held.png\"></body></html>";
    stalled.to = files / "failed.pdf";
    start(stalled, ending);
    // The list was empty just before, so its last entry is the printer started here.
    const auto printer = exports->printers->back();
    ASSERT_TRUE(pumpUntil([&] { return !holding.requests().empty(); }, 30s));
    // The clock is not moved this time: the end has to come from the stopped load, not from the
    // time limit.
    webkit_web_view_stop_loading(printer->web());
    ASSERT_TRUE(pumpUntil([&] { return ending.finished; }, 30s));
    answer = true;
    ASSERT_TRUE(ending.error);
    EXPECT_EQ(ending.error->code, 1);
    EXPECT_EQ(ending.error->message, "The PDF could not be created.");
    EXPECT_FALSE(fs::exists(files / "failed.pdf"));
    EXPECT_TRUE(scratchEmpty());
}

// How the text of a printed PDF sits on its pages.
struct Printed {
    int pages = 0;
    std::size_t longestLine = 0;  // characters
    double wordHeight = 0;        // points, the tallest word
    double left = 0;              // points, the smallest left edge
};

// Combines three readings of the file: the plain text for the line lengths, and the word boxes for
// the heights and the left edge.
Printed printedLayout(const fs::path& pdf) {
    Printed out{pageCount(pdf), 0, 0, leftEdge(pdf)};
    std::istringstream text(commandOutput({"pdftotext", pdf.string(), "-"}));
    // Counts bytes, which equals characters for the plain ASCII notes measured here.
    for (std::string line; std::getline(text, line);) out.longestLine = std::max(out.longestLine, line.size());
    const auto boxes = commandOutput({"pdftotext", "-bbox", pdf.string(), "-"});
    // Relies on the order in which pdftotext writes the attributes: xMin, yMin, xMax, yMax.
    const std::regex word("yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\"");
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator(); ++it)
        out.wordHeight = std::max(out.wordHeight, std::stod((*it)[2]) - std::stod((*it)[1]));
    return out;
}

TEST_F(PrintTest, ThePrintDialogsScaleLaysTheNoteOutAgainButNeverEnlargesIt) {
    std::string note;
    for (int p = 1; p <= 24; ++p) {
        note += "Paragraph " + std::to_string(p);
        // About 300 characters to a paragraph, so it wraps over several lines and the longest line
        // shows how much fits across the page.
        for (int s = 0; s < 5; ++s) note += " says enough about the weather in the hills to fill a line";
        note += ".\n\n";
    }
    const auto document = open("Weather.md", note);
    hookedSpare();
    const auto controller = shown(document);
    auto& window = controller->window()->gtkWindow();
    const auto out = files / "printed.pdf";
    exports->printPanelTo = out;
    const auto printAt = [&](double scale) {
        // Without this the file of the scale printed before would end the wait below at once.
        fs::remove(out);
        // The callback takes the place of the user's choice in the dialog. GTK counts the scale in
        // percent, so 50 is half size.
        exports->printPanelSettings = [scale](void* settings) {
            gtk_print_settings_set_scale(static_cast<GtkPrintSettings*>(settings), scale);
        };
        window.lookup_action("printDocument")->activate();
        // Waits for both: the file may be there while the printer still has its scratch file to
        // clear away.
        EXPECT_TRUE(pumpUntil([&] { return fs::exists(out) && exports->printers->empty(); }, 60s)) << "never printed";
        EXPECT_EQ(shownAlert(), nullptr);
        EXPECT_TRUE(scratchEmpty());
        return printedLayout(out);
    };
    const auto full = printAt(100);
    // With a single page at full size, the half-size print could not have fewer.
    ASSERT_GE(full.pages, 2);
    {
        SCOPED_TRACE("50 %: the text laid out at half its size across the whole width");
        const auto half = printAt(50);
        EXPECT_NEAR(half.wordHeight, full.wordHeight / 2, full.wordHeight * 0.1);
        // The check that tells a new layout from a shrunken page: shrinking alone would keep the
        // line breaks and give a ratio of 1, while text of half the size across the same width
        // holds twice the characters.
        EXPECT_NEAR(double(half.longestLine) / double(full.longestLine), 2, 0.3);
        EXPECT_LT(half.pages, full.pages);
        // On a page merely shrunk to half, the left margin would be halved too, for example from
        // 45.35 to 22.7 points.
        EXPECT_GT(half.left, full.left * 0.8) << "the page's margins stay";
    }
    {
        SCOPED_TRACE("150 % prints at 100 %");
        const auto large = printAt(150);
        EXPECT_EQ(large.pages, full.pages);
        EXPECT_EQ(large.longestLine, full.longestLine);
        EXPECT_NEAR(large.wordHeight, full.wordHeight, 0.5);
    }
}

TEST_F(PrintTest, APageWiderThanTheDialogsPaperShrinksToItsTopLeft) {
    PagePrinter::Config config;
    config.html = "<html><head></head><body><p>Top line</p><p style=\"break-before: page\">Second page</p></body></html>";
    config.to = files / "pages.pdf";
    ASSERT_FALSE(print(config));
    // The left edge at full size, measured from a plain PDF, is the yardstick for the shrunken
    // print.
    const double left = leftEdge(files / "pages.pdf");
    // Without a destination file the same config goes through the print dialog's path, here
    // written to a file.
    config.to.reset();
    config.exportPanelTo = files / "printed.pdf";
    config.panelPaper = a4();
    // The pages are still laid out for A4; only the paper chosen in the dialog is half as wide,
    // 297.64 in place of 595.28 points.
    config.panelPaper->paperWidth /= 2;
    // Cleared so that no named size stands against the changed width.
    config.panelPaper->paperName.clear();
    ASSERT_FALSE(print(config));
    ASSERT_EQ(pageCount(files / "printed.pdf"), 2) << "every page printed";
    // The width asks for a factor of 0.5, which halves the left margin as well. Centring or any
    // other offset would show here.
    EXPECT_NEAR(leftEdge(files / "printed.pdf"), left / 2, 1.5);
    EXPECT_NE(pdfText(files / "printed.pdf", 2).find("Second page"), std::string::npos);
    EXPECT_TRUE(scratchEmpty());
}

TEST_F(PrintTest, APrintLaidOutAgainThatFailsEndsWithTheFailedError) {
    // The scratch folder goes once the dialog's first pages are read: no page can be laid out again.
    TempDir gone;
    fs::create_directory(gone / "s");
    fs::permissions(gone / "s", fs::perms::owner_all);
    // Replaces the fixture's folder, because print hands exports->scratch to the printer.
    exports->scratch = ScratchFolder::openAt(gone / "s");
    ASSERT_TRUE(exports->scratch);
    PagePrinter::Config config;
    config.html = "<html><head></head><body><p>Half size</p></body></html>";
    config.exportPanelTo = files / "printed.pdf";
    config.panelSettings = [&](void* settings) {
        // Any scale below 100 would do: it is what makes the printer lay the pages out a second
        // time.
        gtk_print_settings_set_scale(static_cast<GtkPrintSettings*>(settings), 50);
        // fs::remove takes away a folder only when it is empty, so the files in it go first.
        for (const auto& name : entryNames(gone / "s")) fs::remove(gone / "s" / name);
        fs::remove(gone / "s");
    };
    const auto outcome = print(config);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->code, 1);
    EXPECT_EQ(outcome->message, "The PDF could not be created.");
    // pdfText gives no such text for a missing file either, so this holds whether or not a file
    // was begun.
    EXPECT_EQ(pdfText(files / "printed.pdf", 1).find("Half size"), std::string::npos) << "no page printed";
}

TEST_F(PrintTest, InsertFieldPutsTheTokenWhereTheFieldsCursorWas) {
    Gtk::Window window;
    GroupedForm form(520);
    HeaderFooterView view(*defaults, form);
    window.set_child(form.widget());
    window.present();
    // The focus and the menu need a window that is on screen.
    ASSERT_TRUE(pumpUntil([&] { return window.get_mapped(); }));
    using Row = HeaderFooterView::Row;
    const auto footer = [&] { return defaults->get(keys::printFooter); };

    // The footer focused with "X" selected: the token takes the selection's place.
    defaults->set("printFooter", "Page X here");
    // The setting reaches the entry through the main loop; selecting earlier could pick characters
    // of the old text.
    ASSERT_TRUE(pumpUntil([&] { return view.entry(Row::footer).get_text() == "Page X here"; }));
    view.entry(Row::footer).grab_focus();
    // Positions 5 to 6 of "Page X here" are the X.
    view.entry(Row::footer).select_region(5, 6);
    view.menu(Row::footer).popup();
    // The open menu takes the focus from the entry, so by the time of the insert the view has to
    // know the selection from before.
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_visible(GTK_WIDGET(gtk_menu_button_get_popover(view.menu(Row::footer).gobj()))); }));
    view.menu(Row::footer).popdown();
    view.insert(Row::footer, "totalPages");
    // "Page " stays, the selected X gives way to the token, and " here" follows, without a second
    // space.
    EXPECT_EQ(footer(), "Page ${totalPages} here");

    // The focus elsewhere: the token goes at the end.
    view.entry(Row::header).grab_focus();
    view.menu(Row::footer).popup();
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_visible(GTK_WIDGET(gtk_menu_button_get_popover(view.menu(Row::footer).gobj()))); }));
    view.menu(Row::footer).popdown();
    view.insert(Row::footer, "pageNo");
    // The place used for the first insert is not used again, since the footer did not have the
    // focus when the menu opened.
    EXPECT_EQ(footer(), "Page ${totalPages} here${pageNo}");

    // The example follows the templates, and goes when both are empty.
    defaults->set("printFooter", "${pageNo}/${totalPages}");
    defaults->set("printHeader", "");
    // An empty template adds no line. With both set the header's line comes first, filled with the
    // sample values of PrintOptions::example.
    ASSERT_TRUE(pumpUntil([&] { return view.exampleLines() == std::vector<std::string>{"1/3"}; }));
    defaults->set("printHeader", "${title}");
    ASSERT_TRUE(pumpUntil([&] { return view.exampleLines() == std::vector<std::string>{"Trip Notes", "1/3"}; }));
    EXPECT_TRUE(view.exampleRow().get_visible());
    defaults->set("printHeader", "");
    defaults->set("printFooter", "");
    ASSERT_TRUE(pumpUntil([&] { return !view.exampleRow().get_visible(); }));
    window.close();
}

TEST_F(PrintTest, FieldsThatOutliveTheirHeaderFooterViewLeaveItAlone) {
    Gtk::Window window;
    GroupedForm form(520);
    // Held by pointer so that the test can end the view while the form and its fields live on.
    auto view = std::make_unique<HeaderFooterView>(*defaults, form);
    window.set_child(form.widget());
    window.present();
    ASSERT_TRUE(pumpUntil([&] { return window.get_mapped(); }));
    using Row = HeaderFooterView::Row;
    // Taken while the view still exists; the entries themselves belong to the form in the window.
    Gtk::Entry& header = view->entry(Row::header);
    Gtk::Entry& footer = view->entry(Row::footer);
    const auto focused = [&](Gtk::Entry& entry) {
        // In GTK 4 the focus sits on the text widget inside an entry, so the entry is looked for
        // among the ancestors of the focused widget.
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window.gobj()));
        return focus && gtk_widget_is_ancestor(focus, GTK_WIDGET(entry.gobj()));
    };
    footer.grab_focus();
    // The footer must really have the focus, or moving it away later would not raise the event
    // under test.
    ASSERT_TRUE(pumpUntil([&] { return focused(footer); }));

    // The fields stay in the window; the focus leaving one, an edit and an Insert Field item
    // must not reach the view.
    view.reset();
    header.grab_focus();
    ASSERT_TRUE(pumpUntil([&] { return focused(header); }));
    header.set_text("Plain");
    const Glib::ustring before = footer.get_text();
    // The call returns true only if the action is still found on the widget. So the item does run,
    // and it is its handler that has to notice the view is gone.
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(footer.gobj()), "footer.title", nullptr));
    EXPECT_EQ(footer.get_text(), before) << "the menu of a view that is gone inserts nothing";
    window.close();
}

TEST_F(PrintTest, HeaderFooterFieldsWatchTheirWindowOnlyWhileRealized) {
    Gtk::Window window;
    GroupedForm form(520);
    HeaderFooterView view(*defaults, form);
    // Asks GObject whether the window has a handler for changes of its focus widget. The detail is
    // needed to leave out handlers of other properties, and a blocked handler does not count.
    const auto watched = [&] {
        GQuark detail = 0;
        guint id = 0;
        g_signal_parse_name("notify::focus-widget", G_OBJECT_TYPE(window.gobj()), &id, &detail, TRUE);
        return g_signal_has_handler_pending(window.gobj(), id, detail, FALSE) != FALSE;
    };
    // The window would free the form it lets go of: kept for the next round.
    g_object_ref(form.widget().gobj());
    // Several rounds show that the handler is connected again after it was dropped, not just once
    // for the view's lifetime.
    for (int i = 0; i < 3; ++i) {
        window.set_child(form.widget());
        window.present();
        ASSERT_TRUE(pumpUntil([&] { return view.entry(HeaderFooterView::Row::header).get_realized(); }));
        EXPECT_TRUE(watched());
        window.unset_child();
        // Checked without running the main loop: taking the form out of the window has to
        // disconnect at once.
        EXPECT_FALSE(watched()) << "round " << i;
    }
    // Gives back the extra reference taken before the loop.
    g_object_unref(form.widget().gobj());
    window.close();
}

TEST_F(PrintTest, PageSetupChangesOnlyItsDocumentsPaper) {
    const auto document = open("Setup.md", "# Setup\n\ntext\n");
    const auto controller = shown(document);
    const auto other = open("Other.md", "# Other\n\ntext\n");
    const auto otherController = shown(other);
    // Hides the fixture's member of the same name: in this test it is the export feature of the
    // first window.
    auto& exports = *feature<ExportFeature>(*controller);
    const double a4Width = PrintOptions::pageWidth(a4().width(), 1, PrintMargins::normal);

    GtkPageSetup* setup = gtk_page_setup_new();
    GtkPaperSize* a5 = gtk_paper_size_new("iso_a5");
    gtk_page_setup_set_paper_size(setup, a5);
    gtk_paper_size_free(a5);
    gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_LANDSCAPE);
    // Hands over the page setup as the result of a dialog, without showing one.
    exports.pageLayoutChosen(setup);
    // Let go of before the checks, so what they read must not hang on this object.
    g_object_unref(setup);

    ASSERT_TRUE(document->printInfo());
    EXPECT_TRUE(document->printInfo()->landscape);
    // A5 is 419.53 by 595.28 points; on its side its width equals that of upright A4. The width
    // alone would prove nothing, hence the landscape flag here and the height in the PDF below.
    EXPECT_NEAR(exports.printInfo().width(), 595.28, 0.5);
    // (595.28 - 90.71) / 0.8 is about 630.7 pixels.
    EXPECT_NEAR(PrintOptions::pageWidth(exports.printInfo().width(), 1, PrintMargins::normal), (595.28 - 2 * 45.354) / 0.8, 0.5);
    // The other document has no paper of its own and goes on using the default, A4 in these tests.
    EXPECT_FALSE(other->printInfo());
    EXPECT_NEAR(PrintOptions::pageWidth(feature<ExportFeature>(*otherController)->printInfo().width(), 1, PrintMargins::normal),
                a4Width, 1e-6);

    ASSERT_FALSE(exportPdf(*controller, files / "Setup.pdf"));
    const auto [width, height] = pageSize(files / "Setup.pdf");
    EXPECT_NEAR(width, 595.28, 1);
    EXPECT_NEAR(height, 419.53, 1);
    ASSERT_FALSE(exportPdf(*otherController, files / "Other.pdf"));
    EXPECT_NEAR(pageSize(files / "Other.pdf").first, 595.28, 1);
    EXPECT_NEAR(pageSize(files / "Other.pdf").second, 841.89, 1);
}

TEST_F(PrintTest, PrintNeverEndsInSilence) {
    const auto document = open("Print.md", "# Print\n\ntext\n");
    // Puts a wrapper around the page's render handler. While renderAnswer is null the original
    // answers; anything else is returned as the result in its place.
    hookedSpare(R"JS(
      window.renderAnswer = null;
      const original = tovra.handlers['export.render'];
      tovra.handlers['export.render'] = async (p, m) => (renderAnswer !== null ? {result: renderAnswer} : original(p, m));
      return true;
    )JS");
    const auto controller = shown(document);
    auto& window = controller->window()->gtkWindow();

    // The page renders nothing: the plain alert, and no printer.
    script(*controller->web(), "renderAnswer = {}; return true;");
    window.lookup_action("printDocument")->activate();
    ASSERT_TRUE(pumpUntil([] { return shownAlert() != nullptr; }));
    // The text differs from the printer's own message below, which shows at which stage the print
    // failed.
    EXPECT_EQ(answerAlert(), "The document could not be exported.");
    EXPECT_TRUE(exports->printers->empty());

    // A pass that cannot be printed: the printer's error.
    script(*controller->web(), "renderAnswer = null; return true;");
    // The same vanished folder as in FailuresEndWithTheFailedError, this time reached through the
    // window's menu action.
    TempDir gone;
    fs::create_directory(gone / "s");
    fs::permissions(gone / "s", fs::perms::owner_all);
    exports->scratch = ScratchFolder::openAt(gone / "s");
    ASSERT_TRUE(exports->scratch);
    fs::remove(gone / "s");
    window.lookup_action("printDocument")->activate();
    ASSERT_TRUE(pumpUntil([] { return shownAlert() != nullptr; }, 60s));
    EXPECT_EQ(answerAlert(), "The PDF could not be created.");
}

// The desktop's print portal, which GTK asks in a sandbox: it answers the print dialog's request
// as a user who cancels it. It answers from a thread of its own, as GTK's first calls to it wait
// for their answers in the thread that prints.
class CancellingPrintPortal {
public:
    // The thread starts in the initializer list and serve uses the other members at once, which
    // works because thread_ is declared last.
    CancellingPrintPortal() : loop_(g_main_loop_new(context_, FALSE)), thread_([this] { serve(); }) {
        std::unique_lock lock(mutex_);
        // Returns only after the portal object is registered, so a print started afterwards finds
        // it.
        ready_.wait(lock, [this] { return serving_; });
    }
    ~CancellingPrintPortal() {
        // The quit is queued as a source in the loop's own context instead of called from here. It
        // is then carried out only while the loop runs; a direct call made before g_main_loop_run
        // would be lost.
        g_main_context_invoke(context_, +[](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, loop_);
        // The thread still uses the loop and the context until it ends, so both are released after
        // the join.
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    // Sends the signal by which a portal reports the outcome of a request; response 1 means the
    // user cancelled, and the null stands for an empty dictionary. Call it once prepared is true,
    // as before that there is no sender or handle to address.
    void cancel() {
        std::string sender, handle;
        {
            // Copies both under the lock, so it is not held while the signal is sent.
            std::lock_guard lock(mutex_);
            sender = sender_;
            handle = handle_;
        }
        portal_->emit("org.freedesktop.portal.Request", "Response", g_variant_new("(ua{sv})", 1u, nullptr),
                      sender.c_str(), handle.c_str());
    }
    // The handle is set by the PreparePrint call, so a handle that is not empty means the dialog
    // was asked for.
    bool prepared() const {
        std::lock_guard lock(mutex_);
        return !handle_.empty();
    }
    int asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    void serve() {
        // GDBus delivers calls in the context that is the thread's default when an object is
        // registered, so this has to come before the portal object is made.
        g_main_context_push_thread_default(context_);
        portal_.emplace(R"xml(<node><interface name="org.freedesktop.portal.Print">
        <method name="PreparePrint"><arg type="s" direction="in"/><arg type="s" direction="in"/>
          <arg type="a{sv}" direction="in"/><arg type="a{sv}" direction="in"/><arg type="a{sv}" direction="in"/>
          <arg type="o" direction="out"/></method>
        <method name="Print"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="h" direction="in"/>
          <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
        <property name="version" type="u" access="read"/>
      </interface></node>)xml",
                        &kVtable, this);
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex the constructor waits with, so the wake-up cannot slip in
            // between its test and its wait. Calls that arrive before the loop runs wait in the
            // context.
            serving_ = true;
        }
        ready_.notify_all();
        g_main_loop_run(loop_);
        // Destroyed in the thread that made it, while its context is still the default.
        portal_.reset();
        g_main_context_pop_thread_default(context_);
    }
    // Answers PreparePrint and refuses the rest. A cancelled dialog should not get as far as
    // Print, which is declared but ends in an error.
    static void call(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto& self = *static_cast<CancellingPrintPortal*>(data);
        if (std::string_view(method) != "PreparePrint")
            return g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported", method);
        // The fifth argument, after the two texts, the settings and the page setup.
        GVariant* options = g_variant_get_child_value(parameters, 4);
        const char* token = "t";
        // The token is borrowed from options, not copied, so options is released only at the end.
        // Without such an entry the "t" set above stays.
        g_variant_lookup(options, "handle_token", "&s", &token);
        // Builds the request path as the portal interface lays it down, so that the caller can
        // listen there in advance: the sender :1.42 with the token t gives the path ending in
        // request/1_42/t.
        std::string name = sender + 1;
        std::replace(name.begin(), name.end(), '.', '_');
        const std::string handle = std::string("/org/freedesktop/portal/desktop/request/") + name + "/" + token;
        {
            // Recorded before the reply goes out, so prepared is true by the time the caller has
            // its handle.
            std::lock_guard lock(self.mutex_);
            ++self.asked_;
            self.sender_ = sender;
            self.handle_ = handle;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
        g_variant_unref(options);
    }
    static GVariant* property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError** error,
                              gpointer) {
        if (std::string_view(name) == "version") return g_variant_new_uint32(2);
        // GDBus requires an error to be set when a property getter returns null.
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "%s", name);
        return nullptr;
    }
    // The entries are the method call, the getter and the setter; there is no setter, as the one
    // property is read-only.
    static constexpr GDBusInterfaceVTable kVtable = {&CancellingPrintPortal::call, &CancellingPrintPortal::property,
                                                     nullptr, {}};

    // Guards serving_, asked_, sender_ and handle_, which the portal's thread writes and the
    // test's thread reads. Mutable so that the const questions can lock it.
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    bool serving_ = false;
    int asked_ = 0;
    std::string sender_;
    std::string handle_;
    // Declared before loop_, whose initializer takes it.
    GMainContext* context_ = g_main_context_new();
    GMainLoop* loop_;
    // Optional because it is made and destroyed inside serve, not together with this object.
    std::optional<FakePortalObject> portal_;
    std::thread thread_;
};

TEST_F(PrintTest, CancellingThePrintDialogRemovesTheScratchFile) {
    // GTK asks the portal inside a sandbox, or when told to (its own entry runs it so).
    const char* debug = g_getenv("GDK_DEBUG");
    if (!g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS) && !(debug && std::strstr(debug, "portals")))
        GTEST_SKIP() << "GTK shows its own dialog outside a sandbox and without GDK_DEBUG=portals";
    // Has to exist before the printer starts, so that it is there when GTK looks for a portal.
    CancellingPrintPortal portal;
    PagePrinter::Config config;
    config.html = "<html><head></head><body>to cancel</body></html>";
    config.context = context();
    config.scratch = exports->scratch;
    config.printInfo = a4();
    config.margins = PrintMargins::normal;
    Ending ending;
    // With start the test can cancel while the printer waits; print would not return before the
    // end. No destination is set, so the pages go to the dialog.
    start(config, ending);
    ASSERT_TRUE(pumpUntil([&] { return portal.prepared(); }, 60s)) << "the print dialog was never asked for";
    EXPECT_FALSE(scratchEmpty()) << "the printed pages wait in the scratch folder";
    portal.cancel();
    ASSERT_TRUE(pumpUntil([&] { return ending.finished; }, 30s));
    // Cancelling is an ordinary end, not a failure: finished without an error.
    EXPECT_FALSE(ending.error);
    EXPECT_TRUE(scratchEmpty());
    EXPECT_EQ(portal.asked(), 1);
}

}  // namespace
}  // namespace tovra::test

namespace tovra::test {
namespace {

// About eight pages: a contents list of links into the note, web links, three heading levels,
// a long table of rows several lines high, and headings wherever the text puts them.
std::string guideNote() {
    // The words planted in the note are what the tests look for: after-s3 follows the heading of
    // section 3, after-d32 that of its second detail, and "begins row7 " and "row7z" mark the
    // start and the end of a table cell.
    std::string note = "---\ntitle: Field Guide\nauthor: Ann Smith\nkeywords: [birds, alps]\n---\n# Field Guide\n\n## Contents\n\n";
    for (int s = 1; s <= 5; ++s) note += "- [Go to section " + std::to_string(s) + "](#section-" + std::to_string(s) + ")\n";
    note += "\nSee [the guide site](https://example.org/guide) and [the map](https://maps.example.com/m?x=1).\n\n";
    for (int s = 1; s <= 5; ++s) {
        note += "## Section " + std::to_string(s) + "\n\nafter-s" + std::to_string(s) + " opens the section.\n\n";
        for (int d = 1; d <= 2; ++d) {
            note += "### Detail " + std::to_string(s) + "." + std::to_string(d) + "\n\nafter-d" + std::to_string(s) +
                    std::to_string(d) + " opens the detail.";
            // The details grow from 6 sentences in section 1 to 10 in section 5, so the headings
            // land at differing heights on their pages.
            for (int p = 0; p < 5 + s; ++p) note += " More words about the birds of the high valleys and their calls.";
            note += "\n\n";
        }
        if (s == 3) {
            note += "| Bird | Notes |\n|---|---|\n";
            for (int r = 0; r < 30; ++r)
                note += "| row" + std::to_string(r) + "a | begins row" + std::to_string(r) +
                        " and goes on about its habits at some length so that the cell wraps over three or four "
                        "lines of the page, until row" + std::to_string(r) + "z |\n";
            note += "\n";
        }
    }
    return note;
}

// One heading of the PDF's outline: depth 0 is the top level, the page counts from 0, and y is
// measured in points from the bottom of the page.
struct OutlineItem {
    int depth;
    std::string title;
    int page;
    double y;
};

// Walks the outline from the root and lists its items in reading order, each parent before its
// children.
std::vector<OutlineItem> outlineOf(QPDF& pdf) {
    // A destination names its page by object, not by number, so the page objects are numbered
    // first.
    std::map<QPDFObjGen, int> index;
    const auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    for (std::size_t i = 0; i < pages.size(); ++i) index[pages[i].getObjectHandle().getObjGen()] = static_cast<int>(i);
    std::vector<OutlineItem> items;
    std::function<void(QPDFObjectHandle, int)> walk = [&](QPDFObjectHandle parent, int depth) {
        // Siblings form a linked list; a missing key reads as null, which is no dictionary and
        // ends the loop.
        for (auto item = parent.getKey("/First"); item.isDictionary(); item = item.getKey("/Next")) {
            // Expects an explicit destination of the form page, /XYZ, left, top, zoom: entry 0 is
            // the page and entry 3 the height.
            auto dest = item.getKey("/Dest");
            items.push_back({depth, item.getKey("/Title").getUTF8Value(), index[dest.getArrayItem(0).getObjGen()],
                             dest.getArrayItem(3).getNumericValue()});
            walk(item, depth + 1);
        }
    };
    walk(pdf.getRoot().getKey("/Outlines"), 0);
    return items;
}

// The top of `text` on page `page` (from 0), in PDF space, the occurrence nearest `near` when
// given; none when it is not there.
std::optional<double> topOf(const fs::path& pdf, int page, const std::string& text, std::optional<double> near = {}) {
    // The path is joined in as it is, without escaping, so it has to be absolute and of plain
    // characters, as the test folders' paths are.
    const auto uri = "file://" + pdf.string();
    CHandle<PopplerDocument, g_object_unref> document(poppler_document_new_from_file(uri.c_str(), nullptr, nullptr));
    if (!document) return std::nullopt;
    CHandle<PopplerPage, g_object_unref> p(poppler_document_get_page(document.get(), page));
    if (!p) return std::nullopt;
    GList* found = poppler_page_find_text_with_options(p.get(), text.c_str(), POPPLER_FIND_CASE_SENSITIVE);
    std::optional<double> top;
    for (GList* at = found; at; at = at->next) {
        // Poppler gives found text in PDF space with the origin at the bottom left, so y2 is the
        // upper edge.
        const double y = static_cast<PopplerRectangle*>(at->data)->y2;
        // Without near the first occurrence stays; with it, a later one replaces it only when
        // closer.
        if (!top || (near && std::abs(y - *near) < std::abs(*top - *near))) top = y;
    }
    g_list_free_full(found, [](gpointer r) { poppler_rectangle_free(static_cast<PopplerRectangle*>(r)); });
    return top;
}

// The index, from 0, of the first page that has the word, or -1.
int pageWith(const std::vector<std::string>& texts, const std::string& word) {
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (texts[i].find(word) != std::string::npos) return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST_F(PrintTest, AnExportedPdfHasItsOutlineLinksFooterAndNoCutRowsOrLoneHeadings) {
    const auto document = open("Guide.md", guideNote());
    const auto controller = shown(document);
    const auto pdf = files / "Guide.pdf";
    // Set before the export. The page count is known only after the layout, so this footer also
    // shows that the total is filled in.
    defaults->set("printFooter", "${pageNo} of ${totalPages}");
    ASSERT_FALSE(exportPdf(*controller, pdf));
    EXPECT_TRUE(scratchEmpty());
    EXPECT_TRUE(ExportDestination::isTovraExport(pdf));
    EXPECT_EQ(commandOutput({"qpdf", "--check", pdf.string()}).find("ERROR"), std::string::npos);

    const int pages = pageCount(pdf);
    ASSERT_GE(pages, 6);
    std::vector<std::string> texts;
    for (int i = 1; i <= pages; ++i) texts.push_back(pdfText(pdf, i));
    for (int i = 0; i < pages; ++i) {
        SCOPED_TRACE(i);
        const auto& text = texts[static_cast<std::size_t>(i)];
        EXPECT_FALSE(std::regex_search(text, std::regex("qz[0-9]+[ab]"))) << "token text left: " << text;
        // The footer at the footer's place: centred in the bottom margin.
        const auto footer = std::to_string(i + 1) + " of " + std::to_string(pages);
        const auto top = topOf(pdf, i, footer);
        ASSERT_TRUE(top) << text;
        // Heights count from the bottom, so a top below 51.02 points lies within the bottom
        // margin.
        EXPECT_LT(*top, PrintOptions::marginPoints(PrintMargins::normal).top);
    }
    // No heading ends its page: what follows it starts on the same page. No row is cut.
    for (int s = 1; s <= 5; ++s) {
        // The search minds case, so "Go to section 1" in the contents does not count as the
        // heading. The line break ends the heading's line.
        EXPECT_EQ(pageWith(texts, "Section " + std::to_string(s) + "\n"), pageWith(texts, "after-s" + std::to_string(s)));
        for (int d = 1; d <= 2; ++d) {
            const auto detail = std::to_string(s) + "." + std::to_string(d);
            EXPECT_EQ(pageWith(texts, "Detail " + detail), pageWith(texts, "after-d" + std::to_string(s) + std::to_string(d)))
                << detail;
        }
    }
    int rowPages = 0;
    for (int r = 0; r < 30; ++r) {
        // The space after the number keeps row 1 from matching row 10.
        const auto start = pageWith(texts, "begins row" + std::to_string(r) + " ");
        // Without this a row found nowhere would pass the next comparison as -1 equal to -1.
        EXPECT_GE(start, 0);
        EXPECT_EQ(start, pageWith(texts, "row" + std::to_string(r) + "z")) << "row " << r << " cut";
        rowPages = std::max(rowPages, start);
    }
    // If the whole table sat on one page, the check for cut rows would prove nothing.
    EXPECT_GT(rowPages, pageWith(texts, "begins row0 ")) << "the table spans pages";

    QPDF read;
    read.processFile(pdf.c_str());
    auto info = read.getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "Field Guide");
    EXPECT_EQ(info.getKey("/Author").getUTF8Value(), "Ann Smith");
    // The front matter's list without its brackets, joined with a comma and a space.
    EXPECT_EQ(info.getKey("/Keywords").getUTF8Value(), "birds, alps");
    EXPECT_EQ(info.getKey("/Creator").getUTF8Value(), "Tovra");

    // The outline: the headings, nested by level, each at its page and height.
    std::vector<std::pair<int, std::string>> expected{{0, "Field Guide"}, {1, "Contents"}};
    // With the two entries above this makes 2 + 5 * 3 = 17 headings, in the order of the note.
    for (int s = 1; s <= 5; ++s) {
        expected.emplace_back(1, "Section " + std::to_string(s));
        for (int d = 1; d <= 2; ++d) expected.emplace_back(2, "Detail " + std::to_string(s) + "." + std::to_string(d));
    }
    auto outline = outlineOf(read);
    // The page prints the front matter as text, where its last line reads as a heading.
    std::erase_if(outline, [](const OutlineItem& item) { return item.title.rfind("title:", 0) == 0; });
    // Fatal, because the loop below reads expected with the outline's index.
    ASSERT_EQ(outline.size(), expected.size());
    std::map<std::string, OutlineItem> byTitle;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        SCOPED_TRACE(outline[i].title);
        EXPECT_EQ(std::make_pair(outline[i].depth, outline[i].title), expected[i]);
        // A title can occur more than once on its page, as "Field Guide" does in the front matter
        // and the heading, so the occurrence nearest the outline's height is the one compared.
        const auto top = topOf(pdf, outline[i].page, outline[i].title, outline[i].y);
        ASSERT_TRUE(top) << "not on page " << outline[i].page + 1;
        EXPECT_NEAR(outline[i].y, *top, 12);
        byTitle[outline[i].title] = outline[i];
    }

    // The contents' links lead where the outline does; the web links keep their addresses.
    std::map<QPDFObjGen, int> index;
    auto all = QPDFPageDocumentHelper(read).getAllPages();
    for (std::size_t i = 0; i < all.size(); ++i) index[all[i].getObjectHandle().getObjGen()] = static_cast<int>(i);
    std::vector<std::pair<int, double>> internal;
    std::set<std::string> web;
    for (auto& page : all) {
        auto annots = page.getObjectHandle().getKey("/Annots");
        if (!annots.isArray()) continue;
        for (auto& annot : annots.aitems()) {
            // A link within the document carries a destination; a web link carries an action with
            // its address.
            if (auto dest = annot.getKey("/Dest"); dest.isArray())
                internal.emplace_back(index[dest.getArrayItem(0).getObjGen()], dest.getArrayItem(3).getNumericValue());
            else if (auto action = annot.getKey("/A"); action.isDictionary())
                web.insert(action.getKey("/URI").getUTF8Value());
        }
    }
    EXPECT_EQ(web, (std::set<std::string>{"https://example.org/guide", "https://maps.example.com/m?x=1"}));
    // One for each line of the contents list, in the order of the list, which lets the loop below
    // take entry s - 1 for section s.
    ASSERT_EQ(internal.size(), 5u);
    for (int s = 1; s <= 5; ++s) {
        const auto& heading = byTitle["Section " + std::to_string(s)];
        EXPECT_EQ(internal[static_cast<std::size_t>(s - 1)].first, heading.page);
        EXPECT_NEAR(internal[static_cast<std::size_t>(s - 1)].second, heading.y, 12);
    }
}

}  // namespace tovra::test

namespace tovra::test {

TEST_F(PrintTest, TheRepairScriptSplitsATableLastRowFirstWithItsHeaderCopied) {
    // The table is built by hand with the row marks already in it: table 0, the header as row -1,
    // then rows 0 to 8 in the loop.
    std::string html = "<html><head><style>td, th { border: 1px solid; }</style></head><body><h2>Birds</h2><table>"
                       "<thead><tr><th><a href=\"tovra-row:0:-1\"></a>Bird</th><th>Note</th></tr></thead><tbody>";
    for (int r = 0; r < 9; ++r)
        html += "<tr><td><a href=\"tovra-row:0:" + std::to_string(r) + "\"></a>bird" + std::to_string(r) + "</td><td>note" +
                std::to_string(r) + "</td></tr>";
    html += "</tbody></table></body></html>";
    PagePrinter::Config config;
    config.html = html;
    config.to = files / "split.pdf";
    config.hooks.fixes = [](PagePrinter& printer, const fs::path&) -> std::optional<std::string> {
        // One repair only: no value on the second pass means nothing more to change.
        if (printer.passes() > 1) return std::nullopt;
        // A split of a table that is not there is passed over.
        return std::string(PageMarkers::kRepairScript) + "([], [[0, 3], [0, 6], [7, 1]])";
    };
    ASSERT_FALSE(print(config));
    // Nine short rows would fit on one page, so the extra pages come from the two splits.
    ASSERT_EQ(pageCount(*config.to), 3);
    // A split names the row that begins a new part: [0, 3] and [0, 6] cut table 0 before rows 3
    // and 6.
    const std::vector<std::pair<int, int>> rowsOnPage{{0, 2}, {3, 5}, {6, 8}};
    for (int page = 1; page <= 3; ++page) {
        const auto text = pdfText(*config.to, page);
        SCOPED_TRACE(text);
        // The heading stays with the first part; only the header row is copied.
        EXPECT_EQ(text.find("Birds") != std::string::npos, page == 1);
        // Each part has the header row, then its rows in order.
        const auto header = text.find("Bird Note");
        ASSERT_NE(header, std::string::npos);
        // Holds the place of the last text found, so each row must come after the header and after
        // the row before it.
        std::size_t at = header;
        for (int r = 0; r < 9; ++r) {
            const auto found = text.find("bird" + std::to_string(r));
            const auto [first, last] = rowsOnPage[static_cast<std::size_t>(page - 1)];
            EXPECT_EQ(found != std::string::npos, r >= first && r <= last) << r;
            // A row that is rightly on another page has no position to compare.
            if (found == std::string::npos) continue;
            EXPECT_GT(found, at) << r;
            at = found;
        }
    }
}

TEST_F(PrintTest, ThePageCheckGetsTheProbeAndCheckpointsOrNothing) {
    // A box of known size at the top of the page, so the report's numbers can be worked out by
    // hand.
    const std::string probe = "<a href=\"tovra-page:\" style=\"display:block;width:200px;height:100px\"></a>";
    // The pair of anchors with one name stands on the second page, so its position cannot be
    // mistaken for the first.
    const std::string check =
        "<p>one</p><div style=\"break-before:page\"><a href=\"tovra-check:a:b\"></a>two<a href=\"tovra-check:a:b\"></a></div>";
    PagePrinter::Config config;
    config.to = files / "check.pdf";
    // Uses the export's real hooks, so the report comes from the printed pages and not from a
    // script of the test.
    config.hooks = ExportServices::pageRepairs();
    std::optional<std::optional<std::vector<PageIssue>>> got;
    // The script packs parts of the report into the texts of a single issue, as an issue list is
    // the one thing a check can hand back.
    config.check = PagePrinter::Check{
        "(report) => [{code: 'g', title: JSON.stringify(report.mark), detail: JSON.stringify(report.at), line: report.scale,"
        " column: 0, match: ''}]",
        [&](auto issues) { got = issues; }};

    config.html = "<html><head></head><body style=\"margin:0\">" + probe + check + "</body></html>";
    ASSERT_FALSE(print(config));
    // Three questions in turn: was the callback called, did it get a list, and does the list have
    // the one issue.
    ASSERT_TRUE(got && *got && (*got)->size() == 1);
    const auto mark = nlohmann::json::parse((**got)[0].title);
    const auto at = nlohmann::json::parse((**got)[0].detail);
    // Printed at 0.8 points a pixel.
    EXPECT_NEAR(mark["width"].get<double>(), 160, 1);
    // 100 pixels at 0.8 points each.
    EXPECT_NEAR(mark["height"].get<double>(), 80, 1);
    EXPECT_NEAR(mark["pageHeight"].get<double>(), 841.89, 1);
    EXPECT_NEAR(mark["top"].get<double>(), PrintOptions::marginPoints(PrintMargins::normal).top, 1);
    // Pages in the report count from 1.
    EXPECT_EQ(at["a:b"]["page"], 2);
    // The probe's top is measured downwards from the page's upper edge, but a checkpoint's y
    // upwards from the bottom: 841.89 - 51.02 = 790.87.
    EXPECT_NEAR(at["a:b"]["y"].get<double>(), 841.89 - PrintOptions::marginPoints(PrintMargins::normal).top, 2);
    // The line carries report.scale: the page was printed without shrinking.
    EXPECT_EQ((**got)[0].line, 1);
    EXPECT_EQ(pdfText(*config.to, 2).find("qz"), std::string::npos);

    // A reply that is no array is no list, and the PDF is still saved.
    for (const char* reply : {"({issues: []})", "'[]'", "[{code: 'g'}]"}) {
        SCOPED_TRACE(reply);
        // Emptied in each round, so that the check below speaks of this print and not of the one
        // before.
        got.reset();
        // The replies are an object, a text that merely looks like an empty list, and a list whose
        // item lacks its fields.
        config.check->script = std::string("(report) => ") + reply;
        // Removed so that the file found at the end is the one saved in this round.
        fs::remove(*config.to);
        ASSERT_FALSE(print(config));
        ASSERT_TRUE(got);
        EXPECT_FALSE(*got);
        EXPECT_TRUE(fs::exists(*config.to));
    }

    // No probe, no report: the check gets nothing and the PDF is saved.
    got.reset();
    config.html = "<html><head></head><body>" + check + "</body></html>";
    ASSERT_FALSE(print(config));
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
    // The missing probe costs the report but not the pages: both are still printed.
    EXPECT_EQ(pageCount(*config.to), 2);
}

}  // namespace tovra::test

namespace tovra::test {

// The page's own check, on the pages the printer made: a picture taller than a page is named
// with its place in the text; one that fits is not. The menu's export runs no check.
TEST_F(PrintTest, ThePagesCheckNamesAPictureTallerThanAPage) {
    // At 0.8 points a pixel the picture is 1120 points high, while a page holds 841.89 - 2 * 51.02
    // = 739.85 between its margins. The small one takes 80.
    writeFile(files / "tall.png", pngPicture(300, 1400));
    writeFile(files / "small.png", pngPicture(300, 100));
    const auto document = open("Pictures.md", "# Pictures\n\nA small one: ![small](small.png)\n\nText.\n\n"
                                              "Then  ![tall one](tall.png) ends.\n\nThe end.\n");
    const auto controller = shown(document);
    const auto pdf = files / "Pictures.pdf";
    // The report the page's check is called with.
    std::optional<std::string> report;
    // The capture copies the hook before the assignment replaces it, so the wrapper calls the real
    // one and not itself. It passes the report on unchanged, and the check works as it does
    // outside the test.
    exports->printerHooks.geometry = [inner = exports->printerHooks.geometry, &report](PagePrinter& printer,
                                                                                      const fs::path& scratch) {
        report = inner(printer, scratch);
        return report;
    };
    std::optional<std::optional<std::vector<PageIssue>>> got;
    bool finished = false;
    std::optional<AppError> outcome;
    // Called directly, with a callback for the issues, which is what asks for the check; exportPdf
    // has none to give.
    feature<ExportFeature>(*controller)->exportDocument(
        ExportFormat{Kind::pdf}, pdf, std::nullopt,
        [&](std::optional<std::vector<PageIssue>> issues) {
            EXPECT_FALSE(got) << "the issues come once";
            got = std::move(issues);
        },
        [&](std::optional<AppError> error) {
            // Fixes the order for callers: whoever acts on the end already has the issues.
            EXPECT_TRUE(got) << "the issues come before the end";
            outcome = std::move(error);
            finished = true;
        });
    ASSERT_TRUE(pumpUntil([&] { return finished; }, 60s)) << "the export never finished";
    ASSERT_FALSE(outcome);
    // The page's probe covers what a page prints, between the margins (a few pixels short).
    ASSERT_TRUE(report);
    const auto mark = nlohmann::json::parse(*report)["mark"];
    const auto margins = PrintOptions::marginPoints(PrintMargins::normal);
    EXPECT_NEAR(mark["width"].get<double>(), 595.28 - 2 * margins.side, 4);
    EXPECT_NEAR(mark["height"].get<double>(), 841.89 - 2 * margins.top, 4);
    EXPECT_NEAR(mark["top"].get<double>(), margins.top, 1.5);
    ASSERT_TRUE(got && *got);
    ASSERT_EQ((*got)->size(), 1u);
    const auto& issue = (**got)[0];
    EXPECT_EQ(issue.code, "pictureTall");
    EXPECT_EQ(issue.title, "Picture taller than a page");
    // Lines count from 1 and columns from 0: the picture is on the seventh line, blank ones
    // included, after the six characters of "Then" and two spaces.
    EXPECT_EQ(std::make_tuple(issue.line, issue.column, issue.match), std::make_tuple(7, 6, std::string("![tall one](tall.png)")));
    // It starts on the page of the paragraph before it, a little under it.
    ASSERT_TRUE(issue.page && issue.y);
    // The issue's page counts from 1, topOf from 0.
    const auto before = topOf(pdf, *issue.page - 1, "Text.");
    ASSERT_TRUE(before) << "the paragraph before the picture is not on page " << *issue.page;
    // Heights count from the bottom, so further down the page is a smaller number. The picture's
    // start lies at most 60 points under the top of "Text.".
    EXPECT_LT(*issue.y, *before);
    EXPECT_GT(*issue.y, *before - 60);
    // The probe and the checkpoints add no page and leave no token.
    const int pages = pageCount(pdf);
    for (int i = 1; i <= pages; ++i) EXPECT_EQ(pdfText(pdf, i).find("qz"), std::string::npos);

    // From the menu: the same export, the same pages, no check asked for.
    const auto plain = files / "Plain.pdf";
    ASSERT_FALSE(exportPdf(*controller, plain));
    // The same number of pages without the check shows that the probe and the checkpoints took no
    // room of their own.
    EXPECT_EQ(pageCount(plain), pages);
}

}  // namespace tovra::test

namespace tovra::test {

// An untitled window's PDF has the name the document would be saved under as its `filename`.
TEST_F(PrintTest, AnUntitledWindowsPdfNamesTheFileItWouldBeSavedAs) {
    const auto document = untitled();
    const auto controller = shown(document);
    // The text goes in through the page's editor, as typing would, so the native side hears of it
    // only afterwards.
    script(*controller->web(),
           "tovra.view.dispatch({changes: {from: 0, insert: '# Trip Notes\\n\\nDay one.\\n'}}); return true;");
    // Waits until the document's copy on the native side holds the last words typed; an export
    // before that could still see an empty note. The copy itself may not exist yet, hence the
    // first test.
    ASSERT_TRUE(pumpUntil([&] {
        const auto& mirror = document->mirror();
        return mirror && mirror->head(100).find("Day one.") != std::string::npos;
    }));
    defaults->set("printFooter", "${filename} end");
    const auto pdf = files / "Untitled.pdf";
    ASSERT_FALSE(exportPdf(*controller, pdf));
    // The name comes from the note's heading, not from Untitled.pdf, the file the export writes
    // to, and it has no extension.
    EXPECT_NE(pdfText(pdf, 1).find("Trip Notes end"), std::string::npos) << pdfText(pdf, 1);
}

}  // namespace tovra::test
