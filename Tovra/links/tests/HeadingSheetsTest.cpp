// HeadingSheetsTest.cpp - the Rename Heading and Extract Section sheets without widgets: a
// recording page, a manual clock for the replans, a link service that may be busy, and real
// folders for the extraction's destinations.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "doctools/tests/FakeJobHost.hpp"
#include "folders/FileOpsError.hpp"
#include "links/HeadingSheets.hpp"
#include "links/LinkService.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Whatever the number of links, the plan carries at most one document, that of the first link,
// with one fixed edit. Summaries that count documents therefore draw on the links: {a, b, b} reads
// as "3 links in 2 documents" although only a has an edit. With no links both lists stay empty.
HeadingRenamePlan renamePlan(std::vector<std::pair<std::string, int>> links, bool invalid = false,
                             bool conflict = false) {
    HeadingRenamePlan plan;
    plan.anchor = "next";
    plan.invalid = invalid;
    plan.conflict = conflict;
    for (const auto& [file, line] : links) plan.links.push_back({file, 0, 0, line, 0, "[[a#Old]]", "heading", "[[a#New]]"});
    if (!links.empty()) plan.documents.push_back({links.front().first, {{0, 1, "x"}}});
    return plan;
}

class SheetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The canonical path matters because a sheet resolves symbolic links in the destinations
        // it sends. If the temporary folder were itself reached through a link, the expected
        // strings built from root would not match.
        root = fs::canonical(notes.path());
        host->document_ = MarkdownDocument::open(write("a.md", "# Old\n"), DocumentServices{queue, glib, systemClock, ids});
        snapshot.input.root = root.string();
        snapshot.input.current = (root / "a.md").string();
        // The current note needs an entry of its own here, since the extraction tests read its
        // line-end flag through this key.
        snapshot.documents[snapshot.input.current] = {};
    }

    fs::path write(const std::string& name, const std::string& text) {
        const auto file = notes.path() / name;
        fs::create_directories(file.parent_path());
        // Binary mode keeps the text's line ends as given, on top of which the byte comparisons
        // rest.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    // Neither port does any real work. A capture is only parked in captures until captured()
    // answers it, so a test decides what happens in between, while apply records its arguments and
    // answers before it returns.
    PlanSheetPorts ports() {
        return PlanSheetPorts{
            .host = host,
            .scheduler = scheduler,
            .service = service,
            .capture = [this](GCancellable*, DocumentCheckSnapshot::Done done) { captures.push_back(std::move(done)); },
            .apply =
                [this](std::vector<HeadingRenamePlan::Document> documents, DocumentCheckSnapshot, std::optional<CreatedFile> created,
                       std::string undone, HeadingEdits::Applied done) {
                    // The state of the service is sampled during the call, because by the time
                    // commit() has finished the hold is released and could no longer be observed.
                    applied.push_back({std::move(documents), std::move(created), std::move(undone), service.updating()});
                    if (applyFailure)
                        done(applyFailure);
                    else
                        done(std::string("ID"));
                },
        };
    }

    template <class Sheet> void watch(Sheet& sheet) {
        // Every watched sheet adds to the same counter, so a test that shows several sheets
        // expects running totals. The handler has to be set before anything that can end the
        // sheet.
        sheet.ended = [this] { ++endings; };
    }

    /// Hands the waiting capture the test's snapshot.
    void captured() {
        // A failed ASSERT leaves only this helper, not the test that called it. The callback is
        // taken out of the list before it runs, so a capture requested from inside it can be
        // appended without disturbing the one in progress.
        ASSERT_FALSE(captures.empty());
        auto done = std::move(captures.front());
        captures.erase(captures.begin());
        done(TovraCore::AsyncResult<DocumentCheckSnapshot>(snapshot));
    }

    std::vector<const FakeJobHost::Request*> plans(const char* job) const { return host->of(job); }

    /// Answers the latest request of `job` with `plan`.
    template <class Plan> void answer(const char* job, const Plan& plan) {
        // The search runs from the newest request back, and the test before the decrement lets the
        // unsigned index stop after 0. Requests without a callback are passed over, as there is
        // nobody to answer.
        for (auto i = host->requests.size(); i-- > 0;)
            if (host->requests[i].kind == job && host->requests[i].done) {
                // The plan goes through its encoded JSON text and back, so the sheet has to decode
                // it the way it would decode a reply from the page.
                host->answer(i, BridgeResult::success(json::parse(encodeRecord(plan).dump())));
                return;
            }
        ADD_FAILURE() << "no open request of " << job;
    }

    /// A rename sheet of "Old" showing `plan` for the field text `text`.
    std::shared_ptr<HeadingRenameSheet> renameShowing(const std::string& text, const HeadingRenamePlan& plan) {
        // Two requests go out here: one at once when the capture arrives, still with the text
        // "Old", and one 150 ms after the text change. The answer goes to the second, and the
        // first is left open on purpose of showing only the typed text's plan.
        auto sheet = HeadingRenameSheet::create(ports(), 0, "Old");
        watch(*sheet);
        sheet->start();
        captured();
        sheet->textChanged(text);
        scheduler.advance(150ms);
        answer("heading.plan", plan);
        return sheet;
    }

    // One call of the apply port; held tells whether the link service was updating at that moment.
    struct Applied {
        std::vector<HeadingRenamePlan::Document> documents;
        std::optional<CreatedFile> created;
        std::string undone;
        bool held;
    };

    // The order of these members counts, since they are built from top to bottom and destroyed in
    // reverse. The scheduler takes the clock, the service takes the scheduler and the host takes
    // the queue, so each must stand below what it uses.
    TempDir notes;
    fs::path root;
    MainQueue queue;
    GLibScheduler glib;
    SystemClock systemClock;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    DocumentIds ids;
    LinkService service{scheduler};
    std::shared_ptr<FakeJobHost> host = std::make_shared<FakeJobHost>(queue);
    DocumentCheckSnapshot snapshot;
    std::vector<DocumentCheckSnapshot::Done> captures;
    std::vector<Applied> applied;
    // Null lets apply succeed; once set, each later apply in the same test fails with it.
    std::exception_ptr applyFailure;
    int endings = 0;
};

