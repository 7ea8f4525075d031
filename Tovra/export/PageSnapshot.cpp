// PageSnapshot.cpp - every asynchronous step holds the snapshot weakly; the running list keeps it
// alive until one turn of the main loop after its completion ran.
#include "export/PageSnapshot.hpp"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>

#include "editor/EditorPane.hpp"
#include "export/ExportFiles.hpp"
#include "platform/CHandle.hpp"
#include "platform/PathNames.hpp"
#include "platform/WeakClosure.hpp"
#include "shell/Localization.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Turns export HTML into a PNG through a chain of main-loop callbacks: load the HTML in a hidden
// view, measure its height, choose the pixel scale, wait, check the width, capture, encode and
// write. laidOut goes back to settle while the view's new size has not reached the page. Success
// and failure both end in finish, which acts once; finished_ makes callbacks that arrive later do
// nothing. loading_ separates the HTML's own load from what the page tries afterwards.
constexpr int kNotCreated = 1;
constexpr const char* kMeasure = "document.documentElement.scrollHeight";
// Answers in CSS pixels, so zooming out raises it: a view 450 points wide at zoom 0.5 reports 900.
constexpr const char* kLayout = "window.innerWidth";

using WeakSnapshot = WeakClosure<PageSnapshot>;

// The PNG bytes of `texture`, cut to `width` pixels; none when it cannot be encoded.
std::optional<std::string> png(GdkTexture* texture, int width) {
    if (!texture || width <= 0) return std::nullopt;
    const int fullWidth = gdk_texture_get_width(texture);
    const int height = gdk_texture_get_height(texture);
    CHandle<GBytes, g_bytes_unref> encoded;
    if (fullWidth <= width) {
        encoded.reset(gdk_texture_save_to_png_bytes(texture));
    } else {
        // What overflows the page's width is left out, as a view of its width would show it.
        const gsize stride = static_cast<gsize>(fullWidth) * 4;
        // g_try_malloc gives null instead of aborting when the buffer of a tall page cannot be
        // had. A texture of 2000 by 10 pixels needs 2000 * 4 * 10 = 80000 bytes.
        auto* pixels = static_cast<guchar*>(g_try_malloc(stride * height));
        if (!pixels) return std::nullopt;
        gdk_texture_download(texture, pixels, stride);
        CHandle<GBytes, g_bytes_unref> bytes(g_bytes_new_take(pixels, stride * height));
        // The rows are not copied: with the full stride of 8000 bytes and a width of 1800, the new
        // texture reads the first 7200 bytes of each row and skips the other 800. The GBytes owns
        // the buffer by now, so pixels must not be freed here.
        CHandle<GdkTexture, g_object_unref> cut(gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes.get(), stride));
        encoded.reset(gdk_texture_save_to_png_bytes(cut.get()));
    }
    if (!encoded) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(encoded.get(), &size));
    if (!data || size == 0) return std::nullopt;
    return std::string(data, size);
}

}  // namespace

AppError PageSnapshot::failed() {
    return {ExportFiles::kDomain, kNotCreated, Localization::title("The image could not be created."), {}, {}};
}

AppError PageSnapshot::tooLong() {
    return {ExportFiles::kDomain, kTooLongCode, Localization::title("The document is too long for one image."),
            Localization::title("Export it as PDF instead."), {}};
}

void PageSnapshot::take(std::shared_ptr<Running> running, Config config) {
    auto snapshot = std::make_shared<PageSnapshot>(Passkey{}, running, std::move(config));
    // Listed before load, because load finishes at once when there is no pane, and the list is
    // what keeps the snapshot alive after this returns. load is not called from the constructor,
    // where weak_from_this would still be empty.
    running->push_back(snapshot);
    snapshot->load();
}

