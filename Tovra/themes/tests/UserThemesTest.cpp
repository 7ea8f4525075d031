// UserThemesTest.cpp - the Themes folder read and watched, the pages' answers taken in, new
// theme files, and the development presets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "testing/SettingsHarness.hpp"
#include "themes/ThemeFolderWatch.hpp"
#include "themes/ThemeLibrary.hpp"
#include "themes/ThemeReload.hpp"
#include "themes/ThemeTarget.hpp"
#include "themes/UserThemes.hpp"

#include "ThemeObjects.hpp"
#include "settings/StateKeys.hpp"

using nlohmann::json;

namespace tovra {
namespace {

using test::themeObject;

/// An editor page that keeps each request until the test answers it.
class FakeTarget final : public ThemeTarget {
public:
    // One request with its callback. The test can answer it late, out of order or not at all,
    // which is how stale answers are made.
    struct Sent {
        Request request;
        json payload;
        Answered answered;
    };

    explicit FakeTarget(std::vector<std::string>& log) : log_(log) {}

    // A plain switch, so that a test can leave a page in the list and still have sendAll() pass it
    // over.
    bool attached() const override { return isAttached; }
    void request(Request request, json payload, Answered answered) override {
        sent.push_back({request, std::move(payload), std::move(answered)});
    }
    // Writes to the same log as the changed signal, so one list shows which of the two came first.
    void applySettings() override { log_.push_back("applySettings"); }

    bool isAttached = true;
    std::vector<Sent> sent;

private:
    std::vector<std::string>& log_;
};

class UserThemesTest : public ::testing::Test {
protected:
    UserThemesTest() {
        // Connected before a test can add a handler of its own, so "changed" stands in the log
        // ahead of what a later handler writes.
        themes.changed().connect([this] { log.push_back("changed"); });
    }

    std::shared_ptr<FakeTarget> addTarget() {
        auto target = std::make_shared<FakeTarget>(log);
        targets.push_back(target);
        return target;
    }

    /// The page's answer taking every theme it was sent, for the files named.
    static json takeAll(const json& payload) {
        // The objects go back just as they came, with `$file` and `$rev`. The revision is what
        // lets UserThemes tell a current object from an old one.
        json files = json::array();
        for (const auto& theme : payload["themes"]) files.push_back(theme["$file"]);
        return json{{"loaded", files}, {"files", files}, {"taken", payload["themes"]}};
    }

