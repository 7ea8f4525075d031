// Trash.cpp - files/ and info/ of the home Trash and of the other file systems' Trashes; an
// exclusive ".trashinfo" claims each name.
#include "storage/Trash.hpp"

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/CHandle.hpp"
#include "platform/UniqueFd.hpp"
#include "platform/WriteAll.hpp"
#include "storage/DataFolder.hpp"

namespace fs = std::filesystem;

namespace tovra::Trash {

namespace {

// Gives up after this many taken names instead of looping for ever.
constexpr int kMaxNameAttempts = 10000;

// `original` is absolute, or for a volume's Trash relative to the volume's top folder.
std::string trashInfo(const fs::path& original) {
    CHandle<char, g_free> escaped(g_uri_escape_string(original.c_str(), "/", FALSE));
    char date[32] = "";
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    if (::localtime_r(&now, &local)) std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string("[Trash Info]\nPath=") + escaped.get() + "\nDeletionDate=" + date + "\n";
}

// ".Trash-1000": a volume's Trash of one user.
bool isUserTrashName(const std::string& name) {
    constexpr std::string_view prefix = ".Trash-";
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

bool isDigits(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

bool within(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // the empty last part of a folder written with a slash
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

fs::path normalHomeTrash() { return homeTrash().lexically_normal(); }

// The item's path with the links of its folder resolved, as a volume's top folder is found.
fs::path resolved(const fs::path& item) {
    std::error_code error;
    const auto folder = fs::canonical(item.parent_path(), error);
    return error ? item : folder / item.filename();
}

// The path a record names for an item of `trash` that came from `original`.
fs::path recordedPath(const fs::path& trash, const fs::path& original) {
    if (trash == normalHomeTrash()) return original;
    // A volume's Trash names items relative to the volume's top folder where it can.
    const fs::path top = isUserTrashName(trash.filename()) ? trash.parent_path() : trash.parent_path().parent_path();
    const auto real = resolved(original);
    if (within(real, top)) return real.lexically_relative(top);
    if (within(original, top)) return original.lexically_relative(top);
    return original;
}

fs::path recordOf(const fs::path& trash, const fs::path& item) {
    return trash / "info" / (item.filename().string() + ".trashinfo");
}

// A folder of a volume's Trash: made when missing, and used only as a real folder (no link)
// of ours that nobody else may write, since others can write the volume's top folder.
bool privateFolder(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct ::stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool usableTrash(const fs::path& trash) {
    return privateFolder(trash) && privateFolder(trash / "files") && privateFolder(trash / "info");
}

// The top folder of the file system `device` that holds `folder`: where it is mounted.
fs::path topFolder(const fs::path& folder, dev_t device) {
    auto top = folder;
    while (top.has_relative_path()) {
        struct ::stat st {};
        if (::stat(top.parent_path().c_str(), &st) != 0 || st.st_dev != device) break;
        top = top.parent_path();
    }
    return top;
}

std::optional<fs::path> volumeTrash(const fs::path& top) {
    const auto uid = std::to_string(::getuid());
    // An administrator's shared ".Trash" counts only as a real folder with the sticky bit, so
    // that nobody can take another user's folder in it.
    const auto shared = top / ".Trash";
    struct ::stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 &&
        usableTrash(shared / uid))
        return shared / uid;
    if (const auto own = top / (".Trash-" + uid); usableTrash(own)) return own;
    return std::nullopt;
}

// The device of `path`, or of the nearest folder above it that exists.
std::optional<dev_t> deviceBelow(fs::path path) {
    for (;;) {
        struct ::stat st {};
        if (::stat(path.c_str(), &st) == 0) return st.st_dev;
        if (!path.has_relative_path()) return std::nullopt;
        path = path.parent_path();
    }
}

}  // namespace

fs::path homeTrash() { return appDataDir().parent_path() / "Trash"; }

bool contains(const fs::path& path) {
    std::error_code error;
    const auto normal = fs::absolute(path, error).lexically_normal();
    if (within(normal, normalHomeTrash())) return true;
    if (const auto resolved = fs::weakly_canonical(homeTrash(), error); !error && within(normal, resolved))
        return true;
    for (const auto& part : normal) {
        const auto name = part.string();
        if (name == ".Trash" || name == ".Trashes" || isUserTrashName(name)) return true;
    }
    return false;
}

std::optional<fs::path> trashHolding(const fs::path& item) {
    std::error_code error;
    const auto normal = fs::absolute(item, error).lexically_normal();
    if (!normal.has_filename() || normal.parent_path().filename() != "files") return std::nullopt;
    const auto trash = normal.parent_path().parent_path();
    if (trash == normalHomeTrash() || isUserTrashName(trash.filename()) ||
        (isDigits(trash.filename()) && trash.parent_path().filename() == ".Trash"))
        return trash;
    return std::nullopt;
}

std::optional<std::string> recordArrival(const fs::path& destination, const fs::path& original) {
    const auto trash = trashHolding(destination);
    if (!trash) return std::nullopt;
    const auto info = recordOf(*trash, destination);
    makePrivateDir(info.parent_path());  // the open below says whether it is usable
    UniqueFd fd(::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return "cannot write " + info.string() + ": " + std::strerror(errno);
    std::error_code error;
    const auto from = fs::absolute(original, error).lexically_normal();
    if (!writeAll(fd.get(), trashInfo(recordedPath(*trash, from))) || fd.close() != 0) {
        ::unlink(info.c_str());
        return "cannot write " + info.string();
    }
    return std::nullopt;
}

void forgetRecord(const fs::path& source) {
    if (const auto trash = trashHolding(source)) ::unlink(recordOf(*trash, source).c_str());
}

std::optional<fs::path> trashFor(const fs::path& item) {
    std::error_code error;
    const auto folder = fs::canonical(fs::absolute(item, error).lexically_normal().parent_path(), error);
    struct ::stat folderStat {};
    if (error || ::stat(folder.c_str(), &folderStat) != 0) return std::nullopt;
    const auto home = normalHomeTrash();
    if (makePrivateDir(home) && makePrivateDir(home / "files") && makePrivateDir(home / "info")) {
        struct ::stat homeStat {};
        if (::stat((home / "files").c_str(), &homeStat) == 0 && homeStat.st_dev == folderStat.st_dev) return home;
    } else if (deviceBelow(home) == folderStat.st_dev) {
        // The home's file system has no Trash but the home one.
        return std::nullopt;
    }
    return volumeTrash(topFolder(folder, folderStat.st_dev));
}

std::optional<Refusal> moveToTrash(const fs::path& item, std::optional<fs::path>* where) {
    if (where) where->reset();
    std::error_code error;
    const auto original = fs::absolute(item, error).lexically_normal();
    struct ::stat itemStat {};
    if (error || ::lstat(original.c_str(), &itemStat) != 0) return Refusal{"cannot find " + item.string()};

    const auto trash = trashFor(original);
    if (!trash) return Refusal{"no Trash folder can be used for " + original.string(), true};
    const auto files = *trash / "files", info = *trash / "info";
    const auto record = trashInfo(recordedPath(*trash, original));
    const std::string stem = original.stem().string(), extension = original.extension().string();
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const std::string name =
            attempt == 1 ? original.filename().string() : stem + "." + std::to_string(attempt) + extension;
        const auto infoFile = info / (name + ".trashinfo");
        // The record claims the name: whoever creates it first owns the name.
        UniqueFd fd(::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno == EEXIST) continue;
            return Refusal{"cannot write " + infoFile.string() + ": " + std::strerror(errno)};
        }
        const bool written = writeAll(fd.get(), record) && fd.close() == 0;
        if (!written) {
            ::unlink(infoFile.c_str());
            return Refusal{"cannot write " + infoFile.string()};
        }
        const auto target = files / name;
        if (::renameat2(AT_FDCWD, original.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            if (where) *where = target;
            return std::nullopt;
        }
        const int failure = errno;
        ::unlink(infoFile.c_str());
        if (failure != EEXIST)
            return Refusal{"cannot move " + original.string() + " to the Trash: " + std::strerror(failure)};
    }
    return Refusal{"no free name in the Trash for " + original.string()};
}

}  // namespace tovra::Trash
