// EditorController+Tabs.cpp - the controller's tab: shown in its window, other tabs beside it, a
// new tab and a second window, and what the window tells its tabs.
#include <gtkmm.h>

#include <algorithm>

#include "document/MarkdownDocument.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowFeature.hpp"
#include "platform/MainQueue.hpp"

namespace tovra {

void EditorController::presentTab(EditorWindow& target) {
    tabPending_ = target.weak_from_this();
    // A tab shows a page that is ready to edit; until then it waits.
    whenEditable([weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->showPendingTab();
    });
}

void EditorController::showPendingTab() {
    const auto target = std::exchange(tabPending_, {}).lock();
    if (!target || !window_ || !page_) return;
    if (target.get() != window_.get()) {
        // A view never moves to another window: only a tab without one joins it.
        if (web_) {
            present();
            return;
        }
        joinWindow(target);
    }
    if (visible()) return;
    if (!target->visible()) {
        present();
        return;
    }
    window_->showTab(*page_);
    window_->present();
    takeFocus();
    // The window shows the new tab once its page has drawn there.
    changeColumns(true, nullptr, nullptr);
}

std::vector<std::shared_ptr<EditorController>> EditorController::otherTabs() const {
    if (!window_) return {};
    auto tabs = window_->tabs();
    std::erase_if(tabs, [this](const auto& tab) { return tab.get() == this; });
    return tabs;
}

void EditorController::newWindowForTab() {
    if (services_->hooks.newTab) services_->hooks.newTab(shared_from_this());
}

std::shared_ptr<EditorController> EditorController::newWindowForDocument() {
    const auto document = doc_.lock();
    if (!document || !attached_) return nullptr;
    // A window of its own: tabs are only built in the window they show in.
    auto second = create(services_, document, nullptr);
    if (sidebar() && second->sidebar()) {
        auto& other = *second->sidebar();
        other.setExplicitRoot(sidebar()->explicitRoot());
        other.setRoot(sidebar()->selectedFolder(), false);
        other.setRootBookmark(sidebar()->rootBookmark());
        other.setRootIdentity(sidebar()->rootIdentity());
        other.refreshRoot();
        second->columns_->take(*columns_);
    }
    // The session keeps the window it was made from; this one would hand its state to that
    // window at the next launch.
    second->restorable_ = false;
    document->addWindowController(second);
    second->present();
    return second;
}

std::shared_ptr<EditorController> EditorController::moveToOwnWindow() {
    if (!window_ || window_->tabs().size() < 2) return nullptr;
    // A view never moves to another window: the document gets a second one there, and this
    // tab closes as the user would close it, its last keystrokes reaching the document first.
    auto second = newWindowForDocument();
    if (!second) return nullptr;
    second->restorable_ = restorable_;
    userClosed();
    return second;
}

void EditorController::joinWindow(std::shared_ptr<EditorWindow> host) {
    if (web_ || !page_ || !host || host == window_) return;
    // Held while it has no parent, so that leaving the old window does not end it.
    page_->reference();
    window_->removeTab(*page_);
    window_ = std::move(host);
    window_->addTab(*page_, weak_from_this());
    page_->unreference();
}

void EditorController::present() {
    if (!window_ || !page_) return;
    window_->showTab(*page_);
    window_->present();
    takeFocus();
}

void EditorController::whenKey(Step work) {
    if (window_ && window_->current().get() == this && window_->gtkWindow().is_active())
        services_->mainQueue.post(std::move(work));
    else
        keyWaiters_.push_back(std::move(work));
}

void EditorController::tabRaised() {
    if (!keyWaiters_.empty() && window_ && window_->gtkWindow().is_active())
        for (auto& work : std::exchange(keyWaiters_, {})) services_->mainQueue.post(std::move(work));
    showFeatureActions();
    validateActions();
    updateFolderActions();
    for (const auto& feature : features_) feature->documentStateChanged();
    if (services_->hooks.raised) services_->hooks.raised(shared_from_this());
}

void EditorController::userClosed() {
    keyWaiters_.clear();
    if (window_ && page_) window_->hideTab(*page_);
    // Heard on a later turn, not inside the window's own signal.
    services_->mainQueue.post([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (self && self->services_->hooks.closed) self->services_->hooks.closed(self);
    });
}

}  // namespace tovra
