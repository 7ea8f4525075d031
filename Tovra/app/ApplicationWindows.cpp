// ApplicationWindows.cpp - making document windows and keeping their front-to-back order.
#include "app/ApplicationWindows.hpp"

#include <gtkmm/application.h>

#include <algorithm>

#include "editor/DocumentWindow.hpp"

namespace tovra {

ApplicationWindows::ApplicationWindows(Glib::RefPtr<Gtk::Application> application, const MainQueue& mainQueue)
    : application_(std::move(application)),
      mainQueue_(mainQueue),
      order_(std::make_shared<std::vector<std::weak_ptr<WindowController>>>()) {}

ApplicationWindows::~ApplicationWindows() = default;

void ApplicationWindows::setClosedHandler(std::function<void(const std::shared_ptr<WindowController>&)> closed) {
    closed_ = std::move(closed);
}

std::shared_ptr<WindowController> ApplicationWindows::makeWindowController(
    const std::shared_ptr<MarkdownDocument>& document) {
    // The windows outlive nothing of ours they call: both hooks check that we are still here.
    std::weak_ptr order = order_;
    DocumentWindow::Hooks hooks{
        .closed =
            [this, order](const std::shared_ptr<WindowController>& window) {
                if (const auto list = order.lock()) {
                    std::erase_if(*list, [&](const auto& held) { return held.lock() == window; });
                    if (closed_) closed_(window);
                }
            },
        .raised =
            [this, order](const std::shared_ptr<WindowController>& window) {
                if (!order.expired()) raise(window);
            },
    };
    auto window = DocumentWindow::create(application_, document, mainQueue_, std::move(hooks));
    raise(window);
    return window;
}

std::vector<std::shared_ptr<WindowController>> ApplicationWindows::frontToBack() const {
    std::vector<std::shared_ptr<WindowController>> windows;
    for (const auto& held : *order_)
        if (auto window = held.lock()) windows.push_back(std::move(window));
    return windows;
}

void ApplicationWindows::raise(const std::shared_ptr<WindowController>& window) {
    std::erase_if(*order_, [&](const auto& held) { return held.expired() || held.lock() == window; });
    order_->insert(order_->begin(), window);
}

}  // namespace tovra