TEST_F(SheetsTest, ReplansWaitForTheCaptureAndTheLastKeystrokeAndDropLateReplies) {
    auto sheet = HeadingRenameSheet::create(ports(), 7, "Old");
    sheet->start();
    sheet->textChanged("N");
    // A full second is far beyond the 150 ms delay, so a request that merely waited for the timer
    // would show up here.
    scheduler.advance(1s);
    EXPECT_TRUE(plans("heading.plan").empty()) << "typing before the capture sends nothing";

    // The capture's own request goes out at once, with the text typed meanwhile.
    captured();
    ASSERT_EQ(plans("heading.plan").size(), 1u);
    const auto& first = plans("heading.plan")[0]->payload;
    // The 7 is the position given to create(), and "text" stays the original heading while only
    // "next" follows the field.
    EXPECT_EQ(first["rename"], (json{{"from", 7}, {"text", "Old"}, {"next", "N"}}));
    EXPECT_EQ(first["selected"], json::array());
    EXPECT_TRUE(first["job"].is_string());
    answer("heading.plan", renamePlan({}));

    for (const char* text : {"Ne", "New", "New!"}) {
        // The keystrokes fall at 0, 50 and 100 ms, and the clock stands at 150 when the loop ends.
        // A delay counted from the first keystroke would fire by then; counted from the last it is
        // due at 250, so 249 still shows one request.
        sheet->textChanged(text);
        scheduler.advance(50ms);
    }
    EXPECT_EQ(plans("heading.plan").size(), 1u);
    scheduler.advance(99ms);
    EXPECT_EQ(plans("heading.plan").size(), 1u);
    scheduler.advance(1ms);
    ASSERT_EQ(plans("heading.plan").size(), 2u) << "one request, 150 ms after the last keystroke";
    EXPECT_EQ(plans("heading.plan")[1]->payload["rename"]["next"], "New!");

    // A newer request cancels the older one, whose late answer is dropped.
    sheet->textChanged("Newer");
    scheduler.advance(150ms);
    ASSERT_TRUE(pumpUntil([&] { return plans("document.cancel").size() == 1; }));
    // The cancellation must name the job of the request it replaces, the one for "New!", or the
    // page would go on with the wrong work.
    EXPECT_EQ(plans("document.cancel")[0]->payload["job"], plans("heading.plan")[1]->payload["job"]);
    host->answer(2, BridgeResult::success(json::parse(encodeRecord(renamePlan({{"/n/b.md", 1}})).dump())));
    EXPECT_EQ(sheet->summary(), "1 link in 1 document");
    // Request 1 is the plan for "New!" and request 2 the one for "Newer", so the replies arrive in
    // reverse order. The older one holds two links in two files; had it been accepted, the summary
    // would no longer read one link.
    host->answer(1, BridgeResult::success(json::parse(encodeRecord(renamePlan({{"/n/b.md", 1}, {"/n/c.md", 2}})).dump())));
    EXPECT_EQ(sheet->summary(), "1 link in 1 document") << "the late reply of an older text is dropped";
    EXPECT_FALSE(sheet->busy());
}

