// ThemeFolderWatch.cpp
#include "themes/ThemeFolderWatch.hpp"

#include "document/FileWatch.hpp"

namespace tovra {

ThemeFolderWatch::ThemeFolderWatch(Scheduler& scheduler, std::function<void()> changed)
    : scheduler_(scheduler), changed_(std::move(changed)) {}

ThemeFolderWatch::~ThemeFolderWatch() = default;

std::unique_ptr<ThemeFolderWatch> ThemeFolderWatch::start(const std::filesystem::path& folder, GMainContext* context,
                                                          Scheduler& scheduler, std::function<void()> changed) {
    std::unique_ptr<ThemeFolderWatch> watch(new ThemeFolderWatch(scheduler, std::move(changed)));
    // The watch dies with its owner, so the event callback never outlives `self`.
    auto* self = watch.get();
    watch->watch_ = FileWatch::start(folder, folder, context, scheduler,
                                     FileWatch::Options{.target = FileWatch::Target::folder}, [self] { self->event(); });
    if (!watch->watch_) return nullptr;
    return watch;
}

void ThemeFolderWatch::event() {
    if (window_.pending()) {
        pending_ = true;
        return;
    }
    window_ = ScopedTimer(scheduler_.after(kLatency, [this] { windowEnded(); }));
    changed_();
}

void ThemeFolderWatch::windowEnded() {
    if (!std::exchange(pending_, false)) return;
    // What came during the window is delivered now, and what comes next is gathered again.
    window_ = ScopedTimer(scheduler_.after(kLatency, [this] { windowEnded(); }));
    changed_();
}

}  // namespace tovra
