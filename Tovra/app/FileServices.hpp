// FileServices.hpp - the application's file services without a window of their own: the link
// service, the file operations with their undo, the alert
// queue, quick notes and today's note, and what quick notes and folder settings show outside the
// editor windows.
#pragma once

#include <glibmm/refptr.h>

#include <functional>
#include <memory>

#include "folders/NoteWindow.hpp"
#include "platform/AliveToken.hpp"

namespace Gtk {
class Application;
}

namespace tovra {

class Alerts;
class AlertQueue;
class Clock;
class Defaults;
class EditorController;
class FileOps;
class HeadingEdits;
class LinkService;
struct HeadingEditServices;
struct MoveBatchServices;
class SerialQueue;
class MainQueue;
class NoteWindow;
class NotesDesktop;
class QuickNote;
class Scheduler;
class TovraDocumentController;

class FileServices {
public:
    struct Services {
        Glib::RefPtr<Gtk::Application> application;
        Defaults& defaults;
        const Clock& clock;
        Scheduler& scheduler;
        const MainQueue& mainQueue;
        TovraDocumentController& controller;
        /// An editor window as the note commands see it; none: a note's window is not told.
        std::function<std::unique_ptr<NoteWindow>(EditorController&)> noteWindow = {};
        /// The front editor window as the note commands see it; none when there is none.
        std::function<std::unique_ptr<NoteWindow>()> frontWindow = {};
        /// The settings window on its Files pane, where the quick-notes folder is chosen.
        std::function<void()> showFilesSettings = {};
    };

    explicit FileServices(Services services);
    ~FileServices();
    FileServices(const FileServices&) = delete;
    FileServices& operator=(const FileServices&) = delete;

    FileOps& fileOps() noexcept { return *fileOps_; }
    /// The link-rewriting service the file operations tell of their moves.
    LinkService& links() noexcept { return *links_; }
    /// Rename and extraction plans carried out, and their undo and redo across the documents.
    HeadingEdits& headingEdits() noexcept { return *headingEdits_; }
    Alerts& alerts() noexcept;
    QuickNote& quickNote() noexcept { return *quickNote_; }
    /// The hot key, the panel item and the folder settings window.
    NotesDesktop& desktop() noexcept { return *desktop_; }
    /// "Open Today’s Note" from `editor` (null when no editor window asked); failures show as
    /// alerts.
    void openTodaysNote(NoteWindow* editor);

    /// The controller's open of a note as the note commands use it: a failure becomes an alert,
    /// and the window that shows the note is handed over through `noteWindow`.
    static OpenNote openNote(TovraDocumentController& controller, AliveToken::Watch alive,
                             std::function<std::unique_ptr<NoteWindow>(EditorController&)> noteWindow);

private:
    TovraDocumentController& controller_;
    std::function<std::unique_ptr<NoteWindow>(EditorController&)> noteWindow_;
    std::unique_ptr<LinkService> links_;
    // Where the link batches read, check and write files; what the batches are given.
    std::unique_ptr<SerialQueue> linkWorker_;
    std::unique_ptr<SerialQueue> linkReader_;
    std::unique_ptr<MoveBatchServices> batches_;
    std::unique_ptr<HeadingEditServices> headingServices_;
    std::unique_ptr<HeadingEdits> headingEdits_;
    std::unique_ptr<FileOps> fileOps_;
    std::unique_ptr<AlertQueue> alerts_;
    std::unique_ptr<QuickNote> quickNote_;
    // Goes first: its hot key and panel item reach quick notes.
    std::unique_ptr<NotesDesktop> desktop_;
    // Open completions that come after the services went hold this weakly.
    AliveToken alive_;
};

}  // namespace tovra
