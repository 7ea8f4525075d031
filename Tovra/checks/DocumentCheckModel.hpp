// DocumentCheckModel.hpp - what the link-check window shows and does, without its widgets: runs
// of the "document.check" job over a fresh snapshot, one at a time, and the texts and rows of
// the result.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "checks/CheckRuns.hpp"
#include "doctools/DocumentCheckRecords.hpp"
#include "doctools/DocumentCheckSnapshot.hpp"

namespace tovra {

/// Main thread only. Runs hold the model weakly.
class DocumentCheckModel : public std::enable_shared_from_this<DocumentCheckModel> {
public:
    /// One row of the table, as shown.
    struct Row {
        std::string title;
        std::string target;    // display path
        std::string file;      // display path
        std::string line;      // "Line 3", or empty for a whole-file issue
    };

    DocumentCheckModel(std::shared_ptr<JobHost> host, bool folder, DocumentCheckSnapshot::Options options = {});

    /// Starts a run over the scope set now, replacing a running one; nothing once the editor
    /// is gone. `changed` runs when it starts and when it shows its result.
    void recheck();
    /// Cancels the running run (its page job too); nothing of it shows.
    void cancel() { job_.cancel(); }

    bool folder = false;
    std::function<void()> changed;
    /// After each result or failure, for the event line of the real program.
    std::function<void()> shown;

    bool busy() const noexcept { return busy_; }
    const std::string& summary() const noexcept { return summary_; }
    const std::string& location() const noexcept { return location_; }
    const std::string& locationTooltip() const noexcept { return locationTooltip_; }
    const std::string& empty() const noexcept { return empty_; }
    const std::optional<DocumentCheckReport>& report() const noexcept { return report_; }
    unsigned rows() const noexcept { return report_ ? unsigned(report_->issues.size()) : 0; }
    /// Row `index`; none outside the issues.
    std::optional<Row> row(unsigned index) const;
    /// The issue of row `index`, when a report shows.
    std::optional<DocumentCheckIssue> issue(unsigned index) const;
    /// Whether the editor the checks are for is still there (its locations open only then).
    bool editorAlive() const { return host_ && host_->document(); }

private:
    void notify() const {
        if (changed) changed();
    }
    void finish(std::int64_t run);
    void fail(std::int64_t run, const std::exception_ptr& error);

    std::shared_ptr<JobHost> host_;
    DocumentCheckSnapshot::Options options_;
    RunningJob job_;
    std::int64_t run_ = 0;
    bool busy_ = false;
    std::string summary_;
    std::string location_;
    std::string locationTooltip_;
    std::string empty_;
    std::string root_;
    std::optional<DocumentCheckReport> report_;
};

}  // namespace tovra
