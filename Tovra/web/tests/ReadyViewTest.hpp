// ReadyViewTest.hpp - test fixtures with one editor view, from a fresh pool, whose page is ready,
// and with a fake window that owns it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "web/BridgeCaller.hpp"
#include "web/PageKind.hpp"
#include "web/tests/WebTestSupport.hpp"
#include "web/WebPool.hpp"

namespace tovra::test {

class ReadyViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGtk();
        pool = WebPool::create({});
        view = pool->make();
        ASSERT_TRUE(pumpUntil([&] { return view->ready(); }));
    }

    /// Sends a request to the page and turns the main loop until it is answered.
    BridgeResult send(const BridgeTarget& target, const std::string& kind, json payload) {
        std::optional<BridgeResult> outcome;
        caller.call(target, kind, std::move(payload), [&](BridgeResult r) { outcome = std::move(r); });
        EXPECT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(BridgeResult::success("never answered"));
    }

    std::shared_ptr<WebPool> pool;
    std::shared_ptr<EditorWebView> view;
    BridgeCaller caller;
};

/// The same view with a fake window for it that handles "doc.changes"; the view is not yet the
/// window's.
class OwnedViewTest : public ReadyViewTest {
protected:
    void SetUp() override {
        ReadyViewTest::SetUp();
        if (HasFatalFailure()) return;
        owner = std::make_shared<FakeOwner>();
        owner->web = view.get();
        FakeOwner::handleOn(*pool->bridge(), PageKind::docChanges);
    }

    std::shared_ptr<FakeOwner> owner;
};

}  // namespace tovra::test
