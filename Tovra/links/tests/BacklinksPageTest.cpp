// BacklinksPageTest.cpp - the backlinks panel through real windows and their pages: the rows
// of a real folder, the limits at their edges, rows for a note or root the window left, a
// refresh that cancels the one before, the edit notices, and the refresh timer.
#include <gtkmm.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "assets/Assets.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "editor/tests/FakeSidebar.hpp"
#include "links/LinksFeature.hpp"
#include "links/WindowLinks.hpp"
#include "TovraCore/Functions.hpp"
#include "testing/FakeAppDocuments.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;

const std::string kCafe = "Caf\u00e9";      // composed
const std::string kCafeNfd = "Cafe\u0301";  // decomposed

/// Records what the page hears of the backlinks and the edit notices; with `control.holdJobs`
/// above zero, that many backlinks jobs wait until the test releases them (control.jobs).
constexpr const char* kBacklinkHooks = R"JS(
  control.holdJobs = 0;
  control.jobs = [];
  for (const kind of ['backlinks.set', 'document.backlinks', 'document.cancel', 'wiki.changed']) {
    const original = tovra.handlers[kind];
    tovra.handlers[kind] = async (p, m) => {
      const job = kind === 'document.backlinks';
      heard.push({kind, payload: job ? {job: p.job, documents: p.input.documents.map((d) => d.path),
                                        texts: p.input.documents.map((d) => d.text)} : p});
      if (job && control.holdJobs > 0) {
        control.holdJobs--;
        await new Promise((resolve) => control.jobs.push(resolve));
      }
      return original(p, m);
    };
  }
  return true;
)JS";

class BacklinksPageTest : public FeatureTest<makeLinks> {
protected:
    void SetUp() override {
        FeatureTest::SetUp();
        defaults->set("showBacklinks", true);
        services->makeLinkPort = [this](WindowContext& window) {
            WindowLinksServices links{scheduler};
            links.editedNotes = edited;
            links.documentCount = [this] { return documents.size(); };
            links.otherWindows = [this](WindowContext& from) {
                std::vector<WindowContext*> others;
                for (const auto& window : windows)
                    if (window->document() != from.document()) others.push_back(window.get());
                return others;
            };
            links.reads = &reads;
            links.backlinks = options;
            links.backlinks.beforeRead = [this, hook = options.beforeRead](const std::string& path) {
                ++opened;
                if (hook) hook(path);
            };
            links.computed = [this](bool sent) { computed.push_back(sent); };
            if (countRefreshes) links.refresh = [this](WindowContext&) { ++refreshes; };
            return makeWindowLinks(window, std::move(links));
        };
    }

    /// A window for `document`, its page hooked.
    std::shared_ptr<EditorController> window(const std::shared_ptr<MarkdownDocument>& document) {
        hookedSpare(kBacklinkHooks);
        auto shownWindow = shown(document);
        documents.insert(document);
        windows.push_back(shownWindow);
        return shownWindow;
    }
    json heardOf(const std::shared_ptr<EditorController>& window, const std::string& kind) {
        return heard(*window->web(), kind);
    }
    /// The items of the last "backlinks.set" once `count` of them came.
    json itemsAfter(const std::shared_ptr<EditorController>& window, std::size_t count) {
        EXPECT_TRUE(pumpUntil([&] { return heardOf(window, "backlinks.set").size() >= count; }));
        const auto sets = heardOf(window, "backlinks.set");
        return sets.empty() ? json() : sets.back()["items"];
    }
    bool computedTimes(std::size_t count) {
        return pumpUntil([&] { return computed.size() >= count; });
    }
    /// A note linked from each of `names` (one line each), in the folder `notes`.
    std::shared_ptr<MarkdownDocument> linkedNote(const std::vector<std::string>& names) {
        for (const auto& name : names) files.write("notes/" + name + ".md", "[[" + kCafe + "]] in " + name + "\n");
        return open("notes/" + kCafe + ".md", "# Café\n");
    }
    static std::vector<std::string> namesOf(const json& items) {
        std::vector<std::string> out;
        for (const auto& item : items) out.push_back(item["name"].get<std::string>());
        return out;
    }

    SerialQueue reads{true};
    Backlinks::Options options;
    bool countRefreshes = false;
    int refreshes = 0;
    std::atomic<int> opened{0};
    std::vector<bool> computed;
    std::shared_ptr<std::set<std::uint64_t>> edited = std::make_shared<std::set<std::uint64_t>>();
    std::set<std::shared_ptr<MarkdownDocument>> documents;
    std::vector<std::shared_ptr<EditorController>> windows;
};

