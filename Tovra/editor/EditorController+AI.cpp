// EditorController+AI.cpp - what the window's AI runs use of the window: its page, its
// document, the beep, spoken results and the alert that asks for a model.
#include <glib.h>
#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "ai/AIClient.hpp"
#include "ai/AIImage.hpp"
#include "ai/AiServices.hpp"
#include "editor/AIFormPopover.hpp"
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

// Connects a window's AI runs to its page, its document and the application's AI services.
// makeAIRuns packs that access into callbacks, registerAIKinds hands the page's AI messages to
// ai_, and showAIForm and showAISetUp put up the form and the alert that the runs ask for. What
// the user enters in the form goes back to ai_ together with the payload and generation the form
// was opened with. The message handlers use ai_ directly, so it has to exist before the page sends
// any of these kinds.
std::optional<std::int32_t> runId(const json& payload) {
    const json* id = payload.is_object() ? bridgeField(payload, "runId") : nullptr;
    if (!id || !id->is_number()) return std::nullopt;
    return static_cast<std::int32_t>(id->get<double>());
}

}  // namespace

std::shared_ptr<AIRuns> EditorController::makeAIRuns() {
    // The runs live inside the controller and go with it: they may reach it directly.
    AIRuns::Window window{
        .call = [this](ToPageKind kind, json payload,
                       BridgeCaller::Completion done) { call(kind, std::move(payload), std::move(done)); },
        .generation = [this] { return generation_; },
        .attached = [this] { return attached_; },
        .document = [this] { return doc_.lock(); },
        .beep =
            [this] {
                // The bell rings on the page's widget when there is one, else on the window; with
                // neither, nothing happens.
                if (web_) gtk_widget_error_bell(web_->widget());
                else if (window_) window_->gtkWindow().error_bell();
            },
        .say =
            [this](const std::string& text) {
                Announce::say(text, window_ ? &window_->gtkWindow() : nullptr, Announce::Priority::High);
            },
        .showSetUp = [this] { showAISetUp(); },
        .showForm =
            [this](const AIRuns::Window::FormRequest& request) {
                // The pointer is null when the request names no action. It points into the
                // request, so showAIForm copies what the form needs beyond this call.
                showAIForm(request.payload, request.action ? &*request.action : nullptr, request.provider,
                           request.generation);
            },
    };
    const auto& services = *services_;
    // The callbacks below refer to the application's defaults themselves, not to a copy, so each
    // call sees the settings in force at that moment. The defaults must outlive the runs.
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
        // The callback holds a plain pointer and does not keep the client alive, so the client has
        // to outlive the runs.
        provider.send = [client = services.ai->client.get()](const AIProvider& to, std::vector<TovraCore::AiMessage> messages,
                                                             std::optional<TovraCore::AiImage> image, bool retried,
                                                             std::function<bool()> live, AIClient::Partial partial,
                                                             AIClient::Done done) {
            return client->send(to, std::move(messages), std::move(image), retried, std::move(live), std::move(partial),
                                std::move(done));
        };
    }
    // The document is looked up on each call, so an image loads for the document shown then, not
    // for the one shown when the runs were made.
    provider.loadImage = [this](const std::string& src, std::function<void(AIRuns::ImageResult)> done) {
        AIImage::load(src, AIImage::Source{doc_.lock(), services_->webImages.get(), services_->background, &services_->mainQueue},
                      std::move(done));
    };
    // The source of run ids belongs to the AI services; without them the runs get null.
    return std::make_shared<AIRuns>(std::move(window), std::move(provider), services.ai ? &services.ai->runIds : nullptr,
                                    services.scheduler);
}

void EditorController::registerAIKinds() {
    // The reply is empty and only tells the page that its message was taken; it carries no result
    // of the run.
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
        // A missing or non-numeric id starts nothing, yet the page still gets its reply.
        if (const auto id = runId(message.payload)) ai_->send(*id);
        answered(message);
    });
    kinds_.on(PageKind::aiCancel, [this, answered](const BridgeMessage& message) {
        if (const auto id = runId(message.payload)) ai_->cancel(*id);
        answered(message);
    });
}

void EditorController::showAIForm(const json& payload, const AIActionItem* action, const AIProvider& provider,
                                  std::int64_t generation) {
    // A missing or malformed rect becomes an empty object, so viewRect has an object to read
    // either way.
    const json* rect = payload.is_object() ? bridgeField(payload, "rect") : nullptr;
    const ViewRect anchor = viewRect(rect && rect->is_object() ? *rect : json::object(), 1);
    // An earlier form leaves the slot first. If its closed handler runs later, it finds another
    // form there and leaves that one alone.
    popovers_.close(PopoverSlot::ai);
    // The provider's name is passed on only when the provider is not local.
    auto flags = AIFormPopover::flags(payload, provider.local ? std::nullopt : std::optional(provider.name));
    std::optional<AIActionItem> asking;
    std::string text;
    // An action with a parameter is handed over whole, so that the form can ask for it. One
    // without a parameter only puts its name into the text, and with no action both stay empty.
    if (action && action->param) asking = *action;
    else if (action) text = action->name;
    auto model = std::make_unique<AIFormModel>(std::move(flags), AIActionItem::all(), services_->defaults, std::move(asking),
                                               std::move(text));
    // The form's callbacks hold the controller weakly, as they can run after it has gone.
    const auto weak = weak_from_this();
    auto* form = Gtk::make_managed<AIFormPopover>(
        std::move(model), provider.footer(),
        [weak, payload, generation](Gtk::Popover& form, const AIFormModel::Run& run) {
            form.popdown();
            if (const auto self = weak.lock())
                self->ai_->formRun(payload, generation, run.instruction, run.change, run.model, run.context, run.place);
        });
    form->signal_closed().connect([weak, form, generation] {
        // Out of the window once GTK is done hiding it; the page gets the keys back.
        Glib::signal_idle().connect_once([weak, form, generation] {
            const auto self = weak.lock();
            // By this idle turn another form may have taken the slot. The captured pointer is only
            // compared, not followed, because its widget may no longer exist.
            if (!self || self->popovers_.get(PopoverSlot::ai) != form) return;
            self->popovers_.close(PopoverSlot::ai);
            self->focusEditor(PopoverToken{generation});
        });
    });
    form->signal_map().connect([] { g_debug("ai form shown"); });
    // Comes last, so the closed and map handlers are connected before the form can appear.
    presentPopover(PopoverSlot::ai, *form, anchor);
}

void EditorController::showAISetUp() {
    if (!window_) return;
    // GTK's own response types are negative, so a positive number cannot be mistaken for Cancel or
    // for a closed dialog.
    constexpr int kOpenSettings = 1;
    // The response handler keeps its own copy of the settings hook instead of the controller, so
    // it still works if the controller goes while the alert is open.
    showAlert({.message = Localization::title("Choose a model for AI actions."),
               .buttons = {{Localization::title("Open Settings"), kOpenSettings},
                           {Localization::title("Cancel"), static_cast<int>(Gtk::ResponseType::CANCEL)}},
               .defaultResponse = kOpenSettings,
               .parent = &window_->gtkWindow(),
               .closesWithParent = true},
              [show = services_->hooks.showAISettings](int response) {
                  // Any other response, Cancel included, ends the alert without further action, as
                  // does a hook that is not set.
                  if (response == kOpenSettings && show) show();
              });
}

}  // namespace tovra
