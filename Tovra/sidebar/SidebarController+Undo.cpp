// SidebarController+Undo.cpp - what the window shows and undoes of the sidebar: the notes list's
// title and count, and the file operations' Undo and Redo while the file list has the keyboard.
#include <exception>

#include "folders/FileOps.hpp"
#include "notes/NoteList.hpp"
#include "sidebar/SidebarController.hpp"

namespace tovra {

std::string SidebarController::listTitle() const { return notesList_ ? notesList_->title() : std::string(); }

std::string SidebarController::listCount() const { return notesList_ ? notesList_->count() : std::string(); }

std::optional<SidebarPort::FileUndo> SidebarController::fileUndo() const {
    if (!services_.fileOps || !fileListHasFocus()) return std::nullopt;
    const auto& undo = services_.fileOps->undo();
    return FileUndo{undo.canUndo(), undo.canRedo(), undo.undoMenuItemTitle(), undo.redoMenuItemTitle()};
}

void SidebarController::undoFileOperation(bool redo) {
    if (!services_.fileOps) return;
    auto& undo = services_.fileOps->undo();
    try {
        if (redo ? !undo.canRedo() : !undo.canUndo()) return;
        redo ? undo.redo() : undo.undo();
    } catch (const std::exception& error) {
        presentError(error);
        return;
    }
    filesChanged();
}

}  // namespace tovra
