// AIActionsFeature.cpp - what the window's AI runs use of the window: its page, its document,
// the beep, spoken results and the alert that asks for a model; the form and the actions.
#include "aiactions/AIActionsFeature.hpp"

#include <glib.h>
#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "ai/AICommands.hpp"
#include "ai/AIImage.hpp"
#include "ai/AIRunProvider.hpp"
#include "ai/AiServices.hpp"
#include "ai/AIWindowRuns.hpp"
#include "aiactions/AIFormPopover.hpp"
#include "aiactions/AIRuns.hpp"
#include "editor/CommandRules.hpp"
#include "editor/EditorServices.hpp"
#include "editor/PopoverHost.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "editor/WindowKinds.hpp"
#include "shell/Announce.hpp"
#include "shell/Localization.hpp"
#include "ui/Alert.hpp"
#include "web/BridgeValues.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// Every AI item waits while a proposal does.
bool aiWaiting(const CommandFacts& f) { return f.enabled("aiReplace") || f.enabled("aiInsert"); }

bool textActions(const CommandFacts& f) { return f.aiReady() && !aiWaiting(f) && f.enabled("showAIActions"); }

// Metadata and an image's description are written into the note: not into a read-only one.
bool writesMetadata(const CommandFacts& f) {
    return f.aiReady() && !aiWaiting(f) && !f.readOnlyDocument() && f.enabled("aiReviewDocument");
}

// One action per kind of AI action, its rows told apart by the action's name: GTK enables an
// action for all its targets at once, and the kinds are enabled each by its own rule. Then the
// image menu's AI item.
constexpr ActionRule kAIActionRules[] = {
    {"aiAction-0", textActions},
    {"aiAction-1", [](const CommandFacts& f) { return textActions(f) && f.enabled("tableDelete"); }},
    {"aiAction-2", [](const CommandFacts& f) { return textActions(f) && f.enabled("aiDescribeImage"); }},
    {"aiAction-3", [](const CommandFacts& f) { return textActions(f) && f.enabled("aiEditDiagram"); }},
    {"aiAction-4", writesMetadata},
    {"describeContextImage", writesMetadata},
};
static_assert(std::size(kAIActionRules) == kAITags + 1);

std::optional<std::int32_t> runId(const json& payload) {
    const json* id = payload.is_object() ? bridgeField(payload, "runId") : nullptr;
    if (!id || !id->is_number()) return std::nullopt;
    return static_cast<std::int32_t>(id->get<double>());
}

std::optional<std::string> text(const Glib::VariantBase& parameter) {
    if (!parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return std::nullopt;
    return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
}

}  // namespace

AIActionsFeature::AIActionsFeature(WindowContext& context) : WindowFeature(context) {
    // The runs live inside the feature and go with it: they may reach it directly.
    AIRuns::Window window{
        .call = [this](ToPageKind kind, json payload,
                       BridgeCaller::Completion done) { this->context().call(kind, std::move(payload), std::move(done)); },
        .generation = [this] { return this->context().facts().generation(); },
        .attached = [this] { return this->context().facts().attached(); },
        .document = [this] { return this->context().document(); },
        .beep = [this] { beep(); },
        .say =
            [this](const std::string& text) {
                auto* window = this->context().gtkWindow();
                Announce::say(text, window, Announce::Priority::High);
            },
        .showSetUp = [this] { showSetUp(); },
        .showForm =
            [this](const AIRuns::Window::FormRequest& request) {
                showForm(request.payload, request.action ? &*request.action : nullptr, request.provider,
                         request.generation);
            },
    };
    const auto& services = context.services();
    auto provider = AIRunProvider::of(services.defaults, services.ai);
    provider.loadImage = [this](const std::string& src, std::function<void(AIRuns::ImageResult)> done) {
        const auto& services = this->context().services();
        AIImage::load(src, AIImage::Source{this->context().document(), services.webImages.get(), services.background, &services.mainQueue},
                      std::move(done));
    };
    runs_ = std::make_shared<AIRuns>(std::move(window), std::move(provider), services.ai ? &services.ai->runIds : nullptr,
                                     services.scheduler);
}

AIActionsFeature::~AIActionsFeature() = default;

