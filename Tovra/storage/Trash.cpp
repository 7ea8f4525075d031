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

#include "platform/CHandle.hpp"
#include "platform/UniqueFd.hpp"
#include "platform/WriteAll.hpp"
#include "storage/DataFolder.hpp"

namespace fs = std::filesystem;

namespace tovra::Trash {

namespace {

// Gives up after this many taken names instead of looping for ever.
constexpr int kMaxNameAttempts = 10000;

std::string trashInfo(const fs::path& original) {
    CHandle<char, g_free> escaped(g_uri_escape_string(original.c_str(), "/", TRUE));
    char date[32] = "";
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    if (::localtime_r(&now, &local)) std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string("[Trash Info]\nPath=") + escaped.get() + "\nDeletionDate=" + date + "\n";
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
