// AiServices.cpp - the application's AI services.
#include "ai/AiServices.hpp"

namespace tovra {

std::unique_ptr<AiServices> makeAiServices(const MainQueue& main, Scheduler& scheduler, const Clock& clock) {
    auto services = std::make_unique<AiServices>();
    services->keys = std::make_unique<SecretKeyStore>(main);
    services->client = std::make_unique<AIClient>(*services->keys, main, scheduler, clock);
    return services;
}

}  // namespace tovra
