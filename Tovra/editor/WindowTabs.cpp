// WindowTabs.cpp - the controller's tab: shown in its window, other tabs beside it, a new tab
// and a second window, and what the window tells its tabs.
#include "editor/WindowTabs.hpp"

#include <gtkmm.h>

#include <algorithm>

#include "document/MarkdownDocument.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowRestoration.hpp"
#include "platform/MainQueue.hpp"

namespace tovra {

WindowTabs::WindowTabs(EditorController& controller) : c_(controller) {}

void WindowTabs::presentTab(EditorWindow& target) {
    tabPending_ = target.weak_from_this();
    // A tab shows a page that is ready to edit; until then it waits.
    c_.whenEditable([weak = c_.weak_from_this()] {
        if (const auto self = weak.lock()) self->tabs_->showPendingTab();
    });
}

void WindowTabs::showPendingTab() {
    const auto target = std::exchange(tabPending_, {}).lock();
    if (!target || !c_.window_ || !c_.page_) return;
    if (target.get() != c_.window_.get()) {
        // A view never moves to another window: only a tab without one joins it.
        if (c_.web_) {
            c_.present();
            return;
        }
        joinWindow(target);
    }
    if (c_.visible()) return;
    if (!target->visible()) {
        c_.present();
        return;
    }
    c_.window_->showTab(*c_.page_);
    c_.window_->present();
    c_.takeFocus();
    // The window shows the new tab once its page has drawn there.
    c_.changeColumns(true, nullptr, nullptr);
}

std::vector<std::shared_ptr<EditorController>> WindowTabs::otherTabs() const {
    if (!c_.window_) return {};
    auto tabs = c_.window_->tabs();
    std::erase_if(tabs, [this](const auto& tab) { return tab.get() == &c_; });
    return tabs;
}

void WindowTabs::newWindowForTab() {
    if (c_.services_->hooks.newTab) c_.services_->hooks.newTab(c_.shared_from_this());
}

std::shared_ptr<EditorController> WindowTabs::newWindowForDocument() {
    const auto document = c_.doc_.lock();
    if (!document || !c_.attached_) return nullptr;
    // A window of its own: tabs are only built in the window they show in.
    auto second = EditorController::create(c_.services_, document, nullptr);
    if (c_.sidebar() && second->sidebar()) {
        auto& other = *second->sidebar();
        other.setExplicitRoot(c_.sidebar()->explicitRoot());
        other.setRoot(c_.sidebar()->selectedFolder(), false);
        other.setRootBookmark(c_.sidebar()->rootBookmark());
        other.setRootIdentity(c_.sidebar()->rootIdentity());
        other.refreshRoot();
        second->columns_->take(*c_.columns_);
    }
    // The session keeps the window it was made from; this one would hand its state to that
    // window at the next launch.
    second->restoration_->setRestorable(false);
    document->addWindowController(second);
    second->present();
    return second;
}

std::shared_ptr<EditorController> WindowTabs::moveToOwnWindow() {
    if (!c_.window_ || c_.window_->tabs().size() < 2) return nullptr;
    // A view never moves to another window: the document gets a second one there, and this
    // tab closes as the user would close it, its last keystrokes reaching the document first.
    auto second = newWindowForDocument();
    if (!second) return nullptr;
    second->restoration_->setRestorable(c_.restoration_->restorable());
    userClosed();
    return second;
}

void WindowTabs::joinWindow(std::shared_ptr<EditorWindow> host) {
    if (c_.web_ || !c_.page_ || !host || host == c_.window_) return;
    // Held while it has no parent, so that leaving the old window does not end it.
    c_.page_->reference();
    c_.window_->removeTab(*c_.page_);
    c_.window_ = std::move(host);
    c_.window_->addTab(*c_.page_, c_.weak_from_this());
    c_.page_->unreference();
}

void WindowTabs::whenKey(std::function<void()> work) {
    if (c_.window_ && c_.window_->current().get() == &c_ && c_.window_->gtkWindow().is_active())
        c_.services_->mainQueue.post(std::move(work));
    else
        keyWaiters_.push_back(std::move(work));
}

void WindowTabs::raised() {
    if (!keyWaiters_.empty() && c_.window_ && c_.window_->gtkWindow().is_active())
        for (auto& work : std::exchange(keyWaiters_, {})) c_.services_->mainQueue.post(std::move(work));
}

void WindowTabs::userClosed() {
    if (c_.window_) c_.window_->closeTabs({c_.shared_from_this()});
}

void WindowTabs::tabClosed() {
    keyWaiters_.clear();
    c_.closeDocumentTools();
    if (c_.window_ && c_.page_) c_.window_->hideTab(*c_.page_);
}

}  // namespace tovra
