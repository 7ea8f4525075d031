// The previewer's web views under a private X server: the diagram page with a fixture library
// and with the real bundle, the locked preview window, and the thumbnail of the real program.
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <optional>

#include "DiagramPage.hpp"
#include "LockedView.hpp"
#include "PreviewProvider.hpp"
#include "PreviewWindow.hpp"
#include "testing/HttpServer.hpp"
#include "testing/MainLoop.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"
#include "testing/XTestInput.hpp"

using namespace tovra::preview;
using tovra::test::TempDir;
using tovra::test::pumpUntil;
namespace fs = std::filesystem;

namespace {

// The page contract in small: each drawing is named after its source, its appearance and the
// type the flag arrived as. "</script>" here must not end the inlined script.
constexpr const char* kLibrary = R"JS(
const closing = "</script>";
globalThis.renderDiagram = async (src, dark) => {
  if (src === 'hang' && !dark) return new Promise(() => {});
  if (src === 'throw-dark' && dark) throw new Error('no dark drawing');
  if (src === 'no-svg') return { error: 'parse error' };
  return { svg: `<svg>${src} ${dark ? 'dark' : 'light'} ${typeof dark}</svg>` };
};
)JS";

// The smallest page that loads a library. The script's name is relative, so mermaid.js has to lie
// in the same folder, where fixtureWeb() writes it.
constexpr const char* kDiagramHtml =
    "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><script src=\"mermaid.js\"></script></body></html>";

// Gives each test its own folder and a way to wait for drawings, while GTK is started once for all
// of them. These tests need a display, and some start the real program as a child that inherits
// this process's environment.
class PreviewViews : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check());
        // Before any script context of the renderer.
        prepareWebViews();
    }

    TempDir dir;
    // The time limit has its own test; elsewhere a busy machine must not end a run for it.
    tovra::test::EnvGuard timeLimit_{"TOVRA_THUMBNAIL_TIME_LIMIT_MS", "600000"};

    // Writes the page and its library into the folder "web". A null library only skips the writing
    // and does not delete an earlier mermaid.js, so within one test the call without a library has
    // to come first.
    fs::path fixtureWeb(const char* library = kLibrary) {
        const fs::path web = dir.mkdir("web");
        dir.write("web/diagram.html", kDiagramHtml);
        if (library) dir.write("web/mermaid.js", library);
        return web;
    }

    // Turns the callback of DiagramPage::render into a plain return value by running the main loop
    // until the answer comes. If none comes, the expectation fails and an empty list is returned.
    static DrawnDiagrams render(std::vector<std::string> sources, const fs::path& web, DiagramLimits limits = {}) {
        std::optional<DrawnDiagrams> drawn;
        DiagramPage::render(std::move(sources), web, [&](DrawnDiagrams d) { drawn = std::move(d); }, limits);
        EXPECT_TRUE(pumpUntil([&] { return drawn.has_value(); }));
        return drawn.value_or(DrawnDiagrams{});
    }
};

// The text expected when both appearances were drawn by kLibrary. The word "boolean" is the type
// the script saw for its second argument; a flag passed as a string or a number would show up here
// as a different word.
std::string both(const std::string& src) {
    return "<div class=\"ql-light\"><svg>" + src + " light boolean</svg></div><div class=\"ql-dark\"><svg>" + src +
           " dark boolean</svg></div>";
}

struct Ran {
    bool succeeded = false;
    std::string err;
};

// The command line is split by shell quoting rules but not handed to a shell, so variables and
// redirections have no effect. `succeeded` is true only for a normal exit with code 0.
Ran runCommand(const std::string& command) {
    gint status = -1;
    gchar* err = nullptr;
    Ran ran;
    EXPECT_TRUE(g_spawn_command_line_sync(command.c_str(), nullptr, &err, &status, nullptr)) << command;
    ran.succeeded = g_spawn_check_wait_status(status, nullptr);
    ran.err = err ? err : "";
    g_free(err);
    return ran;
}

// Keeps a path with spaces in one word when the command line is split. The path itself must not
// contain a single quote.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string thumbnailCommand(const fs::path& note, const fs::path& out) {
    return std::string(TOVRA_PREVIEW_PROGRAM) + " --thumbnail -s 256 " + quoted(note) + " " + quoted(out);
}

}  // namespace

