// Requests to a real editor page: the envelope it receives, and how each kind of answer comes
// back. The answers come from handlers the test puts in place of the page's own.
#include "web/tests/ReadyViewTest.hpp"

namespace tovra::test {
namespace {

// Real kinds (the caller sends no others) whose page handlers the test replaces.
constexpr const char* kAnswer = "find.selection";
constexpr const char* kThrow = "selection.plain";
constexpr const char* kEnvelope = "selection.markdown";
// SetUp installs nothing for this kind; the one test that uses it puts in its own handler.
constexpr const char* kHang = "spell.text";

class WebCallTest : public ReadyViewTest {
protected:
    void SetUp() override {
        ReadyViewTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this check the
        // script would run on a view that may not be ready.
        if (HasFatalFailure()) return;
        // The kinds are passed in as named arguments of the script. The first handler returns the
        // "answer" member of its payload unchanged, which lets a test choose any shape of answer.
        // The third wraps the whole message it received as its result, so the envelope can be read
        // back.
        const auto installed = runScript(view->webView(),
                                         "tovra.handlers[answer] = async (p) => p.answer;"
                                         "tovra.handlers[thrower] = async () => { throw new Error('page broke'); };"
                                         "tovra.handlers[envelope] = async (p, m) => ({result: m});",
                                         {{"answer", kAnswer}, {"thrower", kThrow}, {"envelope", kEnvelope}});
        ASSERT_TRUE(installed.error.empty()) << installed.error;
        // The three numbers differ from each other, so fields swapped in the envelope would show.
        target = {.documentId = 7, .viewId = 3, .generation = 2, .web = view};
    }

    // Hides the send of the base class and uses the target as it stands at the time of the call,
    // so a changed generation applies from the next request on.
    BridgeResult send(const std::string& kind, json payload) {
        return ReadyViewTest::send(target, kind, std::move(payload));
    }

    BridgeTarget target;
};

TEST_F(WebCallTest, MapsEachShapeOfAnswer) {
    struct Case {
        const char* name;
        json answer;
        std::optional<json> value;  // nothing: a page error with `description`
        std::string description;
    };
    // An "error" that is a dictionary decides first and reads as code, colon, message, with a
    // missing part left empty, so {} gives ": ". Otherwise "result" is the value. An answer with
    // neither, or one that is no dictionary, succeeds with null.
    const Case cases[] = {
        {"result 0", {{"result", 0}}, json(0), ""},
        {"result dictionary", {{"result", {{"a", 1}}}}, json{{"a", 1}}, ""},
        {"error with code and message", {{"error", {{"code", "E"}, {"message", "it broke"}}}}, std::nullopt, "E: it broke"},
        {"numeric code, no message", {{"error", {{"code", 5}}}}, std::nullopt, "5: "},
        {"message without code", {{"error", {{"message", "m"}}}}, std::nullopt, ": m"},
        {"dictionary error wins over result", {{"error", json::object()}, {"result", 3}}, std::nullopt, ": "},
        {"string error is no error", {{"error", "bad"}, {"result", 3}}, json(3), ""},
        {"string answer", "text", json(nullptr), ""},
        {"array answer", json::array({1, 2}), json(nullptr), ""},
        {"number answer", 42, json(nullptr), ""},
        {"empty dictionary", json::object(), json(nullptr), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = send(kAnswer, {{"answer", c.answer}});
        // A json(nullptr) is a value too, so the rows that expect null take this branch; only
        // std::nullopt leads to the error checks.
        if (c.value) {
            ASSERT_TRUE(result.ok()) << result.error().message;
            EXPECT_EQ(result.value(), *c.value);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().kind, BridgeError::Kind::page);
            EXPECT_EQ(result.error().domain, kBridgeErrorDomain);
            EXPECT_EQ(result.error().code, 1);
            EXPECT_EQ(result.error().message, c.description);
        }
    }
}

TEST_F(WebCallTest, TextBeyondAsciiCrossesBothWaysUnchanged) {
    // Holds what is easily damaged on the way through JSON and script: a character outside the
    // BMP, the line separator U+2028, quotes, a backslash and a control character. The space after
    // \x01 ends the escape, as the "e" of "end" would otherwise be read as a hex digit.
    const std::string text = "caf\u00e9 \u65e5\u672c\u8a9e \U0001F600 \u2028 \"q\" \\ \t\n\x01 end";
    const auto result = send(kAnswer, {{"answer", {{"result", {{"text", text}, {"\u00fcber", 1}}}}}});
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result.value(), (json{{"text", text}, {"\u00fcber", 1}}));

