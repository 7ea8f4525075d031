// LinkFiles.hpp - the writes of link rewrites to files that are not open: a rewrite only over
// the bytes it was computed from, and a created file put back or removed only while it is the
// one we wrote. Both block; run them off the main thread.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

/// Replaces the bytes of `file` with `bytes` when it holds exactly `replacing`: the write is
/// atomic and keeps the file's mode and owner. Throws LinkError::noPermission for a symbolic
/// link, a file or folder we may not write, or an immutable file; DocumentError::conflict when
/// the bytes differ, or the file changes before the new ones are in place; LinkError::failed
/// for other failures. `meanwhile`, for tests, runs just before that last check.
void writeGuarded(std::string_view bytes, std::string_view replacing, const std::filesystem::path& file,
                  const std::function<void()>& meanwhile = {});

/// One write of a run: `bytes` in place of `replacing` in `file`.
struct GuardedWrite {
    std::filesystem::path file;
    std::string_view bytes;
    std::string_view replacing;
};

/// The writes of `writes` as writeGuarded makes them one after the other, in their order, with
/// the new bytes put beside their files and flushed to disk on up to `threads` threads at once:
/// only the last check of a file and its rename wait for the write before it, so the disk's
/// flushes overlap. The last check reads the file's bytes again; `before(i)`, for tests, runs
/// just before that of write i. The first failure ends the run: the writes after it change
/// nothing. Returns per write its failure, null once made, or LinkError::incomplete for one
/// left alone after a failure. Blocks.
std::vector<std::exception_ptr> writeGuardedInOrder(const std::vector<GuardedWrite>& writes, std::size_t threads,
                                                    const std::function<void(std::size_t)>& before = {});

/// Whether this process may change the bytes of `file` itself: writable by it and not immutable.
/// False for a file that is not there. A symbolic link is looked at, not followed.
bool mayChange(const std::filesystem::path& file);

/// A file that a link operation created (an extracted section), which its undo removes and
/// its redo writes again.
struct CreatedFile {
    std::filesystem::path url;
    std::string data;
    /// Whether the file is meant to exist at this point of the undo history; the replays flip
    /// it, write() and remove() do not read it.
    bool present = true;

    /// Puts the file back: nothing to do when it holds `data`; otherwise it appears whole under
    /// its name, never replacing anything there (FileOpsError::exists when something is).
    void write() const;
    /// Removes the file while it holds `data`; DocumentError::conflict when it was changed,
    /// LinkError::failed when it cannot be read or removed.
    void remove() const;
};

}  // namespace tovra
