// AIAppFeature.hpp - AI in the whole process: the key store and client every window and the
// settings share, the windows' AI actions, the settings window's AI tab, whose key typed and never
// submitted is saved whenever any window closes and before the application ends, and Edit ▸ AI
// Actions' rows.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <glibmm/refptr.h>

#include "ai/AICommands.hpp"
#include "editor/AppFeature.hpp"
#include "editor/WindowOffers.hpp"

namespace Gtk {
class Application;
}

namespace tovra {

class AIActionsMenu;
class AISettingsPane;
struct AiServices;

class AIAppFeature final : public AppFeature, private AICommands {
public:
    struct Hooks {
        /// Opens the settings window on its AI tab.
        std::function<void()> showSettings;
        /// Shows (true) or hides the "ai" toolbar item of every window.
        std::function<void(bool)> showToolbarItems;
    };

    AIAppFeature(AppFeatureServices services, Hooks hooks);
    ~AIAppFeature() override;

    std::vector<WindowFeatureMaker> makeWindowFeatures() const override;
    WindowPartsPlace windowPartsPlace() const override { return WindowPartsPlace::afterChecks; }
    /// Makes the AI services on the first call, with the windows' clock, and answers the
    /// windows' AI commands.
    void addServices(EditorServices& editors) override;
    /// The AI tab, once the AI services are made; none before.
    std::vector<SettingsPaneEntry> settingsPanes() override;
    /// Edit ▸ AI Actions' rows, which follow the action files, and the AI items, which follow
    /// the setting that turns AI actions on.
    void addMenuSections(MenuSections& sections) override;
    /// A key typed in the AI tab, and a key being saved, reach the keyring.
    void applicationWillTerminate() override;

private:
    void showAISettings() override;
    void refreshAiActions() override;

    AppFeatureServices services_;
    Hooks hooks_;
    std::unique_ptr<AiServices> ai_;
    // The application whose windows' closing saves a key typed in the AI tab; none: no window's
    // closing does.
    Glib::RefPtr<Gtk::Application> application_;
    // The AI tab while the settings window holds it; it uses `ai_`.
    AISettingsPane* pane_ = nullptr;
    std::unique_ptr<AIActionsMenu> menu_;
    // Last, so the offers go first when the feature does.
    std::vector<WindowOffers::Offer> offers_;
};

}  // namespace tovra