void AIActionsFeature::install(WindowKinds& kinds, Gio::ActionMap& actions) {
    actions_ = &actions;
    context().provide<AIWindowRuns>(*runs_);
    const auto weak = weakFrom(this);
    const auto answered = [](const BridgeMessage& message) { message.reply(std::nullopt); };
    kinds.on(PageKind::aiForm, [weak, answered](const BridgeMessage& message) {
        if (const auto self = weak.lock()) self->runs_->showForm(message.payload);
        answered(message);
    });
    kinds.on(PageKind::aiFixDiagram, [weak, answered](const BridgeMessage& message) {
        if (const auto self = weak.lock()) self->runs_->fixDiagram();
        answered(message);
    });
    kinds.on(PageKind::aiRetry, [weak, answered](const BridgeMessage& message) {
        const auto self = weak.lock();
        if (const auto id = runId(message.payload); self && id) self->runs_->send(*id);
        answered(message);
    });
    kinds.on(PageKind::aiCancel, [weak, answered](const BridgeMessage& message) {
        const auto self = weak.lock();
        if (const auto id = runId(message.payload); self && id) self->runs_->cancel(*id);
        answered(message);
    });

    for (int tag = 0; tag < kAITags; ++tag) {
        auto action = Gio::SimpleAction::create(aiAction(tag), Glib::VARIANT_TYPE_STRING);
        action->signal_activate().connect([weak](const Glib::VariantBase& parameter) {
            const auto self = weak.lock();
            if (const auto name = text(parameter); self && name) self->runs_->runAction(*name);
        });
        action->set_enabled(false);
        actions.add_action(action);
    }
    // The image menu's AI item: the action it names, or the beep when it may not run now.
    auto describe = Gio::SimpleAction::create("describeContextImage", Glib::VARIANT_TYPE_STRING);
    describe->signal_activate().connect([weak](const Glib::VariantBase& parameter) {
        const auto self = weak.lock();
        const auto name = text(parameter);
        if (!self || !name) return;
        // GTK activates only an enabled action, but the menu may have been validated before a
        // proposal began to wait or the note turned read-only: the rule decides again now.
        if (!writesMetadata(self->context().facts().commandFacts())) return self->beep();
        self->runs_->runAction(*name);
    });
    describe->set_enabled(false);
    actions.add_action(describe);
}

void AIActionsFeature::validate(const CommandFacts& facts) {
    if (actions_) applyRules(*actions_, kAIActionRules, facts);
}

std::span<const ActionRule> AIActionsFeature::rules() { return kAIActionRules; }

void AIActionsFeature::viewInstalled() { runs_->cancelAll(); }

void AIActionsFeature::retargeted() { runs_->cancelAll(); }

void AIActionsFeature::beep() const {
    if (const auto& web = context().web()) gtk_widget_error_bell(web->widget());
    else if (auto* window = context().gtkWindow()) window->error_bell();
}

void AIActionsFeature::showForm(const json& payload, const AIActionItem* action, const AIProvider& provider,
                                std::int64_t generation) {
    const json* rect = payload.is_object() ? bridgeField(payload, "rect") : nullptr;
    const ViewRect anchor = context().popovers().viewRect(rect && rect->is_object() ? *rect : json::object(), 1);
    closeForm();
    auto flags = AIFormPopover::flags(payload, provider.local ? std::nullopt : std::optional(provider.name));
    std::optional<AIActionItem> asking;
    std::string text;
    if (action && action->param) asking = *action;
    else if (action) text = action->name;
    auto model = std::make_unique<AIFormModel>(std::move(flags), AIActionItem::all(), context().services().defaults,
                                               std::move(asking), std::move(text));
    const auto weak = weakFrom(this);
    auto* form = Gtk::make_managed<AIFormPopover>(
        std::move(model), provider.footer(),
        [weak, payload, generation](Gtk::Popover& form, const AIFormModel::Run& run) {
            form.popdown();
            if (const auto self = weak.lock())
                self->runs_->formRun(payload, generation, run.instruction, run.change, run.model, run.context, run.place);
        });
    form->signal_closed().connect([weak, form, generation] {
        // Out of the window once GTK is done hiding it; the page gets the keys back.
        Glib::signal_idle().connect_once([weak, form, generation] {
            const auto self = weak.lock();
            if (!self || self->context().popovers().popover(PopoverSlot::ai) != form) return;
            self->closeForm();
            self->context().popovers().focusEditor(PopoverToken{generation});
        });
    });
    form->signal_map().connect([] { g_debug("ai form shown"); });
    context().popovers().presentPopover(PopoverSlot::ai, *form, anchor);
}

void AIActionsFeature::closeForm() {
    Gtk::Popover* form = context().popovers().popover(PopoverSlot::ai);
    if (!form) return;
    form->popdown();
    // Parented to the window's widgets, a closed form would stay there until the tab goes.
    if (form->get_parent()) form->unparent();
}

void AIActionsFeature::showSetUp() {
    auto* window = context().gtkWindow();
    if (!window) return;
    constexpr int kOpenSettings = 1;
    showAlert({.message = Localization::title("Choose a model for AI actions."),
               .buttons = {{Localization::title("Open Settings"), kOpenSettings},
                           {Localization::title("Cancel"), static_cast<int>(Gtk::ResponseType::CANCEL)}},
               .defaultResponse = kOpenSettings,
               .parent = window,
               .closesWithParent = true},
              [offers = context().services().offers](int response) {
                  auto* ai = offers->find<AICommands>();
                  if (response == kOpenSettings && ai) ai->showAISettings();
              });
}

std::shared_ptr<WindowFeature> makeAIActions(WindowContext& context) { return std::make_shared<AIActionsFeature>(context); }

}  // namespace tovra
