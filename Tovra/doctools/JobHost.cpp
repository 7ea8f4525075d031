// JobHost.cpp - an editor window's context as a job host.
#include "doctools/JobHost.hpp"

#include "doctools/DocumentCheckSnapshot.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorTab.hpp"
#include "editor/WikiIndex.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"

namespace tovra {

namespace {

class WindowJobHost final : public JobHost {
public:
    explicit WindowJobHost(WindowContext& context) : context_(context) {}

    std::shared_ptr<MarkdownDocument> document() const override { return context_.document(); }
    std::int64_t generation() const override { return context_.facts().generation(); }
    bool attached() const override { return context_.facts().attached(); }
    std::optional<std::filesystem::path> noteSearchRoot() const override {
        const auto document = context_.document();
        const auto* tab = context_.find<EditorTab>();
        return WikiIndex::noteSearchRoot(tab ? tab->sidebar() : nullptr, document ? document->filePath() : std::nullopt);
    }
    std::vector<std::shared_ptr<MarkdownDocument>> openDocuments() const override {
        const auto& hooks = context_.services().hooks;
        if (hooks.openDocuments) return hooks.openDocuments();
        // Without the application's list only the window's own document is open.
        if (auto document = context_.document()) return {document};
        return {};
    }
    std::map<std::string, bool> markdownFlags() const override {
        return DocumentCheckSnapshot::markdownFlags(context_.services().defaults);
    }
    void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) override {
        context_.call(kind, std::move(payload), std::move(done));
    }
    const MainQueue& mainQueue() const override { return context_.services().mainQueue; }

private:
    WindowContext& context_;
};

}  // namespace

std::shared_ptr<JobHost> makeJobHost(WindowContext& context) { return std::make_shared<WindowJobHost>(context); }

}  // namespace tovra
