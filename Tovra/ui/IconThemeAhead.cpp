// IconThemeAhead.cpp - GTK's icon theme takes look-ups from any thread once the main thread made
// it, and holds other look-ups while one reads the theme.
#include "ui/IconThemeAhead.hpp"

#include <gtk/gtk.h>

namespace tovra {

void readIconThemeAhead() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return;
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
    // The task keeps the theme until it is done; its end comes back to the main thread.
    GTask* task = g_task_new(theme, nullptr, nullptr, nullptr);
    g_task_run_in_thread(task, [](GTask*, gpointer source, gpointer, GCancellable*) {
        // Any icon reads the indexes; this one is on the toolbar.
        g_object_unref(gtk_icon_theme_lookup_icon(GTK_ICON_THEME(source), "format-text-bold-symbolic", nullptr, 16, 1,
                                                  GTK_TEXT_DIR_NONE, static_cast<GtkIconLookupFlags>(0)));
    });
    g_object_unref(task);
}

}  // namespace tovra
