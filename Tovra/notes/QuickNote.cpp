// QuickNote.cpp - where a quick note goes, making it without reusing a file, opening it, and the
// alert when that fails.
#include "notes/QuickNote.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>

#include "TovraCore/Functions.hpp"
#include "folders/DailyNote.hpp"
#include "folders/FileOps.hpp"
#include "folders/FolderError.hpp"
#include "folders/FolderLimits.hpp"
#include "folders/NoteFile.hpp"
#include "folders/Paths.hpp"
#include "folders/ProjectConfiguration.hpp"
#include "platform/PathNames.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "storage/Trash.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

bool taken(const fs::path& path) {
    struct ::stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// "~" and "~/…" are below the home folder; so is a relative path, since the program's working
// folder means nothing to the user.
fs::path expandHome(const std::string& setting) {
    const fs::path home = g_get_home_dir();
    if (setting == "~") return home;
    if (setting.starts_with("~/")) return home / setting.substr(2);
    const fs::path path = setting;
    return path.is_absolute() ? path : home / path;
}

}  // namespace

QuickNote::QuickNote(QuickNoteServices services, QuickNoteHooks hooks)
    : services_(services), hooks_(std::move(hooks)) {}

QuickNote::~QuickNote() { changed_.disconnect(); }

std::pair<bool, bool> QuickNote::state() const {
    return {services_.defaults.find(keys::quickNoteShortcut).value_or(false), services_.defaults.get(keys::quickNoteMenuBar)};
}

void QuickNote::applyState() {
    if (hooks_.setShortcut) hooks_.setShortcut(state_.first);
    if (hooks_.setMenuBarItem) hooks_.setMenuBarItem(state_.second);
}

void QuickNote::start() {
    state_ = state();
    applyState();
    changed_ = services_.defaults.signalChanged().connect([this] {
        // Other settings changing does not register the hot key again.
        if (state() == state_) return;
        state_ = state();
        applyState();
    });
}

fs::path QuickNote::folder(const std::string& setting, const std::vector<fs::path>& recent, const fs::path& documents) {
    if (!setting.empty()) return standardized(expandHome(setting));
    for (const auto& path : recent) {
        std::error_code error;
        if (!fs::is_directory(path, error)) continue;
        const auto resolved = fs::canonical(path, error);
        if (!error && !Trash::contains(resolved)) return path;
    }
    return documents;
}

fs::path QuickNote::documentsFolder() {
    if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) return documents;
    return fs::path(g_get_home_dir()) / "Documents";
}

fs::path QuickNote::folder() const {
    return folder(services_.defaults.get(keys::quickNoteFolder),
                  hooks_.recentPaths ? hooks_.recentPaths() : std::vector<fs::path>{}, documentsFolder());
}

fs::path QuickNote::createNote(const std::string& name, const fs::path& folder) const {
    for (int attempt = 0;; ++attempt) {
        const auto note = FileOps::freePath(name, folder);
        const int error = createNoteFile(note, {});
        if (error == 0) return note;
        // EEXIST: another program took the name meanwhile; the next free one is tried.
        if (error != EEXIST || attempt + 1 >= kCreateAttempts)
            throw FolderError::system(Localization::format("The file “%@” couldn’t be created.", {displayBaseName(note)}),
                                      error, note);
    }
}

std::optional<fs::path> QuickNote::make(NoteWindow* editor) {
    if (lastMade_ && services_.clock.now() - *lastMade_ <= services_.debounce) return std::nullopt;
    lastMade_ = services_.clock.now();
    auto target = folder();
    const auto at = hooks_.now ? hooks_.now() : DailyNote::now();
    const auto name = TovraCore::quickNoteName(at.year, at.month, at.day, at.hour, at.minute);
    if (editor) editor->refreshRoot();

    // The root the new note's window is to show, when it goes into the project's inbox.
    std::optional<fs::path> project;
    std::optional<std::string> bookmark, identity;
    fs::path note;
    try {
        // A quick-notes folder the user chose wins over the project's inbox.
        if (editor && editor->selectedFolder() && services_.defaults.get(keys::quickNoteFolder).empty()) {
            const auto root = editor->root();
            if (!root) throw FolderError::unavailable();
            target = ProjectConfiguration::inboxFolder(*root);
            project = editor->selectedFolder();
            bookmark = editor->rootBookmark();
            identity = editor->rootIdentity();
        }
        if (!taken(target)) {
            std::error_code error;
            // Only the inbox's own settings name intermediate folders; a chosen folder must be
            // in a folder that exists.
            if (project)
                fs::create_directories(target, error);
            else
                fs::create_directory(target, error);
            if (error)
                throw FolderError::system(
                    Localization::format("The folder “%@” couldn’t be created.", {displayBaseName(target)}),
                    error.value(), target);
        }
        services_.fileOps.idleGate();
        note = createNote(name, target);
    } catch (const std::exception& error) {
        fail(target, error);
        return std::nullopt;
    }

    made_.insert(note);
    if (hooks_.openDocument) {
        hooks_.openDocument(note, [alive = alive_.watch(), &alerts = services_.alerts, project, bookmark,
                                   identity](std::optional<Alert> error, NoteWindow* window) {
            if (alive.expired()) return;
            if (error) alerts.show(std::move(*error));
            if (project && window) window->restoreRoot(*project, bookmark, identity);
        });
    }
    lastMade_ = services_.clock.now();
    return note;
}

void QuickNote::fail(const fs::path& folder, const std::exception& error) {
    struct ::stat st {};
    const bool parentExists = ::stat(folder.parent_path().c_str(), &st) == 0;
    Alert alert{Localization::format("Couldn’t create a quick note in “%@”.", {displayBaseName(folder)}),
                parentExists ? errorDetail(error)
                             : Localization::title("The folder isn’t available. Choose another in Settings."),
                {}};
    // Without a settings window to open, the alert has only its OK button.
    if (hooks_.showSettings) alert.buttons = {Localization::title("Open Settings"), Localization::title("Cancel")};
    services_.alerts.show(std::move(alert), [alive = alive_.watch(), showSettings = hooks_.showSettings](
                                                std::size_t button) {
        if (!alive.expired() && button == 0 && showSettings) showSettings();
    });
    // The next request is not held back.
    lastMade_.reset();
}

}  // namespace tovra