    // Bytes that are no UTF-8 arrive as replacement characters.
    const auto broken = send(kAnswer, {{"answer", {{"result", std::string("a\xff b")}}}});
    ASSERT_TRUE(broken.ok()) << broken.error().message;
    EXPECT_EQ(broken.value(), json("a\ufffd b"));
}

TEST_F(WebCallTest, AThrownErrorIsAScriptFailure) {
    const auto result = send(kThrow, json::object());
    ASSERT_FALSE(result.ok());
    // A throw is kept apart from an error that the page returns as its answer, which has the kind
    // page.
    EXPECT_EQ(result.error().kind, BridgeError::Kind::script);
    // The text is only searched for, so other wording around the page's own message does no harm.
    EXPECT_NE(result.error().message.find("page broke"), std::string::npos) << result.error().message;
}

TEST_F(WebCallTest, NumbersRequestsFromOneAndSkipsNoneWhenTheDocumentIsGone) {
    const auto first = send(kEnvelope, {{"flag", true}, {"list", {1, nullptr}}});
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value(), (json{{"protocolVersion", 1},
                                   {"documentId", 7},
                                   {"viewId", 3},
                                   {"attachmentGeneration", 2},
                                   {"requestId", 1},
                                   {"kind", kEnvelope},
                                   {"payload", {{"flag", true}, {"list", {1, nullptr}}}}}));

    // A kind pages do not answer: refused before call returns, nothing sent, no number used.
    std::optional<BridgeResult> unknown;
    caller.call(target, "no.such.kind", json::object(), [&](BridgeResult r) { unknown = std::move(r); });
    // Checked without turning the main loop, which proves that the callback ran inside call.
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->error().kind, BridgeError::Kind::unknownKind);

    // Gone document: answered before call returns, nothing sent, no number used.
    BridgeTarget gone = target;
    gone.documentId.reset();
    std::optional<BridgeResult> missing;
    // The kind itself is one that pages answer, so the missing document is the only reason left to
    // refuse.
    caller.call(gone, kEnvelope, json::object(), [&](BridgeResult r) { missing = std::move(r); });
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->error().kind, BridgeError::Kind::documentMissing);
    EXPECT_EQ(missing->error().message, "The file is no longer at its location.");

    target.generation = 3;  // a new attachment in between
    const auto second = send(kEnvelope, json::object());
    ASSERT_TRUE(second.ok());
    // This is the fourth call on this caller but the second request sent: the two refused ones
    // between used up no number.
    EXPECT_EQ(second.value()["requestId"], 2);
    EXPECT_EQ(second.value()["attachmentGeneration"], 3);
    // Gives the number that the next request will carry, not the last one used.
    EXPECT_EQ(caller.nextRequest(), 3);

    // Another window numbers its own requests.
    BridgeCaller other;
    std::optional<BridgeResult> otherFirst;
    // The second caller talks to the same page and still starts at 1, so the count belongs to the
    // caller and not to the view.
    other.call({.documentId = 7, .viewId = 4, .generation = 1, .web = view}, kEnvelope, json::object(),
               [&](BridgeResult r) { otherFirst = std::move(r); });
    ASSERT_TRUE(pumpUntil([&] { return otherFirst.has_value(); }));
    EXPECT_EQ(otherFirst->value()["requestId"], 1);
    EXPECT_EQ(otherFirst->value()["viewId"], 4);
}

TEST_F(WebCallTest, ARequestPendingWhenThePageProcessEndsFails) {
    // Held by the page: a promise nothing refers to may be collected, and WebKit then fails the
    // call as unreachable before the process ends.
    ASSERT_TRUE(runScript(view->webView(), "tovra.handlers[hang] = () => (window.tovraHang = new Promise(() => {}));",
                          {{"hang", kHang}})
                    .error.empty());
    std::optional<BridgeResult> outcome;
    // Calls the caller directly, because send would turn the main loop waiting for an answer that
    // this handler never gives.
    caller.call(target, kHang, json::object(), [&](BridgeResult r) { outcome = std::move(r); });
    pumpFor(100ms);
    // Shows that the request is really pending, so the failure below comes from the end of the
    // process and not from an earlier error.
    EXPECT_FALSE(outcome.has_value());
    webkit_web_view_terminate_web_process(view->webView());
    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->error().kind, BridgeError::Kind::script);
}

}  // namespace
}  // namespace tovra::test
