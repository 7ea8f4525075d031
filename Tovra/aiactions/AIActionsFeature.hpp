// AIActionsFeature.hpp - the AI actions of a window: the runs over the page's selection, the
// page's requests for them, the AI form, the menus' action rows and the image menu's item.
#pragma once

#include <cstdint>
#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "editor/WindowFeature.hpp"

namespace tovra {

class AIRuns;
struct AIActionItem;
struct AIProvider;

/// Offers its runs to the window's other features as the window's AIWindowRuns.
class AIActionsFeature final : public WindowFeature {
public:
    explicit AIActionsFeature(WindowContext& context);
    ~AIActionsFeature() override;

    /// The page's `ai.*` requests, the rows' "aiAction-0" … and "describeContextImage".
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    void validate(const CommandFacts& facts) override;
    /// Its actions and when the window's facts enable them.
    static std::span<const ActionRule> rules();
    /// A new page or another document: every run ends.
    void viewInstalled() override;
    void retargeted() override;

    /// The window's AI runs: made with the feature, never replaced.
    AIRuns& runs() const noexcept { return *runs_; }

private:
    /// The AI form for the page's `ai.form` payload, asking for `action`'s parameter or showing
    /// its name (null: an empty form).
    void showForm(const nlohmann::json& payload, const AIActionItem* action, const AIProvider& provider,
                  std::int64_t generation);
    /// Closes the form and takes it out of the window.
    void closeForm();
    void showSetUp();
    void beep() const;

    std::shared_ptr<AIRuns> runs_;
    Gio::ActionMap* actions_ = nullptr;
};

std::shared_ptr<WindowFeature> makeAIActions(WindowContext& context);

}  // namespace tovra
