// CheckModelsTest.cpp - the link check's and the portable copy's models over real folders and a
// fake window whose page the test answers: the texts each result shows, the jobs they send,
// cancelled and overtaken jobs that must show nothing, and copies written or refused.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <atomic>
#include <future>

#include "checks/DocumentCheckModel.hpp"
#include "checks/PortableCopy.hpp"
#include "checks/PortableCopyModel.hpp"
#include "doctools/tests/FakeJobHost.hpp"
#include "shell/Localization.hpp"

using namespace tovra;
using namespace tovra::test;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// These tests drive the link check's model and the portable copy's model by hand, from a request
// to the text it leads to. A test writes real notes, names the current one and calls the model;
// the request then lands in the fake host's list, where the test finds it by kind and answers it
// by its index with JSON built by the helpers below. The model's summary, rows and buttons are
// read afterwards, and for copies the folder on disk too. Because the test chooses when and in
// which order answers arrive, it can also deliver one after a cancel or after a newer request.
json issueJson(const fs::path& file, int line, const std::string& code, const std::string& target) {
    return {{"file", file.string()}, {"from", 0},   {"to", 1},         {"line", line},
            {"column", 1},           {"match", "x"}, {"code", code},   {"target", target}};
}

// The number checked is independent of the issues: two issues with `checked` 3 give "2 issues · 3
// documents checked".
json report(json issues, int checked) {
    return {{"issues", std::move(issues)}, {"checked", checked}, {"local", 1}, {"web", 0}};
}

// Without text the key is left out rather than set to null, and the entry is then listed as a
// "Resource"; with text it is a "Document". An empty string still sets the key.
json entry(const fs::path& source, const std::string& path, std::optional<std::string> text) {
    json made = {{"source", source.string()}, {"path", path}};
    if (text) made["text"] = *text;
    return made;
}

// The default is an empty array because a plain default json would be null, and "issues" would
// then not be a list.
json plan(json entries, json issues = json::array()) {
    return {{"entries", std::move(entries)}, {"issues", std::move(issues)}, {"web", 0}};
}

}  // namespace

class CheckModelsTest : public JobHostTest {
protected:
    // Expected summaries are compared word for word, so the texts have to be loaded before a model
    // produces one.
    void SetUp() override { Localization::init(TOVRA_TEST_LOCALE_DIR); }

    /// A request by its place among all requests; later requests may move it, the place stays.
    struct Sent {
        FakeJobHost* host = nullptr;
        std::size_t index = 0;
        // Looks the request up again on each use, so it stays right when the list grows. After
        // `requests.clear()` an old place is no longer valid, and `at` throws if it lies past the
        // end.
        const FakeJobHost::Request* operator->() const { return &host->requests.at(index); }
        // False for the empty value that a timed-out wait returns; `->` must not be used on that
        // one, as it has no host.
        explicit operator bool() const { return host != nullptr; }
    };
    /// Waits for the next request of `kind` after the first `seen` ones.
    Sent request(const std::string& kind, std::size_t seen = 0) {
        // `seen` counts requests of this kind only, from zero: 0 waits for the first, 4 for the
        // fifth.
        const bool came = pumpUntil([&] { return host->of(kind).size() > seen; });
        EXPECT_TRUE(came) << "no " << kind;
        if (!came) return {};
        // Turns the place within the kind into the place among all requests. If a check and then a
        // cancel were sent, the cancel has `seen` 0 but index 1. The subtraction needs `of` to
        // return pointers into `requests` itself.
        return {host.get(), std::size_t(host->of(kind)[seen] - host->requests.data())};
    }
    static std::size_t indexOf(const Sent& sent) { return sent.index; }
    // Skips a request that never came: the wait has already reported it, and the test can go on to
    // its other checks.
    void answer(const Sent& sent, json result) {
        if (sent) host->answer(sent.index, BridgeResult::success(std::move(result)));
    }
};

