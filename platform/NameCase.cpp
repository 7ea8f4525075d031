// NameCase.cpp
#include "platform/NameCase.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/UniqueFd.hpp"

namespace tovra {

namespace {

// Magic numbers of file systems that compare names without letter case (linux/magic.h lacks
// several of them).
constexpr std::array<std::uint32_t, 8> kCaseless{
    0x4d44,      // msdos, vfat
    0x2011BAB0,  // exfat
    0x5346544e,  // ntfs, ntfs3
    0x4244,      // hfs
    0x482b,      // hfsplus
    0xFF534D42,  // cifs
    0xFE534D42,  // smb2
    0x517B,      // smbfs
};

#ifndef FS_CASEFOLD_FL
#define FS_CASEFOLD_FL 0x40000000
#endif

}  // namespace

std::optional<bool> namesCaseSensitive(int folderFd, std::error_code& error) {
    struct ::statfs fs {};
    if (::fstatfs(folderFd, &fs) != 0) {
        error.assign(errno, std::generic_category());
        return std::nullopt;
    }
    const auto type = static_cast<std::uint32_t>(fs.f_type);
    for (const auto caseless : kCaseless)
        if (type == caseless) return false;
    // A folder with the casefold flag folds the names of everything created in it. File systems
    // without inode flags refuse the request: their names keep case.
    int flags = 0;
    if (::ioctl(folderFd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL)) return false;
    error.clear();
    return true;
}

std::optional<bool> namesCaseSensitive(const std::filesystem::path& folder, std::error_code& error) {
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        error.assign(errno, std::generic_category());
        return std::nullopt;
    }
    return namesCaseSensitive(fd.get(), error);
}

}  // namespace tovra
