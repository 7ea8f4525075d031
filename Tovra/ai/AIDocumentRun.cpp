// AIDocumentRun.cpp
#include "ai/AIDocumentRun.hpp"

#include <nlohmann/json.hpp>

namespace tovra {

AIDocumentRun::AIDocumentRun(std::int32_t id, AIProvider provider, std::vector<std::vector<TovraCore::AiMessage>> parts)
    : id(id), provider(std::move(provider)) {
    waiting.reserve(parts.size());
    // The index stays with its messages, so a part keeps its number after others leave `waiting`.
    for (std::size_t part = 0; part < parts.size(); ++part) waiting.emplace_back(static_cast<int>(part), std::move(parts[part]));
}

// Once dropped, the cost never comes back here, as a partial sum would understate the total: costs
// 0.02, none, 0.03 end with none, while reported tokens still add up.
void AIDocumentRun::count(const std::optional<TovraCore::AiUsage>& usage) {
    if (!usage) {
        cost.reset();
        return;
    }
    input += usage->input;
    output += usage->output;
    if (cost && usage->cost) *cost += *usage->cost;
    else cost.reset();
}

nlohmann::json AIDocumentRun::usage() const {
    // Without tokens the result is null, even if a cost was added.
    if (input + output <= 0) return nullptr;
    nlohmann::json totals{{"input", input}, {"output", output}};
    if (cost) totals["cost"] = *cost;
    return totals;
}

void AIDocumentRun::cancel() {
    waiting.clear();
    // A cancelled request may end at once: the map is emptied before any handle is told.
    auto running = std::exchange(tasks, {});
    // Walking the local map keeps iterators valid if a cancellation changes `tasks`.
    for (const auto& [part, task] : running)
        if (task) task->cancel();
}

}  // namespace tovra
