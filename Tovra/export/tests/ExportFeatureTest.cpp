// ExportFeatureTest.cpp - exports of windows with real pages: what the page is asked for, its
// answers turned into files (recorded handlers answer where the test decides), the real page's
// HTML, rich text and Word documents read back by pandoc, the save panel, Export Again, and the
// file manager asked to show a finished export on the test's own session bus.
#include <gio/gio.h>
#include <gtkmm.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <set>
#include <sstream>

#include "assets/WebImageFetch.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "export/ExportFeature.hpp"
#include "export/ExportProfiles.hpp"
#include "export/ExportServices.hpp"
#include "export/tests/ExportTestSupport.hpp"
#include "export/Pandoc.hpp"
#include "platform/AddressPolicy.hpp"
#include "platform/ProcessRunner.hpp"
#include "testing/FakeFileManager.hpp"
#include "testing/PngPicture.hpp"
#include "testing/HttpServer.hpp"
#include "testing/TestEnv.hpp"
#include "testing/TextProperty.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Kind = ExportFormat::Kind;

// Records what the page is asked for; with `exportControl.render` or `.write` set, answers that
// instead of the page; with `exportControl.hold`, each answer waits until the test lets it go.
constexpr const char* kExportHooks = R"JS(
  window.exportHeard = [];
  window.exportControl = {render: null, write: null, hold: false, held: []};
  for (const kind of ['export.render', 'export.docx', 'export.rtf']) {
    const original = tovra.handlers[kind];
    tovra.handlers[kind] = async (p, m) => {
      exportHeard.push({kind, payload: p});
      if (exportControl.hold) await new Promise((r) => exportControl.held.push(r));
      const canned = kind === 'export.render' ? exportControl.render : exportControl.write;
      return canned !== null ? {result: canned} : original(p, m);
    };
  }
  return true;
)JS";

std::string contents(const fs::path& file) { return test::fileText(file); }
std::set<std::string> names(const fs::path& folder) { return test::entryNames(folder); }

// A real picture of `width` × `height` pixels.
std::string png(int width, int height) { return pngPicture(width, height); }

class LoopbackOnly final : public AddressPolicy {
public:
    bool allows(const sockaddr* address) const override {
        // The address is read as IPv4 only after the family has matched, because && stops at the
        // first false. ntohl turns network order into host order, so the constant reads
        // 7F.00.00.01, which is 127.0.0.1.
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return address->sa_family == AF_INET && ntohl(in->sin_addr.s_addr) == 0x7F000001;
    }
};

// Runs the real export feature with its outside contacts replaced: web pictures come through a
// loopback-only fetcher, and the save panel is answered from a list. The page itself stays real
// unless a test cans its answers.
class ExportTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        exports = ExportServices::make(*defaults, scheduler, nullptr);
        exports->fetch = [this](std::string url, std::function<void(FetchedImage)> done) {
            fetcher.fetch(std::move(url), std::move(done));
        };
        // Stands in for the save panel and answers before it returns. Each call records the panel
        // and uses up one entry of `answers`; once the list is empty the answer is nullopt, as if
        // the user had cancelled.
        exports->choose = [this](WindowContext&, const ExportPanel& panel,
                                 std::function<void(std::optional<fs::path>)> chosen) {
            panels.push_back(panel);
            std::optional<fs::path> answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.erase(answers.begin());
            }
            chosen(answer);
        };
        // The test and the services share this one object, so a test can still swap `open` or
        // `pandoc` after its window exists.
        services->exports = exports;
        useFeatures({makeExport});
    }

    /// A window for `document` whose page records the export requests.
    std::shared_ptr<EditorController> exportWindow(const std::shared_ptr<MarkdownDocument>& document) {
        // The hooks wrap the page's export handlers, so they are handed over before the window is
        // shown and any export can start.
        hookedSpare(kExportHooks);
        return shown(document);
    }
    // `json` is pasted into the script as a JavaScript literal, not as a string. `which` is render
    // or write, and write answers both the Word and the RTF request. An empty object is not null,
    // so it counts as a canned answer too.
    void answerWith(EditorController& controller, const char* which, const std::string& json) {
        script(*controller.web(), std::string("exportControl.") + which + " = " + json + "; return true;");
    }
    // Payloads come back oldest first and are never cleared, so back() is the latest request of
    // that kind.
    json heard(EditorController& controller, const std::string& kind) {
        return script(*controller.web(),
                      "return exportHeard.filter((h) => h.kind === '" + kind + "').map((h) => h.payload);");
    }
    // Returns nullopt on success, so ASSERT_FALSE on the result means "no error". Leaving out the
    // profile is not the same as passing an empty one.
    std::optional<AppError> exportNow(EditorController& controller, Kind kind, const fs::path& file,
                                      const std::optional<ExportProfile>& profile = std::nullopt) {
        return exportAndWait(*feature<ExportFeature>(controller), kind, file, profile);
    }
    /// The message dialog on show, or null.
    static GtkWindow* alert() {
        GtkWindow* found = nullptr;
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
            // g_list_model_get_item hands out a new reference, which is dropped in the same pass.
            // The pointer returned at the end is therefore borrowed and good only while the dialog
            // exists.
            auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
            if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window))) found = window;
            g_object_unref(window);
        }
        return found;
    }

    // Members are built in this order and destroyed in reverse, so the queue and the policy exist
    // before the fetcher that is given them and outlast it.
    MainQueue fetchQueue;
    LoopbackOnly loopback;
    WebImageFetcher fetcher{fetchQueue, loopback};
    std::shared_ptr<ExportServices> exports;
    // One entry for each time the panel was asked for, so its size tells how often the user would
    // have seen it.
    std::vector<ExportPanel> panels;
    // Replies for the coming panels, used from the front.
    std::vector<fs::path> answers;
};

