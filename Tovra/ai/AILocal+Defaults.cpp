// AILocal+Defaults.cpp - a found provider made the chosen one. Apart from the runner, so that
// a program that only sends requests links no settings store.
#include "ai/AILocal.hpp"

#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"

namespace tovra {

void AILocal::use(const AIFound& found, Defaults& defaults) {
    const auto& preset = AIProvider::Preset::named(found.id);
    defaults.set(keys::aiProvider, found.id);
    defaults.set(keys::aiBaseURL, found.base == preset.base ? std::string() : found.base);
    const bool http = preset.kind.transport == AIProvider::Kind::Transport::http;
    defaults.set(keys::aiModel, http && !found.models.empty() ? found.models.front() : std::string());
    defaults.set(keys::aiEnabled, true);
}

}  // namespace tovra
