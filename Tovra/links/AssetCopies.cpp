// AssetCopies.cpp
#include "links/AssetCopies.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "assets/AssetStore.hpp"
#include "links/LinkError.hpp"
#include "platform/ReadFile.hpp"
#include "storage/NoteFiles.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Only the last extension is replaced: Notes/Trip.md gives Notes/Trip.assets, and a.b.md gives
// a.b.assets.
fs::path assetsFolderOf(const fs::path& note) {
    auto folder = note;
    folder.replace_extension("assets");
    return folder;
}

/// lstat of `path`; nothing when nothing is there; throws when it cannot be told.
std::optional<struct ::stat> statOf(const fs::path& path) {
    struct ::stat st {};
    if (::lstat(path.c_str(), &st) == 0) return st;
    // ENOTDIR means that a parent in the path is a plain file, so nothing can stand at the path
    // either.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw LinkError::failed(path, std::error_code(errno, std::generic_category()).message());
}

std::optional<std::string> bytesOf(const fs::path& file) {
    const auto bytes = readFileBytes(file);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// The added slash keeps Trip.assets2/a.png from counting as below Trip.assets.
bool below(const std::string& path, const fs::path& folder) { return path.starts_with(folder.string() + "/"); }

/// Refuses a symbolic link anywhere from `top` down to `folder`: a copy must not land elsewhere.
void refuseLinks(const fs::path& top, const fs::path& folder) {
    auto at = top;
    const auto check = [](const fs::path& path) {
        if (const auto st = statOf(path); st && S_ISLNK(st->st_mode)) throw LinkError::noPermission(path);
    };
    check(at);
    // Parts that do not exist yet pass, as statOf returns nothing for them. When folder equals top
    // the only part is ".", which is already checked.
    for (const auto& part : folder.lexically_relative(top)) {
        if (part == ".") continue;
        at /= part;
        check(at);
    }
}

void copyFolder(const fs::path& old, const fs::path& place, const fs::path& from, const fs::path& to,
                const AssetHistory& history, AssetCopies& result) {
    // History is keyed by old and new note path. The forward entry is this same move made earlier;
    // the backward entry is its reverse, so moving a note back can find the files its images were
    // first copied from.
    const auto forward = history.find({old.string(), place.string()});
    const auto backward = history.find({place.string(), old.string()});
    std::error_code failure;
    fs::recursive_directory_iterator items(from, failure);
    if (failure) return;
    for (; items != fs::recursive_directory_iterator(); items.increment(failure)) {
        if (failure) throw LinkError::failed(from, failure.message());
        const auto& item = items->path();
        if (item.filename().string().starts_with('.')) {
            // Skipping the entry alone would still let the iterator descend, so a hidden folder is
            // closed off with everything in it.
            if (items->is_directory(failure)) items.disable_recursion_pending();
            continue;
        }
        const auto st = statOf(item);
        // statOf does not follow links, so a symbolic link to an image is passed over like a
        // folder entry.
        if (!st || !S_ISREG(st->st_mode)) continue;
        // Subfolders are kept: Trip.assets/sub/a.png goes to "sub" below the new folder.
        auto folder = (to / item.parent_path().lexically_relative(from)).lexically_normal();
        if (folder.filename().empty()) folder = folder.parent_path();  // "Journey.assets/" at the top
        const auto bytes = bytesOf(item);
        if (!bytes) throw LinkError::failed(item, std::error_code(errno, std::generic_category()).message());

        std::optional<std::string> candidate;
        if (forward != history.end())
            if (const auto hit = forward->second.find(item.string()); hit != forward->second.end()) candidate = hit->second;
        // Here the wanted file is the value, not the key: if Trip.assets/a.png was once copied to
        // T.assets/a.png, the latter now leads back to the former.
        if (backward != history.end())
            for (const auto& [earlier, stoodFor] : backward->second)
                if (stoodFor == item.string()) {
                    candidate = earlier;
                    break;
                }
        std::string standsFor;
        // An earlier file is reused only if it still lies in the target folder with the same
        // bytes. One that cannot be read compares unequal, and a new copy is written.
        if (candidate && below(*candidate, to) && bytesOf(*candidate) == bytes) {
            standsFor = *candidate;
        } else {
            refuseLinks(to, folder);
            const auto stored = AssetStore::write(*bytes, item.filename().string(), folder);
            if (!stored.ok()) throw LinkError::failed(stored.error->path.empty() ? folder : stored.error->path,
                                                      stored.error->message);
            // The store settles the final name, so the result records the path it returns.
            standsFor = stored.file.string();
        }
        result[place.string()][item.string()] = standsFor;
    }
}

}  // namespace

AssetCopies copyAssets(const std::vector<WikiRename::Move>& moves, const AssetHistory& history) {
    // A folder move carries the images folder along, while renaming a note leaves it behind.
    // `from` therefore follows the folder moves alone and `place` follows all moves. The moves
    // must already be done on disk, since `from` is looked up at its new location.
    std::vector<WikiRename::Move> folderMoves;
    for (const auto& move : moves)
        if (move.directory) folderMoves.push_back(move);
    AssetCopies result;
    for (const auto& move : moves) {
        if (move.directory || !isNoteName(move.old.filename().string())) continue;
        const auto place = WikiRename::relocated(move.old, moves);
        const auto from = WikiRename::relocated(assetsFolderOf(move.old), folderMoves);
        const auto to = assetsFolderOf(place);
        // Equal when the note only travelled with its folder or changed nothing but its extension.
        if (from == to) continue;
        const auto there = statOf(from);
        if (!there || S_ISLNK(there->st_mode)) continue;
        // A link in place of the source is skipped, but one in place of the target stops the whole
        // call, because writing would follow it.
        if (const auto target = statOf(to); target && S_ISLNK(target->st_mode)) throw LinkError::noPermission(to);
        copyFolder(move.old, place, from, to, history, result);
    }
    return result;
}

}  // namespace tovra
