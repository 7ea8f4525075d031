// PreviewWindow.cpp
#include "PreviewWindow.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "LockedView.hpp"

namespace tovra::preview {

namespace {

constexpr const char* kHooksKey = "tovra-preview-hooks";

// The callbacks of one window, owned by that window. Either may be empty and is tested before it
// is called.
struct Hooks {
    std::function<void(bool)> closed;
    std::function<void(WebKitWebView*)> loaded;
};

}  // namespace

void showPreviewWindow(const std::string& title, const std::string& page, std::function<void(bool)> closed,
                       std::function<void(WebKitWebView*)> loaded) {
    // The lambda has its own copies of the strings and callbacks, so it does not rely on the
    // caller's.
    makeLockedView(false, [title, page, closed = std::move(closed), loaded = std::move(loaded)](WebKitWebView* view) {
        if (!view) {
            if (closed) closed(false);
            return;
        }
        GtkWidget* window = gtk_window_new();
        gtk_window_set_title(GTK_WINDOW(window), title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(window), kPreviewWidth, kPreviewHeight);
        gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
        g_object_unref(view);  // the window holds it now

        auto* hooks = new Hooks{closed, loaded};
        // The window frees the hooks when it is finalized, which comes after its "destroy" signal,
        // so the handler below can still use them.
        g_object_set_data_full(G_OBJECT(window), kHooksKey, hooks,
                               [](gpointer data) { delete static_cast<Hooks*>(data); });
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             if (auto& closed = static_cast<Hooks*>(data)->closed) closed(true);
                         }),
                         hooks);
        // The view may outlive its window, which holds the hooks: the handler goes with the window.
        g_signal_connect_object(
            view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer window) {
                // The signal also fires when a load starts and when it is committed; only the
                // finished page is reported.
                if (event != WEBKIT_LOAD_FINISHED) return;
                // g_signal_connect_object needs an object as its data, so the window is passed and
                // the hooks are looked up through it.
                auto* hooks = static_cast<Hooks*>(g_object_get_data(G_OBJECT(window), kHooksKey));
                if (hooks && hooks->loaded) hooks->loaded(view);
            }),
            window, GConnectFlags{});
        // Loading starts only after the handler is connected, so the finish event cannot be
        // missed.
        loadLockedPage(view, page);
        gtk_window_present(GTK_WINDOW(window));
    });
}

}  // namespace tovra::preview
