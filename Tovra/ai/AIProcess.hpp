// AIProcess.hpp - one run of a command-line assistant or one of its short commands: the
// program runner on a thread of its own, a time limit with a guard behind it, and a cancel that
// works before and after the launch.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TovraCore/Records.hpp"
#include "ai/AILimits.hpp"
#include "ai/AIProvider.hpp"

namespace tovra {

class ProcessControl;

class AIProcess final : public AICancellable {
public:
    /// The program ended, by itself or after cancel(). Outputs that are not UTF-8 are empty.
    struct Exited {
        int status = 0;
        std::string out;
        std::string err;
    };
    /// Stopped at the time limit, or no end seen by the guard.
    struct TimedOut {};
    /// The launch failed, or cancel() came first.
    struct NotStarted {};
    using End = std::variant<Exited, TimedOut, NotStarted>;
    using Environment = std::map<std::string, std::string>;

    explicit AIProcess(const AILimits& limits);
    ~AIProcess() override;

    /// Starts `path` with the command's arguments, exactly `env`, in `folder`, and writes the
    /// command's input to it. `output` gets each piece of standard output on the reader
    /// thread; `done` runs exactly once, on a background thread. Returns at once; call once.
    void start(const std::string& path, const TovraCore::AiCommand& command, const Environment& env,
               const std::filesystem::path& folder, std::chrono::milliseconds timeout,
               std::function<void(std::string_view)> output, std::function<void(End)> done);
    /// Runs a short command with empty input and blocks until it ends: the payload of
    /// `Exited`, or none. Never on the main thread.
    static std::optional<Exited> output(const std::string& path, const std::vector<std::string>& args,
                                        const Environment& env, const std::filesystem::path& folder,
                                        std::chrono::milliseconds timeout, const AILimits& limits);

    /// Stops the process group: SIGTERM, then SIGKILL after the kill delay. Before the
    /// launch it prevents it.
    void cancel() override;
    bool stopped() const;

    struct Shared;

private:
    AILimits limits_;
    std::shared_ptr<ProcessControl> control_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace tovra