    // The order of these members matters. The folder and the library are built from the harness,
    // and `themes` comes last because it refers to the harness, the library and, through its
    // callback, the targets. It is also destroyed first, while those still exist.
    test::SettingsHarness harness;
    std::filesystem::path folder = harness.data.path() / "Themes";
    ThemeLibrary library{harness.defaults, {themeObject("system"), themeObject("github", {{"label", "GitHub"}})}};
    std::vector<std::shared_ptr<FakeTarget>> targets;
    std::vector<std::string> log;
    UserThemes themes{folder, UserThemes::Services{
                                  .mainQueue = harness.queue,
                                  .scheduler = harness.scheduler,
                                  .library = library,
                                  .targets =
                                      [this] {
                                          // The list is built anew on each call, so pages added
                                          // after UserThemes was made are found. The copy turns
                                          // the pointers into pointers to the base class.
                                          return std::vector<std::shared_ptr<ThemeTarget>>(targets.begin(),
                                                                                           targets.end());
                                      },
                                  .context = harness.mainContext(),
                              }};
};

std::vector<std::string> files(const std::vector<json>& objects) {
    std::vector<std::string> names;
    for (const auto& object : objects) names.push_back(object["$file"]);
    return names;
}

TEST_F(UserThemesTest, ReadSortsByNameAndKeepsLastGoodObjects) {
    std::filesystem::create_directories(folder);
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the next read.
    auto write = [&](const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; };
    // The file brings its own `$rev` and `$file`. Both must be overwritten by read(), or a file
    // could pass for another one or for a newer revision.
    write("b.json", themeObject("b", {{"$rev", 99}, {"$file", "other"}}).dump());
    write("A.json", themeObject("a").dump());
    write("a.css", "p { color: red }");
    write("z.css", "h1 { color: blue }");
    write("THEME.JSON", themeObject("upper").dump());
    write("theme.json.bak", themeObject("bak").dump());
    write("never.json", "{");
    // A directory with a theme's extension is not skipped; it is reported like a file that cannot
    // be read.
    std::filesystem::create_directories(folder / "sub.json");
    themes.read();

    // Upper-case letters sort before lower-case ones; any case of the extension counts.
    EXPECT_EQ(files(themes.themes()), (std::vector<std::string>{"A.json", "THEME.JSON", "b.json"}));
    // The revision is the number of the read, so the 99 from b.json is gone and the themes share
    // 1.
    for (const auto& theme : themes.themes()) EXPECT_EQ(theme["$rev"], 1);
    EXPECT_EQ(themes.css(), "p { color: red }\nh1 { color: blue }");
    // never.json has an error and no theme, because no page has yet accepted an object that could
    // take its place.
    EXPECT_EQ(themes.errors(), (std::vector<ThemeFileError>{{"never.json", "not valid JSON"},
                                                            {"sub.json", "not valid JSON"}}));

    // A page takes b.json; then it is saved half-written.
    const auto page = addTarget();
    themes.send(page);
    // Only an accepted answer makes an object the last good one. Without this step the broken
    // b.json would vanish from the themes at the next read.
    page->sent[0].answered(takeAll(page->sent[0].payload));
    write("b.json", R"({"id": "b", "pa)");
    themes.read();
    EXPECT_EQ(files(themes.themes()), (std::vector<std::string>{"A.json", "THEME.JSON", "b.json"}));
    const auto& kept = themes.themes()[2];
    EXPECT_EQ(kept["id"], "b");
    // The kept object still has the revision of the read it came from, while A.json, read again,
    // has moved on to 2.
    EXPECT_EQ(kept["$rev"], 1);
    EXPECT_EQ(themes.themes()[0]["$rev"], 2);
    EXPECT_EQ(themes.errors()[0], (ThemeFileError{"b.json", "not valid JSON"}));
    // All three accepted files are sent as lastGood, the broken one included.
    EXPECT_EQ(themes.payload()["lastGood"].size(), 3u);
}

TEST_F(UserThemesTest, ANameThatIsNoUtf8EntersRepaired) {
    std::filesystem::create_directories(folder);
    // The byte 0xE9 on its own is no valid UTF-8, but it can stand in a file name.
    std::ofstream(folder / "caf\xe9.json") << themeObject("c").dump();
    themes.read();
    ASSERT_EQ(themes.themes().size(), 1u);
    EXPECT_EQ(themes.themes()[0]["$file"], "caf\uFFFD.json");
    // The JSON library throws when it writes out a string that is not UTF-8, so a name left
    // unrepaired would stop the whole payload.
    EXPECT_NO_THROW(themes.payload().dump());
}

TEST_F(UserThemesTest, AnswersAreTakenInOnlyForTheLatestRead) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "mine.json") << json{{"id", "mine"}, {"label", "Mine"}, {"extends", "github"}}.dump();
    std::ofstream(folder / "broken.json") << "nope";
    themes.read();
    // The first read signals by itself, since its error is new. The second read below finds the
    // same error, and the log stays empty.
    EXPECT_EQ(log, std::vector<std::string>{"changed"}) << "the read's new error";
    log.clear();
    const auto page = addTarget();
    const auto unattached = addTarget();
    unattached->isAttached = false;
    themes.sendAll();
    ASSERT_EQ(page->sent.size(), 1u);
    EXPECT_TRUE(unattached->sent.empty());
    EXPECT_EQ(page->sent[0].request, ThemeTarget::Request::user);

    // A read happened meanwhile: the older answer changes nothing.
    auto older = std::move(page->sent[0]);
    // Moves the generation on, which makes the answer to the first request outdated even though
    // the files are the same.
    themes.read();
    themes.sendAll();
    older.answered(takeAll(older.payload));
    // The outdated answer would have taken mine.json; nothing taken and nothing logged means that
    // it was dropped whole.
    EXPECT_TRUE(themes.taken().empty());
    EXPECT_TRUE(log.empty());

    // The latest answer: read errors first, then the page's ("?" for an error without a file);
    // then the library, the page's settings and the signal, in that order.
    auto reply = takeAll(page->sent[1].payload);
    // Two errors from the page, one without a file name, to be added behind the error of the read.
    reply["errors"] = json::array({{{"file", "mine.json"}, {"error", "bad colour"}}, {{"error", "no file"}}});
    log.clear();
    themes.changed().connect([&] {
        // Looks into the library from inside the signal, which shows whether the user themes were
        // already in place when it was sent.
        log.push_back(library.find("mine") ? "changed with mine" : "changed without mine");
    });
    page->sent[1].answered(reply);
    EXPECT_EQ(themes.errors(), (std::vector<ThemeFileError>{{"broken.json", "not valid JSON"},
                                                            {"mine.json", "bad colour"},
                                                            {"?", "no file"}}));
    EXPECT_EQ(log, (std::vector<std::string>{"applySettings", "changed", "changed with mine"}));
    // broken.json was never sent as a theme, so the page could not name it.
    EXPECT_EQ(themes.loadedFiles(), std::vector<std::string>{"mine.json"});
    EXPECT_EQ(library.userThemes().size(), 1u);

