// KeyboardFocus.cpp
#include "ui/KeyboardFocus.hpp"

#include <gtk/gtk.h>

namespace tovra::KeyboardFocus {

namespace {

/// What a followed window remembers: the last widget outside the menus that had the keyboard,
/// and whether the menus hold it now.
struct Followed {
    GWeakRef outside;
    bool inMenus = false;
};

GQuark quark() { return g_quark_from_static_string("tovra-keyboard-focus"); }

bool inMenus(GtkWidget* widget) {
    return gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER_MENU_BAR) ||
           gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER_MENU);
}

/// Takes the focus `root` has now into `followed`. A focus that went nowhere (a menu closing,
/// a row removed) changes nothing.
void take(Followed& followed, GtkRoot* root) {
    GtkWidget* focus = gtk_root_get_focus(root);
    if (!focus) return;
    if (inMenus(focus)) {
        followed.inMenus = true;
        return;
    }
    followed.inMenus = false;
    g_weak_ref_set(&followed.outside, focus);
}

}  // namespace

void follow(GtkWindow* window) {
    if (!window || g_object_get_qdata(G_OBJECT(window), quark())) return;
    auto* followed = new Followed;
    g_weak_ref_init(&followed->outside, nullptr);
    take(*followed, GTK_ROOT(window));
    g_object_set_qdata_full(G_OBJECT(window), quark(), followed, +[](gpointer data) {
        auto* followed = static_cast<Followed*>(data);
        g_weak_ref_clear(&followed->outside);
        delete followed;
    });
    g_signal_connect(window, "notify::focus-widget", G_CALLBACK(+[](GObject* window, GParamSpec*, gpointer) {
                         if (auto* followed = static_cast<Followed*>(g_object_get_qdata(window, quark())))
                             take(*followed, GTK_ROOT(window));
                     }),
                     nullptr);
}

GtkWidget* of(GtkRoot* root) {
    if (!root) return nullptr;
    auto* followed = static_cast<Followed*>(g_object_get_qdata(G_OBJECT(root), quark()));
    if (!followed) return gtk_root_get_focus(root);
    take(*followed, root);
    if (!followed->inMenus) return gtk_root_get_focus(root);
    // The reference is dropped at once: the widget lives on in its window, and a caller only
    // compares it.
    GtkWidget* outside = GTK_WIDGET(g_weak_ref_get(&followed->outside));
    if (outside) g_object_unref(outside);
    return outside;
}

bool within(GtkWidget* widget) {
    if (!widget) return false;
    GtkWidget* focus = of(gtk_widget_get_root(widget));
    return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

GtkWidget* field(GtkRoot* root) {
    GtkWidget* focus = of(root);
    // A field that went from the screen while the menus held the keyboard takes no commands.
    if (!focus || !gtk_widget_get_mapped(focus)) return nullptr;
    return GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus) ? focus : nullptr;
}

}  // namespace tovra::KeyboardFocus