TEST_F(CheckModelsTest, LinkCheckShowsEachOutcome) {
    const auto a = notes.write("a.md", "[b](b.md)\n");
    notes.write("sub/c.md", "c\n");
    current(a);
    struct Case {
        const char* name;
        std::optional<json> reply;  // none: the page fails
        std::string summary;
        std::string empty;
        unsigned rows;
    } cases[] = {
        {"no issues", report(json::array(), 2), "No issues · 2 documents checked",
         "No issues found in local links and images.", 0},
        {"two issues",
         report({issueJson(a, 1, "missingFile", (notes.path() / "b.md").string()),
                 issueJson(notes.path() / "sub/c.md", 0, "missingFile", "/elsewhere/x.png")},
                3),
         "2 issues · 3 documents checked", "", 2},
        {"a page failure", std::nullopt, "The check could not be completed.", "boom: the page broke", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case waits for the first request of its kind, so the previous case's request has to
        // go or it would be found instead.
        host->requests.clear();
        auto model = std::make_shared<DocumentCheckModel>(host, false);
        int shown = 0;
        model->shown = [&] { ++shown; };
        model->recheck();
        // Read before the loop is pumped: the model must be busy and say so as soon as `recheck`
        // returns.
        EXPECT_TRUE(model->busy());
        EXPECT_EQ(model->summary(), "Checking…");
        const auto sent = request("document.check");
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->payload["selected"], json({a.string()}));
        EXPECT_EQ(sent->payload["folder"], false);
        if (c.reply)
            answer(sent, *c.reply);
        else
            host->answer(indexOf(sent), BridgeResult::failure({BridgeError::Kind::page, std::string(kBridgeErrorDomain), 1,
                                                               "boom: the page broke"}));
        // Nothing is pumped after the answer, so the result has to be in place by the time
        // answering returns. `shown` runs once, for a failure as for a report.
        EXPECT_FALSE(model->busy());
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(model->summary(), c.summary);
        EXPECT_EQ(model->empty(), c.empty);
        EXPECT_EQ(model->rows(), c.rows);
        // A failure keeps what the location showed: here nothing yet.
        EXPECT_EQ(model->location(), c.reply ? CheckRuns::abbreviated(a.string()) : "");
    }
    // Rows: a file under the root shows without it; a whole-file issue has no line.
    host->requests.clear();
    const auto model = std::make_shared<DocumentCheckModel>(host, false);
    model->recheck();
    answer(request("document.check"),
           report({issueJson(notes.path() / "sub/c.md", 0, "missingFile", "/elsewhere/x.png"),
                   issueJson(a, 4, "missingHeading", (notes.path() / "b.md").string() + "#gone")},
                  2));
    ASSERT_EQ(model->rows(), 2u);
    EXPECT_EQ(model->row(0)->file, "sub/c.md");
    EXPECT_EQ(model->row(0)->line, "");
    EXPECT_EQ(model->row(0)->target, "/elsewhere/x.png");
    EXPECT_EQ(model->row(1)->line, "Line 4");
    // A target under the root is shortened like the file and keeps its heading, while
    // "/elsewhere/x.png" above lies outside and stays whole.
    EXPECT_EQ(model->row(1)->target, "b.md#gone");
    EXPECT_FALSE(model->row(2));
}

TEST_F(CheckModelsTest, FolderScopeSendsEveryDocumentAndClosingCancelsTheJob) {
    const auto a = notes.write("a.md", "a\n");
    const auto b = notes.write("b.md", "b\n");
    current(a);
    auto model = std::make_shared<DocumentCheckModel>(host, true);
    int changes = 0;
    model->changed = [&] { ++changes; };
    model->recheck();
    const auto sent = request("document.check");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->payload["folder"], true);
    // b.md was never made current, so it can only come from the folder. JSON arrays compare in
    // order, so a.md must also come first.
    EXPECT_EQ(sent->payload["selected"], json({a.string(), b.string()}));
    const auto job = sent->payload["job"];
    // Counted after the start, whose own changes are allowed; from here on the number must stand
    // still.
    const int before = changes;

    model->cancel();  // the window closes
    const auto cancel = request("document.cancel");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->payload["job"], job);
    // The page answers although the job was cancelled. The model must drop the report, so even the
    // summary keeps its last text.
    answer(sent, report({issueJson(a, 1, "missingFile", "x")}, 2));
    EXPECT_EQ(changes, before);
    EXPECT_FALSE(model->report());
    EXPECT_EQ(model->summary(), "Checking…");
}

