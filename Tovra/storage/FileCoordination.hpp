// FileCoordination.hpp - one lock per file path in this process, so that writes to one file
// from different threads (a document's save, a rewrite of its links) never interleave.
#pragma once

#include <filesystem>
#include <memory>

namespace tovra {

/// Holds the lock of one path for its life; a second holder of the same path, on another
/// thread, waits. Paths are compared after making them absolute and lexically normal. Not
/// reentrant: a thread must not take a path it already holds.
class CoordinatedWrite {
public:
    explicit CoordinatedWrite(const std::filesystem::path& path);
    ~CoordinatedWrite();
    CoordinatedWrite(const CoordinatedWrite&) = delete;
    CoordinatedWrite& operator=(const CoordinatedWrite&) = delete;

    struct Entry;

private:
    std::string key_;
    std::shared_ptr<Entry> entry_;
};

/// The file carries the immutable attribute (chattr +i), which nobody may write through;
/// false when it cannot be told. `followLinks` false looks at a symbolic link itself.
bool isUserImmutable(const std::filesystem::path& path, bool followLinks = true);

}  // namespace tovra