    // A failed request and a reply that is no object change nothing.
    themes.send(page);
    // No value stands for a request that failed; an array stands for an answer of the wrong shape.
    // Both leave the three errors as they were.
    page->sent.back().answered(std::nullopt);
    themes.send(page);
    page->sent.back().answered(json::array());
    EXPECT_EQ(themes.errors().size(), 3u);
    // A reply without errors leaves the read errors alone.
    themes.send(page);
    page->sent.back().answered(json{{"files", {"mine.json"}}});
    // An accepted answer replaces the page's earlier errors, so the two of its own go away and the
    // one from the read remains.
    EXPECT_EQ(themes.errors(), (std::vector<ThemeFileError>{{"broken.json", "not valid JSON"}}));
}

TEST_F(UserThemesTest, AStaleTakenObjectIsResentOnce) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "mine.json") << themeObject("mine").dump();
    themes.read();
    // The second read lifts the revision to 2, which leaves 1 free to play the older object below.
    themes.read();
    const auto page = addTarget();
    themes.send(page);
    page->sent[0].answered(takeAll(page->sent[0].payload));
    ASSERT_EQ(themes.taken().size(), 1u);
    EXPECT_EQ(themes.taken()[0]["$rev"], 2);

    // The page hands back an object older than the one kept.
    themes.send(page);
    auto reply = takeAll(page->sent[1].payload);
    // Turns the answer into one from an earlier state of the file: a lower revision and a
    // different label.
    reply["taken"][0]["$rev"] = 1;
    reply["taken"][0]["label"] = "Old";
    page->sent[1].answered(reply);
    // The lower revision does not replace the newer object already kept.
    EXPECT_EQ(themes.taken()[0]["$rev"], 2);
    // The new request is not made inside the answer; it waits in the queue until drain() runs it.
    EXPECT_EQ(page->sent.size(), 2u);
    harness.drain();
    ASSERT_EQ(page->sent.size(), 3u);
    page->sent[2].answered(takeAll(page->sent[2].payload));
    harness.drain();
    // The third answer hands back the current revision, so nothing more is queued. Without that
    // end the page and UserThemes would go on sending to each other.
    EXPECT_EQ(page->sent.size(), 3u);
}

TEST_F(UserThemesTest, QuickWritesGiveOneReadAtOnceAndOneAfterTheLatency) {
    themes.start();
    ASSERT_TRUE(themes.watching());
    const auto page = addTarget();
    std::ofstream(folder / "t.json") << themeObject("t", {{"label", "0"}}).dump();
    // The first event after a quiet time is read at once, with no wait for the latency.
    harness.drain();
    ASSERT_EQ(page->sent.size(), 1u);
    // Nineteen more writes fall inside the latency that the first read began, and they must not
    // cause a read each.
    for (int i = 1; i < 20; ++i) std::ofstream(folder / "t.json") << themeObject("t", {{"label", std::to_string(i)}}).dump();
    harness.drain();
    // One millisecond before the latency is over the page still has a single request; the next
    // millisecond brings the second.
    harness.advance(ThemeFolderWatch::kLatency - std::chrono::milliseconds(1));
    EXPECT_EQ(page->sent.size(), 1u);
    harness.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(page->sent.size(), 2u);
    // The late read sees the last of the writes, so the final state of the file is not lost.
    EXPECT_EQ(page->sent[1].payload["themes"][0]["label"], "19");
    harness.advance(ThemeFolderWatch::kLatency * 3);
    // Nothing is left waiting after the second read: three more latencies bring no further
    // request.
    EXPECT_EQ(page->sent.size(), 2u);
}

TEST_F(UserThemesTest, AFileBrokenOrMendedIsReportedWithNoPageAttached) {
    themes.start();
    ASSERT_TRUE(themes.watching());
    std::ofstream(folder / "t.json") << R"({"id": "t", "pa)";
    harness.drain();
    harness.advance(ThemeFolderWatch::kLatency);
    EXPECT_EQ(themes.errors(), (std::vector<ThemeFileError>{{"t.json", "not valid JSON"}}));
    // One signal per change of the error list, however many reads the write caused. With no page
    // attached, the read itself has to send it.
    EXPECT_EQ(log, std::vector<std::string>{"changed"});

    std::ofstream(folder / "t.json") << themeObject("t").dump();
    harness.drain();
    harness.advance(ThemeFolderWatch::kLatency);
    EXPECT_TRUE(themes.errors().empty());
    // The mended file takes the error away, which is a change of the list as well and gives the
    // second signal.
    EXPECT_EQ(log, (std::vector<std::string>{"changed", "changed"}));
}

