// The "app:" scheme as a real web view receives it: each address is loaded and the response
// WebKit builds from the handler's answer is read before anything is shown.
#include <sys/stat.h>

#include <memory>

#include "web/SchemeHandler.hpp"
#include "web/WebLimits.hpp"
#include "web/tests/WebTestSupport.hpp"

namespace tovra::test {
namespace {

// Loads app: addresses in a web view whose context has a SchemeHandler over a temporary folder,
// and checks the status, MIME type and length of each response. The fixture writes the files and
// connects a decide-policy callback that copies a response into the shared seen_ and then drops
// the load. load() clears seen_, starts a load and turns the main loop until the callback sets
// done. The tests of the body and of page data call the handler directly or build a second context
// and view in which the page really runs.
struct Seen {
    bool done = false;
    unsigned status = 0;
    std::string mime;
    guint64 length = 0;
};

class WebSchemeTest : public ::testing::Test {
protected:
    // Small enough to test the boundary with real files: exact.png has 1000 bytes and is served,
    // over.png has 1001 and is refused.
    static constexpr std::uint64_t kImageLimit = 1000;

    void SetUp() override {
        ensureGtk();
        index_ = "<!doctype html><p>the editor</p>";
        web_ = dir_.path() / "web";
        dir_.write("web/index.html", index_);
        dir_.write("web/app.js", "let a = 1;");
        dir_.write("web/style.css", "p {}");
        dir_.write("web/font.woff2", "wOF2");
        dir_.write("web/map.json", "{}");
        dir_.write("web/editor.js.map", "{}");
        dir_.write("web/icon.svg", "<svg/>");
        dir_.write("web/data.bin", "01");
        dir_.write("web/PAGE.HTML", "<p>shouting</p>");
        dir_.write("web/sub/inner.html", "<p>inner</p>");
        // Lies beside the web folder, so an address that climbs out of it would find a real file.
        // A 404 for it therefore shows a refusal and not just a missing file.
        dir_.write("secret.html", "<p>outside the web folder</p>");
        dir_.write("img/pic.png", std::string(10, 'p'));
        dir_.write("img/PHOTO.JPG", std::string(10, 'j'));
        dir_.write("img/with space.png", std::string(10, 's'));
        dir_.write("img/notes.txt", "not an image");
        dir_.write("img/exact.png", std::string(kImageLimit, 'e'));
        dir_.write("img/over.png", std::string(kImageLimit + 1, 'o'));

        context_ = webkit_web_context_new();
        // The fixture keeps no pointer to the handler, so whatever keeps it alive for the later
        // loads has to come from registerOn().
        std::make_shared<SchemeHandler>(web_, kImageLimit)->registerOn(context_);
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, nullptr));
        // A new widget starts with a floating reference. The view never gets a parent that would
        // take it, so the fixture does, and TearDown() gives it back.
        g_object_ref_sink(view_);
        g_signal_connect(view_, "decide-policy",
                         G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                        gpointer data) -> gboolean {
                             // FALSE leaves navigation decisions to WebKit's default, which lets
                             // the load go on until there is a response to look at.
                             if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
                             auto& seen = *static_cast<Seen*>(data);
                             WebKitURIResponse* response =
                                 webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
                             seen.status = webkit_uri_response_get_status_code(response);
                             const char* mime = webkit_uri_response_get_mime_type(response);
                             // WebKit may have no MIME type to give, and a std::string must not be
                             // assigned from null.
                             seen.mime = mime ? mime : "";
                             seen.length = webkit_uri_response_get_content_length(response);
                             seen.done = true;
                             // The headers are all that is needed. Ignoring the response ends the
                             // load here, and TRUE tells WebKit that the decision has been made.
                             webkit_policy_decision_ignore(decision);
                             return TRUE;
                         }),
                         &seen_);
    }

    void TearDown() override {
        g_object_unref(view_);
        g_object_unref(context_);
        // Turns the main loop a little longer, so that work still queued by the released view and
        // context runs before the next test.
        pumpFor(500ms);
    }

    Seen load(const std::string& uri) {
        // Cleared in place, because the callback holds the address of seen_. Without the reset,
        // done would still be true from the previous load and the wait would end at once.
        seen_ = {};
        webkit_web_view_load_uri(view_, uri.c_str());
        // A timeout fails the test but does not stop it: the cleared Seen comes back with status
        // 0, which matches no case.
        EXPECT_TRUE(pumpUntil([&] { return seen_.done; })) << "no response for " << uri;
        return seen_;
    }

    // `name` goes into the address as it stands, so a caller has to escape it first: the file
    // "with space.png" is asked for as "with%20space.png".
    std::string image(const std::string& name) const { return "app://file" + (dir_.path() / "img").string() + "/" + name; }

    TempDir dir_;
    std::filesystem::path web_;
    std::string index_;
    WebKitWebContext* context_ = nullptr;
    WebKitWebView* view_ = nullptr;
    Seen seen_;
};

