// BareWebView.cpp - the least a WebKitGTK window can do to show a file's text: one view in one
// window, the text escaped into a <pre>, nothing else. bench/time-to-window times it beside
// Tovra and GNOME Text Editor, as the floor that any page in a WebKitGTK view starts from.
//
//   tovra-bare-webview FILE
//
// Without a GPU render node it draws on the CPU the way Tovra does (GTK without GL, WebKit's
// hardware acceleration off, no EGL vendor while the web context is made), so that the two
// differ only in what Tovra itself adds.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

bool hasRenderNode() {
    std::error_code error;
    for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with("renderD")) return true;
    return false;
}

const char* path = nullptr;
bool cpu = false;

void activate(GtkApplication* application, gpointer) {
    GtkWidget* window = gtk_application_window_new(application);
    gchar* title = g_path_get_basename(path);
    gtk_window_set_title(GTK_WINDOW(window), title);
    g_free(title);
    gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);

    if (cpu) g_setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent", TRUE);
    WebKitWebContext* context = webkit_web_context_new();
    if (cpu) g_unsetenv("__EGL_VENDOR_LIBRARY_DIRS");
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    g_object_unref(context);
    if (cpu)
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path, &text, &length, nullptr)) {
        g_printerr("tovra-bare-webview: cannot read %s\n", path);
        std::exit(1);
    }
    gchar* escaped = g_markup_escape_text(text, static_cast<gssize>(length));
    const std::string html = std::string("<html><body style=\"background:#fff;color:#000;font:15px sans-serif\">"
                                         "<pre style=\"white-space:pre-wrap\">") +
                             escaped + "</pre></body></html>";
    g_free(escaped);
    g_free(text);
    webkit_web_view_load_html(view, html.c_str(), nullptr);
    gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
    gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        g_printerr("usage: tovra-bare-webview FILE\n");
        return 2;
    }
    path = argv[1];
    cpu = !hasRenderNode();
    if (cpu) g_setenv("GDK_DEBUG", "gl-disable", TRUE);
    GtkApplication* application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
    char* arguments[] = {argv[0], nullptr};
    const int status = g_application_run(G_APPLICATION(application), 1, arguments);
    g_object_unref(application);
    return status;
}
