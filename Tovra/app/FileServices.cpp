// FileServices.cpp - wires the file services to the document controller and the preferences.
#include "app/FileServices.hpp"

#include <gtkmm/application.h>

#include "app/AlertQueue.hpp"
#include "app/AppEditors.hpp"
#include "app/NotesDesktop.hpp"
#include "app/RecentDocuments.hpp"
#include "app/TovraDocumentController.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "folders/DailyNote.hpp"
#include "folders/FileOps.hpp"
#include "links/HeadingEdits.hpp"
#include "links/LinkService.hpp"
#include "links/MoveBatch.hpp"
#include "platform/SerialQueue.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "notes/QuickNote.hpp"

namespace tovra {

namespace {

// Connects file operations, link rewriting, quick notes and the desktop's entry points to the
// document controller and the settings. The constructor builds the parts in order of need: alerts
// and links first, then file operations, the batch and heading services that share the link
// queues, and last the desktop and quick notes, which call each other through hooks. Most hooks
// run long after construction, so they capture the controller, the settings or this object, never
// the constructor's parameter. Opening a note goes through the controller, and its answer is
// dropped once this object has gone.
Alert alertFor(const OpenError& error) {
    return {error.description, error.recoverySuggestion.empty() ? error.failureReason : error.recoverySuggestion, {}};
}

}  // namespace

// Returns a function that opens a note and reports either an alert or the window showing it. The
// controller is held by reference and must outlive that function, while the alive watch covers the
// wait for the answer.
OpenNote FileServices::openNote(TovraDocumentController& controller, AliveToken::Watch alive,
                                std::function<std::unique_ptr<NoteWindow>(EditorController&)> noteWindow) {
    return [&controller, alive, noteWindow](const std::filesystem::path& note, OpenNoteDone done) {
        controller.openDocument(note, true, [alive, noteWindow, done = std::move(done)](
                                                std::shared_ptr<MarkdownDocument> document, bool,
                                                std::optional<OpenError> error) {
            // Once the owner has gone, `done` is not called at all, since what it would act on may
            // have gone too.
            if (alive.expired()) return;
            if (error) {
                done(alertFor(*error), nullptr);
                return;
            }
            // The window that shows the note now, so that it can take the project's folder.
            std::unique_ptr<NoteWindow> window;
            if (const auto editor = document && noteWindow ? firstEditorOf(*document) : nullptr)
                window = noteWindow(*editor);
            // The window wrapper is destroyed when this callback returns, so `done` may use the
            // pointer only during the call. It is null when there is no document, no noteWindow
            // function or no editor.
            done(std::nullopt, window.get());
        });
    };
}

FileServices::FileServices(Services services)
    : controller_(services.controller),
      noteWindow_(std::move(services.noteWindow)),
      links_(std::make_unique<LinkService>(services.scheduler)), alerts_(std::make_unique<AlertQueue>(services.application)) {
    auto& controller = services.controller;
    FileOpsHooks hooks;
    hooks.openDocuments = [&controller] { return controller.documents(); };
    // Refers to the queue itself, not to the member that owns it; the queue was made in the
    // initializer list, so it is there before any file operation can fail.
    hooks.presentError = [&alerts = *alerts_](const std::exception& error) { alerts.show({error.what(), {}, {}}); };
    fileOps_ = std::make_unique<FileOps>(*links_, services.mainQueue, std::move(hooks));
    // Link rewrites share the undo of the file operations, which is why those have to be made
    // first.
    links_->setUndo(fileOps_->undo());
    linkWorker_ = std::make_unique<SerialQueue>();
    linkReader_ = std::make_unique<SerialQueue>();
    // The settings are read through closures at each call, so a changed preference counts from the
    // next batch without anything being rebuilt.
    batches_ = std::make_unique<MoveBatchServices>(MoveBatchServices{
        .files = {.worker = *linkWorker_,
                  .mainQueue = services.mainQueue,
                  .isOpen = [&controller](const std::filesystem::path& file) { return controller.documentForPath(file) != nullptr; },
                  .reader = linkReader_.get()},
        .openDocuments = [&controller] { return controller.documents(); },
        .wiki = [&defaults = services.defaults] { return defaults.get(keys::obsidian); },
        .showBacklinks = [&defaults = services.defaults] { return defaults.get(keys::showBacklinks); },
    });
    // Copied from the batch services, so heading edits and file moves agree on which documents are
    // open and use the same queues.
    headingServices_ = std::make_unique<HeadingEditServices>(HeadingEditServices{
        .service = *links_,
        .files = batches_->files,
        .openDocuments = batches_->openDocuments,
        .showBacklinks = batches_->showBacklinks,
    });
    headingEdits_ = std::make_unique<HeadingEdits>(*headingServices_);
    links_->setBatchRun([this](auto moves, auto excluded, LinkService::Done done) {
        // The first attached editor parses the closed files; without one nothing is rewritten.
        auto parser = MoveBatch::parsingEditor(controller_.documents());
        if (!parser) {
            // Still called when nothing can be parsed, so that whoever waits for the batch goes
            // on.
            done();
            return;
        }
        MoveBatch::run(*links_, *batches_, std::move(moves), std::move(excluded), parser,
                       [parser, done](std::exception_ptr error) {
                           // The exception is rethrown to get at its message, which is shown if
                           // the parser's window still has a document. `done` follows a reported
                           // failure just as it follows success.
                           if (error) {
                               try {
                                   std::rethrow_exception(error);
                               } catch (const std::exception& failure) {
                                   if (auto* window = LinkRewrite::windowOf(parser); window && window->document())
                                       window->presentError(failure.what());
                               }
                           }
                           done();
                       });
    });

    // Made before quickNote_, though its hooks use it: they look the member up when called, so
    // none may fire before the constructor ends. The other way round, QuickNote can already use
    // the desktop while it is being built.
    desktop_ = std::make_unique<NotesDesktop>(
        services.application,
        NotesDesktop::Hooks{
            // No window is handed over: the panel item acts from outside them.
            .newQuickNote = [this] { quickNote_->make(nullptr); },
            .showFolder =
                [this, &controller] {
                    controller.openDocument(quickNote_->folder(), true,
                                            [this, alive = alive_.watch()](auto, bool, std::optional<OpenError> error) {
                                                // The folder may finish opening after this object
                                                // has gone, so the watch is tested before alerts_ is
                                                // touched. Success needs no answer.
                                                if (!alive.expired() && error) alerts_->show(alertFor(*error));
                                            });
                },
            .showSettings = services.showFilesSettings,
            // Pressed while we are in front, the note comes from the front window, so its project
            // folder counts; pressed over another application, from none.
            .hotKey =
                [this, front = std::move(services.frontWindow)](bool active) {
                    // The local keeps the front window's wrapper alive while make uses its bare
                    // pointer. With no frontWindow function the pointer is null, as it is when we
                    // are not in front.
                    const auto window = active && front ? front() : nullptr;
                    quickNote_->make(window.get());
                },
        });

    QuickNoteHooks notes;
    notes.setShortcut = [this](bool on) { desktop_->setShortcut(on); };
    notes.setMenuBarItem = [this](bool on) { desktop_->setMenuBarItem(on); };
    // Without a settings window a failed quick note offers no button that does nothing.
    notes.showSettings = services.showFilesSettings;
    notes.recentPaths = [&controller] { return controller.recentDocuments().paths(); };
    notes.openDocuments = [&controller] { return controller.documents(); };
    // Uses the member, because the constructor's noteWindow was already moved into it.
    notes.openDocument = openNote(controller, alive_.watch(), noteWindow_);
    quickNote_ = std::make_unique<QuickNote>(
        QuickNoteServices{services.defaults, services.clock, services.scheduler, *fileOps_, *alerts_},
        std::move(notes));
}

FileServices::~FileServices() = default;

// Takes its folder from quickNote_, so today's note and quick notes follow the same folder choice,
// and opens the note the way quick notes do.
void FileServices::openTodaysNote(NoteWindow* editor) {
    DailyNote::openToday(editor, {*alerts_, [this] { return quickNote_->folder(); },
                                  openNote(controller_, alive_.watch(), noteWindow_)});
}

Alerts& FileServices::alerts() noexcept { return *alerts_; }

}  // namespace tovra
