// EditorController+Widths.cpp - the side columns' widths: remembered per window, saved per file
// view, and the columns shown alike in all tabs of a window.
#include <gtkmm.h>

#include <cstdio>

#include "editor/ColumnSlides.hpp"
#include "editor/ColumnSplit.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SidebarPort.hpp"
#include "settings/Defaults.hpp"

namespace tovra {

namespace {

// Without a sidebar the tree view stands in, so a caller can look up widths even in a window that
// has no file list.
FileView fileViewOf(const SidebarPort* sidebar) { return sidebar ? sidebar->fileView() : FileView::tree; }

// One saved frame: "x, y, width, height, collapsed, NO".
std::string frame(double x, double width, double height, bool collapsed) {
    // The y field is fixed at zero. A column at x 200, 250 wide and 600 high, not collapsed, gives
    // "200.000000, 0.000000, 250.000000, 600.000000, NO, NO".
    char text[128];
    std::snprintf(text, sizeof text, "%.6f, 0.000000, %.6f, %.6f, %s, NO", x, width, height, collapsed ? "YES" : "NO");
    return text;
}

}  // namespace

void EditorController::recordNavWidths(const EditorController* other) {
    const EditorController& source = other ? *other : *this;
    // Positions passed through while either side is restoring its layout are not widths to
    // remember.
    if (restoringColumns_ || source.restoringColumns_ || !source.columns_) return;
    const ColumnSplit& split = *source.columns_;
    for (int column : {0, 1}) {
        const double width = split.width(column);
        // A collapsed column, or one caught outside its limits, keeps the width remembered before.
        if (split.collapsed(column) || width < split.minimum(column) || width > split.maximum(column)) continue;
        (column == 0 ? navWidths_.tree : navWidths_.list) = width;
    }
}

void EditorController::fitNavigation() {
    if (!columns_) return;
    const bool sidebarCollapsed = columns_->collapsed(0);
    // The list's lower limit depends on whether it stands alone, so the limits are set before
    // either divider is placed.
    columns_->setLimits(1, sidebarCollapsed ? kListMinAlone : kListMin, kListMax);
    if (!sidebarCollapsed) columns_->setPosition(0, navWidths_.tree);
    if (columns_->collapsed(1)) return;
    // The second divider is measured from the split's left edge: a tree of 200 and a list of 250
    // put it at 450, or at 250 with the sidebar collapsed.
    columns_->setPosition(1, navWidths_.list + (sidebarCollapsed ? 0 : navWidths_.tree));
}

NavWidths EditorController::savedNavWidths() const {
    // The qualifier is needed: inside the class the plain name finds this method and not the free
    // function.
    return tovra::savedNavWidths(services_->defaults, fileViewOf(sidebar_.get()));
}

void EditorController::restoreColumnLayout(bool force) {
    if (restoringColumns_ || !columns_) return;
    const FileView view = fileViewOf(sidebar_.get());
    const bool listShows = listMayShow();
    if (autosaveView_ == view) {
        // With the view unchanged there is work only when forced, or when the list may show for
        // the first time since its saved width was last due.
        if (!force && !(listShows && !listWidthRestored_)) return;
    } else {
        listWidthRestored_ = false;
    }
    const NavWidths saved = savedNavWidths();
    // While this is set, recording, saving and sharing return early, so the half-restored layout
    // is neither stored nor spread.
    restoringColumns_ = true;
    autosaveView_ = view;
    navWidths_.tree = saved.tree;
    if (listShows) {
        navWidths_.list = saved.list;
        listWidthRestored_ = true;
    }
    // Collapsing comes first because fitNavigation reads the collapsed state to choose limits and
    // positions.
    setColumnCollapsed(SideColumn::list, !listShows);
    fitNavigation();
    restoringColumns_ = false;
}

void EditorController::saveColumnFrames() const {
    // No view is set until the first restore, so a layout that was never restored cannot overwrite
    // the saved one.
    if (!autosaveView_ || !columns_ || restoringColumns_) return;
    const ColumnSplit& split = *columns_;
    const double height = split.widget().get_height();
    // A collapsed column takes no room in the offsets, though its own frame still records its
    // width. Columns of 200 and 250 in a split 1000 wide start at 0, 200 and 450, leaving 550 for
    // the last.
    const double sidebar = split.collapsed(0) ? 0 : split.width(0);
    const double list = split.collapsed(1) ? 0 : split.width(1);
    services_->defaults.set(savedFramesKey(*autosaveView_),
                            nlohmann::json::array({frame(0, split.width(0), height, split.collapsed(0)),
                                                   frame(sidebar, split.width(1), height, split.collapsed(1)),
                                                   frame(sidebar + list, split.widget().get_width() - sidebar - list,
                                                         height, false)}));
}

void EditorController::shareColumns(bool asked) {
    if (restoringColumns_ || sharingColumns_ || !window_) return;
    // Changes seen in a background tab are not spread.
    if (!asked && window_->current().get() != this) return;
    // One flag serves all controllers, so a tab changed below that calls back here returns at
    // once. The destructor clears it however the loop ends.
    struct Sharing {
        Sharing() { sharingColumns_ = true; }
        ~Sharing() { sharingColumns_ = false; }
    } sharing;
    const bool sidebarShown = shows(SideColumn::sidebar);
    for (const auto& tab : otherTabs()) {
        if (tab->shows(SideColumn::sidebar) != sidebarShown) tab->setSidebar(sidebarShown, std::nullopt, false, false);
        // The list is matched only between tabs that both show a file list with a root. Since the
        // call toggles, it is made only where the two differ.
        const bool bothLists = sidebar_ && tab->sidebar_ && sidebar_->fileView() == FileView::list &&
                               tab->sidebar_->fileView() == FileView::list && sidebar_->root() && tab->sidebar_->root();
        if (bothLists && tab->shows(SideColumn::list) != shows(SideColumn::list)) tab->toggleNotesList(false);
    }
}

}  // namespace tovra
