// WindowRestoration.cpp - a window's restorable keys, saved from its sidebar, columns and page
// mode and read back into them.
#include "editor/WindowRestoration.hpp"

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowSession.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"

namespace tovra {

// Carries window state between the live sidebar, columns and page, all reached through the host,
// and the JSON keys that WindowSession.cpp encodes and validates. Saving gathers a WindowState and
// changes nothing, while restoring applies just the values that passed validation and leaves the
// rest as they are. A restored mode goes into the document's page state at once, but reaches the
// page only when it is attached; until then it waits in restoredMode_ for applyRestoredMode.
WindowRestoration::WindowRestoration(WindowRestorationHost& host) : host_(host) {}

nlohmann::json WindowRestoration::encodeRestorableState() const {
    auto* sidebar = host_.sidebar();
    auto* window = host_.window();
    WindowState state;
    state.sidebarShown = host_.windowColumns().shows(SideColumn::sidebar);
    if (sidebar) {
        // The chosen folder, kept while it is unavailable, rather than the tree's root.
        if (const auto folder = sidebar->selectedFolder(); sidebar->explicitRoot() && folder) {
            state.folder = folder->string();
            state.folderBookmark = sidebar->rootBookmark();
            state.folderIdentity = sidebar->rootIdentity();
        }
        state.sidebarMode = sidebar->mode();
        state.fileView = sidebar->fileView();
        state.notesListVisible = sidebar->notesListVisible();
    } else {
        // With no sidebar to ask, the stored defaults answer; an unset notes list default is saved
        // as false, although WindowState itself starts with true.
        state.fileView = host_.services().defaults.get(keys::fileView);
        state.notesListVisible = host_.services().defaults.find(keys::notesListVisible).value_or(false);
    }
    if (host_.viewMode())
        state.mode = host_.viewMode();
    else if (const auto document = host_.document())
        state.mode = document->pageState().mode;
    if (window) state.frame = window->frame();
    return tovra::encodeRestorableState(state);
}

void WindowRestoration::restoreState(const nlohmann::json& keys) {
    auto* sidebar = host_.sidebar();
    auto* window = host_.window();
    const auto document = host_.document();
    const RestoredState restored = readRestorableState(keys, document != nullptr);
    // A tab restored into a window on screen leaves the window's size alone.
    if (restored.frame && window && !window->visible()) window->setOpeningFrame(*restored.frame);
    if (sidebar) {
        if (restored.fileView) sidebar->setFileView(*restored.fileView);
        if (restored.notesListVisible) sidebar->setNotesListVisible(*restored.notesListVisible);
        // The mode goes in first so that the collapse has the last word: saved as outline and not
        // shown, the sidebar is switched to outline and then collapsed.
        if (restored.sidebarShown) {
            if (const auto& mode = restored.sidebarMode)
                sidebar->show(*mode, false);
            host_.windowColumns().setColumnCollapsed(SideColumn::sidebar, !*restored.sidebarShown);
        }
    }
    if (restored.mode && document) {
        restoredMode_ = restored.mode;
        document->pageState().mode = *restored.mode;
        if (host_.attached()) applyRestoredMode();
    }
    if (sidebar && restored.folder) {
        // The explicit flag lets the next save write this folder again. The refresh comes last, so
        // that it runs with the root, bookmark and identity all in place.
        sidebar->setExplicitRoot(true);
        sidebar->setRoot(std::filesystem::path(*restored.folder), false);
        if (restored.folderBookmark) sidebar->setRootBookmark(restored.folderBookmark);
        if (restored.folderIdentity) sidebar->setRootIdentity(restored.folderIdentity);
        sidebar->refreshRoot();
    }
    if (sidebar) host_.windowColumns().applyFileView();
}

void WindowRestoration::applyRestoredMode() {
    if (!restoredMode_) return;
    // The exchange empties restoredMode_ before the command runs, so a repeated call finds nothing
    // to send.
    const std::string mode = *std::exchange(restoredMode_, std::nullopt);
    host_.runCommand(mode == "source" ? "sourceMode" : "liveMode");
}

}  // namespace tovra
