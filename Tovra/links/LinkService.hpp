// LinkService.hpp - the link-rewriting service: records moves and renames, runs them as
// batches once the file action around them has finished, and runs every other piece of
// cross-document link work one at a time, holding file actions off meanwhile.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "folders/WikiRename.hpp"
#include "platform/AliveToken.hpp"
#include "platform/Clock.hpp"

namespace tovra {

class LinkJournal;
class Scheduler;
class UndoManager;

/// A moved note: its path before the move and where the whole batch left it.
struct AssetMoveKey {
    std::string old;
    std::string next;
    auto operator<=>(const AssetMoveKey&) const = default;
};

/// Per moved note, which file stands for each of its old asset files after the move.
using AssetHistory = std::map<AssetMoveKey, std::map<std::string, std::string>>;

/// One per process, owned by the application's file services. Main thread only.
class LinkService final : public WikiRename {
public:
    /// Ends one piece of link work; calling it again, or dropping its last copy, does nothing more.
    using Done = std::function<void()>;
    /// A piece of link work: runs on the main thread and calls `done` when it is over.
    using LinkWork = std::function<void(Done done)>;
    /// Rewrites the links of one batch of moves, leaving the files at `excluded` alone, and
    /// calls `done` when it is over, with or without success (showing a failure is its own part).
    using BatchRun = std::function<void(std::vector<Move> moves, std::vector<std::filesystem::path> excluded, Done done)>;

    /// The running piece of work, from the moment it marked the service updating: the next
    /// piece starts, or the waiters run, when it is released or destroyed. Only the work that
    /// marked the service holds one, so a refused start can never end someone else's work.
    class Hold {
    public:
        Hold(Hold&& other) noexcept : service_(std::exchange(other.service_, nullptr)), alive_(other.alive_) {}
        Hold& operator=(Hold&&) = delete;
        Hold(const Hold&) = delete;
        ~Hold() { release(); }
        void release();

    private:
        friend class LinkService;
        explicit Hold(LinkService& service) : service_(&service), alive_(service.alive_.watch()) {}
        LinkService* service_;
        AliveToken::Watch alive_;
    };

    /// `scheduler` runs the deferred starts on the main thread.
    explicit LinkService(Scheduler& scheduler);
    LinkService(const LinkService&) = delete;
    LinkService& operator=(const LinkService&) = delete;

    /// The file actions' undo manager: a batch waits while it groups, undoes or redoes, and a
    /// move recorded by its undo or redo restores an earlier state. Set once, before any move.
    void setUndo(const UndoManager& undo) { undo_ = &undo; }
    /// What rewrites a batch; without one (no page can parse a document) a batch is dropped.
    void setBatchRun(BatchRun run) { batchRun_ = std::move(run); }

    bool busy() const override;
    void whenIdle(std::function<void()> work) override;
    void update(const std::filesystem::path& from, const std::filesystem::path& to,
                const std::filesystem::path& root, bool restoring) override;

    /// Marks the service updating for work the caller runs itself (a plan applied from a
    /// sheet); throws FileOpsError::linksBusy, and marks nothing, while busy.
    [[nodiscard]] Hold hold();
    /// Queues link work (the undo of a heading rename); it runs at once when nothing runs, else
    /// before any moves queued meanwhile.
    void addLinkWork(LinkWork work);

    // What the service holds, for the flows built on it and for tests.
    bool updating() const noexcept { return updating_; }
    const std::vector<Move>& queued() const noexcept { return queued_; }
    /// Files an undo or redo brought back from the Trash, with the number of moves queued then.
    const std::vector<std::pair<std::filesystem::path, std::size_t>>& restored() const noexcept { return restored_; }
    /// Per batch key, the journals of earlier batches, newest last.
    std::map<std::string, std::vector<std::shared_ptr<LinkJournal>>>& linkHistory() noexcept { return linkHistory_; }
    AssetHistory& assetHistory() noexcept { return assetHistory_; }
    /// The windows whose edit notice is pending, by their link ports' numbers.
    const std::shared_ptr<std::set<std::uint64_t>>& editedNotes() const noexcept { return editedNotes_; }

private:
    void scheduleBegin(Clock::Duration delay);
    void begin();
    void beginLinkWork();
    void finish();
    bool undoBusy() const;
    bool replaying() const;
    /// `done` for the work that `hold` stands for: the first call, or the last copy dropped, releases.
    static Done doneFor(Hold hold);

    Scheduler& scheduler_;
    const UndoManager* undo_ = nullptr;
    BatchRun batchRun_;
    bool updating_ = false;
    std::vector<Move> queued_;
    std::vector<std::pair<std::filesystem::path, std::size_t>> restored_;
    std::deque<LinkWork> linkWork_;
    std::vector<std::function<void()>> waiters_;
    std::map<std::string, std::vector<std::shared_ptr<LinkJournal>>> linkHistory_;
    AssetHistory assetHistory_;
    std::shared_ptr<std::set<std::uint64_t>> editedNotes_ = std::make_shared<std::set<std::uint64_t>>();
    AliveToken alive_;
};

}  // namespace tovra
