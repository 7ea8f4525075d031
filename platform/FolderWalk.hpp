// FolderWalk.hpp - reading folders: the stream and its descriptor owned and closed once, "." and
// ".." left out, symbolic links never entered, and a walk that stops at a budget. Each caller
// keeps its own rules (hidden items, what it lists, cancellation) in the visitor.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/CHandle.hpp"
#include "platform/UniqueFd.hpp"

namespace tovra {

/// One entry of a folder: its name and the type the file system gives (a `DT_` value,
/// `DT_UNKNOWN` where it gives none).
struct FolderEntry {
    std::string name;
    unsigned char type = DT_UNKNOWN;

    auto operator<=>(const FolderEntry&) const = default;
};

/// The entries of one folder in the file system's order, "." and ".." left out.
class FolderStream {
public:
    /// Reads the folder open as `fd` from its first entry; the caller keeps `fd` (the stream reads
    /// a duplicate).
    explicit FolderStream(int fd);
    /// Reads the folder open as `fd`, from its first entry whatever was read of it before, and
    /// closes it when done.
    explicit FolderStream(UniqueFd fd);

    /// False when the folder could not be opened for reading; `error()` says why.
    explicit operator bool() const noexcept { return dir_ != nullptr; }
    /// The next entry, or null at the end or on a failed read (then `error()` is set). Valid
    /// until the next call.
    const dirent* next();
    /// The errno value of a failed open or read; 0 when none failed.
    int error() const noexcept { return error_; }
    /// The folder's descriptor, for `*at` calls on its entries; valid while the stream lives.
    int fd() const noexcept;

private:
    int error_ = 0;  // before `dir_`, whose making sets it
    CHandle<DIR, ::closedir> dir_;
};

/// The entries of the folder open as `fd` (which the caller keeps), sorted by name byte by byte,
/// so that every run meets them in one order. When the folder cannot be listed, or only in
/// part, what was read and `*error` set to the errno value.
std::vector<FolderEntry> readFolder(int fd, int* error = nullptr);

/// Opens the folder `name` of the folder open as `parentFd`, never through a symbolic link (one
/// put there since the folder was listed included). Empty, with errno set, when it cannot.
UniqueFd openChildFolder(int parentFd, const char* name);

/// How a visitor steers the walk after one entry.
enum class WalkStep {
    next,   // go on with the next entry
    enter,  // walk this folder's entries now, then go on
    stop,   // end the walk
};

/// A depth-first walk in byte order of names. Folders are entered only where the visitor asks,
/// and never through a symbolic link. Runs on any thread; an exception from the visitor (a
/// cancellation, say) leaves the walk with every folder it opened closed.
struct FolderWalk {
    /// One entry as the walk meets it.
    struct Place {
        int folderFd;                // the folder the entry is in, for `*at` calls
        const std::string& folder;   // that folder's path, as the walk's root was named
        const FolderEntry& entry;

        /// The entry's path: its folder's and its name, joined by one "/".
        std::string path() const;
    };

    enum class End {
        done,     // every entry asked for was visited
        budget,   // the budget was spent with entries left
        stopped,  // the visitor stopped it
    };

    /// Decides what to do with each entry; required.
    std::function<WalkStep(const Place&)> visit;
    /// A folder that could not be listed, or only in part, or could not be entered: its path and
    /// the errno value. Its readable entries are walked all the same.
    std::function<void(const std::string& path, int error)> unreadable = {};
    /// The most entries visited; the next one ends the walk.
    std::size_t budget = std::numeric_limits<std::size_t>::max();

    /// Walks the folder open as `fd` (kept by the caller), named `path`.
    End run(int fd, const std::string& path);
};

}  // namespace tovra
