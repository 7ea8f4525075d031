// Bookmark.cpp
#include "folders/Bookmark.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <deque>
#include <utility>

#include <nlohmann/json.hpp>

#include "storage/PathJson.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tovra::Bookmark {

namespace {

// What makes two paths the same item. The inode number alone can be reused after a deletion, so
// the birth time is compared as well. The bookmark stores these four values beside the path, and
// resolve compares them with what it finds on disk.
struct Identity {
    std::uint64_t device = 0, inode = 0;
    std::int64_t birthSeconds = 0;
    std::uint32_t birthNanoseconds = 0;
    bool operator==(const Identity&) const = default;
};

// With `follow` a link yields the identity of its target, as make and the first check in resolve
// want. The search passes false, so a link to the item is not mistaken for the item itself.
std::optional<Identity> identityOf(const fs::path& path, bool follow) {
    struct ::statx st {};
    const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_INO | STATX_BTIME, &st) != 0) return std::nullopt;
    Identity id{makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino};
    // Some file systems report no birth time. It then stays 0 in the bookmark and in later
    // lookups, and device and inode decide alone.
    if (st.stx_mask & STATX_BTIME) id = {id.device, id.inode, st.stx_btime.tv_sec, st.stx_btime.tv_nsec};
    return id;
}

// Breadth first, so that a rename in place is found before anything deeper is read.
std::optional<fs::path> search(const fs::path& folder, const Identity& wanted, int depth, std::size_t entries) {
    // The number is the level of the entries inside that folder: with a depth of 1 only direct
    // entries are looked at, with 2 those of its subfolders too.
    std::deque<std::pair<fs::path, int>> pending{{folder, 1}};
    std::size_t seen = 0;
    while (!pending.empty()) {
        auto [dir, level] = std::move(pending.front());
        pending.pop_front();
        std::error_code error;
        // A folder that cannot be read ends only its own loop; the search goes on with the next
        // one pending.
        for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
            // The count runs across all folders, so with a limit of 100 the 101st entry ends the
            // whole search.
            if (++seen > entries) return std::nullopt;
            const auto id = identityOf(it->path(), false);
            if (id && *id == wanted) return it->path();
            std::error_code typeError;
            // Linked folders are not entered, which keeps the search below its starting folder and
            // out of cycles.
            if (level < depth && it->is_directory(typeError) && !it->is_symlink(typeError))
                pending.emplace_back(it->path(), level + 1);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> make(const fs::path& path) {
    const auto id = identityOf(path, true);
    if (!id) return std::nullopt;
    json record = json::object();
    putPath(record, "path", path.string());
    record["device"] = id->device;
    record["inode"] = id->inode;
    record["birthSeconds"] = id->birthSeconds;
    record["birthNanoseconds"] = id->birthNanoseconds;
    return record.dump();
}

std::optional<fs::path> resolve(std::string_view bookmark, int depth, std::size_t entries) {
    // Parsing without exceptions yields a discarded value for broken text, which is not an object
    // and so ends here.
    const auto record = json::parse(bookmark, nullptr, false);
    if (!record.is_object()) return std::nullopt;
    const auto path = getPath(record, "path");
    const auto number = [&](const char* key) { return record.contains(key) && record[key].is_number_integer(); };
    // All types are checked before any value is read, because get throws on a mismatch.
    if (!path || path->empty() || !number("device") || !number("inode") || !number("birthSeconds") ||
        !number("birthNanoseconds"))
        return std::nullopt;
    const Identity wanted{record["device"].get<std::uint64_t>(), record["inode"].get<std::uint64_t>(),
                          record["birthSeconds"].get<std::int64_t>(), record["birthNanoseconds"].get<std::uint32_t>()};
    const fs::path old(*path);
    if (const auto here = identityOf(old, true); here && *here == wanted) return old;
    if (old.has_parent_path())
        if (auto found = search(old.parent_path(), wanted, depth, entries)) return found;
    // Reached when the item was not found by identity. lstat does not follow links, so a link
    // whose target is gone still counts as standing there.
    struct ::stat st {};
    if (::lstat(old.c_str(), &st) == 0) return old;
    return std::nullopt;
}

}  // namespace tovra::Bookmark
