// Trash.cpp - files/ and info/ of the home Trash; an exclusive ".trashinfo" claims each name.
#include "storage/Trash.hpp"

#include <fcntl.h>
#include <gio/gio.h>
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
    CHandle<char, g_free> escaped(g_uri_escape_string(original.c_str(), "/", TRUE));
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

// The path a record names for an item of `trash` that came from `original`.
fs::path recordedPath(const fs::path& trash, const fs::path& original) {
    if (trash == normalHomeTrash()) return original;
    // A volume's Trash names items relative to the volume's top folder where it can.
    const fs::path top = isUserTrashName(trash.filename()) ? trash.parent_path() : trash.parent_path().parent_path();
    if (within(original, top)) return original.lexically_relative(top);
    return original;
}

fs::path recordOf(const fs::path& trash, const fs::path& item) {
    return trash / "info" / (item.filename().string() + ".trashinfo");
}

std::optional<std::string> gioTrash(const fs::path& item) {
    CHandle<GFile, g_object_unref> file(g_file_new_for_path(item.c_str()));
    GError* error = nullptr;
    if (g_file_trash(file.get(), nullptr, &error)) return std::nullopt;
    std::string why = error->message;
    g_error_free(error);
    return why;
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

std::optional<std::string> moveToTrash(const fs::path& item, std::optional<fs::path>* where) {
    if (where) where->reset();
    std::error_code error;
    const auto original = fs::absolute(item, error).lexically_normal();
    struct ::stat itemStat {};
    if (error || ::lstat(original.c_str(), &itemStat) != 0) return "cannot find " + item.string();

    const auto trash = homeTrash();
    const auto files = trash / "files", info = trash / "info";
    if (!makePrivateDir(trash) || !makePrivateDir(files) || !makePrivateDir(info))
        return "cannot use the Trash folder " + trash.string();
    struct ::stat trashStat {};
    if (::stat(files.c_str(), &trashStat) != 0) return "cannot use the Trash folder " + trash.string();
    if (trashStat.st_dev != itemStat.st_dev) return gioTrash(original);

    const auto record = trashInfo(original);
    const std::string stem = original.stem().string(), extension = original.extension().string();
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const std::string name =
            attempt == 1 ? original.filename().string() : stem + "." + std::to_string(attempt) + extension;
        const auto infoFile = info / (name + ".trashinfo");
        // The record claims the name: whoever creates it first owns the name.
        UniqueFd fd(::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            if (errno == EEXIST) continue;
            return "cannot write " + infoFile.string() + ": " + std::strerror(errno);
        }
        const bool written = writeAll(fd.get(), record) && fd.close() == 0;
        if (!written) {
            ::unlink(infoFile.c_str());
            return "cannot write " + infoFile.string();
        }
        const auto target = files / name;
        if (::renameat2(AT_FDCWD, original.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            if (where) *where = target;
            return std::nullopt;
        }
        const int failure = errno;
        ::unlink(infoFile.c_str());
        if (failure != EEXIST) return "cannot move " + original.string() + " to the Trash: " + std::strerror(failure);
    }
    return "no free name in the Trash for " + original.string();
}

}  // namespace tovra::Trash
