// EditorController+Sidebar.cpp - the commands that show and hide the sidebar and the notes list,
// choose the sidebar's mode and file view, and open a folder in it.
#include <gtkmm.h>

#include "editor/ColumnSlides.hpp"
#include "editor/ColumnSplit.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/MenuItems.hpp"
#include "editor/SidebarPort.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "ui/FileChooser.hpp"
#include "web/EditorWebView.hpp"

namespace tovra {

// Builds the sidebar into its two column slots and runs the commands that change the columns. Most
// commands end in setSidebar, setFileView or toggleNotesList, which update the sidebar, move the
// column and mark the restorable state as changed. In the other direction, columnCollapsed takes
// in a column's new state and posts listCollapsed, which writes a dragged list column back to the
// stored choice. The slots must exist before makeSidebar runs, and without a sidebar the commands
// do nothing.
void EditorController::makeSidebar() {
    if (!services_->makeSidebar) return;
    sidebar_ = services_->makeSidebar(*this);
    if (!sidebar_) return;
    sidebar_->view().set_vexpand(true);
    sidebar_->listView().set_vexpand(true);
    sidebarSlot_->append(sidebar_->view());
    listSlot_->append(sidebar_->listView());
    // Passed weakly, since the controller holds the sidebar; a strong link back would keep both
    // alive.
    sidebar_->setEditor(weak_from_this());
    sidebar_->documentChanged();
    // While this is set, columnCollapsed does not call fitNavigation for the change. With no
    // stored choice the sidebar starts collapsed.
    restoringColumns_ = true;
    columns_->setCollapsed(0, !services_->defaults.find(keys::sidebarVisible).value_or(false));
    restoringColumns_ = false;
    restoreColumnLayout(true);
}

// Column 0 is the sidebar and column 1 the notes list. Navigation is not refitted during a restore
// or a slide, but the frames are saved and the actions validated for every change.
void EditorController::columnCollapsed(int column, bool collapsed) {
    if (!restoringColumns_ && (!slides_ || slides_->sliding() == 0)) fitNavigation();
    saveColumnFrames();
    shareColumns(false);
    if (column == 0) invalidateRestorableState();
    // Files changed while the search was out of sight.
    if (column == 0 && !collapsed && sidebar_) sidebar_->refreshSearch();
    validateActions();
    // Taken in later, as the column is then or is sliding to: several changes in one turn are one.
    if (column != 1 || std::exchange(listChangePosted_, true)) return;
    services_->mainQueue.post([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self || !self->columns_) return;
        // Cleared before listCollapsed runs, so that a collapse caused by that call can post
        // again.
        self->listChangePosted_ = false;
        self->listCollapsed(!self->shows(SideColumn::list));
    });
}

// Brings a window built ahead into line with the current defaults. The file view and list flag go
// in first because fitNotesList, at the end, decides from them through listMayShow.
void EditorController::adoptColumns() {
    if (!sidebar_) return;
    // The settings may have changed since the window was built ahead.
    const auto& defaults = services_->defaults;
    sidebar_->setFileView(defaults.get(keys::fileView));
    sidebar_->setNotesListVisible(defaults.get(keys::notesListVisible));
    setColumnCollapsed(SideColumn::sidebar, !defaults.find(keys::sidebarVisible).value_or(false));
    const std::optional<SidebarMode> wanted = defaults.find(keys::sidebarMode);
    if (wanted && *wanted != sidebar_->mode()) sidebar_->show(*wanted, false);
    restoreColumnLayout(true);
    fitNotesList();
}

// The flag alone is not enough: with notesListVisible true but the tree view chosen, or no root
// folder, the column stays closed and the flag keeps its value for later.
bool EditorController::listMayShow() const {
    return sidebar_ && sidebar_->fileView() == FileView::list && sidebar_->root() && sidebar_->notesListVisible();
}

void EditorController::setSidebar(bool shown, std::optional<SidebarMode> mode, bool persist, bool animated) {
    if (!sidebar_) return;
    // Read before the change, because hiding the sidebar can take the focus away from it.
    const bool hadFocus = sidebar_->hasFocus();
    auto change = [this, shown, mode, persist, animated] {
        if (mode) sidebar_->show(*mode, persist);
        if (!animated) setColumnCollapsed(SideColumn::sidebar, !shown);
    };
    // changeColumns is used only for an attached page on screen; otherwise the change runs
    // directly.
    if (attached_ && visible())
        changeColumns(false, nullptr, change);
    else
        change();
    // An animated change leaves the column to slide; an unanimated one has already set it in the
    // change above and only settles the slide state here.
    if (animated)
        slide(SideColumn::sidebar, !shown);
    else
        settleSlide(SideColumn::sidebar, !shown);
    if (shown)
        sidebar_->refreshTagsIfStale(false);
    else if (hadFocus && attached_ && web_)
        gtk_widget_grab_focus(GTK_WIDGET(web_->webView()));
    // Without persist the defaults keep their old value and the other tabs are not told.
    if (persist) {
        services_->defaults.set(keys::sidebarVisible, shown);
        shareColumns(true);
    }
    invalidateRestorableState();
    validateActions();
}