TEST_F(PreviewViews, DrawsEachDiagramLightAndDark) {
    const fs::path web = fixtureWeb();
    // One source for each outcome: both copies, the light one alone, no drawing at all, then both
    // again. The last shows that a failed diagram does not stop those after it, and each result
    // stays at its source's position.
    const DrawnDiagrams drawn = render({"a", "throw-dark", "no-svg", "b"}, web);
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[0], both("a"));
    // Only the light copy: unwrapped.
    EXPECT_EQ(drawn[1], "<svg>throw-dark light boolean</svg>");
    EXPECT_EQ(drawn[2], std::nullopt);
    EXPECT_EQ(drawn[3], both("b"));
    // An empty list must be answered as well: render() waits for the callback and would report a
    // failure without it.
    EXPECT_TRUE(render({}, web).empty());
}

TEST_F(PreviewViews, DrawsAtMostFiftyDiagrams) {
    std::vector<std::string> sources;
    for (int i = 0; i < 60; ++i) sources.push_back("d" + std::to_string(i));
    const DrawnDiagrams drawn = render(sources, fixtureWeb());
    // The limit shortens the work, not the list. Entries 0 to 49 are drawn and 50 to 59 are empty,
    // so that positions still match the sources.
    ASSERT_EQ(drawn.size(), 60u);
    EXPECT_EQ(drawn[49], both("d49"));
    for (std::size_t i = 50; i < 60; ++i) EXPECT_EQ(drawn[i], std::nullopt) << i;
}

TEST_F(PreviewViews, AHangingDrawingEndsTheDrawing) {
    // The first limit is for loading the page, the second for drawing. The light drawing of "hang"
    // never finishes, so the drawing limit ends the run: "a" and "b" are kept, while "c" and "d"
    // are not tried any more although they could be drawn.
    const DrawnDiagrams drawn =
        render({"a", "b", "hang", "c", "d"}, fixtureWeb(), {std::chrono::seconds(10), std::chrono::milliseconds(300)});
    const DrawnDiagrams expected{both("a"), both("b"), std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(drawn, expected);
}

TEST_F(PreviewViews, WithoutThePageEveryDiagramIsMissing) {
    const DrawnDiagrams none{std::nullopt, std::nullopt};
    // This call has to stay before the next one, which writes the library into the same folder.
    EXPECT_EQ(render({"a", "b"}, fixtureWeb(nullptr)), none);
    // A page that has not loaded within its limit.
    EXPECT_EQ(render({"a", "b"}, fixtureWeb(), {std::chrono::milliseconds(1), std::chrono::seconds(5)}), none);
}

TEST_F(PreviewViews, TheRealBundleDrawsBothAppearancesIntoThePage) {
    // Points the settings at an empty folder, since a user's own file could switch diagrams off.
    g_setenv("XDG_CONFIG_HOME", dir.mkdir("config").c_str(), TRUE);
    const fs::path note = dir.write("note.md", "# Plan\n\n```mermaid\ngraph TD\n  A-->B\n```\n\n```mermaid\nsequenceDiagram\n  Alice->>Bob: Hi\n```\n");
    const PreviewProvider provider({TOVRA_BUILD_PAGE_DIR, TOVRA_BUILD_PAGE_DIR});
    std::optional<std::string> page;
    // The provider hands the diagram sources to the first callback and goes on once that one calls
    // `done` with the drawings; the finished page arrives in the second. Both run from the main
    // loop, which is why the test waits for `page`.
    provider.providePreview(
        note,
        [](std::vector<std::string> sources, std::function<void(DrawnDiagrams)> done) {
            DiagramPage::render(std::move(sources), TOVRA_BUILD_PAGE_DIR, std::move(done));
        },
        [&](std::string built) { page = std::move(built); });
    ASSERT_TRUE(pumpUntil([&] { return page.has_value(); }));
    for (const char* kind : {"flowchart", "sequence"}) {
        for (const char* copy : {"<div class=\"ql-light\"><svg", "<div class=\"ql-dark\"><svg"}) {
            std::size_t found = 0;
            // Counts the occurrences by searching again one character after each hit. The note has
            // two diagrams, so each kind of copy must occur twice.
            for (std::size_t at = page->find(copy); at != std::string::npos; at = page->find(copy, at + 1)) ++found;
            EXPECT_EQ(found, 2u) << kind << " " << copy;
        }
    }
    // The value is left open at its end, so a role that merely begins with "flowchart" matches
    // too.
    EXPECT_NE(page->find("aria-roledescription=\"flowchart"), std::string::npos);
    EXPECT_NE(page->find("aria-roledescription=\"sequence\""), std::string::npos);

    // Under a dark colour scheme the style rules show the dark copy and hide the light one.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    GtkWidget* window = gtk_window_new();
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
    gtk_window_present(GTK_WINDOW(window));
    bool loaded = false;
    // Connected before the load is started, so its end cannot be missed. The "+" turns the lambda
    // into the plain function pointer that G_CALLBACK needs, so the flag travels as user data.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                     }),
                     &loaded);
    webkit_web_view_load_html(view, page->c_str(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return loaded; }));
    std::optional<std::string> shown;
    static constexpr std::string_view kQuery =
        "return getComputedStyle(document.querySelector('.ql-dark')).display + ' ' + "
        "getComputedStyle(document.querySelector('.ql-light')).display";
    // The text is run as the body of a function, hence the "return" in it. The answer comes later
    // through the main loop, so `shown` must outlive the call.
    webkit_web_view_call_async_javascript_function(
        view, kQuery.data(), static_cast<gssize>(kQuery.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Gives null when the script failed. An empty text is stored in that case, so the wait
            // below ends and the comparison fails instead of the test running into its time limit.
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            char* text = value ? jsc_value_to_string(value) : nullptr;
            *static_cast<std::optional<std::string>*>(data) = text ? text : "";
            g_free(text);
            if (value) g_object_unref(value);
        },
        &shown);
    ASSERT_TRUE(pumpUntil([&] { return shown.has_value(); }));
    EXPECT_EQ(*shown, "block none");
    gtk_window_destroy(GTK_WINDOW(window));
    // The setting belongs to the whole process, and the tests after this one expect the light
    // appearance.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

