// PlanSheet.hpp - what the Rename Heading and Extract Section sheets share, without widgets: one
// snapshot of the note folder, a plan asked of the page anew as the field changes (150 ms after
// the last keystroke), requests ordered by a counter so a late reply never replaces a newer one,
// and the apply that reads the documents again and, when they changed, checks the plan against a
// fresh one before the link service lets it run.
#pragma once

#include <gio/gio.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doctools/CheckFailure.hpp"
#include "doctools/DocumentCheckSnapshot.hpp"
#include "doctools/JobHost.hpp"
#include "links/HeadingEdits.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "shell/Localization.hpp"

namespace tovra {

class LinkService;

/// What a sheet reaches of the editor and the application.
struct PlanSheetPorts {
    /// The editor window; a host without a document stands for an editor that is gone.
    std::shared_ptr<JobHost> host;
    Scheduler& scheduler;
    LinkService& service;
    /// Captures a snapshot of the editor's folder (DocumentCheckSnapshot::capture).
    std::function<void(GCancellable*, DocumentCheckSnapshot::Done)> capture;
    /// Carries out a confirmed plan (HeadingEdits::applyAcrossDocuments through the editor).
    std::function<void(std::vector<HeadingRenamePlan::Document>, DocumentCheckSnapshot, std::optional<CreatedFile>,
                       std::string undone, HeadingEdits::Applied)>
        apply;
};

/// One table cell: its main line, the smaller line below, an optional symbol.
struct SheetCell {
    enum class Cut { start, middle, end };
    std::string text;
    std::string detail;
    std::optional<std::string> symbol;
    Cut cut = Cut::middle;
    bool operator==(const SheetCell&) const = default;
};

struct SheetRow {
    SheetCell document;
    SheetCell current;
    SheetCell next;
    bool operator==(const SheetRow&) const = default;
};

/// A GCancellable held by every closure that may still test it.
using SheetCancel = std::shared_ptr<GCancellable>;

namespace PlanSheets {

inline constexpr std::chrono::milliseconds kReplanDelay{150};

/// `text` without white space and line breaks at either end.
std::string trimmed(const std::string& text);
/// Whether `error` ends a task silently: a cancellation, or any failure once `cancel` was cancelled.
bool cancelled(const std::exception_ptr& error, const SheetCancel& cancel);
/// The user's description of `error`.
std::string describe(const std::exception_ptr& error);
/// `path` below `root` without the root and its "/", else in full with the home folder as "~".
std::string displayPath(const std::string& path, const std::string& root);
/// The entries of `skipped` that are not left out by the folder's ignore rules.
std::vector<DocumentCheckInput::Skipped> reported(const std::vector<DocumentCheckInput::Skipped>& skipped);
/// " · " and "%lld documents not checked" for `count` > 0; empty otherwise.
std::string notChecked(std::size_t count);
/// "%lld links in %lld documents" for `links` over `documents`.
std::string linkCount(std::size_t links, std::size_t documents);
/// The rows of documents left out of the snapshot.
SheetRow skippedRow(const DocumentCheckInput::Skipped& skipped, const std::string& root);
/// The plan's JSON with sorted keys: two plans are the same plan when these bytes are equal.
template <class Plan> std::string sortedJson(const Plan& plan) {
    return nlohmann::json::parse(encodeRecord(plan).dump()).dump();
}

}  // namespace PlanSheets

/// What a sheet's window reads and calls, whatever its plan.
class SheetModel {
public:
    virtual ~SheetModel() = default;

    /// The view refreshes from the state.
    std::function<void()> changed;
    /// The sheet ended: the view closes and the editor's slot is cleared. Runs once.
    std::function<void()> ended;
    /// The field takes the keyboard again after an apply.
    std::function<void()> focusField;

