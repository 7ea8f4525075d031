/*
 * Reads a file whole and keeps with its bytes a stamp of device, inode, size and times, so that a
 * later check can notice a change without reading again. The stamp comes from the open descriptor
 * in read(), while current() compares it with whatever the path names now.
 */
#include "links/StampedBytes.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace tovra {

namespace {

StampedBytes::Stamp stampOf(const struct stat& st) {
    // Times are in nanoseconds: 2 s and 5 ns give 2000000005.
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec};
}

}  // namespace

std::optional<StampedBytes> StampedBytes::read(const std::filesystem::path& file, const ReadOptions& options,
                                               int* error) {
    const auto fd = openForReading(file, options, error);
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    // Stamped before reading: a write during the read leaves a stamp the file no longer has.
    StampedBytes out{{}, stampOf(st)};
    if (!readAll(fd.get(), out.bytes, options, error)) return std::nullopt;
    return out;
}

bool StampedBytes::current(const std::filesystem::path& file) const {
    struct stat st {};
    // lstat does not follow links, so a path replaced by a symbolic link is not current, nor is a
    // missing file.
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && stampOf(st) == stamp;
}

}  // namespace tovra
