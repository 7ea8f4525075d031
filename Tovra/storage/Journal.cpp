// Journal.cpp - the entry format and the trusted reading of a journal folder.
#include "storage/Journal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "platform/FolderWalk.hpp"
#include "platform/ReadFile.hpp"
#include "storage/PathJson.hpp"

namespace tovra {

namespace {

// Trusted: ours, and writable by no one else.
bool trusted(const struct ::stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0; }

std::optional<std::string> readTrustedFile(int dirFd, const char* name) {
    return readFile(name, {.noFollow = true, .ownerOnly = true, .dirFd = dirFd});
}

}  // namespace

std::optional<JournalEntry> parseJournalEntry(std::string_view json) {
    // With exceptions turned off, malformed text yields a discarded value, which is not an object,
    // so the check below covers bad JSON as well.
    const auto value = nlohmann::json::parse(json, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    auto string = [&](const char* key) -> const std::string* {
        const auto it = value.find(key);
        return it != value.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const auto path = getPath(value, "path");
    const auto *base = string("base"), *text = string("text");
    if (!text) return std::nullopt;
    JournalEntry entry{std::nullopt, std::nullopt, *text, std::nullopt};
    if (path && base) {
        entry.path = *path;
        entry.base = *base;
    } else {
        // Half a file reference, or one of the wrong type, is no entry; null stands for absent.
        auto present = [&](const char* key) {
            const auto it = value.find(key);
            return it != value.end() && !it->is_null();
        };
        if (present("path") || present("base")) return std::nullopt;
    }
    if (const auto* encoding = string("encoding")) entry.encoding = *encoding;
    return entry;
}

std::string journalEntryJSON(const JournalEntry& entry) {
    nlohmann::json value{{"text", entry.text}};
    if (entry.path) putPath(value, "path", *entry.path);
    if (entry.base) value["base"] = *entry.base;
    if (entry.encoding) value["encoding"] = *entry.encoding;
    return value.dump();
}

std::string journalHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const auto byte : bytes) {
        // High half first: the byte 0xaf gives "a" and then "f".
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0xf]);
    }
    return hex;
}

std::string journalPath(const std::filesystem::path& file) {
    std::error_code error;
    // Also works for a file that does not exist yet: links are resolved in the part of the path
    // that exists, and the rest is appended and normalised.
    auto resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(file, error), error);
    // Links stay unresolved here; the path is only tidied as text.
    if (error) resolved = std::filesystem::absolute(file, error).lexically_normal();
    return resolved.string();
}

JournalFolderReader::JournalFolderReader(std::filesystem::path dir) : dir_(std::move(dir)) {}

std::vector<Journal::Taken> JournalFolderReader::entries() const {
    std::vector<Journal::Taken> found;
    UniqueFd dirFd(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd) return found;
    struct ::stat st {};
    // Checks the opened descriptor rather than the path, so the folder examined is the very one
    // listed below, even if the path is switched in between.
    if (::fstat(dirFd.get(), &st) != 0 || !trusted(st)) return found;
    FolderStream listing(std::move(dirFd));
    if (!listing) return found;
    while (const dirent* item = listing.next()) {
        const std::filesystem::path name(item->d_name);
        // A name that is only a dot and a word has no extension by the standard's rule, so ".json"
        // is skipped here.
        if (name.extension() != ".json") continue;
        const auto bytes = readTrustedFile(listing.fd(), item->d_name);
        if (!bytes) continue;
        if (auto entry = parseJournalEntry(*bytes)) found.push_back({dir_ / name, std::move(*entry)});
    }
    return found;
}

// Reads the folder afresh on each call and passes over entries for other paths and those already
// adopted. An untitled entry has no path and so equals no argument.
std::optional<Journal::Taken> JournalFolderReader::take(const std::string& path, std::span<const std::uint8_t> fileSha) {
    for (auto& candidate : entries()) {
        if (candidate.entry.path != path || adopted_.contains(candidate.file)) continue;
        // The text was based on other contents of the file than the ones the caller has now. The
        // entry is neither adopted nor deleted, so a later call with the matching digest can still
        // take it.
        if (candidate.entry.base != journalHex(fileSha)) return std::nullopt;
        // Recorded before the candidate is moved from, since the move would empty its file name.
        adopted_.insert(candidate.file);
        return std::move(candidate);
    }
    return std::nullopt;
}

}  // namespace tovra
