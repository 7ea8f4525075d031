// ThemeImport.hpp - turns another editor's CSS theme into a user theme: a hidden web view loads
// the style sheet, a conversion script reads what it produces, and the result is saved in the
// Themes folder, pushed to the editors and chosen.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AliveToken.hpp"

namespace Gtk {
class Window;
}

typedef struct _WebKitWebView WebKitWebView;

namespace tovra {

class Defaults;
class Scheduler;
class UserThemes;

/// How an import ended.
struct ThemeImportOutcome {
    enum class Kind {
        imported,
        /// Another import was under way; nothing is shown for it.
        alreadyRunning,
        timedOut,
        pageFailed,
        resourcesMissing,
        scriptFailed,
        notAnObject,
        writeFailed,
    };
    Kind kind = Kind::imported;
    /// The new theme's id when imported.
    std::string id{};
    /// What went wrong, in English, for the dialog's detail and the log.
    std::string detail{};
    bool ok() const noexcept { return kind == Kind::imported; }
};

/// Main thread only. One import at a time; the object that starts imports owns it.
class ThemeImport {
public:
    /// An import with no outcome this long after its start fails.
    static constexpr std::chrono::seconds kTimeLimit{20};
    /// The pages take the new user themes before the theme is chosen.
    static constexpr std::chrono::milliseconds kChooseDelay{400};
    /// The scheme the import page and the style sheet's folder are served under.
    static constexpr const char* kScheme = "tovra-import";
    /// Style sheets, fonts and images larger than this are not served.
    static constexpr std::uintmax_t kFileByteLimit = 32u << 20;

    struct Services {
        Defaults& defaults;
        Scheduler& scheduler;
        UserThemes& user;
        /// The conversion script and the built-in theme it extends.
        std::filesystem::path script;
        std::filesystem::path base;
    };
    using Done = std::function<void(const ThemeImportOutcome&)>;

    explicit ThemeImport(Services services);
    ~ThemeImport();
    ThemeImport(const ThemeImport&) = delete;
    ThemeImport& operator=(const ThemeImport&) = delete;

    /// The installed conversion script and the theme it extends.
    static std::filesystem::path standardScript();
    static std::filesystem::path standardBase();
    /// Where the other editor keeps its themes on Linux.
    static std::filesystem::path otherEditorThemes();

    /// "typora-" and the slug of `name` (a file name without its extension).
    static std::string themeId(std::string_view name);
    /// `name` split at "-" and "_", each piece capitalised, then " (Typora)".
    static std::string themeLabel(std::string_view name);

    /// Asks for a CSS file on `parent` and imports it: success chooses the theme, a failure
    /// shows in a dialog on `parent`.
    void choose(Gtk::Window* parent);
    /// What the chooser does with its file: imports it, then chooses the theme or shows the
    /// failure on `parent` (nothing for an import already under way).
    void importFile(const std::filesystem::path& css, Gtk::Window* parent);
    /// Imports `css`; `done` gets the outcome once, immediately when an import is under way.
    void run(const std::filesystem::path& css, Done done);
    bool running() const noexcept { return running_ != nullptr; }

    // For tests: the view of the import under way (null when none), the requests the page's
    // scheme refused and the navigations refused, over all imports.
    WebKitWebView* view() const noexcept;
    const std::vector<std::string>& refusedRequests() const noexcept { return *refusedRequests_; }
    int refusedNavigations() const noexcept { return *refusedNavigations_; }

private:
    struct Run;
    friend struct Run;

    /// Ends `run` with `outcome` when it is still the import under way.
    void finish(const std::shared_ptr<Run>& run, ThemeImportOutcome outcome);
    void loaded(const std::shared_ptr<Run>& run);
    void converted(const std::shared_ptr<Run>& run, ThemeImportOutcome outcome, const std::string& json);
    static void showFailure(const ThemeImportOutcome& outcome, Gtk::Window* parent);

    Services services_;
    std::shared_ptr<Run> running_;
    /// Runs past their time limit whose conversion may still finish: it is saved, not chosen.
    std::vector<std::shared_ptr<Run>> lingering_;
    std::shared_ptr<std::vector<std::string>> refusedRequests_;
    std::shared_ptr<int> refusedNavigations_;
    AliveToken alive_;
};

}  // namespace tovra
