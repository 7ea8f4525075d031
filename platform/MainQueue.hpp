// MainQueue.hpp - hands work to the thread that runs a GLib main context.
#pragma once

#include <functional>

typedef struct _GMainContext GMainContext;

namespace tovra {

/// Posts callables onto one GLib main context. Safe from any thread; a posted callable always
/// runs later on the context's thread, never inside post(), in the order posted.
class MainQueue {
public:
    /// Posts to `context`, or to the global default context when it is null.
    explicit MainQueue(GMainContext* context = nullptr);
    ~MainQueue();
    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    void post(std::function<void()> work) const;
    GMainContext* context() const noexcept { return context_; }

private:
    GMainContext* context_;
};

}  // namespace tovra
