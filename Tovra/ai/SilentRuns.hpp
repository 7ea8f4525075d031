// SilentRuns.hpp - a window's AI runs with nothing to hear or ask: no beep, no spoken words, no
// alert asking for a model, no style files. What a window without the AI actions has.
#pragma once

#include <utility>

#include "ai/AIRunProvider.hpp"
#include "ai/AIWindowRuns.hpp"
#include "ai/AiServices.hpp"

namespace tovra {

class SilentRuns final : public AIWindowRuns {
public:
    /// `ids` (null: a counter of the runs' own) outlives the runs. An empty provider allows
    /// nothing and sends nothing.
    explicit SilentRuns(AIRunProvider provider = {}, AIRunIds* ids = nullptr)
        : provider_(std::move(provider)), ids_(ids ? *ids : ownIds_) {}

    const AIRunProvider& provider() const noexcept override { return provider_; }
    std::int32_t nextId() override { return ids_.next(); }
    std::shared_ptr<AIDocumentRun>& documentRun() noexcept override { return run_; }
    std::optional<std::string> folderStyle() const override { return std::nullopt; }
    void beep() const override {}
    void announce(const std::string&) const override {}
    void showSetUp() const override {}

private:
    AIRunProvider provider_;
    AIRunIds ownIds_;
    AIRunIds& ids_;
    std::shared_ptr<AIDocumentRun> run_;
};

}  // namespace tovra
