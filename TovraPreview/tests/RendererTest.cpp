// The script renderer in a real JavaScriptCore context, no display, with small fixture scripts
// standing in for ql.js and the math worker.
#include <gtest/gtest.h>

#include <chrono>

#include "PreviewProvider.hpp"
#include "Renderer.hpp"
#include "testing/TempDir.hpp"

using namespace tovra::preview;
using tovra::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A note's text is its number of formulas; the page reports what the scripts saw.
constexpr const char* kQl = R"JS(
globalThis.tovraCollect = (text, flags) => ({
  formulas: Array.from({ length: Number(text) || 0 }, (_, i) => ({ tex: 'x_' + i })),
  diagrams: globalThis.diagramSources ?? [],
});
globalThis.tovraPreview = (text, title, css, appearance, drawn, flags) => '<!doctype html>' + JSON.stringify({
  title, css, appearance, drawn, flags,
  worker: typeof globalThis.tovraSendFormulas,
  sent: globalThis.sent ?? null,
  polls: globalThis.polls ?? 0,
});
)JS";

// The worker that answers at once: tovraMathDone returns the number sent, so the first look
// already finds all formulas done. For 3 formulas sent is 3 and polls ends at 1.
constexpr const char* kCountingWorker = R"JS(
globalThis.polls = 0;
globalThis.tovraSendFormulas = (formulas) => { globalThis.sent = formulas.length; return formulas.length; };
globalThis.tovraMathDone = () => { globalThis.polls++; return globalThis.sent; };
)JS";

// Reports 0 formulas done at each look, so with 3 sent the count is never reached and only the
// deadline can end the wait.
constexpr const char* kNeverDoneWorker = R"JS(
globalThis.polls = 0;
globalThis.tovraSendFormulas = (formulas) => { globalThis.sent = formulas.length; return formulas.length; };
globalThis.tovraMathDone = () => { globalThis.polls++; return 0; };
)JS";

// Throws before it records anything and defines neither sent nor polls, so the page shows its
// fallbacks, null and 0.
constexpr const char* kThrowingWorker = R"JS(
globalThis.tovraSendFormulas = (formulas) => { throw new Error('no fonts'); };
)JS";

// Sending works and sent is set, but the first look throws. polls is raised before the throw, so a
// 1 on the page shows that the renderer looked once and then gave up.
constexpr const char* kDoneThrowsWorker = R"JS(
globalThis.polls = 0;
globalThis.tovraSendFormulas = (formulas) => { globalThis.sent = formulas.length; return formulas.length; };
globalThis.tovraMathDone = () => { globalThis.polls++; throw new Error('broken'); };
)JS";

// Owns the directory that the worker script is written to. The tests declare it before their
// renderer, so the renderer is destroyed first and its files exist for as long as it does.
struct Fixture {
    TempDir dir;

    // Gives a null pointer when the script can't be used, so callers check the result first. A
    // null worker stands for a file that doesn't exist: the path is passed on, but nothing is
    // written there.
    std::unique_ptr<Renderer> make(const std::string& script, const char* worker = kCountingWorker,
                                   std::chrono::milliseconds wait = kMathWait, Flags flags = {{"inlineMath", true}}) {
        const auto path = worker ? dir.write("math-worker.js", worker) : dir / "missing-worker.js";
        return Renderer::make(std::move(flags), {script, path, wait});
    }

    // Runs both steps in the order a page needs: the result of collect goes into page, along with
    // the same text. Empty when the page is refused.
    static std::optional<std::string> render(Renderer& renderer, const std::string& text,
                                             std::vector<std::optional<std::string>> drawn = {}) {
        const Renderer::Collected collected = renderer.collect(text);
        return renderer.page(text, "Title", "CSS", collected, drawn);
    }
};

}  // namespace

TEST(PreviewRenderer, SendsTheFirst500FormulasAndWaitsForThem) {
    Fixture f;
    auto renderer = f.make(kQl);
    ASSERT_TRUE(renderer);
    // The count covers the whole note while sending stops at a cap: 750 formulas are counted, and
    // the worker sees 500.
    const Renderer::Collected collected = renderer->collect("750");
    EXPECT_EQ(collected.formulaCount, 750u);
    const auto page = renderer->page("750", "A & <B>", "body{}", collected, {});
    ASSERT_TRUE(page);
    // The title must reach the script unescaped. JSON.stringify leaves & and < alone, so any
    // escaping on the C++ side would break this match.
    EXPECT_NE(page->find(R"("title":"A & <B>","css":"body{}","appearance":"system")"), std::string::npos) << *page;
    EXPECT_NE(page->find(R"("sent":500)"), std::string::npos) << *page;
    // Done at the first look: the worker answered at once.
    EXPECT_NE(page->find(R"("polls":1})"), std::string::npos) << *page;
}

// The worker file does exist here. The type "undefined" on the page shows that its script was not
// run, since running it would have defined tovraSendFormulas.
TEST(PreviewRenderer, WithoutFormulasTheMathWorkerIsNeverRead) {
    Fixture f;
    auto renderer = f.make(kQl);
    ASSERT_TRUE(renderer);
    const auto page = Fixture::render(*renderer, "0");
    ASSERT_TRUE(page);
    EXPECT_NE(page->find(R"("worker":"undefined")"), std::string::npos) << *page;
}