// Exports every page-made format in turn with canned answers and checks the requests themselves:
// which flags the render request carries, and which formats send a second request to get their
// file written.
TEST_F(ExportTest, AsksThePageForEachFormatAsItNeeds) {
    const auto document = open("Note.md", "---\ntitle: The Title\n---\n# Note\n");
    const auto controller = exportWindow(document);
    // Turned on for all the cases, yet only the styled HTML export may ask for the sidebar.
    defaults->set("htmlOutline", true);
    answerWith(*controller, "render", R"({"html": "<html><head></head><body></body></html>"})");
    answerWith(*controller, "write", R"({"data": "e1xydGYxfQ=="})");
    struct Case {
        Kind kind;
        // Values expected in the render request, not settings that the test makes.
        bool plain, sidebar;
        const char* writer;  // the second request, if any
    };
    // RTF and RTFD share one writer and differ in two flags: RTF renders plain and sends rtfd
    // false, RTFD renders styled and sends rtfd true.
    const Case cases[] = {
        {Kind::html, false, true, nullptr},  {Kind::plainHTML, true, false, nullptr},
        {Kind::docx, true, false, "export.docx"}, {Kind::rtf, true, false, "export.rtf"},
        {Kind::rtfd, false, false, "export.rtf"},
    };
    int writes = 0;
    for (const auto& c : cases) {
        const ExportFormat format{c.kind};
        SCOPED_TRACE(format.name());
        const auto file = files / ("out." + format.ext());
        ASSERT_FALSE(exportNow(*controller, c.kind, file, ExportProfile{{"theme", "Dark"}}));
        // Earlier cases have left their requests in the list, so the last one is the one that
        // belongs to this case.
        const auto render = heard(*controller, "export.render").back();
        EXPECT_EQ(render["plain"], c.plain);
        EXPECT_EQ(render["sidebar"], c.sidebar);
        EXPECT_EQ(render["theme"], "Dark");
        EXPECT_EQ(render["title"], "The Title");
        EXPECT_EQ(render["print"], false);
        if (c.writer) {
            const auto written = heard(*controller, c.writer);
            ASSERT_FALSE(written.empty());
            EXPECT_EQ(written.back()["rtfd"], c.kind == Kind::rtfd);
            EXPECT_GT(written.back()["paper"]["width"].get<double>(), 0);
            ++writes;
        }
    }
    // Proves that the branch above really ran for docx, rtf and rtfd, and was not skipped for lack
    // of a writer name.
    EXPECT_EQ(writes, 3);
    // No profile: no theme; an empty theme in a profile is none either.
    ASSERT_FALSE(exportNow(*controller, Kind::html, files / "plain.html", ExportProfile{{"theme", ""}}));
    EXPECT_FALSE(heard(*controller, "export.render").back().contains("theme"));
}

