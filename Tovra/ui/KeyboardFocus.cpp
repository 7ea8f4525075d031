// KeyboardFocus.cpp
#include "ui/KeyboardFocus.hpp"

#include <gtk/gtk.h>

#include <utility>

namespace tovra::KeyboardFocus {

namespace {

/// What a followed window remembers: the last widget outside the menus that had the keyboard,
/// and whether the menus hold it now.
struct Followed {
    GWeakRef outside;
    GWeakRef bar;    // the menu bar that last held the keyboard
    GWeakRef shown;  // the menu of the bar that showed when last looked at
    bool inMenus = false;
    bool keyPressed = false;  // since the menus were last looked at
    guint settling = 0;
};

GQuark quark() { return g_quark_from_static_string("tovra-keyboard-focus"); }

Followed* followedOf(gpointer window) {
    return window ? static_cast<Followed*>(g_object_get_qdata(G_OBJECT(window), quark())) : nullptr;
}

bool inMenus(GtkWidget* widget) {
    return gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER_MENU_BAR) ||
           gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER_MENU);
}

/// Every menu of `bar` that shows, each under its title.
template <class Visit>
void eachOpenMenu(GtkWidget* bar, Visit visit) {
    for (GtkWidget* title = gtk_widget_get_first_child(bar); title; title = gtk_widget_get_next_sibling(title))
        for (GtkWidget* child = gtk_widget_get_first_child(title); child; child = gtk_widget_get_next_sibling(child))
            if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child)) visit(GTK_POPOVER(child));
}

/// Whether the pointer is over `widget`, as the X server has it now.
bool pointerOver(GtkWidget* widget) {
    GtkNative* native = gtk_widget_get_native(widget);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    GdkSeat* seat = surface ? gdk_display_get_default_seat(gdk_surface_get_display(surface)) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    double x = 0;
    double y = 0;
    if (!pointer || !gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr)) return false;
    double dx = 0;
    double dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget, GTK_WIDGET(native), &bounds)) return false;
    const graphene_point_t at = GRAPHENE_POINT_INIT(float(x - dx), float(y - dy));
    return graphene_rect_contains_point(&bounds, &at);
}

/// Run once the focus moved in the menu bar, after what GTK does about it at that moment.
///
/// A press in a submenu reaches the titles of the bar as if the pointer entered them at the
/// submenu's own coordinates; over a title, GTK closes the menu shown and opens that title's,
/// and the release still chooses the item. A menu that took over from another without a key,
/// while the pointer is not over its title, is closed.
///
/// Once no menu shows, the keyboard goes back from the bar to the widget the menus took it from.
gboolean settle(gpointer data) {
    auto* window = static_cast<GtkWindow*>(data);
    Followed* followed = followedOf(window);
    followed->settling = 0;
    auto* bar = static_cast<GtkWidget*>(g_weak_ref_get(&followed->bar));
    if (!bar) return G_SOURCE_REMOVE;
    auto* before = static_cast<GtkWidget*>(g_weak_ref_get(&followed->shown));
    const bool keyPressed = std::exchange(followed->keyPressed, false);
    GtkWidget* shown = nullptr;
    eachOpenMenu(bar, [&](GtkPopover* menu) {
        GtkWidget* widget = GTK_WIDGET(menu);
        // Closing it moves the focus onto its title, which brings this back.
        if (before && widget != before && !keyPressed && !pointerOver(gtk_widget_get_parent(widget)))
            gtk_popover_popdown(menu);
        else
            shown = widget;
    });
    if (before) g_object_unref(before);
    g_weak_ref_set(&followed->shown, shown);
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (!shown && focus && gtk_widget_is_ancestor(focus, bar) && !gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER)) {
        auto* outside = static_cast<GtkWidget*>(g_weak_ref_get(&followed->outside));
        // A widget gone from the screen takes no keys: none has the keyboard rather than a title.
        if (!outside || !gtk_widget_get_mapped(outside) || !gtk_widget_grab_focus(outside))
            gtk_root_set_focus(GTK_ROOT(window), nullptr);
        if (outside) g_object_unref(outside);
    }
    g_object_unref(bar);
    return G_SOURCE_REMOVE;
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

/// Notes the keys that come to `widget` or a widget inside it, before they are handled.
void watchKeys(GtkWidget* widget) {
    static const GQuark watched = g_quark_from_static_string("tovra-keys-watched");
    if (!widget || g_object_get_qdata(G_OBJECT(widget), watched)) return;
    g_object_set_qdata(G_OBJECT(widget), watched, GINT_TO_POINTER(1));
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed",
                     G_CALLBACK(+[](GtkEventControllerKey* keys, guint, guint, GdkModifierType, gpointer) -> gboolean {
                         GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(keys));
                         if (Followed* followed = followedOf(gtk_widget_get_root(widget))) followed->keyPressed = true;
                         return GDK_EVENT_PROPAGATE;
                     }),
                     nullptr);
    gtk_widget_add_controller(widget, keys);
}

void settleLater(GtkWindow* window) {
    Followed* followed = followedOf(window);
    if (followed && !followed->settling) followed->settling = g_idle_add(settle, window);
}

/// Looks at the menus of `bar` each time one opens: GTK may open one without moving the focus.
void watchMenus(GtkWidget* bar, GtkWindow* window) {
    static const GQuark watched = g_quark_from_static_string("tovra-menu-watched");
    for (GtkWidget* title = gtk_widget_get_first_child(bar); title; title = gtk_widget_get_next_sibling(title))
        for (GtkWidget* menu = gtk_widget_get_first_child(title); menu; menu = gtk_widget_get_next_sibling(menu))
            if (GTK_IS_POPOVER(menu) && !g_object_get_qdata(G_OBJECT(menu), watched)) {
                g_object_set_qdata(G_OBJECT(menu), watched, GINT_TO_POINTER(1));
                g_signal_connect_object(menu, "map", G_CALLBACK(settleLater), window, G_CONNECT_SWAPPED);
            }
}

void focusMoved(GtkWindow* window) {
    Followed* followed = followedOf(window);
    if (!followed) return;
    take(*followed, GTK_ROOT(window));
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (!followed->inMenus || !focus) return;
    // A menu's keys stop at its own popover.
    watchKeys(gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER));
    GtkWidget* bar = gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER_MENU_BAR);
    if (!bar) return;
    g_weak_ref_set(&followed->bar, bar);
    watchMenus(bar, window);
    settleLater(window);
}

}  // namespace

void follow(GtkWindow* window) {
    if (!window || followedOf(window)) return;
    auto* followed = new Followed;
    g_weak_ref_init(&followed->outside, nullptr);
    g_weak_ref_init(&followed->bar, nullptr);
    g_weak_ref_init(&followed->shown, nullptr);
    take(*followed, GTK_ROOT(window));
    g_object_set_qdata_full(G_OBJECT(window), quark(), followed, +[](gpointer data) {
        auto* followed = static_cast<Followed*>(data);
        if (followed->settling) g_source_remove(followed->settling);
        g_weak_ref_clear(&followed->outside);
        g_weak_ref_clear(&followed->bar);
        g_weak_ref_clear(&followed->shown);
        delete followed;
    });
    g_signal_connect(window, "notify::focus-widget",
                     G_CALLBACK(+[](GtkWindow* window, GParamSpec*, gpointer) { focusMoved(window); }), nullptr);
    watchKeys(GTK_WIDGET(window));
}

GtkWidget* of(GtkRoot* root) {
    if (!root) return nullptr;
    Followed* followed = followedOf(root);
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
