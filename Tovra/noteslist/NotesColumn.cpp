// NotesColumn.cpp - the column's widgets and the table side of the notes list: selection,
// scrolling, focus and the empty-state panel, over rows made on demand.
#include "noteslist/NotesColumn.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "notes/NoteLists.hpp"
#include "noteslist/NotesColumnWidgets.hpp"
#include "noteslist/NotesListStyle.hpp"
#include "shell/Localization.hpp"
#include "ui/Alert.hpp"

namespace tovra {

NotesColumn::NotesColumn(NoteLists& lists, Defaults& defaults, NoteListHooks listHooks, NoteMenuHooks menuHooks)
    : lists_(lists),
      defaults_(defaults),
      listHooks_(listHooks),
      menuHooks_(std::move(menuHooks)),
      widgets_(std::make_unique<Widgets>()) {
    build();
    buildMenu();
}

NotesColumn::~NotesColumn() {
    // The rows are unbound now, while the column they call back is still whole; a view that
    // outlives the column would unbind them later.
    if (widgets_->view) widgets_->view->set_model({});
    dismissAlert(std::move(widgets_->dialog));
    dismissAlert(std::move(widgets_->alert));
    if (widgets_->menu) widgets_->menu->unparent();
    widgets_->bound.clear();
}

Gtk::Widget& NotesColumn::widget() { return *widgets_->root; }

void NotesColumn::show(NoteList* list) {
    if (!list) {
        // The rows are unbound while the list they read is still whole; the list then goes
        // before the column, so nothing it runs may reach widgets that are gone.
        if (widgets_->view) widgets_->view->set_model({});
        list_ = nullptr;
        return;
    }
    list_ = list;
    list_->updateEmpty();
}

void NotesColumn::build() {
    installNotesListStyle();
    auto& w = *widgets_;
    w.root = std::make_unique<Gtk::Overlay>();
    w.root->add_css_class("notes-column");

    w.selection = Gtk::SingleSelection::create(Glib::wrap(w.rows.model(), true));
    w.selection->set_autoselect(false);
    w.selection->set_can_unselect(true);
    w.selection->signal_selection_changed().connect([this](guint, guint) {
        updateSeparators();
        if (list_) list_->selectionChanged(widgets_->keyDown);
    });

    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { setupCell(*item); });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { bindCell(*item); });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { unbindCell(*item); });

    w.view = Gtk::make_managed<Gtk::ListView>(w.selection, factory);
    w.view->add_css_class("notes-list");
    setAccessibleLabel(*w.view, Localization::title("Notes"));
    installKeys();
    installClicks();

    w.scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    w.scroll->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    w.scroll->set_child(*w.view);
    w.scroll->get_vadjustment()->signal_value_changed().connect([this] { readRowsInView(); });
    w.scroll->get_vadjustment()->signal_changed().connect([this] { readRowsInView(); });
    w.scroll->set_vexpand(true);
    w.scroll->set_hexpand(true);
    w.root->set_child(*w.scroll);

    // The panel sits a little above the centre, never wider than the column less its margins.
    w.empty = std::make_unique<EmptyStateView>(Localization::title("Open Folder…"));
    w.empty->widget().add_css_class("notes-empty");
    w.empty->widget().set_margin_bottom(60);
    w.root->add_overlay(w.empty->widget());
}

void NotesColumn::replaceRows(std::size_t first, std::size_t removed, std::size_t added) {
    measureRows();
    // The focused row may go with the rows replaced: the list keeps the keyboard focus.
    const bool focused = hasFocus();
    widgets_->rows.splice(first, removed, added);
    if (focused && !hasFocus()) widgets_->view->grab_focus();
    // The rows next to the change may have gained or lost a hairline.
    updateSeparators();
}

void NotesColumn::measureRows() {
    auto& w = *widgets_;
    const auto count = list_->rows().size();
    w.tops.resize(count + 1);
    w.tops[0] = 0;
    for (std::size_t row = 0; row < count; ++row) w.tops[row + 1] = w.tops[row] + list_->rowHeight(row);
}