TEST_F(PreviewViews, TheWindowRunsNothingFetchesNothingAndGoesNowhere) {
    tovra::test::HttpServer server([](const auto&) { return tovra::test::HttpServer::Response{200, {}, "x"}; });
    const std::string remote = "http://127.0.0.1:" + std::to_string(server.port());
    // Each way out of the page leaves its own trace: a script or an event handler would change the
    // title, the picture would reach the server as a request, and the link covers the whole view
    // so that a click anywhere hits it.
    const std::string page =
        "<!doctype html><html><head><title>kept</title></head><body>"
        "<script>document.title = 'script ran';</script>"
        "<img src=\"data:,x\" onerror=\"document.title = 'handler ran'\">"
        "<img src=\"" + remote + "/picture.png\">"
        "<a href=\"" + remote + "/away\" style=\"position:fixed;inset:0;display:block\">away</a>"
        "</body></html>";

    // Every navigation decision the view is asked for, taken or refused.
    static int decisions = 0;
    // The counter is static because the hook is a plain C function and its lambda captures
    // nothing. Its value would outlast this test run, so it is set again here.
    decisions = 0;
    const guint signal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    // A hook hears the signal from every web view. That is needed because the view is created
    // inside showPreviewWindow and its pointer arrives only after the first navigation has been
    // decided.
    const gulong hook = g_signal_add_emission_hook(
        signal, 0,
        [](GSignalInvocationHint*, guint, const GValue* values, gpointer) -> gboolean {
            // The values are the signal's arguments with the view itself first: the view, the
            // decision, then the kind of decision at index 2.
            if (g_value_get_enum(&values[2]) == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) ++decisions;
            // TRUE keeps the hook in place for the next emission; FALSE would remove it after the
            // first.
            return TRUE;
        },
        nullptr, nullptr);

    WebKitWebView* view = nullptr;
    bool closed = false;
    showPreviewWindow("note", page, [&](bool shown) { closed = shown; }, [&](WebKitWebView* v) { view = v; });
    ASSERT_TRUE(pumpUntil([&] { return view != nullptr; }));
    GtkRoot* window = gtk_widget_get_root(GTK_WIDGET(view));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "note");
    int width = 0;
    int height = 0;
    gtk_window_get_default_size(GTK_WINDOW(window), &width, &height);
    EXPECT_EQ(width, kPreviewWidth);
    // GTK keeps it within the screen.
    EXPECT_GT(height, 0);
    EXPECT_LE(height, kPreviewHeight);
    // The title reaches the view some time after the load, so it has to be waited for. It would be
    // one of the other two texts if a script or the error handler had run.
    ASSERT_TRUE(pumpUntil([&] { return webkit_web_view_get_title(view) != nullptr; }));
    EXPECT_STREQ(webkit_web_view_get_title(view), "kept");

    // A real click on the link: the view is asked, refuses, and stays on its page.
    ASSERT_TRUE(tovra::test::onXServer());
    // A click on a view that is not yet on the screen would go nowhere. The first decision is for
    // the page itself and must be in the count before `before` is taken, or it could be mistaken
    // for the click's.
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(view)) && decisions >= 1; }));
    const int before = decisions;
    ASSERT_TRUE(tovra::test::movePointerTo(GTK_WIDGET(view), GRAPHENE_POINT_INIT(100, 100)));
    tovra::test::clickButton(1);
    ASSERT_TRUE(pumpUntil([&] { return decisions > before; }));
    // That the click was asked about does not show that it was refused. This leaves time for a
    // navigation or a request to become visible before the checks.
    tovra::test::pumpFor(std::chrono::milliseconds(300));
    EXPECT_STREQ(webkit_web_view_get_uri(view), "about:blank");
    EXPECT_STREQ(webkit_web_view_get_title(view), "kept");
    EXPECT_TRUE(server.requests().empty());

    // The hook would otherwise go on counting for the web views of later tests.
    g_signal_remove_emission_hook(signal, hook);
    gtk_window_destroy(GTK_WINDOW(window));
    EXPECT_TRUE(pumpUntil([&] { return closed; }));
}

