// FolderWatcher.hpp - a recursive watch of a root folder with inotify: events are gathered on the
// main loop and reported in batches that name the folders whose contents changed.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "platform/Clock.hpp"
#include "folders/FolderLimits.hpp"

namespace tovra {

class MainQueue;
class Scheduler;
class SerialQueue;
class WatchBudget;

/// One batch of changes below the root.
struct WatchBatch {
    /// Events were lost (the kernel's queue overflowed) or the root itself was deleted or moved:
    /// everything may have changed.
    bool fullRescan = false;
    /// The folders whose listing or items changed, links resolved.
    std::set<std::filesystem::path> folders;
};

/// Watches every folder below the root (links are not followed), adding new subfolders as they
/// appear. The first walk runs on the walk queue; events are read on the main queue's context
/// and reported `latency` after the first of a batch. When the budget runs out the watch falls
/// back to the root and the folders the tree has listed (listed()). Main thread only.
class FolderWatcher {
public:
    struct Services {
        const MainQueue& mainQueue;
        Scheduler& scheduler;
        SerialQueue& walkQueue;
        WatchBudget& budget;
        Clock::Duration latency = kFolderEventLatency;
    };
    using OnBatch = std::function<void(const WatchBatch&)>;

    /// Starts watching at once; when the root cannot be watched nothing is reported. With
    /// `holdWalk` only the root is watched until walkBelow().
    FolderWatcher(Services services, const std::filesystem::path& root, OnBatch onBatch, bool holdWalk = false);
    /// Stops the walk and every watch; no batch is reported afterwards.
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    /// The root is watched.
    bool watching() const;
    /// The budget ran out: only the root and listed folders are watched.
    bool limited() const;
    /// Walks of new folders are still running.
    bool walking() const;
    /// Watches held now.
    std::size_t watches() const;
    /// Starts the held walk of the folders below the root; once only.
    void walkBelow();
    /// The walk below the root is held.
    bool held() const;
    /// The tree listed `folder`: when limited, it is watched from now on.
    void listed(const std::filesystem::path& folder);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace tovra
