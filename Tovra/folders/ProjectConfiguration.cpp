// ProjectConfiguration.cpp
#include "folders/ProjectConfiguration.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "storage/Trash.hpp"

namespace fs = std::filesystem;

namespace tovra::ProjectConfiguration {

namespace {

// Matches by device number, not by name: stat follows each entry's link to the block device, and
// that device's st_rdev must equal the number asked for.
std::optional<std::string> volumeUuid(dev_t device, const fs::path& uuidDir) {
    std::error_code error;
    // A directory that is missing or fails midway sets `error` and ends the loop without throwing;
    // the caller then falls back to the device number.
    for (fs::directory_iterator it(uuidDir, error), end; !error && it != end; it.increment(error)) {
        struct ::stat st {};
        if (::stat(it->path().c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device)
            return it->path().filename().string();
    }
    return std::nullopt;
}

}  // namespace

bool available(const fs::path& folder) {
    std::error_code error;
    const auto resolved = fs::canonical(folder, error);
    // Tests the resolved path, so a link that stands elsewhere but leads into a Trash is refused
    // too.
    if (error || Trash::contains(resolved)) return false;
    struct ::stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(folder.c_str(), R_OK | X_OK) == 0;
}

std::optional<std::string> identity(const fs::path& folder, const fs::path& uuidDir) {
    std::error_code error;
    const auto resolved = fs::canonical(folder, error);
    struct ::statx st {};
    if (error || ::statx(AT_FDCWD, resolved.c_str(), 0, STATX_INO | STATX_BTIME, &st) != 0) return std::nullopt;
    const dev_t device = makedev(st.stx_dev_major, st.stx_dev_minor);
    const auto volume = volumeUuid(device, uuidDir).value_or(std::to_string(device));
    // stx_mask tells which fields the file system filled in. Device 8:1 without a listed UUID,
    // inode 12 and no birth time give "2049:12:0:0".
    const bool born = st.stx_mask & STATX_BTIME;
    return volume + ":" + std::to_string(st.stx_ino) + ":" + std::to_string(born ? st.stx_btime.tv_sec : 0) + ":" +
           std::to_string(born ? st.stx_btime.tv_nsec : 0);
}

}  // namespace tovra::ProjectConfiguration
