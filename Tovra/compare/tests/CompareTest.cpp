// CompareTest.cpp - comparisons without a display: the versions' titles and menu rows, the
// refusals and requests of a comparison against a page the test answers, and the watch of the
// other file on real files with a manual clock.
#include <glib.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "compare/ComparePage.hpp"
#include "compare/ComparedFile.hpp"
#include "compare/Comparison.hpp"
#include "compare/Comparisons.hpp"
#include "document/MarkdownDocument.hpp"
#include "shell/Localization.hpp"
#include "storage/VersionStore.hpp"
#include "document/tests/WatchTestSupport.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/TempDir.hpp"


namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace tovra::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 13 Dec 2026 at the given time of day, UTC.
FileTime at(int hours, int minutes, int seconds, int ms = 0) {
    const auto day = std::chrono::sys_days(std::chrono::year(2026) / 12 / 13);
    return FileTime(day.time_since_epoch() + std::chrono::hours(hours) + std::chrono::minutes(minutes) +
                    std::chrono::seconds(seconds) + std::chrono::milliseconds(ms));
}

// "10:15", or "10:15:07" with seconds: a formatter whose output the test knows.
std::string fixedFormat(FileTime date, bool seconds) {
    // The remainder is the second of the day in UTC. For 10:15:07 it is 36907: divided by 3600
    // that is 10, divided by 60 and taken modulo 60 it is 15, and modulo 60 it is 7. Milliseconds
    // are cut off, so two times within one second give the same text.
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count() % 86400;
    char text[16];
    if (seconds)
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600LL, s / 60 % 60LL, s % 60LL);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld", s / 3600LL, s / 60 % 60LL);
    return text;
}

// Each char becomes an unsigned byte, so "\xe9" arrives as 233, which the legacy encoding test
// needs.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

/// A page whose answers the test gives: each request is answered by `answer` at once, or held
/// when it gives nothing.
class FakeComparePage final : public ComparePage {
public:
    // One recorded request; `done` is set only while the request is held.
    struct Call {
        std::string kind;
        json payload;
        BridgeCaller::Completion done;
    };

    std::shared_ptr<MarkdownDocument> document() const override { return shown; }
    void call(ToPageKind kind, json payload, BridgeCaller::Completion done) override {
        // Recorded before it is answered, so requests completed at once are counted as well.
        calls.push_back({std::string(kind.name()), payload, nullptr});
        // The completion runs inside call(), before it returns, so the code under test has to cope
        // with an immediate reply.
        if (auto result = answer(calls.back().kind, payload)) return done(*result);
        calls.back().done = std::move(done);
    }
    void refuse(const std::string& message, const std::string& info) override { refusals.emplace_back(message, info); }

    std::size_t count(std::string_view kind) const {
        return std::count_if(calls.begin(), calls.end(), [&](const Call& call) { return call.kind == kind; });
    }
    /// Answers the oldest held request.
    void reply(BridgeResult result) {
        // The slot is emptied before the completion runs, so a request is answered once only, and
        // a completion that makes new requests may grow the vector without harm.
        for (auto& call : calls)
            if (call.done) return std::exchange(call.done, nullptr)(std::move(result));
        ADD_FAILURE() << "no request is held";
    }

    static BridgeResult state(const char* text) { return BridgeResult::success({{"state", text}}); }

    std::shared_ptr<MarkdownDocument> shown;
    // By default a comparison goes live and every later request is accepted; tests replace this to
    // play the other states.
    std::function<std::optional<BridgeResult>(const std::string& kind, const json&)> answer =
        [](const std::string& kind, const json&) -> std::optional<BridgeResult> {
        return state(kind == "review.compare" ? "started" : "updated");
    };
    std::vector<Call> calls;
    std::vector<std::pair<std::string, std::string>> refusals;
};

class CompareTest : public ::testing::Test {
protected:
    CompareTest() {
        limits.stableRead = {.pause = 1ms, .attempts = 50, .emptySteadyReads = 2};
        auto services = h.services();
        // The document and the comparisons use the same store, so a version added by a test is
        // visible to both.
        services.versions = &store;
        document = MarkdownDocument::open(h.files.write("A.md", "one\ntwo\n"), services);
    }