TEST_F(WebSchemeTest, AnswersEditorFilesAndImagesByTheTable) {
    struct Case {
        const char* name;
        std::string uri;
        unsigned status;
        std::string mime;
        guint64 length;
    };
    // Lengths are the byte counts of what SetUp() wrote: "let a = 1;" is 10. The slash after .. is
    // written %2F because a plain "../" would be resolved while the address is parsed and never
    // reach the handler. Capitals count differently on the two sides: PAGE.HTML falls back to
    // application/octet-stream, while PHOTO.JPG is still image/jpeg.
    const Case cases[] = {
        {"root is index.html", "app://editor/", 200, "text/html", index_.size()},
        {"script", "app://editor/app.js", 200, "text/javascript", 10},
        {"any other host serves the web folder", "app://elsewhere/style.css", 200, "text/css", 4},
        {"font", "app://editor/font.woff2", 200, "font/woff2", 4},
        {"nested file", "app://editor/sub/inner.html", 200, "text/html", 12},
        {"JSON", "app://editor/map.json", 200, "application/json", 2},
        {"source map", "app://editor/editor.js.map", 200, "application/json", 2},
        {"SVG", "app://editor/icon.svg", 200, "image/svg+xml", 6},
        {"extension not in the table", "app://editor/data.bin", 200, "application/octet-stream", 2},
        {"capitals in the extension", "app://editor/PAGE.HTML", 200, "application/octet-stream", 15},
        {"escaped .. leaves the folder", "app://editor/..%2Fsecret.html", 404, "", 0},
        {"escaped .. from a subfolder", "app://editor/sub/..%2F..%2Fsecret.html", 404, "", 0},
        {"the web folder itself", "app://editor/sub/..%2F", 404, "", 0},
        {"missing editor file", "app://editor/missing.html", 404, "", 0},
        {"image with its MIME type", image("pic.png"), 200, "image/png", 10},
        {"image extension in capitals", image("PHOTO.JPG"), 200, "image/jpeg", 10},
        {"escaped blank in an image path", image("with%20space.png"), 200, "image/png", 10},
        {"not an image", image("notes.txt"), 404, "", 0},
        {"image of exactly the limit", image("exact.png"), 200, "image/png", kImageLimit},
        {"image one byte over the limit", image("over.png"), 404, "", 0},
        {"missing image", image("gone.png"), 404, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Seen seen = load(c.uri);
        EXPECT_EQ(seen.status, c.status);
        // For a refusal only the status and the length of 0 are compared; the empty MIME type in
        // the table is a filler.
        if (c.status == 200) {
            EXPECT_EQ(seen.mime, c.mime);
        }
        EXPECT_EQ(seen.length, c.length);
    }
}

TEST_F(WebSchemeTest, ServesTheWholeFileAsItsBody) {
    // respond() needs neither a context nor a view, so the body, which the fixture's callback
    // never reads, can be compared here.
    const SchemeHandler handler(web_, kImageLimit);
    const auto answer = handler.respond("app://editor/");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, index_);
    const auto refused = handler.respond("app://editor/missing.html");
    EXPECT_EQ(refused.status, 404);
    EXPECT_TRUE(refused.contentType.empty());
    EXPECT_TRUE(refused.body.empty());
}

