// DocumentCommands+SavePanel.cpp - the save panel of an untitled document (a name from its
// text, the sidebar's folder, Markdown only), the panel of Move To… and the name field of
// Rename….
#include <gtkmm.h>

#include "documentcommands/DocumentCommands.hpp"

#include <algorithm>

#include "document/EditorView.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorTab.hpp"
#include "editor/NameField.hpp"
#include "editor/PopoverHost.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowContext.hpp"
#include "folders/NoteFiles.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"
#include "ui/FileChooser.hpp"

namespace tovra {

namespace {

using Chosen = std::function<void(const std::filesystem::path&)>;

// The panel lives until it answers; `chosen` runs only for an accepted local file.
void runPanel(Gtk::Window* parent, const std::string& title, const std::string& accept, const std::string& name,
              const std::optional<std::filesystem::path>& folder, Chosen chosen) {
    SaveChooserOptions options;
    options.title = title;
    options.parent = parent;
    options.accept = accept;
    options.cancel = Localization::title("Cancel");
    options.name = name;
    options.folder = folder;
    options.markdownOnly = true;
    // The answer comes after this function has returned, so the closure takes `chosen` over
    // instead of referring to the parameter.
    chooseSaveLocation(options, [chosen = std::move(chosen)](std::optional<std::filesystem::path> file) {
        if (file) chosen(*file);
    });
}

}  // namespace

// A document with a file is saved in place, without a panel. An untitled one goes through the
// panel, which starts in the sidebar's folder if there is a sidebar with a root.
void DocumentCommands::saveDocument() {
    const auto document = context().document();
    if (!document) return;
    if (document->filePath()) return document->save(savedOrShown());
    const auto name = document->savePanelName(Localization::title("Untitled") + std::string(".md"));
    auto* sidebar = context().find<EditorTab>()->sidebar();
    saveWithPanel(Localization::title("Save"), name, sidebar ? sidebar->root() : std::nullopt, false);
}

// Save As on an untitled document is the same as Save, since there is no earlier name or folder to
// start from. Otherwise the panel opens on the file's own name and folder.
void DocumentCommands::saveDocumentAs() {
    const auto document = context().document();
    if (!document) return;
    const auto& file = document->filePath();
    if (!file) return saveDocument();
    saveWithPanel(Localization::title("Save As"), displayBaseName(*file), file->parent_path(), true);
}

// Builds the completion handler shared by the plain save and the panel's save. No failure means
// the save succeeded, and a cancelled save is passed over in silence because the user already
// knows of it.
std::function<void(std::optional<SaveFailure>)> DocumentCommands::savedOrShown() {
    return [weak = weakFrom(this)](std::optional<SaveFailure> failure) {
        const auto self = weak.lock();
        if (self && failure && !failure->isCancelled()) self->context().presentError(failure->message(), failure->detail());
    };
}

// Works in three asynchronous steps: the panel's answer, the flush of the editor, then the write.
// The window can close or its document can change between them, so each step locks the weak
// pointer and fetches the document again.
void DocumentCommands::saveWithPanel(const std::string& title, const std::string& name,
                                     const std::optional<std::filesystem::path>& folder, bool hadFile) {
    const auto weak = weakFrom(this);
    const auto shown = savedOrShown();
    auto* window = context().gtkWindow();
    runPanel(window, title, Localization::title("Save"), name,
             folder, [weak, shown, hadFile](const std::filesystem::path& path) {
                 const auto self = weak.lock();
                 const auto document = self ? self->context().document() : nullptr;
                 // Only the kind of document the panel was opened for: one saved meanwhile is not
                 // saved again as untitled.
                 if (!document || document->filePath().has_value() != hadFile) return;
                 // Text typed in the page may not have reached the document yet, so the flush
                 // comes before the write. If it fails, the error is shown and nothing is written
                 // to the chosen path.
                 document->flushEditor("save", [weak, path, shown](std::optional<DocumentError> error) {
                     const auto self = weak.lock();
                     const auto document = self ? self->context().document() : nullptr;
                     if (!document) return;
                     if (error) return self->context().presentError(error->message());
                     document->saveToPath(path, MarkdownDocument::SaveOperation::saveAs, shown);
                 });
             });
}

// Yields nothing when there is no sidebar, when the sidebar has no root, or when the first view is
// not a window's context.
std::optional<std::filesystem::path> DocumentCommands::linkRoot() const {
    // The project folder of the document's first window, whichever window asked.
    WindowContext* first = &context();
    // With no views to go by, the asking window's own context stays the source.
    if (const auto document = context().document(); document && !document->views().empty())
        first = dynamic_cast<WindowContext*>(document->views().front().get());
    auto* sidebar = first ? first->find<EditorTab>()->sidebar() : nullptr;
    return sidebar ? sidebar->root() : std::nullopt;
}

// The panel picks the target, and NoteFiles carries out the move. Without a file, or without a
// NoteFiles on offer, no panel opens.
void DocumentCommands::moveDocument() {
    const auto document = context().document();
    if (!document || !document->filePath() || !context().services().offers->find<NoteFiles>()) return;
    // A copy, not a reference: the panel's answer needs the path as it was when the panel opened,
    // even if the document's path changes meanwhile.
    const auto from = *document->filePath();
    const auto weak = weakFrom(this);
    auto* window = context().gtkWindow();
    runPanel(window, Localization::title("Move To…"), Localization::title("Move"),
             displayBaseName(from), from.parent_path(), [weak, from](const std::filesystem::path& to) {
                 const auto self = weak.lock();
                 if (!self) return;
                 // Looked up again rather than captured, because the offer may be gone by the time
                 // the panel answers.
                 auto* files = self->context().services().offers->find<NoteFiles>();
                 if (!files) return;
                 if (const auto failure = files->moveFile(from, to, self->linkRoot(), "Move"))
                     self->context().presentError(*failure);
             });
}

// Opens a popover holding one entry and returns; the rename itself runs from `finish` when the
// field ends. `renamePopover_` doubles as the guard against a second field while one is open.
void DocumentCommands::renameDocument() {
    const auto document = context().document();
    auto* window = context().gtkWindow();
    if (!document || !document->filePath() || !context().services().offers->find<NoteFiles>() || !window ||
        renamePopover_)
        return;
    const auto from = *document->filePath();
    // A Linux file name can hold any bytes but "/" and NUL, while GTK text has to be UTF-8, so the
    // shown name is made valid first. The path in `from` keeps the original bytes.
    const auto name = validUtf8(from.filename().string());
    // The base name is selected, so that typing keeps the extension; counted in characters.
    const auto base = validUtf8(from.stem().string());

    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_text(name);
    // Four characters of room beyond the name, within 20 to 48. "trip.md" has 7 characters, so 7 +
    // 4 = 11 is raised to 20; a name of 30 gets 34, and one of 60 is held at 48.
    entry->set_width_chars(std::clamp(static_cast<int>(g_utf8_strlen(name.c_str(), -1)) + 4, 20, 48));
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    popover->set_child(*entry);
    popover->set_position(Gtk::PositionType::BOTTOM);
    // Under the title, where the name is shown.
    Gtk::Widget* anchor = context().popovers().titleRow();
    // Without a title row the field hangs from the editor pane. With neither there is nothing to
    // attach it to, and the command ends before `renamePopover_` is set, so a later try is not
    // blocked.
    if (!anchor && context().editorPane()) anchor = &context().editorPane()->widget();
    if (!anchor) return;
    popover->set_parent(*anchor);
    renamePopover_ = popover;

    const auto weak = weakFrom(this);
    // An empty optional means the field was dismissed without a name; a present one, even an empty
    // string, goes on to `renameFileTo` to be checked.
    const auto finish = [weak, popover, from](std::optional<std::string> text) {
        const auto self = weak.lock();
        // Ended already, or going with its window.
        if (!self || self->renamePopover_ != popover) return;
        // Cleared before `popdown`, so that a closing signal which calls `finish` again stops at
        // the check above and the rename runs once.
        self->renamePopover_ = nullptr;
        popover->popdown();
        // Unparented on a later turn: the popover may be inside its own signal here.
        Glib::signal_idle().connect_once([popover] { popover->unparent(); });
        if (text) self->renameFileTo(from, *text);
    };
    wireNameField(*popover, *entry, finish);
    popover->popup();
    entry->grab_focus();
    // GTK counts the region in characters, not bytes. For "trip.md" the base is "trip", which
    // selects 0 to 4 and leaves ".md" alone.
    entry->select_region(0, static_cast<int>(g_utf8_strlen(base.c_str(), -1)));
}

// Trims the typed text, checks it as a file name and moves the file within its folder. The
// trimming comes first, so a field of spaces counts as empty and is refused.
void DocumentCommands::renameFileTo(const std::filesystem::path& from, const std::string& text) {
    const auto document = context().document();
    auto* files = context().services().offers->find<NoteFiles>();
    // The file moved meanwhile (by another program or window): this name was meant for the old one.
    if (!document || document->filePath() != from || !files) return;
    // Surrounding white space is the field's, not the name's.
    const auto first = text.find_first_not_of(" \t\r\n");
    // For "  voyage.md \n" the first kept index is 2 and the last is 10, so 10 - 2 + 1 = 9
    // characters remain: "voyage.md". Text of white space alone has no first index and becomes an
    // empty name.
    const auto name = first == std::string::npos ? std::string()
                                                  : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    // An unchanged name is neither a move nor a mistake, so it ends without a message.
    if (name == from.filename().string()) return;
    // A "/" would turn the name into a path and lead out of the folder, as would "..", while "."
    // names the folder itself.
    if (name.empty() || name.find('/') != std::string::npos || name.find(':') != std::string::npos || name == "." ||
        name == "..") {
        context().presentError(Localization::format("“%@” can’t be used as a name.", {validUtf8(name)}),
                               Localization::title("Names can’t be empty, “.” or “..”, or hold “/” or “:”."));
        return;
    }
    if (const auto failure = files->moveFile(from, from.parent_path() / name, linkRoot(), "Rename"))
        context().presentError(*failure);
}

}  // namespace tovra
