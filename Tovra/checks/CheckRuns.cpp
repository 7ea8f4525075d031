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

// Small helpers that turn a check's data into short text, sort cancellations from real failures,
// and lead from an issue to its place. An issue without a line goes to the file manager; one with
// a line opens its note, and the match is revealed once that editor is editable. Paths are
// shortened against the check's root first and the home folder second.
std::string withNumber(std::string text, std::int64_t n) {
    if (const auto at = text.find("%lld"); at != std::string::npos) text.replace(at, 4, std::to_string(n));
    return text;
}

// The cancellable is asked first, so an unrelated error that arrives after a cancel also counts as
// cancelled.
bool cancelled(const std::exception_ptr& error, GCancellable* cancellable) {
    if (cancellable && g_cancellable_is_cancelled(cancellable)) return true;
    // Rethrowing a null exception_ptr is undefined, hence this test before the try.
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

// With home "/home/ann", "/home/ann/a.md" becomes "~/a.md". The added "/" keeps "/home/annex" as
// it is.
std::string abbreviated(const std::string& path) {
    const std::string home = g_get_home_dir();
    if (!home.empty() && home != "/" && (path == home || path.starts_with(home + "/")))
        return "~" + path.substr(home.size());
    return path;
}

// With root "/n", "/n/sub/a.md" gives "sub/a.md"; the root itself falls through to abbreviated().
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
    // The payload is captured by value because the note may open after `issue` is gone.
    places.openNote(file, [payload](WindowContext& editor) {
        // Runs now when the page has the note, else once it has attached it.
        editor.whenEditable([&editor, payload] {
            editor.call(PageKind::revealMatch, payload, [](const BridgeResult&) {});
            if (auto* window = editor.gtkWindow()) window->present();
        });
    });
}

std::shared_ptr<JobHost> weakHost(WindowContext& context, std::weak_ptr<void> life) {
    return makeJobHost(context, [life = std::move(life)] { return life.expired(); });
}

}  // namespace tovra::CheckRuns
