// Messages posted by a real editor page: the envelope checks in their order, the replies, and
// the kinds that need no attached view.
#include <string_view>
#include <type_traits>

#include "web/BridgeHandler.hpp"
#include "web/PageKind.hpp"
#include "web/tests/ReadyViewTest.hpp"

namespace tovra::test {
namespace {

// Posts JSON from a real editor page through the bridge and compares how the page's promise ends.
// There are three outcomes: rejected for a bad envelope, resolved with a reply or error body, or
// resolved with nothing when the message had no request id. The fixture starts with a ready view
// that belongs to no window. A test has to call setController before the owner can handle document
// kinds, and what the owner then says about its view, document and generation decides whether a
// message is current.
json replyBody(const json& requestId, json result) {
    return {{"protocolVersion", 1}, {"requestId", requestId}, {"result", std::move(result)}};
}

// The message repeats what was refused. For protocol-mismatch that is the version as text, so 2
// becomes "2" and a missing one "". For stale-generation and unknown-kind it is the kind.
json errorBody(const json& requestId, const char* code, const std::string& message) {
    return {{"protocolVersion", 1}, {"requestId", requestId}, {"error", {{"code", code}, {"message", message}}}};
}

// The body is taken by value, so a message can be varied in one field while the caller's copy
// stays as it was.
json with(json body, const json& changes) {
    body.update(changes);
    return body;
}

// An error body arrives this way too: the promise is resolved, and the page has to look inside for
// "error".
json replied(json body) { return {{"resolved", true}, {"reply", std::move(body)}}; }
const json kRejected = {{"rejected", "bad envelope"}};
const json kNothing = {{"resolved", true}};  // the post resolved with undefined

class WebBridgeTest : public OwnedViewTest {
protected:
    json post(const json& body) { return postFromPage(view->webView(), body); }

    // An attached message of the owner's current attachment.
    json attached(const std::string& kind, int requestId) const {
        return {{"kind", kind},
                {"protocolVersion", 1},
                {"requestId", requestId},
                {"documentId", *owner->docId},
                {"attachmentGeneration", owner->gen}};
    }

