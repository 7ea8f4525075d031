// PageFixture.hpp - the built editor page in real WebKitGTK views, each shown in a window and
// owned by a small stand-in for the editor window: a view of one real MarkdownDocument, whose
// mirror is the truth, that routes the page's text messages the way the editor window does.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TovraCore/RopeMirror.hpp"
#include "document/EditorView.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/Clock.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "web/BridgeCaller.hpp"
#include "web/BridgeHandler.hpp"
#include "web/DiagramHost.hpp"
#include "web/DocumentMessages.hpp"
#include "web/DocumentSync.hpp"
#include "web/PageKind.hpp"
#include "web/PageKinds.hpp"
#include "web/WebPool.hpp"
#include "web/tests/WebTestSupport.hpp"

namespace tovra::test {

/// One document; the windows that show it are its views.
class SharedDocument {
public:
    explicit SharedDocument(std::string_view text)
        : doc(MarkdownDocument::create({queue, scheduler, clock, ids})) {
        doc->resyncFrom(nullptr, PageText{0, std::string(text)});
    }

    std::string text() const { return doc->mirror()->text(); }
    std::uint64_t revision() const { return doc->mirror()->revision(); }

    MainQueue queue;
    GLibScheduler scheduler;
    SystemClock clock;
    DocumentIds ids;
    std::shared_ptr<MarkdownDocument> doc;
};

/// The editor window as far as the page's document messages go: a view of the document that
/// answers doc.changes, doc.resync and doc.hash through DocumentSync, as the window does, and
/// takes the other views' change sets and the pulls of the whole text to its page.
class MirrorWindow : public WebViewOwner, public EditorView, public std::enable_shared_from_this<MirrorWindow> {
public:
    MirrorWindow(SharedDocument& shared, std::shared_ptr<EditorWebView> view) : shared(shared), view(std::move(view)) {
        static std::int64_t views = 0;
        viewId = ++views;
    }

    static std::shared_ptr<MirrorWindow> open(SharedDocument& shared, const std::shared_ptr<EditorWebView>& view) {
        auto window = std::make_shared<MirrorWindow>(shared, view);
        view->setController(window);
        shared.doc->addWindowController(window);
        return window;
    }

    const EditorWebView* installedWeb() const override { return view.get(); }
    std::optional<std::int64_t> documentId() const override { return shared.doc->docId(); }
    std::int64_t generation() const override { return gen; }
    void webContentDied(EditorWebView&) override {}

    /// Makes every page kind the web host does not answer itself come to the window its view
    /// belongs to.
    static void hearAll(BridgeHandler& bridge) {
        for (const auto kind : PageKinds::fromPage()) {
            if (bridge.handles(kind)) continue;
            bridge.registerKind(kind, BridgeHandler::Attachment::required, [](const BridgeMessage& message) {
                static_cast<MirrorWindow&>(*message.controller).handle(message);
            });
        }
    }

    void handle(const BridgeMessage& message) {
        heard.push_back({message.kind, message.payload});
        json answer = json::object();
        auto& doc = *shared.doc;
        if (message.kind == PageKind::docChanges) {
            answer = DocumentSync::changes(doc, message.payload, this);
        } else if (message.kind == PageKind::docHash) {
            answer = DocumentSync::hash(doc, message.payload, {doc.mirror()->revision(), doc.mirror()->hash()});
        } else if (message.kind == PageKind::docResync) {
            answer = DocumentSync::resync(doc, message.payload, this);
        } else if (const auto canned = answers.find(message.kind); canned != answers.end()) {
            answer = canned->second;
        }
        if (holdChanges && message.kind == PageKind::docChanges) {
            held.push_back([reply = message.reply, answer] { reply(answer); });
        } else {
            message.reply(answer);
        }
    }

    /// The kinds the page sent, in order.
    std::vector<std::string> kinds() const {
        std::vector<std::string> out;
        for (const auto& [kind, payload] : heard) out.push_back(kind);
        return out;
    }
    std::size_t count(std::string_view kind) const {
        std::size_t n = 0;
        for (const auto& [k, payload] : heard) n += k == kind;
        return n;
    }
    /// The payload of the last message of `kind`, or null.
    json last(std::string_view kind) const {
        for (auto it = heard.rbegin(); it != heard.rend(); ++it)
            if (it->first == kind) return it->second;
        return nullptr;
    }

    void release() {
        for (auto& answer : std::exchange(held, {})) answer();
    }

    BridgeTarget target() const { return {shared.doc->docId(), viewId, gen, view}; }

