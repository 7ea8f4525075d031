// ThemeImportTest.cpp - the import in real hidden web views over fixture style sheets: the names,
// the theme written, pushed and chosen, the failures, and what the import page may reach.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <webkit/webkit.h>

#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "appearance/ThemeImport.hpp"
#include "platform/CHandle.hpp"
#include "themes/ThemeLibrary.hpp"
#include "themes/ThemeTarget.hpp"
#include "themes/UserThemes.hpp"
#include "themes/tests/ThemeObjects.hpp"
#include "testing/MainLoop.hpp"
#include "testing/PngPicture.hpp"
#include "testing/SettingsHarness.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Kind = ThemeImportOutcome::Kind;
using namespace std::chrono_literals;

// An id is the fixed prefix plus a slug: ASCII letters are lowered, a run of other characters
// becomes one dash, and dashes at both ends go before the cut to thirty. "Ünïcødé" leaves n, c and
// d, hence "n-c-d"; a name with nothing left, such as "日本語", falls back to "theme". Labels work on
// the full name instead: they drop empty parts, raise the first letter of each part, accented ones
// too, and are not shortened.
TEST(ThemeImportNames, IdsAreSlugsOfAtMostThirtyCharactersAndLabelsSplitAtDashesAndUnderscores) {
    struct Case {
        std::string name, id, label;
    };
    const Case cases[] = {
        {"Deep-Sea_dark", "typora-deep-sea-dark", "Deep Sea Dark (Typora)"},
        {"My Theme", "typora-my-theme", "My Theme (Typora)"},  // a space is no label separator
        {"Ünïcødé", "typora-n-c-d", "Ünïcødé (Typora)"},
        {"日本語", "typora-theme", "日本語 (Typora)"},
        {"ärger_öl", "typora-rger-l", "Ärger Öl (Typora)"},
        // Thirty slug characters: the cut may leave a dash at the end.
        {"A very long theme name beyond thirty", "typora-a-very-long-theme-name-beyond-", "A very long theme name beyond thirty (Typora)"},
        {"Solarized-Light-Extended-Edition", "typora-solarized-light-extended-editi", "Solarized Light Extended Edition (Typora)"},
        {"-_-", "typora-theme", " (Typora)"},
        {"--Night--Owl__", "typora-night-owl", "Night Owl (Typora)"},
    };
    // The name is printed with a mismatch, since all rows share these two expectations.
    for (const auto& c : cases) {
        EXPECT_EQ(ThemeImport::themeId(c.name), c.id) << c.name;
        EXPECT_EQ(ThemeImport::themeLabel(c.name), c.label) << c.name;
    }
}

/// The folder a downloaded theme comes in: the style sheet in the other editor's manner, with
/// a font beside it.
constexpr const char* kFixtureCss = R"css(
@font-face { font-family: "Fixture Serif"; src: url("fonts/fixture.woff2") format("woff2"); }
:root { --bg-color: #fdf6e3; --text-color: #334455; --primary-color: #aa3300; }
html, body { background: var(--bg-color); }
#write { font-family: "Fixture Serif", Georgia, serif; font-size: 17px; color: var(--text-color); }
#write p { line-height: 1.7; }
#write h1 { color: #102030; font-family: "Fixture Sans", sans-serif; font-weight: 600; }
#write h2, #write h3, #write h4, #write h5, #write h6 { color: #203040; }
#write a { color: var(--primary-color); }
#write code { background-color: #eee8d5; color: #dc322f; font-family: "Fixture Mono", monospace; }
#write hr { border: none; border-top: 1px solid #93a1a1; }
#write blockquote { border-left: 4px solid #268bd2; }
#write blockquote p { color: #586e75; }
)css";

/// The conversion script of the failure cases: its answer depends on the style sheet's name.
constexpr const char* kScriptedScript = R"js(
globalThis.tovraImportTypora = function (href, base, id, label) {
  if (href.includes('hang')) return new Promise(() => { document.title = 'waiting'; });
  if (href.includes('list')) return [1, 2];
  if (href.includes('throw')) throw new Error('no theme here');
  return { id, label, extends: base.id, page: {}, typography: { body: {} }, href };
};
)js";

