// StateKeys.hpp - what the program keeps in the settings file beside the user's settings: the
// windows' and lists' state, declared once as the settings are. In no schema, absent from
// settingKeys() and never part of a settings backup; the stored names are those earlier
// versions wrote, so that their files read the same.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "settings/Key.hpp"
#include "settings/ViewModes.hpp"

namespace tovra::keys {

// The editor.

/// The code language last used, for defaultCodeLanguage "@last".
inline const Key<std::string> lastCodeLanguage{"lastCodeLanguage", ""};
/// The value last given to an AI action's parameter `param`, offered first the next time.
Key<std::optional<std::string>> aiParam(std::string_view param);
/// The journal's folder; unset: the standard one.
inline const Key<std::optional<std::string>> journalDir{"TovraJournalDir", std::nullopt};
/// Recent searches of the find bar, newest first.
inline const Key<StringList> findRecents{"findRecents", {}};

// The window.

/// The frame of the note window closed last: {"width", "height", "maximized"}.
inline const Key<nlohmann::json> windowFrame{"windowFrame", nullptr};
/// Shows the tab bar of a window with a single tab; named after the windows' tabbing identifier.
inline const Key<bool> showTabBar{"NSWindowTabbingShoudShowTabBarKey-org.tovra.Tovra.document", false};
/// The toolbar's items in order; unset: the standard layout.
inline const Key<StringList> toolbarItems{"toolbarItems", {}};
/// The side columns' frames saved for a file view, each "x, y, width, height[, YES when
/// collapsed]": the sidebar's, the notes list's, the editor's.
Key<StringList> columnFrames(FileView fileView);

// The sidebar.

/// Paths as UTF-8 text; one that is not UTF-8 is kept repaired, with its bytes in
/// pinnedFoldersBytes under that text.
inline const Key<StringList> pinnedFolders{"pinnedFolders", {}};
inline const Key<nlohmann::json> pinnedFoldersBytes{"pinnedFoldersBytes", nullptr};
/// The pinned notes, kept as the pinned folders are.
inline const Key<StringList> pinnedNotes{"pinnedNotes", {}};
inline const Key<nlohmann::json> pinnedNotesBytes{"pinnedNotesBytes", nullptr};
/// Each pinned note's bookmark, under its text in pinnedNotes.
inline const Key<nlohmann::json> pinnedBookmarks{"pinnedBookmarks", nullptr};
/// Each root's expanded folders, relative to it, under its path as UTF-8 text.
inline const Key<nlohmann::json> treeExpanded{"treeExpanded", nullptr};
/// Whether the tags section was left open.
inline const Key<bool> tagsSectionExpanded{"tagsSectionExpanded", false};

// Development builds.

/// Another folder of preset themes to watch.
inline const Key<std::optional<std::string>> themeSource{"TovraThemeSource", std::nullopt};

}  // namespace tovra::keys
