// CrashReportsTest.cpp - consent, the scrub of every report and the cap on editor errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "menus/CrashReports.hpp"
#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "testing/SettingsHarness.hpp"
#include "testing/TempDir.hpp"

using nlohmann::json;

namespace tovra {
namespace {

using test::TempDir;

// Checks that crash reports lose personal details and go out only with consent. The text and path
// cleaners are tested alone against this environment, then scrub is run over a whole event that
// has such values in many places. The last test drives the life of a reporter: errors count only
// after start, and a callback collects what would be sent. Reporters keep reading the settings
// store they were given, so a change of consent affects one that already exists.
const CrashReports::Environment kEnv{
    .bundlePath = "/opt/Tovra",
    .fullName = "Ada Lovelace",
    .userName = "ada",
};

using Store = test::InstantSettings;

TEST(CrashReports, TextsLoseQuotesPathsAndNames) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;
        // Rows that leave this out use kEnv; the last row brings its own environment with
        // two-letter names, which are too short to be replaced.
        CrashReports::Environment env = kEnv;
    };
    // The marker replaces a quotation together with its marks. Bundle paths have to be handled
    // before the rule that a path runs to the line end: otherwise the bundle row would shrink to a
    // single marker and lose both file names. The slash in "1.2/3" starts no path, because it
    // follows a word character.
    const Case cases[] = {
        // A path runs to the line end: names may hold spaces.
        {"curly quotes and a home path", "Cannot save “Diary” to /home/ada/My Notes/Diary.md\nagain",
         "Cannot save … to …\nagain"},
        {"straight quotes, backticks", "bad \"x\" and `y` and 'z'", "bad … and … and …"},
        {"single quotes stop at a line end", "it's\nnot 'quoted", "it's\nnot 'quoted"},
        {"double quotes span lines", "a \"b\nc\" d", "a … d"},
        {"a home path with tilde", "see ~/Notes/a.md)", "see …)"},
        {"a file address", "at file:///tmp/x.md\n", "at …\n"},
        {"the bundle, plain and as address", "file:///opt/Tovra/share/page.js and /opt/Tovra/bin/tovra",
         "Tovra.app/share/page.js and Tovra.app/bin/tovra"},
        {"paths glued to a word stay", "version 1.2/3 a/b", "version 1.2/3 a/b"},
        {"the user's names", "Ada Lovelace ran ada's notes", "… ran …'s notes"},
        {"names of two characters stay", "al said /x", "al said …",
         {.bundlePath = "/opt/Tovra", .fullName = "Al", .userName = "al"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CrashReports::cleanText(c.text, c.env), c.want);
    }
}

TEST(CrashReports, FramePaths) {
    struct Case {
        const char* path;
        const char* want;
    };
    // Three outcomes: a path in the bundle keeps its place below Tovra.app, a system library path
    // stays whole, and anything else is cut to its file name, which removes the home folder.
    const Case cases[] = {
        {"/opt/Tovra/lib/libtovra.so", "Tovra.app/lib/libtovra.so"},
        {"/usr/lib/x86_64-linux-gnu/libgtk-4.so.1", "/usr/lib/x86_64-linux-gnu/libgtk-4.so.1"},
        {"/System/Library/x", "/System/Library/x"},
        {"/home/ada/build/tovra.cpp", "tovra.cpp"},
        {"main.cpp", "main.cpp"},
    };
    for (const auto& c : cases) EXPECT_EQ(CrashReports::cleanPath(c.path, kEnv), c.want) << c.path;
}

TEST(CrashReports, ScrubCleansEveryPartAndNeedsConsent) {
    Store s;
    CrashReports reports(s.d, "https://key@reports.example/1", kEnv);
    // Some parts must vanish whole, such as the server name, the user, the message parameters, the
    // "user info" context and the device name. The others stay with their strings cleaned. The
    // extra braces around the exception and its frames make arrays of one object.
    const json event = {
        {"server_name", "ada-laptop"},
        {"user", {{"id", "1000"}}},
        {"message", {{"formatted", "open “Diary” failed"}, {"params", {"Diary"}}}},
        {"contexts",
         {{"user info", {{"x", 1}}},
          {"device", {{"name", "Ada's laptop"}, {"model", "x"}}},
          {"app", {{"path", "/home/ada/x"}, {"list", {"'a'", 3}}}}}},
        {"exception",
         {{"values",
           {{{"type", "E"},
             {"value", "cannot read /home/ada/a.md"},
             {"mechanism", {{"data", {{"file", "/tmp/q"}}}}},
             {"stacktrace", {{"frames", {{{"filename", "/home/ada/src/x.cpp"}, {"package", "/opt/Tovra/bin/tovra"}}}}}}}}}}},
        {"threads", {{"values", {{{"name", "worker for /home/ada"}}}}}},
        {"debug_meta", {{"images", {{{"code_file", "/home/ada/lib/a.so"}}}}}},
        {"extra", {{"doc", "“Diary”"}}},
        {"tags", {{"file", "/x/y"}, {"n", 3}}},
        {"level", "fatal"},
    };
    EXPECT_EQ(reports.scrub(event), std::nullopt);  // no consent yet
    s.d.set("sendCrashReports", true);
    const auto clean = reports.scrub(event);
    // Stops the test here, since an empty result must not be dereferenced below.
    ASSERT_TRUE(clean);
    // Cleaning reaches into nested lists and objects but leaves numbers alone: the list with 'a'
    // and 3 becomes the marker and 3.
    const json want = {
        {"message", {{"formatted", "open … failed"}}},
        {"contexts", {{"device", {{"model", "x"}}}, {"app", {{"path", "…"}, {"list", {"…", 3}}}}}},
        {"exception",
         {{"values",
           {{{"type", "E"},
             {"value", "cannot read …"},
             {"mechanism", {{"data", {{"file", "…"}}}}},
             {"stacktrace", {{"frames", {{{"filename", "x.cpp"}, {"package", "Tovra.app/bin/tovra"}}}}}}}}}}},
        {"threads", {{"values", {{{"name", "worker for …"}}}}}},
        {"debug_meta", {{"images", {{{"code_file", "a.so"}}}}}},
        {"extra", {{"doc", "…"}}},
        {"tags", {{"file", "…"}, {"n", 3}}},
        {"level", "fatal"},
    };
    // The whole event is compared, so a part that should have been dropped fails the test as
    // surely as a badly cleaned one.
    EXPECT_EQ(*clean, want);
    EXPECT_EQ(reports.scrub(json{{"level", "info"}}), (json{{"level", "info"}}));  // absent parts stay absent
}

TEST(CrashReports, StartsOnlyWithAnAddressAndConsentAndReportsFiveEditorErrors) {
    Store s;
    std::vector<json> sent;
    CrashReports none(s.d, std::nullopt, kEnv, [&](json event) { sent.push_back(std::move(event)); });
    s.d.set("sendCrashReports", true);
    none.start();
    // Without an address the reporter denies consent even though the setting is on.
    EXPECT_FALSE(none.consented());
    EXPECT_FALSE(none.running());
    none.editorError("x", "y");
    EXPECT_TRUE(sent.empty());

    CrashReports reports(s.d, "https://key@reports.example/1", kEnv,
                         [&](json event) { sent.push_back(std::move(event)); });
    // The setting is already on in the shared store, so only the missing start holds this error
    // back.
    reports.editorError("before start", "");
    EXPECT_TRUE(sent.empty());
    reports.start();
    ASSERT_TRUE(reports.running());
    EXPECT_EQ(reports.runningOptions()->hangSeconds, 2.0);
    EXPECT_EQ(reports.runningOptions()->maxBreadcrumbs, 0);
    // The sixth error goes over the cap. The number in the stack shows which ones went out: the
    // fifth report ends in 5, so the first five are sent and later ones dropped.
    for (int i = 1; i <= 6; ++i) reports.editorError("failed at /home/ada/x", "at “line” " + std::to_string(i));
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0]["exception"]["values"][0]["type"], "EditorError");
    EXPECT_EQ(sent[0]["exception"]["values"][0]["value"], "failed at …");
    EXPECT_EQ(sent[4]["extra"]["stack"], "at … 5");

    // Consent withdrawn while running: nothing more goes out.
    s.d.set("sendCrashReports", false);
    EXPECT_EQ(reports.scrub(json{{"level", "error"}}), std::nullopt);
}

}  // namespace
}  // namespace tovra
