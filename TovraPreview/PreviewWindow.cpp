// PreviewWindow.cpp
#include "PreviewWindow.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "LockedView.hpp"

namespace tovra::preview {

namespace {

struct Hooks {
    std::function<void(bool)> closed;
    std::function<void(WebKitWebView*)> loaded;
};

}  // namespace

void showPreviewWindow(const std::string& title, const std::string& page, std::function<void(bool)> closed,
                       std::function<void(WebKitWebView*)> loaded) {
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
        g_object_set_data_full(G_OBJECT(window), "tovra-preview-hooks", hooks,
                               [](gpointer data) { delete static_cast<Hooks*>(data); });
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                             if (auto& closed = static_cast<Hooks*>(data)->closed) closed(true);
                         }),
                         hooks);
        g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
                             if (event != WEBKIT_LOAD_FINISHED) return;
                             if (auto& loaded = static_cast<Hooks*>(data)->loaded) loaded(view);
                         }),
                         hooks);
        loadLockedPage(view, page);
        gtk_window_present(GTK_WINDOW(window));
    });
}

}  // namespace tovra::preview
