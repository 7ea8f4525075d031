// QuickNote.hpp - quick notes: a new empty note named after the minute, made in the project's
// inbox or the quick-notes folder and opened at once; one closed while still empty is removed.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sigc++/connection.h>

#include "TovraCore/Records.hpp"
#include "folders/NoteWindow.hpp"
#include "notes/NotesLimits.hpp"
#include "platform/AliveToken.hpp"
#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"

namespace tovra {

class Alerts;
class Defaults;
class FileOps;
class MarkdownDocument;

struct QuickNoteServices {
    Defaults& defaults;
    const Clock& clock;
    Scheduler& scheduler;
    const FileOps& fileOps;  // free names and the idle gate
    Alerts& alerts;
    Clock::Duration debounce = kQuickNoteDebounce;
    Clock::Duration cleanupDelay = kQuickNoteCleanupDelay;
};

/// What quick notes ask of the application; each may be left empty.
struct QuickNoteHooks {
    /// The recent documents and folders, newest first.
    std::function<std::vector<std::filesystem::path>()> recentPaths;
    /// The open documents.
    std::function<std::vector<std::shared_ptr<MarkdownDocument>>()> openDocuments;
    /// Opens a new note through the document controller and shows it.
    OpenNote openDocument;
    /// Shows the settings window on its Files pane, where the quick-notes folder is chosen.
    /// Empty: a failure's alert offers no "Open Settings".
    std::function<void()> showSettings;
    /// Registers the global hot key or gives it up; shows or removes the menu-bar item.
    std::function<void(bool)> setShortcut;
    std::function<void(bool)> setMenuBarItem;
    /// Now in the local time zone, for the note's name; DailyNote::now() when empty.
    std::function<TovraCore::Moment()> now;
};

/// One per process, owned by the application. Main thread only.
class QuickNote {
public:
    QuickNote(QuickNoteServices services, QuickNoteHooks hooks);
    ~QuickNote();
    QuickNote(const QuickNote&) = delete;
    QuickNote& operator=(const QuickNote&) = delete;

    /// Applies the hot-key and menu-bar settings, and again whenever either changes.
    void start();

    /// Makes a quick note and opens it; returns its path, or nothing when none was made (a
    /// request too soon after the last one, or a failure, shown in an alert). `editor` is the
    /// window that asked (null for none): with a chosen root and no quick-notes folder set, the
    /// note goes into the project's inbox and its window shows the same root.
    std::optional<std::filesystem::path> make(NoteWindow* editor);

    /// Where quick notes go when no project applies: the folder set in the preferences, else
    /// the newest recent folder outside a Trash, else the Documents folder.
    std::filesystem::path folder() const;
    static std::filesystem::path folder(const std::string& setting, const std::vector<std::filesystem::path>& recent,
                                        const std::filesystem::path& documents);
    /// The user's Documents folder as the desktop names it ("~/Documents" when it names none).
    static std::filesystem::path documentsFolder();

    /// The note at `file` was saved by the user: it is kept even when empty.
    void preserve(const std::optional<std::filesystem::path>& file);
    /// A window closed or a document was replaced: empty notes are removed a moment later.
    void documentClosed();
    /// Removes the notes made in this run whose file is blank and whose document is closed (or,
    /// `atQuit`, blank too); a note that cannot be read is kept and forgotten.
    void dropEmpty(bool atQuit);

    /// Notes made in this run that may still be removed as empty.
    const std::set<std::filesystem::path>& made() const noexcept { return made_; }

private:
    std::pair<bool, bool> state() const;
    void applyState();
    std::filesystem::path createNote(const std::string& name, const std::filesystem::path& folder) const;
    void fail(const std::filesystem::path& folder, const std::exception& error);

    QuickNoteServices services_;
    QuickNoteHooks hooks_;
    std::optional<Clock::TimePoint> lastMade_;
    std::set<std::filesystem::path> made_;
    std::pair<bool, bool> state_{false, false};
    sigc::connection changed_;
    std::vector<ScopedTimer> cleanups_;
    // Completions that run later hold this weakly: the service may be gone by then.
    AliveToken alive_;
};

}  // namespace tovra
