// AppDelegate+Import.cpp - File ▸ Import…: documents of other formats through pandoc, each into
// an untitled document of its own.
#include "app/AppDelegate.hpp"

#include <gtkmm.h>

#include <thread>

#include "app/FileServices.hpp"
#include "app/TovraDocumentController.hpp"
#include "assets/AssetStore.hpp"
#include "editor/AppFeature.hpp"
#include "editor/EditorServices.hpp"
#include "export/ExportServices.hpp"
#include "export/Pandoc.hpp"
#include "export/PandocImport.hpp"
#include "folders/Alerts.hpp"
#include "platform/MainQueue.hpp"
#include "shell/Localization.hpp"
#include "ui/FileChooser.hpp"

namespace tovra {

// Converts the files the user picks with pandoc. It collects the export and asset services from
// the features, finds the pandoc executable and builds a host whose callbacks make, show and
// report on the new documents. A worker thread then reads what this pandoc can do, the main queue
// opens the chooser with a matching filter, and each chosen file is imported with that host.
// Without the services nothing happens, and without pandoc a notice takes the place of the
// chooser.
void AppDelegate::importDocuments() {
    // The pandoc finder and the images' holding folder, as the windows are given them.
    EditorServices services{.mainQueue = *mainQueue_, .scheduler = *scheduler_, .clock = clock_, .defaults = *defaults_,
                            .pool = nullptr, .application = {}, .input = nullptr};
    for (const auto& feature : features_) feature->addServices(services);
    if (!services.exports || !services.assets) return;
    const auto finder = services.exports->pandoc;
    const auto exe = finder->path();
    if (!exe) return Pandoc::missing(application_->get_active_window());
    // Shared because the worker thread, the posted block and the chooser's callback each use the
    // host after this function has returned.
    auto host = std::make_shared<Pandoc::ImportHost>(Pandoc::ImportHost{
        .finder = finder,
        .main = *mainQueue_,
        .holdRoot = services.assets->holdRoot(),
        .makeUntitled = [this] { return controller_->makeUntitledDocument(); },
        .show =
            [this](const std::shared_ptr<MarkdownDocument>& document) {
                controller_->addDocument(document);
                controller_->showDocument(document);
            },
        .alert =
            [this](const AppError& error) {
                if (files_) files_->alerts().show(Alert{error.message, error.suggestion, {}});
            },
    });
    // The panel offers what this pandoc reads: learnt off the main thread first.
    std::thread([this, host, exe = *exe] {
        const auto installed = host->finder->capabilities(exe);
        // GTK may be used only from the main thread, so the filter and the chooser are made after
        // posting back.
        mainQueue_->post([this, host, installed] {
            // A suffix joins the filter only if the installed pandoc has the reader it needs.
            ChooserFilter filter{.name = Localization::title("Documents")};
            for (const auto& [extension, reader] : Pandoc::readers())
                if (installed->reads(reader)) filter.suffixes.push_back(extension);
            // The active window is asked for now, not when the command was chosen, as it may have
            // changed during the wait.
            const FileChooserOptions options{
                .title = Localization::title("Choose documents to convert to Markdown with Pandoc."),
                .parent = application_->get_active_window(),
                .accept = Localization::title("Import"),
                .cancel = Localization::title("Cancel"),
                .filter = filter,
            };
            chooseFilesToOpen(options, [host](std::vector<std::filesystem::path> files) {
                for (const auto& file : files) Pandoc::importFile(file, host);
            });
        });
    }).detach();
}

}  // namespace tovra
