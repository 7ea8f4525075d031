// EarlyKeys.cpp - the window's own key controller, in the capture phase, sees a key before any
// widget of the window does.
#include "editorcommands/EarlyKeys.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <utility>

namespace tovra {

EarlyKeys::~EarlyKeys() { stop(); }

bool EarlyKeys::apply(std::string& kept, unsigned keyval, unsigned modifiers) {
    if (modifiers & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK)) return false;
    if (keyval == GDK_KEY_BackSpace) {
        if (kept.empty()) return false;
        // Back over one whole UTF-8 character.
        std::size_t end = kept.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(kept[end]) & 0xC0) == 0x80) --end;
        kept.erase(end);
        return true;
    }
    if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter) {
        kept += '\n';
        return true;
    }
    const gunichar character = gdk_keyval_to_unicode(keyval);
    if (character < 0x20 || character == 0x7F || !g_unichar_validate(character)) return false;
    char utf8[6];
    kept.append(utf8, static_cast<std::size_t>(g_unichar_to_utf8(character, utf8)));
    return true;
}

void EarlyKeys::watch(GtkWidget* window, GtkWidget* page) {
    stop();
    page_ = page;
    window_ = GTK_WIDGET(g_object_ref(window));
    controller_ = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(controller_, GTK_PHASE_CAPTURE);
    g_signal_connect(controller_, "key-pressed",
                     G_CALLBACK(+[](GtkEventControllerKey* key, guint keyval, guint, GdkModifierType state,
                                    gpointer data) -> gboolean {
                         auto* self = static_cast<EarlyKeys*>(data);
                         GtkWidget* root = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(key));
                         // A field or another tab's page that has the keyboard takes its keys
                         // itself; the starting page would drop them.
                         if (GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(root))) {
                             GtkWidget* page = WEBKIT_IS_WEB_VIEW(focus)
                                                   ? focus
                                                   : gtk_widget_get_ancestor(focus, WEBKIT_TYPE_WEB_VIEW);
                             if (GTK_IS_EDITABLE(focus) || GTK_IS_TEXT_VIEW(focus) || (page && page != self->page_))
                                 return FALSE;
                         }
                         return apply(self->text_, keyval, state) ? TRUE : FALSE;
                     }),
                     this);
    // The window owns the controller; `this` stops it before it goes.
    gtk_widget_add_controller(window_, controller_);
}

std::string EarlyKeys::take() {
    stop();
    return std::exchange(text_, {});
}

void EarlyKeys::stop() {
    page_ = nullptr;
    if (!window_) return;
    gtk_widget_remove_controller(window_, controller_);
    controller_ = nullptr;
    g_object_unref(std::exchange(window_, nullptr));
}

}  // namespace tovra