// A real folder: links in composed and decomposed spelling are found, a self-link and a link in
// code are not; rows come in candidate order with name, reference, line and plain text. With the
// panel off the page gets null, and turning it on computes at once.
TEST_F(BacklinksPageTest, RowsOfARealFolder) {
    files.write("notes/a.md", "intro\n[[" + kCafe + "]] composed\n```\n[[" + kCafe + "]]\n```\n");
    files.write("notes/b.md", "[x](" + kCafeNfd + ".md) decomposed\n");
    files.write("notes/c.md", "[[Other]] " + kCafe + " named, not linked\n");
    const auto note = open("notes/" + kCafe + ".md", "# Café\n[[" + kCafe + "]] links itself\n");
    const auto shownWindow = window(note);
    const auto notes = fs::canonical(files.path() / "notes");
    const auto row = [&](const std::string& name, int line, const std::string& text) {
        return json{{"name", name},
                    {"ref", Assets::reference(*defaults, notes / (name + ".md"), notes / (kCafe + ".md"))},
                    {"line", line},
                    {"text", TovraCore::backlinkLine(text)}};
    };
    const json expected = json::array({row("a", 2, "[[" + kCafe + "]] composed"), row("b", 1, "[x](" + kCafeNfd + ".md) decomposed")});
    EXPECT_EQ(itemsAfter(shownWindow, 1), expected);
    EXPECT_EQ(expected[0]["ref"], "a.md");

    defaults->set("showBacklinks", false);
    shownWindow->links()->settingsApplied();
    EXPECT_TRUE(itemsAfter(shownWindow, 2).is_null());
    shownWindow->links()->refreshBacklinks();
    EXPECT_TRUE(itemsAfter(shownWindow, 3).is_null()) << "each refresh sends null while off";
    defaults->set("showBacklinks", true);
    shownWindow->links()->settingsApplied();
    EXPECT_EQ(itemsAfter(shownWindow, 4), expected);
    shownWindow->links()->settingsApplied();
    EXPECT_EQ(computed.size(), 2u) << "an unchanged setting computes nothing";
}

// The page's panel below the text: a row per item with its name, line and plain text, and a click
// on a row opens its note at that line; an empty list says that nothing links here; null hides
// the panel.
TEST_F(BacklinksPageTest, ThePanelShowsTheRowsAndOpensTheirNotes) {
    const auto linking = files.write("notes/a.md", "intro\n[[" + kCafe + "]] *composed*\n");
    std::vector<fs::path> opened;
    std::shared_ptr<EditorController> linkingWindow;
    FakeAppDocuments documents{services->offers};
    documents.onOpenNote = [&](const fs::path& note, std::function<void(WindowContext&)> done) {
        opened.push_back(note);
        if (linkingWindow) done(*linkingWindow);
    };
    const auto shownWindow = window(open("notes/" + kCafe + ".md", "# Café\n"));
    const auto linkingNote = MarkdownDocument::open(linking, documentServices());
    linkingWindow = shown(linkingNote);
    const auto panel = [&] {
        return script(*shownWindow->web(), R"JS(
          const panel = document.querySelector('.cm-backlinks');
          if (!panel) return null;
          const none = panel.querySelector('.cm-backlinks-none');
          return {title: panel.querySelector('.cm-backlinks-title').textContent,
                  none: none ? none.textContent : '',
                  rows: [...panel.querySelectorAll('.cm-backlink')].map((row) => [...row.children].map((c) => c.textContent))};
        )JS");
    };
    const auto shows = [&](const json& wanted) { return pumpUntil([&] { return panel() == wanted; }); };

    ASSERT_EQ(itemsAfter(shownWindow, 1).size(), 1u);
    const json row = {"a", "2", TovraCore::backlinkLine("[[" + kCafe + "]] *composed*")};
    EXPECT_TRUE(shows({{"title", "Backlinks"}, {"none", ""}, {"rows", {row}}})) << panel();
    script(*shownWindow->web(), "document.querySelector('.cm-backlink').click(); return true;");
    ASSERT_TRUE(pumpUntil([&] { return !opened.empty(); }));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(fs::equivalent(opened[0], linking)) << opened[0];
    const auto caret = [&] { return pageSelection(*linkingWindow); };
    EXPECT_TRUE(pumpUntil([&] { return caret() == json({6, 6}); })) << "the linking line's start: " << caret();

    files.write("notes/a.md", "no link now\n");
    shownWindow->links()->refreshBacklinks();
    EXPECT_TRUE(shows({{"title", "Backlinks"}, {"none", "No other note links here."}, {"rows", json::array()}})) << panel();
    defaults->set("showBacklinks", false);
    shownWindow->links()->settingsApplied();
    EXPECT_TRUE(shows(nullptr)) << panel();
}

