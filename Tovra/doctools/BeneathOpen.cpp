// BeneathOpen.cpp
#include "doctools/BeneathOpen.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tovra {

namespace {

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal
// from becoming the controlling one.
constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Opens one part at a time, relative to the folder reached before it. Empty and "." parts are
// passed over, so "a//./b" opens a and then b, while a path that ends in one, such as "a/", fails
// with EISDIR.
UniqueFd stepwise(int folderFd, std::string_view relative, int* error) {
    // Owns the folder reached so far. `at` borrows it, or the caller's folderFd before the first
    // step, which is not closed here.
    UniqueFd folder;
    int at = folderFd;
    std::size_t from = 0;
    for (;;) {
        const auto slash = relative.find('/', from);
        const std::string part(relative.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
        const bool last = slash == std::string_view::npos;
        // Refused before anything is opened for it, so "a/../b" fails too, although it would end
        // below the folder.
        if (part == "..") {
            *error = EXDEV;
            return {};
        }
        if (!part.empty() && part != ".") {
            UniqueFd next(::openat(at, part.c_str(), last ? kFileFlags | O_NOFOLLOW
                                                          : O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW));
            if (!next) {
                *error = errno;
                // O_DIRECTORY is checked before O_NOFOLLOW: a link to a folder says ENOTDIR.
                struct ::stat st {};
                if (*error == ENOTDIR && ::fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISLNK(st.st_mode))
                    *error = ELOOP;
                return {};
            }
            if (last) return next;
            // Closes the folder before it, so `at` must be moved on before the next open.
            folder = std::move(next);
            at = folder.get();
        } else if (last) {
            *error = EISDIR;
            return {};
        }
        if (last) break;
        from = slash + 1;
    }
    *error = EISDIR;
    return {};
}

}  // namespace

UniqueFd openBeneath(int folderFd, std::string_view relative, int* error, bool stepByStep) {
    int ignored = 0;
    if (!error) error = &ignored;
    if (!stepByStep) {
        // Zeroed in full, because openat2 rejects a nonzero mode when no file is to be created.
        open_how how{};
        how.flags = kFileFlags;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const std::string path(relative);
        for (;;) {
            const long fd = ::syscall(SYS_openat2, folderFd, path.c_str(), &how, sizeof how);
            if (fd >= 0) return UniqueFd(static_cast<int>(fd));
            // EAGAIN means that a rename or mount changed during the lookup, so the call is simply
            // repeated.
            if (errno == EINTR || errno == EAGAIN) continue;
            // Older kernels, and sandboxes that filter the call, fall back to the step-by-step walk.
            if (errno != ENOSYS && errno != EPERM && errno != E2BIG) {
                *error = errno;
                return {};
            }
            break;
        }
    }
    return stepwise(folderFd, relative, error);
}

}  // namespace tovra
