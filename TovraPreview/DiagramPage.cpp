// DiagramPage.cpp
#include "DiagramPage.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>

#include "LockedView.hpp"
#include "PreviewText.hpp"
#include "platform/ReadFile.hpp"

namespace fs = std::filesystem;

namespace tovra::preview {

namespace {

// The page's tag must match this text exactly. Otherwise pageText() finds nothing to replace and
// the library is not inlined.
constexpr std::string_view kScriptTag = "<script src=\"mermaid.js\"></script>";

// One preview's drawing: the view, the sources, and where it has got to. It keeps itself alive
// through the callbacks it hands out and lets go of the view when it is done.
class Job : public std::enable_shared_from_this<Job> {
public:
    Job(std::vector<std::string> sources, std::function<void(DrawnDiagrams)> done, DiagramPage::Limits limits)
        : sources_(std::move(sources)), done_(std::move(done)), limits_(limits) {}

    ~Job() { release(); }

    // Control runs from here through loaded() to next(), which draws one source after another, and
    // ends in finish(). The job must already be owned by a shared_ptr, or shared_from_this()
    // throws.
    void start(std::string page) {
        auto self = shared_from_this();
        makeLockedView(true, [self, page = std::move(page)](WebKitWebView* view) {
            if (!view) return self->finishAllNull();
            // From here on the job holds this reference to the view and gives it up in release().
            self->view_ = view;
            self->handlers_ = {
                g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                     if (event == WEBKIT_LOAD_FINISHED) static_cast<Job*>(data)->loaded(true);
                                 }),
                                 self.get()),
                g_signal_connect(view, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer data) {
                                     // FALSE lets WebKit go on with its own handling of the
                                     // failure.
                                     static_cast<Job*>(data)->loaded(false);
                                     return FALSE;
                                 }),
                                 self.get()),
                g_signal_connect(view, "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                                     // Once the load has ended, loaded() ignores this signal, and
                                     // a drawing still under way is settled by its own answer or
                                     // time-out.
                                     static_cast<Job*>(data)->loaded(false);
                                 }),
                                 self.get())};
            self->waitingForLoad_ = true;
            // The signals and the timer carry a bare pointer that keeps nothing alive, so the job
            // owns itself until finish() breaks the cycle.
            self->keepAlive_ = self;
            self->loadTimeout_ = g_timeout_add(static_cast<guint>(self->limits_.load.count()), [](gpointer data) {
                auto* job = static_cast<Job*>(data);
                // Cleared first, so that loaded() does not remove the source that is running right
                // now; the return value below removes it.
                job->loadTimeout_ = 0;
                job->loaded(false);
                return G_SOURCE_REMOVE;
            }, self.get());
            // Comes last, when the handlers, the flag and the timer are in place, so no event of
            // the load can be missed.
            loadLockedPage(view, page);
        });
    }

    void finishAllNull() {
        // The caller gets one entry per source even on failure: three sources give three empty
        // entries.
        drawn_.assign(sources_.size(), std::nullopt);
        finish();
    }

