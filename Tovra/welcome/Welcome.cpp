// Welcome.cpp
#include "welcome/Welcome.hpp"

#include <glib.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "ai/AiServices.hpp"
#include "platform/MainQueue.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "welcome/WelcomeWindow.hpp"

namespace tovra {

// Decides at launch whether the crash report question or the AI offer is still due, and runs the
// one window that asks. showAtLaunch() reads the flags, builds the model and sets a timer; when it
// fires, show() writes the flags, starts the provider search and creates the window. Closing goes
// through closed(), which drops the model at once and the window later from the main queue.
Welcome::Welcome(Services services) : services_(std::move(services)) {}

Welcome::~Welcome() {
    // The timer's closure holds a plain `this`, so it is cancelled before anything else goes.
    opening_.cancel();
    window_.reset();
    current_.reset();
}

WelcomeModel::Services Welcome::modelServices() const {
    AiServices& ai = services_.ai;
    // The closures hold the AI services by reference and not this object, so they rely on those
    // services outliving the model.
    return {
        .defaults = services_.defaults,
        .scheduler = services_.scheduler,
        .keys = *ai.keys,
        .listModels =
            [&ai](const AIProvider::Preset& preset, std::string base, std::string key, double seconds,
                  std::function<void(AIClient::ModelsResult)> done) {
                ai.client->models(preset, std::move(base), std::move(key), seconds, std::move(done));
            },
        .find = [&ai](WelcomeModel::Search done) { ai.local->find(std::move(done)); },
        .crashAddress = services_.hooks.crashAddress,
        .startCrashReports = services_.hooks.startCrashReports,
    };
}

bool Welcome::dialogAttached(Gtk::Window& window) {
    for (auto* other : Gtk::Window::list_toplevels())
        if (other != &window && other->get_visible() && other->get_modal() && other->get_transient_for() == &window)
            return true;
    return false;
}

bool Welcome::showAtLaunch() {
    const auto& defaults = services_.defaults;
    // A missing hook counts as no address, and without an address the crash question is never due.
    const auto address = services_.hooks.crashAddress ? services_.hooks.crashAddress() : std::nullopt;
    const bool crash = address && !address->empty() && !defaults.get(keys::crashReportsAsked);
    // The offer is due only while AI is off and has not been offered before.
    const bool ai = !defaults.get(keys::aiEnabled) && !defaults.get(keys::aiOffered);
    g_message("welcome: %s", crash || ai ? "due" : "not due");
    if (!crash && !ai) return false;
    auto model = WelcomeModel::make(modelServices(), crash, ai);
    opening_ = ScopedTimer(services_.scheduler.after(kOpenDelay, [this, model] {
        Gtk::Window* over = services_.hooks.documentWindow ? services_.hooks.documentWindow() : nullptr;
        // Not over a dialog: no flag was written, so the window is due again at the next launch.
        if (over && services_.hooks.dialogAttached && services_.hooks.dialogAttached(*over)) return;
        show(model, over);
    }));
    return true;
}

void Welcome::show(std::shared_ptr<WelcomeModel> model, Gtk::Window* over) {
    // At most one welcome window.
    if (window_) return;
    auto& defaults = services_.defaults;
    // Asked once: a question counts as answered as soon as the window opens with it.
    if (model->crash) defaults.set(keys::crashReportsAsked, true);
    const auto steps = model->steps();
    // The offer is marked as made, and the search started, only when the flow really has the AI
    // step.
    if (std::find(steps.begin(), steps.end(), WelcomeModel::Step::ai) != steps.end()) {
        defaults.set(keys::aiOffered, true);
        model->search();
    }
    window_ = std::make_unique<WelcomeWindow>(model, services_.scheduler, services_.appearance, [this] { closed(); });
    current_ = model;
    // The model is shared and can outlive its window. The watch covers this object's end, and
    // comparing the pointers keeps an old model from closing a later window.
    model->setClose([this, watch = alive_.watch(), window = window_.get()] {
        if (!watch.expired() && window_.get() == window) window->close();
    });
    window_->place(over);
    window_->window().present();
}

void Welcome::closed() {
    current_.reset();
    // The window goes after the signal that told of its closing has returned.
    services_.main.post([this, watch = alive_.watch()] {
        // Until this runs window_ is still set, so show() opens nothing in between.
        if (!watch.expired() && !current_) window_.reset();
    });
}

}  // namespace tovra
