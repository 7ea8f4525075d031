// SettingsRequestsFeature.cpp
#include "settingsrequests/SettingsRequestsFeature.hpp"

#include <nlohmann/json.hpp>

#include "ai/AICommands.hpp"
#include "editor/EditorServices.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowKinds.hpp"
#include "settings/Defaults.hpp"
#include "settings/StateKeys.hpp"
#include "web/BridgeValues.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;

namespace tovra {

// Answers two kinds of page message for a window: one stores a code language in the defaults, the
// other asks the AI feature to show its settings. Both handlers reply whatever they did, so the
// page gets its answer even when nothing was stored or no AICommands is offered.
void SettingsRequestsFeature::install(WindowKinds& kinds, Gio::ActionMap&) {
    kinds.on(PageKind::codeLanguage, [this](const BridgeMessage& message) {
        const json* value = bridgeField(message.payload, "lang");
        // A missing "lang" or one that is not a string becomes empty, and empty leaves the store
        // alone: after "rust", a payload with 7 keeps "rust".
        const std::string language = value && value->is_string() ? value->get<std::string>() : std::string();
        auto& defaults = context().services().defaults;
        if (!language.empty() && defaults.find(keys::lastCodeLanguage) != language) defaults.set(keys::lastCodeLanguage, language);
        message.reply(json::object());
    });
    kinds.on(PageKind::aiSettings, [this](const BridgeMessage& message) {
        if (auto* ai = context().services().offers->find<AICommands>()) ai->showAISettings();
        message.reply(std::nullopt);
    });
}

std::shared_ptr<WindowFeature> makeSettingsRequests(WindowContext& context) {
    return std::make_shared<SettingsRequestsFeature>(context);
}

}  // namespace tovra
