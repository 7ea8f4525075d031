// AIRunProvider.cpp
#include "ai/AIRunProvider.hpp"

#include <glib.h>

#include "ai/AiServices.hpp"

namespace tovra {

// The rules hold `defaults` by reference and consult it at each call, so nothing of the settings
// is fixed when the provider is made.
AIRunProvider AIRunProvider::of(const Defaults& defaults, AiServices* ai) {
    AIRunProvider provider{
        .allowed = [&defaults](const MarkdownDocument* document) { return AIProvider::allowed(defaults, document); },
        .allowedFile = [&defaults](const std::filesystem::path& file) { return AIProvider::allowed(defaults, file); },
        .current = [&defaults](const std::optional<std::string>& model) { return AIProvider::current(defaults, model); },
        .send = {},
        .actions = [] { return AIActionItem::all(); },
        .loadImage = {},
        .home = g_get_home_dir(),
    };
    // Without a client `send` stays empty, and calling an empty std::function throws, so callers
    // test it first.
    if (ai && ai->client)
        provider.send = [client = ai->client.get()](const AIProvider& to, std::vector<TovraCore::AiMessage> messages,
                                                    std::optional<TovraCore::AiImage> image, bool retried,
                                                    std::function<bool()> live, AIClient::Partial partial,
                                                    AIClient::Done done) {
            // The lambda holds a plain pointer to the client and owns nothing. The arguments came
            // by value and are moved on, sparing copies of messages and image data.
            return client->send(to, std::move(messages), std::move(image), retried, std::move(live), std::move(partial),
                                std::move(done));
        };
    return provider;
}

}  // namespace tovra