std::pair<std::size_t, std::size_t> NotesColumn::readRange() const {
    const auto& w = *widgets_;
    if (!list_ || w.tops.size() < 2) return {0, 0};
    const auto adjustment = w.scroll->get_vadjustment();
    const double page = adjustment->get_page_size();
    if (page <= 0) return {0, 0};
    const double top = adjustment->get_value() - page;
    const double bottom = adjustment->get_value() + 2 * page;
    // The first row ending below the top, and the first row starting at or below the bottom.
    const auto first = std::upper_bound(w.tops.begin() + 1, w.tops.end(), top) - (w.tops.begin() + 1);
    const auto end = std::lower_bound(w.tops.begin(), w.tops.end() - 1, bottom) - w.tops.begin();
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(std::max(first, end))};
}

void NotesColumn::readRowsInView() {
    if (!list_) return;
    const auto [first, end] = readRange();
    for (auto row = first; row < end && row < list_->rows().size(); ++row) list_->read(row);
}

void NotesColumn::reloadRow(std::size_t row) {
    for (auto* cell : widgets_->bound)
        if (cell->row() == row) fill(*cell, row);
}

std::optional<std::size_t> NotesColumn::selectedRow() const {
    const auto selected = widgets_->selection->get_selected();
    if (selected == GTK_INVALID_LIST_POSITION) return std::nullopt;
    return selected;
}

void NotesColumn::select(std::size_t row) { widgets_->selection->set_selected(static_cast<guint>(row)); }

void NotesColumn::deselectAll() { widgets_->selection->set_selected(GTK_INVALID_LIST_POSITION); }

void NotesColumn::scrollTo(std::size_t row) {
    // GTK 4.8 has no scroll call on the view; its own action does the same.
    gtk_widget_activate_action(GTK_WIDGET(widgets_->view->gobj()), "list.scroll-to-item", "u", static_cast<guint>(row));
}

bool NotesColumn::hasFocus() const {
    auto* root = widgets_->view->get_root();
    auto* focus = root ? root->get_focus() : nullptr;
    return focus && (focus == widgets_->view || focus->is_ancestor(*widgets_->view));
}

double NotesColumn::scrollOffset() const { return widgets_->scroll->get_vadjustment()->get_value(); }

void NotesColumn::setScrollOffset(double offset) { widgets_->scroll->get_vadjustment()->set_value(offset); }

double NotesColumn::visibleHeight() const {
    const int height = widgets_->scroll->get_height();
    return height > 0 ? height : std::numeric_limits<double>::quiet_NaN();
}

void NotesColumn::showEmpty(NoteList::EmptyState state) {
    auto& w = *widgets_;
    using State = NoteList::EmptyState;
    if (state == State::hidden) return w.empty->hide();
    const char* icon = "";
    switch (state) {
        case State::noTaggedDocuments: icon = "bookmark-new-symbolic"; break;
        case State::noDocuments: icon = "text-x-generic-symbolic"; break;
        case State::noFolderOpen: icon = "folder-symbolic"; break;
        case State::folderUnavailable: icon = "folder-saved-search-symbolic"; break;
        default: break;
    }
    const bool button = NoteList::emptyOffersOpenFolder(state);
    w.empty->button()->set_action_name(button ? "app.openFolder" : "");
    w.empty->show({.icon = icon,
                   .title = NoteList::emptyTitle(state),
                   .busy = state == State::reading,
                   .button = button});
}

void NotesColumn::presentError(const std::string& message) {
    auto* window = dynamic_cast<Gtk::Window*>(widgets_->root->get_root());
    auto dialog = makeAlert({.message = message, .parent = window});
    dialog->signal_response().connect([this](int) { dismissAlert(std::move(widgets_->alert)); });
    dialog->show();
    dismissAlert(std::move(widgets_->alert));
    widgets_->alert = std::move(dialog);
}

}  // namespace tovra
