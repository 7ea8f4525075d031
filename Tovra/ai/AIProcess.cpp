// AIProcess.cpp - the runner blocks a reader thread of its own; a guard thread ends the wait
// when something outside the process group keeps the output open past the time limit.
#include "ai/AIProcess.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/PathNames.hpp"
#include "platform/ProcessRunner.hpp"

namespace tovra {
namespace {

/// UTF-8 where NUL bytes count as characters: the environment dump separates with them, and
/// GLib's check refuses them.
bool utf8(std::string_view text) {
    for (;;) {
        const auto nul = text.find('\0');
        if (!isValidUtf8(text.substr(0, nul))) return false;
        if (nul == std::string_view::npos) return true;
        text.remove_prefix(nul + 1);
    }
}

}  // namespace

struct AIProcess::Shared {
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    std::function<void(End)> done;

    /// Hands over the first end only: the reader and the guard may race for it.
    void finish(End end) {
        std::function<void(End)> call;
        {
            std::lock_guard lock(mutex);
            if (finished) return;
            finished = true;
            call = std::move(done);
        }
        finishedChanged.notify_all();
        if (call) call(std::move(end));
    }
};

AIProcess::AIProcess(const AILimits& limits)
    : limits_(limits), control_(std::make_shared<ProcessControl>()), shared_(std::make_shared<Shared>()) {}

AIProcess::~AIProcess() = default;

void AIProcess::start(const std::string& path, const TovraCore::AiCommand& command, const Environment& env,
                      const std::filesystem::path& folder, std::chrono::milliseconds timeout,
                      std::function<void(std::string_view)> output, std::function<void(End)> done) {
    shared_->done = std::move(done);
    std::vector<std::string> arguments{path};
    arguments.insert(arguments.end(), command.args.begin(), command.args.end());
    ProcessRunner::Options options;
    options.input = command.input;  // closed after it, also when empty
    options.cwd = folder;
    options.timeout = timeout;
    options.grace = limits_.killDelay;
    options.keep = std::size_t(64) << 20;
    options.environment.emplace();
    for (const auto& [name, value] : env) options.environment->push_back(name + "=" + value);
    options.onOutput = std::move(output);
    options.control = control_;

    const auto shared = shared_;
    const auto deadline = std::chrono::steady_clock::now() + timeout + limits_.guard;
    try {
        std::thread([shared, arguments = std::move(arguments), options = std::move(options)] {
            auto result = ProcessRunner::run(arguments, options);
            if (!result.started) return shared->finish(NotStarted{});
            if (result.timedOut) return shared->finish(TimedOut{});
            Exited exited{result.status, std::move(result.output), std::move(result.errors)};
            if (!utf8(exited.out)) exited.out.clear();
            if (!utf8(exited.err)) exited.err.clear();
            shared->finish(std::move(exited));
        }).detach();
    } catch (const std::system_error&) {
        return shared->finish(NotStarted{});
    }
    try {
        std::thread([shared, deadline] {
            std::unique_lock lock(shared->mutex);
            if (shared->finishedChanged.wait_until(lock, deadline, [&] { return shared->finished; })) return;
            lock.unlock();
            shared->finish(TimedOut{});
        }).detach();
    } catch (const std::system_error&) {
        // Without a guard the reader still ends the run, at the latest after the kill delay.
    }
}

std::optional<AIProcess::Exited> AIProcess::output(const std::string& path, const std::vector<std::string>& args,
                                                   const Environment& env, const std::filesystem::path& folder,
                                                   std::chrono::milliseconds timeout, const AILimits& limits) {
    struct Wait {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        std::optional<Exited> result;
    };
    const auto wait = std::make_shared<Wait>();
    AIProcess process(limits);
    process.start(path, TovraCore::AiCommand{args, ""}, env, folder, timeout, nullptr, [wait](End end) {
        std::lock_guard lock(wait->mutex);
        if (auto* exited = std::get_if<Exited>(&end)) wait->result = std::move(*exited);
        wait->done = true;
        wait->ended.notify_all();
    });
    // The guard bounds this wait to the time limit and its guard.
    std::unique_lock lock(wait->mutex);
    wait->ended.wait(lock, [&] { return wait->done; });
    return std::move(wait->result);
}

void AIProcess::cancel() { control_->stop(); }

bool AIProcess::stopped() const { return control_->stopped(); }

}  // namespace tovra
