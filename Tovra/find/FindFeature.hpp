// FindFeature.hpp - the find commands of a window: the find bar in the pane, the menu's Find
// Next and Find Previous, Use Selection for Find, and the page's find states.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "editor/WindowFeature.hpp"
#include "web/PageKindTypes.hpp"

namespace tovra {

class FindBar;

class FindFeature final : public WindowFeature {
public:
    explicit FindFeature(WindowContext& context);
    ~FindFeature() override;

    /// Find, Find and Replace, Find Next and Previous, Use Selection for Find.
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    void validate(const CommandFacts& facts) override;
    /// Its actions and when the window's facts enable them.
    static std::span<const ActionRule> rules();
    /// Another document: the bar closes.
    void retargeted() override;

    /// The find bar in the pane, made on first use; null before the pane is built.
    FindBar* findBar();
    void showFind();
    void showReplace();
    void findNextMatch();
    void findPreviousMatch();
    /// The menu's step: opens the bar while nothing is searched for; works with the bar closed.
    void findStep(const std::string& direction);
    void useSelectionForFind();
    /// Sends a find request while attached; a find state in the reply goes to the bar.
    void find(ToPageKind kind, nlohmann::json payload);
    /// The page's last find state; null before one came.
    const nlohmann::json& findState() const noexcept { return findState_; }

private:
    void findStateArrived(const nlohmann::json& state);

    // The feature's own group; its window's controller keeps it longer than the feature.
    Gio::ActionMap* actions_ = nullptr;
    std::unique_ptr<FindBar> findBar_;
    nlohmann::json findState_;
};

std::shared_ptr<WindowFeature> makeFind(WindowContext& context);

}  // namespace tovra
