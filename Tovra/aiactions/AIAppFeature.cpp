// AIAppFeature.cpp
#include "aiactions/AIAppFeature.hpp"

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include "ai/AiServices.hpp"
#include "aiactions/AIActionsMenu.hpp"
#include "aiactions/AIActionsFeature.hpp"
#include "aiactions/AISettingsPane.hpp"
#include "editor/EditorServices.hpp"
#include "ui/ScopedConnection.hpp"

namespace tovra {

namespace {

// The AI tab. A key typed there and never submitted is saved whenever any window closes.
class AIPaneView final : public SettingsPaneView {
public:
    // The pane's address goes into the caller's pointer, so the feature can reach the pane while
    // the settings window owns this view.
    AIPaneView(Defaults& defaults, AiServices& ai, const Glib::RefPtr<Gtk::Application>& application,
               const SettingsPaneHost& host, AISettingsPane*& shown)
        : pane_(defaults, ai, host.width, {.window = host.parent}), shown_(shown) {
        shown_ = &pane_;
        if (!application) return;
        // Windows already open are watched here and later ones through `signal_window_added`, so
        // both kinds save the key.
        for (auto* open : application->get_windows()) watch(*open);
        added_ = application->signal_window_added().connect([this](Gtk::Window* added) { watch(*added); });
    }
    // The shared pointer is cleared before the members go, so the feature never sees a destroyed
    // pane.
    ~AIPaneView() override { shown_ = nullptr; }
    Gtk::Widget& widget() override { return pane_.widget(); }

private:
    void watch(Gtk::Window& window) {
        // The last argument, false, connects ahead of the window's default handler. A window that
        // hides on close ends the emission in that handler, and the key would not be saved.
        closes_.emplace_back(window.signal_close_request().connect(
            [this] {
                pane_.saveKey();
                // False lets the close go on.
                return false;
            },
            false));
    }

    AISettingsPane pane_;
    AISettingsPane*& shown_;
    // After the pane, so no window's closing reaches it once it goes.
    ScopedConnection added_;
    std::vector<ScopedConnection> closes_;
};

}  // namespace

AIAppFeature::AIAppFeature(AppFeatureServices services, Hooks hooks) : services_(services), hooks_(std::move(hooks)) {}

AIAppFeature::~AIAppFeature() = default;

std::vector<WindowFeatureMaker> AIAppFeature::makeWindowFeatures() const { return {makeAIActions}; }

void AIAppFeature::addServices(EditorServices& editors) {
    // One set of services serves every window: later calls skip this block and hand out the same
    // pointer.
    if (!ai_) {
        ai_ = makeAiServices(services_.mainQueue, services_.scheduler, editors.clock);
        application_ = editors.application;
    }
    editors.ai = ai_.get();
    // An offers object that already answers with this feature gets no second offer.
    if (editors.offers->find<AICommands>() != this) offers_.push_back(WindowOffers::hold<AICommands>(editors.offers, *this));
}

std::vector<SettingsPaneEntry> AIAppFeature::settingsPanes() {
    // The pane keeps using `*ai_`, so there is no tab to build until `addServices` has run.
    if (!ai_) return {};
    return {{SettingsPane::ai, [this](const SettingsPaneHost& host) {
                 return std::make_unique<AIPaneView>(services_.defaults, *ai_, application_, host, pane_);
             }}};
}

void AIAppFeature::addMenuSections(MenuSections& sections) {
    menu_ = std::make_unique<AIActionsMenu>(AIActionsMenu::Config{
        .sections = sections,
        .defaults = services_.defaults,
        .showToolbarItems = hooks_.showToolbarItems,
    });
    menu_->refill();
}

void AIAppFeature::showAISettings() {
    if (hooks_.showSettings) hooks_.showSettings();
}

void AIAppFeature::refreshAiActions() {
    // A refresh that comes before the menu is built has nothing to refill; `addMenuSections` fills
    // it then.
    if (menu_) menu_->refill();
}

void AIAppFeature::applicationWillTerminate() {
    // The pane saves before the drain, so a key handed over here is covered by it too.
    if (pane_) pane_->saveKey();
    if (ai_) ai_->keys->drain();
}

}  // namespace tovra
