// MenuBarSections.hpp - the main menu's sections that subsystems fill, over the menu bar.
#pragma once

#include "editor/MenuSections.hpp"

namespace tovra {

class MenuBar;

class MenuBarSections final : public MenuSections {
public:
    /// The bar outlives this.
    explicit MenuBarSections(MenuBar& bar) : bar_(bar) {}
    void setRows(Section section, const std::vector<MenuRow>& rows, const std::string& label) override;
    /// The AI actions' item, Edit ▸ AI Actions.
    void setShown(Section section, bool shown) override;

private:
    MenuBar& bar_;
};

}  // namespace tovra
