// FolderSearchView.cpp - the search field with its options button and the results list over a
// tree of the search's rows; the row cells are in FolderSearchView+Cells.cpp.
#include "noteslist/FolderSearchView.hpp"

#include "noteslist/FolderSearchViewWidgets.hpp"
#include "noteslist/NotesListStyle.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

// The options button's icon, with every option off and with any on.
constexpr const char* kOptionsIcon = "view-more-horizontal-symbolic";
constexpr const char* kOptionsOnIcon = "view-more-symbolic";

// The name is the action's name in the "search" group, so a menu item refers to it as
// "search.regex"; the title is the English text that is looked up for translation.
struct OptionAction {
    const char* name;
    FolderSearch::Option option;
    const char* title;
};
// showQuery pairs these by index with its array of values, so a new option must be added to both
// at the same place.
constexpr OptionAction kOptions[] = {
    {"caseSensitive", FolderSearch::Option::caseSensitive, "Match Case"},
    {"wholeWord", FolderSearch::Option::wholeWord, "Whole Words"},
    {"regex", FolderSearch::Option::regex, "Regular Expression"},
};

}  // namespace

// The widgets are built before the search, since it gets this view as its port and may call reload
// or select on it.
FolderSearchView::FolderSearchView(FolderSearchServices services, FolderSearchHooks hooks)
    : widgets_(std::make_unique<Widgets>()) {
    installNotesListStyle();
    buildField();
    buildResults();
    auto shown = std::move(hooks.showQuery);
    // The caller's hook was moved out first because this lambda replaces it. The view updates its
    // own field and options, then passes the query on if the caller gave a hook. The lambda keeps
    // this, so the view must stay at its address.
    hooks.showQuery = [this, shown = std::move(shown)](const FolderSearch::Query& query) {
        showQuery(query);
        if (shown) shown(query);
    };
    // SearchPort is a private base, so the cast has to be made here, in a member; inside
    // make_unique the conversion would not be accessible.
    search_ = std::make_unique<FolderSearch>(std::move(services), static_cast<SearchPort&>(*this), std::move(hooks));
    showQuery(search_->query());
}

// The search holds this view as its port, so it goes first, while the widgets and the overrides
// still work. Signal handlers that run later find search_ null and do nothing.
FolderSearchView::~FolderSearchView() { search_.reset(); }

Gtk::Widget& FolderSearchView::field() { return *widgets_->fieldBox; }

Gtk::Widget& FolderSearchView::results() { return *widgets_->scroll; }

void FolderSearchView::buildField() {
    auto& w = *widgets_;
    w.fieldBox = std::make_unique<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    w.entry = Gtk::make_managed<Gtk::SearchEntry>();
    // gtkmm 4.8 sets this as on a Gtk::Entry, which a search entry is not.
    g_object_set(w.entry->gobj(), "placeholder-text", Localization::title("Search").c_str(), nullptr);
    setAccessibleLabel(*w.entry, Localization::title("Search File Names and Text"));
    w.entry->set_hexpand(true);
    // Every change, not only after the entry's own pause: the search keeps its own.
    w.entry->signal_changed().connect([this] {
        // The flag is set while showQuery writes the text itself; without it that change would
        // come back to the search as if typed.
        if (!showingQuery_ && search_) search_->fieldChanged(widgets_->entry->get_text().raw());
    });
    w.entry->signal_activate().connect([this] {
        if (search_) search_->run(true);
    });
    auto keys = Gtk::EventControllerKey::create();
    // Capture lets fieldKey see the Down key before the text widget inside the entry handles it.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect([this](guint keyval, guint, Gdk::ModifierType) { return fieldKey(keyval); },
                                       false);
    w.entry->add_controller(keys);

    // GTK 4.8 entries hold no buttons: the options sit beside the field, as check items.
    w.actions = Gio::SimpleActionGroup::create();
    auto menu = Gio::Menu::create();
    for (const auto& option : kOptions) {
        auto action = Gio::SimpleAction::create_bool(option.name, false);
        // A boolean action with a handler for activate no longer flips its own state. The click
        // only asks the search to toggle the option, and the check mark changes when showQuery
        // sets the state.
        action->signal_activate().connect([this, option = option.option](const Glib::VariantBase&) {
            if (search_) search_->toggleOption(option);
        });
        w.actions->add_action(action);
        menu->append_item(Localization::makeItem(option.title, std::string("search.") + option.name));
    }
    w.options = Gtk::make_managed<Gtk::MenuButton>();
    w.options->set_icon_name(kOptionsIcon);
    w.options->set_has_frame(false);
    w.options->set_tooltip_text(Localization::title("Find Options"));
    setAccessibleLabel(*w.options, Localization::title("Find Options"));
    w.options->set_menu_model(menu);
    // The prefix must match the "search." of the menu items. The button sits inside this box, so
    // its menu finds the group by looking up through its parents.
    w.fieldBox->insert_action_group("search", w.actions);
    w.fieldBox->append(*w.entry);
    w.fieldBox->append(*w.options);
}

