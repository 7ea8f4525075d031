// ProcessRunner.hpp - runs an outside program from an argument vector and collects what it
// prints: pandoc, the image uploaders, the assistants' command-line tools.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppError.hpp"
#include "platform/UniqueFd.hpp"

namespace tovra {

/// What a run printed, or why it failed.
struct ProcessResult {
    /// Standard output (its tail when it was longer than the limit).
    std::string output;
    std::optional<AppError> error;
    /// Standard error (its tail), as printed.
    std::string errors;
    /// The exit status, or the number of the signal that ended the program.
    int status = 0;
    /// False when the program was never started (a launch error, or stopped before it).
    bool started = false;
    /// The time limit ran out while the program was still running.
    bool timedOut = false;

    bool ok() const noexcept { return !error.has_value(); }
};

/// Stops a run from another thread. Shared by the runner and whoever may stop it.
class ProcessControl {
public:
    ProcessControl();
    ProcessControl(const ProcessControl&) = delete;
    ProcessControl& operator=(const ProcessControl&) = delete;

    /// Before the launch: the program is never started. While it runs: SIGTERM to its process
    /// group, SIGKILL to the group after the run's grace while the program is unreaped.
    void stop();
    bool stopped() const;

private:
    friend struct ProcessControlAccess;
    mutable std::mutex mutex_;
    bool stopped_ = false;
    int pid_ = 0;  // while launched and not yet reaped
    UniqueFd wakeRead_;
    UniqueFd wakeWrite_;
};

namespace ProcessRunner {

/// The error domain of a program that ran and failed; the code is its exit status, or the
/// number of the signal that ended it.
inline constexpr const char* kDomain = "org.tovra.Tovra.pandoc";
/// How much of each output a run keeps by default: the last mebibyte.
inline constexpr std::size_t kKeep = std::size_t(1) << 20;
/// Between SIGTERM at the time limit and SIGKILL.
inline constexpr std::chrono::milliseconds kGrace{2000};

struct Options {
    /// Bytes for standard input; none: the null device.
    std::optional<std::string> input;
    /// The working folder; none: ours.
    std::optional<std::filesystem::path> cwd;
    /// After this long the program's process group is stopped and the run fails.
    std::optional<std::chrono::milliseconds> timeout;
    std::chrono::milliseconds grace = kGrace;
    /// The most of each output kept; the tail is kept, so the last lines survive.
    std::size_t keep = kKeep;
    /// The message of every failure: what did not happen, in the user's words.
    std::string failure;
    /// The program's whole environment ("NAME=value" each); none: this process's.
    std::optional<std::vector<std::string>> environment;
    /// Called on the running thread with each piece of standard output as it arrives.
    std::function<void(std::string_view chunk)> onOutput;
    /// Lets another thread stop the run; it is launched under the control's lock.
    std::shared_ptr<ProcessControl> control;
};

/// Runs `arguments` (the first is the program: a path, or a name looked up on PATH) in a
/// process group of its own, with SIGPIPE ignored in this process, and blocks until it has
/// ended and both outputs are read. A program that cannot be started fails with the system's
/// reason (domain AppError::kPosix); one that exits with a non-zero status, or is ended by a
/// signal or the time limit, fails in kDomain with its trimmed standard error as suggestion.
/// Never call it on the main thread.
ProcessResult run(const std::vector<std::string>& arguments, const Options& options);

}  // namespace ProcessRunner
}  // namespace tovra
