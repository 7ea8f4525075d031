// EditorController+Restore.cpp - what a window keeps of itself between launches: the sidebar's
// folder, mode and columns and the editor's mode.
#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowSession.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"

namespace tovra {

nlohmann::json EditorController::encodeRestorableState() const {
    WindowState state;
    state.sidebarShown = shows(SideColumn::sidebar);
    if (sidebar_) {
        if (sidebar_->explicitRoot() && sidebar_->root()) {
            state.folder = sidebar_->root()->string();
            state.folderBookmark = sidebar_->rootBookmark();
            state.folderIdentity = sidebar_->rootIdentity();
        }
        state.sidebarMode = sidebar_->mode();
        state.fileView = sidebar_->fileView();
        state.notesListVisible = sidebar_->notesListVisible();
    } else {
        state.fileView = services_->defaults.get(keys::fileView);
        state.notesListVisible = services_->defaults.find(keys::notesListVisible).value_or(false);
    }
    if (viewMode_)
        state.mode = viewMode_;
    else if (const auto document = doc_.lock())
        state.mode = document->pageState().mode;
    return tovra::encodeRestorableState(state);
}

void EditorController::restoreState(const nlohmann::json& keys) {
    const auto document = doc_.lock();
    const RestoredState restored = readRestorableState(keys, document != nullptr);
    if (sidebar_) {
        if (restored.fileView) sidebar_->setFileView(*restored.fileView);
        if (restored.notesListVisible) sidebar_->setNotesListVisible(*restored.notesListVisible);
        if (restored.sidebarShown) {
            if (const auto& mode = restored.sidebarMode)
                sidebar_->show(*mode, false);
            setColumnCollapsed(SideColumn::sidebar, !*restored.sidebarShown);
        }
    }
    if (restored.mode && document) {
        restoredMode_ = restored.mode;
        document->pageState().mode = *restored.mode;
        if (attached_) applyRestoredMode();
    }
    if (sidebar_ && restored.folder) {
        sidebar_->setExplicitRoot(true);
        sidebar_->setRoot(std::filesystem::path(*restored.folder), false);
        if (restored.folderBookmark) sidebar_->setRootBookmark(restored.folderBookmark);
        if (restored.folderIdentity) sidebar_->setRootIdentity(restored.folderIdentity);
        sidebar_->refreshRoot();
    }
    if (sidebar_) applyFileView();
}

void EditorController::applyRestoredMode() {
    if (!restoredMode_) return;
    const std::string mode = *std::exchange(restoredMode_, std::nullopt);
    runCommand(mode == "source" ? "sourceMode" : "liveMode");
}

}  // namespace tovra
