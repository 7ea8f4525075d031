// AIClient.hpp - streamed chat requests to HTTP providers and their model lists, over the
// process's libcurl worker.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "TovraCore/Records.hpp"
#include "ai/AIProvider.hpp"
#include "platform/Clock.hpp"

namespace tovra {

class AILocal;
class KeyStore;
class MainQueue;
class Scheduler;

class AIClient {
public:
    struct Options {
        /// A transfer that brings no byte for this long fails, measured on the client's clock.
        Clock::Duration idleLimit = std::chrono::seconds(60);
        Clock::Duration localIdleLimit = std::chrono::seconds(120);
        /// Names pinned to addresses ("host:port:address"), for tests.
        std::vector<std::string> resolve;
        /// The most an answer may bring, decoded; a longer one is cut off there.
        std::size_t answerLimit = 16 << 20;
    };

    using Partial = std::function<void(const std::string& text)>;
    using Done = std::function<void(AIResult result)>;
    using ModelsResult = std::variant<std::vector<std::string>, AIProvider::Failure>;

    /// `keys`, `main`, `scheduler` and `clock` outlive the client. Retry waits and idle limits
    /// run on `scheduler` and `clock`; answers come on `main`'s thread.
    AIClient(KeyStore& keys, const MainQueue& main, Scheduler& scheduler, const Clock& clock);
    AIClient(KeyStore& keys, const MainQueue& main, Scheduler& scheduler, const Clock& clock, Options options);
    /// Ends the transfers still running; they deliver nothing more.
    ~AIClient();
    AIClient(const AIClient&) = delete;
    AIClient& operator=(const AIClient&) = delete;

    /// Sends `messages` to `provider`: over HTTP, or to the local assistants' runner, or to the
    /// on-device model. When it returns null, `done` already ran with a failure.
    /// Otherwise `done` runs once, later, on the main thread, unless the handle is cancelled (or
    /// released) first; then neither `partial` nor `done` runs again. A busy answer is asked
    /// once more after a short wait, unless `retried`, or `live` says no by then. Main thread.
    std::shared_ptr<AICancellable> send(const AIProvider& provider, std::vector<TovraCore::AiMessage> messages,
                                        std::optional<TovraCore::AiImage> image, bool retried, std::function<bool()> live,
                                        Partial partial, Done done);

    /// The runner of the command-line assistants; none: they fail. Outlives the client's use.
    void setLocal(AILocal* local);

    /// The model ids of a preset's service (`base` empty: the preset's). An early failure
    /// reaches `done` on the calling thread; everything else comes on the main thread.
    void models(const AIProvider::Preset& preset, std::string base, std::string key, double timeoutSeconds,
                std::function<void(ModelsResult)> done);

    /// How long a busy answer waits: "Retry-After" as decimal seconds within [0, 5], else 1 s.
    static Clock::Duration retryDelay(const std::optional<std::string>& retryAfter);
    /// The token limit of a request: its longest message in characters, at least 1024.
    static std::uint32_t tokenLimit(const std::vector<TovraCore::AiMessage>& messages);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tovra
