// FileOps+Move.cpp - moves and renames that never replace anything: RENAME_NOREPLACE, a
// letter-case rename only where both names are one item, and across file systems an exclusive
// copy then the removal of the original.
#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/CHandle.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"
#include "folders/CopyItem.hpp"
#include "folders/FileOps.hpp"
#include "folders/FileOpsError.hpp"
#include "folders/OffMain.hpp"
#include "folders/Paths.hpp"
#include "folders/WikiRename.hpp"
#include "storage/Trash.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

std::string lowered(const fs::path& path) {
    const auto text = validUtf8(path.string());
    const CHandle<char, g_free> lower(g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size())));
    return lower.get();
}

FileOpsError moveFailed(const fs::path& item, std::string_view reason) {
    return FileOpsError::failed(Localization::format("“%@” couldn’t be moved.", {displayBaseName(item)}), item, reason);
}

}  // namespace

fs::path FileOps::move(const fs::path& item, const fs::path& destination, const std::string& actionName,
                       bool undoable, const std::optional<fs::path>& root) {
    const auto from = standardized(item), to = standardized(destination);
    if (from == to) return item;
    idleGate();
    place(from, to);
    relocateDocuments(from, to);

    const auto base = root ? standardized(*root) : from.parent_path();
    struct ::stat st {};
    const bool directory = ::lstat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // The root of the links follows the move when it was the item or lay inside it.
    const auto nextRoot = WikiRename::relocated(base, {{from, to, base, directory, false}});
    if (undoable) {
        registerUndo(actionName, [this, from, to, actionName, nextRoot] { move(to, from, actionName, true, nextRoot); });
        // Every move is told, the put-back of a trashed item by undo included: the service
        // itself leaves moves into the Trash alone.
        links_.update(from, to, base, false);
    }
    return destination;
}

void FileOps::place(const fs::path& from, const fs::path& to) {
    struct ::stat target {};
    if (::lstat(to.c_str(), &target) == 0) {
        struct ::stat source {};
        // Only a change of letter case of one item goes on: on a folder that ignores case both
        // names are that item; where they are two items, the other one stays.
        if (lowered(from) != lowered(to) || ::lstat(from.c_str(), &source) != 0 || source.st_dev != target.st_dev ||
            source.st_ino != target.st_ino)
            throw FileOpsError::exists(to);
        if (::rename(from.c_str(), to.c_str()) != 0) throw moveFailed(from, g_strerror(errno));
        return;
    }
    if (const auto failure = Trash::recordArrival(to, from)) throw moveFailed(from, *failure);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        const int error = errno;
        if (error != EXDEV) {
            Trash::forgetRecord(to);
            if (error == EEXIST) throw FileOpsError::exists(to);
            throw moveFailed(from, g_strerror(error));
        }
        std::error_code copyFailure, removeFailure;
        offMain(mainQueue_.context(), [&] {
            copyFailure = copyItem(from, to);
            if (!copyFailure) fs::remove_all(from, removeFailure);
        });
        if (copyFailure) {
            Trash::forgetRecord(to);
            if (copyFailure.value() == EEXIST) throw FileOpsError::exists(to);
            throw moveFailed(from, copyFailure.message());
        }
        // The copy is whole; only the original could not go.
        if (removeFailure) throw moveFailed(from, removeFailure.message());
    }
    Trash::forgetRecord(from);
}

}  // namespace tovra