// Joins a real theme folder, library and importer to a clock the tests move by hand. The web view
// works in real time through the main loop, so tests pump until something has happened and then
// advance the scheduler past the delays. `target` stands in for a page that takes themes and keeps
// what it was sent.
class ThemeImportTest : public ::testing::Test {
protected:
    // There is no Gtk::Application here to start the toolkit, so GTK and gtkmm's wrapper tables
    // are set up by hand, once, before a test makes a web view or a window.
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    // The library needs the base theme beside "system", because a converted theme extends it.
    // Parsing runs with exceptions off, so an unreadable base file gives a discarded value instead
    // of throwing out of the constructor. The target list is built when it is asked for, from the
    // fixture's `target`.
    ThemeImportTest() {
        const auto base = json::parse(std::ifstream(ThemeImport::standardBase()), nullptr, false);
        library = std::make_unique<ThemeLibrary>(harness.defaults, std::vector<json>{themeObject("system"), base});
        user = std::make_unique<UserThemes>(
            themesFolder, UserThemes::Services{.mainQueue = harness.queue,
                                               .scheduler = harness.scheduler,
                                               .library = *library,
                                               .targets = [this] { return std::vector<std::shared_ptr<ThemeTarget>>{target}; },
                                               .context = harness.mainContext()});
        // Written to disk because the importer takes its conversion script as a path; tests that
        // want scripted answers pass this one to `importer`.
        scripted = harness.files.write("scripted.js", kScriptedScript);
    }

    // Without an argument the real conversion script is used. The base theme is the standard one
    // in either case, so a test varies nothing but the script.
    std::unique_ptr<ThemeImport> importer(const fs::path& script = ThemeImport::standardScript()) {
        return std::make_unique<ThemeImport>(
            ThemeImport::Services{harness.defaults, harness.scheduler, *user, script, ThemeImport::standardBase()});
    }

    /// Runs an import and waits for its outcome; the clock moves only by `advance`.
    std::optional<ThemeImportOutcome> import(ThemeImport& importer, const fs::path& css) {
        // The callback shares ownership of the slot, so an outcome that comes after this helper
        // has given up waiting still writes to live memory.
        auto outcome = std::make_shared<std::optional<ThemeImportOutcome>>();
        importer.run(css, [outcome](const ThemeImportOutcome& o) { *outcome = o; });
        // Written and sent, then chosen after the delay.
        EXPECT_TRUE(pumpUntil([&] { return outcome->has_value() || harness.scheduler.pending() > 1; }));
        // A failed import has its outcome before this line. A successful one has by now a second
        // call waiting in the scheduler, and moving the clock by exactly the delay lets the choice
        // happen and the outcome arrive. The result is empty if neither came about.
        harness.advance(ThemeImport::kChooseDelay);
        return *outcome;
    }

    // A missing or malformed file gives a discarded value, not a parse exception.
    json written(const std::string& id) const {
        return json::parse(std::ifstream(themesFolder / (id + ".json")), nullptr, false);
    }

