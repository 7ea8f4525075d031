// AIDocumentRunTest.cpp - the token and cost totals of a whole-document run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ai/AIDocumentRun.hpp"

namespace tovra {
namespace {

using nlohmann::json;

// Counts a list of answers into a run and compares the JSON that usage() then gives. Tokens add up
// over the answers that report them, while one answer without a cost or without usage drops the
// cost for good: 0.25, none, 1.0 gives input 4 and output 5 with no cost.
TEST(AIDocumentRun, UsageTotalsKeepTheCostOnlyWhileEveryAnswerHadOne) {
    using Usage = std::optional<TovraCore::AiUsage>;
    struct Case {
        const char* name;
        std::vector<Usage> answers;
        json expected;
    };
    // A run with nothing counted gives JSON null, not zeros. 0.25 and 0.5 are exact in binary, so
    // their sum can be compared for equality.
    const Case cases[] = {
        {"nothing counted yet", {}, nullptr},
        {"costs add up", {TovraCore::AiUsage{2, 3, 0.25}, TovraCore::AiUsage{1, 1, 0.5}}, {{"input", 3}, {"output", 4}, {"cost", 0.75}}},
        {"one answer without a cost", {TovraCore::AiUsage{2, 3, 0.25}, TovraCore::AiUsage{1, 1, std::nullopt}, TovraCore::AiUsage{1, 1, 1.0}},
         {{"input", 4}, {"output", 5}}},
        {"an answer without usage", {TovraCore::AiUsage{2, 3, 0.25}, std::nullopt}, {{"input", 2}, {"output", 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AIDocumentRun run(1, AIProvider{}, {});
        for (const auto& usage : c.answers) run.count(usage);
        EXPECT_EQ(run.usage(), c.expected);
    }
}

}  // namespace
}  // namespace tovra
