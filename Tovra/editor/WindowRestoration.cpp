// WindowRestoration.cpp - a window's restorable keys, saved from its sidebar, columns and page
// mode and read back into them.
#include "editor/WindowRestoration.hpp"

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowSession.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"

namespace tovra {

WindowRestoration::WindowRestoration(EditorController& controller) : c_(controller) {}

nlohmann::json WindowRestoration::encodeRestorableState() const {
    WindowState state;
    state.sidebarShown = c_.columns_->shows(SideColumn::sidebar);
    if (c_.sidebar()) {
        // The chosen folder, kept while it is unavailable, rather than the tree's root.
        if (const auto folder = c_.sidebar()->selectedFolder(); c_.sidebar()->explicitRoot() && folder) {
            state.folder = folder->string();
            state.folderBookmark = c_.sidebar()->rootBookmark();
            state.folderIdentity = c_.sidebar()->rootIdentity();
        }
        state.sidebarMode = c_.sidebar()->mode();
        state.fileView = c_.sidebar()->fileView();
        state.notesListVisible = c_.sidebar()->notesListVisible();
    } else {
        state.fileView = c_.services_->defaults.get(keys::fileView);
        state.notesListVisible = c_.services_->defaults.find(keys::notesListVisible).value_or(false);
    }
    if (c_.viewMode_)
        state.mode = c_.viewMode_;
    else if (const auto document = c_.doc_.lock())
        state.mode = document->pageState().mode;
    if (c_.window_) state.frame = c_.window_->frame();
    return tovra::encodeRestorableState(state);
}

void WindowRestoration::restoreState(const nlohmann::json& keys) {
    const auto document = c_.doc_.lock();
    const RestoredState restored = readRestorableState(keys, document != nullptr);
    // A tab restored into a window on screen leaves the window's size alone.
    if (restored.frame && c_.window_ && !c_.window_->visible()) c_.window_->setOpeningFrame(*restored.frame);
    if (c_.sidebar()) {
        if (restored.fileView) c_.sidebar()->setFileView(*restored.fileView);
        if (restored.notesListVisible) c_.sidebar()->setNotesListVisible(*restored.notesListVisible);
        if (restored.sidebarShown) {
            if (const auto& mode = restored.sidebarMode)
                c_.sidebar()->show(*mode, false);
            c_.columns_->setColumnCollapsed(SideColumn::sidebar, !*restored.sidebarShown);
        }
    }
    if (restored.mode && document) {
        restoredMode_ = restored.mode;
        document->pageState().mode = *restored.mode;
        if (c_.attached_) applyRestoredMode();
    }
    if (c_.sidebar() && restored.folder) {
        c_.sidebar()->setExplicitRoot(true);
        c_.sidebar()->setRoot(std::filesystem::path(*restored.folder), false);
        if (restored.folderBookmark) c_.sidebar()->setRootBookmark(restored.folderBookmark);
        if (restored.folderIdentity) c_.sidebar()->setRootIdentity(restored.folderIdentity);
        c_.sidebar()->refreshRoot();
    }
    if (c_.sidebar()) c_.columns_->applyFileView();
}

void WindowRestoration::applyRestoredMode() {
    if (!restoredMode_) return;
    const std::string mode = *std::exchange(restoredMode_, std::nullopt);
    c_.runCommand(mode == "source" ? "sourceMode" : "liveMode");
}

}  // namespace tovra
