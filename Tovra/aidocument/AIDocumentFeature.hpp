// AIDocumentFeature.hpp - Review Whole Document and Translate Document of a window: the page
// splits the note into parts, the provider answers them at most four at a time, and the end
// shows the suggestions or opens the translation as a document of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ai/AIActionItem.hpp"
#include "ai/AIProvider.hpp"
#include "editor/WindowFeature.hpp"

namespace tovra {

class AIDocumentRun;
class AIWindowRuns;

class AIDocumentFeature final : public WindowFeature {
public:
    using Started = std::function<void(std::optional<int> parts)>;

    explicit AIDocumentFeature(WindowContext& context);
    ~AIDocumentFeature() override;

    /// "reviewDocumentWithAI" and "translateDocumentWithAI".
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    void validate(const CommandFacts& facts) override;
    /// Its actions and when the window's facts enable them.
    static std::span<const ActionRule> rules();

    /// The menu commands: the page counts the parts, then the confirmation asks.
    void review();
    void translate();

    /// Starts a review with `text`: a listed action's name (any case) or an instruction.
    void beginDocumentReview(const std::string& text, Started started = {});
    /// Starts a translation with the translate action into `language`.
    void beginDocumentTranslation(const AIActionItem& action, const std::string& language, Started started = {});

    /// The ends of the runs: the page's `done`.
    void documentReviewEnded(const nlohmann::json& done);
    void documentTranslated(const nlohmann::json& done, const std::string& language);
    /// Writes the translation beside the document's file and opens it; an untitled document
    /// gets an untitled translation. Throws what kept the file from being made.
    void openTranslation(const std::string& text, const std::string& language);
    void openUntitledTranslation(const std::string& text);

    /// The actions a review offers: rewriting, shortening and translating ones without a
    /// parameter, in order.
    static std::vector<AIActionItem> documentActions(const std::vector<AIActionItem>& all);

private:
    AIWindowRuns& ai() const;
    std::vector<AIActionItem> actions() const;
    /// The provider for a command, or none after the alert that asks for one.
    std::optional<AIProvider> commandProvider();
    void askDocumentReview(int parts, const AIProvider& provider);
    void askDocumentTranslation(int parts, const AIProvider& provider);
    void ask(const std::string& message, const std::string& detail, const std::vector<std::string>& choices,
             const std::string& label, const std::string& placeholder, const std::string& button,
             std::function<void(const std::string& value)> chosen);
    void begin(nlohmann::json payload, const AIProvider& provider, std::optional<std::string> language, Started started);
    void askNextPart(const std::shared_ptr<AIDocumentRun>& run, std::int64_t generation);
    void partDone(const std::shared_ptr<AIDocumentRun>& run, int part, std::int64_t generation, AIResult result);
    void documentRefused(const std::string& title, const std::string& detail);
    void beep() const;

    Gio::ActionMap* actions_ = nullptr;
};

std::shared_ptr<WindowFeature> makeAIDocument(WindowContext& context);

}  // namespace tovra
