// EditorTestSupport.hpp - editor windows with real WebKitGTK views in tests: services over a
// settings store in a temporary folder, a pool of real views, a manual scheduler for the
// windows' own delays, documents from real files, and hooks in the page that record what it
// was sent and can hold or refuse an attachment.
#pragma once

#include <giomm/menu.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/MarkdownDocument.hpp"
#include "editor/ColumnDisplayUpdates.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/InputWatch.hpp"
#include "platform/Clock.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "platform/SerialQueue.hpp"
#include "settings/Defaults.hpp"
#include "settings/Prefs.hpp"
#include "shell/Resources.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "web/BridgeHandler.hpp"
#include "web/DocumentMessages.hpp"
#include "web/DocumentSync.hpp"
#include "web/WebPool.hpp"
#include "web/tests/WebTestSupport.hpp"

namespace tovra::test {

/// The message dialog on show, or null.
inline GtkMessageDialog* shownAlert() {
    GListModel* windows = gtk_window_get_toplevels();
    GtkMessageDialog* found = nullptr;
    for (guint i = 0; !found && i < g_list_model_get_n_items(windows); ++i) {
        auto* window = static_cast<GtkWindow*>(g_list_model_get_item(windows, i));
        if (GTK_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)))
            found = GTK_MESSAGE_DIALOG(window);
        g_object_unref(window);
    }
    return found;
}

/// The shown alert's text, closed as its OK button would; empty when none shows.
inline std::string answerAlert() {
    GtkMessageDialog* alert = shownAlert();
    if (!alert) return {};
    char* message = nullptr;
    g_object_get(alert, "text", &message, nullptr);
    std::string text = message ? message : "?";
    g_free(message);
    gtk_dialog_response(GTK_DIALOG(alert), GTK_RESPONSE_OK);
    return text;
}

/// Records every attach, doc.base, doc.readOnly and doc.pull the page receives. With
/// `control.refuse` "live" or "all" an attach in that mode fails; with `control.hold` each
/// attach waits until the test releases it (see releaseAttach).
inline constexpr const char* kPageHooks = R"JS(
  window.heard = [];
  window.control = {refuse: null, hold: false, held: []};
  for (const kind of ['attach', 'doc.base', 'doc.readOnly', 'doc.pull']) {
    const original = tovra.handlers[kind];
    tovra.handlers[kind] = async (p, m) => {
      heard.push({kind, payload: p, generation: m.attachmentGeneration});
      if (kind === 'attach') {
        let refuse = control.refuse === 'all' || (control.refuse === 'live' && p.mode === 'live');
        if (control.hold) refuse = (await new Promise((r) => control.held.push(r))) ?? refuse;
        if (refuse) throw new Error('refused by the test');
      }
      return original(p, m);
    };
  }
  return true;
)JS";

/// Frames the test hands out: requestAnimationFrame only collects its callbacks.
inline constexpr const char* kHeldFrames = R"JS(
  window.frameQueue = [];
  window.requestAnimationFrame = (callback) => frameQueue.push(callback);
  return true;
)JS";

class EditorTest : public ::testing::Test {
protected:
    // Work still on its way to the main loop (a page's answer from the background queue) can hold
    // the last reference to one of this test's windows; it runs here, while the windows and the
    // settings they write to still exist, not inside the next test.
    void TearDown() override {
        background.sync();
        for (int turn = 0; turn < 1000 && g_main_context_pending(nullptr); ++turn)
            g_main_context_iteration(nullptr, FALSE);
    }

    void SetUp() override {
        ensureGtk();
        Defaults::Options options;
        options.writeDelay = std::chrono::milliseconds(0);
        options.watchFile = false;
        defaults = std::make_unique<Defaults>(settingsDir.path() / "settings.json", docScheduler, options);
        Prefs::registerDefaults(*defaults, Resources::path("settings.schema.json"));
        pool = WebPool::create(poolConfig());
        input = std::make_shared<InputWatch>(clock);
        services = std::make_shared<EditorServices>(EditorServices{
            .mainQueue = queue,
            .scheduler = scheduler,
            .clock = clock,
            .defaults = *defaults,
            .pool = pool,
            .application = {},
            .input = input,
            .background = &background,
            .traceMark = [this](std::string_view label) { marks.emplace_back(label); },
        });
    }

    /// The pool the windows take their views from; a fixture may draw with the GPU, say.
    virtual WebPool::Config poolConfig() { return {}; }