    /// Sends a request and turns the main loop until it is answered.
    BridgeResult send(const std::string& kind, json payload) {
        std::optional<BridgeResult> outcome;
        caller.call(target(), kind, std::move(payload), [&](BridgeResult r) { outcome = std::move(r); });
        EXPECT_TRUE(pumpUntil([&] { return outcome.has_value(); })) << kind << " never answered";
        return outcome.value_or(BridgeResult::success(nullptr));
    }

    /// The answer to a request, as a copy that reads missing keys as null; {} after a failure.
    json ask(const std::string& kind, json payload) {
        const auto result = send(kind, std::move(payload));
        EXPECT_TRUE(result.ok()) << kind << ": " << (result.ok() ? "" : result.error().message);
        return result.ok() ? result.value() : json::object();
    }

    /// Attaches the document's text and revision; `extra` adds or replaces payload keys.
    json attach(json extra = json::object()) {
        ++gen;
        json payload{{"revision", shared.revision()},
                     {"text", shared.text()},
                     {"selection", {{"anchor", 0}, {"head", 0}}},
                     {"scrollTop", 0},
                     {"mode", "source"},
                     {"readOnly", false},
                     {"settings", json::object()},
                     {"userThemes", json::object()},
                     {"baseDir", ""},
                     {"name", ""},
                     {"home", ""},
                     {"strings", json::object()},
                     {"language", "en"}};
        payload.update(extra);
        const auto result = send("attach", payload);
        pageAttached = result.ok();
        EXPECT_TRUE(pageAttached) << result.error().message;
        return result.ok() ? result.value() : json();
    }

    /// Runs `body` in the page and returns its value; a long script may be given more time.
    json js(const std::string& body, const std::vector<std::pair<std::string, std::string>>& arguments = {},
            std::chrono::milliseconds limit = kEventLimit) {
        const auto outcome = runScript(view->webView(), body, arguments, limit);
        EXPECT_TRUE(outcome.error.empty()) << outcome.error << "\nin: " << body;
        return outcome.value.value_or(json());
    }

    /// The page's text as the mirror would hold it.
    std::string pageText() { return js("return tovra.view.state.doc.toString().toWellFormed();").get<std::string>(); }

    /// Puts the selection on [anchor, head] and types `text` there through WebKit's
    /// "InsertText" editing command, as the platform's text input does.
    void type(int anchor, int head, const std::string& text) {
        js("tovra.view.focus(); tovra.view.dispatch({selection: {anchor: +a, head: +h}});",
           {{"a", std::to_string(anchor)}, {"h", std::to_string(head)}});
        webkit_web_view_execute_editing_command_with_argument(view->webView(), "InsertText", text.c_str());
    }
    /// Types at the end of the text.
    void typeAtEnd(const std::string& text) {
        const int end = js("return tovra.view.state.doc.length;").get<int>();
        type(end, end, text);
    }

    /// Runs one of the page's commands.
    void execute(const std::string& id) { send("cmd.execute", {{"commandId", id}}); }

    /// Waits until the page and the mirror hold the same text and the page has nothing held.
    bool settled() {
        return pumpUntil([&] {
            send("flush", {{"reason", "save"}});
            return pageText() == shared.text();
        });
    }

    // EditorView.

    bool attached() const override { return pageAttached; }

    void flush(const std::string& reason, std::function<void(FlushAnswer)> done) override {
        // Answered on a later turn, as the window does.
        const auto* queue = &shared.queue;
        caller.call(target(), "flush", {{"reason", reason}}, [queue, done = std::move(done)](BridgeResult result) {
            auto answer = result.ok() ? readFlushAnswer(result.value()) : FlushAnswer::failure(result.error().message);
            queue->post([done, answer = std::move(answer)] { done(answer); });
        });
    }

    void setReadOnly(bool readOnly) override {
        if (pageAttached) caller.call(target(), "doc.readOnly", {{"readOnly", readOnly}}, [](BridgeResult) {});
    }

    void remote(const PageDelta& delta, std::function<void()> stalePull) override {
        if (deaf) return;
        json changes = json::array();
        for (const auto& change : delta.changes) changes.push_back({change.from, change.to, change.insert});
        json payload{{"baseRevision", delta.baseRevision}, {"revision", delta.revision}, {"changes", std::move(changes)}};
        const auto weak = weak_from_this();
        caller.call(target(), "doc.remote", payload, [weak, stalePull = std::move(stalePull)](BridgeResult result) {
            const auto self = weak.lock();
            if (!self || !result.ok() || !result.value().is_object() || result.value().value("stale", false) != true) return;
            ++self->stale;
            stalePull();
        });
    }

