// ApplicationWindows.cpp - making document windows, in tabs of the front window, and keeping
// their front-to-back order.
#include "app/ApplicationWindows.hpp"

#include <gtkmm/application.h>

#include <algorithm>

#include "app/AppEditors.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorList.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SpareWindow.hpp"
#include "editor/WindowTabs.hpp"

namespace tovra {

// Puts documents into windows or tabs and tracks which came to the front last. A new document
// takes the spare window, or a freshly created controller when there is none, and the document is
// then given that controller to hold. The order is a list of weak pointers, frontmost first, which
// raise and close update and from which the tab host and the Window menu's rows are worked out.
// start has to run before a window is made, as it sets up the services and the spare that makeIn
// uses unchecked.
ApplicationWindows::ApplicationWindows(Glib::RefPtr<Gtk::Application> application, const MainQueue& mainQueue)
    : application_(std::move(application)),
      mainQueue_(mainQueue),
      order_(std::make_shared<std::vector<std::weak_ptr<WindowController>>>()) {}

ApplicationWindows::~ApplicationWindows() = default;

// The offer is taken while the services are still whole, before they are moved into the shared
// const copy that the spare window and new controllers use. An application already set in the
// services is kept.
void ApplicationWindows::start(EditorServices services) {
    offer_ = WindowOffers::hold<WindowOrder>(services.offers, *this);
    if (!services.application) services.application = application_;
    services_ = std::make_shared<const EditorServices>(std::move(services));
    spare_ = std::make_unique<SpareWindow>(services_);
}

// Asks the close handler about the tabs and drops them from the order once it agrees. The answer's
// closure holds strong pointers to them, so they live at least until it is let go.
void ApplicationWindows::close(const std::vector<std::shared_ptr<EditorController>>& tabs,
                               std::function<void(bool)> done) {
    std::vector<std::shared_ptr<WindowController>> windows(tabs.begin(), tabs.end());
    // The answer may come after we went: the order's list tells.
    auto closed = [this, order = std::weak_ptr(order_), windows, done](bool closed) {
        // Locking the list doubles as the test that this object still exists: the list has no
        // other lasting owner, so when the lock fails, neither it nor `this` is touched. A refusal
        // leaves the order as it was.
        if (const auto list = order.lock(); list && closed) {
            std::erase_if(*list, [&](const auto& held) {
                return std::find(windows.begin(), windows.end(), held.lock()) != windows.end();
            });
            if (orderChanged_) orderChanged_();
        }
        // Outside the test above, so the caller hears the answer after a refusal, and even when
        // this object has gone.
        done(closed);
    };
    if (close_)
        close_(windows, std::move(closed));
    else
        closed(true);
}

// A window built ahead has no document yet, so it stays out of the order until it has adopted one.
void ApplicationWindows::raised(const std::shared_ptr<EditorController>& window) {
    if (window->document()) raise(window);
}

void ApplicationWindows::setCloseHandler(CloseHandler close) { close_ = std::move(close); }

void ApplicationWindows::setOrderHandler(std::function<void()> changed) { orderChanged_ = std::move(changed); }

std::shared_ptr<EditorWindow> ApplicationWindows::tabHost(const WindowController* tabOf) const {
    // A given tab decides alone: when it has no editor or window, the result is null and the
    // document gets its own window, with no fall back to the front one.
    if (tabOf) {
        const auto* controller = editorOf(tabOf);
        return controller && controller->window() ? controller->window()->shared_from_this() : nullptr;
    }
    // Tabs are preferred: a new document joins the front window on screen.
    for (const auto& window : frontToBack()) {
        const auto* controller = editorOf(window.get());
        if (controller && controller->document() && controller->visible())
            return controller->window()->shared_from_this();
    }
    return nullptr;
}

void ApplicationWindows::makeWindowControllers(const std::shared_ptr<MarkdownDocument>& document,
                                               const WindowController* tabOf) {
    makeIn(document, tabHost(tabOf));
}

void ApplicationWindows::makeOwnWindowControllers(const std::shared_ptr<MarkdownDocument>& document) {
    makeIn(document, nullptr);
}

void ApplicationWindows::makeIn(const std::shared_ptr<MarkdownDocument>& document,
                                const std::shared_ptr<EditorWindow>& host) {
    services_->mark("window build");
    auto controller = spare_->take();
    if (controller) {
        // The window built ahead has no web view yet, so its tab may still move.
        if (host) controller->windowTabs().joinWindow(host);
        controller->adopt(document);
    } else {
        controller = EditorController::create(services_, document, host);
    }
    // The order holds weak pointers, so it is the document that keeps the controller alive once
    // this function returns.
    document->addWindowController(controller);
    // Asked for after the spare was taken, and delayed, so that building the next one does not add
    // to the time this window takes.
    spare_->refill(services_->limits.spareDelay);
    services_->mark("window built");
}

void ApplicationWindows::showWindows(const std::shared_ptr<MarkdownDocument>& document) {
    const auto views = document->views();
    if (views.empty()) return;
    // A tab waiting in a window on screen is shown there once its page is ready.
    if (auto* first = editorOf(views.front().get());
        first && first->window() && !first->visible() && first->window()->visible()) {
        first->windowTabs().presentTab(*first->window());
        return;
    }
    // Reached when the first view's tab is already visible or its window is not on screen; then
    // each view that has an editor is presented, in the document's order.
    for (const auto& view : views)
        if (auto* window = editorOf(view.get())) window->present();
}

// The controller is held in ahead_ while the launch runs the returned steps; keepWindowAhead then
// hands it over. Before start the list is empty and nothing is built.
std::vector<std::function<void()>> ApplicationWindows::beginWindowAhead() {
    if (!services_) return {};
    ahead_ = EditorController::create(services_, nullptr);
    return ahead_->buildSteps();
}

void ApplicationWindows::keepWindowAhead() {
    // The exchange empties ahead_, so a second call stores nothing.
    if (spare_ && ahead_) spare_->store(std::exchange(ahead_, nullptr));
}

// Returns strong pointers in a list of its own, so a caller may present a window, and so change
// the order, while it walks the result. Expired entries are skipped here and removed by raise.
std::vector<std::shared_ptr<WindowController>> ApplicationWindows::frontToBack() const {
    std::vector<std::shared_ptr<WindowController>> windows;
    for (const auto& held : *order_)
        if (auto window = held.lock()) windows.push_back(std::move(window));
    return windows;
}

std::shared_ptr<WindowController> ApplicationWindows::windowOf(const EditorView* view) const { return EditorList::of(view); }

std::vector<ApplicationWindows::Listed> ApplicationWindows::listed() const {
    const auto listable = [](const EditorController* editor) {
        return editor && editor->document() && editor->visible();
    };
    const EditorController* front = nullptr;
    std::vector<EditorWindow*> hosts;
    for (const auto& window : frontToBack()) {
        const auto* editor = editorOf(window.get());
        if (!listable(editor)) continue;
        if (!front) front = editor;
        // Several tabs can share a window, so each host is added once, at its frontmost listable
        // tab.
        if (editor->window() && std::find(hosts.begin(), hosts.end(), editor->window()) == hosts.end())
            hosts.push_back(editor->window());
    }
    // A steady order, so that bringing a tab to the front moves no row: the windows as they
    // opened (their first view), each one's tabs as its tab row shows them.
    std::vector<std::vector<std::shared_ptr<EditorController>>> groups;
    for (auto* host : hosts) {
        auto tabs = host->tabs();
        std::erase_if(tabs, [&](const auto& tab) { return !listable(tab.get()); });
        // Empty groups are left out because the sort key below dereferences the smallest element
        // of each group.
        if (!tabs.empty()) groups.push_back(std::move(tabs));
    }
    // The smallest view number stands for when the window opened. With tabs 5 and 2 in one window
    // and 3 in another, the keys are 2 and 3, so the rows run 5, 2, 3 whichever window is in
    // front.
    const auto opened = [](const auto& group) {
        return std::min_element(group.begin(), group.end(), [](const auto& a, const auto& b) {
                   return a->viewId() < b->viewId();
               })->get()->viewId();
    };
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const auto& a, const auto& b) { return opened(a) < opened(b); });
    std::vector<Listed> rows;
    for (const auto& group : groups)
        for (const auto& tab : group)
            // Two tabs may have the same title: each is named by its view's number.
            rows.push_back({tab->title(), std::to_string(tab->viewId()), tab.get() == front});
    return rows;
}

bool ApplicationWindows::showListed(const std::string& target) {
    for (const auto& window : frontToBack()) {
        auto* editor = editorOf(window.get());
        // The target is compared as text with the view's number, the same form that listed writes;
        // text that is not a number just matches nothing.
        if (!editor || !editor->visible() || std::to_string(editor->viewId()) != target) continue;
        editor->present();
        return true;
    }
    return false;
}

void ApplicationWindows::raise(const std::shared_ptr<WindowController>& window) {
    // Read before the list changes, so that raising the window already in front reports no change.
    // With A, B, C in order, raising C gives C, A, B and calls the handler; raising C again calls
    // nothing.
    const bool front = !order_->empty() && order_->front().lock() == window;
    // Taking out the window's old entry before it is put first keeps it in the list once; expired
    // entries go in the same pass.
    std::erase_if(*order_, [&](const auto& held) { return held.expired() || held.lock() == window; });
    order_->insert(order_->begin(), window);
    if (!front && orderChanged_) orderChanged_();
}

}  // namespace tovra
