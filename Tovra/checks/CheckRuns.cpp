// CheckRuns.cpp - the check windows' shared pieces.
#include "checks/CheckRuns.hpp"

#include <glib.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/applicationwindow.h>

#include "doctools/DocumentCheckSnapshot.hpp"
#include "document/DocumentError.hpp"
#include "editor/WindowContext.hpp"
#include "TovraCore/CoreError.hpp"
#include "web/PageKind.hpp"

namespace tovra::CheckRuns {

std::string withNumber(std::string text, std::int64_t n) {
    if (const auto at = text.find("%lld"); at != std::string::npos) text.replace(at, 4, std::to_string(n));
    return text;
}

bool cancelled(const std::exception_ptr& error, GCancellable* cancellable) {
    if (cancellable && g_cancellable_is_cancelled(cancellable)) return true;
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const TovraCore::TaskCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::string describe(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

std::string abbreviated(const std::string& path) {
    const std::string home = g_get_home_dir();
    if (!home.empty() && home != "/" && (path == home || path.starts_with(home + "/")))
        return "~" + path.substr(home.size());
    return path;
}

std::string displayPath(const std::string& path, const std::string& root) {
    if (!root.empty() && path.starts_with(root + "/")) return path.substr(root.size() + 1);
    return abbreviated(path);
}

void open(const DocumentCheckIssue& issue, const Places& places) {
    const std::filesystem::path file(issue.file);
    if (issue.line < 1) {
        if (places.reveal) places.reveal(file);
        return;
    }
    if (!places.openNote) return;
    const nlohmann::json payload = {{"line", issue.line}, {"column", issue.column}, {"match", issue.match}};
    places.openNote(file, [payload](WindowContext& editor) {
        // Runs now when the page has the note, else once it has attached it.
        editor.whenEditable([&editor, payload] {
            editor.call(PageKind::revealMatch, payload, [](const BridgeResult&) {});
            if (auto* window = editor.gtkWindow()) window->present();
        });
    });
}

namespace {

class WeakHost final : public JobHost {
public:
    WeakHost(std::shared_ptr<JobHost> inner, std::weak_ptr<void> life)
        : inner_(std::move(inner)), life_(std::move(life)), queue_(inner_->mainQueue()) {}

    std::shared_ptr<MarkdownDocument> document() const override { return live() ? inner_->document() : nullptr; }
    std::int64_t generation() const override { return live() ? inner_->generation() : -1; }
    bool attached() const override { return live() && inner_->attached(); }
    std::optional<std::filesystem::path> noteSearchRoot() const override {
        return live() ? inner_->noteSearchRoot() : std::nullopt;
    }
    std::vector<std::shared_ptr<MarkdownDocument>> openDocuments() const override {
        return live() ? inner_->openDocuments() : std::vector<std::shared_ptr<MarkdownDocument>>{};
    }
    std::map<std::string, bool> markdownFlags() const override {
        return live() ? inner_->markdownFlags() : std::map<std::string, bool>{};
    }
    void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) override {
        if (live()) return inner_->call(kind, std::move(payload), std::move(done));
        done(BridgeResult::failure({BridgeError::Kind::documentMissing, "", 0, ""}));
    }
    // The application's queue outlives every window.
    const MainQueue& mainQueue() const override { return queue_; }

private:
    bool live() const { return !life_.expired(); }
    std::shared_ptr<JobHost> inner_;
    std::weak_ptr<void> life_;
    const MainQueue& queue_;
};

}  // namespace

std::shared_ptr<JobHost> weakHost(WindowContext& context, std::weak_ptr<void> life) {
    return std::make_shared<WeakHost>(makeJobHost(context), std::move(life));
}

}  // namespace tovra::CheckRuns
