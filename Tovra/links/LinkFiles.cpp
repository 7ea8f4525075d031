// LinkFiles.cpp
#include "links/LinkFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "document/DocumentError.hpp"
#include "folders/FileOpsError.hpp"
#include "links/LinkError.hpp"
#include "platform/UniqueFd.hpp"
#include "storage/AtomicFile.hpp"
#include "storage/FileCoordination.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

/// The whole file, read without following a symbolic link; nothing with errno set on failure.
std::optional<std::string> readNoFollow(const fs::path& file, struct ::stat* st = nullptr) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct ::stat own {};
    if (::fstat(fd.get(), &own) != 0) return std::nullopt;
    if (!S_ISREG(own.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const auto got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (st) *st = own;
    return bytes;
}

bool writable(const fs::path& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

bool sameFile(const struct ::stat& a, const struct ::stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

bool mayChange(const fs::path& file) { return writable(file) && !isUserImmutable(file, false); }

void writeGuarded(std::string_view bytes, std::string_view replacing, const fs::path& file,
                  const std::function<void()>& meanwhile) {
    const CoordinatedWrite coordinated(file);
    struct ::stat st {};
    if (::lstat(file.c_str(), &st) != 0) throw LinkError::failed(file, std::error_code(errno, std::generic_category()).message());
    // The folder too: the atomic write puts a new file in it.
    if (S_ISLNK(st.st_mode) || !mayChange(file) || !writable(file.parent_path()))
        throw LinkError::noPermission(file);
    struct ::stat read {};
    const auto present = readNoFollow(file, &read);
    if (!present) throw LinkError::failed(file, std::error_code(errno, std::generic_category()).message());
    if (*present != replacing) throw DocumentError::conflict();

    AtomicFile::Options options;
    options.followLinks = false;
    options.stillCurrent = [&] {
        if (meanwhile) meanwhile();
        struct ::stat now {};
        return ::lstat(file.c_str(), &now) == 0 && S_ISREG(now.st_mode) && sameFile(now, read);
    };
    if (const auto error = AtomicFile::write(file, bytes, options)) {
        if (error->changedMeanwhile()) throw DocumentError::conflict();
        throw LinkError::failed(file, error->code.message());
    }
}

void CreatedFile::write() const {
    const CoordinatedWrite coordinated(url);
    if (const auto present = readNoFollow(url); present && *present == data) return;
    AtomicFile::Options options;
    options.replace = false;
    if (const auto error = AtomicFile::write(url, data, options)) {
        if (error->code == std::errc::file_exists) throw FileOpsError::exists(url);
        throw LinkError::failed(url, error->code.message());
    }
}

void CreatedFile::remove() const {
    const CoordinatedWrite coordinated(url);
    const auto present = readNoFollow(url);
    if (!present) throw LinkError::failed(url, std::error_code(errno, std::generic_category()).message());
    if (*present != data) throw DocumentError::conflict();
    if (::unlink(url.c_str()) != 0) throw LinkError::failed(url, std::error_code(errno, std::generic_category()).message());
}

}  // namespace tovra
