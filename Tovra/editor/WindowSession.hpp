// WindowSession.hpp - the restorable state of the editor windows: the keys each window saves,
// how they are read back, and the session file that holds them between launches.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "editor/WindowFrame.hpp"
#include "settings/Choices.hpp"
#include "settings/ViewModes.hpp"

namespace tovra {

/// What a window saves of itself.
struct WindowState {
    /// The sidebar's root, when the user chose it, with its bookmark and identity.
    std::optional<std::string> folder, folderBookmark, folderIdentity;
    bool sidebarShown = true;
    /// Search is saved as files.
    SidebarMode sidebarMode = SidebarMode::files;
    FileView fileView = FileView::tree;
    bool notesListVisible = true;
    /// The page's reported mode, else the document's; none without either.
    std::optional<std::string> mode;
    /// The window's size; none without a window.
    std::optional<WindowFrame> frame;
};

/// The restorable keys for `state`.
nlohmann::json encodeRestorableState(const WindowState& state);

/// What restoring takes from saved keys: each only when present, of its type and accepted.
struct RestoredState {
    std::optional<FileView> fileView;
    std::optional<bool> notesListVisible;
    /// The sidebar's collapsed state and mode, the mode only with the shown flag.
    std::optional<bool> sidebarShown;
    std::optional<SidebarMode> sidebarMode;
    /// "live" or "source", only for a window with a document.
    std::optional<std::string> mode;
    std::optional<std::string> folder, folderBookmark, folderIdentity;
    std::optional<WindowFrame> frame;
};

RestoredState readRestorableState(const nlohmann::json& keys, bool hasDocument);

/// One window of the session: its document (none when untitled) and its keys.
struct SessionWindow {
    std::optional<std::string> document;
    /// The restorable keys as a JSON object's text; anything else reads as no keys.
    std::string state = "{}";
    /// Tabs of one window share this number.
    int window = 0;
};

/// The session file under the user's configuration folder.
std::filesystem::path standardSessionPath();
/// The windows saved in `file`, front first; none when it is missing or cannot be read.
std::vector<SessionWindow> readSession(const std::filesystem::path& file);
/// Replaces `file` atomically; false when it could not be written.
bool writeSession(const std::filesystem::path& file, const std::vector<SessionWindow>& windows);
/// Whether the launch reopens the last session: only for `onLaunch` restore (Linux has no
/// system choice, so anything else starts anew).
bool restoresAtLaunch(OnLaunch onLaunch);

}  // namespace tovra