// Covers the three states of the profile argument. Without one, the settings' head and body texts
// go in; with one, only the profile's own count, and a text it lacks is left out and not taken
// from the settings.
TEST_F(ExportTest, AProfileEvenEmptyReplacesTheSettingsHeadAndBody) {
    const auto document = open("Note.md", "# Note\n");
    const auto controller = exportWindow(document);
    defaults->set("htmlHead", "<style>h1{}</style>");
    defaults->set("htmlBody", "<footer>f</footer>");
    answerWith(*controller, "render", R"({"html": "<head></head><body><p>x</p></body>"})");
    struct Case {
        const char* name;
        std::optional<ExportProfile> profile;
        const char* want;
    };
    // In the last case the profile has a head but no body, so H and a newline land before the
    // closing head tag while the footer from the settings stays away.
    const Case cases[] = {
        {"no profile: the settings", std::nullopt, "<head><style>h1{}</style>\n</head><body><p>x</p><footer>f</footer>\n</body>"},
        {"empty profile: nothing", ExportProfile{}, "<head></head><body><p>x</p></body>"},
        {"profile's own", ExportProfile{{"head", "H"}}, "<head>H\n</head><body><p>x</p></body>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases write the same file, so each pass also replaces the result of the one before.
        ASSERT_FALSE(exportNow(*controller, Kind::html, files / "head.html", c.profile));
        EXPECT_EQ(contents(files / "head.html"), c.want);
    }
}

// Follows the page's reply through its outcomes: a missing rendering, a writer's answer that can't
// be decoded, a good package, and a package that fails while being written over a good one.
TEST_F(ExportTest, TurnsThePageAnswersIntoFilesOrErrors) {
    const auto document = open("Note.md", "# Note\n");
    const auto controller = exportWindow(document);
    // No html: code 2, nothing written.
    answerWith(*controller, "render", R"({"headings": []})");
    auto error = exportNow(*controller, Kind::html, files / "a.html");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 2);
    EXPECT_EQ(error->message, "The editor did not render the document.");
    EXPECT_FALSE(fs::exists(files / "a.html"));

    // Data that is no Base64: code 3, nothing written.
    answerWith(*controller, "render", R"({"html": "<p>x</p>"})");
    // The render answer set just before has to be usable, or the export would end with code 2 and
    // never reach the writer.
    answerWith(*controller, "write", R"({"data": "not base64"})");
    error = exportNow(*controller, Kind::rtf, files / "a.rtf");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 3);
    EXPECT_EQ(error->message, "The editor did not write the document.");
    EXPECT_FALSE(fs::exists(files / "a.rtf"));

    // A package: the main text replaced by a same-named entry, entries without a name skipped.
    answerWith(*controller, "write",
               R"({"data": "b25l", "files": [{"data": "eA=="}, {"name": "p.png", "data": "cGlj"},
                                             {"name": "TXT.rtf", "data": "dHdv"}]})");
    const auto package = files / "a.rtfd";
    ASSERT_FALSE(exportNow(*controller, Kind::rtfd, package));
    // Three entries were sent, but the one without a name is dropped and the later TXT.rtf takes
    // the place of the main text, so two files remain.
    EXPECT_EQ(names(package), (std::set<std::string>{"TXT.rtf", "p.png"}));
    EXPECT_EQ(contents(package / "TXT.rtf"), "two");

    // A write that fails leaves the earlier package whole.
    answerWith(*controller, "write",
               "{\"data\": \"dGhyZWU=\", \"files\": [{\"name\": \"" + std::string(300, 'n') + "\", \"data\": \"eA==\"}]}");
    // The 300-character name is over the 255-byte limit that common Linux file systems set for one
    // name, so the write fails on a real error and needs no fake.
    error = exportNow(*controller, Kind::rtfd, package);
    ASSERT_TRUE(error);
    // The old text and the old picture must both still be there; a package written in place would
    // show a mixture.
    EXPECT_EQ(contents(package / "TXT.rtf"), "two");
    EXPECT_EQ(names(package), (std::set<std::string>{"TXT.rtf", "p.png"}));
}