TEST_F(SheetsTest, RenameSummaryAndButton) {
    const std::string a = (root / "a.md").string(), b = (root / "sub/b.md").string();
    struct Case {
        const char* name;
        std::string text;
        HeadingRenamePlan plan;
        bool skipped;
        std::string summary;
        bool enabled;
    } cases[] = {
        {"the original after trimming", " Old\n", renamePlan({{a, 1}}), false, "1 link in 1 document", false},
        {"spaces only", "   ", renamePlan({}, true), false, "", false},
        {"invalid", "New", renamePlan({{a, 1}}, true), true, "This text can\u2019t be used as a heading.", false},
        {"conflict", "New", renamePlan({{a, 1}}, false, true), true, "An HTML anchor in this document already uses this name.", false},
        {"links", "New", renamePlan({{a, 1}, {b, 3}, {b, 4}}), false, "3 links in 2 documents", true},
        {"no links", "New", renamePlan({}), false, "No links to update", true},
        {"not checked", "New", renamePlan({}), true, "No links to update \u00b7 1 document not checked", true},
    };
    // The rows show what takes precedence. An invalid or conflicting plan shows its own message
    // even though a document was skipped, blank text shows no message although its plan is
    // invalid, and the unchanged heading keeps its link count while the button stays off.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The snapshot is shared by all rows, so entries skipped for one must not leak into the
        // next.
        snapshot.input.skipped.clear();
        if (c.skipped) {
            snapshot.input.skipped.push_back({(root / "big.md").string(), "Too large."});
            // A file skipped with the ignored reason is not reported, which is why two skipped
            // entries give "1 document not checked".
            snapshot.input.skipped.push_back({(root / "x.md").string(), DocumentCheckSnapshot::ignoredReason()});
        }
        const auto sheet = renameShowing(c.text, c.plan);
        EXPECT_EQ(sheet->summary(), c.summary);
        EXPECT_EQ(sheet->actionEnabled(), c.enabled);
    }
    // The table: links with their lines, then the documents not checked.
    snapshot.input.skipped = {{(root / "big.md").string(), "Too large."}};
    const auto skipping = renameShowing("New", renamePlan({{b, 3}}));
    ASSERT_EQ(skipping->rowCount(), 2u);
    // Paths are shown relative to the root of the snapshot, so the file in the subfolder reads
    // "sub/b.md".
    EXPECT_EQ(skipping->row(0)->document, (SheetCell{"sub/b.md", "Line 3", std::nullopt, SheetCell::Cut::middle}));
    EXPECT_EQ(skipping->row(0)->next.text, "[[a#New]]");
    EXPECT_EQ(skipping->row(1)->current, (SheetCell{"Not checked", "", "exclamationmark.triangle", SheetCell::Cut::middle}));
    EXPECT_EQ(skipping->row(1)->next.text, "Too large.");
    // One link and one skipped document make two rows; asking past the end yields nothing instead
    // of failing.
    EXPECT_FALSE(skipping->row(2));
}

