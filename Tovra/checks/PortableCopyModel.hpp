// PortableCopyModel.hpp - what the portable-copy window shows and does, without its widgets:
// the documents to include, the page's copy plan for them, and the write of the copy after a
// last look that nothing changed. Jobs run one at a time; `revision` keeps a late result of an
// overtaken job off the window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "checks/CheckRuns.hpp"
#include "doctools/DocumentCheckRecords.hpp"
#include "doctools/DocumentCheckSnapshot.hpp"

namespace tovra {

/// Main thread only. Jobs hold the model weakly.
class PortableCopyModel : public std::enable_shared_from_this<PortableCopyModel> {
public:
    /// Writes the copy; on a worker thread. Throws as PortableCopy::write.
    using Writer = std::function<void(const PortableCopyPlan&, const DocumentCheckSnapshot&,
                                      const std::filesystem::path& destination, bool zip, GCancellable*)>;

    /// One row of the contents table: an issue, or a file of the copy.
    struct ContentRow {
        std::string file;
        std::string detail;
        std::string symbol;
        std::string status;
        std::optional<DocumentCheckIssue> issue;
    };

    PortableCopyModel(std::shared_ptr<JobHost> host, Writer writer, DocumentCheckSnapshot::Options options = {});

    /// A new snapshot and plan.
    void recheck();
    /// Ticks or unticks the document of row `row` and plans again; ignored while busy.
    void toggle(unsigned row, bool on);
    /// Ticks the linked documents the plan leaves out, pass after pass, until a plan leaves none.
    void selectLinked();
    /// Plans once more, and writes the copy to `destination` when the plan is still the one
    /// shown; a failure is shown and drops the plan.
    void create(const std::filesystem::path& destination, bool zip);
    /// Cancels the running job, a write included; nothing of it shows.
    void cancel() { job_.cancel(); }

    std::function<void()> changed;
    /// After each plan or end of a copy, for the event line of the real program.
    std::function<void()> shown;
    /// Where the finished copy is shown.
    std::function<void(const std::filesystem::path&)> reveal;

    bool busy() const noexcept { return busy_; }
    std::int64_t revision() const noexcept { return revision_; }
    const std::string& summary() const noexcept { return summary_; }
    const std::string& location() const noexcept { return location_; }
    const std::string& locationTooltip() const noexcept { return locationTooltip_; }
    const std::set<std::string>& selected() const noexcept { return selected_; }
    const std::shared_ptr<const DocumentCheckSnapshot>& snapshot() const noexcept { return snapshot_; }
    const std::optional<PortableCopyPlan>& plan() const noexcept { return plan_; }
    bool createEnabled() const { return !busy_ && plan_ && !plan_->blocked(); }
    bool includeLinkedEnabled() const { return !busy_ && !linkedLeftOut().empty(); }

    /// The documents that can be included: their display paths, in the snapshot's order.
    std::vector<std::string> documentRows() const;
    std::vector<ContentRow> contentRows() const;
    /// The suggested name of the copy: the current document's name without its extension,
    /// " Copy", and ".zip" for an archive.
    std::string suggestedName(bool zip) const;
    /// Where the save panel opens: the folder that holds the notes folder, so that a copy
    /// confirmed at once lands beside the notes rather than among them. Empty without a snapshot.
    std::filesystem::path destinationFolder() const;

private:
    void notify() const {
        if (changed) changed();
    }
    void setBusy(bool busy);
    std::string displayPath(const std::string& path) const;
    /// The documents of the snapshot that the plan names as linked and left out.
    std::vector<std::string> linkedLeftOut() const;
    std::vector<std::string> sortedSelected() const { return {selected_.begin(), selected_.end()}; }
    /// Asks for the plan of `selected_` over the stored snapshot and shows it while `revision`
    /// is still the job's; `next` runs after, with whether the job may go on.
    void updatePlan(std::int64_t revision, GCancellable* cancellable, std::function<void(bool)> next);
    void replan(bool expandLinked);
    void showPlan(PortableCopyPlan plan);
    void failed(const std::exception_ptr& error);
    void write(std::shared_ptr<const DocumentCheckSnapshot> snapshot, PortableCopyPlan plan,
               std::filesystem::path destination, bool zip, GCancellable* cancellable);

    std::shared_ptr<JobHost> host_;
    Writer writer_;
    DocumentCheckSnapshot::Options options_;
    RunningJob job_;
    std::int64_t revision_ = 0;
    bool busy_ = false;
    std::string summary_;
    std::string location_;
    std::string locationTooltip_;
    std::set<std::string> selected_;
    std::shared_ptr<const DocumentCheckSnapshot> snapshot_;
    std::optional<PortableCopyPlan> plan_;
};

}  // namespace tovra