TEST_F(WebSchemeTest, TheEditorPageCarriesWhatItsViewIsGivenWholeAndNoOtherFileDoes) {
    dir_.write("web/index.html", "<!doctype html><meta charset=\"utf-8\"><body><p>the editor</p><script src=\"app.js\"></script></body>");
    // Runs after the data block has been parsed, so once window.ran is true the block can be read.
    dir_.write("web/app.js", "window.ran = true;");
    // Text that would end the block, open a comment or a script, were it copied as it is.
    const json data{{"text", "</script><script src=\"app.js\"></script><!-- <script> é \u2028"}, {"n", 1}};
    WebKitWebView* asked = nullptr;
    int asks = 0;
    auto handler = std::make_shared<SchemeHandler>(web_, kImageLimit);
    // The callback refers to locals of this test, so no editor page may be asked for through this
    // handler after the test returns.
    handler->setPageData([&](WebKitWebView* view) {
        asked = view;
        ++asks;
        return SchemeHandler::Served{data.dump(), {}};
    });
    // A context and view of their own, because the fixture's view drops each response before a
    // page could run.
    WebKitWebContext* context = webkit_web_context_new();
    handler->registerOn(context);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    g_object_ref_sink(view);
    webkit_web_view_load_uri(view, kEditorPageUri);
    // The first tries may run before the page has loaded, so the question is repeated until its
    // script has answered. The rest reads that page, hence ASSERT.
    ASSERT_TRUE(pumpUntil([&] { return runScript(view, "return window.ran === true;").value == json(true); }));
    const auto read = runScript(view, "return {data: JSON.parse(document.getElementById('attachment').textContent), "
                                      "scripts: document.scripts.length};");
    EXPECT_EQ(asked, view);
    EXPECT_EQ(asks, 1);
    ASSERT_TRUE(read.value);
    // Equal after JSON.parse means that the escaping in the block is undone by the parser and no
    // character is lost.
    EXPECT_EQ((*read.value)["data"], data);
    EXPECT_EQ((*read.value)["scripts"], 2) << "the block and the page's own script, nothing more";

    // Another address of the same file, and any other file, are served as they are.
    for (const char* uri : {"app://editor/", "app://editor/app.js"}) {
        SCOPED_TRACE(uri);
        EXPECT_EQ(handler->respondTo(uri, view).body, handler->respond(uri).body);
    }
    // Still 1: neither address made the handler ask for page data again.
    EXPECT_EQ(asks, 1);
    g_object_unref(view);
    g_object_unref(context);
}

TEST_F(WebSchemeTest, PageDataGoesBeforeThePagesFirstScript) {
    const std::string block = "<script type=\"application/json\" id=\"attachment\">{\"a\":\"\\u003c/p>\"}</script>\n";
    // The three places in order of preference: before the first script, even if more follow;
    // without a script, before </body>; without either, at the end.
    const std::pair<std::string, std::string> cases[] = {
        {"<head><script src=a.js></script></head><body><script src=b.js></script>",
         "<head>" + block + "<script src=a.js></script></head><body><script src=b.js></script>"},
        {"<body><p>x</p></body>", "<body><p>x</p>" + block + "</body>"},
        {"<p>x</p>", "<p>x</p>" + block},
    };
    for (const auto& [html, expected] : cases) {
        SCOPED_TRACE(html);
        EXPECT_EQ(SchemeHandler::withPageData(html, R"({"a":"</p>"})"), expected);
    }
}

TEST_F(WebSchemeTest, TheFirstScreenGoesInsideTheEmptyEditorElementOnly) {
    const std::string screen = "<div class=\"cm-editor\">x</div>";
    const std::pair<std::string, std::string> cases[] = {
        {"<body><div id=\"editor\"></div></body>", "<body><div id=\"editor\">" + screen + "</div></body>"},
        // An editor element that holds something already, or none at all: the page as it is.
        {"<body><div id=\"editor\"><p>y</p></div></body>", "<body><div id=\"editor\"><p>y</p></div></body>"},
        {"<body></body>", "<body></body>"},
    };
    for (const auto& [html, expected] : cases) {
        SCOPED_TRACE(html);
        EXPECT_EQ(SchemeHandler::withFirstScreen(html, screen), expected);
    }
}

TEST_F(WebSchemeTest, RefusesFilesThatAreNotRegular) {
    // A FIFO named like an image would block a plain read forever.
    const auto fifo = dir_.path() / "img" / "pipe.png";
    // ASSERT, because without the FIFO the 404 below would only report a missing file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(load(image("pipe.png")).status, 404u);
    // An empty name leaves the address of the img folder itself, which exists but is a directory.
    EXPECT_EQ(load(image("")).status, 404u);
}

}  // namespace
}  // namespace tovra::test
