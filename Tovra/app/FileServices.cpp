// FileServices.cpp - wires the file services to the document controller and the preferences.
#include "app/FileServices.hpp"

#include "app/AlertQueue.hpp"
#include "app/RecentDocuments.hpp"
#include "app/TovraDocumentController.hpp"
#include "folders/DailyNote.hpp"
#include "folders/FileOps.hpp"
#include "folders/WikiRename.hpp"
#include "notes/QuickNote.hpp"

namespace tovra {

namespace {

// The controller's open, with the error the controller leaves to its caller as an alert.
OpenNote openNote(TovraDocumentController& controller, std::weak_ptr<char> alive) {
    return [&controller, alive](const std::filesystem::path& note, OpenNoteDone done) {
        controller.openDocument(note, true, [alive, done = std::move(done)](auto, bool, std::optional<OpenError> error) {
            if (alive.expired()) return;
            if (!error) {
                done(std::nullopt, nullptr);
                return;
            }
            done(Alert{error->description,
                       error->recoverySuggestion.empty() ? error->failureReason : error->recoverySuggestion,
                       {}},
                 nullptr);
        });
    };
}

}  // namespace

FileServices::FileServices(Services services)
    : controller_(services.controller),
      links_(std::make_unique<IdleWikiRename>()), alerts_(std::make_unique<AlertQueue>(services.application)) {
    auto& controller = services.controller;
    FileOpsHooks hooks;
    hooks.openDocuments = [&controller] { return controller.documents(); };
    hooks.presentError = [&alerts = *alerts_](const std::exception& error) { alerts.show({error.what(), {}, {}}); };
    fileOps_ = std::make_unique<FileOps>(*links_, services.mainQueue, std::move(hooks));

    QuickNoteHooks notes;
    notes.recentPaths = [&controller] { return controller.recentDocuments().paths(); };
    notes.openDocuments = [&controller] { return controller.documents(); };
    notes.openDocument = openNote(controller, alive_);
    quickNote_ = std::make_unique<QuickNote>(
        QuickNoteServices{services.defaults, services.clock, services.scheduler, *fileOps_, *alerts_},
        std::move(notes));
}

FileServices::~FileServices() = default;

void FileServices::openTodaysNote(NoteWindow* editor) {
    DailyNote::openToday(editor, {*alerts_, [this] { return quickNote_->folder(); }, openNote(controller_, alive_)});
}

Alerts& FileServices::alerts() noexcept { return *alerts_; }

}  // namespace tovra
