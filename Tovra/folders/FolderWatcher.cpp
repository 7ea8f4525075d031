// FolderWatcher.cpp - inotify is per folder: the watch walks the tree, adds folders as they
// appear, follows folders renamed inside the tree and drops those moved out. GIO's monitors
// watch one folder each and would not follow renames, so the watch is written here.
#include "folders/FolderWatcher.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/FolderWalk.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "platform/SerialQueue.hpp"
#include "platform/UniqueFd.hpp"
#include "folders/Paths.hpp"
#include "folders/WatchBudget.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Everything that changes what a folder lists or when its items were modified.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                  IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// The watches and their paths, shared by the walks on the walk queue and the main thread.
struct Watches {
    Watches(int fd, WatchBudget& budget) : fd(fd), budget(budget) {}
    ~Watches() { budget.give(paths.size()); }  // closing the descriptor drops the watches

    // Adds a watch unless the budget or the kernel refuses one; the lock is held across the
    // call so that an event of a new watch always finds its path. A walk adds nothing once the
    // budget ran out, so that nothing it adds outlives the fall-back to listed folders.
    bool add(const fs::path& folder, bool root, bool walking = false) {
        std::lock_guard lock(mutex);
        if (walking && overBudget.load()) return false;
        if (!budget.take()) return false;
        const int wd = ::inotify_add_watch(fd.get(), folder.c_str(), kEvents | (root ? 0 : IN_DONT_FOLLOW));
        if (wd < 0) {
            budget.give();
            return errno != ENOSPC && errno != ENOMEM;  // a folder gone meanwhile is no failure
        }
        if (!paths.emplace(wd, folder).second) {
            budget.give();  // the same folder again
            paths[wd] = folder;
        }
        return true;
    }