    std::shared_ptr<Comparisons> makeShared() {
        // The limits are copied in here; changing the fixture's own afterwards has no effect on
        // this object.
        return std::make_shared<Comparisons>(CompareServices{
            .mainQueue = h.queue,
            .scheduler = h.scheduler,
            .versions = &store,
            // Reads run at once, and their results come through the main queue as they would.
            .background = [this](std::function<void()> work) {
                // Reads of versions count here as well as those of files.
                ++reads;
                work();
            },
            .format = fixedFormat,
            .limits = limits,
        });
    }

    // The table test calls this again for every case: the numbering, the page and the comparison
    // start afresh, while the document and the store stay those of the constructor.
    void SetUp() override {
        shared = makeShared();
        auto owned = std::make_unique<FakeComparePage>();
        owned->shown = document;
        // The comparison owns the page, so this pointer is good only until `comparison` is
        // replaced.
        page = owned.get();
        comparison = std::make_shared<Comparison>(shared, std::move(owned));
    }

    /// Runs what is due now and what that posts.
    void settle() { h.advance(0ms); }

    // The order of these members matters: they are destroyed from the last up, so the comparison
    // and the shared object go before the store, the scheduler and the queue they refer to. The
    // store also needs its directory made first.
    DocumentHarness h;
    TempDir storeDir;
    VersionStore store{storeDir / "Versions"};
    CompareLimits limits;
    int reads = 0;
    std::shared_ptr<MarkdownDocument> document;
    std::shared_ptr<Comparisons> shared;
    FakeComparePage* page = nullptr;
    std::shared_ptr<Comparison> comparison;
};

