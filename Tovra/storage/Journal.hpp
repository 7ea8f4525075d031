// Journal.hpp - the crash journal as a document sees it, and the reading of its entry files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace TovraCore {
class RopeMirror;
}

namespace tovra {

/// The content of one journal file: unsaved text and the file it belongs to. An untitled
/// document's entry has neither path nor base.
struct JournalEntry {
    std::optional<std::string> path;      // the document's file, symbolic links resolved; any bytes
    std::optional<std::string> base;      // lower-case hex SHA-256 of that file as last read or saved
    std::string text;                     // the whole unsaved text
    std::optional<std::string> encoding;  // an encoding label, when the reader should not guess
    bool operator==(const JournalEntry&) const = default;
};

/// Reads one entry; nothing for text that is not a JSON object with a string `text` and either
/// both `path` and `base` as strings or neither. A path that is not UTF-8 comes from its raw
/// bytes in `pathBytes`. Other keys are ignored, as is an `encoding` that is not a string.
std::optional<JournalEntry> parseJournalEntry(std::string_view json);
/// The entry as compact JSON; a path that is not UTF-8 is written repaired, with its raw bytes
/// in `pathBytes`.
std::string journalEntryJSON(const JournalEntry& entry);
/// Bytes as lower-case hexadecimal, two digits each.
std::string journalHex(std::span<const std::uint8_t> bytes);
/// The path a journal records for `file`: absolute, symbolic links resolved, no "." or "..".
std::string journalPath(const std::filesystem::path& file);

/// The journal's services that a document calls. Main thread.
class Journal {
public:
    struct Taken {
        std::filesystem::path file;  // the journal file
        JournalEntry entry;
    };

    virtual ~Journal() = default;
    /// The entry for `path` when its base is the hex of `fileSha`; an entry is handed out once
    /// per process.
    virtual std::optional<Taken> take(const std::string& path, std::span<const std::uint8_t> fileSha) = 0;
    /// A fresh journal file name for a document that has none yet.
    virtual std::filesystem::path newEntryFile() = 0;
    /// Queues writing the snapshot's text as the entry in `to`; returns at once. Path and base
    /// are absent for an untitled document.
    virtual void write(const std::optional<std::string>& path, const std::optional<std::string>& base,
                       std::shared_ptr<TovraCore::RopeMirror> snapshot, std::optional<std::string> encoding,
                       const std::filesystem::path& to) = 0;
    /// Queues removing a journal file.
    virtual void remove(const std::filesystem::path& file) = 0;
    /// Returns once everything queued so far is on disk.
    virtual void drain() = 0;
};

/// The entry files of one journal folder, and the ones taken by documents of this process.
///
/// Entries are only trusted from a folder owned by this user that no one else can write, and
/// from regular files (not links) owned by this user and writable by no one else: anyone who
/// could plant an entry could otherwise put text into the user's document.
class JournalFolderReader {
public:
    explicit JournalFolderReader(std::filesystem::path dir);

    const std::filesystem::path& dir() const noexcept { return dir_; }
    /// Every readable entry with its file, in listing order; empty when the folder is missing or
    /// not trusted. Files that are not entries are skipped and left alone.
    std::vector<Journal::Taken> entries() const;
    /// The first entry for `path` not yet taken, when its base is the hex of `fileSha`; later
    /// entries for the same path are not tried.
    std::optional<Journal::Taken> take(const std::string& path, std::span<const std::uint8_t> fileSha);
    bool adopted(const std::filesystem::path& file) const { return adopted_.contains(file); }
    /// Marks an entry file as owned by a document of this process.
    void adopt(const std::filesystem::path& file) { adopted_.insert(file); }

private:
    std::filesystem::path dir_;
    std::set<std::filesystem::path> adopted_;
};

}  // namespace tovra