TEST_F(SheetsTest, RenameAppliesOnlyAnUnchangedPlanWhileTheLinksAreIdle) {
    const std::string a = (root / "a.md").string(), b = (root / "b.md").string();
    // The documents changed and so did the plan: the fresh plan is shown and nothing is applied.
    auto sheet = renameShowing("New", renamePlan({{a, 1}}));
    // Committing does not apply the plan on display straight away. It asks for a new capture first
    // and compares the documents, which is why each commit in these tests is followed by
    // captured().
    sheet->commit();
    EXPECT_TRUE(sheet->applying());
    // One more document makes the capture differ from the one behind the plan, and the answer then
    // brings a second link, so plan and display no longer agree.
    snapshot.input.documents.push_back({b, "[[a#Old]]", std::nullopt});
    captured();
    answer("heading.plan", renamePlan({{a, 1}, {b, 1}}));
    EXPECT_EQ(sheet->summary(), "Documents changed. Review the changes and try again.");
    EXPECT_TRUE(applied.empty());
    EXPECT_FALSE(sheet->applying());
    // The button stays on because the fresh plan is now the one on display and can be committed in
    // its turn.
    EXPECT_TRUE(sheet->actionEnabled());

    // Link work running: refused with its message, and the sheet never ends (which would free
    // the service under the running work). The documents are those of the plan on display,
    // so the page is not asked again.
    const auto asked = plans("heading.plan").size();
    {
        // The hold lasts until the end of this block. That the service is still updating after the
        // refusal shows that the sheet did not release a hold it never took.
        auto running = service.hold();
        sheet->commit();
        captured();
        EXPECT_EQ(sheet->summary(), FileOpsError::linksBusy().what());
        EXPECT_TRUE(applied.empty());
        EXPECT_EQ(endings, 0);
        EXPECT_TRUE(service.updating());
    }
    EXPECT_FALSE(service.updating());
    EXPECT_EQ(plans("heading.plan").size(), asked);

    // Unchanged and idle: applied inside the service's hold, then the sheet ends.
    sheet->commit();
    captured();
    EXPECT_EQ(plans("heading.plan").size(), asked);
    ASSERT_EQ(applied.size(), 1u);
    // Read from the record made inside the port, this proves the hold was in place while the edits
    // were applied; the check of updating() below proves it was given back.
    EXPECT_TRUE(applied[0].held);
    EXPECT_EQ(applied[0].undone, "The heading wasn\u2019t renamed");
    EXPECT_FALSE(applied[0].created);
    EXPECT_EQ(endings, 1);
    EXPECT_FALSE(service.updating());

    // Documents that changed where no link was: the page is asked again, answers the plan on
    // display, and that plan is applied.
    auto edited = renameShowing("New", renamePlan({{a, 1}}));
    snapshot.input.documents.push_back({(root / "c.md").string(), "no links", std::nullopt});
    const auto shown = plans("heading.plan").size();
    edited->commit();
    captured();
    // Exactly one more request than before the commit: changed documents force a new plan even
    // when the outcome turns out to be the same.
    ASSERT_EQ(plans("heading.plan").size(), shown + 1);
    answer("heading.plan", renamePlan({{a, 1}}));
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(endings, 2);

    // A failed application shows its message, releases the service and keeps the sheet.
    applyFailure = std::make_exception_ptr(std::runtime_error("The heading wasn’t renamed: b.md"));
    auto failing = renameShowing("New", renamePlan({{a, 1}}));
    failing->commit();
    captured();
    EXPECT_EQ(failing->summary(), "The heading wasn’t renamed: b.md");
    // The count stays at the two earlier sheets, so the failed one remains open for another
    // attempt.
    EXPECT_EQ(endings, 2);
    EXPECT_FALSE(service.updating());
    EXPECT_FALSE(failing->applying());
}

