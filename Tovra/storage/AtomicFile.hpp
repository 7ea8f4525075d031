// AtomicFile.hpp - replaces a file's content so that readers see the old bytes or the new, whole.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tovra {

/// Why an atomic write failed: the system error and the path it concerned.
struct AtomicWriteError {
    std::error_code code;
    std::filesystem::path path;
    std::string what;  // the step that failed, e.g. "rename"

    /// The step of a write abandoned because `Options::stillCurrent` said no.
    static constexpr std::string_view kRecheck = "recheck";
    /// The file changed meanwhile, so the write was abandoned; nothing failed on the disk.
    bool changedMeanwhile() const { return what == kRecheck; }

    /// The step, path and reason in English, for logs; users are told in their own words.
    std::string message() const;
};

namespace AtomicFile {

/// Follows symbolic links (relative ones against their own folder) until a path that is not a
/// link; the result may name a file that does not exist yet. Gives up after 40 links (ELOOP).
std::filesystem::path resolveLinks(const std::filesystem::path& path, std::error_code& error);

/// The points of a write after which the target is known to hold the old bytes (tempWritten,
/// synced) or the new ones (renamed).
enum class Step { tempWritten, synced, renamed };

struct Options {
    /// The mode of a file that does not exist yet, less the process umask.
    mode_t modeIfNew = 0644;
    /// False replaces a symbolic link at the path itself instead of its target: for files in
    /// folders of our own, where a link can only be someone's trap.
    bool followLinks = true;
    /// Asked just before the rename, when set: false abandons the write with ECANCELED and the
    /// step `AtomicWriteError::kRecheck`, so a change made meanwhile by another program is not overwritten.
    std::function<bool()> stillCurrent = {};
    /// Called after each step, when set (tests stop the process there).
    std::function<void(Step)> afterStep = {};
    /// False never replaces: when anything stands at the path (a symbolic link, even a
    /// dangling one, included) the write fails with EEXIST and leaves it alone. The path is
    /// taken as it is (`followLinks` does not apply) and the file appears whole or not at all.
    bool replace = true;
};

/// Writes `bytes` to `path` through a unique temporary sibling: write, fsync, rename, then an
/// fsync of the folder. A symbolic link is resolved first, so the link stays and its target is
/// replaced. An existing file keeps its mode (and owner where permitted); a new file gets
/// `modeIfNew` less the process umask. On failure the target is untouched and no temporary
/// file is left behind. The temporary file is hidden and ends in ".tmp", so folder listings
/// never take a leftover one for a note.
[[nodiscard]] std::optional<AtomicWriteError> write(const std::filesystem::path& path,
                                                    std::string_view bytes,
                                                    mode_t modeIfNew = 0644);
[[nodiscard]] std::optional<AtomicWriteError> write(const std::filesystem::path& path,
                                                    std::string_view bytes, const Options& options);

}  // namespace AtomicFile
}  // namespace tovra
