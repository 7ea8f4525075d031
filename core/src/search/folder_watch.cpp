#include "search/folder_watch.hpp"

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

namespace tovra::core {

namespace {

// Everything that can change what a folder lists or what its files hold. Writes through a
// shared memory mapping raise no event, as with every inotify user; editors do not save so.
constexpr std::uint32_t kEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                  IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// Local file systems, where every change passes through this kernel and so raises its event.
// Network and FUSE file systems are left out: changes made on another machine raise nothing.
bool reports_every_change(long type) {
    constexpr long kZfs = 0x2FC12FC1, kBcachefs = 0xCA451A4E;
    switch (type) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case NILFS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case kZfs:
    case kBcachefs: return true;
    default: return false;
    }
}

// All the watches of this process together take a quarter of the user's inotify watches at
// most, so that huge trees leave enough for the desktop's own file monitors; a tree over the
// budget is simply walked every time.
std::atomic<std::size_t> g_watches_held{0};

std::size_t watch_budget() {
    static const std::size_t budget = [] {
        std::size_t limit = 8192;  // the kernel's old default
        std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
        if (std::size_t value; in >> value) limit = value;
        return limit / 4;
    }();
    return budget;
}

}  // namespace

FolderWatch::FolderWatch(int fd, std::string root, std::string canonical, dev_t device, ino_t inode)
    : fd_(fd), root_(std::move(root)), canonical_(std::move(canonical)), device_(device), inode_(inode) {}

FolderWatch::~FolderWatch() {
    close(fd_);  // drops every watch with it
    g_watches_held.fetch_sub(watches_.load(), std::memory_order_relaxed);
}

std::unique_ptr<FolderWatch> FolderWatch::start(const std::string& root) {
    struct stat st;
    char canonical[PATH_MAX];
    if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !realpath(root.c_str(), canonical)) return nullptr;
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::unique_ptr<FolderWatch>(new FolderWatch(fd, root, canonical, st.st_dev, st.st_ino));
}

void FolderWatch::add(const char* path, bool root) {
    if (failed_.load(std::memory_order_relaxed)) return;
    struct statfs fs;
    if (statfs(path, &fs) != 0 || !reports_every_change(static_cast<long>(fs.f_type))) return fail();
    if (g_watches_held.fetch_add(1, std::memory_order_relaxed) >= watch_budget()) {
        g_watches_held.fetch_sub(1, std::memory_order_relaxed);
        return fail();
    }
    const std::uint32_t mask = kEvents | IN_ONLYDIR | (root ? 0 : IN_DONT_FOLLOW);
    if (inotify_add_watch(fd_, path, mask) < 0) {
        g_watches_held.fetch_sub(1, std::memory_order_relaxed);
        return fail();
    }
    watches_.fetch_add(1, std::memory_order_relaxed);
}

bool FolderWatch::unchanged() {
    if (changed_ || failed_.load(std::memory_order_relaxed)) return false;
    // Any event at all, an overflow of the queue included, counts as a change.
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n != 0 && !(n < 0 && errno == EAGAIN)) changed_ = true;
    // The root's path may now lead elsewhere, through a moved folder or a changed link.
    struct stat st;
    char canonical[PATH_MAX];
    if (!changed_ && (stat(root_.c_str(), &st) != 0 || st.st_dev != device_ || st.st_ino != inode_ ||
                      !realpath(root_.c_str(), canonical) || canonical_ != canonical))
        changed_ = true;
    if (!changed_ && !inputs_.unchanged()) changed_ = true;
    return !changed_;
}

}  // namespace tovra::core