TEST(PreviewRenderer, APageComesAfterTheDeadlineOrAFailingWorker) {
    const std::chrono::milliseconds wait{300};
    const struct {
        const char* name;
        const char* worker;
        const char* expected;
    } cases[] = {
        {"never finishes", kNeverDoneWorker, R"("sent":3)"},
        {"sending throws", kThrowingWorker, R"("sent":null,"polls":0)"},
        {"done throws", kDoneThrowsWorker, R"("sent":3,"polls":1)"},
        {"no math worker", nullptr, R"("worker":"undefined")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        auto renderer = f.make(kQl, c.worker, wait);
        ASSERT_TRUE(renderer);
        // Taken after the renderer is made, so that loading the script can't count towards the 300
        // ms.
        const auto start = std::chrono::steady_clock::now();
        const auto page = Fixture::render(*renderer, "3");
        ASSERT_TRUE(page);
        EXPECT_NE(page->find(c.expected), std::string::npos) << *page;
        if (c.worker == kNeverDoneWorker) {
            // It kept looking until the deadline.
            EXPECT_GE(std::chrono::steady_clock::now() - start, wait);
        }
    }
}

TEST(PreviewRenderer, PassesTheSwitchesAndTheDrawnDiagrams) {
    Fixture f;
    // The line added after kQl sets a global that tovraCollect reads only when called, so it may
    // come after the function's definition.
    auto renderer = f.make(std::string(kQl) + "globalThis.diagramSources = ['graph TD; A-->B', 'pie'];", kCountingWorker,
                           kMathWait, {{"autoLinks", false}, {"inlineMath", true}});
    ASSERT_TRUE(renderer);
    const Renderer::Collected collected = renderer->collect("0");
    EXPECT_EQ(collected.diagrams, (std::vector<std::string>{"graph TD; A-->B", "pie"}));
    // Entries pair with the diagrams by position. The empty first one must arrive as null rather
    // than be dropped, or the SVG would move to the wrong diagram.
    const auto page = renderer->page("0", "T", "", collected, {std::nullopt, std::string("<svg/>")});
    ASSERT_TRUE(page);
    EXPECT_NE(page->find(R"("drawn":[null,"<svg/>"],"flags":{"autoLinks":false,"inlineMath":true})"), std::string::npos)
        << *page;
}

TEST(PreviewRenderer, CollectKeepsOnlyWellFormedLists) {
    const struct {
        const char* name;
        const char* collect;
        std::size_t formulas;
        std::size_t diagrams;
    } cases[] = {
        {"a non-text diagram empties the list", "({ formulas: [1, 2], diagrams: ['a', 1] })", 2, 0},
        {"formulas not an array", "({ formulas: 'x', diagrams: ['a'] })", 0, 1},
        {"not an object", "'nothing'", 0, 0},
        {"throws", "(() => { throw new Error('x'); })()", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The later assignment replaces only tovraCollect; tovraPreview from kQl stays, so a page
        // can still be made.
        auto renderer = f.make(std::string(kQl) + "globalThis.tovraCollect = () => " + c.collect + ";");
        ASSERT_TRUE(renderer);
        const Renderer::Collected collected = renderer->collect("text");
        // The two lists are judged separately and differently. Elements of formulas are just
        // counted, so [1, 2] gives 2, while a single number among the diagrams empties that list:
        // ['a', 1] gives 0.
        EXPECT_EQ(collected.formulaCount, c.formulas);
        EXPECT_EQ(collected.diagrams.size(), c.diagrams);
        // An exception in collecting does not cost the page.
        EXPECT_TRUE(renderer->page("text", "T", "", collected, {}));
    }
}

TEST(PreviewRenderer, RefusesScriptsAndPagesThatFail) {
    Fixture f;
    // An empty script, one that throws and one that doesn't parse are all refused when the
    // renderer is made, before any page is asked for.
    EXPECT_FALSE(f.make(""));
    EXPECT_FALSE(f.make("throw new Error('broken renderer');"));
    EXPECT_FALSE(f.make("this is not JavaScript"));
    const struct {
        const char* name;
        const char* preview;
    } refused[] = {
        {"upper-case doctype", "() => '<!DOCTYPE html><p>x'"},
        {"no doctype", "() => '<p>x'"},
        {"no result", "() => undefined"},
        {"a throw after the value", "() => { const page = '<!doctype html>x'; try { return page; } finally { throw new Error('late'); } }"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // These scripts load without error, so make succeeds and the refusal has to come from
        // page. In the last case the throw in finally overrides the return, so the finished string
        // never gets out.
        auto renderer = f.make(std::string(kQl) + "globalThis.tovraPreview = " + c.preview + ";");
        ASSERT_TRUE(renderer);
        EXPECT_FALSE(Fixture::render(*renderer, "0"));
    }
    // A missing tovraPreview doesn't stop the renderer from being made; it shows only when a page
    // is asked for.
    auto missing = f.make(std::string(kQl) + "delete globalThis.tovraPreview;");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(Fixture::render(*missing, "0"));
}

// The editor page's math worker typesets in slices, one per look, so the deadline holds
// however many formulas a note has.
TEST(PreviewRenderer, RealMathWorkerStopsAtTheDeadline) {
    const fs::path page = TOVRA_BUILD_PAGE_DIR;
    std::string note;
    // 500 formulas, numbered 0 to 499, just fill the sending cap. The last one is therefore sent
    // too, and if it stays plain TeX, the deadline is the reason and not the cap. The blank line
    // gives each its own paragraph.
    for (int i = 0; i < 500; ++i) note += "Term $x_{" + std::to_string(i) + "}^2$ here.\n\n";
    TempDir dir;
    const PreviewProvider provider({page, page, std::chrono::milliseconds(200)});
    const std::string html = provider.providePreview(dir.write("many.md", note));
    ASSERT_TRUE(html.starts_with("<!doctype html>")) << html.substr(0, 300);
    // The first formulas are drawn, the last ones still show their TeX.
    EXPECT_NE(html.find("<p>Term <span class=\"md-math\"><svg"), std::string::npos);
    EXPECT_NE(html.find("<p>Term $x_{499}^2$ here.</p>"), std::string::npos);
}