private:
    // The one waiter for the end of the load: only the first of the events counts.
    void loaded(bool ok) {
        // WebKit reports a load as finished after it has reported it as failed. Without this check
        // the second event would start drawing on a job that is already done.
        if (!waitingForLoad_) return;
        waitingForLoad_ = false;
        if (loadTimeout_) g_source_remove(loadTimeout_);
        loadTimeout_ = 0;
        if (!ok) return finishAllNull();
        next();
    }

    // The number of results is also the index of the next source. Once stopped or at the limit,
    // the loop fills the rest with empty entries: with five sources and a time-out in the light
    // pass of the second, one result is there, four are added, and finish() gets five.
    void next() {
        while (drawn_.size() < sources_.size() && (stop_ || drawn_.size() >= DiagramPage::kMostDiagrams))
            drawn_.emplace_back();
        if (drawn_.size() == sources_.size()) return finish();
        const std::string& source = sources_[drawn_.size()];
        auto self = shared_from_this();
        // The source is copied into the callback because the dark pass starts after this call has
        // returned.
        draw(source, false, [self, source](std::optional<std::string> light, bool stop) {
            // Nothing is added for this source here; next() fills its place together with the ones
            // after it.
            if (stop) {
                self->stop_ = true;
                self->next();
                return;
            }
            // Both passes use the same view, so the dark one starts only after the light one has
            // answered.
            self->draw(source, true, [self, light = std::move(light)](std::optional<std::string> dark, bool stop) {
                // One pass alone is kept without the wrappers, so it can serve both themes. If
                // both failed, the empty dark result takes the place.
                if (light && dark)
                    self->drawn_.push_back("<div class=\"ql-light\">" + *light + "</div><div class=\"ql-dark\">" + *dark + "</div>");
                else if (light)
                    self->drawn_.push_back(light);
                else
                    self->drawn_.push_back(std::move(dark));
                // A time-out in the dark pass still keeps the light drawing; only the sources
                // after it are given up.
                self->stop_ = stop;
                self->next();
            });
        });
    }

    // One drawing, answered once: by the page's answer or by the time-out, whichever is first.
    struct Drawing {
        std::function<void(std::optional<std::string>, bool)> answer;
        guint timeout = 0;
        bool answered = false;

        void finish(std::optional<std::string> markup, bool stop) {
            // The page may still answer after the time-out has fired, and that late answer is
            // dropped here.
            if (answered) return;
            answered = true;
            if (timeout) g_source_remove(timeout);
            timeout = 0;
            // The callback holds the job. Moving it out lets go of the job after the call, even
            // while the timer's or the page's pointer keeps this Drawing alive.
            auto then = std::move(answer);
            then(std::move(markup), stop);
        }
    };

    void draw(const std::string& source, bool dark, std::function<void(std::optional<std::string>, bool)> answer) {
        // Two C callbacks need the Drawing, and each gets a shared_ptr of its own on the heap. The
        // timer's is deleted by its destroy function and the page's by the completion callback, so
        // the order in which they end does not matter.
        auto* drawing = new std::shared_ptr<Drawing>(std::make_shared<Drawing>());
        (*drawing)->answer = std::move(answer);
        auto* forTimeout = new std::shared_ptr<Drawing>(*drawing);
        (*drawing)->timeout = g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(limits_.draw.count()),
            [](gpointer data) {
                auto& d = *static_cast<std::shared_ptr<Drawing>*>(data);
                d->timeout = 0;
                // The true stops the whole job, so a page that hangs costs one time-out and not
                // one for each remaining source.
                d->finish(std::nullopt, true);
                return G_SOURCE_REMOVE;
            },
            forTimeout, [](gpointer data) { delete static_cast<std::shared_ptr<Drawing>*>(data); });

        GVariantDict arguments;
        g_variant_dict_init(&arguments, nullptr);
        g_variant_dict_insert(&arguments, "src", "s", source.c_str());
        // The call passes no Booleans: the flag goes as a number.
        g_variant_dict_insert(&arguments, "dark", "i", dark ? 1 : 0);
        // The body of an async function in which the two arguments appear as variables, so dark
        // arrives as 0 or 1 and is compared to get a Boolean. The await holds the answer back
        // until the drawing is ready.
        static constexpr std::string_view kBody = "return await renderDiagram(src, dark !== 0)";
        webkit_web_view_call_async_javascript_function(
            view_, kBody.data(), static_cast<gssize>(kBody.size()), g_variant_dict_end(&arguments), nullptr, nullptr,
            nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // Takes over the heap pointer passed as user data, so it is freed however this
                // callback ends, also when the time-out came first.
                std::unique_ptr<std::shared_ptr<Drawing>> d(static_cast<std::shared_ptr<Drawing>*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                std::optional<std::string> markup;
                // A script error leaves the markup empty but does not stop the job: one diagram
                // that cannot be drawn must not cost the others.
                if (error) {
                    g_error_free(error);
                } else if (value && jsc_value_is_object(value)) {
                    JSCValue* svg = jsc_value_object_get_property(value, "svg");
                    // An answer without a string under "svg" counts as no drawing, like an error.
                    if (svg && jsc_value_is_string(svg)) {
                        char* text = jsc_value_to_string(svg);
                        markup = text;
                        g_free(text);
                    }
                    if (svg) g_object_unref(svg);
                }
                if (value) g_object_unref(value);
                (*d)->finish(std::move(markup), false);
            },
            drawing);
    }

    // The handlers go before the load is stopped, because stopping can emit load-failed and call
    // back into the job. A second call finds no timer and no view and does nothing, so both
    // finish() and the destructor can use it.
    void release() {
        if (loadTimeout_) g_source_remove(loadTimeout_);
        loadTimeout_ = 0;
        if (!view_) return;
        for (const gulong handler : handlers_) g_signal_handler_disconnect(view_, handler);
        handlers_.clear();
        webkit_web_view_stop_loading(view_);
        g_object_unref(view_);
        view_ = nullptr;
    }

    void finish() {
        // Dropping keepAlive_ below may remove the last other owner, so this local keeps the job
        // alive to the end of the function.
        auto self = shared_from_this();
        release();
        // Moved out so that the callback runs at most once. It runs last, when the view has
        // already been let go.
        auto done = std::move(done_);
        keepAlive_.reset();
        if (done) done(std::move(drawn_));
    }

    std::vector<std::string> sources_;
    std::function<void(DrawnDiagrams)> done_;
    DiagramPage::Limits limits_;
    WebKitWebView* view_ = nullptr;
    std::vector<gulong> handlers_;
    guint loadTimeout_ = 0;
    bool waitingForLoad_ = false;
    // Set when a drawing times out; next() then draws nothing more.
    bool stop_ = false;
    // Holds results in the order of the sources, with an empty entry where there is no drawing.
    DrawnDiagrams drawn_;
    // Held while the page loads, when only the view's signals point at the job.
    std::shared_ptr<Job> keepAlive_;
};

}  // namespace

std::string DiagramPage::pageText(std::string_view html, std::string_view library) {
    std::string inlined(library);
    // Inside the inlined script, "</script" would end it early.
    replaceAll(inlined, "</script", "<\\/script");
    std::string page(html);
    // Has to follow the escaping: done the other way round, the page's own closing script tags
    // would be escaped too.
    replaceAll(page, kScriptTag, "<script>" + inlined + "</script>");
    return page;
}

// If a file or the display is missing, done is called before this function returns, so the caller
// must be ready for that. Otherwise the callback given to makeLockedView() keeps the job alive
// after the local pointer is gone.
void DiagramPage::render(std::vector<std::string> sources, const fs::path& webDir,
                         std::function<void(DrawnDiagrams)> done, Limits limits) {
    auto job = std::make_shared<Job>(std::move(sources), std::move(done), limits);
    const std::optional<std::string> html = readFile(webDir / "diagram.html");
    const std::optional<std::string> library = html ? readFile(webDir / "mermaid.js") : std::nullopt;
    // Without a display (GTK's set-up found none) there is no web view to draw in.
    if (!library || !gdk_display_get_default()) return job->finishAllNull();
    job->start(pageText(*html, *library));
}

}  // namespace tovra::preview
