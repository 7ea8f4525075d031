// ExportBodyTest.cpp - what the editor-written exports hold of a note with front matter, a wiki
// link and a Mermaid diagram drawn by the real diagram page, and the paper of Word and rich
// text: each format written through the real page and read back from the file.
#include <gtkmm.h>

#include <poppler.h>

#include <regex>

#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "export/ExportFeature.hpp"
#include "export/ExportServices.hpp"
#include "export/tests/ExportTestSupport.hpp"
#include "platform/CHandle.hpp"
#include "testing/CommandOutput.hpp"
#include "platform/ScratchFolder.hpp"
#include "testing/TestEnv.hpp"
#include "web/DiagramHost.hpp"
#include "web/PageKind.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Kind = ExportFormat::Kind;

// Each part feeds a check below: front matter that must give the title but not show, a link to a
// heading in a known note, one to an unknown note, one within the note, and a diagram whose last
// label is searched for in the PDF.
constexpr const char* kNote = R"(---
title: Fixture Title
author: Ann Author
---
# Body

See [[Other#Part Two|the other note]], [[Missing]] and [[#Body]].

```mermaid
graph TD
  Start --> Finish
```
)";

// With -p, unzip writes the part's bare content to standard output, so nothing has to be unpacked
// to disk.
std::string unzipped(const fs::path& file, const char* part) { return commandOutput({"unzip", "-p", file.string(), part}); }

// The title of the PDF's first bookmark, "" without one.
std::string firstBookmark(const fs::path& pdf) {
    // Poppler opens a URI and not a path. The string is GLib's and is freed as soon as the
    // document has been opened.
    gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
    CHandle<PopplerDocument, g_object_unref> document(poppler_document_new_from_file(uri, nullptr, nullptr));
    g_free(uri);
    if (!document) return {};
    // Null for a PDF without an outline, which gives the same "" as a file that cannot be opened.
    CHandle<PopplerIndexIter, poppler_index_iter_free> index(poppler_index_iter_new(document.get()));
    if (!index) return {};
    PopplerAction* action = poppler_index_iter_get_action(index.get());
    // The title belongs to the action, so it is copied before the action is freed.
    std::string title = action && action->any.title ? action->any.title : "";
    poppler_action_free(action);
    return title;
}

// Joins the editor fixture to a real diagram host and a real export service; only the lookup of
// wiki links is answered by hand. Each test opens the note, exports it through exportNow and reads
// the file written.
class ExportBodyTest : public EditorTest {
protected:
    // Diagrams are drawn by the real diagram page, as in the program.
    WebPool::Config poolConfig() override {
        WebPool::Config config;
        // Reads `diagrams` when a job arrives, not when the configuration is made: the host is
        // created in SetUp out of the pool's own context, so the pool has to exist first.
        config.renderDiagram = [this](DiagramJob job) { diagrams->enqueue(std::move(job)); };
        return config;
    }
    void SetUp() override {
        // Has to come first, as the lines below use the pool, the defaults and the services.
        EditorTest::SetUp();
        DiagramHost::Config host;
        host.context = pool->context();
        diagrams = DiagramHost::create(host);
        exports = ExportServices::make(*defaults, scheduler, nullptr);
        exports->scratch = ScratchFolder::openAt(scratchDir.path() / "scratch");
        ASSERT_TRUE(exports->scratch);
        services->exports = exports;
        useFeatures({makeExport});
        // The notes folder knows one other note, as the links feature would answer.
        pool->bridge()->registerKind(PageKind::wikiResolve, BridgeHandler::Attachment::required, [](const BridgeMessage& message) {
            // Each name asked for gets an entry: "Other" an address, any other name null. The
            // address is percent-encoded and has no extension; the exports are expected to add
            // their own, so the same reply shows up as Other%20Note.html, .docx and .rtf.
            json refs = json::object();
            for (const auto& name : message.payload.value("names", json::array()))
                refs[name.get<std::string>()] = name == "Other" ? json("Other%20Note.md") : json();
            message.reply(json{{"refs", refs}});
        });
    }
    // Empty on success, which is why the tests use ASSERT_FALSE. The wait is up to 60 seconds, as
    // a real page and a diagram are drawn.
    std::optional<AppError> exportNow(EditorController& controller, Kind kind, const fs::path& file) {
        return exportAndWait(*feature<ExportFeature>(controller), kind, file, std::nullopt, 60s);
    }

    TempDir scratchDir;
    std::shared_ptr<DiagramHost> diagrams;
    std::shared_ptr<ExportServices> exports;
};

TEST_F(ExportBodyTest, HtmlAndPdfLeaveFrontMatterOutLinkWikiLinksAndKeepTheDiagramsStyle) {
    const auto document = open("Notes/Note.md", kNote);
    const auto controller = shown(document);

    const auto html = files / "Notes/Note.html";
    ASSERT_FALSE(exportNow(*controller, Kind::html, html));
    const auto page = fileText(html);
    EXPECT_NE(page.find("<title>Fixture Title</title>"), std::string::npos);
    // "<hr>" would show front matter fences taken for rules, and "[[" a wiki link left as typed.
    for (const char* gone : {"Ann Author", "<hr>", "[["}) {
        SCOPED_TRACE(gone);
        EXPECT_EQ(page.find(gone), std::string::npos) << page;
    }
    // The heading "Part Two" has to arrive as the fragment "part-two", behind the encoded address
    // with the export's extension.
    EXPECT_NE(page.find(R"(<a href="Other%20Note.html#part-two">the other note</a>)"), std::string::npos) << page;
    EXPECT_NE(page.find(" Missing and "), std::string::npos) << "a note that is not there is its text";
    EXPECT_NE(page.find(R"(<a href="#body">Body</a>)"), std::string::npos) << page;
    // The drawing keeps its own style sheet, so its boxes are not solid black.
    const std::regex styled(R"(<div class="diagram"><svg[^>]*>.*<style>[^<]*fill:)");
    // In this regex the dot stops at a line break, so the style element must stand on the line
    // where the svg tag ends, with a fill rule before the next tag.
    EXPECT_TRUE(std::regex_search(page, styled)) << page;

    const auto pdf = files / "Notes/Note.pdf";
    ASSERT_FALSE(exportNow(*controller, Kind::pdf, pdf));
    // The "-" sends the extracted text to standard output.
    const auto text = commandOutput({"pdftotext", pdf.string(), "-"});
    EXPECT_EQ(text.find("Ann Author"), std::string::npos) << text;
    EXPECT_NE(text.find("the other note"), std::string::npos) << text;
    EXPECT_NE(text.find("Finish"), std::string::npos) << "the diagram's labels are drawn";
    // The outline starts with the note's first heading, not with the front matter's title.
    EXPECT_EQ(firstBookmark(pdf), "Body");
}

TEST_F(ExportBodyTest, WordAndRichTextHoldTheDiagramAsAPictureOnThePageSetupsPaper) {
    const auto document = open("Notes/Note.md", kNote);
    const auto controller = shown(document);
    // A5 turned, half-inch margins: what Page Setup stores for the document.
    PrintInfo a5;
    // The size is upright A5 in points and `landscape` turns it. Word and RTF count in twentieths
    // of a point, so 595.28 becomes 11906 as the width, 419.53 becomes 8391 as the height, and a
    // margin of 36 becomes 720.
    a5.paperName = "iso_a5";
    a5.paperWidth = 419.53;
    a5.paperHeight = 595.28;
    a5.landscape = true;
    a5.top = a5.bottom = a5.left = a5.right = 36;
    document->setPrintInfo(a5);

    const auto word = files / "Notes/Note.docx";
    ASSERT_FALSE(exportNow(*controller, Kind::docx, word));
    const auto body = unzipped(word, "word/document.xml");
    EXPECT_EQ(body.find("Ann Author"), std::string::npos);
    EXPECT_EQ(body.find("[["), std::string::npos);
    EXPECT_NE(body.find(R"(<w:pgSz w:w="11906" w:h="8391")"), std::string::npos) << body;
    EXPECT_NE(body.find(R"(w:top="720")"), std::string::npos) << body;
    EXPECT_NE(body.find("<w:drawing>"), std::string::npos) << "the diagram is a picture";
    // Lists the archive's names: the drawing in the body needs its picture file packed as well.
    EXPECT_NE(commandOutput({"unzip", "-l", word.string()}).find("word/media/"), std::string::npos);
    // Word keeps link addresses in this relationships part, not in the body.
    EXPECT_NE(unzipped(word, "word/_rels/document.xml.rels").find(R"(Target="Other%20Note.docx")"), std::string::npos);

    const auto rtf = files / "Notes/Note.rtf";
    ASSERT_FALSE(exportNow(*controller, Kind::rtf, rtf));
    const auto rich = fileText(rtf);
    EXPECT_EQ(rich.find("Ann Author"), std::string::npos);
    // One string holds size and margins, so their order and the lack of anything between them are
    // checked too.
    EXPECT_NE(rich.find("\\paperw11906\\paperh8391\\margl720\\margr720\\margt720\\margb720"), std::string::npos) << rich.substr(0, 400);
    EXPECT_NE(rich.find("\\pngblip"), std::string::npos) << "the diagram is a picture";
    EXPECT_NE(rich.find("HYPERLINK \"Other%20Note.rtf\""), std::string::npos);

    const auto package = files / "Notes/Note.rtfd";
    ASSERT_FALSE(exportNow(*controller, Kind::rtfd, package));
    // Compared as a whole set, so a leftover or a second picture in the package fails as well.
    EXPECT_EQ(entryNames(package), (std::set<std::string>{"TXT.rtf", "image1.png"}));
    EXPECT_NE(fileText(package / "TXT.rtf").find("\\paperw11906"), std::string::npos);
}

}  // namespace
}  // namespace tovra::test