    // Adds every folder from `top` down, until the budget runs out or the watch stops.
    void walk(const fs::path& top) {
        std::vector<fs::path> pending{top};
        while (!pending.empty() && !stopped.load() && !overBudget.load()) {
            const fs::path folder = std::move(pending.back());
            pending.pop_back();
            // The watch comes first, so that what appears while the folder is read is reported.
            if (!add(folder, false, true)) {
                overBudget.store(true);
                return;
            }
            FolderStream dir(UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
            if (!dir) continue;
            while (const struct dirent* entry = dir.next()) {
                bool folderEntry = entry->d_type == DT_DIR;
                if (entry->d_type == DT_UNKNOWN) {
                    struct ::stat st {};
                    folderEntry = ::fstatat(dir.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                  S_ISDIR(st.st_mode);
                }
                if (folderEntry) pending.push_back(folder / entry->d_name);
            }
        }
    }

    std::optional<fs::path> pathOf(int wd) {
        std::lock_guard lock(mutex);
        const auto found = paths.find(wd);
        if (found == paths.end()) return std::nullopt;
        return found->second;
    }

    // The kernel dropped the watch (its folder is gone).
    void dropped(int wd) {
        std::lock_guard lock(mutex);
        if (paths.erase(wd)) budget.give();
    }

    // Removes the watches of the folders that `unwanted` picks.
    void removeIf(const std::function<bool(const fs::path&)>& unwanted) {
        std::lock_guard lock(mutex);
        for (auto it = paths.begin(); it != paths.end();) {
            if (unwanted(it->second)) {
                ::inotify_rm_watch(fd.get(), it->first);
                budget.give();
                it = paths.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A folder was renamed inside the tree: its watches, and those below it, follow.
    void renamed(const fs::path& from, const fs::path& to) {
        std::lock_guard lock(mutex);
        for (auto& [wd, path] : paths)
            if (const auto moved = followMove(path, from, to)) path = *moved;
    }

    std::size_t count() {
        std::lock_guard lock(mutex);
        return paths.size();
    }

    UniqueFd fd;
    WatchBudget& budget;
    std::mutex mutex;
    std::unordered_map<int, fs::path> paths;
    std::atomic<bool> stopped{false};
    std::atomic<bool> overBudget{false};
};

}  // namespace

struct FolderWatcher::Impl : std::enable_shared_from_this<Impl> {
    Impl(Services services, OnBatch onBatch) : services(services), onBatch(std::move(onBatch)) {}

    ~Impl() {
        if (watches) watches->stopped.store(true);
        if (source) {
            g_source_destroy(source);
            g_source_unref(source);
        }
    }

    void start(const fs::path& rootPath, bool holdWalk) {
        std::error_code error;
        root = fs::canonical(rootPath, error);
        if (error) return;
        const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd < 0) return;
        watches = std::make_shared<Watches>(fd, services.budget);
        if (!watches->add(root, true) || (rootWd = watchOf(root)) < 0) {
            watches.reset();
            return;
        }
        source = g_unix_fd_source_new(fd, G_IO_IN);
        const GUnixFDSourceFunc ready = [](gint, GIOCondition, gpointer self) -> gboolean {
            runGuarded([self] { static_cast<Impl*>(self)->readEvents(); }, "folder watch");
            return G_SOURCE_CONTINUE;
        };
        g_source_set_callback(source, G_SOURCE_FUNC(ready), this, nullptr);
        g_source_attach(source, services.mainQueue.context());
        held = holdWalk;
        if (!held) walkBelow(root);
    }

    void release() {
        if (!held) return;
        held = false;
        if (watches) walkBelow(root);
    }

    int watchOf(const fs::path& folder) {
        std::lock_guard lock(watches->mutex);
        for (const auto& [wd, path] : watches->paths)
            if (path == folder) return wd;
        return -1;
    }

    // Walks the folder and everything below it on the walk queue.
    void walkBelow(const fs::path& folder) {
        if (limited) return;
        ++walks;
        services.walkQueue.async([shared = watches, folder, weak = weak_from_this(), &queue = services.mainQueue] {
            runGuarded([&] { shared->walk(folder); }, "folder walk");  // the end is always told
            queue.post([weak] {
                if (auto self = weak.lock()) self->walked();
            });
        });
    }

    void walked() {
        --walks;
        if (watches->overBudget.load() && !limited) limitToListed();
    }

    void limitToListed() {
        limited = true;
        watches->removeIf([this](const fs::path& path) { return path != root && !listedFolders.count(path); });
        for (const auto& folder : listedFolders)
            if (!watches->add(folder, false)) break;
    }

    void listed(const fs::path& folder) {
        if (!watches) return;
        std::error_code error;
        auto resolved = fs::canonical(folder, error);
        if (error || !isInside(resolved, root)) return;
        listedFolders.insert(resolved);
        if (limited) watches->add(resolved, false);
    }

    void readEvents() {
        alignas(struct inotify_event) char buffer[64 * 1024];
        std::map<std::uint32_t, fs::path> movedAway;
        for (;;) {
            const ssize_t length = ::read(watches->fd.get(), buffer, sizeof buffer);
            if (length <= 0) break;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
                handle(*event, movedAway);
            }
        }
        // Folders moved out of the tree: their watches would report paths that are gone.
        for (const auto& [cookie, folder] : movedAway)
            watches->removeIf([&](const fs::path& path) { return path == folder || isInside(path, folder); });
        if ((fullRescan || !changed.empty()) && !timer.pending())
            timer = ScopedTimer(services.scheduler.after(services.latency, [this] { flush(); }));
    }

    void handle(const struct inotify_event& event, std::map<std::uint32_t, fs::path>& movedAway) {
        if (event.mask & IN_Q_OVERFLOW) {
            fullRescan = true;
            held = false;
            walkBelow(root);  // folders made while events were lost are still to be watched
            return;
        }
        const auto folder = watches->pathOf(event.wd);
        if (!folder) return;
        if (event.wd == rootWd && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)))
            fullRescan = true;
        if (event.mask & IN_IGNORED) {
            watches->dropped(event.wd);
            return;
        }
        // A subfolder's own deletion or move is reported by its parent as well.
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) return;
        changed.insert(*folder);
        if (!(event.mask & IN_ISDIR) || event.len == 0) return;
        const fs::path item = *folder / event.name;
        if (event.mask & IN_MOVED_FROM) {
            movedAway[event.cookie] = item;
        } else if (event.mask & IN_MOVED_TO) {
            if (const auto from = movedAway.find(event.cookie); from != movedAway.end()) {
                watches->renamed(from->second, item);
                movedAway.erase(from);
            } else {
                walkBelow(item);
            }
        } else if (event.mask & IN_CREATE) {
            walkBelow(item);
        }
    }

    void flush() {
        WatchBatch batch{fullRescan, std::move(changed)};
        fullRescan = false;
        changed.clear();
        // The owner may end the watch from its callback: both live until the call returns.
        const auto self = shared_from_this();
        const auto callback = onBatch;
        callback(batch);
    }

    Services services;
    OnBatch onBatch;
    fs::path root;
    int rootWd = -1;
    std::shared_ptr<Watches> watches;
    GSource* source = nullptr;
    int walks = 0;
    bool held = false;
    bool limited = false;
    std::set<fs::path> listedFolders;
    bool fullRescan = false;
    std::set<fs::path> changed;
    ScopedTimer timer;
};

FolderWatcher::FolderWatcher(Services services, const fs::path& root, OnBatch onBatch, bool holdWalk)
    : impl_(std::make_shared<Impl>(services, std::move(onBatch))) {
    impl_->start(root, holdWalk);
}

void FolderWatcher::walkBelow() { impl_->release(); }

bool FolderWatcher::held() const { return impl_->held; }

FolderWatcher::~FolderWatcher() = default;

bool FolderWatcher::watching() const { return impl_->watches != nullptr; }

bool FolderWatcher::limited() const { return impl_->limited; }

bool FolderWatcher::walking() const { return impl_->walks > 0; }

std::size_t FolderWatcher::watches() const { return impl_->watches ? impl_->watches->count() : 0; }

void FolderWatcher::listed(const fs::path& folder) { impl_->listed(folder); }

}  // namespace tovra
