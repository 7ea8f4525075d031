// EditorController+Columns.cpp - the window's side columns as its callers know them, answered by
// the columns the controller owns.
#include "editor/ColumnSlides.hpp"
#include "editor/EditorController.hpp"
#include "editor/WindowColumns.hpp"

namespace tovra {

SidebarPort* EditorController::sidebar() const noexcept { return columns_->sidebar(); }
bool EditorController::shows(SideColumn column) const { return columns_->shows(column); }
void EditorController::toggleTovraSidebar() { columns_->toggleTovraSidebar(); }
void EditorController::showFileTree() { columns_->showFileTree(); }
void EditorController::showOutline() { columns_->showOutline(); }
void EditorController::chooseFileView(const std::optional<std::string>& view) { columns_->chooseFileView(view); }
void EditorController::toggleNotesList(bool asked) { columns_->toggleNotesList(asked); }
void EditorController::findInFolder() { columns_->findInFolder(); }
void EditorController::openFolder() { columns_->openFolder(); }
void EditorController::openFolderAt(const std::filesystem::path& folder) { columns_->openFolderAt(folder); }
void EditorController::setSidebar(bool visible, std::optional<SidebarMode> mode, bool persist, bool animated) {
    columns_->setSidebar(visible, mode, persist, animated);
}
void EditorController::setFileView(const std::string& view) { columns_->setFileView(view); }
void EditorController::applyFileView() { columns_->applyFileView(); }
bool EditorController::listMayShow() const { return columns_->listMayShow(); }
void EditorController::fitNotesList() { columns_->fitNotesList(); }
void EditorController::listCollapsed(bool collapsed) { columns_->listCollapsed(collapsed); }
void EditorController::showTags() { columns_->showTags(); }
void EditorController::slide(SideColumn column, bool collapsed) { columns_->slide(column, collapsed); }
void EditorController::settleSlide(SideColumn column, bool collapsed) { columns_->settleSlide(column, collapsed); }
const ColumnSlides& EditorController::slides() const { return columns_->slides(); }
ColumnSplit& EditorController::columns() const { return columns_->split(); }
const NavWidths& EditorController::navWidths() const noexcept { return columns_->navWidths(); }
void EditorController::recordNavWidths(const EditorController* other) {
    columns_->recordNavWidths(other ? other->columns_.get() : nullptr);
}
void EditorController::fitNavigation() { columns_->fitNavigation(); }
NavWidths EditorController::savedNavWidths() const { return columns_->savedNavWidths(); }
void EditorController::restoreColumnLayout(bool force) { columns_->restoreColumnLayout(force); }
void EditorController::shareColumns(bool asked) { columns_->shareColumns(asked); }
bool EditorController::listTitleShown() const noexcept { return columns_->listTitleShown(); }
void EditorController::changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change) {
    columns_->changeColumns(forcePaint, std::move(presented), std::move(change));
}

}  // namespace tovra
