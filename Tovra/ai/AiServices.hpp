// AiServices.hpp - what the AI features share: the key store and the HTTP client. The
// application owns one and hands references to the windows and panes that need it.
#pragma once

#include <memory>

#include "ai/AIClient.hpp"
#include "ai/AILocal.hpp"
#include "ai/KeyStore.hpp"

namespace tovra {

struct AiServices {
    std::unique_ptr<KeyStore> keys;
    std::unique_ptr<AIClient> client;  // uses `keys`, so it goes first
    std::unique_ptr<AILocal> local;    // asks `client` for server models; `client` runs it

    AiServices() = default;
    ~AiServices() {
        if (client) client->setLocal(nullptr);
    }
    AiServices(const AiServices&) = delete;
    AiServices& operator=(const AiServices&) = delete;
};

/// The services over the desktop's secret store, answering on `main`.
std::unique_ptr<AiServices> makeAiServices(const MainQueue& main, Scheduler& scheduler, const Clock& clock);

}  // namespace tovra
