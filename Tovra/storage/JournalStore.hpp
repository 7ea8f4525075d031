// JournalStore.hpp - the crash journal on disk: one JSON file per document with unsaved text,
// written on one serial queue.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/UniqueFd.hpp"
#include "storage/Journal.hpp"

namespace tovra {

class SerialQueue;


/// The journal folder and its files. The folder is made with mode 0700 and each entry with mode
/// 0600; entries are read only from a folder owned by this user that no one else can write, and
/// only from files of this user. A lock file in the folder marks the process whose entries they
/// are: a second running instance writes entries of its own but neither takes nor recovers any,
/// so it never removes the first one's live entries. Main thread, except where said.
class JournalStore final : public Journal {
public:
    /// The journal folder: `configured` (the user default "TovraJournalDir") when it is a
    /// non-empty path, else "tovra/Journal" under $XDG_DATA_HOME (~/.local/share when unset).
    static std::filesystem::path defaultDir(const std::optional<std::string>& configured);

    /// A journal in `dir`; makes the folder when missing and takes its lock when it can.
    explicit JournalStore(std::filesystem::path dir);
    /// Drains the queue, then releases the lock.
    ~JournalStore() override;
    JournalStore(const JournalStore&) = delete;
    JournalStore& operator=(const JournalStore&) = delete;

    const std::filesystem::path& dir() const noexcept { return reader_.dir(); }
    /// True when this process holds the folder's lock, so the entries there are its own.
    bool ownsEntries();

    // What documents call.
    std::optional<Taken> take(const std::string& path, std::span<const std::uint8_t> fileSha) override;
    std::filesystem::path newEntryFile() override;
    void write(const std::optional<std::string>& path, const std::optional<std::string>& base,
               std::shared_ptr<TovraCore::RopeMirror> snapshot, std::optional<std::string> encoding,
               const std::filesystem::path& to) override;
    void remove(const std::filesystem::path& file) override;
    void drain() override;

    /// Returns once every write and removal queued so far is on disk; for quit. Any thread but
    /// the journal's own.
    void drainSync();
    /// Every readable entry of the folder, after draining; empty when the folder is not trusted.
    std::vector<Taken> entries();

    /// Whether a document of this process owns the entry file.
    bool adopted(const std::filesystem::path& file) const;
    /// Marks an entry file as owned by a document of this process.
    void adopt(const std::filesystem::path& file);

private:
    bool lock();

    JournalFolderReader reader_;
    std::unique_ptr<SerialQueue> queue_;
    UniqueFd lockFd_;
    bool locked_ = false;
};

}  // namespace tovra
