// CrashReports.hpp - consent, the scrub that strips personal data from every report before it
// could leave the machine, and reports of the editor page's errors.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tovra {

class Defaults;

/// There is no crash-reporting library for C++ here and no reporting address: without an
/// address nothing is started, sent or stored. Events are JSON objects in the usual report
/// shape (message.formatted, exception.values[], threads.values[], debug_meta.images[],
/// contexts, extra, tags). Main thread only, except scrub(), which reads only what it is given.
class CrashReports {
public:
    /// What the reporter is asked for when it starts.
    struct Options {
        bool sendDefaultPersonalData = false;
        int maxBreadcrumbs = 0;
        bool automaticBreadcrumbs = false;
        bool networkTracking = false;
        bool performanceTracing = false;
        bool sessionTracking = false;
        /// A hang is this long without the main thread answering.
        double hangSeconds = 2.0;
        bool uncaughtExceptions = true;
    };

    /// Whose data a report must not carry.
    struct Environment {
        /// The application's own folder; shown as "Tovra.app" in reports.
        std::string bundlePath;
        std::string fullName;
        std::string userName;
    };

    /// At most this many editor errors are reported per run.
    static constexpr int kMaxEditorErrors = 5;
    /// What replaces removed text.
    static constexpr std::string_view kPlaceholder = "…";
    static constexpr std::string_view kDisplayPath = "Tovra.app";

    /// `dsn` is the reporting address (none: nothing is ever started); `send` hands a scrubbed
    /// event to the transport.
    CrashReports(Defaults& defaults, std::optional<std::string> dsn, Environment environment,
                 std::function<void(nlohmann::json)> send = {});
    ~CrashReports();

    /// This process's environment: the program's folder (the resources folder for a program
    /// in a system bin folder) and the user's names.
    static Environment currentEnvironment();

    const std::optional<std::string>& dsn() const noexcept { return dsn_; }
    /// An address exists and the user said yes (`sendCrashReports`).
    bool consented() const;
    /// Starts the reporter once, with consent; never stops it.
    void start();
    bool running() const noexcept { return running_.has_value(); }
    const std::optional<Options>& runningOptions() const noexcept { return running_; }

    /// The before-send hook: the event without personal data, or nothing without consent.
    std::optional<nlohmann::json> scrub(nlohmann::json event) const;
    /// An error of the editor page, as an "EditorError" event; the sixth of a run and later
    /// ones are not reported.
    void editorError(const std::string& message, const std::string& stack);
    int editorErrorsSent() const noexcept { return editorErrorsSent_; }

    /// A text with the application's folder shown as "Tovra.app" and quoted text, paths and
    /// the user's names (when longer than 2 characters) replaced by "…".
    static std::string cleanText(std::string_view text, const Environment& environment);
    /// Texts cleaned, lists and objects cleaned value by value (keys kept), the rest as is.
    static nlohmann::json cleanAny(const nlohmann::json& value, const Environment& environment);
    /// A stack frame's file: inside the application "Tovra.app/…"; system and relative paths
    /// whole; any other path its last component.
    static std::string cleanPath(std::string_view path, const Environment& environment);

private:
    Defaults& defaults_;
    std::optional<std::string> dsn_;
    Environment environment_;
    std::function<void(nlohmann::json)> send_;
    std::optional<Options> running_;
    int editorErrorsSent_ = 0;
};

}  // namespace tovra