// An unknown name changes nothing. Choosing the list also turns its column back on, even if the
// list was already the view: then changed is false and fitNotesList alone reopens the column.
void EditorController::setFileView(const std::string& name) {
    const auto view = fileViewNamed(name);
    if (!sidebar_ || !view) return;
    // Compared before setFileView below, after which the two would be equal.
    const bool changed = sidebar_->fileView() != *view;
    const bool listFocused = sidebar_->fileListHasFocus();
    sidebar_->setFileView(*view);
    if (view == FileView::list) {
        sidebar_->setNotesListVisible(true);
        services_->defaults.set(keys::notesListVisible, true);
    }
    const SidebarMode mode = sidebar_->mode();
    // The outline gives way to the files, while a running search stays in place.
    sidebar_->show(mode == SidebarMode::outline ? SidebarMode::files : mode, true);
    changeColumns(false, nullptr, [this, changed] {
        if (changed)
            applyFileView();
        else
            fitNotesList();
    });
    if (listFocused) sidebar_->focusFileList();
    invalidateRestorableState();
    validateActions();
}

void EditorController::chooseFileView(const std::optional<std::string>& view) {
    setSidebar(true, std::nullopt, true, false);
    setFileView(view.value_or("tree"));
}

// The list is filled only in list view and cleared otherwise. The document is revealed last, after
// the tree and the list have been brought up to date.
void EditorController::applyFileView() {
    if (!sidebar_) return;
    fitNotesList();
    sidebar_->reloadTree();
    sidebar_->restoreTreeState();
    if (sidebar_->fileView() == FileView::list)
        sidebar_->listRoot();
    else
        sidebar_->clearList();
    sidebar_->revealDocument(true);
}

void EditorController::fitNotesList() {
    if (!sidebar_) return;
    changeColumns(false, nullptr, [this] {
        restoreColumnLayout(false);
        setColumnCollapsed(SideColumn::list, !listMayShow());
    });
}

// With asked true the column slides and the new state is shared; otherwise it changes at once and
// is not shared here. The target comes from listMayShow, not nowShown: with no root folder the
// flag can become true while the column stays closed.
void EditorController::toggleNotesList(bool asked) {
    if (!sidebar_ || sidebar_->fileView() != FileView::list) return;
    const bool listFocused = sidebar_->listHasFocus();
    const bool nowShown = !shows(SideColumn::list);
    sidebar_->setNotesListVisible(nowShown);
    services_->defaults.set(keys::notesListVisible, nowShown);
    if (asked) {
        changeColumns(false, nullptr, [this] { restoreColumnLayout(false); });
        slide(SideColumn::list, !listMayShow());
    } else {
        changeColumns(false, nullptr, [this] { fitNotesList(); });
        settleSlide(SideColumn::list, !listMayShow());
    }
    // The hidden list can't keep the focus, so it goes to the page.
    if (listFocused && !nowShown && web_) gtk_widget_grab_focus(GTK_WIDGET(web_->webView()));
    if (nowShown) sidebar_->reloadListIfStale(true);
    invalidateRestorableState();
    if (asked) shareColumns(true);
}

void EditorController::listCollapsed(bool collapsed) {
    if (!sidebar_ || restoringColumns_) return;
    // The flag means shown and the argument means collapsed, so equal values are a conflict: flag
    // true with collapsed true stores false.
    if (sidebar_->fileView() == FileView::list && sidebar_->root()) {
        // The column disagrees with the stored choice: the user dragged it.
        if (sidebar_->notesListVisible() == collapsed) {
            sidebar_->setNotesListVisible(!collapsed);
            services_->defaults.set(keys::notesListVisible, !collapsed);
            invalidateRestorableState();
        }
        if (!collapsed) sidebar_->reloadListIfStale(true);
    } else if (shows(SideColumn::list)) {
        // In tree view or without a root the list has no place, so listMayShow is false and this
        // closes it.
        fitNotesList();
    }
}

void EditorController::showTags() {
    if (!sidebar_) return;
    if (!sidebar_->searchQueryEmpty()) sidebar_->clearSearch();
    // The tags section is switched on in the defaults if needed, before the sidebar opens and
    // revealTags runs.
    if (!services_->defaults.find(keys::showTagsSection).value_or(false)) services_->defaults.set(keys::showTagsSection, true);
    setSidebar(true, SidebarMode::files, true, false);
    sidebar_->revealTags();
}

void EditorController::findInFolder() {
    if (!sidebar_) return;
    // A query already typed keeps its results: the search mode is shown then, and the files mode
    // only when the field is empty.
    setSidebar(true, sidebar_->searchQueryEmpty() ? SidebarMode::files : SidebarMode::search, true, false);
    sidebar_->focusSearchField();
}

void EditorController::toggleTovraSidebar() { setSidebar(!shows(SideColumn::sidebar), std::nullopt, true, true); }

