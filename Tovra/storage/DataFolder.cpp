// DataFolder.cpp
#include "storage/DataFolder.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace fs = std::filesystem;

namespace tovra {

fs::path xdgFolder(const char* variable, const fs::path& underHome) {
    // An empty or relative value counts as unset: "data" leads to the home folder.
    if (const char* xdg = std::getenv(variable); xdg && fs::path(xdg).is_absolute()) return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const struct passwd* entry = ::getpwuid(::getuid());
        home = entry ? entry->pw_dir : "/";
    }
    return fs::path(home) / underHome;
}

fs::path appDataDir() { return xdgFolder("XDG_DATA_HOME", ".local/share") / "tovra"; }

bool makePrivateDir(const fs::path& dir) {
    std::error_code error;
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), error);
    // A folder that already exists keeps its mode, so it still has to pass the check below. If a
    // parent could not be made, mkdir fails here.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return ownedAndPrivate(dir);
}

bool ownedAndPrivate(const fs::path& item) {
    struct ::stat st {};
    if (::stat(item.c_str(), &st) != 0) return false;
    // Only write bits count, not read bits: 0755 & 0022 is 0 and passes, 0775 & 0022 is 0020 and
    // fails.
    return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace tovra
