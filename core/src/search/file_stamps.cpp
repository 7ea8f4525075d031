#include "search/file_stamps.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace tovra::core {

FileStamps::Stamp FileStamps::stamp_of(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return {errno};
    // The change time moves on every write and cannot be set back, unlike the modification time.
    return {0,
            static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            st.st_mtim.tv_sec,
            st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec,
            st.st_ctim.tv_nsec};
}

void FileStamps::note(const std::string& path) {
    Stamp stamp = stamp_of(path);
    std::lock_guard lock(mutex_);
    stamps_.emplace_back(path, stamp);
}

bool FileStamps::unchanged() const {
    std::lock_guard lock(mutex_);
    for (const auto& [path, stamp] : stamps_)
        if (stamp_of(path) != stamp) return false;
    return true;
}

}  // namespace tovra::core