    /// Runs `script` in the page of the import under way; its value as JSON.
    static json evaluate(ThemeImport& importer, const std::string& script) {
        // Filled in by the callback below. `done` is separate from `value` because null is a
        // legitimate answer.
        struct Result {
            bool done = false;
            json value;
        };
        // There are two owners: this function and the heap-allocated pointer handed to WebKit as
        // user data. If the wait below runs out, a late callback still has a result to write to.
        auto result = std::make_shared<Result>();
        // The text is run as the body of an async function, so a script must use `return` to give
        // a value, and a returned promise is awaited before the callback runs. The length -1 marks
        // a null-terminated string; the null world name selects the page's own script world.
        webkit_web_view_call_async_javascript_function(
            importer.view(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* async, gpointer data) {
                // Takes over the heap-allocated pointer first, so it is freed on the success path
                // and the error path alike.
                const std::unique_ptr<std::shared_ptr<Result>> held(static_cast<std::shared_ptr<Result>*>(data));
                GError* error = nullptr;
                // Gives null and sets `error` when the script threw or could not run; the message
                // then becomes the value, so a failing comparison prints it.
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), async, &error);
                if (value) {
                    // A value with no JSON form, such as undefined, gives a null text here and is
                    // stored as JSON null. The text is ours to free with g_free, and the JSCValue
                    // below is ours to unreference.
                    CHandle<char, g_free> text(jsc_value_to_json(value, 0));
                    (*held)->value = text ? json::parse(text.get(), nullptr, false) : json();
                    g_object_unref(value);
                } else {
                    (*held)->value = std::string("error: ") + (error ? error->message : "");
                    g_clear_error(&error);
                }
                (*held)->done = true;
            },
            new std::shared_ptr<Result>(result));
        // The script is printed if its answer does not come; the value returned is then JSON null.
        EXPECT_TRUE(pumpUntil([&] { return result->done; })) << script;
        return result->value;
    }

    // The toplevel list holds hidden windows too, hence the visibility check. It looks at the
    // whole process, so a dialog left open by one step would be seen by the next.
    static bool dialogShown() {
        for (auto* window : Gtk::Window::list_toplevels())
            if (dynamic_cast<Gtk::MessageDialog*>(window) && window->get_visible()) return true;
        return false;
    }

    // The order of these members matters. `harness` comes first because `themesFolder` is derived
    // from it and the library and the user themes are built on it; destruction runs backwards, so
    // `user` goes before the target and the library it works with.
    SettingsHarness harness;
    fs::path themesFolder = harness.data.path() / "Themes";
    std::unique_ptr<ThemeLibrary> library;
    std::shared_ptr<TakingTarget> target = std::make_shared<TakingTarget>();
    std::unique_ptr<UserThemes> user;
    fs::path scripted;
};

// Follows one import from file to chosen theme and then repeats it. The steps are checked
// separately: the theme is written and sent first, and the "theme" setting changes later, when the
// clock has passed the delay.
TEST_F(ThemeImportTest, AnImportWritesTheConvertedThemeSendsItAndChoosesItAfterTheDelay) {
    const auto css = harness.files.write("downloads/Deep-Sea_dark.css", kFixtureCss);
    // The content is no usable font, yet the family name is expected in the result below: the
    // conversion reports the names the sheet asks for.
    harness.files.write("downloads/fonts/fixture.woff2", "not really a font");
    auto importing = importer();
    importing->importFile(css, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !target->sent.empty(); })) << "never written and sent";
    ASSERT_TRUE(fs::exists(themesFolder / "typora-deep-sea-dark.json"));
    EXPECT_EQ(target->sent.back()["themes"][0]["$file"], "typora-deep-sea-dark.json");

    // One millisecond short of the delay and then the last one, which pins the delay exactly.
    harness.advance(ThemeImport::kChooseDelay - 1ms);
    EXPECT_NE(harness.defaults.string("theme"), "typora-deep-sea-dark") << "chosen only after the delay";
    harness.advance(1ms);
    EXPECT_EQ(harness.defaults.string("theme"), "typora-deep-sea-dark");
    EXPECT_FALSE(importing->running());
    EXPECT_EQ(library->find("typora-deep-sea-dark")->label, "Deep Sea Dark (Typora)") << "the page took it";

    const json theme = written("typora-deep-sea-dark");
    EXPECT_EQ(theme["id"], "typora-deep-sea-dark");
    EXPECT_EQ(theme["label"], "Deep Sea Dark (Typora)");
    EXPECT_EQ(theme["extends"], "github");
    EXPECT_EQ(theme["page"]["background"], "#fdf6e3") << "the root variable through the body";
    EXPECT_EQ(theme["page"]["textPrimary"], "#334455");
    EXPECT_EQ(theme["page"]["divider"], "#93a1a1");
    // The sheet colours h1 by itself and h2 to h6 in one rule, so the list has one entry per
    // heading level: #102030 and five times #203040.
    EXPECT_EQ(theme["headings"]["ink"], json({"#102030", "#203040", "#203040", "#203040", "#203040", "#203040"}));
    EXPECT_EQ(theme["link"]["ink"], "#aa3300");
    EXPECT_EQ(theme["inlineCode"], json({{"surface", "#eee8d5"}, {"ink", "#dc322f"}}));
    // The ink comes from the paragraph inside the quote, the border from the quote itself.
    EXPECT_EQ(theme["blockquote"], json({{"ink", "#586e75"}, {"border", "#268bd2"}}));
    // Family and size are set on the writing area but the line height on its paragraphs, so the
    // body style is gathered from two elements.
    EXPECT_EQ(theme["typography"]["body"], json({{"families", {"Fixture Serif", "Georgia", "serif"}}, {"size", "17px"}, {"lineHeight", "1.7"}}));
    EXPECT_EQ(theme["typography"]["code"]["families"], json({"Fixture Mono", "monospace"}));
    // h1 alone sets a family and a weight in the sheet, and the list ends after it.
    EXPECT_EQ(theme["typography"]["headings"], json::parse(R"([{"families":["Fixture Sans","sans-serif"],"weight":"600"}])"));
    EXPECT_EQ(theme["dark"]["page.background"], "#fdf6e3") << "one look in both appearances";
    EXPECT_EQ(theme["dark"]["link.ink"], "#aa3300");
    EXPECT_EQ(fs::directory_iterator(themesFolder)->path().filename(), "typora-deep-sea-dark.json") << "no temporary left";

    // The same file again, changed meanwhile: its theme is replaced.
    std::ofstream(css, std::ios::app) << "#write a { color: #0000aa; }\n";
    // The appended rule has the same selector as the earlier link rule, so the cascade lets the
    // later one win and #aa3300 gives way to #0000aa. The stream was a temporary, closed at the
    // end of its statement, so the text is on disk before the import reads it.
    const auto again = import(*importing, css);
    ASSERT_TRUE(again && again->ok());
    EXPECT_EQ(written("typora-deep-sea-dark")["link"]["ink"], "#0000aa");
    // One entry in the folder shows that the second import replaced the file instead of adding a
    // numbered one.
    EXPECT_EQ(std::distance(fs::directory_iterator(themesFolder), fs::directory_iterator()), 1);
}

