// MenuSections.hpp - the sections of the main menu a subsystem fills while the application runs,
// as it sees them without the menu bar.
#pragma once

#include <string>
#include <vector>

namespace tovra {

/// One item of a filled section: its title (shown as given), action and string target.
struct MenuRow {
    std::string title;
    std::string action;
    std::string target;
    /// A themed icon's name; none: no icon.
    std::string icon = {};
    bool operator==(const MenuRow&) const = default;
};

/// Main thread only.
class MenuSections {
public:
    enum class Section {
        exportProfiles,  // File ▸ Export To, the export profiles
        aiActions,       // Edit ▸ AI Actions, an item per action file
    };

    virtual ~MenuSections() = default;
    /// Replaces the rows of `section`, and its label (none: the section has none).
    virtual void setRows(Section section, const std::vector<MenuRow>& rows, const std::string& label) = 0;
    /// Shows or hides the item that holds `section`; a section without one of its own is always
    /// shown.
    virtual void setShown(Section, bool) {}
};

}  // namespace tovra