// Drives titles() alone with a fixed format, so the expected texts depend on neither locale nor
// time zone.
TEST(CompareTitles, DatesSecondsNumbersAndUnknownDates) {
    struct Case {
        const char* name;
        std::vector<std::optional<FileTime>> dates;
        std::vector<std::string> titles;
    };
    // In the case of the same second, both dates read 10:15, then both read 10:15:07 with seconds,
    // as the format drops the 900 and 100 ms. Two titles are equal, so the first in the list gets
    // 2 - 0 and the second 2 - 1. Undated versions have no seconds to add and go straight to the
    // numbering.
    const Case cases[] = {
        {"different minutes", {at(10, 20, 0), at(10, 15, 0)}, {"10:20", "10:15"}},
        {"the same minute shows seconds", {at(10, 15, 42), at(10, 15, 7)}, {"10:15:42", "10:15:07"}},
        {"only the versions alike get seconds",
         {at(11, 0, 0), at(10, 15, 42), at(10, 15, 7)},
         {"11:00", "10:15:42", "10:15:07"}},
        {"the same second: the newer is (2)", {at(10, 15, 7, 900), at(10, 15, 7, 100)}, {"10:15:07 (2)", "10:15:07 (1)"}},
        {"undated versions", {at(9, 0, 0), std::nullopt, std::nullopt}, {"09:00", "Unknown Date (2)", "Unknown Date (1)"}},
        {"three in one second", {at(8, 0, 1, 3), at(8, 0, 1, 2), at(8, 0, 1, 1)},
         {"08:00:01 (3)", "08:00:01 (2)", "08:00:01 (1)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompareTitles::titles(c.dates, fixedFormat), c.titles);
    }
}

TEST_F(CompareTest, VersionsStandNewestFirstWithTheUndatedLast) {
    const auto file = *document->filePath();
    // The store hands out ids in the order of adding, starting at "1", so these four are "1" to
    // "4".
    store.add(file, bytesOf("a"), FileTime{});
    store.add(file, bytesOf("b"), at(10, 0, 0));
    store.add(file, bytesOf("c"), FileTime{});
    store.add(file, bytesOf("d"), at(11, 0, 0));
    const auto list = shared->versions(*document);
    std::vector<std::string> ids;
    for (const auto& version : list) ids.push_back(version.id);
    // Version 4 is of 11:00 and 2 of 10:00. The undated 3 and 1 compare as equal, so they keep the
    // order in which the store lists them.
    EXPECT_EQ(ids, (std::vector<std::string>{"4", "2", "3", "1"}));
    EXPECT_EQ(shared->titles(list), (std::vector<std::string>{"11:00", "10:00", "Unknown Date (2)", "Unknown Date (1)"}));

    // Among the document's versions a title has its number; a version the store no longer
    // lists has its date alone.
    store.add(file, bytesOf("e"), at(11, 0, 30));
    // The new version is of 11:00:30 and shares its minute with the one of 11:00:00, so both are
    // written with seconds.
    EXPECT_EQ(shared->title(shared->versions(*document).front(), document.get()), "11:00:30");
    // It has the same date as the version just added but an id the store does not list, so it is
    // titled in a list of one, where nothing can read alike.
    const StoredVersion gone{"99", at(11, 0, 30), 1, {}};
    EXPECT_EQ(shared->title(gone, document.get()), "11:00");
}

// The rows below File… as "title [action target]", after the section's label as "# label".
std::vector<std::string> rowsOf(const Comparisons::Menu& menu) {
    std::vector<std::string> out;
    if (!menu.label.empty()) out.push_back("# " + menu.label);
    for (const auto& row : menu.rows)
        out.push_back(row.title + " [" + row.action + (row.target.empty() ? "" : " " + row.target) + "]");
    return out;
}

// The three empty cases differ in cause: no document, a document without a path, and a file for
// which nothing is stored. All must give the same single row.
TEST_F(CompareTest, TheMenuListsTheVersionsUnderAHeaderOrSaysThereAreNone) {
    const std::vector<std::string> none{"No Earlier Versions [app.noEarlierVersions]"};
    const auto untitled = h.untitled();
    EXPECT_EQ(rowsOf(shared->menu(nullptr)), none) << "no window or no document";
    EXPECT_EQ(rowsOf(shared->menu(untitled.get())), none);
    EXPECT_EQ(rowsOf(shared->menu(document.get())), none) << "no versions yet";

    // What a save keeps is listed at the next refresh, newest first.
    store.add(*document->filePath(), bytesOf("zero\n"), at(9, 0, 0));
    store.add(*document->filePath(), bytesOf("one\n"), at(10, 0, 0));
    // This call does more than check the rows: it leaves both versions in the list that version()
    // falls back on once the store is emptied below.
    EXPECT_EQ(rowsOf(shared->menu(document.get())),
              (std::vector<std::string>{"# Earlier Versions", "10:00 [win.compareWithVersion 2]",
                                        "09:00 [win.compareWithVersion 1]"}));

    // A version listed then, gone from the store since, is still found by its id, and titled
    // from its own date.
    const auto listed = shared->version("2", *document);
    ASSERT_TRUE(listed);
    fs::remove_all(storeDir / "Versions");
    // The store must really list nothing now, or the lookups that follow would not reach the
    // fallback.
    EXPECT_TRUE(shared->versions(*document).empty());
    EXPECT_EQ(shared->version("2", *document), listed);
    EXPECT_EQ(shared->title(*listed, document.get()), "10:00");
    // An id neither stored nor listed is still not found.
    EXPECT_FALSE(shared->version("3", *document));
}

TEST_F(CompareTest, AComparisonIsRefusedSentOrAnsweredByThePage) {
    // Makes std::string values, so that `busy` is deduced as the same pair type as the refusals.
    const auto label = [](const char* text) { return std::string(text); };
    struct Case {
        const char* name;
        std::string bytes;  // the other file; "missing" for none
        std::function<void(MarkdownDocument&)> prepare;
        std::optional<std::string> answer;  // the page's state; nothing for no state
        std::vector<std::pair<std::string, std::string>> refusals;
        bool sent;
    };
    // Plain ASCII, so the decoded text has as many bytes as the file, and the size check below
    // holds for every case that is sent.
    const std::string limit(kCompareByteLimit, 'x');
    const auto busy = std::make_pair(label("Can’t compare with “a.md” now."), label("Finish the file’s review first."));
    // In the rows not sent, the refusal comes from showComparison before the page is asked, so
    // their answer "started" plays no part. The two limit rows stand on either side of the
    // comparison with kCompareByteLimit: 8388608 bytes pass, 8388609 do not.
    const Case cases[] = {
        {"unreadable", "missing", {}, "started", {{"Can’t read “a.md”.", ""}}, false},
        {"exactly at the limit", limit, {}, "started", {}, true},
        {"one byte past the limit", limit + "x", {}, "started",
         {{"Can’t compare with “a.md”.", "The two texts together are longer than 2 MB."}}, false},
        {"read-only", "other\n", [](MarkdownDocument& d) { d.setReading(true); }, "started", {busy}, false},
        {"a conflict being decided", "other\n", [](MarkdownDocument& d) { d.setConflictInProgress(true); }, "started",
         {busy}, false},
        {"the page finds it too long", "other\n", {}, "tooLong",
         {{"Can’t compare with “a.md”.", "The two texts together are longer than 2 MB."}}, true},
        {"the page answers nothing", "other\n", {}, std::nullopt, {busy}, true},
        {"an empty file", "", {}, "started", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the previous case's comparison, and with it any watcher still on a.md, before
        // the file is changed.
        SetUp();
        // The document is the same in every case, so what an earlier one set has to be undone
        // first.
        document->setReading(false);
        document->setConflictInProgress(false);
        if (c.prepare) c.prepare(*document);
        const auto other = h.files / "a.md";
        // Clears what the case before wrote; a file that is not there is no error.
        fs::remove(other);
        if (c.bytes != "missing") h.files.write("a.md", c.bytes);
        // Without an answer, the reply is a successful one with an empty object: it has no
        // "state", so compareState gives nothing and the comparison is refused as busy.
        page->answer = [&](const std::string&, const json&) -> std::optional<BridgeResult> {
            return c.answer ? FakeComparePage::state(c.answer->c_str()) : BridgeResult::success(json::object());
        };
        comparison->compare(other);
        // The read has already run inside compare(); this delivers its bytes through the main
        // queue.
        settle();
        EXPECT_EQ(page->refusals, c.refusals);
        ASSERT_EQ(page->count("review.compare"), c.sent ? 1u : 0u);
        if (c.sent) {
            const auto& payload = page->calls.front().payload;
            EXPECT_EQ(payload["text"].get<std::string>().size(), c.bytes.size());
            EXPECT_EQ(payload["name"], "a.md");
            EXPECT_EQ(payload["version"], false);
            EXPECT_EQ(payload["id"], comparison->lastComparison());
        }
        EXPECT_EQ(comparison->comparedFile() != nullptr, c.answer == "started" && c.sent);
    }
    document->setReading(false);
    document->setConflictInProgress(false);
}

// A document whose page reviews the disk's text takes no comparison until the review is over.
TEST(CompareConflict, ADocumentUnderAConflictReviewIsBusy) {
    WatchHarness w;
    w.watching = false;
    const auto file = w.h.files.write("notes.md", "base\n");
    const auto doc = w.open(file);
    // The base, the page's text and the disk's text all differ, and the page answers the merge
    // with a conflict, which leads to the alert and from there to the review.
    w.pageTypes(*doc, "mine\n");
    writeFile(file, "theirs\n");
    // The test reports the change on disk itself instead of waiting for an event.
    doc->checkExternal("vnode");
    w.h.drain();
    w.view->reply("review.merge", withState("conflict"));
    w.h.drain();
    w.alert.choose(0);  // Review Changes
    w.h.drain();
    w.flushAnswered(*doc);
    w.view->reply("review.conflict", withStarted(true));
    w.h.drain();
    // These two set this case apart from the conflict row of the table test: the document must be
    // refused for its review, with no conflict still being decided.
    ASSERT_TRUE(doc->reviewing());
    ASSERT_FALSE(doc->conflictInProgress());

    // Built on the harness's own queue and scheduler, since the document under review lives there
    // and not in the fixture of the other tests.
    const auto shared = std::make_shared<Comparisons>(CompareServices{
        .mainQueue = w.h.queue,
        .scheduler = w.h.scheduler,
        .versions = &w.versions,
        .background = [](std::function<void()> work) { work(); },
        .format = fixedFormat,
    });
    auto owned = std::make_unique<FakeComparePage>();
    owned->shown = doc;
    auto* page = owned.get();
    const auto comparison = std::make_shared<Comparison>(shared, std::move(owned));
    comparison->compare(w.h.files.write("a.md", "other\n"));
    w.h.advance(0ms);
    EXPECT_EQ(page->refusals, (std::vector<std::pair<std::string, std::string>>{
                                  {"Can’t compare with “a.md” now.", "Finish the file’s review first."}}));
    EXPECT_EQ(page->count("review.compare"), 0u);
}

TEST_F(CompareTest, AVersionIsNamedByItsTitleAndReadInTheDocumentsEncoding) {
    // A document whose windows-1252 the user confirmed.
    const auto legacy = h.untitled();
    // The byte 0xE9 before a line break is not valid UTF-8, so the encoding has to be given.
    legacy->readFromData(bytesOf("caf\xe9\n"), TovraCore::TextEncoding::legacy("windows-1252"));
    // A version can only be looked up for a document with a path; its bytes come from the store,
    // not from this file.
    legacy->setFilePath(h.files / "B.md");
    page->shown = legacy;
    // In windows-1252 the bytes 0x93 and 0x94 are the curly quotes. In UTF-8 neither can stand
    // alone, so the expected text shows that the document's encoding was used.
    store.add(h.files / "B.md", bytesOf("\x93quoted\x94\n"), at(10, 0, 0));

    ASSERT_TRUE(comparison->compareWithVersion("1"));
    // This fails before an id is taken, so the comparison with version "1", whose bytes are still
    // queued, stays the latest and is sent by settle().
    EXPECT_FALSE(comparison->compareWithVersion("7")) << "no such version";
    settle();
    ASSERT_EQ(page->count("review.compare"), 1u);
    EXPECT_EQ(page->calls[0].payload, (json{{"text", "“quoted”\n"}, {"name", "10:00"}, {"version", true},
                                            {"id", comparison->lastComparison()}}));
    EXPECT_FALSE(comparison->comparedFile()) << "a version is not watched";

    // The version's refusals name it "this version".
    page->shown = document;
    // Ids count per file, so the first version of this document is "1" as well.
    store.add(*document->filePath(), bytesOf("older\n"), at(9, 0, 0));
    document->setReading(true);
    ASSERT_TRUE(comparison->compareWithVersion("1"));
    settle();
    // Reading mode may be left only now: it is checked when the bytes are delivered, inside
    // settle(), and not when the comparison is asked for.
    document->setReading(false);
    EXPECT_EQ(page->refusals, (std::vector<std::pair<std::string, std::string>>{
                                  {"Can’t compare with this version now.", "Finish the file’s review first."}}));
}

TEST_F(CompareTest, ALaterComparisonSupersedesAnEarlierOne) {
    const auto other = h.files.write("a.md", "other\n");
    store.add(*document->filePath(), bytesOf("older\n"), at(9, 0, 0));

    // A file, then a version before the file's bytes arrive: only the version is asked for.
    comparison->compare(other);
    // The file's comparison took id 1 and this one takes 2. Both results are waiting when settle()
    // runs, and the first is dropped because its id is no longer the latest.
    ASSERT_TRUE(comparison->compareWithVersion("1"));
    settle();
    ASSERT_EQ(page->count("review.compare"), 1u);
    EXPECT_EQ(page->calls[0].payload["version"], true);
    EXPECT_TRUE(page->refusals.empty());
    EXPECT_EQ(comparison->lastComparison(), 2);
    EXPECT_EQ(shared->comparisons(), 2);

    // A version started while a file's comparison is live ends the file's watch.
    comparison->compare(other);
    settle();
    // Held weakly, so that the test does not keep the watcher alive and expired() can show that it
    // was destroyed.
    const std::weak_ptr<ComparedFile> watcher = comparison->comparedFile();
    ASSERT_TRUE(watcher.lock());
    EXPECT_TRUE(watcher.lock()->watching());
    ASSERT_TRUE(comparison->compareWithVersion("1"));
    settle();
    EXPECT_FALSE(comparison->comparedFile());
    EXPECT_TRUE(watcher.expired()) << "the watch is over";

    // A document that is no longer the window's gets nothing at all.
    comparison->compare(other);
    // The bytes were read for the old document and are delivered while another is shown, so they
    // are dropped even though their id is the latest.
    page->shown = h.untitled();
    settle();
    // The three are comparisons 2, 3 and 4; numbers 1 and 5 never reached the page.
    EXPECT_EQ(page->count("review.compare"), 3u);
    EXPECT_TRUE(page->refusals.empty());
}

/// The watch of a live comparison with a.md, on a real file.
class ComparedFileTest : public CompareTest {
protected:
    void SetUp() override {
        CompareTest::SetUp();
        other = h.files.write("a.md", "first\n");
        comparison->compare(other);
        settle();
        ASSERT_TRUE(comparison->comparedFile());
        settle();  // the first look, at the bytes just compared
        // The opening request and its reads are forgotten, so the tests count only what the watch
        // causes.
        page->calls.clear();
        reads = 0;
    }

    /// Turns the main context until the file's events have come and asked for a read.
    void awaitEvent() {
        // Events come from the real file system in real time, so the wait is measured by GLib's
        // monotonic clock, in microseconds, up to ten seconds. The manual clock stands still
        // meanwhile, so the read asked for stays pending until a test advances it. The iteration
        // does not block, or the limit might never be looked at.
        const auto limit = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
        while (!watcher()->readPending() && g_get_monotonic_time() < limit) g_main_context_iteration(h.mainContext(), FALSE);
        ASSERT_TRUE(watcher()->readPending()) << "no event came";
    }
    const std::shared_ptr<ComparedFile>& watcher() const { return comparison->comparedFile(); }
    void replace(const std::string& text) {
        // Written under another name in the same directory and renamed over a.md, so the path
        // leads to a different file afterwards and a watch on the old one would miss later
        // changes.
        const auto temporary = h.files.write(".a.md.tmp", text);
        fs::rename(temporary, other);
    }
    // A request other than an update appears by its kind, so an unexpected one fails the
    // comparison instead of being skipped.
    std::vector<std::string> updates() const {
        std::vector<std::string> out;
        for (const auto& call : page->calls)
            out.push_back(call.kind == "review.update" ? call.payload["text"].get<std::string>() : call.kind);
        return out;
    }

    fs::path other;
};

TEST_F(ComparedFileTest, ASaveByReplacementIsOneUpdateAfterTheLastEvent) {
    replace("second\n");
    awaitEvent();
    // The delay after an event is 50 ms: nothing may be sent at 49, and the next millisecond
    // brings the read.
    h.advance(49ms);
    EXPECT_TRUE(page->calls.empty()) << "too early";
    h.advance(1ms);
    EXPECT_EQ(updates(), (std::vector<std::string>{"second\n"}));
    EXPECT_EQ(page->calls[0].payload["compare"], comparison->lastComparison());
    // The known bytes move on only because the page answered "updated".
    EXPECT_EQ(watcher()->known(), bytesOf("second\n"));

    // The new file is watched: a burst of writes is one update; a touch is none.
    settle();
    page->calls.clear();
    // The three steps of 10 ms together stay below the 50 ms delay, so no read falls inside the
    // burst and the one after it sees only the last text.
    for (const char* text : {"t", "th", "third\n"}) {
        std::ofstream(other, std::ios::trunc) << text;
        awaitEvent();
        h.advance(10ms);
    }
    h.advance(50ms);
    EXPECT_EQ(updates(), (std::vector<std::string>{"third\n"}));
    settle();
    page->calls.clear();
    // Only the time changes, an hour ahead so that it surely differs. The file is read, its bytes
    // equal the known ones, and nothing is sent.
    fs::last_write_time(other, fs::file_time_type::clock::now() + 1h);
    awaitEvent();
    h.advance(50ms);
    EXPECT_TRUE(page->calls.empty());
}

TEST_F(ComparedFileTest, AFileDeletedIsLookedForTwentyTimes) {
    fs::remove(other);
    awaitEvent();
    h.advance(50ms);
    // The read after the event, with tries at 0, finds nothing and asks for the next one 250 ms
    // later.
    EXPECT_EQ(reads, 1);
    // One step for each retry, because the next is timed only when the result of the read before
    // has been judged. Five of them make 1 + 5 reads.
    for (int i = 0; i < 5; ++i) h.advance(250ms);
    EXPECT_EQ(reads, 6);
    EXPECT_FALSE(watcher()->watching());
    // Back within the retries: read, watched again, and sent.
    h.files.write("a.md", "back\n");
    // The read that finds the file also starts a new watch, as the missing file had left none, and
    // only then compares the bytes and sends them.
    h.advance(250ms);
    EXPECT_EQ(updates(), (std::vector<std::string>{"back\n"}));
    EXPECT_TRUE(watcher()->watching());

    // Gone for good: 21 reads, then nothing.
    settle();
    page->calls.clear();
    reads = 0;
    fs::remove(other);
    awaitEvent();
    h.advance(50ms);
    for (int i = 0; i < 25; ++i) h.advance(250ms);
    // The reads run with tries from 0 to 20, and the one at 20 asks for no more, which makes 21.
    // The 25 steps go past that point, so a further read would show.
    EXPECT_EQ(reads, 21);
    EXPECT_FALSE(watcher()->readPending());
    EXPECT_TRUE(page->calls.empty());
    // Running out of retries does not call end(); the watcher stays until another comparison or
    // the window lets it go.
    EXPECT_TRUE(watcher()) << "held until replaced";
}

TEST_F(ComparedFileTest, ThePagesAnswersToAnUpdate) {
    // "later": the same change again every 0.2 s; "updated": read again at once.
    page->answer = [](const std::string&, const json&) { return std::optional(FakeComparePage::state("later")); };
    replace("second\n");
    awaitEvent();
    h.advance(50ms);
    EXPECT_EQ(updates(), (std::vector<std::string>{"second\n"}));
    // "later" is offered again after 200 ms, so at 199 there is still one request and the next
    // millisecond brings the second.
    h.advance(199ms);
    EXPECT_EQ(page->calls.size(), 1u);
    h.advance(1ms);
    EXPECT_EQ(updates(), (std::vector<std::string>{"second\n", "second\n"}));
    // A "later" leaves the known bytes alone. Were they moved on, the next read would find no
    // difference and the change would never be offered again.
    EXPECT_EQ(watcher()->known(), bytesOf("first\n"));
    page->answer = [](const std::string&, const json&) { return std::optional(FakeComparePage::state("updated")); };
    h.advance(200ms);
    EXPECT_EQ(watcher()->known(), bytesOf("second\n"));
    const auto before = reads;
    settle();
    // The extra read catches a change made while the update was under way. Here it finds the bytes
    // just accepted, so it sends nothing and no further read follows.
    EXPECT_EQ(reads, before + 1) << "read again at once";

    // The user closed the review: the next update is answered "ended", and the watch ends quietly.
    page->answer = [](const std::string&, const json&) { return std::optional(FakeComparePage::state("ended")); };
    replace("third\n");
    awaitEvent();
    h.advance(50ms);
    // "ended" answers an update here and not a request to end, so the watcher is dropped without a
    // refusal.
    EXPECT_FALSE(comparison->comparedFile());
    EXPECT_TRUE(page->refusals.empty());
}

TEST_F(ComparedFileTest, AFileGrownTooLargeEndsTheComparison) {
    page->answer = [](const std::string&, const json&) { return std::optional(FakeComparePage::state("ended")); };
    // One byte past the limit: the watcher asks the page to end the review instead of decoding the
    // text and sending it.
    replace(std::string(kCompareByteLimit + 1, 'x'));
    awaitEvent();
    h.advance(50ms);
    ASSERT_EQ(page->calls.size(), 1u);
    EXPECT_EQ(page->calls[0].kind, "review.compareEnd");
    EXPECT_EQ(page->calls[0].payload, (json{{"id", comparison->lastComparison()}}));
    // The page's state is "ended", as in the test before, but this time it answers the watcher's
    // own request to end, so the user is told why.
    EXPECT_EQ(page->refusals, (std::vector<std::pair<std::string, std::string>>{
                                  {"“a.md” is now too long to compare.", "The comparison has ended."}}));
    EXPECT_FALSE(comparison->comparedFile());
}

}  // namespace
}  // namespace tovra::test
