// VersionStore.cpp - one folder per file: an index of versions and one content file each.
#include "storage/VersionStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/ReadFile.hpp"
#include "storage/AtomicFile.hpp"
#include "storage/DataFolder.hpp"
#include "storage/Journal.hpp"
#include "storage/PathJson.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tovra {

namespace {

// Keeps one numbered content file per version beside an index that lists them oldest first, in a
// folder named after a digest of the file's path. add writes the content, then the index, then
// deletes what the index no longer lists, so that a listed version has its content on disk at each
// step. list turns the index into versions, and read fetches one by its id and checks it against
// the digest the caller holds. All three take the same mutex, because add reads, changes and
// rewrites the index in separate steps.
constexpr const char* kIndexName = "index.json";

// The whole file, when it is a regular file of ours that no one else can write (links are not
// followed: the store's folders are ours alone).
std::optional<std::string> readPrivate(const fs::path& file) { return readFile(file, {.noFollow = true, .ownerOnly = true}); }

// Takes exactly two lower-case digits per byte, high half first: "ba" becomes 11 << 4 | 10 = 186.
// Another length or character gives nothing, which makes readIndex skip the entry.
std::optional<FileVersion::Digest> digestFromHex(std::string_view hex) {
    FileVersion::Digest digest{};
    if (hex.size() != digest.size() * 2) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = nibble(hex[2 * i]), low = nibble(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return digest;
}

// The versions of one folder's index, oldest first; entries that do not parse are dropped.
std::vector<StoredVersion> readIndex(const fs::path& folder) {
    std::vector<StoredVersion> versions;
    const auto text = readPrivate(folder / kIndexName);
    if (!text) return versions;
    // With exceptions turned off, malformed text gives a discarded value, which is not an object,
    // so a damaged index reads as no versions.
    const auto index = json::parse(*text, nullptr, false);
    if (!index.is_object() || !index.contains("versions") || !index["versions"].is_array()) return versions;
    for (const auto& item : index["versions"]) {
        if (!item.is_object()) continue;
        const auto id = item.value("id", std::string());
        const auto sha = digestFromHex(item.value("sha", std::string()));
        // The id is joined to the folder as a file name, so one such as "../x" must not get
        // through.
        if (id.empty() || id.find('/') != std::string::npos || id[0] == '.' || !sha) continue;
        if (!item.contains("date") || !item["date"].is_number_integer()) continue;
        if (!item.contains("size") || !item["size"].is_number_integer()) continue;
        versions.push_back({id, FileTime(std::chrono::nanoseconds(item["date"].get<std::int64_t>())),
                            item["size"].get<std::int64_t>(), *sha});
    }
    return versions;
}

bool writePrivate(const fs::path& file, std::string_view bytes) {
    AtomicFile::Options options;
    options.modeIfNew = 0600;
    options.followLinks = false;
    return !AtomicFile::write(file, bytes, options);
}

}  // namespace

fs::path VersionStore::defaultRoot() { return appDataDir() / "Versions"; }

// At least one version is kept: with a limit of 0, add would delete the content it had just
// written and still return it.
VersionStore::VersionStore(fs::path root, std::size_t keep) : root_(std::move(root)), keep_(std::max<std::size_t>(keep, 1)) {}

// Hashing gives a name of fixed length without slashes. add, list and read must derive it the same
// way, or versions already stored would no longer be found.
fs::path VersionStore::folderOf(const fs::path& file) const {
    const auto path = journalPath(file);
    const auto digest = FileVersion::sha256({reinterpret_cast<const std::uint8_t*>(path.data()), path.size()});
    return root_ / journalHex(digest);
}

std::optional<StoredVersion> VersionStore::add(const fs::path& file, std::span<const std::uint8_t> bytes, FileTime date) {
    std::lock_guard lock(mutex_);
    const auto folder = folderOf(file);
    if (!makePrivateDir(root_) || !makePrivateDir(folder)) return std::nullopt;

    auto versions = readIndex(folder);
    const auto sha = FileVersion::sha256(bytes);
    // Only the newest version is compared, so contents A, B, A are kept as three. On a match the
    // stored version keeps its own date, and the one passed in is not used.
    if (!versions.empty() && versions.back().sha == sha && versions.back().size == static_cast<std::int64_t>(bytes.size()))
        return versions.back();

    // One above the highest number listed, not the count: with ids 2 to 33 in the index the next
    // is 34. Ids that are not plain numbers are passed over.
    std::uint64_t next = 1;
    for (const auto& version : versions) {
        std::uint64_t number = 0;
        const auto* end = version.id.data() + version.id.size();
        if (std::from_chars(version.id.data(), end, number).ptr == end) next = std::max(next, number + 1);
    }
    StoredVersion added{std::to_string(next), date, static_cast<std::int64_t>(bytes.size()), sha};
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Content comes before the index: if the run ends between the two, the file is merely
    // unlisted, and the next add picks the same number and writes over it.
    if (!writePrivate(folder / added.id, content)) return std::nullopt;
    versions.push_back(added);

    std::vector<StoredVersion> dropped;
    // The oldest are at the front: 33 versions with a limit of 32 drop the first one.
    if (versions.size() > keep_) {
        const auto excess = static_cast<std::ptrdiff_t>(versions.size() - keep_);
        dropped.assign(versions.begin(), versions.begin() + excess);
        versions.erase(versions.begin(), versions.begin() + excess);
    }
    json list = json::array();
    for (const auto& version : versions) {
        list.push_back({{"id", version.id},
                        {"date", std::chrono::duration_cast<std::chrono::nanoseconds>(version.date.time_since_epoch()).count()},
                        {"size", version.size},
                        {"sha", journalHex(version.sha)}});
    }
    json index{{"versions", std::move(list)}};
    putPath(index, "path", journalPath(file));
    if (!writePrivate(folder / kIndexName, index.dump(2) + "\n")) {
        ::unlink((folder / added.id).c_str());
        return std::nullopt;
    }
    // Only once the index no longer names them.
    for (const auto& version : dropped) ::unlink((folder / version.id).c_str());
    return added;
}

std::vector<StoredVersion> VersionStore::list(const fs::path& file) const {
    std::lock_guard lock(mutex_);
    const auto folder = folderOf(file);
    if (!ownedAndPrivate(root_) || !ownedAndPrivate(folder)) return {};
    auto versions = readIndex(folder);
    std::reverse(versions.begin(), versions.end());
    return versions;
}

std::optional<std::vector<std::uint8_t>> VersionStore::read(const fs::path& file, const StoredVersion& version) const {
    std::lock_guard lock(mutex_);
    const auto folder = folderOf(file);
    if (!ownedAndPrivate(root_) || !ownedAndPrivate(folder)) return std::nullopt;
    if (version.id.empty() || version.id.find('/') != std::string::npos || version.id[0] == '.') return std::nullopt;
    const auto text = readPrivate(folder / version.id);
    if (!text) return std::nullopt;
    std::vector<std::uint8_t> bytes(text->begin(), text->end());
    // The digest comes from the version passed in, so read does not need the index.
    if (FileVersion::sha256(bytes) != version.sha) return std::nullopt;
    return bytes;
}

}  // namespace tovra