TEST_F(SheetsTest, TheEditorGoneFailsThePlanAndCancelEndsOnce) {
    auto sheet = HeadingRenameSheet::create(ports(), 0, "Old");
    watch(*sheet);
    sheet->start();
    captured();
    // The document disappears after the capture but before the delayed request, so the failure is
    // met when the plan is to be sent. It arrives through the main loop, hence the pumping below.
    host->document_ = nullptr;
    sheet->textChanged("New");
    scheduler.advance(150ms);
    ASSERT_TRUE(pumpUntil([&] { return !sheet->busy(); }));
    EXPECT_EQ(sheet->summary(), "The editor changed. Check the documents again.");
    EXPECT_FALSE(sheet->plan());
    sheet->cancel();
    // A second cancel must not report the end again, since the owner may already have let go of
    // the sheet.
    sheet->cancel();
    EXPECT_EQ(endings, 1);
}

// Extraction.

SectionExtractPlan extractPlan(std::string path, int first, int last, std::vector<std::string> files) {
    SectionExtractPlan plan;
    plan.path = std::move(path);
    plan.text = "## Part\nline\n";
    plan.firstLine = first;
    plan.lastLine = last;
    for (const auto& file : files) plan.links.push_back({file, 0, 0, 1, 0, "[x](a.md#part)", "heading", "[x](x.md#part)"});
    // The first entry stands for the section itself and not for a link to it. Files {a, b, c, c}
    // therefore give four rows but a summary of "3 links in 2 documents".
    if (!plan.links.empty()) plan.links.front().code = "section";
    plan.documents.push_back({"/n/a.md", {{0, 5, "[[x]]"}}});
    return plan;
}

TEST_F(SheetsTest, DestinationsFollowTheCurrentFolderTheHomeAndLinks) {
    fs::create_directories(root / "real");
    fs::create_directory_symlink(root / "real", root / "linked");
    const std::string home = g_get_home_dir();
    struct Case {
        std::string typed;
        std::string sent;
    } cases[] = {
        {"linked/Part.md", (root / "real/Part.md").string()},
        {"../" + root.filename().string() + "/./x.md", (root / "x.md").string()},
        {"~/x.md", (fs::path(home) / "x.md").string()},
        {"/abs/olute.md", "/abs/olute.md"},
        {"Notes/", "Notes/"},
        {"~/", home + "/"},
        {"   ", "   "},
    };
    // Relative paths start at the current note's folder, dots and symbolic links are resolved and
    // a leading "~" becomes the home folder. A name ending in a slash keeps it, and blank text
    // goes out unchanged, so the page still sees that no file name was given.
    for (const auto& c : cases) {
        auto sheet = SectionExtractSheet::create(ports(), 0, "Part", c.typed);
        EXPECT_EQ(sheet->destination(snapshot), c.sent) << c.typed;
    }
    // The request names the section and the destination.
    auto sheet = SectionExtractSheet::create(ports(), 3, "Part", "x.md");
    sheet->start();
    captured();
    ASSERT_EQ(plans("section.plan").size(), 1u);
    EXPECT_EQ(plans("section.plan")[0]->payload["extract"],
              (json{{"from", 3}, {"text", "Part"}, {"path", (root / "x.md").string()}}));
    // A file chosen below the current folder is named relative, elsewhere in full.
    EXPECT_EQ(sheet->fieldText(root / "linked/y.md"), "real/y.md");
    // The ".." is resolved by the text of the path, and a result outside the current folder is
    // written in full.
    EXPECT_EQ(sheet->fieldText("/tmp/../elsewhere/y.md"), "/elsewhere/y.md");
}

