// AtomicFile.hpp - replaces a file's content so that readers see the old bytes or the new, whole.
#pragma once

#include <sys/types.h>

#include <filesystem>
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

    std::string message() const;
};

namespace AtomicFile {

/// Follows symbolic links (relative ones against their own folder) until a path that is not a
/// link; the result may name a file that does not exist yet. Gives up after 40 links (ELOOP).
std::filesystem::path resolveLinks(const std::filesystem::path& path, std::error_code& error);

/// Writes `bytes` to `path` through a unique temporary sibling: write, fsync, rename, then an
/// fsync of the folder. A symbolic link is resolved first, so the link stays and its target is
/// replaced. An existing file keeps its mode (and owner where permitted); a new file gets
/// `modeIfNew` less the process umask. On failure the target is untouched and no temporary
/// file is left behind.
[[nodiscard]] std::optional<AtomicWriteError> write(const std::filesystem::path& path,
                                                    std::string_view bytes,
                                                    mode_t modeIfNew = 0644);

}  // namespace AtomicFile
}  // namespace tovra