TEST_F(CheckModelsTest, WhenTheEditorIsGoneARunDoesNothing) {
    current(notes.write("a.md", "a\n"));
    auto model = std::make_shared<DocumentCheckModel>(host, false);
    EXPECT_TRUE(model->editorAlive());
    host->document_.reset();
    // Its locations no longer open either.
    EXPECT_FALSE(model->editorAlive());
    model->recheck();
    // That nothing is sent can't be waited for, so the loop gets a short time in which a wrong
    // request would turn up.
    pumpFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(model->busy());
    EXPECT_TRUE(host->requests.empty());
}

class PortableCopyModelTest : public CheckModelsTest {
protected:
    // Without a writer of its own a test gets the real one and real files. Revealed items are
    // recorded instead of being opened.
    std::shared_ptr<PortableCopyModel> model(PortableCopyModel::Writer writer = {}) {
        if (!writer)
            writer = [](const PortableCopyPlan& plan, const DocumentCheckSnapshot& snapshot, const fs::path& to, bool zip,
                        GCancellable* cancellable) { PortableCopy::write(plan, snapshot, to, zip, cancellable); };
        auto made = std::make_shared<PortableCopyModel>(host, std::move(writer));
        made->reveal = [this](const fs::path& item) { revealed.push_back(item); };
        return made;
    }
    /// Answers the next copy plan with `reply`; returns the selected paths it was asked for.
    json plans(json reply) {
        // Each call takes the next plan request, so a test must answer every plan in turn. One
        // that fetches requests directly has to count those answered here.
        const auto sent = request("document.copyPlan", planned_++);
        // Null equals no list of paths, so a missing request fails the caller's comparison instead
        // of crashing.
        if (!sent) return nullptr;
        const auto selected = sent->payload["selected"];
        answer(sent, std::move(reply));
        return selected;
    }
    bool settled(PortableCopyModel& copy) {
        return pumpUntil([&] { return !copy.busy(); });
    }

    std::size_t planned_ = 0;
    std::vector<fs::path> revealed;
};

TEST_F(PortableCopyModelTest, OnlyTheCurrentDocumentIsTickedAndTheSummaryFollowsThePlan) {
    const auto a = notes.write("a.md", "a\n");
    const auto b = notes.write("b.md", "b\n");
    current(a);
    const auto copy = model();
    copy->recheck();
    EXPECT_EQ(plans(plan(json::array({entry(a, "a.md", "a\n")}))), json({a.string()}));
    ASSERT_TRUE(settled(*copy));
    EXPECT_EQ(copy->selected(), std::set<std::string>{a.string()});
    EXPECT_EQ(copy->documentRows(), (std::vector<std::string>{"a.md", "b.md"}));
    EXPECT_EQ(copy->location(), CheckRuns::abbreviated(notes.path().string()));
    // The save panel opens beside the notes folder: a copy inside it would show among the notes.
    EXPECT_EQ(copy->destinationFolder(), notes.path().parent_path());

    const auto image = notes.write("i.png", "png");
    // Of the first case's three issues only missingFile blocks, hence "Resolve 1 issue". In the
    // second, partialInventory and obsidianSyntax count as warnings and creating stays possible.
    // Files are counted by entry: i.png and j.png share one source and still make two of the four.
    struct Case {
        const char* name;
        json reply;
        std::string summary;
        bool create;
    } cases[] = {
        {"one blocking among tolerated",
         plan(json::array({entry(a, "a.md", "a")}),
              {issueJson(a, 1, "missingFile", "x"), issueJson(a, 2, "obsidianSyntax", ""),
               issueJson(a, 3, "undefinedReference", "")}),
         "Resolve 1 issue before creating a copy.", false},
        {"files and warnings",
         plan(json::array({entry(a, "a.md", "a"), entry(b, "b.md", "b"), entry(image, "i.png", std::nullopt),
                           entry(image, "j.png", std::nullopt)}),
              {issueJson(a, 1, "partialInventory", ""), issueJson(a, 2, "obsidianSyntax", "")}),
         "4 files · 2 warnings", true},
        {"none selected", plan(json::array()), "Select a document to include.", false},
        {"files only", plan(json::array({entry(a, "a.md", "a"), entry(image, "i.png", std::nullopt)})),
         "2 files ready to copy", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Row 1 is b.md. From the second case on it is already ticked, yet the toggle must still
        // ask for a new plan, or `plans` would wait in vain.
        copy->toggle(1, true);
        EXPECT_TRUE(copy->busy());
        EXPECT_FALSE(copy->createEnabled());
        plans(c.reply);
        ASSERT_TRUE(settled(*copy));
        EXPECT_EQ(copy->summary(), c.summary);
        EXPECT_EQ(copy->createEnabled(), c.create);
    }
    // These rows belong to the last case's plan: a.md with text and i.png without.
    const auto rows = copy->contentRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].symbol, "doc.text");
    EXPECT_EQ(rows[0].status, "Document");
    EXPECT_EQ(rows[1].symbol, "paperclip");
    EXPECT_EQ(rows[1].status, "Resource");
    EXPECT_EQ(copy->suggestedName(false), "a Copy");
    EXPECT_EQ(copy->suggestedName(true), "a Copy.zip");
}

