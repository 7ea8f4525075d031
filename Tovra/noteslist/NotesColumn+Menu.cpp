// NotesColumn+Menu.cpp - the note menu: pin, open in a new tab or window, rename, duplicate,
// move to the Trash and show in the file manager, for the note it was opened on; and the rename
// dialog.
#include "noteslist/NotesColumn.hpp"

#include <algorithm>

#include <glib.h>

#include "folders/Paths.hpp"
#include "notes/NoteLists.hpp"
#include "notes/NotePins.hpp"
#include "noteslist/NotesColumnWidgets.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"
#include "ui/Alert.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Builds the note menu and carries out its items. The actions are registered once, while each
// opening stores the note's path in menuNote_ and makes a fresh menu model. Actions work on that
// stored path and not on a row or the selection, so rows may move while the menu is open. Pinning
// goes to the NoteLists, and the other items go through hooks that may be empty. Duplicate and
// rename show a thrown error in an alert, and report filesChanged only after success.
std::string trimmed(const std::string& text) {
    gchar* copy = g_strdup(text.c_str());
    // g_strstrip edits the duplicate in place, and the result is copied into the string before the
    // duplicate is freed.
    std::string out = g_strstrip(copy);
    g_free(copy);
    return out;
}

}  // namespace

void NotesColumn::buildMenu() {
    auto& w = *widgets_;
    w.actions = Gio::SimpleActionGroup::create();
    const auto add = [&](const char* name, void (NotesColumn::*run)()) {
        w.actions->add_action(name, [this, run] { (this->*run)(); });
    };
    add("pin", &NotesColumn::pinClicked);
    add("openInTab", &NotesColumn::openInTab);
    add("openInWindow", &NotesColumn::openInWindow);
    add("rename", &NotesColumn::renameClicked);
    add("duplicate", &NotesColumn::duplicateClicked);
    add("trash", &NotesColumn::trashClicked);
    add("showInFileManager", &NotesColumn::showInFileManager);
    // The group sits on the root overlay, above the menu's parent, so the popover finds "note.pin"
    // and the rest by walking up its ancestors.
    w.root->insert_action_group("note", w.actions);
    w.menu = Gtk::make_managed<Gtk::PopoverMenu>();
    w.menu->set_has_arrow(false);
    // A popover attached with set_parent is not removed by the list view, so the destructor has to
    // unparent it.
    w.menu->set_parent(*w.view);
}

void NotesColumn::openMenu(std::size_t row) {
    // A keyboard open waiting to fire must not open a note under the menu.
    list_->menuWillOpen();
    const auto note = list_->note(static_cast<std::ptrdiff_t>(row));
    if (!note) {
        // Forgetting the earlier note keeps the actions from running on it after the menu was
        // asked for on a header.
        menuNote_.reset();
        return;
    }
    menuNote_ = note->path();
    // Pins are looked up by standardized path string, so the note's path has to be brought to that
    // form first.
    const bool pinned = lists_.pins().pinned().count(standardized(note->path()).string()) != 0;

    auto menu = Gio::Menu::create();
    const auto section = [&](std::initializer_list<std::pair<const char*, const char*>> items) {
        auto part = Gio::Menu::create();
        for (const auto& [title, action] : items) part->append_item(Localization::makeItem(title, action));
        menu->append_section(part);
        return part;
    };
    // Both titles run the same action, which toggles the pin.
    section({{pinned ? "Unpin" : "Pin", "note.pin"}});
    section({{"Open in New Tab", "note.openInTab"}, {"Open in New Window", "note.openInWindow"}});
    auto files = Gio::Menu::create();
    files->append_item(Localization::makeItem("Rename…", "note.rename"));
    files->append_item(Localization::makeItem("Duplicate", "note.duplicate"));
    auto trash = Localization::makeItem("Move to Trash", "note.trash");
    // This only displays the shortcut in the menu; the key itself is handled in installKeys().
    trash->set_attribute_value("accel", Glib::Variant<Glib::ustring>::create("<Control>BackSpace"));
    files->append_item(trash);
    menu->append_section(files);
    section({{"Show in File Manager", "note.showInFileManager"}});

    auto& w = *widgets_;
    w.menu->set_menu_model(menu);
    // Only bound rows have a widget to point at, so the row is searched among those.
    const auto found = std::find_if(w.bound.begin(), w.bound.end(), [row](const Cell* c) { return c->row() == row; });
    if (found != w.bound.end()) {
        graphene_rect_t bounds;
        if (gtk_widget_compute_bounds((*found)->view, GTK_WIDGET(w.view->gobj()), &bounds)) {
            // The popover points at a strip one pixel wide and as tall as the row, in the view's
            // coordinates: a row at x 0, y 100 with height 50 gives 19, 100, 1, 50.
            const Gdk::Rectangle at(static_cast<int>(bounds.origin.x + 19), static_cast<int>(bounds.origin.y),
                                    1, static_cast<int>(bounds.size.height));
            w.menu->set_pointing_to(at);
        }
    }
    w.menu->popup();
}

