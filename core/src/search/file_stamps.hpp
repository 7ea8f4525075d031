// file_stamps.hpp - how a set of files looked, to tell later whether any of them changed.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tovra::core {

class FileStamps {
public:
    /// Records how `path` looks now; a missing file is recorded as missing. Call it before the
    /// file is read, so that a change made during the read still shows later. Thread-safe.
    void note(const std::string& path);

    /// True when every noted file still looks as it did when it was noted.
    bool unchanged() const;

private:
    struct Stamp {
        int error = 0;  // errno of a failed stat; the rest is zero then
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modified_s = 0, modified_ns = 0, changed_s = 0, changed_ns = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stamp_of(const std::string& path);

    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Stamp>> stamps_;
};

}  // namespace tovra::core