TEST_F(PortableCopyModelTest, IncludeLinkedFollowsAChainAndAnOvertakenPlanNeverShows) {
    const auto a = notes.write("a.md", "[b](b.md)\n");
    const auto b = notes.write("b.md", "[c](c.md)\n");
    const auto c = notes.write("c.md", "c\n");
    current(a);
    const auto copy = model();
    copy->recheck();
    const auto left = [&](const fs::path& from, const fs::path& to) { return issueJson(from, 1, "notIncluded", to.string()); };
    plans(plan(json::array({entry(a, "a.md", "")}), {left(a, b)}));
    ASSERT_TRUE(settled(*copy));
    EXPECT_TRUE(copy->includeLinkedEnabled());

    // Each plan names what it left out, and the model adds that and asks again: a.md leads to
    // b.md, b.md to c.md, and the third plan leaves nothing out, which ends the chain.
    copy->selectLinked();
    EXPECT_FALSE(copy->includeLinkedEnabled());
    EXPECT_EQ(plans(plan(json::array({entry(a, "a.md", "")}), {left(a, b)})), json({a.string()}));
    EXPECT_EQ(plans(plan(json::array({entry(a, "a.md", ""), entry(b, "b.md", "")}), {left(b, c)})),
              json({a.string(), b.string()}));
    EXPECT_EQ(plans(plan(json::array({entry(a, "a.md", ""), entry(b, "b.md", ""), entry(c, "c.md", "")}))),
              json({a.string(), b.string(), c.string()}));
    ASSERT_TRUE(settled(*copy));
    EXPECT_EQ(copy->selected(), (std::set<std::string>{a.string(), b.string(), c.string()}));
    EXPECT_EQ(copy->summary(), "3 files ready to copy");
    // One plan from `recheck` and three from the chain; a fifth would mean it did not stop.
    EXPECT_EQ(host->of("document.copyPlan").size(), 4u);

    // A check overtaken by another: its late plan never shows.
    copy->recheck();
    // Four plans were answered above, so the next two have places 4 and 5. They are fetched
    // directly because the second is answered first.
    const auto first = request("document.copyPlan", 4);
    copy->recheck();
    const auto second = request("document.copyPlan", 5);
    ASSERT_TRUE(first && second);
    answer(second, plan(json::array({entry(a, "a.md", "")})));
    ASSERT_TRUE(settled(*copy));
    // The late plan carries a blocking issue, so accepting it would visibly change the summary.
    answer(first, plan(json::array(), {issueJson(a, 1, "missingFile", "x")}));
    pumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(copy->summary(), "1 file ready to copy");
    EXPECT_FALSE(copy->busy());
}

