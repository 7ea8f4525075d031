// LaunchTrace.hpp - start-up timing lines, written only when TOVRA_TRACE_LAUNCH names a file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::LaunchTrace {

/// The marks of start-up, in the order they are written.
inline constexpr std::string_view kMain = "main";
inline constexpr std::string_view kWillFinishLaunching = "willFinishLaunching";
inline constexpr std::string_view kMenus = "menus";
inline constexpr std::string_view kSpareWebView = "spare web view";
inline constexpr std::string_view kWindowBuiltAhead = "window built ahead";
inline constexpr std::string_view kPageWaitedFor = "page waited for";
inline constexpr std::string_view kDidFinishLaunching = "didFinishLaunching";

/// At most this many processes are looked at for web content starts.
inline constexpr std::size_t kMaxProcessIds = 4096;

/// One trace file and the process start the lines are measured from. Lines are appended:
/// each opens, writes and closes the file, so it is complete after every line.
class Tracer {
public:
    /// `path` absent turns tracing off. `startSeconds` is the process start since 1970.
    Tracer(std::optional<std::filesystem::path> path, double startSeconds);

    bool enabled() const { return path_.has_value(); }
    double start() const { return start_; }
    /// Whether the header line has been written (or, with tracing off, would have been).
    bool started() const;

    /// Appends "<ms since start> <label>" for a moment in milliseconds since 1970.
    void at(double epochMs, std::string_view label);
    /// Writes the header once, then the line for the current moment.
    void mark(std::string_view label);
    /// Appends a line for every process named like a web content process ("WebKit" or
    /// "WebContent") that started no earlier than this process.
    void webContentStarts();

private:
    void append(std::string_view line);

    std::optional<std::filesystem::path> path_;
    double start_;
    mutable std::mutex mutex_;
    bool started_ = false;
};

/// The process's tracer: TOVRA_TRACE_LAUNCH read once on first use (an empty value is a path
/// that cannot be opened), the start from the kernel's record of this process.
Tracer& process();

inline void at(double epochMs, std::string_view label) { process().at(epochMs, label); }
inline void mark(std::string_view label) { process().mark(label); }
inline void webContentStarts() { process().webContentStarts(); }

/// Wall-clock milliseconds since 1970.
double nowEpochMs();

/// A process's start in seconds since 1970 (10 ms resolution), from procfs; nothing when the
/// process cannot be read.
std::optional<double> processStartSeconds(pid_t pid);

/// "%.1f <label>\n" with a C-locale decimal point whatever the process locale.
std::string formatLine(double value, std::string_view label);

}  // namespace tovra::LaunchTrace
