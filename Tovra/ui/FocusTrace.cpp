// FocusTrace.cpp - GTK's own focus notifications on every toplevel; plain appends to the file.
#include "ui/FocusTrace.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::FocusTrace {

namespace {

std::optional<std::string>& tracePath() {
    static std::optional<std::string> path;
    return path;
}

GQuark followedQuark() { return g_quark_from_static_string("tovra-focus-trace"); }

/// Each line is opened, written and closed, so a reader never sees half of one.
void append(const std::string& line) {
    const auto& path = tracePath();
    if (!path) return;
    if (FILE* file = std::fopen(path->c_str(), "a")) {
        std::fputs((line + "\n").c_str(), file);
        std::fclose(file);
    }
}

std::optional<std::string> stringProperty(GObject* object, const char* name) {
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), name);
    if (!spec || spec->value_type != G_TYPE_STRING || !(spec->flags & G_PARAM_READABLE)) return std::nullopt;
    gchar* value = nullptr;
    g_object_get(object, name, &value, nullptr);
    if (!value) return std::nullopt;
    std::string text = value;
    g_free(value);
    return text;
}

/// The text a widget shows: its own text or label, else its first label's.
std::string shownText(GtkWidget* widget) {
    for (const char* name : {"text", "label"})
        if (auto text = stringProperty(G_OBJECT(widget), name); text && !text->empty()) return *text;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_LABEL(child)) return gtk_label_get_text(GTK_LABEL(child));
        if (auto text = shownText(child); !text.empty()) return text;
    }
    return {};
}

/// The widget's type as GTK names it, without the prefix gtkmm gives the types it derives.
std::string typeName(GtkWidget* widget) {
    std::string name = G_OBJECT_TYPE_NAME(widget);
    constexpr std::string_view derived = "gtkmm__";
    if (name.starts_with(derived)) name.erase(0, derived.size());
    return name;
}

bool isTitle(GtkWidget* widget) {
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(widget), "role");
    if (!spec || !G_IS_PARAM_SPEC_ENUM(spec)) return false;
    int role = 0;
    g_object_get(widget, "role", &role, nullptr);
    GEnumValue* value = g_enum_get_value(G_PARAM_SPEC_ENUM(spec)->enum_class, role);
    return value && std::string_view(value->value_nick) == "title";
}

bool isMenuBarItem(GtkWidget* widget) {
    return g_type_is_a(G_OBJECT_TYPE(widget), g_type_from_name("GtkPopoverMenuBarItem"));
}

/// The titles from the menu bar down to a widget inside a menu; nothing when it is in none.
std::optional<std::vector<std::string>> menuPath(GtkWidget* widget) {
    if (isMenuBarItem(widget)) return std::vector<std::string>{shownText(widget)};
    GtkWidget* menu = gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER_MENU);
    if (!menu) return std::nullopt;
    // Not an item (the menu itself, its scrolled list): named by its type in brackets.
    std::string item = shownText(widget);
    const bool modelButton = g_type_is_a(G_OBJECT_TYPE(widget), g_type_from_name("GtkModelButton"));
    if (item.empty() || !modelButton) item = "[" + typeName(widget) + "]";
    // A submenu that slides into its menu starts with its title, a button back to the menu.
    if (modelButton && isTitle(widget)) item = "‹ " + item;
    std::vector<std::string> path{item};
    // A submenu of the menu bar is a menu of its own attached to the item that opened it.
    while (menu) {
        GtkWidget* opener = gtk_widget_get_parent(menu);
        if (!opener) break;
        if (isMenuBarItem(opener)) {
            path.insert(path.begin(), shownText(opener));
            break;
        }
        GtkWidget* outer = gtk_widget_get_ancestor(opener, GTK_TYPE_POPOVER_MENU);
        if (!outer) break;
        path.insert(path.begin(), shownText(opener));
        menu = outer;
    }
    return path;
}

/// Whether `widget` is a menu item that shows its check or radio mark.
bool marked(GtkWidget* widget) {
    if (!widget || !g_type_is_a(G_OBJECT_TYPE(widget), g_type_from_name("GtkModelButton"))) return false;
    gboolean active = FALSE;
    g_object_get(widget, "active", &active, nullptr);
    return active;
}

