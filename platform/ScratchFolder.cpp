// ScratchFolder.cpp - the private folder, checked once when opened and then used only through
// its descriptor.
#include "platform/ScratchFolder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Opens a per-user folder, checks its owner and mode on the open descriptor, and creates and
// removes files relative to that descriptor. ScratchFolder::open picks the location and openAt
// makes, opens and checks it. Creating and removing accept only names that pass plainName, because
// a slash or ".." could lead out of the folder. The holds test works differently: it compares
// paths lexically and does not consult the descriptor.
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::shared_ptr<const ScratchFolder> refuse(int* error, int code) {
    if (error) *error = code;
    return nullptr;
}

}  // namespace

std::shared_ptr<const ScratchFolder> ScratchFolder::open(int* error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value is passed over like a missing one, as it would depend on the working
    // folder.
    if (runtime && fs::path(runtime).is_absolute()) return openAt(fs::path(runtime) / "tovra", error);
    std::error_code ignored;
    fs::path temporary = fs::temp_directory_path(ignored);
    if (temporary.empty()) temporary = "/tmp";
    // The user id keeps users apart in a shared temporary folder: user 1000 gets "tovra-1000".
    return openAt(temporary / ("tovra-" + std::to_string(::geteuid())), error);
}

std::shared_ptr<const ScratchFolder> ScratchFolder::openAt(const fs::path& folder, int* error) {
    std::error_code failed;
    const fs::path path = fs::absolute(folder, failed).lexically_normal();
    if (failed) return refuse(error, failed.value());
    // The umask may not take rights away from a folder made here, only the mode check below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return refuse(error, errno);
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A symbolic link refused by O_NOFOLLOW is reported like any other non-folder.
    if (!fd) return refuse(error, errno == ELOOP ? ENOTDIR : errno);
    struct ::stat st {};
    if (::fstat(fd.get(), &st) != 0) return refuse(error, errno);
    if (st.st_uid != ::geteuid()) return refuse(error, EPERM);
    // One group or other bit is enough to refuse: 0700 passes, 0750 does not. The mode of an
    // existing folder is not corrected.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) return refuse(error, EACCES);
    if (error) *error = 0;
    // Normalising keeps a trailing slash, which leaves "/run/a/" without a file name; its parent
    // path is "/run/a". The slash must go because holds compares with a parent_path.
    return std::make_shared<const ScratchFolder>(path.has_filename() ? path : path.parent_path(), std::move(fd));
}

UniqueFd ScratchFolder::create(const std::string& name, int* error) const {
    if (!plainName(name)) {
        if (error) *error = EINVAL;
        return {};
    }
    UniqueFd file(::openat(fd_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (error) *error = file ? 0 : errno;
    return file;
}

bool ScratchFolder::holds(const fs::path& file) const {
    std::error_code failed;
    const fs::path standard = fs::absolute(file, failed).lexically_normal();
    if (failed) return false;
    // For the folder "/run/a", "/run/a/../a/x" is held and "/run/a/b/x" is not. Symbolic links are
    // not resolved.
    return standard.has_filename() && plainName(standard.filename().string()) && standard.parent_path() == path_;
}

bool ScratchFolder::remove(const std::string& name) const {
    if (!plainName(name)) return false;
    struct ::stat st {};
    if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::unlinkat(fd_.get(), name.c_str(), 0) == 0;
}

std::optional<fs::path> scratchPath() {
    // The descriptor can close on return, so the caller gets a bare path without the hold on the
    // folder.
    const auto folder = ScratchFolder::open();
    return folder ? std::optional(folder->path()) : std::nullopt;
}

}  // namespace tovra