TEST_F(ThemeImportTest, ASecondImportWhileOneRunsIsRefusedSilentlyAndTheFirstCompletes) {
    const auto first = harness.files.write("a/First.css", "#write { color: #010203; }");
    const auto second = harness.files.write("b/Second.css", "#write { color: #040506; }");
    auto importing = importer();
    std::optional<ThemeImportOutcome> outcome;
    importing->run(first, [&](const ThemeImportOutcome& o) { outcome = o; });
    std::optional<ThemeImportOutcome> refused;
    importing->run(second, [&](const ThemeImportOutcome& o) { refused = o; });
    // No pumping comes before this: the refusal is delivered from within `run`.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, Kind::alreadyRunning);
    // The same refusal through the entry point that reports failures in a dialog.
    importing->importFile(second, nullptr);
    EXPECT_FALSE(dialogShown()) << "the refusal shows nothing";

    ASSERT_TRUE(pumpUntil([&] { return !target->sent.empty(); }));
    harness.advance(ThemeImport::kChooseDelay);
    ASSERT_TRUE(outcome && outcome->ok());
    // The refused calls must not have disturbed the import under way, so the result is checked to
    // be that of the first sheet.
    EXPECT_EQ(outcome->id, "typora-first");
    EXPECT_FALSE(fs::exists(themesFolder / "typora-second.json"));
    EXPECT_FALSE(dialogShown());
}