// Holds the page's answer back, takes the window down, then releases the answer. The pending
// export must neither keep the feature alive nor call its completion handler nor write a file.
TEST_F(ExportTest, AWindowClosedBeforeTheAnswerEndsTheExportSilently) {
    const auto document = open("Note.md", "# Note\n");
    auto controller = exportWindow(document);
    script(*controller->web(), "exportControl.hold = true; return true;");
    bool called = false;
    feature<ExportFeature>(*controller)->exportDocument(ExportFormat{Kind::html}, files / "gone.html", std::nullopt,
                                                         [&](std::optional<AppError>) { called = true; });
    // Keeps the page reachable after the controller is gone, so that the held answer can still be
    // let go.
    const auto view = controller->web();
    // Closing must wait until the page has the request; otherwise the test would cover an export
    // that never got that far.
    ASSERT_TRUE(pumpUntil([&] { return !heard(*controller, "export.render").empty(); }));
    // Weak on purpose: it expires only when nothing owns the feature any more, including callbacks
    // still waiting for the page. This local hides the fixture's `exports` for the rest of the
    // test.
    const std::weak_ptr<WindowFeature> exports = feature<ExportFeature>(*controller)->shared_from_this();
    // The document's hold on the controller, the window and the test's own pointer all have to go
    // before the feature can be released.
    document->removeWindowController(controller.get());
    controller->window()->gtkWindow().close();
    controller.reset();
    ASSERT_TRUE(pumpUntil([&] { return exports.expired(); })) << "the window's export outlived it";
    // The page answers now, to nobody.
    runScript(view->webView(), "exportControl.held.forEach((r) => r()); return true;");
    // There is no event to wait for when nothing should happen, so the main loop runs for a while
    // to give a late answer its chance.
    pumpFor(300ms);
    EXPECT_FALSE(called);
    EXPECT_FALSE(fs::exists(files / "gone.html"));
}

// Nothing is canned here: the real page renders and writes a note with headings, lists, a table, a
// link and two pictures, and other programs read the files back. The pictures differ on purpose,
// one being a local file and the other coming from the server.
TEST_F(ExportTest, TheRealPageWritesHtmlRichTextAndWordThatReadBack) {
    const auto picture = png(40, 20);
    // Answers every path with the same 30 by 30 picture and counts the requests, which the test
    // uses further down.
    HttpServer server([&](const HttpServer::Request&) {
        return HttpServer::Response{200, {{"Content-Type", "image/png"}}, png(30, 30)};
    });
    const auto web = "http://127.0.0.1:" + std::to_string(server.port()) + "/w.png";
    files.write("Trip/local pic.png", picture);
    // The numbered list has a blank line between its items, which makes it a loose list. The local
    // picture's address writes the space in the file name as %20, so it has to be decoded before
    // the file can be found.
    const auto note = "# Trip Notes\n\nIntro with a [link](https://example.com/page).\n\n## Items\n\n- one\n- two\n\n1. first\n\n2. second\n\n"
                      "| Name | Count |\n|------|-------|\n| apples | 3 |\n| pears | 5 |\n\n"
                      "![local](local%20pic.png)\n\n![web](" + web + ")\n";
    const auto document = open("Trip/Trip.md", note);
    const auto controller = exportWindow(document);

    const auto html = files / "Trip/Trip.html";
    ASSERT_FALSE(exportNow(*controller, Kind::html, html));
    const auto page = contents(html);
    // The mark has to appear within the first 4096 bytes, not just somewhere in the page.
    EXPECT_NE(page.substr(0, 4096).find(R"(<meta name="generator" content="Tovra">)"), std::string::npos);
    EXPECT_NE(page.find("<title>Trip</title>"), std::string::npos) << "no front-matter title: the file's name";
    EXPECT_NE(page.find("<img src=\"data:image/png;base64,"), std::string::npos) << "the local picture is inside";
    EXPECT_NE(page.find("<img src=\"" + web + "\""), std::string::npos) << "web pictures stay web pictures in HTML";
    // No address with the app: scheme may be left in a file that is to be opened elsewhere.
    EXPECT_EQ(page.find("app:"), std::string::npos);
    EXPECT_TRUE(ExportDestination::isTovraExport(html));

    // Converts an export back to Markdown, so the checks look at what another reader understands
    // and not at the exact bytes.
    const auto pandoc = [](const fs::path& file, const char* from) {
        ProcessRunner::Options options;
        options.failure = "pandoc failed";
        const auto run = ProcessRunner::run({"pandoc", "-f", from, "-t", "markdown", file.string()}, options);
        return run.output;
    };
    const auto rtf = files / "Trip/Trip.rtf";
    ASSERT_FALSE(exportNow(*controller, Kind::rtf, rtf));
    const auto readBack = pandoc(rtf, "rtf");
    for (const char* expected : {"Trip Notes", "Items", "apples", "pears", "https://example.com/page"}) {
        SCOPED_TRACE(expected);
        EXPECT_NE(readBack.find(expected), std::string::npos) << readBack;
    }
    EXPECT_NE(contents(rtf).find("\\pngblip"), std::string::npos) << "the pictures are inside";
    // A loose list's item puts its first paragraph on the bullet line.
    EXPECT_NE(contents(rtf).find("1.\\tab first\\par"), std::string::npos) << contents(rtf);
    // HTML and RTF have both been exported by now with a single request in all: HTML only links to
    // the web picture, while RTF has to carry it.
    EXPECT_EQ(server.requests().size(), 1u);

    const auto package = files / "Trip/Trip.rtfd";
    ASSERT_FALSE(exportNow(*controller, Kind::rtfd, package));
    // Pictures are numbered in the order of the note: image1 is the local one, image2 the one from
    // the web.
    EXPECT_EQ(names(package), (std::set<std::string>{"TXT.rtf", "image1.png", "image2.png"}));
    // The local picture must arrive byte for byte, not encoded anew.
    EXPECT_EQ(contents(package / "image1.png"), picture);
    EXPECT_NE(contents(package / "TXT.rtf").find("NeXTGraphic image2.png"), std::string::npos);

    const auto word = files / "Trip/Trip.docx";
    ASSERT_FALSE(exportNow(*controller, Kind::docx, word));
    const auto wordBack = pandoc(word, "docx");
    for (const char* expected : {"# Trip Notes", "## Items", "apples", "pears", "[link](https://example.com/page)"}) {
        SCOPED_TRACE(expected);
        EXPECT_NE(wordBack.find(expected), std::string::npos) << wordBack;
    }
    ProcessRunner::Options options;
    options.failure = "unzip failed";
    const auto listing = ProcessRunner::run({"unzip", "-l", word.string()}, options).output;
    std::size_t pictures = 0;
    // Counts the files in the media folder from the listing. The searched text is 11 characters
    // long, so at + 11 is the first character after it: a letter for a picture such as
    // word/media/a.png, but a line end for the folder's own entry, which must not count.
    for (auto at = listing.find("word/media/"); at != std::string::npos; at = listing.find("word/media/", at + 1))
        if (listing[at + 11] != '\n' && listing[at + 11] != ' ') ++pictures;
    EXPECT_EQ(pictures, 2u) << listing;
}