    virtual void start() = 0;
    virtual void textChanged(std::string text) = 0;
    virtual void cancel() = 0;
    virtual void commit() = 0;
    virtual const std::string& text() const = 0;
    virtual const std::string& summary() const = 0;
    virtual bool busy() const = 0;
    virtual bool applying() const = 0;
    virtual bool isFinished() const = 0;
    /// Whether Rename or Extract may be pressed.
    virtual bool actionEnabled() const = 0;
    virtual unsigned rowCount() const = 0;
    virtual std::optional<SheetRow> row(unsigned position) const = 0;
    /// Changes whenever the rows may have: the view rebuilds its table only then, since a
    /// table of a few hundred links takes longer to rebuild than the rest of a refresh.
    virtual std::uint64_t rowsRevision() const = 0;
};

/// The flow of a sheet over a plan of type Plan. Main thread only; every task holds the sheet
/// weakly, and at most one runs (`task`): a new replan or apply cancels the one before.
template <class Plan> class PlanSheet : public SheetModel, public std::enable_shared_from_this<PlanSheet<Plan>> {
public:
    virtual ~PlanSheet() { cancelTask(); }
    PlanSheet(const PlanSheet&) = delete;
    PlanSheet& operator=(const PlanSheet&) = delete;

    /// Captures the snapshot, then asks for the first plan.
    void start() override {
        busy_ = true;
        notify();
        if (!editorAlive()) return;
        const auto cancel = newTask();
        std::weak_ptr<PlanSheet> weak = this->shared_from_this();
        ports_.capture(cancel.get(), [weak, cancel](TovraCore::AsyncResult<DocumentCheckSnapshot> result) {
            const auto self = weak.lock();
            if (!self) return;
            if (!result.ok()) {
                if (!PlanSheets::cancelled(result.error(), cancel)) self->failed(result.error());
                return;
            }
            self->take(std::move(result).get());
            self->replan(std::chrono::milliseconds(0));
        });
    }

    /// The field now reads `text`: a new plan 150 ms after the last change.
    void textChanged(std::string text) override {
        text_ = std::move(text);
        replan(PlanSheets::kReplanDelay);
    }

    /// Cancel and Escape: the running task stops and the sheet ends.
    void cancel() override {
        cancelTask();
        finish();
    }

    /// Ends the sheet once.
    void finish() {
        if (finished_) return;
        finished_ = true;
        if (auto end = std::exchange(ended, nullptr)) end();
    }

    /// Stops the running task, if any.
    void cancelTask() {
        timer_.cancel();
        if (task_) g_cancellable_cancel(task_.get());
        task_.reset();
    }

    /// Rename or Extract: checks the plan against a fresh one and carries it out.
    void commit() override {
        cancelTask();
        ++revision_;
        applyPlan();
    }

    const std::string& text() const noexcept override { return text_; }
    const std::string& summary() const noexcept override { return summary_; }
    bool busy() const noexcept override { return busy_; }
    /// Cancel, the field (and Choose…) are disabled while a plan is applied.
    bool applying() const noexcept override { return applying_; }
    bool isFinished() const noexcept override { return finished_; }
    std::int64_t revision() const noexcept { return revision_; }
    const std::optional<Plan>& plan() const noexcept { return plan_; }
    const std::optional<DocumentCheckSnapshot>& snapshot() const noexcept { return snapshot_; }
    const std::vector<DocumentCheckInput::Skipped>& skipped() const noexcept { return skipped_; }
    std::uint64_t rowsRevision() const noexcept override { return rowsRevision_; }

protected:
    PlanSheet(PlanSheetPorts ports, std::string text) : ports_(std::move(ports)), text_(std::move(text)) {}

    /// The job's name and its own part of the request.
    virtual ToPageKind job() const = 0;
    virtual nlohmann::json extra(const DocumentCheckSnapshot& snapshot) const = 0;
    /// The summary of a plan on display.
    virtual std::string message(const Plan& plan) const = 0;
    /// Whether a plan may be applied at all (the first check of an apply).
    virtual bool applicable(const Plan& plan) const = 0;
    /// Carries out `plan` over `snapshot` inside the link service's hold; `done` gets the
    /// failure, or null.
    virtual void carryOut(const Plan& plan, const DocumentCheckSnapshot& snapshot,
                          std::function<void(std::exception_ptr)> done) = 0;

    bool editorAlive() const { return ports_.host && ports_.host->document() != nullptr; }

    void take(DocumentCheckSnapshot snapshot) {
        skipped_ = PlanSheets::reported(snapshot.input.skipped);
        snapshot_ = std::move(snapshot);
        ++rowsRevision_;
    }

    void replan(std::chrono::milliseconds delay) {
        if (!snapshot_) return;
        const auto cancel = newTask();
        const auto revision = ++revision_;
        busy_ = true;
        notify();
        std::weak_ptr<PlanSheet> weak = this->shared_from_this();
        auto ask = [weak, cancel, revision, snapshot = *snapshot_] {
            const auto self = weak.lock();
            if (!self) return;
            self->requestPlan(snapshot, cancel, [weak, cancel, revision](std::exception_ptr error, std::optional<Plan> plan,
                                                                         std::shared_ptr<const Asked> asked) {
                const auto self = weak.lock();
                if (!self || self->revision_ != revision) return;
                if (error) {
                    if (!PlanSheets::cancelled(error, cancel)) self->failed(error);
                    return;
                }
                self->show(std::move(*plan), std::move(asked));
            });
        };
        if (delay.count() == 0)
            ask();
        else
            timer_ = ScopedTimer(ports_.scheduler.after(delay, std::move(ask)));
    }

    /// What a plan was asked with besides the job: the page answers the same plan to the same
    /// request, whose job identifier is the only part that never repeats.
    struct Asked {
        DocumentCheckInput input;
        nlohmann::json extra;
    };

    /// `done` also gets what was asked.
    void requestPlan(const DocumentCheckSnapshot& snapshot, const SheetCancel& cancel,
                     std::function<void(std::exception_ptr, std::optional<Plan>, std::shared_ptr<const Asked>)> done) {
        if (!editorAlive()) {
            ports_.host->mainQueue().post([done] {
                done(std::make_exception_ptr(CheckFailure(CheckFailure::Case::editorChanged)), std::nullopt, nullptr);
            });
            return;
        }
        auto asked = std::make_shared<const Asked>(Asked{snapshot.input, extra(snapshot)});
        snapshot.template call<Plan>(job(), {}, ports_.host, false, asked->extra, cancel.get(),
                                     [done, asked](TovraCore::AsyncResult<Plan> result) {
                                         if (!result.ok()) return done(result.error(), std::nullopt, nullptr);
                                         done(nullptr, std::move(result).get(), asked);
                                     });
    }

    void show(Plan plan, std::shared_ptr<const Asked> asked) {
        asked_ = std::move(asked);
        plan_ = std::move(plan);
        ++rowsRevision_;
        busy_ = false;
        summary_ = message(*plan_);
        notify();
    }

    void failed(const std::exception_ptr& error) {
        plan_.reset();
        asked_.reset();
        ++rowsRevision_;
        busy_ = false;
        summary_ = PlanSheets::describe(error);
        notify();
    }

    void notify() {
        if (changed) changed();
    }

    PlanSheetPorts ports_;

private:
    SheetCancel newTask() {
        cancelTask();
        task_ = SheetCancel(g_cancellable_new(), g_object_unref);
        return task_;
    }

    void applyPlan() {
        if (!editorAlive() || !plan_ || !applicable(*plan_)) return;
        busy_ = true;
        applying_ = true;
        notify();
        const auto cancel = newTask();
        const auto shown = std::make_shared<const Plan>(*plan_);
        const auto asked = asked_;
        std::weak_ptr<PlanSheet> weak = this->shared_from_this();
        // Every exit gives the controls back; failures show their description.
        auto over = [weak](std::exception_ptr error) {
            const auto self = weak.lock();
            if (!self) return;
            self->applying_ = false;
            if (error) {
                self->busy_ = false;
                self->summary_ = PlanSheets::describe(error);
            }
            self->notify();
            if (self->focusField && !self->finished_) self->focusField();
        };
        // The moments of the steps, for the log line of a finished apply.
        auto steps = std::make_shared<std::array<gint64, 3>>(std::array<gint64, 3>{g_get_monotonic_time(), 0, 0});
        auto carry = [weak, over, steps](const Plan& plan, const DocumentCheckSnapshot& fresh) {
            const auto self = weak.lock();
            if (!self) return;
            (*steps)[2] = g_get_monotonic_time();
            self->carryOut(plan, fresh, [weak, over, steps](std::exception_ptr failure) {
                const auto ms = [](gint64 from, gint64 to) { return static_cast<double>(to - from) / 1000.0; };
                g_debug("%s", nlohmann::json{{"event", "planApplied"},
                                             {"ok", !failure},
                                             {"snapshotMs", ms((*steps)[0], (*steps)[1])},
                                             {"planMs", ms((*steps)[1], (*steps)[2])},
                                             {"applyMs", ms((*steps)[2], g_get_monotonic_time())}}
                                  .dump()
                                  .c_str());
                if (const auto self = weak.lock(); self && !failure) self->finish();
                over(failure);
            });
        };
        ports_.capture(cancel.get(), [weak, cancel, shown, asked, over, steps, carry](TovraCore::AsyncResult<DocumentCheckSnapshot> result) {
            const auto self = weak.lock();
            if (!self) return;
            if (!result.ok()) return over(result.error());
            (*steps)[1] = g_get_monotonic_time();
            auto fresh = std::make_shared<DocumentCheckSnapshot>(std::move(result).get());
            // The documents and the request are those of the plan on display: the page would
            // answer that plan again, so it is not asked.
            if (asked && asked->input == fresh->input && asked->extra == self->extra(*fresh)) return carry(*shown, *fresh);
            self->requestPlan(*fresh, cancel, [weak, fresh, shown, over, carry](std::exception_ptr error, std::optional<Plan> plan,
                                                                                 std::shared_ptr<const Asked> asked) {
                const auto self = weak.lock();
                if (!self) return;
                if (error) return over(error);
                if (PlanSheets::sortedJson(*plan) != PlanSheets::sortedJson(*shown)) {
                    self->take(*fresh);
                    self->show(std::move(*plan), std::move(asked));
                    self->summary_ = Localization::title("Documents changed. Review the changes and try again.");
                    return over(nullptr);
                }
                carry(*plan, *fresh);
            });
        });
    }

    std::string text_;
    std::string summary_ = Localization::title("Checking…");
    bool busy_ = true;
    bool applying_ = false;
    bool finished_ = false;
    std::int64_t revision_ = 0;
    std::uint64_t rowsRevision_ = 0;
    std::optional<Plan> plan_;
    /// What the plan on display was asked with.
    std::shared_ptr<const Asked> asked_;
    std::optional<DocumentCheckSnapshot> snapshot_;
    std::vector<DocumentCheckInput::Skipped> skipped_;
    SheetCancel task_;
    ScopedTimer timer_;
};

}  // namespace tovra