    /// Documents on the real clock. A busy machine can keep a page from answering for seconds,
    /// so a pull of its text fails here only in a broken test; the time-out has its own tests.
    DocumentServices documentServices() {
        DocumentServices services{queue, docScheduler, docClock, documentIds};
        services.limits.flushTimeout = kEventLimit;
        return services;
    }
    std::shared_ptr<MarkdownDocument> untitled() { return MarkdownDocument::create(documentServices()); }
    std::shared_ptr<MarkdownDocument> open(const std::string& name, const std::string& text) {
        return MarkdownDocument::open(files.write(name, text), documentServices());
    }

    /// The page's edits reach `document`, as the window's message routing will do.
    void routeEdits(const std::shared_ptr<MarkdownDocument>& document) {
        pool->bridge()->registerKind(PageKind::docChanges, BridgeHandler::Attachment::required,
                                     [weak = std::weak_ptr(document)](const BridgeMessage& message) {
                                         const auto document = weak.lock();
                                         message.reply(document ? std::optional(DocumentSync::changes(*document, message.payload, nullptr))
                                                                : std::nullopt);
                                     });
    }

    /// A window for `document` shown on screen, its page attached; null on failure.
    std::shared_ptr<EditorController> shown(const std::shared_ptr<MarkdownDocument>& document) {
        auto controller = EditorController::create(services, document);
        document->addWindowController(controller);
        controller->present();
        EXPECT_TRUE(pumpUntil([&] { return controller->attached(); })) << "never attached";
        return controller;
    }

    /// Makes the pool's spare view now, waits until its page is ready and puts the page hooks
    /// (and `extra`) in: the next window made takes this view.
    std::shared_ptr<EditorWebView> hookedSpare(const std::string& extra = {}) {
        pool->refill();
        auto view = pool->spare();
        EXPECT_TRUE(view && pumpUntil([&] { return view->ready(); })) << "the spare page never got ready";
        script(*view, kPageHooks);
        if (!extra.empty()) script(*view, extra);
        return view;
    }