// A resized picture is an <img> with a zoom: HTML keeps the zoom and nothing else of its style,
// and Word draws it at that size.
TEST_F(ExportTest, AResizedPictureKeepsItsSizeInHtmlAndWord) {
    files.write("Trip/pic.png", png(400, 100));
    const auto document = open("Trip/Trip.md", "Intro\n\n<img src=\"pic.png\" alt=\"half\" style=\"color:red; zoom:50%;\" onerror=\"alert(1)\" />\n");
    const auto controller = exportWindow(document);

    const auto html = files / "Trip/Trip.html";
    ASSERT_FALSE(exportNow(*controller, Kind::html, html));
    const auto page = contents(html);
    const auto at = page.find("<img src=\"data:image/png;base64,");
    ASSERT_NE(at, std::string::npos) << page;
    // Cuts from the start of the tag up to its first closing bracket. The Base64 picture data
    // can't hold that character, so the piece includes all attributes.
    const auto tag = page.substr(at, page.find('>', at) - at);
    // The match takes in both quotes, so it fails if anything stands before or after the zoom. On
    // failure only the tag's end is printed, because the picture data would flood the log.
    EXPECT_NE(tag.find(R"(style="zoom:50%")"), std::string::npos) << tag.substr(tag.size() - 60);
    EXPECT_EQ(tag.find("onerror"), std::string::npos);
    EXPECT_EQ(tag.find("color"), std::string::npos);

    const auto word = files / "Trip/Trip.docx";
    ASSERT_FALSE(exportNow(*controller, Kind::docx, word));
    ProcessRunner::Options options;
    options.failure = "unzip failed";
    const auto body = ProcessRunner::run({"unzip", "-p", word.string(), "word/document.xml"}, options).output;
    // Word measures in EMU, 914400 to the inch, which at 96 pixels to the inch is 9525 for each
    // pixel. Half of 400 pixels is 200, and 200 × 9525 = 1905000.
    EXPECT_NE(body.find(R"(<wp:extent cx="1905000")"), std::string::npos) << "200 pixels wide";
}

