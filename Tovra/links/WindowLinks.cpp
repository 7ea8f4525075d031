// WindowLinks.cpp
#include "links/WindowLinks.hpp"

#include <nlohmann/json.hpp>

#include "editor/WikiIndex.hpp"
#include "editor/WindowContext.hpp"
#include "links/LinkLimits.hpp"
#include "platform/Scheduler.hpp"
#include "web/PageKind.hpp"

namespace tovra {

namespace {

class WindowLinks final : public LinkPort {
public:
    WindowLinks(WindowContext& window, Scheduler& scheduler, std::function<void(WindowContext&)> refresh)
        : window_(window), scheduler_(scheduler), refresh_(std::move(refresh)) {}

    void embedsChanged(bool filesMoved) override {
        if (!window_.attached()) return;
        if (filesMoved) window_.wikiIndex().forget();
        window_.call(PageKind::wikiChanged, nlohmann::json::object(), [](BridgeResult) {});
    }

    void refreshBacklinksLater() override {
        // The timer belongs to the port, which the window owns: it never outlives the window.
        timer_ = ScopedTimer(scheduler_.after(kBacklinksRefreshDelay, [this] {
            if (refresh_) refresh_(window_);
        }));
    }

private:
    WindowContext& window_;
    Scheduler& scheduler_;
    std::function<void(WindowContext&)> refresh_;
    ScopedTimer timer_;
};

}  // namespace

std::unique_ptr<LinkPort> makeWindowLinks(WindowContext& window, Scheduler& scheduler,
                                          std::function<void(WindowContext&)> refresh) {
    return std::make_unique<WindowLinks>(window, scheduler, std::move(refresh));
}

}  // namespace tovra
