// CopyItem.cpp - written here because the library copies GLib and the standard library offer
// either follow links in folders, merge into a folder that exists, or lose modification times.
#include "folders/CopyItem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/FolderWalk.hpp"
#include "platform/UniqueFd.hpp"
#include "platform/WriteAll.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

constexpr mode_t kKeptModeBits = 01777;  // permissions and the sticky bit, never set-id bits

int copyBytes(int in, int out) {
    for (;;) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (copied == 0) return 0;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
        break;  // not between these file systems: copy through a buffer
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (!writeAll(out, std::string_view(buffer, static_cast<std::size_t>(got)))) return errno ? errno : EIO;
    }
}

int finish(int fd, const struct ::stat& st) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(fd, st.st_mode & kKeptModeBits) != 0 || ::futimens(fd, times) != 0) return errno;
    return 0;
}

// Copies the entry `fromName` of the folder `fromDir` to `toName` in `toDir`; 0 or an errno.
// `made` turns true once the copy exists, so the caller knows what to remove after a failure.
int copyEntry(int fromDir, const char* fromName, int toDir, const char* toName, bool& made) {
    struct ::stat st {};
    if (::fstatat(fromDir, fromName, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISLNK(st.st_mode)) {
        std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
        const ssize_t length = ::readlinkat(fromDir, fromName, target.data(), target.size());
        if (length < 0) return errno;
        target.resize(static_cast<std::size_t>(length));
        if (::symlinkat(target.c_str(), toDir, toName) != 0) return errno;
        made = true;
        return 0;
    }
    if (S_ISREG(st.st_mode)) {
        UniqueFd in(::openat(fromDir, fromName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!in) return errno;
        UniqueFd out(::openat(toDir, toName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out) return errno;
        made = true;
        if (const int failure = copyBytes(in.get(), out.get())) return failure;
        if (const int failure = finish(out.get(), st)) return failure;
        return out.close() == 0 ? 0 : errno;
    }
    if (!S_ISDIR(st.st_mode)) return EOPNOTSUPP;
    UniqueFd in(::openat(fromDir, fromName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) return errno;
    if (::mkdirat(toDir, toName, 0700) != 0) return errno;
    made = true;
    UniqueFd out(::openat(toDir, toName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!out) return errno;
    std::vector<std::string> names;
    {
        FolderStream listing(in.get());
        if (!listing) return listing.error();
        while (const struct dirent* entry = listing.next()) names.emplace_back(entry->d_name);
    }
    for (const auto& name : names) {
        bool inner = false;
        if (const int failure = copyEntry(in.get(), name.c_str(), out.get(), name.c_str(), inner)) return failure;
    }
    return finish(out.get(), st);
}

}  // namespace

std::error_code copyItem(const fs::path& from, const fs::path& to) {
    bool made = false;
    const int failure = copyEntry(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), made);
    if (failure && made) {
        std::error_code ignored;
        fs::remove_all(to, ignored);
    }
    return failure ? std::error_code(failure, std::generic_category()) : std::error_code();
}

}  // namespace tovra
