// SidebarController+Undo.cpp - what the window undoes of the sidebar: the file operations' Undo
// and Redo while the file list has the keyboard.
#include <exception>

#include "folders/FileOps.hpp"
#include "sidebar/FileTree.hpp"
#include "sidebar/SidebarController.hpp"

namespace tovra {

std::optional<SidebarPort::FileUndo> SidebarController::fileUndo() const {
    // The folder tree's or the notes list's rows, whichever the keyboard is in.
    if (!services_.fileOps || !(tree_->hasFocus() || listHasFocus())) return std::nullopt;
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
    refreshFiles(true);
}

}  // namespace tovra