    struct Case {
        const char* name;
        json body;
        json expected;
    };
    // The cases run in order on one page and one view, so whatever a message changes is still
    // there for the rows after it.
    void check(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(post(c.body), c.expected);
        }
    }
};

TEST_F(WebBridgeTest, ChecksTheEnvelopeOfAViewWithoutWindow) {
    // The kind is looked at first: without one the promise is rejected, whether or not there is a
    // request id. The version comes next, and a mismatch without a request id ends as nothing,
    // since the error has no request to go to. Request ids come back unconverted, so 8.5 stays
    // 8.5. A document kind fails as stale here because the view has no window yet.
    check({
        {"no kind", {{"protocolVersion", 1}, {"requestId", 1}}, kRejected},
        {"kind not a string", {{"kind", 3}, {"protocolVersion", 1}, {"requestId", 1}}, kRejected},
        {"body not a dictionary", json::array({"diag.echo"}), kRejected},
        {"version 2", {{"kind", "diag.echo"}, {"protocolVersion", 2}, {"requestId", 5}},
         replied(errorBody(5, "protocol-mismatch", "2"))},
        {"version missing", {{"kind", "diag.echo"}, {"requestId", 6}}, replied(errorBody(6, "protocol-mismatch", ""))},
        {"version as text", {{"kind", "diag.echo"}, {"protocolVersion", "1"}, {"requestId", 7}},
         replied(errorBody(7, "protocol-mismatch", "1"))},
        {"echo returns its payload, request id as received",
         {{"kind", "diag.echo"}, {"protocolVersion", 1}, {"requestId", 8.5}, {"payload", {{"x", {1, 2}}}}},
         replied(replyBody(8.5, {{"x", {1, 2}}}))},
        {"payload not a dictionary counts as empty",
         {{"kind", "diag.echo"}, {"protocolVersion", 1}, {"requestId", 9}, {"payload", "p"}},
         replied(replyBody(9, json::object()))},
        {"ready is heard before any attachment", {{"kind", "editor.ready"}, {"protocolVersion", 1}, {"requestId", 10}},
         replied(replyBody(10, json::object()))},
        {"document kind from the spare", attached("doc.changes", 11),
         replied(errorBody(11, "stale-generation", "doc.changes"))},
        {"no request id: resolved with nothing", {{"kind", "diag.echo"}, {"protocolVersion", 2}}, kNothing},
        {"no request id still rejects a bad envelope", {{"protocolVersion", 1}}, kRejected},
    });
}

TEST_F(WebBridgeTest, AcceptsDocumentKindsOnlyFromTheCurrentAttachment) {
    // From here on the view belongs to the owner. Without this call the first row would be
    // answered as stale, as in the test above.
    view->setController(owner);
    // The attachment is checked before a handler is looked up: "no.such" is an unknown kind in the
    // current generation but stale with generation 0. A generation sent as text does not count as
    // the number.
    check({
        {"handled by the window", attached("doc.changes", 1), replied(replyBody(1, {{"handled", "doc.changes"}}))},
        {"no handler takes it", attached("no.such", 2), replied(errorBody(2, "unknown-kind", "no.such"))},
        {"older generation", with(attached("doc.changes", 3), {{"attachmentGeneration", 0}}),
         replied(errorBody(3, "stale-generation", "doc.changes"))},
        {"unknown kind of an older generation", with(attached("no.such", 4), {{"attachmentGeneration", 0}}),
         replied(errorBody(4, "stale-generation", "no.such"))},
        {"another document", with(attached("doc.changes", 5), {{"documentId", 8}}),
         replied(errorBody(5, "stale-generation", "doc.changes"))},
        {"generation as text", with(attached("doc.changes", 6), {{"attachmentGeneration", "1"}}),
         replied(errorBody(6, "stale-generation", "doc.changes"))},
    });
    // Of the six messages just the first got through to the window; the five refused ones left no
    // trace there.
    EXPECT_EQ(owner->handled, std::vector<std::string>{"doc.changes"});

    // Without a request id the message is still carried out; only the answer is empty.
    json silent = attached("doc.changes", 0);
    silent.erase("requestId");
    EXPECT_EQ(post(silent), kNothing);
    EXPECT_EQ(owner->handled.size(), 2u);
    // An unknown kind without a request id gives the same empty answer as a handled one, so the
    // page cannot tell the two apart.
    EXPECT_EQ(post(with(silent, {{"kind", "no.such"}})), kNothing);

    owner->web = nullptr;  // the window took another view
    // The view still has the owner as its controller, but the owner no longer names this view.
    // Both sides have to agree for a message to count.
    EXPECT_EQ(post(attached("doc.changes", 7)), replied(errorBody(7, "stale-generation", "doc.changes")));
    owner->web = view.get();
    owner->docId.reset();  // the document is gone
    EXPECT_EQ(post(attached("doc.changes", 8)), replied(errorBody(8, "stale-generation", "doc.changes")));
}

TEST_F(WebBridgeTest, TakesOneHandlerPerKindThatPagesPost) {
    auto& bridge = *pool->bridge();
    const auto ignore = [](const BridgeMessage&) {};
    // A kind off the list, or one the application sends rather than receives, does not compile.
    static_assert(!std::is_constructible_v<FromPageKind, std::string_view>);
    static_assert(!std::is_constructible_v<FromPageKind, const char*>);
    static_assert(!std::is_convertible_v<ToPageKind, FromPageKind>);
    // The fixture's SetUp has already had docChanges taken through FakeOwner::handleOn, so this is
    // the second attempt and the empty handler is never run.
    EXPECT_THROW(bridge.registerKind(PageKind::docChanges, BridgeHandler::Attachment::required, ignore),
                 std::invalid_argument)
        << "registered twice";
    // The test registers none of these four; the bridge that comes with the pool already handles
    // them.
    for (const auto kind : {PageKind::editorReady, PageKind::diagPainted, PageKind::diagEcho, PageKind::diagramRender})
        EXPECT_TRUE(bridge.handles(kind)) << kind.name();
}

TEST_F(WebBridgeTest, HearsOnlyPagesOfTheEditorOrigin) {
    // The pool's views cannot leave the editor's pages.
    ASSERT_EQ(view->uri(), kEditorPageUri);
    // Two ways out are tried: a load asked for by the application and a change of location by the
    // page's own script.
    webkit_web_view_load_uri(view->webView(), "https://example.invalid/");
    runScript(view->webView(), "location.href = 'app://elsewhere/index.html'; return 1;");
    // A navigation that does not happen sends no signal to wait for, so the test gives it a fixed
    // time before looking at the address.
    pumpFor(300ms);
    EXPECT_EQ(view->uri(), kEditorPageUri);
    EXPECT_EQ(post({{"kind", "diag.echo"}, {"protocolVersion", 1}, {"requestId", 1}}),
              replied(replyBody(1, json::object())));

    // A view that shows anything else is not heard, whatever it posts.
    WebKitUserContentManager* contentManager = webkit_user_content_manager_new();
    // This view is made outside the pool and connected by hand, so it can load a page that the
    // pool's views would refuse.
    auto stray = EditorWebView::create(pool->context(), contentManager);
    pool->bridge()->connect(contentManager, stray);
    g_object_unref(contentManager);
    bool loaded = false;
    // The plus sign turns the lambda into a plain function pointer, as G_CALLBACK needs. Such a
    // lambda cannot capture, so the flag is reached through the data pointer.
    g_signal_connect(stray->webView(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                         if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                     }),
                     &loaded);
    // The base address has the editor's scheme but another host, so the scheme alone must not be
    // enough to be heard.
    webkit_web_view_load_html(stray->webView(), "<p>elsewhere</p>", "app://other/page.html");
    ASSERT_TRUE(pumpUntil([&] { return loaded; }));
    EXPECT_EQ(postFromPage(stray->webView(), {{"kind", "editor.ready"}, {"protocolVersion", 1}, {"requestId", 1}}),
              kRejected);
    // The refused message was editor.ready, so had it been heard, the view would now count as
    // ready.
    EXPECT_FALSE(stray->ready());
}