std::string titleOf(GtkWindow* window) {
    const char* title = gtk_window_get_title(window);
    return title ? title : "";
}

/// Only a window on screen takes keys: what a hidden one does (a window built ahead, one about to
/// show) is left out, so that the last line says where the next key lands.
void focusMoved(GtkWindow* window) {
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) return;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    const std::string where = titleOf(window) + "\t" + describe(focus);
    // A line apart, so that an item is named the same whatever its mark; written with the focus
    // line in one go, so that a reader never sees one without the other.
    append("focus\t" + where + (marked(focus) ? "\nmarked\t" + where : ""));
}

void follow(GtkWindow* window) {
    if (g_object_get_qdata(G_OBJECT(window), followedQuark())) return;
    g_object_set_qdata(G_OBJECT(window), followedQuark(), GINT_TO_POINTER(1));
    g_signal_connect(window, "notify::focus-widget",
                     G_CALLBACK(+[](GtkWindow* window, GParamSpec*, gpointer) { focusMoved(window); }), nullptr);
    // A dialog may get its title after its first focus: the line is written again under it.
    g_signal_connect(window, "notify::title",
                     G_CALLBACK(+[](GtkWindow* window, GParamSpec*, gpointer) { focusMoved(window); }), nullptr);
    // The window that takes the keyboard says again where its focus is.
    g_signal_connect(window, "notify::is-active", G_CALLBACK(+[](GtkWindow* window, GParamSpec*, gpointer) {
                         if (!gtk_window_is_active(window)) return;
                         append("active\t" + titleOf(window));
                         focusMoved(window);
                     }),
                     nullptr);
    g_signal_connect(window, "notify::visible",
                     G_CALLBACK(+[](GtkWindow* window, GParamSpec*, gpointer) { focusMoved(window); }), nullptr);
}

void followAll(GListModel* windows) {
    for (guint i = 0, count = g_list_model_get_n_items(windows); i < count; ++i) {
        auto* window = static_cast<GtkWindow*>(g_list_model_get_item(windows, i));
        follow(window);
        g_object_unref(window);
    }
}

}  // namespace

std::string describe(GtkWidget* widget) {
    if (!widget) return "none";
    if (auto path = menuPath(widget)) {
        std::string line = "menu";
        for (std::size_t i = 0; i < path->size(); ++i) line += (i == 0 ? " " : " ▸ ") + (*path)[i];
        return line;
    }
    // A drop-down's button is named by the choice it shows; its list's rows are rows.
    GtkWidget* dropDown = gtk_widget_get_ancestor(widget, GTK_TYPE_DROP_DOWN);
    GtkWidget* popover = gtk_widget_get_ancestor(widget, GTK_TYPE_POPOVER);
    if (dropDown && !(popover && gtk_widget_is_ancestor(popover, dropDown))) {
        std::string line = "GtkDropDown";
        GObject* chosen = G_OBJECT(gtk_drop_down_get_selected_item(GTK_DROP_DOWN(dropDown)));
        if (chosen && GTK_IS_STRING_OBJECT(chosen))
            line += std::string(" “") + gtk_string_object_get_string(GTK_STRING_OBJECT(chosen)) + "”";
        return line;
    }
    std::string line = typeName(widget);
    // A field's own text is the user's, not a name for the field.
    if (GTK_IS_EDITABLE(widget) || GTK_IS_TEXT_VIEW(widget)) return line;
    const std::string text = shownText(widget);
    if (!text.empty()) line += " “" + text + "”";
    // A button that shows a symbol or a letter is told apart by its tooltip.
    if (const char* tip = gtk_widget_get_tooltip_text(widget); tip && *tip && g_utf8_strlen(text.c_str(), -1) <= 1)
        line += std::string(" (") + tip + ")";
    return line;
}

void startFromEnvironment() {
    const char* path = g_getenv("TOVRA_TRACE_FOCUS");
    if (!path || !*path || tracePath()) return;
    tracePath() = path;
    GListModel* windows = gtk_window_get_toplevels();
    followAll(windows);
    g_signal_connect(windows, "items-changed",
                     G_CALLBACK(+[](GListModel* windows, guint, guint, guint, gpointer) { followAll(windows); }),
                     nullptr);
}

}  // namespace tovra::FocusTrace
