// PrintOptionsViews.cpp
#include "export/PrintOptionsViews.hpp"

#include <glib.h>
#include <gtkmm.h>

#include "export/PdfFields.hpp"
#include "export/PrintOptions.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "ui/GroupedForm.hpp"
#include "ui/PrefControls.hpp"

namespace tovra {

namespace {

// The literals handed in are English and serve as the lookup keys, so changing a label's wording
// here also changes what is looked up.
std::string title(const char* english) { return Localization::title(english); }

// Whether the keyboard is in `entry` (its text part holds the focus).
bool hasFocus(Gtk::Entry& entry) {
    // In GTK 4 the focus widget of an entry is the text widget inside it, so testing for the entry
    // alone would answer false while the user types. An entry outside a window has no root and
    // counts as unfocused.
    GtkWidget* widget = GTK_WIDGET(entry.gobj());
    GtkRoot* root = gtk_widget_get_root(widget);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
}

}  // namespace

PrintOptionsView::PrintOptionsView(Defaults& defaults, GroupedForm& form) {
    // Of each choice the first text is shown and localized, the second is the same in each
    // language. The fallbacks come from the keys, so a default is changed there and not in this
    // form.
    auto& section = form.addSection();
    section.addRow(title("Margins"),
                   PrefControls::makeDropDown(defaults, std::string(keys::printMargins.name),
                                              {{title("Narrow"), "narrow"}, {title("Normal"), "normal"}, {title("Wide"), "wide"}},
                                              settingText(keys::printMargins.fallback)));
    section.addRow(title("Start each top-level heading on a new page"),
                   PrefControls::makeSwitch(defaults, std::string(keys::printBreakTopHeadings.name),
                                            keys::printBreakTopHeadings.fallback));
}

const std::vector<std::pair<const char*, const char*>>& HeaderFooterView::fields() {
    // The order here is the order of the menu. The second text serves twice: as the action's name
    // in addRow and, wrapped by insert, as the token, so "pageNo" becomes "${pageNo}".
    static const std::vector<std::pair<const char*, const char*>> all = {
        {"Title", "title"},         {"Author", "author"},           {"File Name", "filename"},
        {"Date", "today"},          {"Page Number", "pageNo"},      {"Page Count", "totalPages"},
    };
    return all;
}

std::string HeaderFooterView::example(const std::string& text) {
    // The author in the example is the real name of the user's account, not one taken from a note,
    // as no note is known here.
    const char* name = g_get_real_name();
    return PrintOptions::example(text, name ? name : "", PdfFields::today());
}

// Both rows are built first because refresh reads both entries. exampleRow_ stays null until the
// labels exist, and refresh returns at once while it is null, so a change signal during
// construction does no harm. The closing refresh then shows the stored texts.
HeaderFooterView::HeaderFooterView(Defaults& defaults, GroupedForm& form) {
    auto& section = form.addSection();
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    addRow(defaults, Row::header, *header);
    addRow(defaults, Row::footer, *footer);
    section.addRow(title("Header"), *header);
    section.addRow(title("Footer"), *footer);

    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    lines->set_halign(Gtk::Align::END);
    // The loop variable is a reference to the pointer, so each new label is stored in lines_ for
    // refresh to fill.
    for (auto*& line : lines_) {
        line = Gtk::make_managed<Gtk::Label>();
        line->add_css_class("dim-label");
        line->set_halign(Gtk::Align::END);
        lines->append(*line);
    }
    exampleRow_ = &section.addRow(title("Example"), *lines);
    refresh();
}

// Builds one row and connects its handlers. `field` is an element of this view's own array and the
// lambdas keep its address, so a handler must test its watch before it touches `field` or `this`.
// The view cannot be copied, which would leave the handlers with the first object.
void HeaderFooterView::addRow(Defaults& defaults, Row row, Gtk::Box& container) {
    const bool isHeader = row == Row::header;
    auto& field = rows_[static_cast<int>(row)];
    const auto& key = isHeader ? keys::printHeader : keys::printFooter;
    // The header's sample is a bare field and needs no translation. The footer's holds the word
    // "of", so it goes through the localization.
    field.entry = &PrefControls::makeEntry(defaults, std::string(key.name), key.fallback,
                                           isHeader ? "${title}" : title("${pageNo} of ${totalPages}"));
    field.entry->set_hexpand(true);
    field.entry->set_size_request(260, -1);
    // The form holds the fields and their menus, and may outlive this view.
    field.entry->signal_changed().connect([this, alive = alive_.watch()] {
        if (!alive.expired()) refresh();
    });
    container.set_valign(Gtk::Align::CENTER);
    container.append(*field.entry);

    // The group's name is the prefix of the menu's action names. Title in the header's menu is
    // "header.title", which GTK looks up from the menu button through its parents, finds on this
    // container, and which ends in insert(Row::header, "title").
    const std::string group = isHeader ? "header" : "footer";
    auto actions = Gio::SimpleActionGroup::create();
    auto menu = Gio::Menu::create();
    for (const auto& [english, name] : fields()) {
        actions->add_action(name, [this, alive = alive_.watch(), row, name = std::string(name)] {
            if (!alive.expired()) insert(row, name);
        });
        menu->append(title(english), group + "." + name);
    }
    container.insert_action_group(group, actions);
    field.menu = Gtk::make_managed<Gtk::MenuButton>();
    field.menu->set_icon_name("list-add-symbolic");
    field.menu->set_has_frame(false);
    field.menu->set_menu_model(menu);
    field.menu->set_tooltip_text(title("Insert Field"));
    // The button shows only an icon and its tooltip is the same in both rows, so the accessible
    // label says which row it fills. The -1 ends the list of properties.
    const auto label = Localization::format("Insert Field into %@", {title(isHeader ? "Header" : "Footer")});
    gtk_accessible_update_property(GTK_ACCESSIBLE(field.menu->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    // Opening the menu takes the focus from the field: what it had is kept while the focus goes
    // from the field into its own menu, and dropped when it goes anywhere else.
    // The field's widgets may outlive this view: each handler holds a watch on it.
    struct Watch {
        // Points into the view and dangles once the view is gone, so `alive` has to be read first.
        Field* field;
        AliveToken::Watch alive;
        // GObject calls this when the handler is disconnected or its object goes away, so each
        // connection owns and frees its own Watch.
        static void free(gpointer data, GClosure*) { delete static_cast<Watch*>(data); }
    };
    field.entry->signal_realize().connect([&field, alive = alive_.watch()] {
        if (alive.expired()) return;
        // The focus belongs to the window, which can be asked for only once the entry sits in one,
        // hence the wait for realize.
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(field.entry->gobj()));
        if (!root) return;
        field.focusRoot = root;
        field.focusWatch = g_signal_connect_data(
            root, "notify::focus-widget", G_CALLBACK(+[](GObject* root, GParamSpec*, gpointer data) {
                const auto& watch = *static_cast<Watch*>(data);
                if (watch.alive.expired()) return;
                auto& field = *watch.field;
                GtkWidget* now = gtk_root_get_focus(GTK_ROOT(root));
                // With no focus widget at all both flags stay, so a moment without focus on the
                // way to the menu does not lose the field's state.
                if (!now) return;
                GtkWidget* entry = GTK_WIDGET(field.entry->gobj());
                GtkWidget* menu = GTK_WIDGET(field.menu->gobj());
                if (now == entry || gtk_widget_is_ancestor(now, entry)) {
                    field.inField = true;
                    field.focused = false;
                } else if (now == menu || gtk_widget_is_ancestor(now, menu)) {
                    // Only a move straight from the field counts. Clearing inField next keeps
                    // `focused` true while the focus moves on inside the menu, from the button to
                    // its items.
                    if (field.inField) field.focused = true;
                    field.inField = false;
                } else {
                    field.inField = false;
                    field.focused = false;
                }
            }),
            new Watch{&field, alive}, &Watch::free, GConnectFlags{});
    });
    // Realized again (a settings pane shown again), the field watches its window once.
    field.entry->signal_unrealize().connect([&field, alive = alive_.watch()] {
        // A focusWatch of 0 means nothing is connected. Both members are cleared after
        // disconnecting, so the same handler is not disconnected twice.
        if (alive.expired() || !field.focusWatch) return;
        g_signal_handler_disconnect(field.focusRoot, field.focusWatch);
        field.focusRoot = nullptr;
        field.focusWatch = 0;
    });
    // The selection as it was when the field lost the focus.
    GtkEventController* focus = gtk_event_controller_focus_new();
    // The widget takes over the controller, so it is not released here.
    gtk_widget_add_controller(GTK_WIDGET(field.entry->gobj()), focus);
    g_signal_connect_data(
        focus, "leave", G_CALLBACK(+[](GtkEventControllerFocus*, gpointer data) {
            const auto& watch = *static_cast<Watch*>(data);
            if (watch.alive.expired()) return;
            auto& field = *watch.field;
            // Both ends start at the cursor, so a field without a selection leaves an empty range
            // there for insert.
            field.start = field.end = field.entry->get_position();
            field.entry->get_selection_bounds(field.start, field.end);
        }),
        new Watch{&field, alive_.watch()}, &Watch::free, GConnectFlags{});
    container.append(*field.menu);
}

void HeaderFooterView::insert(Row row, const std::string& name) {
    auto& field = rows_[static_cast<int>(row)];
    const auto token = "${" + name + "}";
    // Read before the text changes. A focused entry gives its live selection; otherwise the range
    // saved on "leave" is used, and only if `focused` says the menu was opened from the field.
    const bool focusedNow = hasFocus(*field.entry);
    int start = field.start, end = field.end;
    if (focusedNow) field.entry->get_selection_bounds(start, end);
    if (focusedNow && start == end) start = end = field.entry->get_position();
    if (focusedNow || field.focused) {
        // The selection goes first, then the token is put at its lower end. With "Page x" and 5 to
        // 6 selected, "x" is deleted, "${pageNo}" goes in at 5, and insert_text moves `at` to 14,
        // just behind it.
        if (start != end) field.entry->delete_text(std::min(start, end), std::max(start, end));
        int at = std::min(start, end);
        field.entry->insert_text(token, -1, at);
        field.entry->grab_focus();
        // Has to follow grab_focus, which may select the whole text; the next key would then
        // replace it.
        field.entry->set_position(at);
    } else {
        field.entry->set_text(field.entry->get_text() + token);
    }
    // The remembered focus serves one insertion. The field must be entered again before its menu
    // can use a saved range.
    field.focused = false;
}

std::vector<std::string> HeaderFooterView::exampleLines() const {
    std::vector<std::string> out;
    // Asks for the label's own flag, which refresh sets, so the answer does not depend on a window
    // being on screen.
    for (auto* line : lines_)
        if (line->get_visible()) out.push_back(line->get_text());
    return out;
}

void HeaderFooterView::refresh() {
    if (!exampleRow_) return;
    bool any = false;
    // The index stands for Row in both arrays, 0 for the header and 1 for the footer, so they must
    // keep that order.
    for (int i = 0; i < 2; ++i) {
        const std::string text = rows_[i].entry->get_text();
        lines_[i]->set_visible(!text.empty());
        lines_[i]->set_text(text.empty() ? "" : example(text));
        any = any || !text.empty();
    }
    // With both texts empty the whole row goes, not just its two lines.
    exampleRow_->set_visible(any);
}

}  // namespace tovra
