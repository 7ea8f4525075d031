// NoteSheet.hpp - a note a link names that does not exist yet: the sheet that offers to make
// it, and the making.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace Gtk {
class Window;
}

namespace tovra {

/// How the sheet names the folder that would hold `note`: its path below `root` (the root's own
/// name for the root), its full path elsewhere or without a root, so that a "../" name cannot
/// hide where the note goes.
std::string noteFolderName(const std::filesystem::path& note, const std::optional<std::filesystem::path>& root);

/// Asks on `parent` whether to make `note`; runs `create` on "Create". Nothing on "Cancel", nor
/// when the window closes first.
void askToCreateNote(Gtk::Window* parent, const std::filesystem::path& note,
                     const std::optional<std::filesystem::path>& root, std::function<void()> create);

/// Makes the folders of `note` that are missing, then `note` itself, empty, never over anything
/// already there. The errno value of the step that failed, or 0.
int createEmptyNote(const std::filesystem::path& note);

}  // namespace tovra