// More linking lines than the panel shows: exactly the first 300, in line order (full size).
TEST_F(BacklinksPageTest, ThreeHundredRowsOutOfMore) {
    std::string many;
    for (int i = 1; i <= 320; ++i) many += "[[" + kCafe + "]] " + std::to_string(i) + "\n";
    files.write("notes/many.md", many);
    const auto shownWindow = window(linkedNote({"z"}));
    const auto items = itemsAfter(shownWindow, 1);
    ASSERT_EQ(items.size(), kBacklinkRows);
    EXPECT_EQ(items.front()["line"], 1);
    EXPECT_EQ(items.back()["line"], 300);
}

// Candidates adding up past a batch's bytes go to the page in several jobs, the rows in
// candidate order; a candidate swapped for a link to a private file is never read; the rows'
// limit ends the jobs early.
TEST_F(BacklinksPageTest, BatchesKeepCandidateOrderAndSkipSwappedNotes) {
    const auto secret = files.write("private/secret.md", "[[" + kCafe + "]] secret\n");
    options.limits.batchBytes = 20;
    options.beforeRead = [&](const std::string& path) {
        if (fs::path(path).filename() != "n3.md") return;
        fs::remove(path);
        fs::create_symlink(secret, path);
    };
    const auto shownWindow = window(linkedNote({"n1", "n2", "n3", "n4", "n5", "n6"}));
    EXPECT_EQ(namesOf(itemsAfter(shownWindow, 1)), (std::vector<std::string>{"n1", "n2", "n4", "n5", "n6"}));
    const auto jobs = heardOf(shownWindow, "document.backlinks");
    std::vector<std::vector<std::string>> batches;
    for (const auto& job : jobs) {
        batches.emplace_back();
        for (const auto& path : job["documents"]) batches.back().push_back(fs::path(path.get<std::string>()).stem());
        for (const auto& text : job["texts"]) EXPECT_EQ(text.get<std::string>().find("secret"), std::string::npos);
    }
    EXPECT_EQ(batches, (std::vector<std::vector<std::string>>{{"n1", "n2"}, {"n4", "n5"}, {"n6"}}));
}

