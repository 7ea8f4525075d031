// The editor page against the real host: it takes an attachment, reports what WebKit's
// "InsertText" editing command types as change sets in UTF-16 offsets with the text's hash, and
// answers a flush only once its edits are in.
#include "web/tests/ReadyViewTest.hpp"

namespace tovra::test {
namespace {

std::uint32_t fnv1a(std::u16string_view text) {
    std::uint32_t hash = 2166136261u;
    for (const char16_t unit : text) {
        hash ^= unit;
        hash *= 16777619u;
    }
    return hash;
}

class WebPageTest : public OwnedViewTest {
protected:
    void SetUp() override {
        OwnedViewTest::SetUp();
        if (HasFatalFailure()) return;
        owner->gen = 4;
        view->setController(owner);
    }

    BridgeResult send(const std::string& kind, json payload) {
        return ReadyViewTest::send({owner->docId, 1, owner->gen, view}, kind, std::move(payload));
    }

    // Types `text` over the selection [from, to) as the platform's text input does, and
    // waits until the page holds `want`.
    void type(int from, int to, const std::string& text, const std::string& want) {
        const auto selected = runScript(view->webView(),
                                        "tovra.view.focus();"
                                        "tovra.view.dispatch({selection: {anchor: +from, head: +to}});",
                                        {{"from", std::to_string(from)}, {"to", std::to_string(to)}});
        ASSERT_TRUE(selected.error.empty()) << selected.error;
        webkit_web_view_execute_editing_command_with_argument(view->webView(), "InsertText", text.c_str());
        ASSERT_TRUE(pumpUntil([&] {
            return runScript(view->webView(), "return tovra.view.state.doc.toString();").value == json(want);
        }));
    }
};

TEST_F(WebPageTest, ReportsEditsAsChangeSetsWithTheirHash) {
    const auto attached = send("attach", {{"revision", 5},
                                          {"text", "a\xF0\x9F\x98\x80" "b"},  // "a😀b"
                                          {"selection", {{"anchor", 0}, {"head", 0}}},
                                          {"mode", "live"},
                                          {"readOnly", false}});
    ASSERT_TRUE(attached.ok()) << attached.error().message;
    const json& steps = attached.value()["steps"];
    ASSERT_TRUE(steps.is_array());
    EXPECT_EQ(steps.size(), 3u);

    type(3, 3, "X", "a\xF0\x9F\x98\x80Xb");  // "X" typed after the emoji: UTF-16 offset 3
    ASSERT_TRUE(pumpUntil([&] { return owner->payloads.size() == 1; }));
    const json& first = owner->payloads[0];
    EXPECT_EQ(first["baseRevision"], 5);
    EXPECT_EQ(first["revision"], 6);
    EXPECT_EQ(first["changes"], json::parse(R"([[3, 3, "X"]])"));
    EXPECT_EQ(first["hash"], fnv1a(u"a\U0001F600Xb"));

    // Another emoji with the same high surrogate: the change must not cut the pair. While the
    // edit waits for its answer, a flush waits too.
    owner->holdReplies = true;
    type(1, 3, "\xF0\x9F\x98\x81", "a\xF0\x9F\x98\x81Xb");
    ASSERT_TRUE(pumpUntil([&] { return owner->held.size() == 1; }));
    EXPECT_EQ(owner->payloads[1]["changes"], json::parse(R"([[1, 3, "\ud83d\ude01"]])"));
    EXPECT_EQ(owner->payloads[1]["hash"], fnv1a(u"a\U0001F601Xb"));
    std::optional<BridgeResult> flushed;
    caller.call({owner->docId, 1, owner->gen, view}, "flush", {{"reason", "save"}},
                [&](BridgeResult r) { flushed = std::move(r); });
    pumpFor(200ms);
    EXPECT_FALSE(flushed.has_value());
    owner->held[0]();
    ASSERT_TRUE(pumpUntil([&] { return flushed.has_value(); }));
    ASSERT_TRUE(flushed->ok());
    EXPECT_EQ(flushed->value(), (json{{"revision", 7}, {"composing", false}}));
}

TEST_F(WebPageTest, RefusesKindsItDoesNotKnowAndRequestsOfAnOlderAttachment) {
    ASSERT_TRUE(send("attach", {{"revision", 1}, {"text", ""}}).ok());
    // The application sends no such kind; the page is asked directly.
    const auto unknown = runScript(view->webView(), "return await tovra.receive(m);",
                                   {{"m", json{{"protocolVersion", 1},
                                               {"documentId", *owner->docId},
                                               {"viewId", 1},
                                               {"attachmentGeneration", owner->gen},
                                               {"requestId", 99},
                                               {"kind", "no.such"},
                                               {"payload", json::object()}}
                                              .dump()}});
    ASSERT_TRUE(unknown.value.has_value()) << unknown.error;
    EXPECT_EQ(BridgeResult::fromAnswer(*unknown.value).error().message, "unknown-kind: no.such");

    owner->gen = 3;
    const auto stale = send("flush", json::object());
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.error().message, "stale-generation: flush");
}

}  // namespace
}  // namespace tovra::test
