// AIRuns.hpp - the AI runs of one editor window: which run the page's request starts, the
// prompt of every live run, its request, the paced partial answers, its end and its retry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TovraCore/Records.hpp"
#include "ai/AIActionItem.hpp"
#include "ai/AIProvider.hpp"
#include "ai/AiServices.hpp"
#include "ai/AIDocumentRun.hpp"
#include "ai/AIRunProvider.hpp"
#include "ai/AIWindowRuns.hpp"
#include "web/BridgeCaller.hpp"
#include "web/PageKindTypes.hpp"

namespace tovra {

class MarkdownDocument;
class Scheduler;

/// Main thread only. Every callback of a run holds the runs weakly and remembers the page's
/// generation at its start: nothing reaches a page that was replaced, nor a closed window.
class AIRuns final : public AIWindowRuns, public std::enable_shared_from_this<AIRuns> {
public:
    using ImageResult = AIRunProvider::ImageResult;

    /// What the runs need of their window. Each may be empty: it then does nothing (answers
    /// none or false).
    struct Window {
        std::function<void(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done)> call;
        std::function<std::int64_t()> generation;
        std::function<bool()> attached;
        std::function<std::shared_ptr<MarkdownDocument>()> document;
        std::function<void()> beep;
        /// Speaks a text with the high priority.
        std::function<void(const std::string& text)> say;
        /// The alert that asks for a model.
        std::function<void()> showSetUp;
        /// The AI form for the page's payload, with the chosen action (none: an empty form)
        /// and `run` to start what the form returns.
        struct FormRequest {
            nlohmann::json payload;
            std::optional<AIActionItem> action;
            AIProvider provider;
            std::int64_t generation = 0;
        };
        std::function<void(const FormRequest& request)> showForm;
    };

    /// What the runs use of the AI layer; filled from the application's services unless a test
    /// replaces it.
    using Provider = AIRunProvider;

    /// `ids` (the counter of every window; null: one of the runs' own) and `scheduler` outlive
    /// the runs.
    AIRuns(Window window, Provider provider, AIRunIds* ids, Scheduler& scheduler);

    // What the window's menus and page ask.

    /// The menu row of the action `name`: the page is asked for its selection, and its
    /// `ai.form` finds the action.
    void runAction(const std::string& name);
    /// Runs the first diagram-fixing action; the beep when none may run.
    void fixDiagram();
    /// The page asks for a run over its selection (`ai.form`).
    void showForm(nlohmann::json payload);
    /// Starts a run the form returned; not when the page changed since `generation`.
    void formRun(nlohmann::json payload, std::int64_t generation, const std::string& instruction, const std::string& change,
                 const std::optional<std::string>& model, const std::string& context, const std::string& place);
    /// Sends, or sends again, the stored prompt of run `id`.
    void send(std::int32_t id);
    /// Stops and forgets one run.
    void cancel(std::int32_t id);
    /// Stops and forgets every run and the pending action.
    void cancelAll();

    std::optional<std::string> folderStyle() const override;

    /// The most bytes of a style file that count.
    static constexpr std::size_t kStyleLimit = 32768;
    /// Partial answers go to the page at most this often.
    static constexpr auto kPartialPace = std::chrono::milliseconds(50);

    // What the window's other AI features use (ai/AIWindowRuns.hpp).

    void beep() const override;
    std::shared_ptr<AIDocumentRun>& documentRun() noexcept override { return document_; }
    std::int32_t nextId() override { return ids_.next(); }
    const Provider& provider() const noexcept override { return provider_; }
    void announce(const std::string& text) const override { say(text); }
    void showSetUp() const override {
        if (window_.showSetUp) window_.showSetUp();
    }

    // For tests.
    bool live(std::int32_t id) const { return messages_.contains(id); }
    const std::optional<AIActionItem>& pending() const noexcept { return pending_; }
    std::size_t running() const noexcept { return tasks_.size(); }

private:
    void begin(nlohmann::json payload, const std::string& instruction, const std::string& change,
               const std::optional<std::string>& model, const std::string& context);
    void fail(std::int32_t id, const AIProvider::Failure& failure);
    void showPartial(std::int32_t id, std::string text, std::int64_t generation);
    void flushPartial(std::int32_t id, std::int64_t generation);
    void finish(std::int32_t id, AIResult result);
    void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) const;
    std::int64_t generation() const;
    void say(const std::string& text) const;

    Window window_;
    Provider provider_;
    AIRunIds ownIds_;
    AIRunIds& ids_;
    Scheduler& scheduler_;

    std::map<std::int32_t, std::vector<TovraCore::AiMessage>> messages_;
    std::map<std::int32_t, std::shared_ptr<AICancellable>> tasks_;
    std::map<std::int32_t, std::string> models_;
    std::map<std::int32_t, TovraCore::AiImage> images_;
    std::map<std::int32_t, std::string> sources_;
    std::optional<AIActionItem> pending_;
    std::shared_ptr<AIDocumentRun> document_;
    std::map<std::int32_t, std::string> partials_;
    std::set<std::int32_t> sending_;
};

/// The `ai.begin` payload of a run: the base object's `from`, `to`, `was` and `keep`, then the
/// run's id, instruction, change and context, `place` when below or above, `revise` when set.
nlohmann::json aiBeginPayload(const nlohmann::json& base, const nlohmann::json& form, std::int32_t id,
                              const std::string& instruction, const std::string& change, const std::string& context);

/// The style text of one style file: at most `limit` bytes, none with a zero byte or when no
/// UTF-8 text remains after dropping up to three bytes at the end.
std::optional<std::string> readStyleFile(const std::filesystem::path& file, std::size_t limit);

}  // namespace tovra
