// folder_watch.hpp - tells whether anything a folder walk saw may have changed since.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "search/file_stamps.hpp"

namespace tovra::core {

/// An inotify watch on every folder of one walk, plus the stamps of the files outside those
/// folders that steered it (ignore files above the root, Git's exclude files and settings).
/// While the watch stays quiet, the walk would find exactly what it found before, so a caller
/// may reuse its result without walking again. Anything doubtful counts as a change.
class FolderWatch {
public:
    /// A watch for a walk of `root` that is about to start; nothing when inotify is not
    /// available or the root cannot be read.
    static std::unique_ptr<FolderWatch> start(const std::string& root);

    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    /// Watches a folder of the walk; call it before the folder is listed. `path` must be
    /// NUL-terminated; only the root may be reached through a symbolic link. Thread-safe.
    void add(const char* path, bool root);

    /// The walk met something it could not read; the watch can vouch for nothing. Thread-safe.
    void fail() noexcept { failed_.store(true, std::memory_order_relaxed); }

    /// Where the walk notes the files outside the watched folders that it reads.
    FileStamps& inputs() noexcept { return inputs_; }

    /// True when the watch is whole and nothing it covers has changed since the walk began.
    /// Once false, it stays false. Not to be called while the walk runs.
    bool unchanged();

private:
    FolderWatch(int fd, std::string root, std::string canonical, dev_t device, ino_t inode);

    const int fd_;
    const std::string root_;
    const std::string canonical_;
    const dev_t device_;
    const ino_t inode_;
    std::atomic<bool> failed_{false};
    std::atomic<std::size_t> watches_{0};  // held by this watch, out of the process budget
    bool changed_ = false;
    FileStamps inputs_;
};

}  // namespace tovra::core
