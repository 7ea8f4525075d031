// MenuBarSections.cpp
#include "app/MenuBarSections.hpp"

#include "menus/MenuBar.hpp"

namespace tovra {

namespace {

MenuBar::Dynamic dynamicOf(MenuSections::Section section) {
    switch (section) {
        case MenuSections::Section::exportProfiles:
            return MenuBar::Dynamic::exportProfiles;
    }
    return MenuBar::Dynamic::exportProfiles;
}

}  // namespace

void MenuBarSections::setRows(Section section, const std::vector<MenuRow>& rows, const std::string& label) {
    bar_.setRows(dynamicOf(section), rows, label);
}

}  // namespace tovra
