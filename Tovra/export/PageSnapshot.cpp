// PageSnapshot.cpp - every asynchronous step holds the snapshot weakly; the running list keeps it
// alive until one turn of the main loop after its completion ran.
#include "export/PageSnapshot.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "editor/EditorPane.hpp"
#include "export/ExportFiles.hpp"
#include "platform/CHandle.hpp"
#include "platform/WeakClosure.hpp"
#include "shell/Localization.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

constexpr int kNotCreated = 1;
constexpr const char* kMeasure = "document.documentElement.scrollHeight";

using Weak = WeakClosure<PageSnapshot>;

void later(std::function<void()> work) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string fileUri(const fs::path& file) {
    CHandle<char, g_free> uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    return uri ? uri.get() : std::string();
}

}  // namespace

AppError PageSnapshot::failed() {
    return {ExportFiles::kDomain, kNotCreated, Localization::title("The image could not be created."), {}, {}};
}

AppError PageSnapshot::tooLong() {
    return {ExportFiles::kDomain, kTooLongCode, Localization::title("The document is too long for one image."),
            Localization::title("Export it as PDF instead."), {}};
}

std::optional<std::string> PageSnapshot::png(GdkTexture* texture, int width, int shrink) {
    if (!texture || width <= 0 || shrink <= 0) return std::nullopt;
    const int fullWidth = gdk_texture_get_width(texture);
    const int fullHeight = gdk_texture_get_height(texture);
    const int kept = std::min(fullWidth, width);
    const int outWidth = kept / shrink;
    const int outHeight = fullHeight / shrink;
    if (outWidth <= 0 || outHeight <= 0) return std::nullopt;
    CHandle<GBytes, g_bytes_unref> encoded;
    if (kept == fullWidth && shrink == 1) {
        encoded.reset(gdk_texture_save_to_png_bytes(texture));
    } else {
        // Downloaded as premultiplied 8-bit channels, where a plain mean of each block is right.
        const gsize stride = static_cast<gsize>(fullWidth) * 4;
        const gsize outStride = static_cast<gsize>(outWidth) * 4;
        guchar* pixels = static_cast<guchar*>(g_try_malloc(stride * fullHeight));
        guchar* out = static_cast<guchar*>(g_try_malloc(outStride * outHeight));
        if (!pixels || !out) {
            g_free(pixels);
            g_free(out);
            return std::nullopt;
        }
        gdk_texture_download(texture, pixels, stride);
        const unsigned area = static_cast<unsigned>(shrink) * static_cast<unsigned>(shrink);
        for (int y = 0; y < outHeight; ++y) {
            for (int x = 0; x < outWidth; ++x) {
                unsigned sum[4] = {0, 0, 0, 0};
                for (int dy = 0; dy < shrink; ++dy) {
                    const guchar* row = pixels + (static_cast<gsize>(y) * shrink + dy) * stride + static_cast<gsize>(x) * shrink * 4;
                    for (int dx = 0; dx < shrink; ++dx)
                        for (int c = 0; c < 4; ++c) sum[c] += row[dx * 4 + c];
                }
                guchar* to = out + static_cast<gsize>(y) * outStride + static_cast<gsize>(x) * 4;
                for (int c = 0; c < 4; ++c) to[c] = static_cast<guchar>((sum[c] + area / 2) / area);
            }
        }
        g_free(pixels);
        CHandle<GBytes, g_bytes_unref> bytes(g_bytes_new_take(out, outStride * outHeight));
        CHandle<GdkTexture, g_object_unref> smaller(
            gdk_memory_texture_new(outWidth, outHeight, GDK_MEMORY_DEFAULT, bytes.get(), outStride));
        encoded.reset(gdk_texture_save_to_png_bytes(smaller.get()));
    }
    if (!encoded) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(encoded.get(), &size));
    if (!data || size == 0) return std::nullopt;
    return std::string(data, size);
}

void PageSnapshot::take(std::shared_ptr<Running> running, Config config) {
    auto snapshot = std::make_shared<PageSnapshot>(Passkey{}, running, std::move(config));
    running->push_back(snapshot);
    snapshot->load();
}

