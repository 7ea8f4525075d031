// NoteSheet.cpp - the sheet for a missing note, and its making.
#include "links/NoteSheet.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtkmm.h>

#include <cerrno>

#include "folders/NoteFile.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"
#include "ui/Alert.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// GTK's own response ids are negative, so this one cannot be taken for Cancel or for a closed
// dialog.
constexpr int kCreate = 1;

}  // namespace

// Within the root Notes, a note in Notes/a/b shows as a/b and one directly in Notes as Notes;
// outside the root the whole folder path is shown.
std::string noteFolderName(const fs::path& note, const std::optional<fs::path>& root) {
    const auto folder = note.parent_path().lexically_normal();
    if (root) {
        const auto base = root->lexically_normal();
        const auto relative = folder.lexically_relative(base);
        // A root written with a trailing slash has no file name, so its name is taken from the
        // parent path.
        if (relative.empty() || relative == ".") return displayBaseName(base.has_filename() ? base : base.parent_path());
        // Compares a whole component, so a folder named "..x" still counts as inside the root.
        if (*relative.begin() != "..") return displayPath(relative);
    }
    return displayPath(folder);
}

void askToCreateNote(Gtk::Window* parent, const fs::path& note, const std::optional<fs::path>& root,
                     std::function<void()> create) {
    AlertOptions options{
        .message = Localization::format("“%@” doesn’t exist.", {displayBaseName(note)}),
        .detail = Localization::format("Create it in “%@” and open it?", {noteFolderName(note, root)}),
        .buttons = {{Localization::title("Create"), kCreate},
                    {Localization::title("Cancel"), static_cast<int>(Gtk::ResponseType::CANCEL)}},
        .defaultResponse = kCreate,
        .kind = AlertKind::question,
        .parent = parent,
        .modal = true,
        .closesWithParent = true,
    };
    g_debug("missing note offered: %s", displayBaseName(note).c_str());
    // Any answer but Create does nothing.
    showAlert(options, [create = std::move(create)](int response) {
        if (response == kCreate && create) create();
    });
}

int createEmptyNote(const fs::path& note) {
    // Parents that already exist count as success. A failure that leaves errno at zero is returned
    // as EIO, so it cannot pass for no error.
    if (g_mkdir_with_parents(note.parent_path().c_str(), 0777) != 0) return errno ? errno : EIO;
    return createNoteFile(note, {});
}

}  // namespace tovra
