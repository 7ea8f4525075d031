// SpellingFeature+Speech.cpp - the word classes the page colours: tagged off the main thread,
// answered on it.
#include "spelling/SpellingFeature.hpp"

#include <nlohmann/json.hpp>

#include "editor/EditorServices.hpp"
#include "editor/WindowContext.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "platform/SerialQueue.hpp"
#include "spelling/PartsOfSpeech.hpp"
#include "web/BridgeValues.hpp"
#include "web/WebViewOwner.hpp"

using nlohmann::json;

namespace tovra {

// Answers the page's request for word classes: it copies the texts out of the message, tags them
// on the background queue, or at once when there is none, and posts the reply through the main
// queue in both cases.
void SpellingFeature::handleSpeech(const BridgeMessage& message) {
    std::vector<std::string> texts;
    if (const json* list = bridgeField(message.payload, "texts"); list && list->is_array()) {
        // An entry that is not a string becomes an empty text instead of being skipped, so the
        // answer at each index still belongs to the text at that index.
        for (const auto& text : *list) texts.push_back(text.is_string() ? text.get<std::string>() : std::string());
    }
    const auto& services = context().services();
    // The job owns the texts and a copy of the message, as it may run after this method has
    // returned. The main queue is held by pointer only and must outlive the job.
    const auto tag = [texts = std::move(texts), message, queue = &services.mainQueue] {
        json tags = json::array();
        runGuarded(
            [&] {
                for (const auto& rows : PartsOfSpeech::tags(texts)) {
                    json entry = json::array();
                    // Each tag travels as a three-element array, such as [0, 5, "noun"].
                    for (const auto& row : rows) entry.push_back(json::array({row.start, row.end, row.kind}));
                    tags.push_back(std::move(entry));
                }
            },
            "word classes");
        queue->post([message, tags = std::move(tags)] { message.reply(json{{"tags", tags}}); });
    };
    if (services.background) {
        services.background->async(tag);
    } else {
        tag();
    }
}

}  // namespace tovra