TEST_F(PortableCopyModelTest, CreatingWritesOnlyTheReviewedPlan) {
    const auto a = notes.write("a.md", "# A\n![i](i.png)\n");
    const auto image = notes.write("i.png", "png");
    current(a);
    const auto copy = model();
    copy->recheck();
    const auto reviewed = plan(json::array({entry(a, "a.md", "# A\n![i](i.png)\n"), entry(image, "i.png", std::nullopt)}));
    plans(reviewed);
    ASSERT_TRUE(settled(*copy));
    const auto out = elsewhere.path() / "out";

    // The page plans differently now: nothing is written, the new plan shows.
    copy->create(out, false);
    EXPECT_TRUE(copy->busy());
    plans(plan(json::array({entry(a, "a.md", "# A changed\n")})));
    ASSERT_TRUE(settled(*copy));
    EXPECT_EQ(copy->summary(), "Documents changed. Review the copy and try again.");
    EXPECT_EQ(copy->plan()->entries.size(), 1u);
    // The changed plan is now the one on show, so a second try may create from it.
    EXPECT_TRUE(copy->createEnabled());
    EXPECT_FALSE(fs::exists(out));

    // The same plan twice: written and revealed.
    copy->toggle(0, true);
    plans(reviewed);
    ASSERT_TRUE(settled(*copy));
    copy->create(out, false);
    plans(reviewed);
    ASSERT_TRUE(settled(*copy));
    EXPECT_EQ(copy->summary(), "Copy created: out");
    EXPECT_TRUE(fs::is_regular_file(out / "a.md"));
    EXPECT_TRUE(fs::is_regular_file(out / "i.png"));
    EXPECT_EQ(revealed, std::vector<fs::path>{out});
    EXPECT_TRUE(copy->createEnabled());

    // Again to the same place: refused, and the plan is dropped.
    copy->create(out, false);
    plans(reviewed);
    ASSERT_TRUE(settled(*copy));
    // The plan matched this time, so the refusal comes from the folder that the previous round
    // wrote.
    EXPECT_EQ(copy->summary(), CheckFailure(CheckFailure::Case::destinationExists).message());
    EXPECT_FALSE(copy->plan());
    EXPECT_FALSE(copy->createEnabled());
    EXPECT_EQ(revealed.size(), 1u);
}

TEST_F(PortableCopyModelTest, CancellingAWriteLeavesNothing) {
    const auto a = notes.write("a.md", "a\n");
    current(a);
    // Set on the writing thread and read by the test's thread, hence atomic.
    std::atomic<bool> finished = false;
    std::promise<void> entered;
    std::promise<void> goOn;
    // Shared, because the lambda keeps its own copy and a plain future can't be copied.
    auto goOnFuture = goOn.get_future().share();
    const auto copy = model([&, goOnFuture](const PortableCopyPlan& plan, const DocumentCheckSnapshot& snapshot,
                                            const fs::path& to, bool zip, GCancellable* cancellable) {
        // A promise can be set only once, so this writer serves a single write.
        entered.set_value();
        goOnFuture.wait();
        try {
            PortableCopy::write(plan, snapshot, to, zip, cancellable);
        } catch (...) {
            // A cancelled write may leave by an exception. The flag is set on that path too, or
            // the wait below would time out, and the exception goes on to the model.
            finished = true;
            throw;
        }
        finished = true;
    });
    copy->recheck();
    const auto reviewed = plan(json::array({entry(a, "a.md", "a\n")}));
    plans(reviewed);
    ASSERT_TRUE(settled(*copy));
    const auto out = elsewhere.path() / "out.zip";
    int shown = 0;
    // Set only after the first plan has settled, so that plan is not counted.
    copy->shown = [&] { ++shown; };
    copy->create(out, true);
    plans(reviewed);
    // Blocks the main thread without pumping, so the write must run on another thread and must
    // already have been started by the answer.
    entered.get_future().wait();
    EXPECT_EQ(copy->summary(), "Creating copy…");
    // Cancelled while the writer is still held, so the real write begins with its cancellable
    // already cancelled. Released first, it could finish before the cancel.
    copy->cancel();  // the window closes
    goOn.set_value();
    // The writer uses this test's local variables, so it has to be done before they go, and before
    // the folder is inspected.
    ASSERT_TRUE(pumpUntil([&] { return finished.load(); }));
    pumpFor(std::chrono::milliseconds(20));  // the write's answer to the main thread
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(fs::exists(out));
    // The folder held nothing before, so a partial or temporary file under another name is caught
    // as well.
    for (const auto& item : fs::directory_iterator(elsewhere.path()))
        ADD_FAILURE() << "left behind: " << item.path();
}
