// LinkPreviewTest.cpp - link previews through real windows: which links preview and how, the
// web page's popover on a session of its own that a manual scheduler stops, and Open handing
// the address to the desktop.
#include <gtkmm.h>
#include <webkit/webkit.h>

#include "editor/PreviewControl.hpp"
#include "editor/PreviewPanel.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "links/FormsFeature.hpp"
#include "links/LinkPreview.hpp"
#include "platform/ScratchFolder.hpp"
#include "testing/HttpServer.hpp"
#include "testing/PngPicture.hpp"
#include "testing/TestEnv.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;

// The desktop's handler of web addresses records the address it was given. Set before GTK or
// GIO read where the desktop's applications are.
const TempDir& desktop() {
    // A function-local static is built at the first call, so the folder is ready when the
    // initializer of kStubBrowser asks for it before main. Later calls give the same folder, which
    // is how a test finds opened.txt.
    static const TempDir dir;
    return dir;
}
// Initializing this constant is what runs the lambda, during static initialization and so ahead of
// main. Its value is not read anywhere, hence maybe_unused.
[[maybe_unused]] const bool kStubBrowser = [] {
    const auto& home = desktop();
    // In an Exec line %% stands for one percent sign, so the shell runs printf %s "$1". The word
    // sh after the script becomes $0 and the address put in for %u becomes $1. printf adds no
    // newline, so the file's text can be compared with the address as it is.
    home.write("data/applications/stub-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Stub Browser\nMimeType=x-scheme-handler/http;\n"
               "Exec=/bin/sh -c 'printf %%s \"$1\" > " + (home / "opened.txt").string() + "' sh %u\n");
    home.write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=stub-browser.desktop\n");
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    return true;
}();

// Adds to the forms feature what a link preview needs: one panel for file previews, shared through
// the services, and a scratch folder inside the test's own files.
class LinkPreviewTest : public FeatureTest<makeForms> {
protected:
    void SetUp() override {
        // The panel and the scratch folder go into the services here, before a test opens its
        // first window through window().
        FeatureTest::SetUp();
        services->previewPanel = panel;
        services->scratch = ScratchFolder::openAt(files / "scratch");
    }
    void TearDown() override { panel->close(); }

    // The fixture keeps a reference to the document, because the caller gets the controller alone
    // and the document has to last as long as the test uses its window.
    std::shared_ptr<EditorController> window(const std::string& name, const std::string& text) {
        documents.push_back(open(name, text));
        return shown(documents.back());
    }
    // Answers whether the link was taken for a preview. For a web page, true comes before the
    // popover is on screen, so tests go on with shownPreview(). The rectangle is just some place
    // in the window for the popover to point at.
    bool preview(EditorController& controller, const std::string& href) {
        return feature<FormsFeature>(controller)->previewLink(href, ViewRect{20, 20, 40, 16});
    }
    // Polls the main loop until the preview slot holds a LinkPreview that is mapped. Another kind
    // of popover gives null from the cast and counts as not there yet. After a timeout the last
    // value seen is returned, which may be null.
    LinkPreview* shownPreview(EditorController& controller) {
        LinkPreview* preview = nullptr;
        EXPECT_TRUE(pumpUntil([&] {
            preview = dynamic_cast<LinkPreview*>(controller.popover(PopoverSlot::preview));
            return preview && preview->get_mapped();
        })) << "no preview showed";
        return preview;
    }

    std::shared_ptr<PreviewPanel> panel = std::make_shared<PreviewPanel>();
    std::vector<std::shared_ptr<MarkdownDocument>> documents;
};

