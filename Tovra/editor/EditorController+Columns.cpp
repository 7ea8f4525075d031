// EditorController+Columns.cpp - what the window's contracts ask of its side columns, answered
// by the columns the controller owns.
#include "editor/ColumnSlides.hpp"
#include "editor/EditorController.hpp"
#include "editor/WindowColumns.hpp"

namespace tovra {

SidebarPort* EditorController::sidebar() const noexcept { return columns_->sidebar(); }
bool EditorController::listTitleShown() const noexcept { return columns_->listTitleShown(); }
void EditorController::changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change) {
    columns_->changeColumns(forcePaint, std::move(presented), std::move(change));
}

}  // namespace tovra