PageSnapshot::PageSnapshot(Passkey, std::shared_ptr<Running> running, Config config)
    : running_(running), config_(std::move(config)), cancellable_(g_cancellable_new()) {
    web_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", config_.context, nullptr));
    g_object_ref_sink(web_);
    // The note's own scripts never run; the measuring call into the page still does.
    g_object_set(webkit_web_view_get_settings(web_), "enable-javascript-markup", FALSE,
                 "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE, nullptr);
    gtk_widget_set_size_request(GTK_WIDGET(web_), kWidth, kViewHeight);
}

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
        if (event == WEBKIT_LOAD_FINISHED && self.loading_ && !self.finished_) self.loaded();
    });
    connectWeak(web_, "load-failed", weak,
                [](PageSnapshot& self, WebKitWebView*, WebKitLoadEvent, char*, GError*) -> gboolean {
                    if (self.loading_) self.finish(failed());
                    return TRUE;
                });
    connectWeak(web_, "web-process-terminated", weak,
                [](PageSnapshot& self, WebKitWebView*, WebKitWebProcessTerminationReason) { self.finish(failed()); });
    if (config_.scheduler)
        limit_ = ScopedTimer(config_.scheduler->after(config_.timeLimit, [weak] {
            if (const auto self = weak.lock()) self->finish(failed());
        }));
    const auto base = config_.baseFolder ? fileUri(*config_.baseFolder / "") : std::string();
    webkit_web_view_load_html(web_, config_.html.c_str(), base.empty() ? nullptr : base.c_str());
}

void PageSnapshot::loaded() {
    loading_ = false;
    webkit_web_view_evaluate_javascript(
        web_, kMeasure, -1, nullptr, nullptr, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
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
        Weak::make(weak_from_this()));
}

void PageSnapshot::measured(std::optional<double> height) {
    // A failed measurement leaves the height the view has.
    if (height && std::isfinite(*height)) {
        height_ = std::ceil(*height);
        if (height_ > config_.heightLimit) return finish(tooLong());
    }
    settle_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(kSettle.count()),
        [](gpointer data) {
            if (const auto self = Weak::lock(data)) {
                self->settle_ = 0;
                self->capture();
            }
            return G_SOURCE_REMOVE;
        },
        Weak::make(weak_from_this()), Weak::free);
}

void PageSnapshot::capture() {
    if (finished_) return;
    webkit_web_view_get_snapshot(
        web_, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<std::weak_ptr<PageSnapshot>> weak(static_cast<std::weak_ptr<PageSnapshot>*>(data));
            GError* error = nullptr;
            CHandle<GdkTexture, g_object_unref> texture(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error));
            if (error) g_error_free(error);
            if (const auto self = weak->lock(); self && !self->finished_) self->captured(texture.get());
        },
        Weak::make(weak_from_this()));
}

void PageSnapshot::captured(GdkTexture* texture) {
    limit_ = {};
    if (!texture) return finish(failed());
    // WebKit draws at the widget's scale; a page too tall for that is written a pixel a point.
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(web_)));
    const int shrink = scale / pixelScale(height_, scale);
    const auto bytes = png(texture, kWidth * scale, shrink);
    if (!bytes) return finish(failed());
    finish(ExportFiles::write(config_.to, *bytes));
}

void PageSnapshot::finish(std::optional<AppError> error) {
    if (finished_) return;
    finished_ = true;
    loading_ = false;
    limit_ = {};
    g_cancellable_cancel(cancellable_);
    if (settle_) g_source_remove(std::exchange(settle_, 0));
    webkit_web_view_stop_loading(web_);
    auto done = std::move(config_.done);
    if (done) done(std::move(error));
    later([weak = weak_from_this(), running = running_] {
        const auto self = weak.lock();
        const auto list = running.lock();
        if (!self) return;
        EditorPane::removeHidden(GTK_WIDGET(self->web_));
        if (list) list->erase(std::remove(list->begin(), list->end(), self), list->end());
    });
}

}  // namespace tovra
