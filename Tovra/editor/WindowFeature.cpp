// WindowFeature.cpp - what every window feature shares.
#include "editor/WindowFeature.hpp"

#include "editor/ActionStates.hpp"

namespace tovra {

void WindowFeature::applyRules(Gio::ActionMap& actions, std::span<const ActionRule> rules, const CommandFacts& facts) {
    for (const auto& rule : rules) setActionEnabled(actions, rule.action, rule.enabled(facts));
}

// The first rule naming the action decides, compared by text. An empty result means no rule names
// it, which callers must keep apart from false, a rule that disables it.
std::optional<bool> WindowFeature::ruled(std::span<const ActionRule> rules, std::string_view action,
                                         const CommandFacts& facts) {
    for (const auto& rule : rules)
        if (rule.action == action) return rule.enabled(facts);
    return std::nullopt;
}

}  // namespace tovra
