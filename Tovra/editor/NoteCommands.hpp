// NoteCommands.hpp - the note commands a window hands to the application: folder settings,
// today's note, a quick note, and a folder opened in its sidebar.
#pragma once

#include <filesystem>

namespace tovra {

class WindowContext;

/// Main thread only; offered to the windows by the application.
class NoteCommands {
public:
    /// Folder Settings… for the sidebar's root folder `root`.
    virtual void showFolderSettings(const std::filesystem::path& root) = 0;
    /// Open Today’s Note and New Quick Note, acting from `window`'s sidebar.
    virtual void openTodaysNote(WindowContext& window) = 0;
    virtual void newQuickNote(WindowContext& window) = 0;
    /// The user opened `folder` in a window's sidebar.
    virtual void folderOpened(const std::filesystem::path& folder) = 0;

protected:
    ~NoteCommands() = default;
};

}  // namespace tovra
