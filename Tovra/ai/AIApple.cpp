// AIApple.cpp - no on-device model exists on this system, so nothing is ever generated here:
// no language check, session or generation errors to word.
#include "ai/AIApple.hpp"

#include "shell/Localization.hpp"

namespace tovra::AIApple {

State state() { return {}; }

std::optional<AIProvider::Failure> unavailable() {
    return AIProvider::Failure{Localization::title("The on-device model isn’t available on this computer."), false, true};
}

std::shared_ptr<AICancellable> run(const AIProvider&, const std::vector<TovraCore::AiMessage>&, AIClient::Partial,
                                   AIClient::Done done) {
    // Reported at once, as for a model that is switched off.
    done(*unavailable());
    return nullptr;
}

}  // namespace tovra::AIApple