void NotesColumn::pinClicked() {
    if (menuNote_) lists_.togglePin(*menuNote_);
}

void NotesColumn::openInTab() {
    // The tab and window items share one hook and differ only in the flags: here the second is
    // set, in openInWindow() the first.
    if (menuNote_ && listHooks_.openInPlace) listHooks_.openInPlace(*menuNote_, false, true, false);
}

void NotesColumn::openInWindow() {
    if (menuNote_ && listHooks_.openInPlace) listHooks_.openInPlace(*menuNote_, true, false, false);
}

void NotesColumn::trashClicked() {
    if (menuNote_ && listHooks_.trashItem) listHooks_.trashItem(*menuNote_);
}

void NotesColumn::showInFileManager() {
    if (menuNote_ && menuHooks_.showInFileManager) menuHooks_.showInFileManager(*menuNote_);
}

void NotesColumn::duplicateClicked() {
    if (!menuNote_ || !menuHooks_.duplicate) return;
    try {
        menuHooks_.duplicate(*menuNote_);
    } catch (const std::exception& error) {
        presentError(error.what());
        // Leaving here skips filesChanged, so a failed duplicate does not make the sidebar look
        // again.
        return;
    }
    if (menuHooks_.filesChanged) menuHooks_.filesChanged();
}

void NotesColumn::renameClicked() {
    auto* window = dynamic_cast<Gtk::Window*>(widgets_->root->get_root());
    if (!menuNote_ || !window) return;
    // The dialog works on its own copy, since menuNote_ changes if the menu is opened for another
    // note.
    const fs::path note = *menuNote_;
    const std::string name = displayBaseName(note);
    auto dialog = makeAlert({.message = Localization::format("Rename “%@”", {name}),
                             .buttons = {{Localization::title("Cancel"), Gtk::ResponseType::CANCEL},
                                         {Localization::title("Rename"), Gtk::ResponseType::OK}},
                             .defaultResponse = Gtk::ResponseType::OK,
                             .kind = AlertKind::question,
                             .parent = window});
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_text(name);
    entry->set_activates_default(true);
    entry->set_size_request(280, -1);
    dialog->get_message_area()->append(*entry);
    // Typing replaces the name and keeps the extension: the selection counts characters.
    const auto stem = validUtf8(fs::path(name).stem().string());
    // For "Café.md" the stem is five bytes but four characters, so the region is 0 to 4 and ".md"
    // stays unselected.
    const auto base = static_cast<int>(g_utf8_strlen(stem.c_str(), -1));
    dialog->signal_show().connect([entry, base] {
        entry->grab_focus();
        // Grabbing the focus selects the entry's whole text, so the narrower selection has to come
        // after it.
        entry->select_region(0, base);
    });
    dialog->signal_response().connect([this, entry, note](int response) {
        // The text is read before the dialog is dismissed, because the entry lives inside it.
        const std::string wanted = trimmed(entry->get_text());
        dismissAlert(std::move(widgets_->dialog));
        // Any answer but OK, closing the window included, ends here with the dialog dismissed and
        // nothing renamed.
        if (response != Gtk::ResponseType::OK || !menuHooks_.commitRename) return;
        try {
            menuHooks_.commitRename(note, wanted);
        } catch (const std::exception& error) {
            presentError(error.what());
            return;
        }
        if (menuHooks_.filesChanged) menuHooks_.filesChanged();
    });
    dialog->show();
    // The column keeps the dialog alive after this method returns, until the response handler or
    // the destructor dismisses it.
    widgets_->dialog = std::move(dialog);
}

}  // namespace tovra
