// AiServices.hpp - what the AI features share: the key store and the HTTP client. The
// application owns one and hands references to the windows and panes that need it.
#pragma once

#include <cstdint>
#include <memory>

#include "ai/AIClient.hpp"
#include "ai/AILocal.hpp"
#include "ai/KeyStore.hpp"

namespace tovra {

/// The numbers of the AI runs of every window: 1, 2, 3 … in the order they begin.
class AIRunIds {
public:
    std::int32_t next() noexcept { return ++last_; }

private:
    std::int32_t last_ = 0;
};

struct AiServices {
    std::unique_ptr<KeyStore> keys;
    std::unique_ptr<AIClient> client;  // uses `keys`, so it goes first
    std::unique_ptr<AILocal> local;    // asks `client` for server models; `client` runs it
    AIRunIds runIds;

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