TEST_F(SheetsTest, ExtractionSummaryPathProblemsAndButton) {
    write("taken.md", "x");
    const std::string a = (root / "a.md").string(), b = (root / "b.md").string(), c = (root / "c.md").string();
    auto blocked = extractPlan((root / "x.md").string(), 4, 9, {a});
    blocked.blocked.push_back({a, 0, 0, 6, 0, "[r]", "sectionDefinedOutside", "r"});
    // The path ends in a slash and so names no file, matching the field text "/" in the table.
    auto invalid = extractPlan(root.string() + "/", 4, 4, {a});
    invalid.invalid = true;
    auto flagged = extractPlan((root / "x.md").string(), 4, 4, {a});
    // No x.md exists on disk, so this row can only be refused through the plan's own flag. The
    // "taken.md" row is the reverse: its plan says nothing and the sheet has to look at the disk.
    flagged.exists = true;
    struct Case {
        const char* name;
        std::string text;
        SectionExtractPlan plan;
        std::string summary;
        bool enabled;
        unsigned rows;
    } cases[] = {
        {"one line", "x.md", extractPlan((root / "x.md").string(), 4, 4, {a}), "Line 4 moves to \u201cx.md\u201d", true, 1},
        {"lines and links", "x.md", extractPlan((root / "x.md").string(), 4, 9, {a, b, c, c}),
         "Lines 4-9 move to \u201cx.md\u201d \u00b7 3 links in 2 documents", true, 4},
        {"spaces only", "  ", extractPlan((root / "x.md").string(), 4, 4, {a}), "", true, 1},
        {"invalid", "/", invalid, "This name can\u2019t be used for a file.", false, 1},
        {"exists by the plan", "x.md", flagged, "A file or folder already exists here. Choose another name.", false, 1},
        {"exists on disk", "taken.md", extractPlan((root / "taken.md").string(), 4, 4, {a}),
         "A file or folder already exists here. Choose another name.", false, 1},
        {"no folder", "none/x.md", extractPlan((root / "none/x.md").string(), 4, 4, {a}), "This folder doesn\u2019t exist.", false, 1},
        {"blocked", "x.md", blocked, "This section can\u2019t be extracted because of the items below.", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = SectionExtractSheet::create(ports(), 0, "Part", c.text);
        sheet->start();
        captured();
        // This answers the request the capture sends by itself. The text was given to create(), so
        // no keystroke and no delay are needed.
        answer("section.plan", c.plan);
        EXPECT_EQ(sheet->summary(), c.summary);
        EXPECT_EQ(sheet->actionEnabled(), c.enabled);
        EXPECT_EQ(sheet->rowCount(), c.rows);
    }
    // The section's row names its lines; a blocked plan shows only what blocks it.
    auto sheet = SectionExtractSheet::create(ports(), 0, "Part", "x.md");
    sheet->start();
    captured();
    answer("section.plan", extractPlan((root / "x.md").string(), 4, 9, {a, b}));
    EXPECT_EQ(sheet->row(0)->document.detail, "Lines 4-9");
    EXPECT_EQ(sheet->row(1)->document.detail, "Line 1");
    // Only a change of the text makes this sheet ask again, and the blocked reply then replaces
    // the rows shown before.
    sheet->textChanged("y.md");
    scheduler.advance(150ms);
    answer("section.plan", blocked);
    EXPECT_EQ(sheet->row(0)->current, (SheetCell{"Defined outside", "", "exclamationmark.triangle", SheetCell::Cut::end}));
}

TEST_F(SheetsTest, TheNewFileHasTheSourcesLineEndsAndNoByteOrderMark) {
    // The accented letter would show a change of encoding, and comparing the whole string leaves
    // no room for a mark in front.
    EXPECT_EQ(SectionExtractSheet::fileBytes("## Caf\u00e9\nline\n", true), "## Caf\u00e9\r\nline\r\n");
    EXPECT_EQ(SectionExtractSheet::fileBytes("## Caf\u00e9\nline\n", false), "## Caf\u00e9\nline\n");

    for (const bool crlf : {true, false}) {
        // The line ends come from the captured state of the current note, while the plan's own
        // text uses "\n" in both rounds.
        snapshot.documents[snapshot.input.current].crlf = crlf;
        auto sheet = SectionExtractSheet::create(ports(), 0, "Part", "x.md");
        watch(*sheet);
        sheet->start();
        captured();
        const auto plan = extractPlan((root / "x.md").string(), 4, 5, {(root / "a.md").string()});
        answer("section.plan", plan);
        sheet->commit();
        // The documents are the same as for the plan on display, so this capture leads directly to
        // apply without another request to answer.
        captured();
        ASSERT_TRUE(applied.back().created);
        EXPECT_EQ(applied.back().created->url, root / "x.md");
        EXPECT_EQ(applied.back().created->data, crlf ? "## Part\r\nline\r\n" : "## Part\nline\n");
        EXPECT_EQ(applied.back().undone, "The section wasn\u2019t moved");
    }
    EXPECT_EQ(endings, 2);
}

}  // namespace
}  // namespace tovra::test
