// The built page as it is served: every file of the build with its type, and the page held to
// its content security policy (workers only from its own files).
#include <filesystem>

#include "PageFixture.hpp"
#include "shell/Resources.hpp"
#include "web/SchemeHandler.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;

class PageServingTest : public PageTest {};

// How WebKit takes the scheme's answers is the scheme's own test; here every file the build
// wrote must have a type in its table.
TEST_F(PageServingTest, ServesEveryBuiltFileWithItsType) {
    const fs::path root = Resources::webDir();
    ASSERT_TRUE(fs::exists(root / "index.html")) << root;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = fs::relative(entry.path(), root).generic_string();
        SCOPED_TRACE(name);
        const auto answer = pool->scheme()->respond("app://editor/" + name);
        EXPECT_EQ(answer.status, 200);
        EXPECT_NE(answer.contentType, "application/octet-stream") << "a built file the scheme has no type for";
        EXPECT_EQ(answer.body.size(), entry.file_size());
        ++files;
    }
    EXPECT_GE(files, 6);  // the page, its script and styles, the diagram page and the strings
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
                         "let worker = true;"
                         "try { new Worker(URL.createObjectURL(new Blob(['1']))); } catch { worker = false; }"
                         "await new Promise((r) => setTimeout(r, 50));"
                         "const seen = window.tovraViolations.splice(0).map((v) => v.split(' ')[0]);"
                         "return {inline: window.tovraInline, evaluated, worker, seen};"),
              json::parse(R"({"inline": false, "evaluated": false, "worker": false,
                              "seen": ["script-src-elem", "script-src", "worker-src"]})"));
    // The page itself still works.
    window->typeAtEnd("!");
    ASSERT_TRUE(window->settled());
    EXPECT_EQ(shared.text(), "text!");
}

}  // namespace
}  // namespace tovra::test
