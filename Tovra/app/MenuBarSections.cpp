// MenuBarSections.cpp
#include "app/MenuBarSections.hpp"

#include "menus/MenuBar.hpp"

namespace tovra {

namespace {

// Passes section calls on to the menu bar, translating the section to the bar's own value when
// rows are set; showing and hiding reach the bar for AI actions alone.
MenuBar::Dynamic dynamicOf(MenuSections::Section section) {
    switch (section) {
        case MenuSections::Section::exportProfiles:
            return MenuBar::Dynamic::exportProfiles;
        case MenuSections::Section::aiActions:
            return MenuBar::Dynamic::aiActions;
    }
    return MenuBar::Dynamic::exportProfiles;
}

}  // namespace

void MenuBarSections::setRows(Section section, const std::vector<MenuRow>& rows, const std::string& label) {
    bar_.setRows(dynamicOf(section), rows, label);
}

void MenuBarSections::setShown(Section section, bool shown) {
    // For another section the call does nothing, so its rows stay as they are.
    if (section == Section::aiActions) bar_.setAiEnabled(shown);
}

}  // namespace tovra
