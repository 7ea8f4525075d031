// EditorController+SavePanel.cpp - the save panel of an untitled document (a name from its
// text, the sidebar's folder, Markdown only), the panel of Move To… and the name field of
// Rename….
#include <gtkmm.h>

#include <algorithm>

#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/NameField.hpp"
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
    chooseSaveLocation(options, [chosen = std::move(chosen)](std::optional<std::filesystem::path> file) {
        if (file) chosen(*file);
    });
}

}  // namespace

void EditorController::saveDocument() {
    const auto document = doc_.lock();
    if (!document) return;
    const std::weak_ptr<EditorController> weak = shared_from_this();
    const auto shown = [weak](std::optional<SaveFailure> failure) {
        const auto controller = weak.lock();
        if (controller && failure && !failure->isCancelled()) controller->presentError(failure->message(), failure->detail());
    };
    if (document->filePath()) return document->save(shown);

    const auto name = document->savePanelName(Localization::title("Untitled") + std::string(".md"));
    const auto folder = sidebar() ? sidebar()->root() : std::nullopt;
    runPanel(window_ ? &window_->gtkWindow() : nullptr, Localization::title("Save"), Localization::title("Save"), name,
             folder, [weak, shown](const std::filesystem::path& path) {
                 const auto controller = weak.lock();
                 const auto document = controller ? controller->document() : nullptr;
                 if (!document || document->filePath()) return;
                 document->flushEditor("save", [weak, path, shown](std::optional<DocumentError> error) {
                     const auto controller = weak.lock();
                     const auto document = controller ? controller->document() : nullptr;
                     if (!document) return;
                     if (error) return controller->presentError(error->message());
                     document->saveToPath(path, MarkdownDocument::SaveOperation::saveAs, shown);
                 });
             });
}

std::optional<std::filesystem::path> EditorController::linkRoot() const {
    // The project folder of the document's first window, whichever window asked.
    const EditorController* first = this;
    if (const auto document = doc_.lock(); document && !document->views().empty())
        first = dynamic_cast<const EditorController*>(document->views().front().get());
    return first && first->sidebar() ? first->sidebar()->root() : std::nullopt;
}

void EditorController::moveDocument() {
    const auto document = doc_.lock();
    if (!document || !document->filePath() || !services_->hooks.moveFile) return;
    const auto from = *document->filePath();
    const std::weak_ptr<EditorController> weak = shared_from_this();
    runPanel(window_ ? &window_->gtkWindow() : nullptr, Localization::title("Move To…"), Localization::title("Move"),
             displayBaseName(from), from.parent_path(), [weak, from](const std::filesystem::path& to) {
                 const auto controller = weak.lock();
                 if (!controller) return;
                 if (const auto failure = controller->services_->hooks.moveFile(from, to, controller->linkRoot(), "Move"))
                     controller->presentError(*failure);
             });
}

void EditorController::renameDocument() {
    const auto document = doc_.lock();
    if (!document || !document->filePath() || !services_->hooks.moveFile || !window_ || renamePopover_) return;
    const auto from = *document->filePath();
    const auto name = validUtf8(from.filename().string());
    // The base name is selected, so that typing keeps the extension; counted in characters.
    const auto base = validUtf8(from.stem().string());

    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_text(name);
    entry->set_width_chars(std::clamp(static_cast<int>(g_utf8_strlen(name.c_str(), -1)) + 4, 20, 48));
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    popover->set_child(*entry);
    popover->set_position(Gtk::PositionType::BOTTOM);
    // Under the title, where the name is shown.
    Gtk::Widget* anchor = window_->titleRow();
    if (!anchor) anchor = page_;
    if (!anchor) return;
    popover->set_parent(*anchor);
    renamePopover_ = popover;

    const std::weak_ptr<EditorController> weak = shared_from_this();
    const auto finish = [weak, popover, from](std::optional<std::string> text) {
        const auto controller = weak.lock();
        // Ended already, or going with its window.
        if (!controller || controller->renamePopover_ != popover) return;
        controller->renamePopover_ = nullptr;
        popover->popdown();
        // Unparented on a later turn: the popover may be inside its own signal here.
        Glib::signal_idle().connect_once([popover] { popover->unparent(); });
        if (text) controller->renameFileTo(from, *text);
    };
    wireNameField(*popover, *entry, finish);
    popover->popup();
    entry->grab_focus();
    entry->select_region(0, static_cast<int>(g_utf8_strlen(base.c_str(), -1)));
}

void EditorController::renameFileTo(const std::filesystem::path& from, const std::string& text) {
    const auto document = doc_.lock();
    // The file moved meanwhile (by another program or window): this name was meant for the old one.
    if (!document || document->filePath() != from || !services_->hooks.moveFile) return;
    // Surrounding white space is the field's, not the name's.
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto name = first == std::string::npos ? std::string()
                                                  : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    if (name == from.filename().string()) return;
    if (name.empty() || name.find('/') != std::string::npos || name.find(':') != std::string::npos || name == "." ||
        name == "..") {
        presentError(Localization::format("“%@” can’t be used as a name.", {validUtf8(name)}),
                     Localization::title("Names can’t be empty, “.” or “..”, or hold “/” or “:”."));
        return;
    }
    if (const auto failure = services_->hooks.moveFile(from, from.parent_path() / name, linkRoot(), "Rename"))
        presentError(*failure);
}

}  // namespace tovra
