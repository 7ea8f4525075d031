// ImagePage.cpp - a window's page as the image rewrites see it.
#include "images/ImagePage.hpp"

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/WindowContext.hpp"

namespace tovra {

namespace {

class WindowPage final : public ImagePage {
public:
    explicit WindowPage(const std::shared_ptr<WindowContext>& context) : context_(context), window_(context.get()) {}

    const void* window() const override { return window_; }
    std::shared_ptr<MarkdownDocument> document() const override {
        const auto context = context_.lock();
        return context ? context->document() : nullptr;
    }
    bool attached() const override {
        const auto context = context_.lock();
        return context && context->attached();
    }
    std::int64_t generation() const override {
        const auto context = context_.lock();
        return context ? context->generation() : -1;
    }
    void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) override {
        if (const auto context = context_.lock()) return context->call(kind, std::move(payload), std::move(done));
        done(BridgeResult::failure({BridgeError::Kind::noWebView, std::string(kBridgeErrorDomain), 0, "the window is gone"}));
    }
    void whenEditable(std::function<void()> work) override {
        if (const auto context = context_.lock()) context->whenEditable(std::move(work));
    }

private:
    std::weak_ptr<WindowContext> context_;
    const void* window_;
};

}  // namespace

std::shared_ptr<ImagePage> windowPage(const std::shared_ptr<WindowContext>& context) {
    return context ? std::make_shared<WindowPage>(context) : nullptr;
}

}  // namespace tovra