// Picks the note itself as the target and expects a refusal, then a second panel whose answer
// works.
TEST_F(ExportTest, ThePanelNeverLetsAnExportReplaceItsDocument) {
    const auto note = files.write("Page.html.md", "# Page\n");
    const auto source = files / "Page.html";
    // Gives the note's file a second name that ends in the export's own extension, so comparing
    // the two paths as text would not show that they are the same file.
    fs::create_symlink(note, source);
    const auto document = open("Page.html.md", "# Page\n");
    const auto controller = exportWindow(document);
    defaults->set("exportDestination", "ask");
    answerWith(*controller, "render", R"({"html": "<html></html>"})");
    // The first panel gets the note, the second gets Other, which has no extension and ends up as
    // Other.html.
    answers = {note, files / "Other"};
    feature<ExportFeature>(*controller)->askAndExport(ExportFormat{Kind::html});
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = alert()) != nullptr; }));
    EXPECT_EQ(textProperty(dialog, "text"), "An export can’t replace its own document.");
    ASSERT_EQ(panels.size(), 1u);
    // Only the last extension is dropped before the new one is added: Page.html.md becomes
    // Page.html and then Page.html.html, which is not the name of the link.
    EXPECT_EQ(panels[0].name, "Page.html.html");
    EXPECT_EQ(panels[0].folder, files.path());
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // The panel again, and this time another name.
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(files / "Other.html"); }));
    EXPECT_EQ(panels.size(), 2u);
    // Both the refused try and the successful one must leave the note's text alone.
    EXPECT_EQ(contents(note), "# Page\n");
}

// The panel's answer is Report, but the file written would be Report.html, which the user did not
// type and which already exists. The export therefore has to ask before it replaces it.
TEST_F(ExportTest, ANameTypedWithoutItsExtensionAsksBeforeReplacing) {
    const auto document = open("Report.md", "# Report\n");
    const auto controller = exportWindow(document);
    defaults->set("exportDestination", "ask");
    answerWith(*controller, "render", R"({"html": "<html><head></head><body>new</body></html>"})");
    const auto earlier = files.write("Report.html", "earlier\n");
    // Runs one export up to the question and returns the open dialog for the caller to answer. It
    // uses EXPECT because ASSERT can't return from a lambda that yields a value; the callers check
    // for null.
    const auto ask = [&] {
        answers = {files / "Report"};
        feature<ExportFeature>(*controller)->askAndExport(ExportFormat{Kind::html});
        GtkWindow* dialog = nullptr;
        EXPECT_TRUE(pumpUntil([&] { return (dialog = alert()) != nullptr; }));
        if (dialog) EXPECT_EQ(textProperty(dialog, "text"), "“Report.html” already exists. Do you want to replace it?");
        EXPECT_EQ(contents(earlier), "earlier\n") << "nothing written before the answer";
        return dialog;
    };

    // Cancel: the chooser again, and the file as it was.
    GtkWindow* dialog = ask();
    ASSERT_TRUE(dialog);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    // Cancel brings up a second panel. `answers` is empty by then, so that panel is cancelled too
    // and the export ends with no dialog left.
    ASSERT_TRUE(pumpUntil([&] { return panels.size() == 2 && !alert(); }));
    EXPECT_EQ(contents(earlier), "earlier\n");

    // Replace: the export goes there.
    dialog = ask();
    ASSERT_TRUE(dialog);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    EXPECT_TRUE(pumpUntil([&] { return contents(earlier).find("new") != std::string::npos; }));
    // Two panels from the first round and one from this one; replacing needs no further panel.
    EXPECT_EQ(panels.size(), 3u);
}

// Follows the Export Again command from disabled, through a failed export that it repeats with
// success, to a new document in the same window, where it has to be disabled again.
TEST_F(ExportTest, ExportAgainRepeatsTheLastExportOfThisDocumentOnly) {
    const auto document = open("Note.md", "# Note\n");
    const auto controller = exportWindow(document);
    defaults->set("exportDestination", "beside");
    answerWith(*controller, "render", R"({"html": "<p>first</p>"})");
    auto& window = controller->window()->gtkWindow();
    // Looks the action up on every call, so the answer is the current state and the lambda can
    // serve as a condition to wait for.
    const auto enabled = [&] {
        const auto action = window.lookup_action("exportAgain");
        return action && action->get_enabled();
    };
    EXPECT_FALSE(enabled());
    // The formats follow the page.
    for (const char* name : {"exportHTML", "exportPlainHTML", "exportWord", "exportRTF", "exportRTFD", "exportPandoc",
                             "exportPDF", "exportImage", "printDocument"})
        EXPECT_TRUE(window.lookup_action(name)->get_enabled()) << name;
    // A failure first: the page does not render, and that failed export is the
    // one Export Again repeats.
    answerWith(*controller, "render", R"({})");
    window.lookup_action("exportHTML")->activate();
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = alert()) != nullptr; }));
    EXPECT_EQ(textProperty(dialog, "text"), "The editor did not render the document.");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    EXPECT_TRUE(panels.empty()) << "beside a saved note needs no panel";
    // The export failed, and still there is now something to repeat.
    ASSERT_TRUE(pumpUntil(enabled));
    answerWith(*controller, "render", R"({"html": "<p>again</p>"})");
    window.lookup_action("exportAgain")->activate();
    // The repeat has to ask the page afresh, as the text comes from the answer set after the
    // failure.
    ASSERT_TRUE(pumpUntil([&] { return contents(files / "Note.html") == "<p>again</p>"; }));
    EXPECT_TRUE(panels.empty());

    // The same window showing the note opened anew: another document, so nothing to repeat.
    const auto reopened = open("Note.md", "# Note\n");
    controller->retarget(reopened);
    // The page must be attached to the new document before its canned answer is set.
    ASSERT_TRUE(pumpUntil([&] { return controller->attached(); }));
    answerWith(*controller, "render", R"({"html": "<p>third</p>"})");
    ASSERT_TRUE(pumpUntil([&] { return !enabled(); }));
    // Called directly, because the disabled menu action would not get this far; the feature itself
    // has to refuse.
    feature<ExportFeature>(*controller)->exportAgain();
    pumpFor(300ms);
    EXPECT_EQ(contents(files / "Note.html"), "<p>again</p>");
}