    void pull(std::uint64_t revision, const std::string& text, bool reset) override {
        caller.call(target(), "doc.pull", {{"revision", revision}, {"pull", text}, {"reset", reset}}, [](BridgeResult) {});
    }

    SharedDocument& shared;
    std::shared_ptr<EditorWebView> view;
    BridgeCaller caller;
    std::int64_t viewId = 0;
    std::int64_t gen = 0;
    bool pageAttached = false;
    std::map<std::string, json> answers;  // replies to other kinds than {}
    bool holdChanges = false;  // keep the answers to doc.changes until release()
    bool deaf = false;         // drop the change sets relayed to this view
    int stale = 0;             // relayed change sets this view refused as stale
    std::vector<std::pair<std::string, json>> heard;
    std::vector<std::function<void()>> held;
};

/// Tests of the page in shown views. Every view records the page's policy violations from its
/// first script on; a test that caused one fails.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGtk();
        WebPool::Config config;
        // The built diagram page draws; it is loaded only when a page first asks.
        config.renderDiagram = [this](DiagramJob job) { diagrams->enqueue(std::move(job)); };
        pool = WebPool::create(std::move(config));
        diagrams = DiagramHost::create({.context = pool->context(), .limits = {}, .scheduler = nullptr});
        MirrorWindow::hearAll(*pool->bridge());
    }

    void TearDown() override {
        for (const auto& view : views) {
            const auto found = runScript(view->webView(), "return window.tovraViolations ?? null;");
            ASSERT_TRUE(found.value && found.value->is_array()) << "the violation recorder did not run";
            EXPECT_EQ(*found.value, json::array()) << "content security policy violations";
        }
        for (GtkWidget* window : windows) gtk_window_destroy(GTK_WINDOW(window));
        views.clear();
    }

    /// A new view of the editor page, shown in a window of `width` by `height`, ready.
    std::shared_ptr<EditorWebView> openView(int width = 900, int height = 700) {
        auto view = pool->make();
        WebKitUserScript* recorder = webkit_user_script_new(
            "window.tovraViolations = [];"
            "document.addEventListener('securitypolicyviolation',"
            "  (e) => window.tovraViolations.push(e.violatedDirective + ' ' + e.blockedURI));",
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view->webView()), recorder);
        webkit_user_script_unref(recorder);
        GtkWidget* window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        gtk_window_set_child(GTK_WINDOW(window), view->widget());
        gtk_window_present(GTK_WINDOW(window));
        windows.push_back(window);
        views.push_back(view);
        EXPECT_TRUE(pumpUntil([&] { return view->ready(); }));
        return view;
    }

    std::shared_ptr<WebPool> pool;
    std::shared_ptr<DiagramHost> diagrams;
    std::vector<std::shared_ptr<EditorWebView>> views;
    std::vector<GtkWidget*> windows;
};

/// Writes a PNG of one colour (0xRRGGBBAA).
inline void writePicture(const std::filesystem::path& path, int width, int height, std::uint32_t rgba) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, rgba);
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixbuf);
}

/// The pixels a view shows, as RGBA rows.
struct Snapshot {
    int width = 0;
    int height = 0;
    std::vector<guchar> pixels;

    /// The different colours inside a rectangle of the view (view units, clamped).
    std::size_t coloursIn(int x, int y, int w, int h) const {
        std::set<std::uint32_t> colours;
        for (int row = std::max(0, y); row < std::min(height, y + h); ++row)
            for (int col = std::max(0, x); col < std::min(width, x + w); ++col) {
                const auto* p = &pixels[(static_cast<std::size_t>(row) * width + col) * 4];
                colours.insert(p[0] | p[1] << 8 | p[2] << 16);
            }
        return colours.size();
    }
};

inline Snapshot snapshot(WebKitWebView* view) {
    struct Shot {
        bool done = false;
        GdkTexture* texture = nullptr;
    } shot;
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto& s = *static_cast<Shot*>(data);
            s.texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            s.done = true;
        },
        &shot);
    Snapshot out;
    if (!pumpUntil([&] { return shot.done; }) || !shot.texture) return out;
    out.width = gdk_texture_get_width(shot.texture);
    out.height = gdk_texture_get_height(shot.texture);
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    gdk_texture_download(shot.texture, out.pixels.data(), static_cast<gsize>(out.width) * 4);
    if (const char* keep = g_getenv("TOVRA_PAGE_SNAPSHOT")) gdk_texture_save_to_png(shot.texture, keep);
    g_object_unref(shot.texture);
    return out;
}

}  // namespace tovra::test
