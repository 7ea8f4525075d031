// DiagramHost.cpp - the job's done flag is shared by its script completion and its time-out:
// whichever comes first answers, the other does nothing.
#include "web/DiagramHost.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/CHandle.hpp"
#include "platform/WeakClosure.hpp"
#include "shell/Localization.hpp"
#include "web/WebLimits.hpp"
#include "web/WebPool.hpp"

using nlohmann::json;

namespace tovra {

namespace {

using WeakHost = std::weak_ptr<DiagramHost>;

// Drops a view outside whatever signal or callback of it is running now.
void releaseLater(WebKitWebView* view) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) {
            g_object_unref(data);
            return G_SOURCE_REMOVE;
        },
        view, nullptr);
}

// `renderDiagram(src, dark)` with a real boolean: the call's arguments carry no booleans, so
// the flag crosses as 0 or 1.
constexpr const char* kRenderScript = "return await renderDiagram(src, Boolean(dark))";

}  // namespace

struct DiagramHost::Running {
    DiagramJob job;
    bool done = false;
};

std::shared_ptr<DiagramHost> DiagramHost::create(Config config) {
    return std::make_shared<DiagramHost>(Passkey{}, std::move(config));
}

DiagramHost::DiagramHost(Passkey, Config config) : config_(std::move(config)) {
    if (!config_.scheduler) config_.scheduler = std::make_shared<GLibScheduler>();
    g_object_ref(config_.context);
}

DiagramHost::~DiagramHost() {
    timeout_.cancel();
    idle_.cancel();
    if (web_) g_object_unref(web_);
    g_object_unref(config_.context);
}

void DiagramHost::enqueue(DiagramJob job) {
    if (!job.asker.expired()) peer_ = job.asker;
    queue_.push_back(std::move(job));
    pump();
}

void DiagramHost::makeView() {
    // A page in a process of its own costs a whole engine; in the asking page's process it
    // costs little more than its script. That process's end takes it along.
    const auto peer = peer_.lock();
    WebKitWebView* related = peer ? peer->webView() : nullptr;
    // One process draws its pages one way, chosen as each starts: the page's own settings.
    web_ = WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                                  webkit_web_view_get_settings(related), nullptr)
                                   : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", config_.context, nullptr));
    g_object_ref_sink(web_);
    shared_ = related != nullptr;
    loaded_ = false;
    fresh_ = true;
    // Never shown: the size only tells the page what to lay out against.
    gtk_widget_set_size_request(GTK_WIDGET(web_), config_.limits.diagramViewWidth, config_.limits.diagramViewHeight);
    WebPool::restrictNavigation(web_);
    connectWeak(web_, "load-changed", weak_from_this(),
                [](DiagramHost& host, WebKitWebView* view, WebKitLoadEvent event) {
                    if (event == WEBKIT_LOAD_FINISHED) host.didFinishLoad(view);
                });
    connectWeak(web_, "load-failed", weak_from_this(),
                [](DiagramHost& host, WebKitWebView* view, WebKitLoadEvent, char*, GError* error) -> gboolean {
                    host.didFailLoad(view, error->message);
                    return FALSE;
                });
    connectWeak(web_, "web-process-terminated", weak_from_this(),
                [](DiagramHost& host, WebKitWebView* view, WebKitWebProcessTerminationReason) {
                    host.processEnded(view);
                });
    webkit_web_view_load_uri(web_, kDiagramPageUri);
}

void DiagramHost::dropView() {
    if (!web_) return;
    releaseLater(std::exchange(web_, nullptr));
    loaded_ = false;
}

void DiagramHost::pump() {
    idle_.cancel();
    if (!web_) {
        if (awaitAsker_ && queue_.empty()) return;
        awaitAsker_ = false;
        makeView();
    }
    if (web_ && !busy_ && queue_.empty()) {
        // The drawing script holds tens of megabytes in its process; a note whose diagrams
        // are all drawn needs none of it until one changes.
        idle_ = ScopedTimer(config_.scheduler->after(config_.limits.diagramIdleRelease, [weak = weak_from_this()] {
            const auto host = weak.lock();
            if (host && !host->busy_ && host->queue_.empty()) host->dropView();
        }));
    }
    if (!loaded_ || busy_ || queue_.empty() || !web_) return;

    auto running = std::make_shared<Running>(Running{std::move(queue_.front()), false});
    queue_.pop_front();
    busy_ = true;

    // The first job in a view also pays for the drawing library's first set-up, which a busy
    // machine can stretch past the limit of one drawing: timed out, each next view would pay
    // it again.
    const auto limit = std::exchange(fresh_, false) ? config_.limits.diagramFirstTimeout : config_.limits.diagramTimeout;
    timeout_ = ScopedTimer(config_.scheduler->after(limit, [weak = weak_from_this(), running] {
        const auto host = weak.lock();
        if (!host || running->done) return;
        host->dropView();
        host->finish(running, json{{"error", Localization::title("Diagram timed out")}});
    }));

    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "src", "s", running->job.src.c_str());
    g_variant_dict_insert(&arguments, "dark", "i", running->job.dark ? 1 : 0);
    struct Pending {
        WeakHost host;
        std::shared_ptr<Running> running;
    };
    webkit_web_view_call_async_javascript_function(
        web_, kRenderScript, -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            json drawing;
            if (error) {
                drawing = {{"error", error->message}};
                g_error_free(error);
            } else {
                CHandle<char, g_free> text(jsc_value_is_object(value) ? jsc_value_to_json(value, 0) : nullptr);
                g_object_unref(value);
                drawing = text ? json::parse(text.get(), nullptr, false) : json();
                if (!drawing.is_object()) drawing = {{"error", Localization::title("No drawing")}};
            }
            if (const auto host = pending->host.lock()) host->finish(pending->running, std::move(drawing));
        },
        new Pending{weak_from_this(), running});
}

void DiagramHost::finish(const std::shared_ptr<Running>& job, json result) {
    if (job->done) return;
    job->done = true;
    busy_ = false;
    timeout_.cancel();
    job->job.reply(std::move(result));
    pump();
}

void DiagramHost::didFinishLoad(WebKitWebView* view) {
    if (view != web_) return;
    loaded_ = true;
    pump();
}

void DiagramHost::didFailLoad(WebKitWebView* view, const std::string& message) {
    // A drawing page that cannot load would leave every waiting job unanswered; they are told
    // why, and the next job tries a fresh view. Failures after the load (a refused navigation)
    // change nothing.
    if (view != web_ || loaded_) return;
    dropView();
    auto waiting = std::move(queue_);
    queue_.clear();
    for (auto& job : waiting) job.reply(json{{"error", message}});
}

void DiagramHost::processEnded(WebKitWebView* view) {
    if (view != web_) return;
    const bool shared = shared_;
    dropView();
    if (shared) {
        // The asking page died with it and is being replaced: the view is made for the next
        // job, in its page's process, rather than in a process of its own now.
        peer_.reset();
        awaitAsker_ = true;
    }
    if (!busy_) pump();
}

}  // namespace tovra