// The scripted conversion returns a promise that is not settled for a name containing "hang", so
// nothing but the time limit can end the import.
TEST_F(ThemeImportTest, AConversionThatNeverEndsTimesOutAndTheNextImportWorks) {
    const auto hang = harness.files.write("hang.css", "p {}");
    const auto fine = harness.files.write("Fine.css", "p {}");
    auto importing = importer(scripted);
    std::optional<ThemeImportOutcome> outcome;
    importing->run(hang, [&](const ThemeImportOutcome& o) { outcome = o; });
    // The script sets the page title when it starts, which tells a conversion that hangs from a
    // page that has not loaded. The `?:` replaces a null title, from which a string_view must not
    // be built.
    ASSERT_TRUE(pumpUntil([&] {
        return importing->view() && std::string_view(webkit_web_view_get_title(importing->view()) ?: "") == "waiting";
    })) << "the conversion never began";
    // Pumping has not moved the scheduler's clock, so the whole limit is still ahead, however long
    // the page took to load.
    harness.advance(ThemeImport::kTimeLimit - 1ms);
    EXPECT_FALSE(outcome);
    harness.advance(1ms);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Kind::timedOut);
    EXPECT_FALSE(importing->running());

    // The same importer is used again on purpose: the timeout must leave it ready for another run.
    const auto next = import(*importing, fine);
    ASSERT_TRUE(next && next->ok()) << (next ? next->detail : "no outcome");
    // The script copies the address it was given into the theme, which shows that the sheet is
    // served by its file name under "folder/".
    EXPECT_EQ(written("typora-fine")["href"], "tovra-import://theme/folder/Fine.css");
}

TEST_F(ThemeImportTest, FailuresEndTheImportWithTheirKindAndShowADialogOnTheWindow) {
    const auto base = ThemeImport::standardBase();
    struct Case {
        const char* name;
        fs::path script;
        Kind kind;
    };
    // An array is valid JSON but no theme, a thrown error fails the script, and a script path that
    // does not exist fails whatever the sheet holds.
    const Case cases[] = {
        {"list.css", scripted, Kind::notAnObject},
        {"throw.css", scripted, Kind::scriptFailed},
        {"plain.css", harness.files.path() / "missing.js", Kind::resourcesMissing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto importing = importer(c.script);
        const auto outcome = import(*importing, harness.files.write(c.name, "p {}"));
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, c.kind) << outcome->detail;
    }
    // The folder may be absent or exist and be empty; either way no theme was left behind.
    EXPECT_FALSE(fs::exists(themesFolder) && !fs::is_empty(themesFolder)) << "nothing written";

    // The Themes folder cannot be made: a file stands in its place.
    harness.files.write("blocked", "");
    // A directory cannot be made below a regular file, so writing fails while the conversion
    // itself works, "Fine.css" being a name the script answers with a theme.
    UserThemes blocked(harness.files.path() / "blocked" / "Themes",
                       UserThemes::Services{harness.queue, harness.scheduler, *library, [] { return std::vector<std::shared_ptr<ThemeTarget>>{}; }});
    ThemeImport importing({harness.defaults, harness.scheduler, blocked, scripted, base});
    Gtk::Window window;
    window.present();
    importing.importFile(harness.files.write("Fine.css", "p {}"), &window);
    ASSERT_TRUE(pumpUntil([&] { return dialogShown(); }));
    for (auto* shown : Gtk::Window::list_toplevels())
        if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(shown)) {
            EXPECT_EQ(dialog->get_transient_for(), &window);
            EXPECT_TRUE(dialog->get_modal());
            // Answering the dialog should close it, which the wait below confirms; no dialog is
            // then left for `dialogShown` to find in a later test.
            dialog->response(Gtk::ResponseType::OK);
        }
    EXPECT_TRUE(pumpUntil([&] { return !dialogShown(); }));
    EXPECT_NE(harness.defaults.string("theme"), "typora-fine");
}

