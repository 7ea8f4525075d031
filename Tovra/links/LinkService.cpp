// LinkService.cpp
#include "links/LinkService.hpp"

#include <sys/stat.h>

#include "folders/FileOpsError.hpp"
#include "folders/Paths.hpp"
#include "folders/UndoManager.hpp"
#include "links/LinkLimits.hpp"
#include "platform/Scheduler.hpp"
#include "storage/Trash.hpp"

namespace fs = std::filesystem;

namespace tovra {

void LinkService::Hold::release() {
    auto* service = std::exchange(service_, nullptr);
    if (service && !alive_.expired()) service->finish();
}

LinkService::LinkService(Scheduler& scheduler) : scheduler_(scheduler) {}

bool LinkService::busy() const {
    return updating_ || !queued_.empty() || !restored_.empty() || !linkWork_.empty();
}

void LinkService::whenIdle(std::function<void()> work) {
    if (!busy()) {
        work();
        return;
    }
    waiters_.push_back(std::move(work));
}

bool LinkService::replaying() const { return undo_ && (undo_->isUndoing() || undo_->isRedoing()); }

bool LinkService::undoBusy() const { return undo_ && (undo_->groupingLevel() > 0 || replaying()); }

void LinkService::update(const fs::path& from, const fs::path& to, const fs::path& root, bool restoring) {
    const auto old = standardized(from), next = standardized(to);
    if (old == next) return;
    const bool fromTrash = Trash::contains(old), toTrash = Trash::contains(next);
    if (fromTrash && !toTrash) {
        // Put back from the Trash: only an undo or redo brings back what links may still name.
        if (!replaying()) return;
        restored_.emplace_back(next, queued_.size());
        if (queued_.empty()) scheduleBegin({});
        return;
    }
    // Links to trashed files are left as they are.
    if (toTrash) return;
    struct ::stat st {};
    const bool directory = ::lstat(next.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const bool wasEmpty = queued_.empty();
    queued_.push_back({old, next, standardized(root), directory, restoring || replaying()});
    // Later moves join the batch this start takes, or the finish of the running work starts theirs.
    if (wasEmpty && !updating_) scheduleBegin({});
}

LinkService::Hold LinkService::hold() {
    requireIdle();
    updating_ = true;
    return Hold(*this);
}

void LinkService::addLinkWork(LinkWork work) {
    linkWork_.push_back(std::move(work));
    if (!updating_) beginLinkWork();
}

void LinkService::scheduleBegin(Clock::Duration delay) {
    scheduler_.after(delay, [this, alive = alive_.watch()] {
        if (!alive.expired()) begin();
    });
}

LinkService::Done LinkService::doneFor(Hold hold) {
    auto shared = std::make_shared<Hold>(std::move(hold));
    return [shared] { shared->release(); };
}

void LinkService::begin() {
    if (updating_) return;
    if (undoBusy()) {
        scheduleBegin(kLinkBatchRetry);
        return;
    }
    if (queued_.empty()) {
        restored_.clear();
        finish();
        return;
    }
    // A file brought back stays as it is, at the place the moves queued after it gave it.
    std::vector<fs::path> excluded;
    for (const auto& [file, index] : restored_)
        excluded.push_back(relocated(file, std::vector<Move>(queued_.begin() + static_cast<long>(index), queued_.end())));
    restored_.clear();
    auto moves = std::exchange(queued_, {});
    updating_ = true;
    auto done = doneFor(Hold(*this));
    if (!batchRun_) {
        done();
        return;
    }
    // As a task of its own, so that whoever recorded the last move is done first.
    scheduler_.after({}, [run = batchRun_, moves = std::move(moves), excluded = std::move(excluded),
                          done = std::move(done)]() mutable { run(std::move(moves), std::move(excluded), std::move(done)); });
}

void LinkService::beginLinkWork() {
    updating_ = true;
    auto work = std::move(linkWork_.front());
    linkWork_.pop_front();
    scheduler_.after({}, [work = std::move(work), done = doneFor(Hold(*this))]() mutable { work(std::move(done)); });
}

void LinkService::finish() {
    updating_ = false;
    // Link work goes before moves queued meanwhile.
    if (!linkWork_.empty()) {
        beginLinkWork();
        return;
    }
    if (!queued_.empty() || !restored_.empty()) {
        begin();
        return;
    }
    auto waiters = std::exchange(waiters_, {});
    for (auto& waiter : waiters) waiter();
}

}  // namespace tovra
