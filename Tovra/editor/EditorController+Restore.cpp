// EditorController+Restore.cpp - what a window keeps of itself between launches: the sidebar's
// folder, mode and columns and the editor's mode.
#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowSession.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"

namespace tovra {

// Packs a window's sidebar and editor-mode state into JSON and puts such JSON back. Encoding asks
// the live sidebar where there is one and falls back to the stored defaults. Restoring sets the
// file view and list flag first, then the sidebar's mode and column, then the folder, and refits
// the columns last, when all of that is in place. The editor's mode can arrive before the page is
// attached, so restoredMode_ holds it until applyRestoredMode spends it.
nlohmann::json EditorController::encodeRestorableState() const {
    WindowState state;
    state.sidebarShown = columns_->shows(SideColumn::sidebar);
    if (sidebar()) {
        // The chosen folder, kept while it is unavailable, rather than the tree's root.
        if (const auto folder = sidebar()->selectedFolder(); sidebar()->explicitRoot() && folder) {
            state.folder = folder->string();
            state.folderBookmark = sidebar()->rootBookmark();
            state.folderIdentity = sidebar()->rootIdentity();
        }
        state.sidebarMode = sidebar()->mode();
        state.fileView = sidebar()->fileView();
        state.notesListVisible = sidebar()->notesListVisible();
    } else {
        state.fileView = services_->defaults.get(keys::fileView);
        state.notesListVisible = services_->defaults.find(keys::notesListVisible).value_or(false);
    }
    // A set viewMode_ wins over the mode in the document's page state.
    if (viewMode_)
        state.mode = viewMode_;
    else if (const auto document = doc_.lock())
        state.mode = document->pageState().mode;
    return tovra::encodeRestorableState(state);
}

void EditorController::restoreState(const nlohmann::json& keys) {
    const auto document = doc_.lock();
    const RestoredState restored = readRestorableState(keys, document != nullptr);
    if (sidebar()) {
        if (restored.fileView) sidebar()->setFileView(*restored.fileView);
        if (restored.notesListVisible) sidebar()->setNotesListVisible(*restored.notesListVisible);
        // A stored sidebar mode counts only if the shown flag was stored too.
        if (restored.sidebarShown) {
            if (const auto& mode = restored.sidebarMode)
                sidebar()->show(*mode, false);
            columns_->setColumnCollapsed(SideColumn::sidebar, !*restored.sidebarShown);
        }
    }
    if (restored.mode && document) {
        // Kept twice: the page state lets a later encode find the mode, and restoredMode_ lets the
        // command run once the page is attached.
        restoredMode_ = restored.mode;
        document->pageState().mode = *restored.mode;
        if (attached_) applyRestoredMode();
    }
    if (sidebar() && restored.folder) {
        // Without this flag the next encodeRestorableState would leave the folder out.
        sidebar()->setExplicitRoot(true);
        sidebar()->setRoot(std::filesystem::path(*restored.folder), false);
        if (restored.folderBookmark) sidebar()->setRootBookmark(restored.folderBookmark);
        if (restored.folderIdentity) sidebar()->setRootIdentity(restored.folderIdentity);
        sidebar()->refreshRoot();
    }
    if (sidebar()) columns_->applyFileView();
}

void EditorController::applyRestoredMode() {
    if (!restoredMode_) return;
    // The exchange empties restoredMode_, so a second call does nothing. Any value other than
    // "source" selects live mode.
    const std::string mode = *std::exchange(restoredMode_, std::nullopt);
    runCommand(mode == "source" ? "sourceMode" : "liveMode");
}

void EditorController::invalidateRestorableState() {
    if (const auto self = weak_from_this().lock(); self && services_->hooks.restorable)
        services_->hooks.restorable(self);
}

}  // namespace tovra
