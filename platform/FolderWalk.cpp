// FolderWalk.cpp
#include "platform/FolderWalk.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace tovra {

namespace {

// Lists folders through descriptors and walks them depth first. FolderStream owns the directory
// stream, readFolder drains one into a sorted list, and Walker visits that list, opening a child
// relative to its parent's descriptor when the visitor asks. Failures travel as errno values, so
// errno must be read before another call can change it.
DIR* streamOf(UniqueFd fd, int& error) {
    if (!fd) {
        error = errno;
        return nullptr;
    }
    DIR* dir = ::fdopendir(fd.get());
    if (!dir) {
        error = errno;
        return nullptr;
    }
    fd.release();  // the stream owns it now
    // A duplicate shares its original's read position, which an earlier listing may have left
    // at the end: every stream reads the whole folder.
    ::rewinddir(dir);
    return dir;
}

}  // namespace

// fdopendir takes over its descriptor: a duplicate leaves the caller's own for its `*at` calls.
FolderStream::FolderStream(int fd)
    : FolderStream(UniqueFd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : (errno = EBADF, -1))) {}

FolderStream::FolderStream(UniqueFd fd) : dir_(streamOf(std::move(fd), error_)) {}

const dirent* FolderStream::next() {
    if (!dir_) return nullptr;
    for (;;) {
        // readdir returns null both at the end and on failure; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir_.get());
        if (!entry) {
            if (errno) error_ = errno;
            return nullptr;
        }
        const char* name = entry->d_name;
        // Skips exactly "." and "..": names such as ".config" or "..a" are returned.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        return entry;
    }
}

int FolderStream::fd() const noexcept { return dir_ ? ::dirfd(dir_.get()) : -1; }

std::vector<FolderEntry> readFolder(int fd, int* error) {
    FolderStream stream(fd);
    std::vector<FolderEntry> entries;
    while (const dirent* entry = stream.next()) entries.push_back({entry->d_name, entry->d_type});
    // After a failed read this still sorts and returns what was read, so a caller that needs the
    // whole folder must check `error`.
    std::sort(entries.begin(), entries.end());
    if (error) *error = stream.error();
    return entries;
}

UniqueFd openChildFolder(int parentFd, const char* name) {
    return UniqueFd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::string FolderWalk::Place::path() const {
    // The root already ends in a slash: "/" and "usr" give "/usr", not "//usr".
    return folder == "/" ? "/" + entry.name : folder + "/" + entry.name;
}

namespace {

// One Walker serves a whole run, so `seen` counts entries across all levels, not per folder.
struct Walker {
    FolderWalk& walk;
    std::size_t seen = 0;

    FolderWalk::End folder(int fd, const std::string& path) {
        int error = 0;
        // The listing is complete before the first visit, so what the visitor adds or removes does
        // not disturb the iteration. Each level being walked keeps one descriptor open.
        const auto entries = readFolder(fd, &error);
        if (error && walk.unreadable) walk.unreadable(path, error);
        for (const auto& entry : entries) {
            // Tested before the visit: with a budget of 2 and three entries, two are visited and
            // the third ends the walk, while exactly two entries end as done.
            if (seen == walk.budget) return FolderWalk::End::budget;
            ++seen;
            const FolderWalk::Place place{fd, path, entry};
            switch (walk.visit(place)) {
            case WalkStep::next:
                break;
            case WalkStep::stop:
                return FolderWalk::End::stopped;
            case WalkStep::enter: {
                // Built before the open, so that its allocation cannot overwrite the errno
                // reported below.
                const auto childPath = place.path();
                const UniqueFd child = openChildFolder(fd, entry.name.c_str());
                // Entering something that is not a folder, or that has since vanished, lands here
                // too: it is reported and the walk goes on.
                if (!child) {
                    if (walk.unreadable) walk.unreadable(childPath, errno);
                    break;
                }
                // A spent budget or a stop in a subfolder ends every level above it as well.
                if (const auto end = folder(child.get(), childPath); end != FolderWalk::End::done) return end;
                break;
            }
            }
        }
        return FolderWalk::End::done;
    }
};

}  // namespace

// A fresh Walker starts counting at zero, so the budget applies to each run separately.
FolderWalk::End FolderWalk::run(int fd, const std::string& path) { return Walker{*this}.folder(fd, path); }

}  // namespace tovra