// First a hostile sheet goes through the real conversion, then script run inside a waiting page
// tries to load files and to navigate. The private temporary folder is watched throughout.
TEST_F(ThemeImportTest, ThePageReachesOnlyTheStyleSheetsFolderWritesNoTemporaryFileAndStaysPut) {
    TempDir tmp;
    // Set before an importer exists, so what the import creates under TMPDIR lands in this folder.
    // The guard is declared after the folder and therefore ends before it.
    EnvGuard privateTmp("TMPDIR", tmp.path().string());
    const fs::path outside = harness.files.path();
    harness.files.write("secret.css", "#write h1 { color: #123456 !important; }");
    harness.files.write("secret.png", pngPicture(4, 4));
    harness.files.write("themes/inside.png", pngPicture(4, 4));
    // The link lies in the sheet's folder but leads to a file outside it, so checking the address
    // alone would let it through.
    fs::create_symlink(outside / "secret.png", outside / "themes" / "link.png");
    // One import climbs out with a relative path, the other names the file by its full path. The
    // outside rule is marked !important, so if either were loaded its #123456 would beat the
    // sheet's own #0a0b0c.
    const std::string css = "@import url(\"../../secret.css\");\n@import url(\"file://" + (outside / "secret.css").string() +
                            "\");\n#write h1 { color: #0a0b0c; }\n";
    const auto evil = harness.files.write("themes/Evil.css", css);

    // The real conversion: neither import reaches the page.
    auto importing = importer();
    const auto outcome = import(*importing, evil);
    ASSERT_TRUE(outcome && outcome->ok()) << (outcome ? outcome->detail : "");
    const json evilTheme = written("typora-evil");
    EXPECT_EQ(evilTheme["headings"]["ink"][0], "#0a0b0c");
    // What the sheet leaves alone stays the base theme's, not the web view's defaults.
    EXPECT_FALSE(evilTheme.contains("link"));
    EXPECT_EQ(evilTheme["page"], json::object());
    EXPECT_EQ(evilTheme["typography"], json({{"body", json::object()}}));
    // From "folder/Evil.css" the first ".." leads to the root and the second stays there, giving
    // "theme/secret.css". The file address does not show up in this list.
    EXPECT_EQ(importing->refusedRequests(), std::vector<std::string>{"tovra-import://theme/secret.css"});

    // What a page could ask for by itself, while a conversion waits.
    const auto hang = harness.files.write("themes/hang.css", "p {}");
    auto waiting = importer(scripted);
    waiting->run(hang, [](const ThemeImportOutcome&) {});
    ASSERT_TRUE(pumpUntil([&] {
        return waiting->view() && std::string_view(webkit_web_view_get_title(waiting->view()) ?: "") == "waiting";
    }));
    // Each probe resolves whether its image loads or fails, so Promise.all gives one word per
    // address, in the order listed. The first address is the control: it shows that images inside
    // the folder do load.
    const json loads = evaluate(*waiting, R"js(
        const probe = (url) => new Promise((resolve) => {
          const image = new Image();
          image.onload = () => resolve('loaded');
          image.onerror = () => resolve('refused');
          image.src = url;
        });
        return Promise.all(['folder/inside.png', 'folder/../../secret.png', 'folder/%2e%2e/secret.png', 'folder/link.png',
                            'file://)js" + (outside / "secret.png").string() + R"js(']
          .map((url) => probe(new URL(url, location.href).href)));)js");
    EXPECT_EQ(loads, json({"loaded", "refused", "refused", "refused", "refused"}));
    const auto refused = waiting->refusedRequests();
    // Both ways out of the folder name one address, which WebKit asks for once.
    EXPECT_GE(std::count(refused.begin(), refused.end(), "tovra-import://theme/secret.png"), 1);
    // This address is inside the folder and does reach the importer, which refuses it all the
    // same.
    EXPECT_EQ(std::count(refused.begin(), refused.end(), "tovra-import://theme/folder/link.png"), 1);

    evaluate(*waiting, "location.href = 'tovra-import://theme/folder/hang.css'");
    ASSERT_TRUE(pumpUntil([&] { return waiting->refusedNavigations() >= 1; }));
    // The navigation was counted as refused, and the page is still at the address it was loaded
    // from.
    EXPECT_EQ(evaluate(*waiting, "return location.href"), "tovra-import://theme/");
    // Ends the import still waiting, so the folder is looked at after a conversion, a timeout and
    // the probes.
    harness.advance(ThemeImport::kTimeLimit);
    EXPECT_TRUE(fs::is_empty(tmp.path())) << "the temporary folder stays empty";
}

}  // namespace
}  // namespace tovra::test
