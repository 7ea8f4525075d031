// JobHost.cpp - an editor window's context as a job host.
#include "doctools/JobHost.hpp"

#include "doctools/DocumentCheckSnapshot.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/AppDocuments.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorTab.hpp"
#include "editor/WikiIndex.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "platform/MainQueue.hpp"

namespace tovra {

namespace {

// Answers the document tools' questions about an editor window from that window's context. The
// plain host reads the context anew on each call and caches nothing; the guarded host wraps a
// plain one and asks its `gone` function before passing a call on. Once the window is gone, the
// guarded host gives empty answers and fails page requests through the main queue. Neither host
// owns the window, and the two `makeJobHost` overloads choose between them.
class WindowJobHost final : public JobHost {
public:
    explicit WindowJobHost(WindowContext& context) : context_(context) {}

    std::shared_ptr<MarkdownDocument> document() const override { return context_.document(); }
    std::int64_t generation() const override { return context_.facts().generation(); }
    bool attached() const override { return context_.facts().attached(); }
    std::optional<std::filesystem::path> noteSearchRoot() const override {
        const auto document = context_.document();
        const auto* tab = context_.find<EditorTab>();
        // Either source may be missing: without a tab the sidebar is null, and without a document
        // the file path is empty.
        return WikiIndex::noteSearchRoot(tab ? tab->sidebar() : nullptr, document ? document->filePath() : std::nullopt);
    }
    std::vector<std::shared_ptr<MarkdownDocument>> openDocuments() const override {
        if (auto* documents = context_.services().offers->find<AppDocuments>()) return documents->openDocuments();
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

// The wrapped host keeps a bare reference to the context, which dangles once the window is
// destroyed. Each override that would use it must therefore check `live()` first, and a new one
// has to do the same.
class GuardedJobHost final : public JobHost {
public:
    // The queue is fetched now, while the context is sure to exist, so that it can still be
    // reached after the window has gone.
    GuardedJobHost(WindowContext& context, std::function<bool()> gone)
        : inner_(context), queue_(context.services().mainQueue), gone_(std::move(gone)) {}

    std::shared_ptr<MarkdownDocument> document() const override { return live() ? inner_.document() : nullptr; }
    std::int64_t generation() const override { return live() ? inner_.generation() : -1; }
    bool attached() const override { return live() && inner_.attached(); }
    std::optional<std::filesystem::path> noteSearchRoot() const override {
        return live() ? inner_.noteSearchRoot() : std::nullopt;
    }
    std::vector<std::shared_ptr<MarkdownDocument>> openDocuments() const override {
        return live() ? inner_.openDocuments() : std::vector<std::shared_ptr<MarkdownDocument>>{};
    }
    std::map<std::string, bool> markdownFlags() const override {
        return live() ? inner_.markdownFlags() : std::map<std::string, bool>{};
    }
    void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) override {
        // The arguments are moved only on this path, so `done` is still whole for the failure
        // below.
        if (live()) return inner_.call(kind, std::move(payload), std::move(done));
        // Posted instead of called directly, so `done` does not run before `call` has returned and
        // the caller can finish its own bookkeeping first.
        queue_.post([done = std::move(done)] {
            done(BridgeResult::failure({BridgeError::Kind::documentMissing, {}, 0, "The window is gone."}));
        });
    }
    // The application's queue outlives every window.
    const MainQueue& mainQueue() const override { return queue_; }

private:
    // Asked afresh on each call. `gone_` must hold a function, and that function must not touch
    // the window it reports on.
    bool live() const { return !gone_(); }

    WindowJobHost inner_;
    const MainQueue& queue_;
    std::function<bool()> gone_;
};

}  // namespace

std::shared_ptr<JobHost> makeJobHost(WindowContext& context) { return std::make_shared<WindowJobHost>(context); }

// `gone` is kept as long as the host, and so is whatever it captures.
std::shared_ptr<JobHost> makeJobHost(WindowContext& context, std::function<bool()> gone) {
    return std::make_shared<GuardedJobHost>(context, std::move(gone));
}

}  // namespace tovra
