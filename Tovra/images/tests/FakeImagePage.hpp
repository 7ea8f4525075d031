// FakeImagePage.hpp - a page for the image rewrites whose answers the test gives, and a fixture
// with that page, documents and the asset store.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>

#include "assets/AssetStore.hpp"
#include "images/ImagePage.hpp"
#include "settings/Defaults.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/TempDir.hpp"

namespace tovra::test {

/// A page whose answers the test gives: images.refs answers `dests` at once unless held;
/// rewrites are recorded and answered at once unless held.
class FakePage final : public ImagePage {
public:
    struct Call {
        std::string kind;
        nlohmann::json payload;
        BridgeCaller::Completion done;
    };

    const void* window() const override { return this; }
    std::shared_ptr<MarkdownDocument> document() const override { return shown.lock(); }
    bool attached() const override { return isAttached; }
    std::int64_t generation() const override { return gen; }
    void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) override {
        const std::string name(kind.name());
        if (name == "images.refs") refsAsked.push_back(payload);
        if (name == "images.refs" && failRefs)
            return done(BridgeResult::failure({BridgeError::Kind::page, "test", 1, "refused"}));
        if (name == "images.refs" && !holdRefs) return done(BridgeResult::success({{"dests", dests}, {"epoch", 4}}));
        if (name == "images.rewrite") rewrites.push_back(payload);
        if (name == "images.rewrite" && !holdRewrites) return done(BridgeResult::success(rewriteAnswer));
        held.push_back({name, std::move(payload), std::move(done)});
    }
    void whenEditable(std::function<void()> work) override { waiters.push_back(std::move(work)); }
    void offerRename(const RenameRecord& record) override { offers.push_back(record); }

    void attach() {
        isAttached = true;
        ++gen;
        for (auto& work : std::exchange(waiters, {})) work();
    }

    std::weak_ptr<MarkdownDocument> shown;
    bool isAttached = true;
    std::int64_t gen = 1;
    nlohmann::json dests = nlohmann::json::array();
    bool holdRefs = false;
    bool holdRewrites = false;
    bool failRefs = false;
    nlohmann::json rewriteAnswer = {{"changed", 1}};
    std::vector<nlohmann::json> refsAsked;
    std::vector<nlohmann::json> rewrites;
    std::deque<Call> held;
    std::vector<std::function<void()>> waiters;
    std::vector<RenameRecord> offers;
};

/// Runs the harness's main context until `condition` holds; false when it never did.
inline bool runUntil(DocumentHarness& h, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(h.mainContext(), FALSE);
    }
    return true;
}

/// Waits until the store's queue has done what was queued before, and its results came back.
inline void settle(DocumentHarness& h, AssetStore& store) {
    bool done = false;
    store.async([&] { h.queue.post([&] { done = true; }); });
    EXPECT_TRUE(runUntil(h, [&] { return done; }));
    h.drain();
}

/// Documents in a temporary folder, the asset store over a settings store of their own, and a
/// page that the test answers.
class ImagePageTest : public ::testing::Test {
protected:
    bool until(const std::function<bool()>& condition) { return runUntil(h, condition); }
    void settle() { test::settle(h, store); }

    DocumentHarness h;
    TempDir config;
    Defaults defaults{config / "settings.json", h.scheduler, Defaults::Options{std::chrono::milliseconds(0), false}};
    AssetStore store{defaults, h.queue, h.files / "data/Untitled Assets"};
    std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
};

}  // namespace tovra::test
