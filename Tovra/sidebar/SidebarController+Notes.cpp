// SidebarController+Notes.cpp - the notes list and the folder search of the sidebar: placed in
// the list pane and the column, pointed at the root folder or a chosen folder, and kept up to
// date with the files and the mode.
#include <gtkmm.h>

#include "document/MarkdownDocument.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowContext.hpp"
#include "folders/RootFolder.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "sidebar/FileTree.hpp"
#include "sidebar/SidebarController.hpp"

namespace tovra {

namespace {

// A box takes its children back only through its own remove.
void unplace(Gtk::Widget& widget) {
    // A widget with no parent, or whose parent is no box, is left where it is, since the cast then
    // gives null.
    if (auto* box = dynamic_cast<Gtk::Box*>(widget.get_parent())) box->remove(widget);
}

}  // namespace

// Builds the notes part through the window's factory hook and places its three widgets. Without
// the hook, or when it returns null, notes_ stays null, and the methods below treat that as a
// sidebar without notes.
void SidebarController::makeNotes() {
    if (!hooks_.makeNotes) return;
    NoteListHooks list;
    list.documentPath = [this] { return documentPath(); };
    list.selectedFolder = [this] { return root_->selectedFolder(); };
    list.openInPlace = [this](const std::filesystem::path& file, bool newWindow, bool newTab, bool keepFocus) {
        openInPlace(file, newWindow, newTab, keepFocus);
    };
    list.trashItem = [this](const std::filesystem::path& file) { trashItem(file); };
    list.taggedFiles = [this](const std::string& tag) {
        // A tag the index does not hold yields an empty list rather than an error, as does a call
        // while tags_ is unset.
        const auto node = tags_ ? tags_->index().node(tag) : nullptr;
        return node ? node->all : std::vector<std::filesystem::path>{};
    };
    // The window shows the list's title and count while it has no real document.
    list.titleChanged = [this](const std::string& title, const std::string& count) {
        if (!editor_.expired()) columns_->listTitleChanged(title, count);
    };

    FolderSearchHooks search;
    search.root = [this] { return rootPath_; };
    search.explicitRoot = [this] { return root_->explicitRoot(); };
    search.visible = [this] {
        // Search mode alone is not enough: a column that is closed or on a hidden tab leaves the
        // field unmapped, and the search then counts as not visible.
        return mode_ == SidebarMode::search && !editor_.expired() && notes_ && notes_->searchField().get_mapped();
    };
    search.hasEditor = [this] { return !editor_.expired(); };
    search.searchChanged = [this] { searchChanged(); };
    search.updateEmpty = [this] { updateEmpty(); };

    notes_ = hooks_.makeNotes(*this, std::move(list), std::move(search));
    if (!notes_) return;
    // The search field sits where the outline's filter field does, one of them shown at a time;
    // its results take the tree's place.
    auto* scroller = tree_->widget().get_parent();
    // This is the box that build() fills with the filter field, the tree's scroller and the
    // outline, in that order. The placement below depends on the filter being its first child.
    auto* box = dynamic_cast<Gtk::Box*>(scroller->get_parent());
    auto& field = notes_->searchField();
    field.set_margin(8);
    box->insert_child_after(field, *box->get_first_child());
    auto& results = notes_->searchResults();
    results.set_vexpand(true);
    box->insert_child_after(results, *scroller);
    auto& column = notes_->column();
    column.set_vexpand(true);
    column.set_hexpand(true);
    dynamic_cast<Gtk::Box&>(listView()).append(column);
}

// The widgets leave their boxes while notes_ still exists, because resetting it first would leave
// nothing to ask for them. A second call does nothing.
void SidebarController::dropNotes() {
    if (!notes_) return;
    unplace(notes_->searchField());
    unplace(notes_->searchResults());
    unplace(notes_->column());
    notes_.reset();
}

// Called by show() once mode_ is settled, so the checks below see the new mode and not the one
// being left.
void SidebarController::showNotes(const SidebarVisibility& shown, bool focused) {
    if (!notes_) return;
    notes_->searchField().set_visible(shown.searchField);
    notes_->searchResults().set_visible(shown.results);
    // The keyboard follows from one field to the other when the mode changes. For the outline,
    // show() moves it to the filter field instead.
    if (focused && mode_ != SidebarMode::outline) notes_->focusSearchField();
    if (mode_ == SidebarMode::search) notes_->search().refresh();
}

std::optional<std::filesystem::path> SidebarController::selectedFolder() const { return root_->selectedFolder(); }

std::optional<std::string> SidebarController::rootBookmark() const { return root_->rootBookmark(); }

void SidebarController::setRootBookmark(const std::optional<std::string>& bookmark) {
    root_->setRootBookmark(bookmark);
}

std::optional<std::string> SidebarController::rootIdentity() const { return root_->rootIdentity(); }

void SidebarController::setRootIdentity(const std::optional<std::string>& identity) {
    root_->setRootIdentity(identity);
}

void SidebarController::restoreRoot(const std::filesystem::path& folder, const std::optional<std::string>& bookmark,
                                    const std::optional<std::string>& identity) {
    root_->restore(folder, bookmark, identity);
    updateEmpty();
}

// A sidebar without notes counts as having an empty query, so callers need no check of their own.
bool SidebarController::searchQueryEmpty() const { return !notes_ || notes_->search().query().text.empty(); }

// The query's text drives the mode: typing a first letter in the files mode asks for search, and
// deleting the last one asks for files again. The outline stays, whatever the query does.
void SidebarController::searchChanged() {
    if (mode_ == SidebarMode::outline) return;
    show(searchQueryEmpty() ? SidebarMode::files : SidebarMode::search, true);
}

void SidebarController::clearSearch() {
    if (notes_) notes_->search().search({}, std::nullopt);
}

void SidebarController::showTag(const std::string& tag) {
    if (columns_) columns_->showTags();
    selectTag(tag);
}

// The column is switched to search before the query is set, so the results have their place when
// they arrive.
void SidebarController::searchFolder(const std::string& text) {
    if (columns_) columns_->setSidebar(true, SidebarMode::search, true, false);
    if (notes_) notes_->search().search({.text = text}, std::nullopt);
}

void SidebarController::refreshSearch() {
    if (notes_) notes_->search().refresh();
}

void SidebarController::focusSearchField() {
    if (notes_) notes_->focusSearchField();
}

bool SidebarController::listHasFocus() const { return notes_ && notes_->listHasFocus(); }

// Being in the list view is not enough; the list's column must also be on screen, or focus would
// go to a widget nobody sees.
bool SidebarController::listShown() const {
    return notes_ && fileView_ == FileView::list && notes_->column().get_mapped();
}

std::optional<NoteList::Source> SidebarController::folderSource(const std::filesystem::path& folder) const {
    return NoteList::Source::ofFolder(folder, services_.defaults.get(keys::notesListSubfolders));
}

void SidebarController::notesListSubfoldersChanged(bool subfolders) {
    if (!notes_) return;
    auto& list = notes_->list();
    const auto source = list.source();
    // Only a folder's list depends on this setting. A tag's list, an empty list and one already
    // made with the same value are left alone.
    if (!source || source->kind != NoteList::Source::Kind::folder || source->subfolders == subfolders) return;
    list.reload(NoteList::Source::ofFolder(source->folder, subfolders), false, true);
}

void SidebarController::listRoot() {
    if (!notes_ || fileView_ != FileView::list) return;
    // Without a root the list is given no source, which drops whatever the previous root had
    // shown.
    notes_->list().reload(rootPath_ ? folderSource(*rootPath_) : std::nullopt, false, false);
}

void SidebarController::clearList() {
    if (notes_) notes_->list().reload(std::nullopt, false, false);
}

void SidebarController::reloadListIfStale(bool followMove) {
    if (!notes_) return;
    auto& list = notes_->list();
    // Catches up on changes that listFilesChanged() only marked while the list was off screen. The
    // source stays the same.
    if (list.stale() && list.source()) list.reload(list.source(), false, followMove);
}

void SidebarController::listFilesChanged() {
    if (!notes_) return;
    notes_->search().filesChanged();
    auto& list = notes_->list();
    if (!list.source()) return;
    // A list on screen is read again at once; otherwise it is only marked stale, so changes made
    // while it is hidden cost no reading until reloadListIfStale() runs.
    if (fileView_ == FileView::list && !editor_.expired() && notes_->column().get_mapped())
        list.reload(list.source(), true, true);
    else
        list.setStale();
}

}  // namespace tovra
