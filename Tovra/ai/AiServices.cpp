// AiServices.cpp - the application's AI services.
#include "ai/AiServices.hpp"

namespace tovra {

std::unique_ptr<AiServices> makeAiServices(const MainQueue& main, Scheduler& scheduler, const Clock& clock) {
    auto services = std::make_unique<AiServices>();
    services->keys = std::make_unique<SecretKeyStore>(main);
    services->client = std::make_unique<AIClient>(*services->keys, main, scheduler, clock);
    // The plain pointer stays valid when `services` is returned, because moving a unique_ptr does
    // not move the object it owns.
    AIClient* client = services->client.get();
    services->local = std::make_unique<AILocal>(
        main, [client](const AIProvider::Preset& preset, const std::string& base, double seconds,
                       std::function<void(AIClient::ModelsResult)> done) { client->models(preset, base, "", seconds, std::move(done)); });
    // Closes the circle between the two. ~AiServices() undoes this link first, since `local` is
    // destroyed before `client`.
    client->setLocal(services->local.get());
    return services;
}

}  // namespace tovra
