// DocumentCheckModel.cpp - the link check's runs and what they show.
#include "checks/DocumentCheckModel.hpp"

#include "notes/CountFormat.hpp"
#include "shell/Localization.hpp"
#include "web/PageKind.hpp"

namespace tovra {

// Runs the link check in two asynchronous steps: a snapshot of the documents is captured, then a
// page job checks the selected ones and returns a report. Each run gets a number, and a callback
// whose number is no longer run_ drops its result, so a late answer can't overwrite a newer run.
// Results and failures both end in finish(), which clears the busy state before telling the
// listeners. Rows are built on demand from the stored report.
DocumentCheckModel::DocumentCheckModel(std::shared_ptr<JobHost> host, bool folder, DocumentCheckSnapshot::Options options)
    : folder(folder), host_(std::move(host)), options_(std::move(options)),
      summary_(Localization::title("Checking…")) {}

void DocumentCheckModel::recheck() {
    // Comes before the document test so that an old run stops even when the editor is gone.
    job_.cancel();
    if (!host_->document()) return;
    // If run 1 is still out when a second call makes run_ 2, its callbacks compare 1 with 2 and
    // show nothing.
    const auto run = ++run_;
    busy_ = true;
    report_.reset();
    empty_.clear();
    summary_ = Localization::title("Checking…");
    notify();

    GCancellable* cancellable = job_.start();
    // job_ drops its own reference on cancel or restart while the callbacks still use the pointer.
    // This extra one is released once: in the capture callback when the run ends there, otherwise
    // in the check's callback.
    g_object_ref(cancellable);
    // Copied because `folder` may change while the run is out.
    const bool folderScope = folder;
    const auto weak = weak_from_this();
    DocumentCheckSnapshot::capture(
        host_, cancellable,
        [weak, run, cancellable, folderScope](TovraCore::AsyncResult<DocumentCheckSnapshot> captured) {
            const auto self = weak.lock();
            if (!self || run != self->run_ || !captured.ok()) {
                // Only a real failure of the current run is shown; a superseded or cancelled one
                // ends silently.
                if (self && run == self->run_ && !CheckRuns::cancelled(captured.error(), cancellable))
                    self->fail(run, captured.error());
                g_object_unref(cancellable);
                return;
            }
            // Shared with the inner callback, which reads the input after this one has returned.
            auto snapshot = std::make_shared<DocumentCheckSnapshot>(std::move(captured).get());
            std::vector<std::string> selected;
            if (folderScope)
                for (const auto& document : snapshot->input.documents) selected.push_back(document.path);
            else
                selected.push_back(snapshot->input.current);
            snapshot->call<DocumentCheckReport>(
                PageKind::documentCheck, selected, self->host_, folderScope, nlohmann::json::object(), cancellable,
                [weak, run, cancellable, snapshot, folderScope](TovraCore::AsyncResult<DocumentCheckReport> result) {
                    const auto self = weak.lock();
                    // Tested again, as the model may have gone or started anew since the capture.
                    const bool current = self && run == self->run_;
                    if (current && !result.ok() && !CheckRuns::cancelled(result.error(), cancellable))
                        self->fail(run, result.error());
                    // A report that arrives despite a cancel is not shown.
                    if (current && result.ok() && !g_cancellable_is_cancelled(cancellable)) {
                        const auto& input = snapshot->input;
                        // row() shortens paths against this root, so it is stored together with
                        // the report it belongs to.
                        self->root_ = input.root;
                        const auto& shownPath = folderScope ? input.root : input.current;
                        self->location_ = CheckRuns::abbreviated(shownPath);
                        self->locationTooltip_ = shownPath;
                        self->report_ = std::move(result).get();
                        const auto count = self->report_->issues.size();
                        const auto counted = count > 0 ? Localization::formatCount("%lld issue", "%lld issues", std::int64_t(count))
                                                       : Localization::title("No issues");
                        // The count first: the issues text goes in as it is.
                        auto summary = Localization::formatCount("%@ · %lld document checked",
                                                                 "%@ · %lld documents checked", self->report_->checked);
                        // Three issues in twelve documents read "3 issues · 12 documents checked".
                        // A translation without "%@" is left as it is.
                        if (const auto at = summary.find("%@"); at != std::string::npos) summary.replace(at, 2, counted);
                        self->summary_ = std::move(summary);
                        self->empty_ = count == 0 ? Localization::title("No issues found in local links and images.")
                                                  : std::string();
                        self->finish(run);
                    }
                    g_object_unref(cancellable);
                });
        },
        options_);
}

// The error's text takes the place of the "no issues" message, and without a report rows() is 0.
void DocumentCheckModel::fail(std::int64_t run, const std::exception_ptr& error) {
    summary_ = Localization::title("The check could not be completed.");
    report_.reset();
    empty_ = CheckRuns::describe(error);
    finish(run);
}

// busy_ falls first because `changed` listeners read it; `shown` comes last, when they have
// already updated.
void DocumentCheckModel::finish(std::int64_t) {
    busy_ = false;
    notify();
    if (shown) shown();
}

std::optional<DocumentCheckModel::Row> DocumentCheckModel::row(unsigned index) const {
    const auto found = issue(index);
    if (!found) return std::nullopt;
    Row row;
    row.title = found->title();
    row.target = CheckRuns::displayPath(found->target, root_);
    row.file = CheckRuns::displayPath(found->file, root_);
    if (found->line >= 1) row.line = CheckRuns::withNumber(Localization::title("Line %lld"), found->line);
    return row;
}

// Returns a copy, which stays valid when a new run resets the report.
std::optional<DocumentCheckIssue> DocumentCheckModel::issue(unsigned index) const {
    if (!report_ || index >= report_->issues.size()) return std::nullopt;
    return report_->issues[index];
}

}  // namespace tovra