TEST_F(PreviewViews, AViewThatOutlivesItsWindowReportsNoMoreLoads) {
    WebKitWebView* view = nullptr;
    int loads = 0;
    bool closed = false;
    showPreviewWindow("note", "<html><body>first</body></html>", [&](bool shown) { closed = shown; },
                      [&](WebKitWebView* loaded) {
                          view = loaded;
                          ++loads;
                      });
    ASSERT_TRUE(pumpUntil([&] { return view != nullptr; }));
    // Destroying the window drops its own reference to the view. This one keeps the view alive so
    // that it can load once more.
    g_object_ref(view);
    gtk_window_destroy(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view))));
    ASSERT_TRUE(pumpUntil([&] { return closed; }));

    // Connected after the window's handler, so it hears the load once that one has.
    bool finished = false;
    const gulong watch = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                              if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                                          }),
                                          &finished);
    loadLockedPage(view, "<html><body>second</body></html>");
    ASSERT_TRUE(pumpUntil([&] { return finished; }));
    // The first load was counted while the window existed. The second one finished on the same
    // view, and the window's callback must not have heard of it.
    EXPECT_EQ(loads, 1);
    // The handler writes to `finished`, a local variable, so it is removed before the test ends,
    // and before the reference is given up.
    g_signal_handler_disconnect(view, watch);
    g_object_unref(view);
}

