// The built page as WebKit receives it: every file of the build served with its type, and the
// page held to its content security policy.
#include <filesystem>

#include "PageFixture.hpp"
#include "Resources.hpp"
#include "SchemeHandler.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;

class PageServingTest : public PageTest {};

TEST_F(PageServingTest, ServesEveryBuiltFileWithItsType) {
    const fs::path root = Resources::webDir();
    ASSERT_TRUE(fs::exists(root / "index.html")) << root;
    WebKitWebView* web = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", pool->context(), nullptr));
    g_object_ref_sink(web);
    struct Seen {
        bool done = false;
        unsigned status = 0;
        std::string mime;
    } seen;
    g_signal_connect(web, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) -> gboolean {
                         if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
                         auto& s = *static_cast<Seen*>(data);
                         WebKitURIResponse* response =
                             webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
                         s.status = webkit_uri_response_get_status_code(response);
                         s.mime = webkit_uri_response_get_mime_type(response);
                         s.done = true;
                         webkit_policy_decision_ignore(decision);
                         return TRUE;
                     }),
                     &seen);
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = fs::relative(entry.path(), root).generic_string();
        SCOPED_TRACE(name);
        seen = {};
        webkit_web_view_load_uri(web, ("app://editor/" + name).c_str());
        ASSERT_TRUE(pumpUntil([&] { return seen.done; }));
        EXPECT_EQ(seen.status, 200u);
        EXPECT_NE(seen.mime, "application/octet-stream") << "a built file the scheme has no type for";
        EXPECT_EQ(seen.mime, SchemeHandler::editorContentType(entry.path()));
        ++files;
    }
    EXPECT_GE(files, 6);  // the page, its script and styles, the diagram page and the strings
    g_object_unref(web);
}

TEST_F(PageServingTest, ThePageRunsNoInlineScriptAndNoEval) {
    SharedDocument shared("text");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach();
    EXPECT_EQ(window->js("window.tovraInline = false;"
                         "const s = document.createElement('script');"
                         "s.textContent = 'window.tovraInline = true';"
                         "document.body.appendChild(s);"
                         "let evaluated = true;"
                         "try { (0, eval)('1'); } catch { evaluated = false; }"
                         "await new Promise((r) => setTimeout(r, 50));"
                         "const seen = window.tovraViolations.splice(0).map((v) => v.split(' ')[0]);"
                         "return {inline: window.tovraInline, evaluated, seen};"),
              json::parse(R"({"inline": false, "evaluated": false, "seen": ["script-src-elem", "script-src"]})"));
    // The page itself still works.
    window->typeAtEnd("!");
    ASSERT_TRUE(window->settled());
    EXPECT_EQ(shared.text(), "text!");
}

}  // namespace
}  // namespace tovra::test