PageSnapshot::PageSnapshot(Passkey, std::shared_ptr<Running> running, Config config)
    : running_(running), config_(std::move(config)), cancellable_(g_cancellable_new()) {
    // The context can only be set while the view is constructed, hence g_object_new. A new
    // widget's reference is floating; sinking it gives the one the destructor drops.
    web_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", config_.context, nullptr));
    g_object_ref_sink(web_);
    // The note's own scripts never run; the measuring call into the page still does.
    g_object_set(webkit_web_view_get_settings(web_), "enable-javascript-markup", FALSE,
                 "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE, nullptr);
    gtk_widget_set_size_request(GTK_WIDGET(web_), kWidth, kViewHeight);
}

// Calls still under way are cancelled, and their callbacks find the weak pointer expired. The view
// leaves the pane before the snapshot gives up its own reference to it.
PageSnapshot::~PageSnapshot() {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (settle_) g_source_remove(settle_);
    EditorPane::removeHidden(GTK_WIDGET(web_));
    webkit_web_view_stop_loading(web_);
    g_object_unref(web_);
}

void PageSnapshot::load() {
    if (!config_.pane) return finish(failed());
    // A full-document snapshot covers the whole page, so the view keeps the height it is
    // measured at; the page's own height decides the picture's.
    config_.pane->addHidden(GTK_WIDGET(web_));
    const auto weak = weak_from_this();
    connectWeak(web_, "decide-policy", weak,
                [](PageSnapshot& self, WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) -> gboolean {
                    // The HTML's own load goes on; nothing in it navigates or opens windows afterwards.
                    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                        (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !self.loading_)) {
                        webkit_policy_decision_ignore(decision);
                        return TRUE;
                    }
                    return FALSE;
                });
    connectWeak(web_, "load-changed", weak, [](PageSnapshot& self, WebKitWebView*, WebKitLoadEvent event) {
        // WebKit reports a failed load as finished too, after load-failed; finish has cleared
        // loading_ by then, so an error is not measured as a page.
        if (event == WEBKIT_LOAD_FINISHED && self.loading_ && !self.finished_) self.loaded();
    });
    connectWeak(web_, "load-failed", weak,
                [](PageSnapshot& self, WebKitWebView*, WebKitLoadEvent, char*, GError*) -> gboolean {
                    // Errors count only during the load, not when finish stops it. Returning TRUE
                    // keeps WebKit from showing its own error page.
                    if (self.loading_) self.finish(failed());
                    return TRUE;
                });
    connectWeak(web_, "web-process-terminated", weak,
                [](PageSnapshot& self, WebKitWebView*, WebKitWebProcessTerminationReason) { self.finish(failed()); });
    if (config_.scheduler)
        limit_ = ScopedTimer(config_.scheduler->after(config_.timeLimit, [weak] {
            if (const auto self = weak.lock()) self->finish(failed());
        }));
    // The empty last part ends the path in a slash, which makes the folder itself the base: a.png
    // against /notes/trip/ is /notes/trip/a.png, against /notes/trip it would be /notes/a.png.
    const auto base = config_.baseFolder ? fileUri(*config_.baseFolder / "") : std::string();
    webkit_web_view_load_html(web_, config_.html.c_str(), base.empty() ? nullptr : base.c_str());
}

void PageSnapshot::loaded() {
    // Cleared before measuring: from here on the policy handler ignores navigation, and another
    // finished load does not start a second measurement.
    loading_ = false;
    webkit_web_view_evaluate_javascript(
        web_, kMeasure, -1, nullptr, nullptr, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // The callback runs once even when the call was cancelled, so it takes the weak
            // pointer back and frees it here. A script error or an answer that is no number leaves
            // height empty.
            const std::unique_ptr<std::weak_ptr<PageSnapshot>> weak(static_cast<std::weak_ptr<PageSnapshot>*>(data));
            GError* error = nullptr;
            std::optional<double> height;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
                if (jsc_value_is_number(value)) height = jsc_value_to_double(value);
                g_object_unref(value);
            }
            if (error) g_error_free(error);
            if (const auto self = weak->lock(); self && !self->finished_) self->measured(height);
        },
        WeakSnapshot::make(weak_from_this()));
}