void FolderSearchView::showQuery(const FolderSearch::Query& query) {
    auto& w = *widgets_;
    showingQuery_ = true;
    // Setting the text moves the cursor, so it is skipped when the field already holds it, as when
    // the query came from typing. The change signal is raised inside set_text, so the flag need
    // only be set around this call.
    if (w.entry->get_text().raw() != query.text) w.entry->set_text(query.text);
    showingQuery_ = false;
    const bool values[] = {query.caseSensitive, query.wholeWord, query.regex};
    bool any = false;
    for (std::size_t i = 0; i < std::size(kOptions); ++i) {
        any = any || values[i];
        auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(w.actions->lookup_action(kOptions[i].name));
        // Setting the state does not activate the action, so the option is not toggled back by
        // showing it.
        if (action) action->set_state(Glib::Variant<bool>::create(values[i]));
    }
    w.options->set_icon_name(any ? kOptionsOnIcon : kOptionsIcon);
    if (any)
        w.options->add_css_class("accent");
    else
        w.options->remove_css_class("accent");
}

void FolderSearchView::focusField() {
    widgets_->entry->grab_focus();
    widgets_->entry->select_region(0, -1);
}

// True consumes the key, false leaves it to the entry. With fewer than two rows there is nothing
// below the first row to go to, and the focus stays in the field.
bool FolderSearchView::fieldKey(unsigned int keyval) {
    if (keyval != GDK_KEY_Down && keyval != GDK_KEY_KP_Down) return false;
    // Into the results, on the first row under the first group row.
    if (g_list_model_get_n_items(G_LIST_MODEL(widgets_->tree)) < 2) return false;
    widgets_->view->grab_focus();
    select(1);
    scrollTo(1);
    return true;
}

// Walks the rows now shown and compares addresses, so the item must be the search's own object,
// not an equal copy. A row under a collapsed parent is not in the list and gives nullopt.
std::optional<std::size_t> FolderSearchView::rowOf(const FolderSearch::Item& item) const {
    const auto n = g_list_model_get_n_items(G_LIST_MODEL(widgets_->tree));
    for (guint row = 0; row < n; ++row)
        if (itemAt(row) == &item) return row;
    return std::nullopt;
}

// Past the last row the model gives null, and so does this. The tree row and its item each come
// with a reference to release; the pointer returned is the search's and outlives both.
const FolderSearch::Item* FolderSearchView::itemAt(std::size_t row) const {
    GtkTreeListRow* treeRow = gtk_tree_list_model_get_row(widgets_->tree, static_cast<guint>(row));
    if (!treeRow) return nullptr;
    const auto* item = searchItemOf(gtk_tree_list_row_get_item(treeRow), true);
    g_object_unref(treeRow);
    return item;
}

const FolderSearch::Item* FolderSearchView::selectedItem() const {
    const auto selected = widgets_->selection->get_selected();
    return selected == GTK_INVALID_LIST_POSITION ? nullptr : itemAt(selected);
}

// With autoselect off, a position past the end leaves no row selected.
void FolderSearchView::select(std::size_t row) { widgets_->selection->set_selected(static_cast<guint>(row)); }

void FolderSearchView::scrollTo(std::size_t row) {
    // The "u" reads a 32-bit unsigned value from the variable arguments, so the cast to guint is
    // needed; a size_t has another width on 64-bit systems.
    gtk_widget_activate_action(GTK_WIDGET(widgets_->view->gobj()), "list.scroll-to-item", "u", static_cast<guint>(row));
}

// A row that is not in the list, for example because its parent is collapsed, counts as not
// expanded.
bool FolderSearchView::isExpanded(const FolderSearch::Item& item) const {
    const auto row = rowOf(item);
    if (!row) return false;
    GtkTreeListRow* treeRow = gtk_tree_list_model_get_row(widgets_->tree, static_cast<guint>(*row));
    const bool expanded = treeRow && gtk_tree_list_row_get_expanded(treeRow);
    if (treeRow) g_object_unref(treeRow);
    return expanded;
}

// Parents must be expanded before their children, since rowOf does not find a row under a
// collapsed one and the call then does nothing. GTK likewise ignores the request for a row without
// children.
void FolderSearchView::expand(const FolderSearch::Item& item) {
    const auto row = rowOf(item);
    if (!row) return;
    GtkTreeListRow* treeRow = gtk_tree_list_model_get_row(widgets_->tree, static_cast<guint>(*row));
    if (!treeRow) return;
    gtk_tree_list_row_set_expanded(treeRow, TRUE);
    g_object_unref(treeRow);
}

std::optional<ScrollOrigin> FolderSearchView::scrollOrigin() const {
    return ScrollOrigin{widgets_->scroll->get_hadjustment()->get_value(), widgets_->scroll->get_vadjustment()->get_value()};
}

// An adjustment clamps to its current range, so an origin saved from a longer list ends up at the
// end of a shorter one.
void FolderSearchView::setScrollOrigin(ScrollOrigin origin) {
    widgets_->scroll->get_hadjustment()->set_value(origin.x);
    widgets_->scroll->get_vadjustment()->set_value(origin.y);
}

}  // namespace tovra
