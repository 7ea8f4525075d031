// SpareWindow.cpp
#include "editor/SpareWindow.hpp"

#include <glib.h>

#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/InputWatch.hpp"
#include "web/WebPool.hpp"

namespace tovra {

// Keeps at most one editor window built without a document, ready for the next one that needs it.
// A refill arms a single timer; when it fires, the build either runs all its steps in one go or is
// put off by a new timer.
SpareWindow::SpareWindow(std::shared_ptr<const EditorServices> services) : services_(std::move(services)) {}

SpareWindow::~SpareWindow() = default;

std::shared_ptr<EditorController> SpareWindow::take() { return std::exchange(spare_, nullptr); }

void SpareWindow::store(std::shared_ptr<EditorController> controller) {
    if (controller && controller->built()) spare_ = std::move(controller);
}

void SpareWindow::refill(Clock::Duration delay) {
    if (spare_ || refill_.pending() || !services_->pool->prewarm()) return;
    // The timer is ours and goes with us.
    refill_ = ScopedTimer(services_->scheduler.after(delay, [this, delay] { refillDue(delay); }));
}

void SpareWindow::refillDue(Clock::Duration delay) {
    // Checked again because a window may have been stored while the timer ran.
    if (spare_ || !services_->pool->prewarm()) return;
    const auto& input = services_->input;
    // Nor while a window's page is still coming up: its first frame comes first.
    if (delay > Clock::Duration::zero() &&
        ((input && input->sawInputWithin(services_->limits.recentInput)) || services_->pool->awaitingPaint())) {
        // The new delay replaces the old one; a refill asked for with zero delay never gets here
        // and builds regardless of input.
        refill(services_->limits.sparePostpone);
        return;
    }
    auto controller = EditorController::create(services_, nullptr);
    for (const auto& step : controller->buildSteps()) step();
    spare_ = std::move(controller);
    g_debug("window built ahead");
}

}  // namespace tovra
