// ThemeFolderWatch.hpp - a themes folder's changes, delivered the first at once and the ones
// that follow gathered, so an editor's save that touches a file several times costs few reads.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/Scheduler.hpp"

typedef struct _GMainContext GMainContext;

namespace tovra {

class FileWatch;

class ThemeFolderWatch {
public:
    /// How long the changes after a delivery are gathered before the next one.
    static constexpr std::chrono::milliseconds kLatency{200};

    /// Watches `folder` on `context` (the default one when null) and runs `changed` after
    /// changes in it; nothing when the folder cannot be watched.
    static std::unique_ptr<ThemeFolderWatch> start(const std::filesystem::path& folder, GMainContext* context,
                                                   Scheduler& scheduler, std::function<void()> changed);
    ~ThemeFolderWatch();
    ThemeFolderWatch(const ThemeFolderWatch&) = delete;
    ThemeFolderWatch& operator=(const ThemeFolderWatch&) = delete;

private:
    ThemeFolderWatch(Scheduler& scheduler, std::function<void()> changed);
    void event();
    void windowEnded();

    Scheduler& scheduler_;
    std::function<void()> changed_;
    std::unique_ptr<FileWatch> watch_;
    ScopedTimer window_;
    bool pending_ = false;
};

}  // namespace tovra
