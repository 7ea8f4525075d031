// MenuBar.hpp - the application's main menu as a GIO menu model, built in code once per
// process, with the sections that change while the application runs.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <glibmm/refptr.h>

#include "editor/MenuSections.hpp"

namespace Gio {
class Menu;
}

namespace tovra {

/// Items do not carry targets: "app." actions are answered by the application, "win." actions
/// by the window in front. The tables name editor commands as "win.tovraCommand" with the
/// command id as target; each becomes the window action of that command ("win.cmd-strong"). Every item carries its English title as identifier
/// (Localization::kIdentifierAttribute), so code finds items in any interface language. Items
/// of features that may be absent carry kHiddenWhen = kActionMissing: GTK shows them only
/// while their action exists. Main thread only.
class MenuBar {
public:
    /// GTK's item attribute that hides an item, and its value for "while the action is missing".
    static constexpr const char* kHiddenWhen = "hidden-when";
    static constexpr const char* kActionMissing = "action-missing";

    /// The parts of the menus that are refilled from their sources while the application runs.
    enum class Dynamic {
        openRecent,      // File ▸ Open Recent
        revertTo,        // File ▸ Revert To
        compareWith,     // File ▸ Compare With, the earlier versions below "File…"
        exportProfiles,  // File ▸ Export To, the export profiles
        pinnedFolders,   // Go ▸ Pinned Folders
        aiActions,       // Edit ▸ AI Actions, between its first two separators
        windows,         // Window, the open windows
    };

    /// One item of a dynamic section.
    using Row = MenuRow;

    /// One accelerator: the detailed action ("win.cmd-strong") and its GTK key.
    struct Accel {
        std::string identifier;
        std::string detailedAction;
        std::string accel;
    };

    struct Config {
        /// Names the application menu and fills "About %@" and "Quit %@".
        std::string appName = "Tovra";
        /// Shows the Edit menu's AI section.
        bool aiEnabled = false;
        /// The rows of File ▸ Text Encoding ▸ Reopen With: a label per encoding, "" for a break.
        std::vector<std::string> encodingLabels;
    };

    explicit MenuBar(Config config);
    ~MenuBar();
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    /// The ten top-level menus, in order: the application, File, Edit, Insert, Format, View, Go,
    /// Tools, Window, Help.
    const Glib::RefPtr<Gio::Menu>& model() const;
    /// Every key of the menus, after the mapping to this platform's modifiers.
    const std::vector<Accel>& accelerators() const;

    /// The menu bar the windows show: the ten menus' titles, each over an empty menu until
    /// fillTitled(). GTK makes a widget for every row of every menu as it makes a window's menu
    /// bar, most of the first window's showing; titles alone cost it little.
    const Glib::RefPtr<Gio::Menu>& titled() const;
    /// Puts each of model()'s menus under its title, as a section the title's menu follows from
    /// then on; a menu open meanwhile gains its rows where it is. Once: later calls do nothing.
    void fillTitled();
    bool titledFilled() const;

    /// Shows or hides the Edit menu's AI separator and "AI Actions" together.
    void setAiEnabled(bool enabled);
    bool aiShown() const;
    /// Replaces the rows of a dynamic section, and its label (none: the section has none).
    void setRows(Dynamic section, const std::vector<Row>& rows, const std::string& label = {});
    /// "Show Backlinks" reads "Hide Backlinks" while backlinks are shown.
    void setBacklinksShown(bool shown);

    /// Open Recent rows for `paths`, newest first, titled with their display names and
    /// opened by "app.openRecent"; the list ends with "Clear Menu" when it is not empty.
    static std::vector<Row> recentRows(const std::vector<std::filesystem::path>& paths);
    /// Pinned Folders rows for the folders' titles, in order, each opened by
    /// "app.openPinnedFolder" with its index; none: the disabled "No Pinned Folders".
    static std::vector<Row> pinnedRows(const std::vector<std::string>& titles);

    struct Impl;  // MenuBar+Build.hpp

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tovra
