// ImagePage.cpp - a window's page as the image rewrites see it.
#include "images/ImagePage.hpp"

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/EditorServices.hpp"
#include "editor/RenameOffers.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"

namespace tovra {

namespace {

// Forwards page requests to a window that may be gone by the time an answer or a later step needs
// it. The context is held by plain reference, so the methods that use it first test the weak
// owner; window() only takes its address, as an identity to compare. Once the owner has expired,
// queries give null, false or -1.
class WindowPage final : public ImagePage {
public:
    WindowPage(std::weak_ptr<const void> owner, WindowContext& context) : owner_(std::move(owner)), context_(context) {}

    const void* window() const override { return &context_; }
    std::shared_ptr<MarkdownDocument> document() const override {
        return owner_.expired() ? nullptr : context_.document();
    }
    bool attached() const override { return !owner_.expired() && context_.facts().attached(); }
    std::int64_t generation() const override { return owner_.expired() ? -1 : context_.facts().generation(); }
    // Completes in either case: with the owner gone, `done` runs at once with a failure, before
    // this returns.
    void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) override {
        if (!owner_.expired()) return context_.call(kind, std::move(payload), std::move(done));
        done(BridgeResult::failure({BridgeError::Kind::noWebView, std::string(kBridgeErrorDomain), 0, "the window is gone"}));
    }
    // With the owner gone, the work is dropped without notice.
    void whenEditable(std::function<void()> work) override {
        if (!owner_.expired()) context_.whenEditable(std::move(work));
    }
    // A record without an identity is not offered.
    void offerRename(const RenameRecord& record) override {
        if (owner_.expired() || !record.identity) return;
        if (auto* offers = context_.find<RenameOffers>()) offers->offerRename(record.from, record.to, *record.identity);
    }

private:
    std::weak_ptr<const void> owner_;
    WindowContext& context_;
};

}  // namespace

std::shared_ptr<ImagePage> windowPage(std::weak_ptr<const void> owner, WindowContext& context) {
    return std::make_shared<WindowPage>(std::move(owner), context);
}

}  // namespace tovra
