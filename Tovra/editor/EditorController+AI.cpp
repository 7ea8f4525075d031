// EditorController+AI.cpp - what the window's AI runs use of the window: its page, its
// document, the beep, spoken results and the alert that asks for a model.
#include <glib.h>
#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "ai/AIClient.hpp"
#include "ai/AIImage.hpp"
#include "ai/AiServices.hpp"
#include "editor/AIRuns.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "shell/Announce.hpp"
#include "shell/Localization.hpp"
#include "ui/Alert.hpp"
#include "web/BridgeValues.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;

namespace tovra {

namespace {

std::optional<std::int32_t> runId(const json& payload) {
    const json* id = payload.is_object() ? bridgeField(payload, "runId") : nullptr;
    if (!id || !id->is_number()) return std::nullopt;
    return static_cast<std::int32_t>(id->get<double>());
}

}  // namespace

std::shared_ptr<AIRuns> EditorController::makeAIRuns() {
    // The runs live inside the controller and go with it: they may reach it directly.
    AIRuns::Window window{
        .call = [this](const std::string& kind, json payload,
                       BridgeCaller::Completion done) { call(kind, std::move(payload), std::move(done)); },
        .generation = [this] { return generation_; },
        .attached = [this] { return attached_; },
        .document = [this] { return doc_.lock(); },
        .beep =
            [this] {
                if (web_) gtk_widget_error_bell(web_->widget());
                else if (window_) window_->gtkWindow().error_bell();
            },
        .say =
            [this](const std::string& text) {
                Announce::say(text, window_ ? &window_->gtkWindow() : nullptr, Announce::Priority::High);
            },
        .showSetUp = [this] { showAISetUp(); },
        // The AI form comes with its own change; until then a form that would open shows nothing.
        .showForm = {},
    };
    const auto& services = *services_;
    AIRuns::Provider provider{
        .allowed = [&defaults = services.defaults](const MarkdownDocument* document) {
            return AIProvider::allowed(defaults, document);
        },
        .allowedFile = [&defaults = services.defaults](const std::filesystem::path& file) {
            return AIProvider::allowed(defaults, file);
        },
        .current = [&defaults = services.defaults](const std::optional<std::string>& model) {
            return AIProvider::current(defaults, model);
        },
        .send = {},
        .actions = [] { return AIActionItem::all(); },
        .loadImage = {},
        .home = g_get_home_dir(),
    };
    if (services.ai && services.ai->client) {
        provider.send = [client = services.ai->client.get()](const AIProvider& to, std::vector<TovraCore::AiMessage> messages,
                                                             std::optional<TovraCore::AiImage> image, bool retried,
                                                             std::function<bool()> live, AIClient::Partial partial,
                                                             AIClient::Done done) {
            return client->send(to, std::move(messages), std::move(image), retried, std::move(live), std::move(partial),
                                std::move(done));
        };
    }
    provider.loadImage = [this](const std::string& src, std::function<void(AIRuns::ImageResult)> done) {
        AIImage::load(src, AIImage::Source{doc_.lock(), services_->webImages.get(), services_->background, &services_->mainQueue},
                      std::move(done));
    };
    return std::make_shared<AIRuns>(std::move(window), std::move(provider), services.ai ? &services.ai->runIds : nullptr,
                                    services.scheduler);
}

void EditorController::registerAIKinds() {
    const auto answered = [](const BridgeMessage& message) { message.reply(std::nullopt); };
    kinds_.on(PageKind::aiForm, [this, answered](const BridgeMessage& message) {
        ai_->showForm(message.payload);
        answered(message);
    });
    kinds_.on(PageKind::aiFixDiagram, [this, answered](const BridgeMessage& message) {
        ai_->fixDiagram();
        answered(message);
    });
    kinds_.on(PageKind::aiRetry, [this, answered](const BridgeMessage& message) {
        if (const auto id = runId(message.payload)) ai_->send(*id);
        answered(message);
    });
    kinds_.on(PageKind::aiCancel, [this, answered](const BridgeMessage& message) {
        if (const auto id = runId(message.payload)) ai_->cancel(*id);
        answered(message);
    });
}

void EditorController::showAISetUp() {
    if (!window_) return;
    constexpr int kOpenSettings = 1;
    showAlert({.message = Localization::title("Choose a model for AI actions."),
               .buttons = {{Localization::title("Open Settings"), kOpenSettings},
                           {Localization::title("Cancel"), static_cast<int>(Gtk::ResponseType::CANCEL)}},
               .defaultResponse = kOpenSettings,
               .parent = &window_->gtkWindow(),
               .closesWithParent = true},
              [show = services_->hooks.showAISettings](int response) {
                  if (response == kOpenSettings && show) show();
              });
}

}  // namespace tovra
