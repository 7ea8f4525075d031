// WindowColumns+Sidebar.cpp - the commands that show and hide the sidebar and the notes list,
// choose the sidebar's mode and file view, and open a folder in it.
#include "editor/WindowColumns.hpp"

#include <gtkmm.h>

#include "editor/ActionStates.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/CommandRules.hpp"
#include "editor/ColumnSplit.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/MenuItems.hpp"
#include "editor/NoteCommands.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowToolbar.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "ui/FileChooser.hpp"
#include "web/EditorWebView.hpp"

namespace tovra {

// Turns the sidebar and notes list commands into column changes and keeps the sidebar's own mode
// and view, the split's columns and the stored defaults in step. The sidebar commands end in
// setSidebar(), which slides or sets column 0, while the list column follows listMayShow() through
// fitNotesList() and toggleNotesList(). Changes of the split come back through columnCollapsed(),
// whether the user or the code made them. placeSidebar() has to find a sidebar first, since the
// commands do nothing while sidebar_ is null. installActions() ties the window's actions to
// whichever tab is current, and validateActions() keeps their states and titles.
void WindowColumns::placeSidebar(Gtk::Box& sidebarSlot, Gtk::Box& listSlot) {
    sidebar_ = host_.findSidebar();
    if (!sidebar_) return;
    sidebar_->view().set_vexpand(true);
    sidebar_->listView().set_vexpand(true);
    sidebarSlot.append(sidebar_->view());
    listSlot.append(sidebar_->listView());
    sidebar_->setEditor(host_.weakContext(), *this);
    sidebar_->documentChanged();
    restoringColumns_ = true;
    split_->setCollapsed(0, !host_.services().defaults.find(keys::sidebarVisible).value_or(false));
    // Cleared before the call below, because restoreColumnLayout() returns at once while the flag
    // is set.
    restoringColumns_ = false;
    restoreColumnLayout(true);
}

void WindowColumns::dropSidebar() {
    if (!sidebar_) return;
    // Unmapped and gone before the sidebar, as when the tab went first: their handlers reach it.
    for (auto* widget : {&sidebar_->view(), &sidebar_->listView()})
        if (auto* box = dynamic_cast<Gtk::Box*>(widget->get_parent())) box->remove(*widget);
    // From here on the commands return at their first check, and a second call of this method does
    // too.
    sidebar_ = nullptr;
}

// Runs for each change the split reports, also those made by code. While restoringColumns_ is set,
// the fit, the saving of frames and the sharing with other tabs are all skipped.
void WindowColumns::columnCollapsed(int column, bool collapsed) {
    // During a slide the columns are not fitted here; WindowSlideHost::unpin() does it.
    if (!restoringColumns_ && (!slides_ || slides_->sliding() == 0)) fitNavigation();
    saveColumnFrames();
    shareColumns(false);
    if (column == 0) host_.invalidateRestorableState();
    // Files changed while the search was out of sight.
    if (column == 0 && !collapsed && sidebar_) sidebar_->refreshSearch();
    host_.validateActions();
    // Taken in later, as the column is then or is sliding to: several changes in one turn are one.
    if (column != 1 || std::exchange(listChangePosted_, true)) return;
    host_.services().mainQueue.post([this, weak = host_.weakContext()] {
        // The tab may be closed before the queue gets here, so `this` is used only while the
        // context can still be locked.
        const auto held = weak.lock();
        if (!held || !split_) return;
        // Cleared first: listCollapsed() can collapse the column itself through fitNotesList(),
        // and that change needs a post of its own.
        listChangePosted_ = false;
        listCollapsed(!shows(SideColumn::list));
        host_.windowToolbar().updateListEdge();
    });
}

void WindowColumns::adopt() {
    if (!sidebar_) return;
    // The settings may have changed since the window was built ahead.
    const auto& defaults = host_.services().defaults;
    // The view and the list's visibility are set before the layout is restored, as the saved
    // widths are chosen by file view and listMayShow() reads both.
    sidebar_->setFileView(defaults.get(keys::fileView));
    sidebar_->setNotesListVisible(defaults.get(keys::notesListVisible));
    setColumnCollapsed(SideColumn::sidebar, !defaults.find(keys::sidebarVisible).value_or(false));
    const std::optional<SidebarMode> wanted = defaults.find(keys::sidebarMode);
    // The mode was just read from the defaults, so it is shown without being stored again.
    if (wanted && *wanted != sidebar_->mode()) sidebar_->show(*wanted, false);
    restoreColumnLayout(true);
    fitNotesList();
}

// Separates the user's wish from what can be shown. With notesListVisible() true in tree view the
// result is false, and switching to list view brings the column back without a new choice.
bool WindowColumns::listMayShow() const {
    return sidebar_ && sidebar_->fileView() == FileView::list && sidebar_->root() && sidebar_->notesListVisible();
}

// No `mode` keeps the present one. `persist` marks a choice to store and share; shareColumns()
// passes false when it makes another tab follow.
void WindowColumns::setSidebar(bool shown, std::optional<SidebarMode> mode, bool persist, bool animated) {
    if (!sidebar_) return;
    // Read before the change, since hiding the column can take the focus away.
    const bool hadFocus = sidebar_->hasFocus();
    auto change = [this, shown, mode, persist, animated] {
        if (mode) sidebar_->show(*mode, persist);
        // For an animated change the column is left alone here, so that slide() below has a move
        // to make.
        if (!animated) setColumnCollapsed(SideColumn::sidebar, !shown);
    };
    if (host_.attached() && host_.visible())
        changeColumns(false, nullptr, change);
    else
        change();
    if (animated)
        slide(SideColumn::sidebar, !shown);
    else
        settleSlide(SideColumn::sidebar, !shown);
    // If the hidden sidebar had the keyboard focus, it goes to the page, so that typing does not
    // end in a widget out of sight.
    if (shown)
        sidebar_->refreshTagsIfStale(false);
    else if (hadFocus && host_.attached() && host_.web())
        gtk_widget_grab_focus(GTK_WIDGET(host_.web()->webView()));
    // The other tabs are called with persist false, so they do not share the change in turn.
    if (persist) {
        host_.services().defaults.set(keys::sidebarVisible, shown);
        shareColumns(true);
    }
    host_.invalidateRestorableState();
    host_.validateActions();
}

void WindowColumns::setFileView(const std::string& name) {
    const auto view = fileViewNamed(name);
    if (!sidebar_ || !view) return;
    // Both are asked before the view is set, as the answers are about the state the user was in.
    const bool changed = sidebar_->fileView() != *view;
    const bool listFocused = sidebar_->fileListHasFocus();
    sidebar_->setFileView(*view);
    // Choosing the list view also asks for the list column, even if it had been hidden and stored
    // so.
    if (view == FileView::list) {
        sidebar_->setNotesListVisible(true);
        host_.services().defaults.set(keys::notesListVisible, true);
    }
    // The outline shows no files, so it gives way to files mode; the search mode stays.
    const SidebarMode mode = sidebar_->mode();
    sidebar_->show(mode == SidebarMode::outline ? SidebarMode::files : mode, true);
    // Choosing the view that is already set skips the reload of the tree, but may still bring a
    // hidden list column back.
    changeColumns(false, nullptr, [this, changed] {
        if (changed)
            applyFileView();
        else
            fitNotesList();
    });
    if (listFocused) sidebar_->focusFileList();
    host_.invalidateRestorableState();
    host_.validateActions();
}

// Opens the sidebar without a slide before the view is set; no name means the tree.
void WindowColumns::chooseFileView(const std::optional<std::string>& view) {
    setSidebar(true, std::nullopt, true, false);
    setFileView(view.value_or("tree"));
}

// The column layout is fitted to the new view first, then the tree is reloaded, its state put back
// and, at the end, the document revealed.
void WindowColumns::applyFileView() {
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

void WindowColumns::fitNotesList() {
    if (!sidebar_) return;
    changeColumns(false, nullptr, [this] {
        restoreColumnLayout(false);
        // Needed even after restoreColumnLayout(), which returns early when the view is unchanged
        // and then leaves the column as it was.
        setColumnCollapsed(SideColumn::list, !listMayShow());
    });
}

// `asked` is true for the user's command, which slides and is shared; shareColumns() passes false,
// and the column is then set without a slide.
void WindowColumns::toggleNotesList(bool asked) {
    if (!sidebar_ || sidebar_->fileView() != FileView::list) return;
    const bool listFocused = sidebar_->listHasFocus();
    // Toggles against where the column is heading, so a second command during a slide out shows
    // the list again.
    const bool nowShown = !shows(SideColumn::list);
    // Set before the column moves, because listMayShow() below reads it.
    sidebar_->setNotesListVisible(nowShown);
    host_.services().defaults.set(keys::notesListVisible, nowShown);
    if (asked) {
        changeColumns(false, nullptr, [this] { restoreColumnLayout(false); });
        slide(SideColumn::list, !listMayShow());
    } else {
        changeColumns(false, nullptr, [this] { fitNotesList(); });
        settleSlide(SideColumn::list, !listMayShow());
    }
    if (listFocused && !nowShown && host_.web()) gtk_widget_grab_focus(GTK_WIDGET(host_.web()->webView()));
    if (nowShown) sidebar_->reloadListIfStale(true);
    host_.invalidateRestorableState();
    if (asked) shareColumns(true);
}

void WindowColumns::listCollapsed(bool collapsed) {
    if (!sidebar_ || restoringColumns_) return;
    if (sidebar_->fileView() == FileView::list && sidebar_->root()) {
        // The column disagrees with the stored choice: the user dragged it.
        if (sidebar_->notesListVisible() == collapsed) {
            // Equal values mean a disagreement: visible true with collapsed true is a wanted list
            // that was closed, so the choice becomes false; both false makes it true.
            sidebar_->setNotesListVisible(!collapsed);
            host_.services().defaults.set(keys::notesListVisible, !collapsed);
            host_.invalidateRestorableState();
        }
        if (!collapsed) sidebar_->reloadListIfStale(true);
    } else if (shows(SideColumn::list)) {
        // The list came into view with the tree view set or no root, so it is hidden again and the
        // stored choice stays untouched.
        fitNotesList();
    }
}

void WindowColumns::showTags() {
    if (!sidebar_) return;
    if (!sidebar_->searchQueryEmpty()) sidebar_->clearSearch();
    if (!host_.services().defaults.find(keys::showTagsSection).value_or(false)) host_.services().defaults.set(keys::showTagsSection, true);
    setSidebar(true, SidebarMode::files, true, false);
    sidebar_->revealTags();
}

void WindowColumns::findInFolder() {
    if (!sidebar_) return;
    // Text left in the search field returns to the search mode; an empty field goes with the
    // files.
    setSidebar(true, sidebar_->searchQueryEmpty() ? SidebarMode::files : SidebarMode::search, true, false);
    sidebar_->focusSearchField();
}

void WindowColumns::toggleTovraSidebar() { setSidebar(!shows(SideColumn::sidebar), std::nullopt, true, true); }

void WindowColumns::showOutline() {
    if (!sidebar_) return;
    // Hides the sidebar only when it already shows the outline. Open in files mode, it gives true,
    // so the sidebar stays and only the mode changes.
    const bool visible = !(shows(SideColumn::sidebar) && sidebar_->mode() == SidebarMode::outline);
    setSidebar(visible, SidebarMode::outline, true, true);
}

void WindowColumns::showFileTree() {
    if (!sidebar_) return;
    // Worked out before the search is cleared, so that it judges the mode the user saw when giving
    // the command.
    const bool visible = !(shows(SideColumn::sidebar) && sidebar_->mode() == SidebarMode::files);
    if (!sidebar_->searchQueryEmpty()) sidebar_->clearSearch();
    setSidebar(visible, SidebarMode::files, true, true);
}

void WindowColumns::openFolder() {
    if (!sidebar_ || !host_.window()) return;
    // The answer comes later, when the tab may be gone; an empty folder means that none was
    // chosen.
    chooseFolder({.title = Localization::title("Open Folder"), .parent = &host_.window()->gtkWindow(),
                  .accept = Localization::title("Open"), .cancel = Localization::title("Cancel")},
                 [this, weak = host_.weakContext()](std::optional<std::filesystem::path> folder) {
                     const auto held = weak.lock();
                     if (held && folder) openFolderAt(*folder);
                 });
}

void WindowColumns::openFolderAt(const std::filesystem::path& folder) {
    if (!sidebar_) return;
    sidebar_->setExplicitRoot(true);
    sidebar_->setRoot(folder, true);
    setSidebar(true, SidebarMode::files, true, false);
    // The note commands are optional; without them the folder is still opened in the sidebar.
    if (auto* commands = host_.services().offers->find<NoteCommands>()) commands->folderOpened(folder);
    host_.invalidateRestorableState();
}

void WindowColumns::installActions(EditorWindow& window) {
    auto& gtk = window.gtkWindow();
    // The actions belong to the window and serve all its tabs, so each activation asks for the
    // current one. The pointer is weak because a strong one would let the window's own action
    // handlers keep it alive.
    const std::weak_ptr<EditorWindow> weak = window.shared_from_this();
    const auto add = [&](const char* name, void (WindowColumns::*command)()) {
        gtk.add_action(name, [weak, command] {
            const auto held = weak.lock();
            if (const auto controller = held ? held->current() : nullptr) ((controller->windowColumns()).*command)();
        });
    };
    add("toggleTovraSidebar", &WindowColumns::toggleTovraSidebar);
    // Stateful, so the menu checks what the sidebar shows; validation keeps the states.
    for (const auto& [name, command] : {std::pair{"showFileTree", &WindowColumns::showFileTree},
                                        std::pair{"showOutline", &WindowColumns::showOutline}}) {
        auto action = Gio::SimpleAction::create_bool(name, false);
        // With this handler connected, activation does not flip the boolean state by itself.
        action->signal_activate().connect([weak, command](const Glib::VariantBase&) {
            const auto held = weak.lock();
            if (const auto controller = held ? held->current() : nullptr) ((controller->windowColumns()).*command)();
        });
        gtk.add_action(action);
    }
    add("findInFolder", &WindowColumns::findInFolder);
    add("openFolder", &WindowColumns::openFolder);
    gtk.add_action("toggleNotesList", [weak] {
        const auto held = weak.lock();
        if (const auto controller = held ? held->current() : nullptr) controller->windowColumns().toggleNotesList(true);
    });
    // Its state is the window's file view, which the menu marks.
    auto fileView = Gio::SimpleAction::create_radio_string("chooseFileView", "tree");
    fileView->signal_activate().connect([weak](const Glib::VariantBase& parameter) {
        const auto held = weak.lock();
        const auto controller = held ? held->current() : nullptr;
        if (!controller) return;
        std::optional<std::string> view;
        // A parameter of another type leaves the view empty, which chooseFileView() takes as the
        // tree.
        if (parameter.is_of_type(Glib::VARIANT_TYPE_STRING))
            view = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
        controller->windowColumns().chooseFileView(view);
    });
    gtk.add_action(fileView);
}

void WindowColumns::validateActions(const CommandFacts& facts, bool retitle) {
    auto& gtk = host_.window()->gtkWindow();
    setActionState(gtk, "showFileTree", CommandRules::sidebarItem(SidebarMode::files, facts));
    setActionState(gtk, "showOutline", CommandRules::sidebarItem(SidebarMode::outline, facts));
    setActionState(gtk, "chooseFileView", CommandRules::fileViewItem(facts));
    // Unlike listMayShow(), this leaves out notesListVisible(): a hidden list must keep the
    // command enabled, or it could not be shown again.
    if (const auto list = std::dynamic_pointer_cast<Gio::SimpleAction>(gtk.lookup_action("toggleNotesList")))
        list->set_enabled(sidebar_ && sidebar_->fileView() == FileView::list && sidebar_->root());
    if (!retitle) return;
    MenuItems::retitle(host_.services().menus, "win.toggleTovraSidebar",
                       Localization::title(shows(SideColumn::sidebar) ? "Hide Sidebar" : "Show Sidebar"));
    MenuItems::retitle(host_.services().menus, "win.toggleNotesList",
                       Localization::title(shows(SideColumn::list) ? "Hide List Column" : "Show List Column"));
}

}  // namespace tovra
