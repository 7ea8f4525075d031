// Formulas and diagrams: typeset and drawn in live mode with the caret elsewhere, shown as
// source with the caret in them, left as text when the settings turn them off; the math worker
// as the page's worker and as a plain script; the diagram page as the previewer inlines it.
#include <jsc/jsc.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "PageFixture.hpp"
#include "shell/Resources.hpp"

namespace tovra::test {
namespace {

// A file that cannot be opened gives an empty string and not an error, so a test that depends on
// the content has to check it, as the plain script test does.
std::string readBuilt(const char* name) {
    std::ifstream in(Resources::webDir() / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Holds one inline formula, two display formulas ($$ and a math fence), a diagram that parses and
// one whose arrow has no target and must show an error. It is all ASCII, so byte offsets counted
// in C++ are also the page's offsets.
constexpr const char* kNote =
    "Inline $x^2 + y^2$ here.\n"
    "\n"
    "$$\n\\int_0^1 f(x)\\,dx\n$$\n"
    "\n"
    "```mermaid\ngraph TD\n  Start --> Stop\n```\n"
    "\n"
    "```mermaid\ngraph TD\n  A -->\n```\n"
    "\n"
    "```math\n\\frac{a}{b}\n```\n"
    "\n"
    "End\n";

// What live mode shows of the note.
constexpr const char* kShown =
    "return {inline: document.querySelectorAll('span.cm-live-math svg').length,"
    "  blocks: document.querySelectorAll('div.cm-live-math-block svg').length,"
    "  diagrams: document.querySelectorAll('.cm-live-diagram svg').length,"
    "  errors: [...document.querySelectorAll('.cm-live-diagram-error')].map((e) => e.textContent.length > 0),"
    "  source: [...document.querySelectorAll('.cm-line')].some((l) => l.textContent === '$$')};";

class PageRenderTest : public PageTest {};

TEST_F(PageRenderTest, LiveModeDrawsFormulasAndDiagramsAwayFromTheCaret) {
    SharedDocument shared(kNote);
    // The counts in kShown come from the DOM, where CodeMirror keeps only the text near the
    // viewport, so the view has to be large enough for the whole note.
    const auto window = MirrorWindow::open(shared, openView(900, 1200));
    const int end = static_cast<int>(std::string(kNote).size());
    window->attach({{"mode", "live"}, {"selection", {{"anchor", end}, {"head", end}}}});
    json shown;
    // Formulas and diagrams can finish at different times, so the wait asks for the diagram, both
    // blocks and the error together. The last answer stays in shown, for the failure message and
    // the exact comparison.
    ASSERT_TRUE(pumpUntil([&] {
        shown = window->js(kShown);
        return shown["diagrams"] == 1 && shown["blocks"] == 2 && shown["errors"].size() == 1;
    })) << shown;
    EXPECT_EQ(shown, json::parse(R"({"inline": 1, "blocks": 2, "diagrams": 1, "errors": [true], "source": false})"));
    const std::string light = window->js("return document.querySelector('.cm-live-diagram svg').outerHTML;");

    // What shows is a drawing, not an empty box.
    const json box = window->js("const r = document.querySelector('.cm-live-diagram svg').getBoundingClientRect();"
                                "return [r.left, r.top, r.width, r.height].map(Math.round);");
    ASSERT_GT(box[2].get<int>(), 10);
    const Snapshot shot = snapshot(window->view->webView());
    EXPECT_GT(shot.coloursIn(box[0], box[1], box[2], box[3]), 8u) << box;

    // The caret in the display formula shows its source; the rest stays drawn.
    window->js("tovra.view.dispatch({selection: {anchor: 28}});");
    ASSERT_TRUE(pumpUntil([&] { return (shown = window->js(kShown))["source"] == true; })) << shown;
    EXPECT_EQ(shown["blocks"], 1);
    EXPECT_EQ(shown["inline"], 1);

    // In the dark the diagram is drawn again, differently.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    json dark;
    // The result is kept and not asserted here, because the dark setting holds for the whole
    // process: an assertion that returned early would leave it on for the tests that follow.
    const bool redrawn = pumpUntil([&] {
        dark = window->js("const s = document.querySelector('.cm-live-diagram svg');"
                          "return {dark: matchMedia('(prefers-color-scheme: dark)').matches, svg: s ? s.outerHTML : ''};");
        // A missing drawing differs from the light one too, so an empty string must not count as
        // redrawn.
        return dark["dark"] == true && !dark["svg"].get<std::string>().empty() && dark["svg"] != light;
    });
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    EXPECT_TRUE(redrawn) << dark["dark"];
}

TEST_F(PageRenderTest, SettingsTurnFormulasAndDiagramsOff) {
    SharedDocument shared(kNote);
    const auto window = MirrorWindow::open(shared, openView(900, 1200));
    const int end = static_cast<int>(std::string(kNote).size());
    window->attach({{"mode", "live"},
                    {"selection", {{"anchor", end}, {"head", end}}},
                    {"settings", {{"markdown", {{"inlineMath", false}, {"codeBlockMath", false}, {"diagrams", false}}}}}});
    json shown;
    ASSERT_TRUE(pumpUntil([&] { return (shown = window->js(kShown))["blocks"] == 1; })) << shown;
    // Display math between $$ stays; inline math, math fences and diagrams are text.
    EXPECT_EQ(shown, json::parse(R"({"inline": 0, "blocks": 1, "diagrams": 0, "errors": [], "source": false})"));
    EXPECT_EQ(window->js("return [...document.querySelectorAll('.cm-line')].some((l) => l.textContent.includes('$x^2 + y^2$'));"), true);
}

TEST_F(PageRenderTest, TheMathWorkerTypesetsForThePage) {
    SharedDocument shared("text");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach();
    // The formula passes through two string literals: four backslashes in C++ are two in
    // JavaScript and one in TeX. The first reply is awaited before onmessage is replaced, so the
    // two replies cannot be mixed up. A missing error is turned into null to give the answer a
    // definite value.
    const json answer = window->js(
        "const worker = new Worker('math-worker.js');"
        "const reply = await new Promise((resolve, reject) => {"
        "  worker.onmessage = (e) => resolve(e.data); worker.onerror = (e) => reject(e.message);"
        "  worker.postMessage({id: 7, tex: '\\\\sqrt{2}', display: true}); });"
        "const mathml = await new Promise((resolve) => {"
        "  worker.onmessage = (e) => resolve(e.data);"
        "  worker.postMessage({id: 8, op: 'mathml', tex: 'a<b'}); });"
        "worker.terminate();"
        "return {id: reply.id, svg: reply.svg.startsWith('<svg'), error: reply.error ?? null, mathml: mathml.mathml};");
    EXPECT_EQ(answer["id"], 7);
    EXPECT_EQ(answer["svg"], true);
    EXPECT_EQ(answer["error"], nullptr);
    EXPECT_NE(answer["mathml"].get<std::string>().find("<annotation encoding=\"application/x-tex\">a&#60;b</annotation>"),
              std::string::npos)
        << answer["mathml"];
}

TEST_F(PageRenderTest, TheMathWorkerRunsAsAPlainScript) {
    const std::string script = readBuilt("math-worker.js");
    ASSERT_FALSE(script.empty());
    // A bare JavaScriptCore context has no page and no Worker, so the script must load without
    // them.
    JSCContext* context = jsc_context_new();
    JSCValue* loaded = jsc_context_evaluate(context, script.c_str(), static_cast<gssize>(script.size()));
    g_object_unref(loaded);
    ASSERT_EQ(jsc_context_get_exception(context), nullptr) << jsc_exception_get_message(jsc_context_get_exception(context));

    const auto evaluate = [&](const char* code) {
        JSCValue* value = jsc_context_evaluate(context, code, -1);
        // Whatever is not a number, such as the undefined an exception leaves, becomes -1. As the
        // expected count, that ends the loop below at once, and the comparison with done, still 0,
        // fails.
        const int number = jsc_value_is_number(value) ? jsc_value_to_int32(value) : -1;
        g_object_unref(value);
        return number;
    };
    const int expected = evaluate(R"(tovraSendFormulas(["x^2", {tex: "\\frac{1}{2}", display: true}, "\\alpha +"]))");
    EXPECT_EQ(expected, 3);
    // Each evaluation lets the promise jobs that typeset run.
    int done = 0;
    // The limit of 1000 turns makes a formula that never finishes fail the test instead of hanging
    // it.
    for (int turn = 0; turn < 1000 && done < expected; ++turn) done = evaluate("tovraMathDone()");
    EXPECT_EQ(done, expected);
    EXPECT_EQ(evaluate("tovraMathResults().filter((r) => r.svg.startsWith('<svg')).length"), 3);
    // Of 750 formulas the call reports 500, so a caller has to go by the returned count and not by
    // the length it sent.
    EXPECT_EQ(evaluate("tovraSendFormulas(Array(750).fill('x'))"), 500);
    g_object_unref(context);
}

TEST_F(PageRenderTest, TheDiagramPageDrawsWithMermaidInlined) {
    std::string page = readBuilt("diagram.html");
    std::string mermaid = readBuilt("mermaid.js");
    const std::string marker = "<script src=\"mermaid.js\"></script>";
    ASSERT_NE(page.find(marker), std::string::npos);
    // The HTML parser ends a script at the first closing tag, even inside a JavaScript string. The
    // added backslash hides the tag and changes nothing in a string, where \/ is just /. Eight
    // characters become nine, so the search moves on by nine, past the replacement.
    for (std::size_t at = 0; (at = mermaid.find("</script", at)) != std::string::npos; at += 9) mermaid.replace(at, 8, "<\\/script");
    page.replace(page.find(marker), marker.size(), "<script>" + mermaid + "</script>");

    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
    bool loaded = false;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                     }),
                     &loaded);
    // No base address is given, so a relative script source would have nothing to resolve against;
    // the library has to be in the page already.
    webkit_web_view_load_html(view, page.c_str(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return loaded; }));
    const auto draw = [&](const char* src, bool dark) {
        // The source goes in as an argument, so its line breaks need no escaping in the script.
        // The flag goes in as text and is compared with 'true', since in JavaScript the string
        // "false" counts as true.
        return runScript(view, "return await renderDiagram(src, dark === 'true');", {{"src", src}, {"dark", dark ? "true" : "false"}});
    };
    const auto light = draw("graph LR\n  One --> Two", false);
    ASSERT_TRUE(light.value && light.value->is_object()) << light.error;
    EXPECT_EQ((*light.value)["svg"].get<std::string>().rfind("<svg", 0), 0u);
    const auto dark = draw("graph LR\n  One --> Two", true);
    ASSERT_TRUE(dark.value && dark.value->is_object()) << dark.error;
    EXPECT_NE((*dark.value)["svg"], (*light.value)["svg"]);
    const auto broken = draw("graph LR\n  One -->", false);
    ASSERT_TRUE(broken.value && broken.value->is_object()) << broken.error;
    // A diagram that does not parse is an ordinary answer with an error and no svg, not a failed
    // script, so the key tells the two cases apart.
    EXPECT_TRUE((*broken.value)["error"].is_string());
    EXPECT_FALSE(broken.value->contains("svg"));
    g_object_unref(view);
}

}  // namespace
}  // namespace tovra::test
