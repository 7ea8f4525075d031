// KeyboardFocus.cpp
#include "ui/KeyboardFocus.hpp"

#include <gtk/gtk.h>

#include <string_view>

namespace tovra::KeyboardFocus {

namespace {

/// What a followed window remembers: the last widget outside the menus that had the keyboard,
/// and whether the menus hold it now.
struct Followed {
    GWeakRef outside;
    GWeakRef bar;  // the menu bar that last held the keyboard
    bool inMenus = false;
    // An item of the bar was chosen and no key or button was pressed since: a menu of the bar
    // that opens now was not opened by the user.
    bool chosen = false;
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

std::string_view nickOf(GObject* object, const char* property) {
    auto* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), property);
    if (!spec || !G_IS_PARAM_SPEC_ENUM(spec)) return {};
    int value = 0;
    g_object_get(object, property, &value, nullptr);
    const GEnumValue* named = g_enum_get_value(G_PARAM_SPEC_ENUM(spec)->enum_class, value);
    return named ? named->value_nick : std::string_view();
}

/// Whether choosing the menu item `button` closes its menus: a check or radio item switches in
/// place, a title or an item with a submenu moves between menus.
bool closesMenus(GObject* button) {
    if (nickOf(button, "role") != "normal") return false;
    GObject* submenu = nullptr;
    gchar* name = nullptr;
    g_object_get(button, "popover", &submenu, "menu-name", &name, nullptr);
    const bool opens = submenu || (name && *name);
    if (submenu) g_object_unref(submenu);
    g_free(name);
    return !opens;
}

gboolean itemChosen(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
    auto* button = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (!GTK_IS_WIDGET(button) || !gtk_widget_get_ancestor(GTK_WIDGET(button), GTK_TYPE_POPOVER_MENU_BAR))
        return TRUE;
    if (Followed* followed = followedOf(gtk_widget_get_root(GTK_WIDGET(button))); followed && closesMenus(button))
        followed->chosen = true;
    return TRUE;
}

/// Hears every menu item chosen in the process. GTK's menu items are a private type, known by
/// name once the first menu was made: tried again as the menus take the keyboard.
void watchChoices() {
    static bool watching = false;
    if (watching) return;
    const GType item = g_type_from_name("GtkModelButton");
    if (!item || !g_type_class_peek(item)) return;
    const guint clicked = g_signal_lookup("clicked", item);
    if (!clicked) return;
    watching = true;
    g_signal_add_emission_hook(clicked, 0, itemChosen, nullptr, nullptr);
}

/// Every menu of `bar` that shows, each under its title.
template <class Visit>
void eachOpenMenu(GtkWidget* bar, Visit visit) {
    for (GtkWidget* title = gtk_widget_get_first_child(bar); title; title = gtk_widget_get_next_sibling(title))
        for (GtkWidget* child = gtk_widget_get_first_child(title); child; child = gtk_widget_get_next_sibling(child))
            if (GTK_IS_POPOVER(child) && gtk_widget_get_mapped(child)) visit(GTK_POPOVER(child));
}

/// Run once the focus moves in the menu bar, after what GTK does about it at that moment: closes
/// a menu opened on the way out of a choice, and gives the keyboard back once no menu shows.
gboolean settle(gpointer data) {
    auto* window = static_cast<GtkWindow*>(data);
    Followed* followed = followedOf(window);
    followed->settling = 0;
    auto* bar = static_cast<GtkWidget*>(g_weak_ref_get(&followed->bar));
    if (!bar) return G_SOURCE_REMOVE;
    bool open = false;
    eachOpenMenu(bar, [&](GtkPopover* menu) {
        // Closing it moves the focus onto its title, which brings this back.
        if (followed->chosen)
            gtk_popover_popdown(menu);
        else
            open = true;
    });
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (!open && focus && gtk_widget_is_ancestor(focus, bar) && !gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER)) {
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

void focusMoved(GtkWindow* window) {
    Followed* followed = followedOf(window);
    if (!followed) return;
    take(*followed, GTK_ROOT(window));
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    if (!followed->inMenus || !focus) return;
    watchChoices();
    GtkWidget* bar = gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER_MENU_BAR);
    if (!bar) return;
    g_weak_ref_set(&followed->bar, bar);
    if (!followed->settling) followed->settling = g_idle_add(settle, window);
}

gboolean pressed(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer) {
    switch (gdk_event_get_event_type(event)) {
    case GDK_KEY_PRESS:
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
        if (Followed* followed = followedOf(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller))))
            followed->chosen = false;
        break;
    default:
        break;
    }
    return GDK_EVENT_PROPAGATE;
}

}  // namespace

void follow(GtkWindow* window) {
    if (!window || followedOf(window)) return;
    auto* followed = new Followed;
    g_weak_ref_init(&followed->outside, nullptr);
    g_weak_ref_init(&followed->bar, nullptr);
    take(*followed, GTK_ROOT(window));
    g_object_set_qdata_full(G_OBJECT(window), quark(), followed, +[](gpointer data) {
        auto* followed = static_cast<Followed*>(data);
        if (followed->settling) g_source_remove(followed->settling);
        g_weak_ref_clear(&followed->outside);
        g_weak_ref_clear(&followed->bar);
        delete followed;
    });
    g_signal_connect(window, "notify::focus-widget",
                     G_CALLBACK(+[](GtkWindow* window, GParamSpec*, gpointer) { focusMoved(window); }), nullptr);
    // Seen before any widget takes it, a key or a press in a menu too.
    GtkEventController* presses = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(presses, GTK_PHASE_CAPTURE);
    g_signal_connect(presses, "event", G_CALLBACK(pressed), nullptr);
    gtk_widget_add_controller(GTK_WIDGET(window), presses);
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
