// PortableCopyModel.cpp - the portable copy's plans and its write.
#include "checks/PortableCopyModel.hpp"

#include <algorithm>
#include <thread>

#include "doctools/CheckFailure.hpp"
#include "platform/MainQueue.hpp"
#include "shell/Localization.hpp"
#include "web/PageKind.hpp"

namespace tovra {

namespace {

bool tolerated(const DocumentCheckIssue& issue) {
    return issue.code == "obsidianSyntax" || issue.code == "partialInventory" || issue.code == "undefinedReference";
}

/// The plan's JSON with its keys sorted: two plans agree when these are equal.
std::string canonical(const PortableCopyPlan& plan) {
    return nlohmann::json::parse(encodeRecord(plan).dump()).dump();
}

}  // namespace

PortableCopyModel::PortableCopyModel(std::shared_ptr<JobHost> host, Writer writer, DocumentCheckSnapshot::Options options)
    : host_(std::move(host)), writer_(std::move(writer)), options_(std::move(options)),
      summary_(Localization::title("Checking…")) {}

std::string PortableCopyModel::displayPath(const std::string& path) const {
    return CheckRuns::displayPath(path, snapshot_ ? snapshot_->input.root : std::string());
}

std::vector<std::string> PortableCopyModel::linkedLeftOut() const {
    std::vector<std::string> out;
    if (!plan_ || !snapshot_) return out;
    for (const auto& issue : plan_->issues)
        if (issue.code == "notIncluded" && snapshot_->documents.contains(issue.target) &&
            std::find(out.begin(), out.end(), issue.target) == out.end())
            out.push_back(issue.target);
    return out;
}

std::vector<std::string> PortableCopyModel::documentRows() const {
    std::vector<std::string> rows;
    if (!snapshot_) return rows;
    for (const auto& document : snapshot_->input.documents) rows.push_back(displayPath(document.path));
    return rows;
}

std::vector<PortableCopyModel::ContentRow> PortableCopyModel::contentRows() const {
    std::vector<ContentRow> rows;
    if (!plan_ || !snapshot_) return rows;
    for (const auto& issue : plan_->issues)
        rows.push_back({displayPath(issue.file), displayPath(issue.target), "exclamationmark.triangle", issue.title(), issue});
    for (const auto& entry : plan_->entries)
        rows.push_back({entry.path, "", entry.text ? "doc.text" : "paperclip",
                        Localization::title(entry.text ? "Document" : "Resource"), std::nullopt});
    return rows;
}

std::string PortableCopyModel::suggestedName(bool zip) const {
    const std::string current = snapshot_ ? snapshot_->input.current : std::string();
    return std::filesystem::path(current).stem().string() + Localization::title(" Copy") + (zip ? ".zip" : "");
}

std::filesystem::path PortableCopyModel::destinationFolder() const {
    if (!snapshot_ || snapshot_->input.root.empty()) return {};
    return std::filesystem::path(snapshot_->input.root).parent_path();
}

void PortableCopyModel::setBusy(bool busy) {
    busy_ = busy;
    notify();
}

void PortableCopyModel::failed(const std::exception_ptr& error) {
    plan_.reset();
    summary_ = CheckRuns::describe(error);
}

void PortableCopyModel::recheck() {
    GCancellable* cancellable = job_.start();
    const auto revision = ++revision_;
    if (!host_->document()) return;
    summary_ = Localization::title("Checking…");
    setBusy(true);
    g_object_ref(cancellable);
    const auto weak = weak_from_this();
    DocumentCheckSnapshot::capture(
        host_, cancellable,
        [weak, revision, cancellable](TovraCore::AsyncResult<DocumentCheckSnapshot> captured) {
            const auto self = weak.lock();
            const auto release = [cancellable] { g_object_unref(cancellable); };
            if (!self || CheckRuns::cancelled(captured.error(), cancellable) || revision != self->revision_)
                return release();
            if (!captured.ok()) {
                self->failed(captured.error());
                self->setBusy(false);
                if (self->shown) self->shown();
                return release();
            }
            auto snapshot = std::make_shared<DocumentCheckSnapshot>(std::move(captured).get());
            std::set<std::string> kept;
            for (const auto& document : snapshot->input.documents)
                if (self->selected_.contains(document.path)) kept.insert(document.path);
            if (kept.empty()) kept.insert(snapshot->input.current);
            self->selected_ = std::move(kept);
            self->location_ = CheckRuns::abbreviated(snapshot->input.root);
            self->locationTooltip_ = snapshot->input.root;
            self->snapshot_ = std::move(snapshot);
            self->notify();
            self->updatePlan(revision, cancellable, [weak, revision, release](bool) {
                const auto self = weak.lock();
                if (self && revision == self->revision_) self->setBusy(false);
                release();
            });
        },
        options_);
}

void PortableCopyModel::updatePlan(std::int64_t revision, GCancellable* cancellable, std::function<void(bool)> next) {
    const auto snapshot = snapshot_;
    const auto weak = weak_from_this();
    snapshot->call<PortableCopyPlan>(
        PageKind::documentCopyPlan, sortedSelected(), host_, false, nlohmann::json::object(), cancellable,
        [weak, revision, cancellable, next = std::move(next)](TovraCore::AsyncResult<PortableCopyPlan> result) {
            const auto self = weak.lock();
            if (!self || CheckRuns::cancelled(result.error(), cancellable)) return next(false);
            if (revision != self->revision_) return next(false);
            if (!result.ok()) {
                self->failed(result.error());
                self->notify();
                if (self->shown) self->shown();
                return next(false);
            }
            self->showPlan(std::move(result).get());
            next(true);
        });
}

void PortableCopyModel::showPlan(PortableCopyPlan plan) {
    plan_ = std::move(plan);
    const auto blocking = std::count_if(plan_->issues.begin(), plan_->issues.end(),
                                        [](const DocumentCheckIssue& issue) { return !tolerated(issue); });
    const auto files = plan_->entries.size();
    if (blocking > 0)
        summary_ = Localization::formatCount("Resolve %lld issue before creating a copy.", "Resolve %lld issues before creating a copy.", blocking);
    else if (files > 0 && !plan_->issues.empty())
        summary_ = Localization::formatCount("%lld file", "%lld files", std::int64_t(files)) + " · " +
                   Localization::formatCount("%lld warning", "%lld warnings", std::int64_t(plan_->issues.size()));
    else if (files > 0)
        summary_ = Localization::formatCount("%lld file ready to copy", "%lld files ready to copy", std::int64_t(files));
    else
        summary_ = Localization::title("Select a document to include.");
    notify();
    if (shown) shown();
}

void PortableCopyModel::toggle(unsigned row, bool on) {
    if (!snapshot_ || busy_ || row >= snapshot_->input.documents.size()) return;
    const auto& path = snapshot_->input.documents[row].path;
    if (on)
        selected_.insert(path);
    else
        selected_.erase(path);
    replan(false);
}

void PortableCopyModel::selectLinked() {
    if (!snapshot_ || !plan_ || busy_) return;
    replan(true);
}

void PortableCopyModel::replan(bool expandLinked) {
    GCancellable* cancellable = job_.start();
    const auto revision = ++revision_;
    if (!snapshot_ || !host_->document()) return;
    setBusy(true);
    g_object_ref(cancellable);
    // One pass: plan, add what the plan left out, and plan again while that added something.
    auto pass = std::make_shared<std::function<void()>>();
    const auto weak = weak_from_this();
    *pass = [weak, revision, cancellable, expandLinked, pass] {
        const auto self = weak.lock();
        if (!self) {
            *pass = nullptr;
            return g_object_unref(cancellable);
        }
        const auto before = self->selected_;
        self->updatePlan(revision, cancellable, [weak, revision, cancellable, expandLinked, pass, before](bool goOn) {
            const auto self = weak.lock();
            bool again = false;
            if (self && goOn && expandLinked) {
                for (const auto& target : self->linkedLeftOut()) self->selected_.insert(target);
                again = self->selected_ != before && !g_cancellable_is_cancelled(cancellable);
            }
            if (again) return (*pass)();
            if (self && revision == self->revision_) self->setBusy(false);
            *pass = nullptr;
            g_object_unref(cancellable);
        });
    };
    (*pass)();
}

void PortableCopyModel::create(const std::filesystem::path& destination, bool zip) {
    if (busy_ || !snapshot_ || !plan_ || plan_->blocked()) return;
    GCancellable* cancellable = job_.start();
    setBusy(true);
    g_object_ref(cancellable);
    const auto weak = weak_from_this();
    const auto end = [weak, cancellable](const std::exception_ptr& error) {
        const auto self = weak.lock();
        if (self && !CheckRuns::cancelled(error, cancellable)) {
            self->failed(error);
            self->setBusy(false);
            if (self->shown) self->shown();
        }
        g_object_unref(cancellable);
    };
    if (!host_->document()) return end(std::make_exception_ptr(CheckFailure(CheckFailure::Case::invalidOutput)));
    DocumentCheckSnapshot::capture(
        host_, cancellable,
        [weak, cancellable, destination, zip, end](TovraCore::AsyncResult<DocumentCheckSnapshot> captured) {
            const auto self = weak.lock();
            if (!self) return end(nullptr);
            if (!captured.ok()) return end(captured.error());
            auto fresh = std::make_shared<const DocumentCheckSnapshot>(std::move(captured).get());
            fresh->call<PortableCopyPlan>(
                PageKind::documentCopyPlan, self->sortedSelected(), self->host_, false, nlohmann::json::object(), cancellable,
                [weak, cancellable, fresh, destination, zip, end](TovraCore::AsyncResult<PortableCopyPlan> result) {
                    const auto self = weak.lock();
                    if (!self) return end(nullptr);
                    if (!result.ok()) return end(result.error());
                    auto plan = std::move(result).get();
                    const bool agree = self->plan_ && self->snapshot_ && canonical(*self->plan_) == canonical(plan) &&
                                       self->snapshot_->input.root == fresh->input.root;
                    if (!agree) {
                        self->snapshot_ = fresh;
                        self->plan_ = std::move(plan);
                        self->summary_ = Localization::title("Documents changed. Review the copy and try again.");
                        self->setBusy(false);
                        if (self->shown) self->shown();
                        g_object_unref(cancellable);
                        return;
                    }
                    self->summary_ = Localization::title("Creating copy…");
                    self->notify();
                    self->write(fresh, std::move(plan), destination, zip, cancellable);
                });
        },
        options_);
}

void PortableCopyModel::write(std::shared_ptr<const DocumentCheckSnapshot> snapshot, PortableCopyPlan plan,
                              std::filesystem::path destination, bool zip, GCancellable* cancellable) {
    const auto weak = weak_from_this();
    const MainQueue& queue = host_->mainQueue();
    // The cancellable's hold passes to the worker and comes back with its result.
    std::thread([writer = writer_, snapshot, plan = std::move(plan), destination, zip, cancellable, weak, &queue] {
        std::exception_ptr error;
        try {
            writer(plan, *snapshot, destination, zip, cancellable);
        } catch (...) {
            error = std::current_exception();
        }
        queue.post([weak, error, cancellable, destination] {
            const auto self = weak.lock();
            const bool cancelled = g_cancellable_is_cancelled(cancellable) ||
                                   (error && CheckRuns::cancelled(error, cancellable));
            if (self && !cancelled) {
                if (error) {
                    self->failed(error);
                } else {
                    self->summary_ = Localization::format("Copy created: %@", {destination.filename().string()});
                    if (self->reveal) self->reveal(destination);
                }
                self->setBusy(false);
                if (self->shown) self->shown();
            }
            g_object_unref(cancellable);
        });
    }).detach();
}

}  // namespace tovra
