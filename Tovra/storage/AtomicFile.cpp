// AtomicFile.cpp - temporary sibling, fsync, rename; symlinks resolved and modes kept.
#include "storage/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "platform/WriteAll.hpp"

namespace fs = std::filesystem;

namespace tovra {

std::string AtomicWriteError::message() const {
    // For logs: the step, the path as valid UTF-8 and the system's reason.
    return what + " " + displayPath(path) + ": " + code.message();
}

namespace {

constexpr int kMaxLinks = 40;
// Leaves room for the dot and the random suffix within NAME_MAX.
constexpr std::size_t kMaxTempStem = 200;
constexpr const char* kTempSuffix = ".tmp";

std::error_code lastError() { return {errno, std::generic_category()}; }

// The process umask, read without changing it (umask(2) would race other threads).
mode_t currentUmask() {
    const auto status = readFile("/proc/self/status").value_or("");
    const auto at = status.find("\nUmask:");
    if (at == std::string::npos) return 022;
    return static_cast<mode_t>(std::strtoul(status.c_str() + at + 7, nullptr, 8));
}

// Moves `from` to `to` unless something stands at `to` (EEXIST). File systems without the
// flag get a hard link instead, which fails the same way, then the temporary name goes.
int renameNoReplace(const std::string& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

namespace AtomicFile {

fs::path resolveLinks(const fs::path& path, std::error_code& error) {
    error.clear();
    fs::path current = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) return current;  // a new file, or a dangling link's target
            error = lastError();
            return current;
        }
        if (!S_ISLNK(st.st_mode)) return current;
        if (hops >= kMaxLinks) {
            error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
            return current;
        }
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t n = ::readlink(current.c_str(), buffer.data(), buffer.size() - 1);
        if (n < 0) {
            error = lastError();
            return current;
        }
        const fs::path target(std::string(buffer.data(), static_cast<std::size_t>(n)));
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
}

std::optional<AtomicWriteError> write(const fs::path& path, std::string_view bytes, mode_t modeIfNew) {
    Options options;
    options.modeIfNew = modeIfNew;
    return write(path, bytes, options);
}

std::optional<AtomicWriteError> write(const fs::path& path, std::string_view bytes, const Options& options) {
    std::error_code resolveError;
    const bool follow = options.followLinks && options.replace;
    const fs::path target = follow ? resolveLinks(path, resolveError) : path;
    if (resolveError) return AtomicWriteError{resolveError, path, "resolve"};
    auto reached = [&](Step step) {
        if (options.afterStep) options.afterStep(step);
    };

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    struct stat existing {};
    const bool exists = (follow ? ::stat(target.c_str(), &existing) : ::lstat(target.c_str(), &existing)) == 0;
    // Checked again, atomically, by the rename; this spares the temporary file.
    if (exists && !options.replace) return AtomicWriteError{std::make_error_code(std::errc::file_exists), target, "create"};
    if (exists && !S_ISREG(existing.st_mode) && !(S_ISLNK(existing.st_mode) && !options.followLinks)) {
        return AtomicWriteError{std::make_error_code(S_ISDIR(existing.st_mode) ? std::errc::is_a_directory
                                                                                : std::errc::invalid_argument),
                                target, "replace"};
    }

    std::string stem = target.filename().string();
    if (stem.size() > kMaxTempStem) stem.resize(kMaxTempStem);
    std::string temp = (folder / ("." + stem + ".XXXXXX" + kTempSuffix)).string();
    UniqueFd fd(::mkostemps(temp.data(), static_cast<int>(std::strlen(kTempSuffix)), O_CLOEXEC));
    if (fd.get() < 0) return AtomicWriteError{lastError(), folder, "create temporary file in"};

    auto fail = [&](const char* step) {
        AtomicWriteError error{lastError(), target, step};
        fd.reset();
        ::unlink(temp.c_str());
        return error;
    };

    if (!writeAll(fd.get(), bytes)) return fail("write");
    const bool keepOwner = exists && S_ISREG(existing.st_mode);
    if (keepOwner && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
        // Keeping the owner needs privilege; without it the file becomes ours, as with any
        // editor that saves by rename. The group is kept when we belong to it.
        if (::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0 &&
            ::fchown(fd.get(), static_cast<uid_t>(-1), existing.st_gid) != 0) {
        }
    }
    // After fchown, which may clear set-id bits.
    const mode_t mode = keepOwner ? (existing.st_mode & 07777) : (options.modeIfNew & ~currentUmask() & 07777);
    if (::fchmod(fd.get(), mode) != 0) return fail("set mode of");
    reached(Step::tempWritten);
    if (::fsync(fd.get()) != 0) return fail("fsync");
    if (fd.close() != 0) {
        AtomicWriteError error{lastError(), target, "close"};
        ::unlink(temp.c_str());
        return error;
    }
    reached(Step::synced);
    if (options.stillCurrent && !options.stillCurrent()) {
        ::unlink(temp.c_str());
        return AtomicWriteError{std::make_error_code(std::errc::operation_canceled), target,
                                std::string(AtomicWriteError::kRecheck)};
    }
    if ((options.replace ? ::rename(temp.c_str(), target.c_str()) : renameNoReplace(temp, target)) != 0) {
        AtomicWriteError error{lastError(), target, options.replace ? "rename" : "create"};
        ::unlink(temp.c_str());
        return error;
    }
    reached(Step::renamed);
    // The rename is durable only once the folder's entry is on disk.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0 && ::fsync(dir.get()) != 0) {
        // The new content is in place; only its durability across a power cut is unsure.
    }
    return std::nullopt;
}

}  // namespace AtomicFile
}  // namespace tovra
