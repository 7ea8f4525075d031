// FileIdentity.cpp - a file's device, inode, size and modification time, and their text.
#include "assets/FileIdentity.hpp"

#include <sys/stat.h>

namespace tovra {

// Reads a path's metadata with a single lstat, so the four values belong together, and joins them
// into text.
std::optional<FileIdentity> FileIdentity::of(const std::filesystem::path& path) {
    struct ::stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    // The seconds are widened to 64 bits before the multiplication; 2 s and 5 ns give 2000000005.
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::uint64_t>(st.st_size),
                        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::string FileIdentity::text() const {
    return std::to_string(device) + ":" + std::to_string(inode) + ":" + std::to_string(size) + ":" +
           std::to_string(modifiedNs);
}

}  // namespace tovra
