// CheckRuns.hpp - what the two check windows share: one running job that a new one replaces,
// a failure's text, paths shown short, and an editor held weakly.
#pragma once

#include <gio/gio.h>

#include <exception>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "doctools/DocumentCheckRecords.hpp"
#include "doctools/JobHost.hpp"

namespace tovra {

class WindowContext;

/// The cancellable of the job that runs now; a new one, or closing, cancels the one before.
class RunningJob {
public:
    RunningJob() = default;
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;
    ~RunningJob() { cancel(); }

    /// Cancels the job before and returns the new job's cancellable.
    GCancellable* start() {
        cancel();
        current_ = g_cancellable_new();
        return current_;
    }
    void cancel() {
        if (!current_) return;
        g_cancellable_cancel(current_);
        g_clear_object(&current_);
    }

private:
    GCancellable* current_ = nullptr;
};

namespace CheckRuns {

/// `text` with its first "%lld" replaced by `n`.
std::string withNumber(std::string text, std::int64_t n);
/// Whether `error` is a cancellation, which ends a job silently.
bool cancelled(const std::exception_ptr& error, GCancellable* cancellable);
/// The user's description of `error`.
std::string describe(const std::exception_ptr& error);
/// `path` with the home folder shortened to "~".
std::string abbreviated(const std::string& path);
/// `path` below `root` without the root and its "/", else abbreviated.
std::string displayPath(const std::string& path, const std::string& root);

/// Where a check sends its user: the file manager, and a note opened in its window.
struct Places {
    std::function<void(const std::filesystem::path&)> reveal;
    std::function<void(const std::filesystem::path&, std::function<void(WindowContext&)>)> openNote;
};

/// Opens the place of `issue`: a whole-file issue (line below 1) shows the file in the file
/// manager; otherwise the note opens and its page selects the match once it has the note.
void open(const DocumentCheckIssue& issue, const Places& places);

/// A host that reaches the window of `context` only while `life` (the window's document tools)
/// is alive: afterwards it has no document and its requests fail.
std::shared_ptr<JobHost> weakHost(WindowContext& context, std::weak_ptr<void> life);

}  // namespace CheckRuns

}  // namespace tovra