// The cases share one window and run in order. The web page comes last, so its popover is still up
// when its address is checked after the loop.
TEST_F(LinkPreviewTest, PreviewsWebPagesAndExistingFilesOnly) {
    HttpServer server([](const HttpServer::Request&) { return HttpServer::Response{.body = "<p>page</p>"}; });
    files.write("notes/note.md", "# Note\n");
    files.write("notes/photo.png", pngPicture(4, 4));
    files.mkdir("notes/folder");
    const auto controller = window("notes/a.md", "text\n");
    // The field file is the expected path in the panel. It stays empty both for links that do not
    // preview and for the web page, which previews in a popover and must leave the panel hidden.
    struct Case {
        const char* name;
        std::string href;
        bool previewed;
        std::optional<fs::path> file;  // shown in the panel
    } cases[] = {
        {"an anchor in the document", "#x", false},
        {"a mail address", "mailto:someone@example.org", false},
        {"another scheme", "ftp://example.org/x", false},
        {"a note named without its extension", "note", true, files / "notes/note.md"},
        {"an image", "photo.png", true, files / "notes/photo.png"},
        {"a missing file", "gone.png", false},
        {"a folder", "folder", false},
        {"a folder as a file address", "file://" + (files / "notes/folder").string(), false},
        {"a web page", server.url("/page"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& control = controller->previewControl();
        // Without this a case would see the panel of the one before it: "gone.png" follows
        // "photo.png" and would find the photo still showing.
        control.closePanel();
        EXPECT_EQ(preview(*controller, c.href), c.previewed);
        EXPECT_EQ(control.previewPath(), c.file);
        EXPECT_EQ(panel->visible(), c.file.has_value());
    }
    EXPECT_EQ(shownPreview(*controller)->address(), server.url("/page"));
    EXPECT_EQ(controller->previewControl().previewAsked(), 0u) << "link previews raise no count";
}

TEST_F(LinkPreviewTest, ASecondPreviewReplacesTheFirstAndOpenFollowsTheLink) {
    HttpServer server([](const HttpServer::Request&) { return HttpServer::Response{.body = "<p>page</p>"}; });
    const auto controller = window("notes/a.md", "text\n");
    ASSERT_TRUE(preview(*controller, server.url("/one")));
    LinkPreview* first = shownPreview(*controller);
    ASSERT_TRUE(first);
    // The watch has to be set while the first preview is alive. After the second one is asked for,
    // the first pointer is compared but no longer followed.
    const FinalizeWatch firstGone(first->webView());
    ASSERT_TRUE(preview(*controller, server.url("/two")));
    LinkPreview* second = shownPreview(*controller);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(pumpUntil([&] { return firstGone.finalized(); })) << "the first page stayed";

    // Open, as its button: the popover closes and the desktop gets the address.
    const FinalizeWatch secondGone(second->webView());
    // Open is found by position: the last child of the popover's content is the bar, and the bar's
    // last child is the button. If that layout changes, the cast gives null and the assertion
    // below stops the test.
    auto* bar = second->get_child()->get_last_child();
    auto* open = dynamic_cast<Gtk::Button*>(bar->get_last_child());
    ASSERT_TRUE(open);
    g_signal_emit_by_name(open->gobj(), "clicked");
    // The stub browser runs as a process of its own, so the file appears some time after the
    // click. Polling for the whole address also passes over a file that is still empty.
    EXPECT_TRUE(pumpUntil([&] { return fileText(desktop() / "opened.txt") == server.url("/two"); }))
        << fileText(desktop() / "opened.txt");
    EXPECT_TRUE(pumpUntil([&] { return secondGone.finalized(); })) << "the page stayed after Open";
    EXPECT_EQ(controller->popover(PopoverSlot::preview), nullptr);
}

// The first page sets a cookie and holds an image, so loading it makes two requests: the one for
// the image shows whether the session keeps cookies at all. Only then does a missing cookie in the
// next preview mean something.
TEST_F(LinkPreviewTest, EachPreviewHasASessionOfItsOwn) {
    HttpServer server([](const HttpServer::Request& request) {
        if (request.target == "/first")
            return HttpServer::Response{.headers = {{"Set-Cookie", "visit=1; Path=/"}, {"Content-Type", "text/html"}},
                                        .body = "<img src='/pixel.png'>"};
        if (request.target == "/pixel.png")
            return HttpServer::Response{.headers = {{"Content-Type", "image/png"}}, .body = pngPicture(1, 1)};
        return HttpServer::Response{.headers = {{"Content-Type", "text/html"}}, .body = "<p>second</p>"};
    });
    const auto controller = window("notes/a.md", "text\n");
    // Gives a copy of the first recorded request for the target, or nothing while none has come,
    // so it can serve both as a polling condition and for reading headers.
    const auto requestFor = [&](const std::string& target) -> std::optional<HttpServer::Request> {
        for (const auto& request : server.requests())
            if (request.target == target) return request;
        return std::nullopt;
    };
    ASSERT_TRUE(preview(*controller, server.url("/first")));
    // Within one preview the page's cookie is kept.
    ASSERT_TRUE(pumpUntil([&] { return requestFor("/pixel.png").has_value(); }));
    EXPECT_EQ(requestFor("/pixel.png")->header("Cookie"), "visit=1");
    ASSERT_TRUE(preview(*controller, server.url("/second")));
    ASSERT_TRUE(pumpUntil([&] { return requestFor("/second").has_value(); }));
    // Path=/ covers /second on the same server, so a session shared by both previews would have
    // sent visit=1 here.
    EXPECT_EQ(requestFor("/second")->header("Cookie"), "") << "the cookie outlived its preview";
}

TEST_F(LinkPreviewTest, LoadingStopsAfterSixtySeconds) {
    // The head and part of the body, then silence: the page never finishes by itself.
    HttpServer server([](const HttpServer::Request&) {
        // Seven bytes of body are sent against an announced 100000, and the stall keeps the rest
        // from coming, so only the time limit can end this load.
        return HttpServer::Response{.headers = {{"Content-Type", "text/html"}}, .body = "<p>slow",
                                    .announcedLength = 100000, .stall = true};
    });
    const auto controller = window("notes/a.md", "text\n");
    ASSERT_TRUE(preview(*controller, server.url("/slow")));
    LinkPreview* shown = shownPreview(*controller);
    ASSERT_TRUE(shown);
    // The clock is moved only after the server has the request, so that the load is known to be
    // under way.
    ASSERT_TRUE(pumpUntil([&] { return server.requestCount() > 0; }));
    // The manual scheduler goes to 59 seconds, then the loop runs for a short real time so that a
    // stop that came too early would show. One more second reaches the limit of 60.
    scheduler.advance(std::chrono::seconds(59));
    pumpFor(100ms);
    EXPECT_TRUE(webkit_web_view_is_loading(shown->webView()));
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_TRUE(pumpUntil([&] { return !webkit_web_view_is_loading(shown->webView()); }));
}

}  // namespace
}  // namespace tovra::test
