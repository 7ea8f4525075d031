// PageJobsTest.cpp - the document jobs in the real page: a real capture of a temporary folder
// sent through a stand-in window to a shown view, the page's report and plan read back by the
// native records, a long job cancelled, and reveal.match placing the selection.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "doctools/DocumentCheckRecords.hpp"
#include "doctools/DocumentCheckSnapshot.hpp"
#include "doctools/tests/FakeJobHost.hpp"
#include "testing/TempDir.hpp"
#include "web/tests/PageFixture.hpp"

using namespace tovra;
using namespace tovra::test;

namespace {

// Creates missing parent folders first, so a test can name a nested file such as `sub/c.md`
// directly. Binary mode keeps the line breaks as given, which the offsets expected below depend
// on, and the temporary stream is closed by the end of the statement, so the file is complete on
// return.
void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace

// Each test gets a fresh window on an empty shared document. The folder tests add a fake host that
// only records requests: `capture()` builds the snapshot, `job()` starts a job on it, and
// `forward()` carries the recorded requests to the page while `job()` waits. The other tests talk
// to the window directly.
class PageJobsTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        window = MirrorWindow::open(shared, openView());
        window->attach();
    }

    /// Hands the requests the window's tools made to the page, each answered by the page.
    void forward() {
        // `forwarded` lives across calls, so a request already handed over is not sent twice when
        // a wait calls this again and again.
        for (; forwarded < host->requests.size(); ++forwarded) {
            auto& request = host->requests[forwarded];
            window->caller.call(window->target(), request.kind, request.payload, std::move(request.done));
            // A moved-from callback may be left in any valid state; clearing it makes the recorded
            // request plainly hold none.
            request.done = nullptr;
        }
    }

    // The capture reports through a callback, so the main loop is pumped until the result has
    // arrived; `get()` then takes the snapshot out of it.
    DocumentCheckSnapshot capture() {
        std::optional<TovraCore::AsyncResult<DocumentCheckSnapshot>> outcome;
        DocumentCheckSnapshot::capture(host, nullptr, [&](auto result) { outcome.emplace(std::move(result)); });
        EXPECT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
        return std::move(*outcome).get();
    }

    template <class Reply>
    Reply job(const DocumentCheckSnapshot& snapshot, ToPageKind kind, const std::vector<std::string>& selected,
              bool folder) {
        std::optional<TovraCore::AsyncResult<Reply>> outcome;
        snapshot.call<Reply>(kind, selected, host, folder, nlohmann::json::object(), nullptr,
                             [&](auto result) { outcome.emplace(std::move(result)); });
        // The host answers nothing itself, so the forwarding has to happen inside the wait: each
        // turn passes on whatever requests have appeared since the last one. Waiting on the
        // outcome alone would leave the page unasked.
        EXPECT_TRUE(pumpUntil([&] {
            forward();
            return outcome.has_value();
        }));
        return std::move(*outcome).get();
    }

    /// The selection as [line, column of the anchor, selected text], and whether the editor
    /// has the focus with the selection in view.
    json selection() {
        // Lines count from 1 and columns from 0, in the editor's UTF-16 units. The column is taken
        // from `range.from`, the lower end of the selection, while visibility is tested at its
        // head; `coordsAtPos` gives null for a position that is not drawn, which counts as not
        // shown.
        return window->js(R"JS(
          const view = tovra.view, range = view.state.selection.main, line = view.state.doc.lineAt(range.from);
          const at = view.coordsAtPos(range.head), box = view.scrollDOM.getBoundingClientRect();
          const shown = !!at && at.top >= box.top && at.bottom <= box.bottom;
          return [line.number, range.from - line.from, view.state.sliceDoc(range.from, range.to), view.hasFocus && shown];
        )JS");
    }

    SharedDocument shared{""};
    std::shared_ptr<MirrorWindow> window;
    // Index of the first entry in `host->requests` not yet given to the page.
    std::size_t forwarded = 0;

    TempDir notes;
    MainQueue queue;
    GLibScheduler scheduler;
    SystemClock clock;
    DocumentIds ids;
    // Built from `queue`, so it must stay declared after it: members are initialised in the order
    // of declaration.
    std::shared_ptr<FakeJobHost> host = std::make_shared<FakeJobHost>(queue);
};

