// EditorController+SavePanel.cpp - the save panel of an untitled document (a name from its
// text, the sidebar's folder, Markdown only) and the panel of Move To….
#include <gtkmm.h>

#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/EditorWindow.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

using Chosen = std::function<void(const std::filesystem::path&)>;

// The panel lives until it answers; `chosen` runs only for an accepted local file.
void runPanel(Gtk::Window* parent, const std::string& title, const std::string& accept, const std::string& name,
              const std::optional<std::filesystem::path>& folder, Chosen chosen) {
    auto panel = Gtk::FileChooserNative::create(title, Gtk::FileChooser::Action::SAVE, accept,
                                                Localization::title("Cancel"));
    if (parent) panel->set_transient_for(*parent);
    panel->set_modal(true);
    auto markdown = Gtk::FileFilter::create();
    markdown->set_name(Localization::title("Markdown"));
    markdown->add_mime_type("text/markdown");
    markdown->add_suffix("md");
    markdown->add_suffix("markdown");
    panel->add_filter(markdown);
    panel->set_filter(markdown);
    if (folder) panel->set_current_folder(Gio::File::create_for_path(folder->string()));
    panel->set_current_name(name);
    auto held = std::make_shared<Glib::RefPtr<Gtk::FileChooserNative>>(panel);
    panel->signal_response().connect([held, chosen = std::move(chosen)](int response) {
        const auto panel = std::exchange(*held, nullptr);
        if (response != Gtk::ResponseType::ACCEPT || !panel) return;
        const auto file = panel->get_file();
        if (file && !file->get_path().empty()) chosen(file->get_path());
    });
    panel->show();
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
    const auto folder = sidebar_ ? sidebar_->root() : std::nullopt;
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

void EditorController::moveDocument() {
    const auto document = doc_.lock();
    if (!document || !document->filePath() || !services_->hooks.moveFile) return;
    const auto from = *document->filePath();
    const std::weak_ptr<EditorController> weak = shared_from_this();
    runPanel(window_ ? &window_->gtkWindow() : nullptr, Localization::title("Move To…"), Localization::title("Move"),
             displayBaseName(from), from.parent_path(), [weak, from](const std::filesystem::path& to) {
                 const auto controller = weak.lock();
                 if (!controller) return;
                 if (const auto failure = controller->services_->hooks.moveFile(from, to))
                     controller->presentError(*failure);
             });
}

}  // namespace tovra