void EditorController::showOutline() {
    if (!sidebar_) return;
    // Hides the sidebar only if the outline is already showing. With the files showing, the result
    // is true and the sidebar switches to the outline instead.
    const bool visible = !(shows(SideColumn::sidebar) && sidebar_->mode() == SidebarMode::outline);
    setSidebar(visible, SidebarMode::outline, true, true);
}

void EditorController::showFileTree() {
    if (!sidebar_) return;
    // Decided before the search is cleared, so that it goes by the mode the user was looking at.
    const bool visible = !(shows(SideColumn::sidebar) && sidebar_->mode() == SidebarMode::files);
    if (!sidebar_->searchQueryEmpty()) sidebar_->clearSearch();
    setSidebar(visible, SidebarMode::files, true, true);
}

void EditorController::openFolder() {
    if (!sidebar_ || !window_) return;
    chooseFolder({.title = Localization::title("Open Folder"), .parent = &window_->gtkWindow(),
                  .accept = Localization::title("Open"), .cancel = Localization::title("Cancel")},
                 [weak = weak_from_this()](std::optional<std::filesystem::path> folder) {
                     // The chooser may answer after the tab is gone, and a cancelled one answers
                     // without a folder; both end here.
                     const auto self = weak.lock();
                     if (self && folder) self->openFolderAt(*folder);
                 });
}

void EditorController::openFolderAt(const std::filesystem::path& folder) {
    if (!sidebar_) return;
    // Marks the root as chosen by the user, which encodeRestorableState requires before it stores
    // the folder.
    sidebar_->setExplicitRoot(true);
    sidebar_->setRoot(folder, true);
    setSidebar(true, SidebarMode::files, true, false);
    if (services_->hooks.folderOpened) services_->hooks.folderOpened(folder);
    invalidateRestorableState();
}

void EditorController::installColumnActions(EditorWindow& window) {
    auto& gtk = window.gtkWindow();
    // The actions belong to the window, so a strong pointer in their handlers would keep it alive.
    // Each handler asks for the current tab when activated, not when installed, so one set of
    // actions serves whichever tab is in front.
    const std::weak_ptr<EditorWindow> weak = window.shared_from_this();
    const auto add = [&](const char* name, void (EditorController::*command)()) {
        gtk.add_action(name, [weak, command] {
            const auto held = weak.lock();
            if (const auto controller = held ? held->current() : nullptr) ((*controller).*command)();
        });
    };
    add("toggleTovraSidebar", &EditorController::toggleTovraSidebar);
    // Stateful, so the menu checks what the sidebar shows; validation keeps the states.
    for (const auto& [name, command] : {std::pair{"showFileTree", &EditorController::showFileTree},
                                        std::pair{"showOutline", &EditorController::showOutline}}) {
        auto action = Gio::SimpleAction::create_bool(name, false);
        // With an activate handler connected, GIO no longer flips the state itself, so the check
        // mark waits for validation.
        action->signal_activate().connect([weak, command](const Glib::VariantBase&) {
            const auto held = weak.lock();
            if (const auto controller = held ? held->current() : nullptr) ((*controller).*command)();
        });
        gtk.add_action(action);
    }
    add("findInFolder", &EditorController::findInFolder);
    add("openFolder", &EditorController::openFolder);
    gtk.add_action("toggleNotesList", [weak] {
        const auto held = weak.lock();
        if (const auto controller = held ? held->current() : nullptr) controller->toggleNotesList(true);
    });
    // Its state is the window's file view, which the menu marks.
    auto fileView = Gio::SimpleAction::create_radio_string("chooseFileView", "tree");
    fileView->signal_activate().connect([weak](const Glib::VariantBase& parameter) {
        const auto held = weak.lock();
        const auto controller = held ? held->current() : nullptr;
        if (!controller) return;
        std::optional<std::string> view;
        // A missing parameter or one of another type leaves view empty, and chooseFileView then
        // takes "tree".
        if (parameter.is_of_type(Glib::VARIANT_TYPE_STRING))
            view = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
        controller->chooseFileView(view);
    });
    gtk.add_action(fileView);
}

// Needs window_ to be set. The toggle is enabled on listMayShow's conditions without the
// visibility flag, since that flag is what it changes. With retitle false the menu titles are left
// alone.
void EditorController::validateColumnActions(bool retitle) {
    auto& gtk = window_->gtkWindow();
    if (const auto list = std::dynamic_pointer_cast<Gio::SimpleAction>(gtk.lookup_action("toggleNotesList")))
        list->set_enabled(sidebar_ && sidebar_->fileView() == FileView::list && sidebar_->root());
    if (!retitle) return;
    MenuItems::retitle(services_->menus, "win.toggleTovraSidebar",
                       Localization::title(shows(SideColumn::sidebar) ? "Hide Sidebar" : "Show Sidebar"));
    MenuItems::retitle(services_->menus, "win.toggleNotesList",
                       Localization::title(shows(SideColumn::list) ? "Hide List Column" : "Show List Column"));
}

void EditorController::invalidateRestorableState() {
    if (const auto self = weak_from_this().lock(); self && services_->hooks.restorable)
        services_->hooks.restorable(self);
}

}  // namespace tovra