// The rows' limit ends the jobs, and the batch read meanwhile stops before its next file.
TEST_F(BacklinksPageTest, TheRowLimitEndsTheJobs) {
    options.limits.batchBytes = 20;
    options.limits.rows = 3;
    // The third batch (n5, n6) is read while the page works on the second: the page holds that
    // job until the reading is at n5, and n5 waits for the rows.
    std::atomic<bool> atN5{false};
    std::atomic<bool> rowsIn{false};
    options.beforeRead = [&](const std::string& path) {
        if (fs::path(path).filename() != "n5.md") return;
        atN5 = true;
        while (!rowsIn) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const auto note = linkedNote({"n1", "n2", "n3", "n4", "n5", "n6"});
    hookedSpare(kBacklinkHooks);
    script(*pool->spare(), "control.holdJobs = 2; return true;");
    const auto shownWindow = shown(note);
    windows.push_back(shownWindow);
    ASSERT_TRUE(pumpUntil([&] { return heardOf(shownWindow, "document.backlinks").size() == 1; }));
    script(*shownWindow->web(), "control.jobs.shift()(); return true;");
    ASSERT_TRUE(pumpUntil([&] { return heardOf(shownWindow, "document.backlinks").size() == 2 && atN5; }));
    script(*shownWindow->web(), "control.jobs.shift()(); return true;");
    const auto items = itemsAfter(shownWindow, 1);
    rowsIn = true;
    reads.sync();
    EXPECT_EQ(namesOf(items), (std::vector<std::string>{"n1", "n2", "n3"}));
    EXPECT_EQ(heardOf(shownWindow, "document.backlinks").size(), 2u);
    EXPECT_EQ(opened, 5) << "n6 is never read";
}

// A new refresh cancels the running one: it reads no further file, its job is told once to
// stop, and only the new rows reach the panel.
TEST_F(BacklinksPageTest, ANewRefreshCancelsTheRunningOne) {
    options.limits.batchBytes = 1;
    const auto note = linkedNote({"n1", "n2", "n3"});
    hookedSpare(kBacklinkHooks);
    script(*pool->spare(), "control.holdJobs = 1; return true;");
    const auto shownWindow = shown(note);
    windows.push_back(shownWindow);
    ASSERT_TRUE(pumpUntil([&] { return heardOf(shownWindow, "document.backlinks").size() == 1; }));
    // The next batch was read while the page held the first.
    ASSERT_TRUE(pumpUntil([&] { return opened == 2; }));
    const auto held = heardOf(shownWindow, "document.backlinks")[0]["job"];
    shownWindow->links()->refreshBacklinks();
    ASSERT_TRUE(pumpUntil([&] { return heardOf(shownWindow, "document.cancel").size() == 1; }));
    EXPECT_EQ(heardOf(shownWindow, "document.cancel")[0]["job"], held);
    script(*shownWindow->web(), "control.jobs.shift()(); return true;");
    ASSERT_TRUE(computedTimes(2));
    EXPECT_EQ(computed, (std::vector<bool>{false, true}));
    EXPECT_EQ(namesOf(itemsAfter(shownWindow, 1)), (std::vector<std::string>{"n1", "n2", "n3"}));
    EXPECT_EQ(heardOf(shownWindow, "backlinks.set").size(), 1u);
    EXPECT_EQ(heardOf(shownWindow, "document.cancel").size(), 1u);
    reads.sync();
    EXPECT_EQ(opened, 2 + 3) << "the cancelled run read no file after the one read ahead";
}

// Rows computed for a note or a root the window has left are never sent.
TEST_F(BacklinksPageTest, RowsForANoteOrRootLeftAreDropped) {
    FakeSidebar* sidebar = nullptr;
    services->features.push_back(fakeSidebarFeature([&] {
        auto made = std::make_unique<FakeSidebar>();
        made->setRoot(files.path() / "notes", false);
        sidebar = made.get();
        return made;
    }));
    const auto note = linkedNote({"n1"});
    const std::vector<std::pair<std::string, std::function<void()>>> switches{
        {"another root", [&] { sidebar->setRoot(files.path(), false); }},
        {"another note", [&] { note->setFilePath(files.write("notes/other.md")); }},
    };
    hookedSpare(kBacklinkHooks);
    script(*pool->spare(), "control.holdJobs = 2; return true;");
    const auto shownWindow = shown(note);
    windows.push_back(shownWindow);
    ASSERT_NE(sidebar, nullptr);
    for (std::size_t i = 0; i < switches.size(); ++i) {
        if (i > 0) shownWindow->links()->refreshBacklinks();
        ASSERT_TRUE(pumpUntil([&] { return heardOf(shownWindow, "document.backlinks").size() == i + 1; }));
        switches[i].second();
        script(*shownWindow->web(), "control.jobs.shift()(); return true;");
        ASSERT_TRUE(computedTimes(i + 1)) << switches[i].first;
        EXPECT_FALSE(computed[i]) << switches[i].first;
    }
    EXPECT_TRUE(heardOf(shownWindow, "backlinks.set").empty());
}

// Two edits within the notice's delay tell every other window once, an untitled one too, and
// never the edited window; with one document open nothing is sent.
TEST_F(BacklinksPageTest, EditNotices) {
    defaults->set("showBacklinks", false);
    const auto a = open("a.md", "a\n");
    const auto b = open("b.md", "b\n");
    const auto edit = [&](const std::shared_ptr<EditorController>& window, const std::string& text) {
        script(*window->web(), "tovra.view.dispatch({changes: {from: 0, insert: '" + text + "'}}); return true;");
        const auto document = window->document();
        EXPECT_TRUE(pumpUntil([&] { return document->mirror()->text().starts_with(text); }));
    };
    const auto notices = [&](const std::shared_ptr<EditorController>& window) { return heardOf(window, "wiki.changed").size(); };

    const auto alone = window(a);
    edit(alone, "1");
    EXPECT_TRUE(edited->empty()) << "one document: no notice pending";

    const auto other = window(b);
    const auto untitledWindow = window(untitled());
    edit(alone, "2");
    edit(alone, "3");
    EXPECT_EQ(edited->size(), 1u);
    scheduler.advance(kEditNoticeDelay);
    EXPECT_TRUE(edited->empty());
    ASSERT_TRUE(pumpUntil([&] { return notices(other) == 1 && notices(untitledWindow) == 1; }));
    EXPECT_EQ(notices(alone), 0u);
    edit(alone, "4");
    scheduler.advance(kEditNoticeDelay);
    ASSERT_TRUE(pumpUntil([&] { return notices(other) == 2 && notices(untitledWindow) == 2; }));
    EXPECT_EQ(notices(alone), 0u);
}

// Changes of every kind share the window's one timer: a burst refreshes once, the delay after
// the last.
TEST_F(BacklinksPageTest, ABurstRefreshesOnceAfterTheLast) {
    countRefreshes = true;
    const auto shownWindow = window(linkedNote({"n1"}));
    auto& links = *shownWindow->links();
    links.refreshBacklinksLater();  // a file change
    scheduler.advance(std::chrono::milliseconds(1500));
    links.refreshBacklinksLater();  // a move batch
    scheduler.advance(std::chrono::milliseconds(1500));
    links.refreshBacklinksLater();  // another
    scheduler.advance(kBacklinksRefreshDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(refreshes, 0);
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(refreshes, 1);
    scheduler.advance(kBacklinksRefreshDelay * 2);
    EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace tovra::test
