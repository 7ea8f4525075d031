// MainQueue.cpp - one idle source per posted callable.
#include "platform/MainQueue.hpp"

#include <glib.h>

#include "platform/CHandle.hpp"
#include "platform/Guarded.hpp"

namespace tovra {

MainQueue::MainQueue(GMainContext* context)
    : context_(g_main_context_ref(context ? context : g_main_context_default())) {}

MainQueue::~MainQueue() { g_main_context_unref(context_); }

void MainQueue::post(std::function<void()> work) const {
    // An idle source attached to the context, unlike g_main_context_invoke, never runs on the
    // caller's thread even when the caller owns the context.
    CHandle<GSource, g_source_unref> source(g_idle_source_new());
    g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
    auto* held = new std::function<void()>(std::move(work));
    g_source_set_callback(
        source.get(),
        [](gpointer data) -> gboolean {
            runGuarded(*static_cast<std::function<void()>*>(data), "main queue");
            return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source.get(), context_);
}

}  // namespace tovra
