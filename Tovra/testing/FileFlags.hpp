// FileFlags.hpp - the immutable flag of a test file, where the file system and the process
// allow it.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <filesystem>

#include "platform/UniqueFd.hpp"

namespace tovra::test {

/// Sets or clears the immutable flag; false where the file system or the process cannot.
inline bool setImmutable(const std::filesystem::path& file, bool on) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    int flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

/// Makes a file immutable for its life, when it can; the flag goes again, or the temporary
/// folder could not be removed.
struct ImmutableFile {
    explicit ImmutableFile(std::filesystem::path at) : file(std::move(at)) { set = setImmutable(file, true); }
    ~ImmutableFile() {
        if (set) setImmutable(file, false);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    std::filesystem::path file;
    bool set = false;
};

}  // namespace tovra::test
