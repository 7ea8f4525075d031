// AppDelegate+Launch.cpp - the editor window built ahead while the launch is under way.
#include <glib.h>

#include "app/AppDelegate.hpp"
#include "shell/LaunchTrace.hpp"

namespace tovra {

void AppDelegate::buildWindowAhead(const WindowAhead& ahead, const Clock& clock, const std::function<void()>& runPass,
                                   const std::function<void(std::string_view)>& mark) {
    const bool spare = ahead.refillPool && ahead.refillPool();
    mark(LaunchTrace::kSpareWebView);
    if (!spare || !ahead.makeWindow) return;

    // The spare view now, not whichever view the pool holds when the wait ends.
    const auto ready = ahead.spareReady ? ahead.spareReady() : std::function<bool()>{};
    const auto navigating = ahead.spareNavigating ? ahead.spareNavigating() : std::function<bool()>{};
    const auto deadline = clock.now() + kWindowAheadDeadline;
    // Each step after its own pass, so launch work pending meanwhile is not held up.
    for (const auto& step : ahead.makeWindow()) {
        runPass();
        step();
    }
    if (ahead.storeWindow) ahead.storeWindow();
    mark(LaunchTrace::kWindowBuiltAhead);
    // One deadline for build and wait: a slow build leaves no wait at all. A page whose process
    // is still starting cannot be ready within it, and waiting would only hold the window's own
    // start-up work until the moment that process asks the main loop for its page.
    while (ready && !ready() && (!navigating || navigating())) {
        if (clock.now() >= deadline) break;
        runPass();
    }
    mark(LaunchTrace::kPageWaitedFor);
}

void AppDelegate::runLoopPass() {
    // The timeout only bounds the pass; any source that fires first ends it.
    GSource* bound = g_timeout_source_new(static_cast<guint>(kRunLoopPass.count()));
    g_source_set_callback(bound, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(bound, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(bound);
    g_source_unref(bound);
}

}  // namespace tovra