// Takes the two choices for what follows an export, reveal and open, and checks that a failure
// shows nothing and that each choice reaches its own receiver.
TEST_F(ExportTest, TheFileManagerShowsOnlyASuccessfulExport) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr) << "no session bus";
    FakeFileManager manager(bus);
    const auto document = open("Note.md", "# Note\n");
    const auto controller = exportWindow(document);
    defaults->set("exportDestination", "beside");
    defaults->set("afterExport", "reveal");
    std::vector<fs::path> opened;
    // Records the file in place of starting a program for it.
    exports->open = [&](const fs::path& file) { opened.push_back(file); };

    answerWith(*controller, "render", R"({})");
    feature<ExportFeature>(*controller)->askAndExport(ExportFormat{Kind::html});
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = alert()) != nullptr; }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    pumpFor(300ms);
    EXPECT_TRUE(manager.shown.empty()) << "a failed export is not shown";

    // Our own export, which the next one beside the note may replace.
    answerWith(*controller, "render", R"({"html": "<meta name=\"generator\" content=\"Tovra\">"})");
    feature<ExportFeature>(*controller)->askAndExport(ExportFormat{Kind::html});
    ASSERT_TRUE(pumpUntil([&] { return !manager.shown.empty(); }));
    gchar* uri = g_filename_to_uri((files / "Note.html").c_str(), nullptr, nullptr);
    // The file manager is told a file URI, not a path. The string from g_filename_to_uri belongs
    // to the caller and is freed after the comparison.
    EXPECT_EQ(manager.shown, std::vector<std::string>{uri});
    g_free(uri);
    EXPECT_FALSE(alert());

    defaults->set("afterExport", "open");
    feature<ExportFeature>(*controller)->askAndExport(ExportFormat{Kind::html});
    ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<fs::path>{files / "Note.html"});
    // Still the one request from the reveal step, so opening a file does not show it in the file
    // manager as well.
    EXPECT_EQ(manager.shown.size(), 1u);
    g_object_unref(bus);
}

TEST_F(ExportTest, PandocFormatsGoThroughTheRealPandocOrSayItIsMissing) {
    const auto document = open("Trip.md", "# Day One\n\n## Morning\n");
    const auto controller = exportWindow(document);
    // The pandoc the feature itself finds is also the one that reads the result back.
    const auto pandoc = exports->pandoc->path();
    ASSERT_TRUE(pandoc) << "pandoc is installed by scripts/install-deps.sh";
    ASSERT_FALSE(exportNow(*controller, Kind::pandoc, files / "Trip.odt"));
    ProcessRunner::Options options;
    const auto back = ProcessRunner::run({pandoc->string(), "-f", "odt", "-t", "plain", (files / "Trip.odt").string()}, options);
    ASSERT_TRUE(back.ok());
    EXPECT_NE(back.output.find("Day One"), std::string::npos) << back.output;
    EXPECT_NE(back.output.find("Morning"), std::string::npos) << back.output;

    // Without pandoc: the export says so, and the menu command offers to get it.
    exports->pandoc = std::make_shared<Pandoc::Finder>(Pandoc::Finder::Places{});
    // The window was made before the finder was replaced, so this also shows that the feature asks
    // the shared services at each export.
    const auto missing = exportNow(*controller, Kind::pandoc, files / "Again.odt");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->message, "Pandoc isn’t installed.");
    controller->window()->gtkWindow().lookup_action("exportPandoc")->activate(Glib::Variant<Glib::ustring>::create("0"));
    GtkWindow* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (dialog = alert()) != nullptr; }));
    EXPECT_EQ(textProperty(dialog, "text"), "Pandoc isn’t installed.");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    EXPECT_TRUE(pumpUntil([&] { return alert() == nullptr; }));
}

