// FileWatch.hpp - events of one file, or of the folder a vanished file is awaited in, on a
// GLib main context: inotify where it works, else a comparison of the file's state by polling.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Scheduler.hpp"
#include "platform/UniqueFd.hpp"

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace tovra {

class FileWatch {
public:
    enum class Target { file, folder };

    struct Options {
        Target target = Target::file;
        std::chrono::milliseconds pollInterval{2000};
        bool forcePolling = false;
    };

    /// Watches `watched` (the file, or the folder it is awaited in) and calls `changed` on the
    /// context's thread after events; `probe` is the document's path, whose state polling also
    /// compares. Nothing when `watched` cannot be opened.
    static std::unique_ptr<FileWatch> start(const std::filesystem::path& watched, const std::filesystem::path& probe,
                                            GMainContext* context, Scheduler& scheduler, Options options,
                                            std::function<void()> changed);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    Target target() const noexcept { return options_.target; }
    /// True when the file system gives no events here and the watch polls instead.
    bool polling() const noexcept { return !source_; }
    /// The inode and device of the watched object; nothing when fstat fails.
    std::optional<std::pair<unsigned long, unsigned long>> identity() const;
    bool watchesFolder() const;
    /// Where the watched object is now; nothing once it was deleted or the link cannot be read.
    std::optional<std::filesystem::path> currentPath() const;

private:
    FileWatch(Options options, std::function<void()> changed, Scheduler& scheduler);
    void poll();
    std::string snapshot() const;

    Options options_;
    std::function<void()> changed_;
    Scheduler& scheduler_;
    UniqueFd pathFd_;    // O_PATH: names the object however it moves
    UniqueFd notifyFd_;  // inotify; empty when polling
    GSource* source_ = nullptr;
    std::filesystem::path probe_;
    std::string lastState_;
    ScopedTimer pollTimer_;
};

/// True for file systems whose changes by other machines or processes inotify does not report.
bool eventsUnreliable(int fd);

}  // namespace tovra
