// MainLoop.hpp - waiting in tests on a main context: for a condition, or for a while.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace tovra::test {

/// How long a test waits for something that must happen: long enough that a machine busy
/// with other tests' web processes never reaches it, so only a broken test ever does.
inline constexpr std::chrono::milliseconds kEventLimit = std::chrono::minutes(2);

/// Turns `context` (nullptr: the default one) until `condition` holds or `limit` has passed;
/// returns whether it holds. The limit only bounds a broken test, it is never what a test measures.
inline bool pumpUntil(GMainContext* context, const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = kEventLimit) {
    // A ticking source wakes the blocking iteration so the limit is seen without events.
    GSource* tick = g_timeout_source_new(5);
    g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
    g_source_attach(tick, context);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition() && std::chrono::steady_clock::now() < end) g_main_context_iteration(context, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
    return condition();
}

/// Turns the default main context until `condition` holds or `limit` has passed.
inline bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kEventLimit) {
    return pumpUntil(nullptr, condition, limit);
}

/// Turns the main loop for a while without waiting for anything in particular: for showing
/// that something does not happen once everything pending has run.
inline void pumpFor(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    pumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, span + std::chrono::seconds(1));
}

}  // namespace tovra::test
