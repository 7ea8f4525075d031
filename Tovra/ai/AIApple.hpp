// AIApple.hpp - the system's on-device language model. This system has none: the provider
// keeps its place and answers that it is unavailable.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "TovraCore/Records.hpp"
#include "ai/AIClient.hpp"
#include "ai/AIProvider.hpp"

namespace tovra::AIApple {

struct State {
    bool available = false;
    /// Whether it supports the user's language.
    bool speaks = false;
};

/// Whether the model can be offered now. Any thread.
State state();
/// Why the model cannot be used now; none when it can. Any thread.
std::optional<AIProvider::Failure> unavailable();
/// Runs one request. When it returns null, `done` already ran with a failure.
std::shared_ptr<AICancellable> run(const AIProvider& provider, const std::vector<TovraCore::AiMessage>& messages,
                                   AIClient::Partial partial, AIClient::Done done);

}  // namespace tovra::AIApple
