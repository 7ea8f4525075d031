// FileWatch.cpp - inotify on the main loop, and polling where it sees nothing.
#include "document/FileWatch.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace tovra {

namespace {

// Opens the watched object once and refers to it through that descriptor from then on, so a rename
// does not lose it. start() attaches an inotify source to the GLib context or, where that is ruled
// out or fails, sets a timer that compares snapshot() strings. Both ways end in changed_, which
// does not say what happened; the owner can ask identity() and currentPath(). The inotify callback
// holds a bare pointer to the watch, so the source must go before the watch does.
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// Not every header names these.
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;
constexpr long kFuseMagic = 0x65735546;
constexpr long kNineP = 0x01021997;
constexpr long kCephMagic = 0x00C36400;

// inotify_add_watch and readlink take paths, not descriptors. This link stands for the open object
// itself, whatever its name is by now.
std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

bool eventsUnreliable(int fd) {
    struct ::statfs info {};
    // A failed query counts as reliable, so inotify is still tried; start() falls back to polling
    // if that fails too.
    if (::fstatfs(fd, &info) != 0) return false;
    switch (static_cast<long>(info.f_type)) {
        case NFS_SUPER_MAGIC:
        case SMB_SUPER_MAGIC:
        case kCifsMagic:
        case kSmb2Magic:
        case kFuseMagic:
        case kNineP:
        case kCephMagic:
            return true;
        default:
            return false;
    }
}

FileWatch::FileWatch(Options options, std::function<void()> changed, Scheduler& scheduler)
    : options_(options), changed_(std::move(changed)), scheduler_(scheduler) {}

FileWatch::~FileWatch() {
    // Destroying the source detaches it from the context, so the callback cannot run with a dead
    // pointer; the unref then gives up the reference from g_unix_fd_source_new. This happens
    // before the members go and notifyFd_ is closed.
    if (source_) {
        g_source_destroy(source_);
        g_source_unref(source_);
    }
}

std::unique_ptr<FileWatch> FileWatch::start(const std::filesystem::path& watched, const std::filesystem::path& probe,
                                            GMainContext* context, Scheduler& scheduler, Options options,
                                            std::function<void()> changed) {
    // O_PATH needs no read permission on the file. O_DIRECTORY makes the open fail, and start()
    // return nothing, when the awaited folder is not a directory.
    const int flags = O_PATH | O_CLOEXEC | (options.target == Target::folder ? O_DIRECTORY : 0);
    UniqueFd pathFd(::open(watched.c_str(), flags));
    if (pathFd.get() < 0) return nullptr;

    std::unique_ptr<FileWatch> watch(new FileWatch(options, std::move(changed), scheduler));
    watch->pathFd_ = std::move(pathFd);
    watch->probe_ = probe;

    // The watch is on the inode we opened, through its descriptor: a file moved over the path
    // between open and here is not watched by mistake.
    if (!options.forcePolling && !eventsUnreliable(watch->pathFd_.get())) {
        // IN_NONBLOCK is what ends the read loop in the callback: once the queue is empty, read
        // fails instead of blocking the main loop.
        UniqueFd notify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        const auto mask = options.target == Target::folder ? kFolderEvents : kFileEvents;
        // ENOSPC (no watches left) or EMFILE: polling serves.
        if (notify.get() >= 0 && ::inotify_add_watch(notify.get(), procPath(watch->pathFd_.get()).c_str(), mask) >= 0) {
            watch->notifyFd_ = std::move(notify);
            watch->source_ = g_unix_fd_source_new(watch->notifyFd_.get(), G_IO_IN);
            auto* self = watch.get();
            GUnixFDSourceFunc ready = [](gint fd, GIOCondition, gpointer data) -> gboolean {
                // Read every queued event: the burst is one reaction.
                alignas(inotify_event) char buffer[4096];
                while (::read(fd, buffer, sizeof buffer) > 0) {
                }
                // Keep this the last use of the watch here, since the owner may drop it from
                // inside changed_.
                static_cast<FileWatch*>(data)->changed_();
                return G_SOURCE_CONTINUE;
            };
            g_source_set_callback(watch->source_, G_SOURCE_FUNC(ready), self, nullptr);
            g_source_attach(watch->source_, context);
            return watch;
        }
    }
    // The baseline comes before the first timer; against an empty lastState_ the first poll would
    // report a change that never happened.
    watch->lastState_ = watch->snapshot();
    watch->poll();
    return watch;
}

void FileWatch::poll() {
    pollTimer_ = ScopedTimer(scheduler_.after(options_.pollInterval, [this] {
        auto state = snapshot();
        const bool moved = state != lastState_;
        // The new state is stored and the timer set again before changed_ runs, so one change is
        // reported once and a watch that survives the callback goes on polling.
        lastState_ = std::move(state);
        poll();
        // Last: the callback may drop this watch.
        if (moved) changed_();
    }));
}

// Both objects are needed: when another program replaces the file by a rename, the open descriptor
// still shows the old inode and only the probe path shows the new one. A failed stat adds "-|", so
// a file that vanishes or appears also changes the string.
std::string FileWatch::snapshot() const {
    // The watched object's own state, and what the document's path names now.
    std::string state;
    auto add = [&state](const struct ::stat* st) {
        if (!st) {
            state += "-|";
            return;
        }
        state += std::to_string(st->st_dev) + ":" + std::to_string(st->st_ino) + ":" + std::to_string(st->st_size) +
                 ":" + std::to_string(st->st_mtim.tv_sec) + "." + std::to_string(st->st_mtim.tv_nsec) + ":" +
                 std::to_string(st->st_ctim.tv_sec) + "." + std::to_string(st->st_ctim.tv_nsec) + ":" +
                 std::to_string(st->st_mode) + ":" + std::to_string(st->st_nlink) + "|";
    };
    struct ::stat own {};
    add(::fstat(pathFd_.get(), &own) == 0 ? &own : nullptr);
    struct ::stat atProbe {};
    add(::stat(probe_.c_str(), &atProbe) == 0 ? &atProbe : nullptr);
    // The current path is part of the state, so a move to another name counts as a change.
    if (const auto where = currentPath()) state += where->string();
    return state;
}

// An inode number is unique only within its device, so compare both; the inode comes first in the
// pair.
std::optional<std::pair<unsigned long, unsigned long>> FileWatch::identity() const {
    struct ::stat st {};
    if (::fstat(pathFd_.get(), &st) != 0) return std::nullopt;
    return std::pair<unsigned long, unsigned long>{st.st_ino, st.st_dev};
}

// Asks the open object rather than options_.target, which only records what the caller meant to
// watch.
bool FileWatch::watchesFolder() const {
    struct ::stat st {};
    return ::fstat(pathFd_.get(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::filesystem::path> FileWatch::currentPath() const {
    char buffer[PATH_MAX + 1] = {};
    // readlink writes no terminator, so the string is built from the returned length.
    const auto length = ::readlink(procPath(pathFd_.get()).c_str(), buffer, PATH_MAX);
    if (length <= 0) return std::nullopt;
    std::string path(buffer, static_cast<std::size_t>(length));
    // The kernel's mark of an unlinked object; a file really named so is taken for deleted too.
    static constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) return std::nullopt;
    return std::filesystem::path(std::move(path));
}

}  // namespace tovra
