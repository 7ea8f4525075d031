// AIDocumentRun.hpp - one whole-document AI run of a window: the parts not sent yet, the
// requests in flight, and the token and cost totals of the parts answered so far.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "TovraCore/Records.hpp"
#include "ai/AIProvider.hpp"

namespace tovra {

/// Main thread only.
class AIDocumentRun {
public:
    /// The most requests one run keeps in flight.
    static constexpr std::size_t kInFlight = 4;

    /// `parts`: the messages of each part, in part order.
    AIDocumentRun(std::int32_t id, AIProvider provider, std::vector<std::vector<TovraCore::AiMessage>> parts);

    const std::int32_t id;
    const AIProvider provider;
    /// The target language of a translation; none for a review.
    std::optional<std::string> language;
    /// Parts not yet sent, in part order.
    std::vector<std::pair<int, std::vector<TovraCore::AiMessage>>> waiting;
    /// The running request of each part.
    std::map<int, std::shared_ptr<AICancellable>> tasks;
    std::int64_t input = 0;
    std::int64_t output = 0;
    /// None once any answer came without a cost.
    std::optional<double> cost = 0.0;

    /// Adds an answer's usage to the totals.
    void count(const std::optional<TovraCore::AiUsage>& usage);
    /// The `usage` of the next `ai.documentPart`: the totals so far, with `cost` while known;
    /// null while nothing was counted.
    nlohmann::json usage() const;
    /// Sends nothing more: the waiting parts are dropped and the running requests cancelled.
    void cancel();
};

}  // namespace tovra