TEST_F(WebBridgeTest, AFirstPaintedFrameRefillsThePoolAfterTheReply) {
    // SetUp took its view out of the pool, and nothing has refilled it since. Without this check,
    // the wait below could pass on a spare that was there before.
    ASSERT_FALSE(pool->spare());
    EXPECT_EQ(post({{"kind", "diag.painted"}, {"protocolVersion", 1}, {"requestId", 1}, {"payload", {{"epochMs", 1}}}}),
              replied(replyBody(1, json::object())));
    ASSERT_TRUE(pumpUntil([&] { return pool->spare() != nullptr; }));
    const auto spare = pool->spare();
    post({{"kind", "diag.painted"}, {"protocolVersion", 1}, {"requestId", 2}});
    // Again there is no event for a view that is not made, so the test waits a fixed time and then
    // compares the pointers.
    pumpFor(100ms);
    EXPECT_EQ(pool->spare(), spare);  // a spare is there: nothing more is made
}

TEST_F(WebBridgeTest, RejectsAMessageWithoutAnEditorView) {
    std::optional<std::string> error;
    // Kept apart from the error so that a callback that never ran is not mistaken for one that ran
    // without an error text.
    bool called = false;
    pool->bridge()->didReceive(json{{"kind", "diag.echo"}, {"protocolVersion", 1}, {"requestId", 1}}, nullptr,
                               [&](std::optional<json> result, std::optional<std::string> text) {
                                   called = true;
                                   EXPECT_FALSE(result.has_value());
                                   error = text;
                               });
    // The main loop is not turned in between, so the callback must have run before didReceive
    // returned.
    EXPECT_TRUE(called);
    EXPECT_EQ(error, "bad envelope");
}

}  // namespace
}  // namespace tovra::test