void PageSnapshot::measured(std::optional<double> height) {
    // A failed measurement leaves the height the view has.
    if (height && std::isfinite(*height)) {
        // Rounded up so that a fraction of a point at the bottom is kept: 20000.4 becomes 20001. A
        // page of exactly heightLimit still passes.
        height_ = std::ceil(*height);
        if (height_ > config_.heightLimit) return finish(tooLong());
    }
    // WebKit captures at the widget's scale. A page too tall for that is laid out zoomed out by
    // the scale in a view as much narrower: the same 900 points wide, a pixel a point.
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(web_)));
    // At scale 2 a page of 16000 points keeps 2 pixels a point and a picture 1800 wide. One of
    // 20001 gets 1: zoom 0.5 in a view of 450 by 400 points, captured at 2 pixels a point, is
    // again 900 wide.
    pixels_ = pixelScale(height_, scale);
    if (pixels_ < scale) {
        webkit_web_view_set_zoom_level(web_, static_cast<double>(pixels_) / scale);
        gtk_widget_set_size_request(GTK_WIDGET(web_), kWidth * pixels_ / scale, kViewHeight * pixels_ / scale);
    }
    settle();
}

void PageSnapshot::settle() {
    settle_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(kSettle.count()),
        [](gpointer data) {
            if (const auto self = WeakSnapshot::lock(data)) {
                // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first;
                // otherwise finish or the destructor would remove an id that is no longer valid.
                // laidOut may also store a new one.
                self->settle_ = 0;
                self->laidOut();
            }
            return G_SOURCE_REMOVE;
        },
        WeakSnapshot::make(weak_from_this()), WeakSnapshot::free);
}

void PageSnapshot::laidOut() {
    // The page's own width says whether the view's size and zoom have reached it yet.
    webkit_web_view_evaluate_javascript(
        web_, kLayout, -1, nullptr, nullptr, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<std::weak_ptr<PageSnapshot>> weak(static_cast<std::weak_ptr<PageSnapshot>*>(data));
            GError* error = nullptr;
            std::optional<double> width;
            if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
                if (jsc_value_is_number(value)) width = jsc_value_to_double(value);
                g_object_unref(value);
            }
            if (error) g_error_free(error);
            const auto self = weak->lock();
            if (!self || self->finished_) return;
            // A script that fails says nothing: the page is taken as it is.
            if (!width || *width == kWidth) return self->capture();
            // Any other width means the resize is still on its way, so another 300 ms pass before
            // asking again. The time limit, when there is a scheduler, ends the waiting.
            self->settle();
        },
        WeakSnapshot::make(weak_from_this()));
}

void PageSnapshot::capture() {
    if (finished_) return;
    webkit_web_view_get_snapshot(
        web_, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<std::weak_ptr<PageSnapshot>> weak(static_cast<std::weak_ptr<PageSnapshot>*>(data));
            GError* error = nullptr;
            // The handle owns the texture until this callback returns; captured only borrows it.
            CHandle<GdkTexture, g_object_unref> texture(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error));
            if (error) g_error_free(error);
            if (const auto self = weak->lock(); self && !self->finished_) self->captured(texture.get());
        },
        WeakSnapshot::make(weak_from_this()));
}

void PageSnapshot::captured(GdkTexture* texture) {
    limit_ = {};
    if (!texture) return finish(failed());
    // The width wanted is in pixels: 900 points at 2 pixels a point cut the texture at 1800.
    const auto bytes = png(texture, kWidth * pixels_);
    if (!bytes) return finish(failed());
    finish(ExportFiles::write(config_.to, *bytes));
}

void PageSnapshot::finish(std::optional<AppError> error) {
    if (finished_) return;
    // Set before anything else, because cancelling, stopping the load and running done can all
    // lead back here.
    finished_ = true;
    loading_ = false;
    limit_ = {};
    g_cancellable_cancel(cancellable_);
    if (settle_) g_source_remove(std::exchange(settle_, 0));
    webkit_web_view_stop_loading(web_);
    // Moved out so that whatever done captured is released when finish returns, not when the
    // snapshot is destroyed.
    auto done = std::move(config_.done);
    if (done) done(std::move(error));
    // finish is often called from one of the view's own signal handlers, so taking the view out
    // and dropping the list's reference waits for the main loop. The local self keeps the snapshot
    // alive until the erase is over.
    Glib::signal_idle().connect_once([weak = weak_from_this(), running = running_] {
        const auto self = weak.lock();
        const auto list = running.lock();
        if (!self) return;
        EditorPane::removeHidden(GTK_WIDGET(self->web_));
        if (list) list->erase(std::remove(list->begin(), list->end(), self), list->end());
    }, Glib::PRIORITY_DEFAULT);
}

}  // namespace tovra
