// WindowTabs.cpp - the controller's tab: shown in its window, other tabs beside it, a new tab
// and a second window, and what the window tells its tabs.
#include "editor/WindowTabs.hpp"

#include <gtkmm.h>

#include <algorithm>

#include "document/MarkdownDocument.hpp"
#include "editor/AppDocuments.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowRestoration.hpp"
#include "platform/MainQueue.hpp"

namespace tovra {

WindowTabs::WindowTabs(WindowTabsHost& host) : host_(host) {}

void WindowTabs::presentTab(EditorWindow& target) {
    tabPending_ = target.weak_from_this();
    // A tab shows a page that is ready to edit; until then it waits.
    host_.whenEditable([this, weak = host_.controller()] {
        if (const auto held = weak.lock()) showPendingTab();
    });
}

void WindowTabs::showPendingTab() {
    const auto target = std::exchange(tabPending_, {}).lock();
    if (!target || !host_.window() || !host_.tabPage()) return;
    if (target.get() != host_.window()) {
        // A view never moves to another window: only a tab without one joins it.
        if (host_.web()) {
            host_.present();
            return;
        }
        joinWindow(target);
    }
    if (host_.visible()) return;
    if (!target->visible()) {
        host_.present();
        return;
    }
    auto* window = host_.window();
    window->showTab(*host_.tabPage());
    window->present();
    host_.takeFocus();
    // The window shows the new tab once its page has drawn there.
    host_.changeColumns(true, nullptr, nullptr);
}

std::vector<std::shared_ptr<EditorController>> WindowTabs::otherTabs() const {
    if (!host_.window()) return {};
    auto tabs = host_.window()->tabs();
    const auto self = host_.controller().lock();
    std::erase_if(tabs, [&self](const auto& tab) { return tab == self; });
    return tabs;
}

void WindowTabs::newWindowForTab() {
    if (auto* documents = host_.services().offers->find<AppDocuments>())
        if (const auto self = host_.controller().lock()) documents->newTab(self);
}

std::shared_ptr<EditorController> WindowTabs::newWindowForDocument() {
    const auto document = host_.document();
    if (!document || !host_.attached()) return nullptr;
    // A window of its own: tabs are only built in the window they show in.
    auto second = host_.makeWindowFor(document);
    if (auto* sidebar = host_.sidebar(); sidebar && second->sidebar()) {
        auto& other = *second->sidebar();
        other.setExplicitRoot(sidebar->explicitRoot());
        other.setRoot(sidebar->selectedFolder(), false);
        other.setRootBookmark(sidebar->rootBookmark());
        other.setRootIdentity(sidebar->rootIdentity());
        other.refreshRoot();
        second->windowColumns().take(host_.windowColumns());
    }
    // The session keeps the window it was made from; this one would hand its state to that
    // window at the next launch.
    second->windowRestoration().setRestorable(false);
    document->addWindowController(second);
    second->present();
    return second;
}

std::shared_ptr<EditorController> WindowTabs::moveToOwnWindow() {
    if (!host_.window() || host_.window()->tabs().size() < 2) return nullptr;
    // A view never moves to another window: the document gets a second one there, and this
    // tab closes as the user would close it, its last keystrokes reaching the document first.
    auto second = newWindowForDocument();
    if (!second) return nullptr;
    second->windowRestoration().setRestorable(host_.windowRestoration().restorable());
    userClosed();
    return second;
}

void WindowTabs::joinWindow(std::shared_ptr<EditorWindow> host) {
    auto* page = host_.tabPage();
    if (host_.web() || !page || !host || host.get() == host_.window()) return;
    // Held while it has no parent, so that leaving the old window does not end it.
    page->reference();
    host_.window()->removeTab(*page);
    host_.setWindow(host);
    host->addTab(*page, host_.controller());
    page->unreference();
}

void WindowTabs::whenKey(std::function<void()> work) {
    if (host_.isCurrentTab() && host_.window()->gtkWindow().is_active())
        host_.services().mainQueue.post(std::move(work));
    else
        keyWaiters_.push_back(std::move(work));
}

void WindowTabs::raised() {
    if (!keyWaiters_.empty() && host_.window() && host_.window()->gtkWindow().is_active())
        for (auto& work : std::exchange(keyWaiters_, {})) host_.services().mainQueue.post(std::move(work));
}

void WindowTabs::userClosed() {
    if (!host_.window()) return;
    if (const auto self = host_.controller().lock()) host_.window()->closeTabs({self});
}

void WindowTabs::tabClosed() {
    keyWaiters_.clear();
    host_.closeDocumentTools();
    if (host_.window() && host_.tabPage()) host_.window()->hideTab(*host_.tabPage());
}

}  // namespace tovra