TEST_F(PageJobsTest, AFolderCapturedCheckedAndPlannedByThePage) {
    // Paths are compared as whole strings below, so links in the temporary folder's own path are
    // resolved first.
    const auto root = std::filesystem::canonical(notes.path());
    write(root / "a.md",
          "# A\n\n[b](b.md) [gone](gone.md) ![p](img/p%20q.png) [[b#Nope]] [w](https://example.org)\n\n"
          "`[code](nowhere.md)`\n");
    write(root / "b.md", "# B\n\n[c](sub/c.md)\n");
    write(root / "sub/c.md", "# C\n");
    write(root / "img/p q.png", "png");
    host->document_ = MarkdownDocument::open(root / "a.md", DocumentServices{queue, scheduler, clock, ids});
    host->open_ = {host->document_};
    host->root_ = root;

    const auto snapshot = capture();
    // The two notes and the one in `sub` count as documents; the picture does not.
    ASSERT_EQ(snapshot.input.documents.size(), 3u);
    std::vector<std::string> all;
    for (const auto& document : snapshot.input.documents) all.push_back(document.path);

    const auto report = job<DocumentCheckReport>(snapshot, PageKind::documentCheck, all, true);
    const auto a = (root / "a.md").string();
    EXPECT_EQ(report.issues, (std::vector<DocumentCheckIssue>{
                                 {a, 15, 30, 3, 10, "[gone](gone.md)", "missing", (root / "gone.md").string()},
                                 {a, 51, 61, 3, 46, "[[b#Nope]]", "anchor", (root / "b.md#Nope").string()},
                             }));
    EXPECT_EQ(report.checked, 3);
    // Four local links in a.md (b, gone, the picture, `[[b#Nope]]`) and one in b.md. The link
    // inside the code span is not counted, or it would be a sixth and a further missing file.
    EXPECT_EQ(report.local, 5);
    EXPECT_EQ(report.web, 1);
    EXPECT_EQ(report.issues[0].title(), "File not found");

    const auto plan = job<PortableCopyPlan>(snapshot, PageKind::documentCopyPlan, {a}, false);
    // The picture comes along without being selected, under its decoded name: `p%20q.png` in the
    // link is `p q.png` on disk and in the copy.
    EXPECT_EQ(plan.entries, (std::vector<PortableCopyPlan::Entry>{{a, "a.md", std::nullopt},
                                                                 {(root / "img/p q.png").string(), "img/p q.png", std::nullopt}}));
    // b.md is linked twice from a.md but gives a single issue; the other one is gone.md.
    ASSERT_EQ(plan.issues.size(), 2u);
    EXPECT_EQ(plan.issues[0].code, "notIncluded");
    EXPECT_EQ(plan.issues[0].target, (root / "b.md").string());
    EXPECT_EQ(plan.issues[1].code, "missing");
    EXPECT_EQ(plan.web, 1);
    EXPECT_TRUE(plan.blocked());

    // With B chosen too, C is the one left out.
    const auto more = job<PortableCopyPlan>(snapshot, PageKind::documentCopyPlan, {a, (root / "b.md").string()}, false);
    ASSERT_EQ(more.issues.size(), 2u);
    EXPECT_EQ(more.issues[1].code, "notIncluded");
    EXPECT_EQ(more.issues[1].target, (root / "sub/c.md").string());
}

// The cancel has to reach the page while the check is still running, hence the size: 2,000 notes
// of 40 lines with two links each make 160,000 links. A much smaller input could finish first, and
// the cancel would then answer false.
TEST_F(PageJobsTest, ACancelledJobEndsBeforeItsEnd) {
    // 2,000 notes each linking to the next, as a capture would hand them over.
    json documents = json::array();
    json files = json::array();
    for (int i = 0; i < 2000; ++i) {
        const auto path = "/notes/n" + std::to_string(i) + ".md";
        std::string text = "# Note " + std::to_string(i) + "\n\n";
        for (int line = 0; line < 40; ++line)
            text += "See [next](n" + std::to_string(i + 1) + ".md#note-" + std::to_string(i + 1) + ") and [[n" +
                    std::to_string(i) + "]].\n";
        documents.push_back({{"path", path}, {"text", text}});
        files.push_back(path);
    }
    const json input{{"root", "/notes"},         {"current", "/notes/n0.md"},     {"documents", documents},
                     {"files", files},           {"directories", json::array()}, {"unavailable", json::array()},
                     {"skipped", json::array()}, {"caseSensitive", true},         {"flags", {{"obsidian", true}}},
                     {"inventoryComplete", true}};
    std::optional<BridgeResult> outcome;
    // `call` is used rather than `ask` so that the test can go on to cancel before the reply is
    // in. The id "J" is what ties the cancel to this job.
    window->caller.call(window->target(), "document.check", {{"input", input}, {"selected", files}, {"job", "J"}},
                        [&](BridgeResult result) { outcome.emplace(std::move(result)); });
    EXPECT_EQ(window->ask("document.cancel", {{"job", "J"}}), json({{"cancelled", true}}));
    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error().kind, BridgeError::Kind::page);
    // The message starts with a code and a colon; only that prefix is compared, so the wording
    // after it may change.
    EXPECT_EQ(outcome->error().message.substr(0, 10), "cancelled:");

    // An input without its lists is refused, and the page goes on answering.
    const auto refused = window->send("document.copyPlan", {{"input", {{"root", "/notes"}}}, {"selected", json::array()}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message.substr(0, 14), "invalid-input:");
    // The job has ended, so the same id no longer names anything to cancel.
    EXPECT_EQ(window->ask("document.cancel", {{"job", "J"}}), json({{"cancelled", false}}));
}