TEST_F(PreviewViews, TheThumbnailIsThePageAtTheAskedSize) {
    g_setenv("XDG_CONFIG_HOME", dir.mkdir("config").c_str(), TRUE);
    const fs::path note = dir.write("note.md", "# Thumbnail\n\nSome dark text on a light page.\n");
    const fs::path out = dir / "out" / "thumb.png";
    fs::create_directories(out.parent_path());
    const Ran ran = runCommand(thumbnailCommand(note, out));
    EXPECT_TRUE(ran.succeeded) << ran.err;
    // Only the picture is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.parent_path()), fs::directory_iterator()), 1);

    cairo_surface_t* picture = cairo_image_surface_create_from_png(out.c_str());
    ASSERT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    const int width = cairo_image_surface_get_width(picture);
    const int height = cairo_image_surface_get_height(picture);
    // The size limits the longer side, and the other follows from the page's shape. It must still
    // exceed 100, so a narrow strip does not pass as a page.
    EXPECT_EQ(std::max(width, height), 256);
    EXPECT_GT(std::min(width, height), 100);
    int dark = 0;
    const unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Cairo's image formats for a PNG like this one use four bytes a pixel, with red,
            // green and blue in the lower 24 bits. Rows are `stride` bytes apart, which may be
            // more than width * 4.
            const auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
            const int sum = ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff);
            // A pixel counts as dark when its three channels average below 96, so their sum is
            // below 288. Black gives 0 and white 765. More than ten such pixels show that text was
            // drawn, which a blank page would not have.
            if (sum < 3 * 96) ++dark;
        }
    }
    cairo_surface_destroy(picture);
    EXPECT_GT(dark, 10);
}

TEST_F(PreviewViews, AThumbnailOverItsTimeLimitLeavesNothingBehind) {
    // Takes precedence over the fixture's long limit until the end of this test, and reaches the
    // program through the inherited environment. One millisecond is over before a page can be
    // drawn.
    tovra::test::EnvGuard limit("TOVRA_THUMBNAIL_TIME_LIMIT_MS", "1");
    const fs::path note = dir.write("note.md", "# Thumbnail\n");
    const fs::path out = dir / "out" / "thumb.png";
    fs::create_directories(out.parent_path());
    const Ran ran = runCommand(thumbnailCommand(note, out));
    EXPECT_FALSE(ran.succeeded);
    EXPECT_NE(ran.err.find("the thumbnail took too long"), std::string::npos) << ran.err;
    // Neither a half-written picture nor a temporary file may remain, since the folder was empty
    // before the run.
    EXPECT_TRUE(fs::is_empty(out.parent_path()));
}

// A session whose accessibility bus never comes up, as on a first run while D-Bus starts it: a
// page with a diagram and a thumbnail come out whole. Waiting on that bus would cost the page
// its diagram (the load's deadline) and the thumbnail its run (the time limit).
TEST_F(PreviewViews, APageAndAThumbnailNeverWaitForTheAccessibilityBus) {
    const fs::path services = dir.mkdir("services");
    // Stands in for the accessibility bus: if asked for, the service starts but never claims its
    // name, so whoever waits for it would be held up until sleep ends or the bus gives up.
    dir.write("services/org.a11y.Bus.service", "[D-BUS Service]\nName=org.a11y.Bus\nExec=/bin/sleep 40\n");
    const fs::path config = dir.write(
        "session.conf",
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:tmpdir=" + dir.path().string() + "</listen>"
        "<servicedir>" + services.string() + "</servicedir>"
        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
        "<allow own=\"*\"/></policy></busconfig>\n");
    g_setenv("XDG_CONFIG_HOME", dir.mkdir("config").c_str(), TRUE);
    const fs::path note = dir.write("flow.md", "# Flow\n\n```mermaid\ngraph TD\n  A-->B\n```\n");
    const fs::path page = dir / "flow.html";
    const fs::path thumbnail = dir / "flow.png";
    // Each command gets a session bus of its own, which knows only the service folder written
    // above and ends together with the command.
    const std::string session = "dbus-run-session --config-file=" + quoted(config) + " -- ";
    for (const std::string& command : {session + TOVRA_PREVIEW_PROGRAM + " " + quoted(note) + " -o " + quoted(page),
                                       session + thumbnailCommand(note, thumbnail)}) {
        SCOPED_TRACE(command);
        const Ran ran = runCommand(command);
        EXPECT_TRUE(ran.succeeded) << ran.err;
        // The bus logs each service it starts.
        EXPECT_EQ(ran.err.find("Activating service name='org.a11y.Bus'"), std::string::npos) << ran.err;
    }
    // A drawn light copy shows that the diagram made it into the page. Exit code 0 would not,
    // because a page with an undrawn diagram counts as success as well.
    EXPECT_NE(tovra::test::fileText(page).find("class=\"ql-light\""), std::string::npos);
    cairo_surface_t* picture = cairo_image_surface_create_from_png(thumbnail.c_str());
    EXPECT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(picture);
}