TEST_F(UserThemesTest, NewThemeNamesStayInsideTheFolder) {
    const auto github = *library.find("github");
    const auto first = themes.newTheme(github);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, folder / "my-github.json");
    const auto second = themes.newTheme(github);
    ASSERT_TRUE(second);
    // The first name is taken, so the count starts at 2. The number goes into the file name, the
    // id and the label alike, which keeps the three in step.
    EXPECT_EQ(*second, folder / "my-github-2.json");
    std::ifstream in(*second);
    const auto object = json::parse(in);
    EXPECT_EQ(object, (json{{"apiVersion", 1},
                            {"extends", "github"},
                            {"id", "my-github-2"},
                            {"label", "My GitHub 2"},
                            {"page", {{"background", "#fbfaf7"}, {"textPrimary", "#1d1d1f"}}}}));

    Theme user;
    // Characters that cannot stand in a slug turn into a single dash per run, so x/../../y becomes
    // x-y.
    user.rawValue = "x/../../y";
    user.label = "Hostile";
    user.user = true;
    // With this folder in place the raw id would be a path that resolves: my-x/../../y leads out
    // of the Themes folder. The name must therefore come from the slug.
    std::filesystem::create_directories(folder / "my-x");
    const auto hostile = themes.newTheme(user);
    ASSERT_TRUE(hostile);
    EXPECT_EQ(hostile->parent_path(), folder);
    EXPECT_EQ(hostile->filename(), "my-x-y.json");
    std::ifstream hostileIn(*hostile);
    // The theme is the user's and not built in, so the new file extends system and not the theme
    // it was made from.
    EXPECT_EQ(json::parse(hostileIn)["extends"], "system");

    user.rawValue = "...";
    // Three dots leave nothing for a slug, and "theme" takes its place.
    EXPECT_EQ(themes.newTheme(user)->filename(), "my-theme.json");
    // A dangling link counts as taken and is never written through.
    std::filesystem::create_symlink(harness.data.path() / "outside.json", folder / "my-z.json");
    user.rawValue = "z";
    // A check that follows links would see no file behind my-z.json and call the name free, so the
    // link itself has to count as taken.
    EXPECT_EQ(themes.newTheme(user)->filename(), "my-z-2.json");
    EXPECT_FALSE(std::filesystem::exists(harness.data.path() / "outside.json"));
}

TEST_F(UserThemesTest, PresetsSendNothingWhenOneFileIsInvalid) {
    const auto presets = harness.data.path() / "presets";
    std::filesystem::create_directories(presets);
    std::ofstream(presets / "b.json") << themeObject("b").dump();
    // A preset file may hold an array, which the user's own folder would report as an error. It is
    // written after b.json but sorts before it.
    std::ofstream(presets / "a.json") << "[" << themeObject("a").dump() << "]";
    std::ofstream(presets / "c.txt") << "ignored";
    const auto page = addTarget();
    auto targetList = [this] { return std::vector<std::shared_ptr<ThemeTarget>>(targets.begin(), targets.end()); };
    ThemeReload reload(presets, ThemeReload::Services{harness.defaults, harness.scheduler, targetList, harness.mainContext()});
    reload.start();
    ASSERT_TRUE(reload.watching());
    // start() sends nothing by itself although a page is attached.
    EXPECT_TRUE(page->sent.empty());

    std::ofstream(presets / "c.json") << "{ broken";
    harness.drain();
    // One file that does not parse holds back the two good ones as well, so the page keeps a
    // complete set or none.
    EXPECT_TRUE(page->sent.empty());

    std::filesystem::remove(presets / "c.json");
    // Removing the broken file is an event too. It falls inside the latency of the write before,
    // so the read comes when that time is over.
    harness.advance(ThemeFolderWatch::kLatency);
    ASSERT_EQ(page->sent.size(), 1u);
    EXPECT_EQ(page->sent[0].request, ThemeTarget::Request::presets);
    const auto list = page->sent[0].payload["presets"];
    // The list follows the file names, a.json and then b.json; c.txt is left out.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].is_array());
    EXPECT_EQ(list[1]["id"], "b");
    // The key alone marks the answer as a failure: even with null as its value, the presets are
    // not kept.
    page->sent[0].answered(json{{"error", nullptr}});
    EXPECT_FALSE(reload.presets());
    reload.reload();
    page->sent[1].answered(json::object());
    // An answer without an error key accepts the presets, and the list that was sent is
    // remembered.
    EXPECT_EQ(reload.presets(), list);

    // A build without a presets folder never watches, whatever the store names.
    harness.defaults.set(keys::themeSource, presets.string());
    ThemeReload release(std::nullopt, ThemeReload::Services{harness.defaults, harness.scheduler, targetList,
                                                            harness.mainContext()});
    release.start();
    release.reload();
    EXPECT_FALSE(release.watching());
    // Neither start() nor reload() adds a request without a folder, so the count stays at the two
    // from before.
    EXPECT_EQ(page->sent.size(), 2u);
}

}  // namespace
}  // namespace tovra