    json script(const EditorWebView& view, const std::string& body) {
        const auto outcome = runScript(view.webView(), body);
        EXPECT_TRUE(outcome.error.empty()) << outcome.error << "\nin: " << body;
        return outcome.value.value_or(json());
    }
    /// The payloads of `kind` the page received, in order.
    json heard(const EditorWebView& view, const std::string& kind) {
        return script(view, "return heard.filter((h) => h.kind === '" + kind + "').map((h) => h.payload);");
    }
    /// Lets the oldest held attach go on; `refuse` makes it fail.
    void releaseAttach(const EditorWebView& view, bool refuse) {
        script(view, std::string("control.held.shift()(") + (refuse ? "true" : "false") + "); return true;");
    }
    /// Runs the collected frame callbacks, and those they ask for, `rounds` times.
    void runFrames(const EditorWebView& view, int rounds = 2) {
        for (int i = 0; i < rounds; ++i)
            script(view, "const due = frameQueue.splice(0); due.forEach((f) => f(performance.now())); return due.length;");
    }
    /// A window for an untitled document, attached and on show, whose page draws frames only
    /// when the test runs them (`runFrames`); no display update is open.
    std::shared_ptr<EditorController> heldFramesWindow() {
        const auto view = hookedSpare(kHeldFrames);
        auto controller = shown(untitled());
        EXPECT_EQ(controller->web(), view);
        runFrames(*view);
        EXPECT_TRUE(pumpUntil([&] { return controller->webShown(); }));
        EXPECT_EQ(services->displayUpdates->open(), 0u);
        return controller;
    }
    /// Waits for the next frame the window of `view` paints.
    bool windowPainted(const EditorWebView& view) {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(view.widget());
        if (!clock) return false;
        bool painted = false;
        const gulong handler = g_signal_connect(
            clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) { *static_cast<bool*>(data) = true; }),
            &painted);
        const bool done = pumpUntil([&] { return painted; });
        g_signal_handler_disconnect(clock, handler);
        return done;
    }
    /// Runs the page's frames until the window lets go of what it held.
    bool releasedAfterPageFrames(const EditorWebView& view) {
        return pumpUntil([&] {
            runFrames(view);
            return services->displayUpdates->open() == 0;
        });
    }
    /// A message to the controller's handler as the bridge routes it; its answer, once it came.
    json ask(EditorController& controller, const std::string& kind, const json& payload) {
        auto answer = std::make_shared<std::optional<json>>();
        EXPECT_TRUE(controller.handlePageMessage({kind, payload, controller.web(), controller.shared_from_this(),
                                                  [answer](std::optional<json> result) {
                                                      *answer = result.value_or(json::object());
                                                  }}))
            << kind;
        EXPECT_TRUE(pumpUntil([&] { return answer->has_value(); })) << kind << " never answered";
        return answer->value_or(json());
    }
    std::string pageText(const EditorWebView& view) {
        return script(view, "return tovra.view.state.doc.toString();").get<std::string>();
    }

    TempDir files;
    TempDir settingsDir;
    MainQueue queue;
    ManualClock clock;
    ManualScheduler scheduler{clock};  // the windows' own delays: the spare and the reveal
    GLibScheduler docScheduler;
    SerialQueue background;
    SystemClock docClock;
    DocumentIds documentIds;
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<WebPool> pool;
    std::shared_ptr<InputWatch> input;
    std::vector<std::string> marks;

    // Shared by the window tests: the clipboard as other programs see it, the page's selection,
    // and a small stand-in for the application's menus.
    static GdkClipboard* clipboard() { return gdk_display_get_clipboard(gdk_display_get_default()); }

    /// The clipboard's text, read the way another program would.
    std::optional<std::string> clipboardText() {
        struct Read {
            bool done = false;
            std::optional<std::string> text;
        } read;
        gdk_clipboard_read_text_async(
            clipboard(), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto& read = *static_cast<Read*>(data);
                if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
                    read.text = text;
                    g_free(text);
                }
                read.done = true;
            },
            &read);
        EXPECT_TRUE(pumpUntil([&] { return read.done; }));
        return read.text;
    }

    /// Puts our own content of the given types on the clipboard.
    static void putOnClipboard(const std::vector<const char*>& types) {
        std::vector<GdkContentProvider*> providers;
        for (const char* type : types) {
            GBytes* bytes = g_bytes_new_static("x", 1);
            providers.push_back(gdk_content_provider_new_for_bytes(type, bytes));
            g_bytes_unref(bytes);
        }
        GdkContentProvider* provider = gdk_content_provider_new_union(providers.data(), providers.size());
        gdk_clipboard_set_content(clipboard(), provider);
        g_object_unref(provider);
    }

    void select(EditorController& controller, int anchor, int head) {
        script(*controller.web(), "tovra.view.dispatch({selection: {anchor: " + std::to_string(anchor) +
                                      ", head: " + std::to_string(head) + "}}); return true;");
    }
    json pageSelection(EditorController& controller) {
        return script(*controller.web(),
                      "const m = tovra.view.state.selection.main; return [m.anchor, m.head];");
    }

    /// The application's menus in small, with a section as they have, as the windows' menus.
    Glib::RefPtr<Gio::Menu> standInMenus() {
        auto section = Gio::Menu::create();
        for (const char* id : {"strong", "link", "toggleSource", "undo"})
            section->append(id, std::string("win.cmd-") + id);
        section->append("Show Sidebar", "win.toggleTovraSidebar");
        section->append("Show List Column", "win.toggleNotesList");
        auto menus = Gio::Menu::create();
        menus->append_section(section);
        services->menus = menus;
        return menus;
    }

    /// The windows made from now on get the features `makers`, in that order, each of which
    /// feature<>() finds again.
    void useFeatures(std::vector<WindowFeatureMaker> makers) {
        for (auto& make : makers)
            make = [this, make = std::move(make)](WindowContext& window) {
                auto feature = make(window);
                if (feature) madeFeatures_.emplace_back(&window, feature);
                return feature;
            };
        services->features = std::move(makers);
    }
    /// The feature of type `Feature` that `window` was made with (useFeatures), or null.
    template <class Feature>
    Feature* feature(const WindowContext& window) const {
        // Newest first: a window made where a gone one was has the same address.
        for (auto it = madeFeatures_.rbegin(); it != madeFeatures_.rend(); ++it)
            if (const auto made = it->second.lock(); made && it->first == &window)
                if (auto* found = dynamic_cast<Feature*>(made.get())) return found;
        return nullptr;
    }

    std::shared_ptr<EditorServices> services;

private:
    std::vector<std::pair<const WindowContext*, std::weak_ptr<WindowFeature>>> madeFeatures_;
};

/// A window test whose windows get the features `Makers`, in that order.
template <auto... Makers>
class FeatureTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        useFeatures({Makers...});
    }
};

}  // namespace tovra::test
