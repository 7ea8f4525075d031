// EditorController+Pane.cpp - the split of the window's tab: the sidebar and notes-list columns
// and the editor pane that hosts the web view; the tab presented and raised.
#include <gtkmm.h>

#include "editor/ColumnSlides.hpp"
#include "editor/ColumnSplit.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowEvents.hpp"
#include "editor/WindowFeature.hpp"
#include "editor/WindowOrder.hpp"
#include "editor/WindowTabs.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"

namespace tovra {

// What the window's contracts ask of its side columns, answered by the columns it owns; and
// what the columns and the tab's other collaborators ask of the tab.
SidebarPort* EditorController::sidebar() const noexcept { return columns_->sidebar(); }

void EditorController::openFolderAt(const std::filesystem::path& folder) { columns_->openFolderAt(folder); }
bool EditorController::listTitleShown() const noexcept { return columns_->listTitleShown(); }
void EditorController::changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change) {
    columns_->changeColumns(forcePaint, std::move(presented), std::move(change));
}

std::vector<std::shared_ptr<EditorController>> EditorController::otherTabs() const { return tabs_->otherTabs(); }

std::shared_ptr<EditorController> EditorController::makeWindowFor(const std::shared_ptr<MarkdownDocument>& document) const {
    return create(services_, document, nullptr);
}

void EditorController::makeSplit() {
    requireWindow("makeSplit");
    // Both columns stay collapsed until the sidebar and the notes list fill them.
    sidebarSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    listSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    pane_ = std::make_unique<EditorPane>();
    columns_->build(*page_, *sidebarSlot_, *listSlot_);

    // A window that is on screen already keeps its size for the new tab.
    if (!window_->visible()) {
        const bool list = services_->defaults.get(keys::fileView) == FileView::list;
        window_->gtkWindow().set_default_size(list ? kWindowWidthWithList : kWindowWidth, kWindowHeight);
    }
    services_->mark("w: split and sidebar");
}

bool EditorController::webShown() const { return web_ && pane_ && !pane_->webCovered(); }

bool EditorController::visible() const {
    return window_ && page_ && window_->visible() && window_->tabShown(*page_);
}

void EditorController::present() {
    if (!window_ || !page_) return;
    window_->showTab(*page_);
    window_->present();
    takeFocus();
}

void EditorController::tabRaised() {
    tabs_->raised();
    showFeatureActions();
    validateActions();
    for (const auto& feature : features_) feature->documentStateChanged();
    if (auto* order = services_->offers->find<WindowOrder>()) order->raised(shared_from_this());
}

void EditorController::invalidateRestorableState() {
    auto* events = services_->offers->find<WindowEvents>();
    if (const auto self = weak_from_this().lock(); self && events) events->restorable(self);
}

}  // namespace tovra