// A pandoc without Typst that records its arguments, one a line, and writes its output file.
fs::path recordingPandoc(const fs::path& dir) {
    const auto exe = dir / "pandoc";
    // Queries for lists are answered first and exit, so they leave no trace in argv. Any other
    // call empties argv, writes its arguments there, and then walks through them to put a short
    // text in the file named after --output.
    test::writeFile(exe, R"(#!/bin/sh
case "$1" in
--list-output-formats) printf '%s\n' odt epub3 latex rst; exit 0;;
--list-*) exit 0;;
esac
: > "$(dirname "$0")/argv"
for a in "$@"; do printf '%s\n' "$a" >> "$(dirname "$0")/argv"; done
while [ $# -gt 0 ]; do [ "$1" = --output ] && printf 'out' > "$2"; shift; done
)");
    // The file has to be executable for its owner, or it could not be run as a program.
    fs::permissions(exe, fs::perms::owner_all);
    return exe;
}

// Starts exports from the profile menu action, whose target is a position in the saved list
// written as text. Good profiles run with their own format, destination and extra texts; bad
// targets do nothing.
TEST_F(ExportTest, AProfileRunsItsFormatWithItsChoicesOrNothing) {
    const auto document = open("Note.md", "# Note\n");
    const auto controller = exportWindow(document);
    answerWith(*controller, "render", R"({"html": "<head></head><body><p>x</p></body>"})");
    // Positions count from 0. The format name in position 1 is in capitals and is therefore
    // unknown, and position 3 needs Typst, which the recording pandoc does not list.
    defaults->set("exportProfiles", json::array({
                                        {{"name", "Web"}, {"format", "html"}, {"destination", "beside"}, {"head", "<meta name=\"p\">"}},
                                        {{"name", "Odd"}, {"format", "HTML"}},
                                        {{"format", "pandoc:odt"}, {"destination", "beside"}, {"pandocArgs", "--toc \"a b\""}},
                                        {{"format", "pandoc:typst"}, {"destination", "beside"}},
                                    }));
    const auto run = [&](const char* target) {
        controller->window()->gtkWindow().lookup_action("exportProfile")->activate(Glib::Variant<Glib::ustring>::create(target));
    };
    run("0");
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(files / "Note.html"); }));
    EXPECT_EQ(contents(files / "Note.html"), "<head><meta name=\"p\">\n</head><body><p>x</p></body>");

    // An unknown format, a position the list no longer has, and a target that is no position:
    // nothing is asked and nothing shows.
    for (const char* target : {"1", "4", "-1", "x", ""}) run(target);
    EXPECT_TRUE(panels.empty());
    EXPECT_FALSE(shownAlert());

    // Pandoc formats: the profile's arguments come last; a format this pandoc lacks is named.
    const fs::path bin = files / "bin";
    fs::create_directories(bin);
    recordingPandoc(bin);
    // The search path is the test's folder alone, so the recording script is found and an
    // installed pandoc is not.
    exports->pandoc = std::make_shared<Pandoc::Finder>(Pandoc::Finder::Places{.searchPath = bin.string()});
    run("2");
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(files / "Note.odt"); }));
    // The script completes argv before it writes its output, so argv is whole once the exported
    // file exists.
    const auto argv = contents(bin / "argv");
    // The profile's text is split as a shell would do it: the quotes hold a b together as one
    // argument and are then removed, which gives two lines, --toc and a b.
    EXPECT_TRUE(argv.ends_with("\n--toc\na b\n")) << argv;
    run("3");
    ASSERT_TRUE(pumpUntil([&] { return shownAlert() != nullptr; }));
    EXPECT_EQ(answerAlert(), "This Pandoc can’t export Typst.");
    EXPECT_FALSE(fs::exists(files / "Note.typ"));

    // Without pandoc the missing alert shows before anything is asked.
    exports->pandoc = std::make_shared<Pandoc::Finder>(Pandoc::Finder::Places{});
    run("2");
    ASSERT_TRUE(pumpUntil([&] { return shownAlert() != nullptr; }));
    EXPECT_EQ(answerAlert(), "Pandoc isn’t installed.");
    EXPECT_TRUE(panels.empty());
}

}  // namespace
}  // namespace tovra::test