// A backlinks job large enough for the page's workers: they read it in pieces, and the rows come
// back in document and line order as the page would read them itself.
TEST_F(PageJobsTest, ALargeBacklinksJobIsReadByTheWorkersInOrder) {
    json documents = json::array();
    json expected = json::array();
    // Pads each note by 8,000 characters, about 720,000 over the 90 notes, to make the job big
    // enough to be split.
    const std::string filler(8000, 'x');
    for (int i = 0; i < 90; ++i) {
        const auto path = "/notes/n" + std::to_string(i) + ".md";
        std::string text = "# Note " + std::to_string(i) + "\n\n";
        text += i % 3 == 0 ? "See [[Target]] from " + std::to_string(i) + ".\n" : "Not `[[Target]]` in code.\n";
        text += "\n" + filler + "\n";
        if (i % 5 == 0) text += "\n[t](Target.md#top)";  // a last line without a break
        documents.push_back({{"path", path}, {"text", text}});
        if (i % 3 == 0) expected.push_back({{"file", path}, {"line", 3}, {"text", "See [[Target]] from " + std::to_string(i) + "."}});
        if (i % 5 == 0) expected.push_back({{"file", path}, {"line", 7}, {"text", "[t](Target.md#top)"}});
    }
    const json input{{"root", "/notes"},         {"current", "/notes/Target.md"}, {"documents", documents},
                     {"files", {"/notes/Target.md"}}, {"directories", json::array()}, {"unavailable", json::array()},
                     {"skipped", json::array()}, {"caseSensitive", true},         {"flags", {{"obsidian", true}}},
                     {"inventoryComplete", true}};
    EXPECT_EQ(window->ask("document.backlinks", {{"input", input}, {"selected", json::array()}, {"job", "B"}}), expected);
    const json read = window->js("return tovra.backlinkPiecesRead;");
    EXPECT_GE(read.get<int>(), 1) << "the page's workers read the job";
    // Asked again, the page answers from the rows it found, without its workers.
    EXPECT_EQ(window->ask("document.backlinks", {{"input", input}, {"selected", json::array()}, {"job", "C"}}), expected);
    // An unchanged count shows that no further pieces were read, although the second request
    // carried another job id.
    EXPECT_EQ(window->js("return tovra.backlinkPiecesRead;"), read);
}

TEST_F(PageJobsTest, RevealMatchSelectsTheMatchOrTheLine) {
    std::string text;
    for (int line = 1; line <= 120; ++line)
        text += line == 40 ? "tea and café and café\n" : "line " + std::to_string(line) + "\n";
    // The text goes to the page as a reset under the next revision, not by way of an edit to
    // `shared`.
    window->send("doc.pull", {{"revision", shared.revision() + 1}, {"pull", text}, {"reset", true}});
    // 120 line breaks make 121 lines, the last one empty; the final case below lands there.
    ASSERT_TRUE(pumpUntil([&] { return window->js("return tovra.view.state.doc.lines;") == 121; }));

    struct Case {
        const char* name;
        int line;
        int column;
        const char* match;
        const char* found;
        json selection;
    };
    const Case cases[] = {
        {"at its place", 40, 17, "café", "exact", {40, 17, "café", true}},
        {"shifted on its line", 40, 15, "café", "near", {40, 17, "café", true}},
        {"nearest of two", 40, 3, "café", "near", {40, 8, "café", true}},
        {"gone: the line's start", 40, 2, "coffee", "line", {40, 0, "", true}},
        {"past the end: the last line", 500, 0, "x", "line", {121, 0, "", true}},
    };
    for (const auto& c : cases) {
        // Puts the caret and the view back at the top before each case. The first two cases expect
        // the same selection, so without this the second could pass on what the first left behind,
        // and scrolling to the line would go untested.
        window->js("tovra.view.dispatch({selection: {anchor: 0}, scrollIntoView: true}); return true;");
        EXPECT_EQ(window->ask("reveal.match", {{"line", c.line}, {"column", c.column}, {"match", c.match}}),
                  json({{"found", c.found}}))
            << c.name;
        // Polled, because focus and scrolling may settle only after the page has replied.
        EXPECT_TRUE(pumpUntil([&] { return selection() == c.selection; })) << c.name << ": " << selection().dump();
    }
}
