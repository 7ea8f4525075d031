// DocumentJobsTest.cpp - one job to the page through a fake window: the payload each job
// carries, the job's identifier, the cancellation message, and how replies and page errors come
// back to the caller.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <functional>
#include <regex>
#include <set>

#include "doctools/tests/FakeJobHost.hpp"
#include "document/DocumentError.hpp"
#include "web/PageKind.hpp"
#include "TovraCore/CoreError.hpp"

using namespace tovra;
using namespace tovra::test;
using json = nlohmann::json;

namespace {

// Sends jobs from a hand-filled snapshot to the fake host, which holds each request until the test
// answers it by index. That lets a test inspect the payload, cancel, or answer in the order it
// needs. The typed result lands in an optional kept by the fixture: empty means the page hasn't
// answered, otherwise it holds a value or a failure to rethrow. Cancel messages land in the same
// request list as the jobs, and the tests pump the main loop before looking for them.
DocumentCheckSnapshot sample() {
    DocumentCheckSnapshot snapshot;
    snapshot.input.root = "/notes";
    snapshot.input.current = "/notes/a.md";
    snapshot.input.documents = {{"/notes/a.md", "# A", std::nullopt}};
    snapshot.input.files = {"/notes/a.md"};
    snapshot.input.directories = {"/notes"};
    snapshot.input.flags = {{"obsidian", true}};
    return snapshot;
}

const json kReport = {{"issues", json::array()}, {"checked", 1}, {"local", 2}, {"web", 0}};

// Empty until the call completes, so "not answered yet" stays distinct from "answered with a
// failure".
template <class T> using Reply = std::optional<TovraCore::AsyncResult<T>>;

/// The failure of `outcome` rethrown as the type it has, for EXPECT_THROW.
template <class T> void rethrow(Reply<T>& outcome) {
    // The assertion returns from this function alone. With no answer nothing is thrown, so the
    // EXPECT_THROW around it fails as well.
    ASSERT_TRUE(outcome) << "no answer";
    // Moves the result out, so an outcome can be read this way once.
    std::move(*outcome).get();
}

}  // namespace

class DocumentJobsTest : public JobHostTest {
protected:
    template <class R>
    Reply<R>& send(ToPageKind job, const std::vector<std::string>& selected, bool folder,
                         const json& extra = json::object(), GCancellable* cancellable = nullptr) {
        // The callback and the fixture share ownership of the slot. The returned reference stays
        // valid for the whole test, even when later sends grow the vector, because only the
        // pointers move.
        auto outcome = std::make_shared<Reply<R>>();
        outcomes_.push_back(outcome);
        snapshot.call<R>(job, selected, host, folder, extra, cancellable,
                             [outcome](TovraCore::AsyncResult<R> result) { outcome->emplace(std::move(result)); });
        return *outcome;
    }

    // Each test gets its own fixture and so a fresh copy, which it may alter before sending.
    DocumentCheckSnapshot snapshot = sample();

private:
    std::vector<std::shared_ptr<void>> outcomes_;
};

TEST_F(DocumentJobsTest, PayloadOfEachJob) {
    struct Case {
        ToPageKind job;
        bool folder;
        // The value `folder` must have in the payload; nullopt means the key must be absent, not
        // false.
        std::optional<bool> sent;
    } cases[] = {
        {PageKind::documentCheck, true, true},
        {PageKind::documentCheck, false, false},
        {PageKind::documentCopyPlan, true, std::nullopt},
        {PageKind::headingPlan, true, std::nullopt},
        {PageKind::documentBacklinks, false, std::nullopt},
    };
    std::set<std::string> ids;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.job.name()) + (c.folder ? " folder" : ""));
        // Drops the previous case's request so that index 0 is this case's.
        host->requests.clear();
        send<json>(c.job, {}, c.folder);
        ASSERT_EQ(host->requests.size(), 1u);
        const auto& request = host->requests[0];
        EXPECT_EQ(request.kind, c.job.name());
        const auto& payload = request.payload;
        EXPECT_EQ(payload.contains("folder"), c.sent.has_value());
        if (c.sent) {
            EXPECT_EQ(payload["folder"], *c.sent);
        }
        EXPECT_EQ(payload["selected"], json::array());  // empty, yet sent
        // Dumping and parsing again gives plain json values to compare with, so key order plays no
        // part.
        EXPECT_EQ(payload["input"], json::parse(encodeRecord(snapshot.input).dump()));
        const std::string id = payload["job"];
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"))) << id;
        // insert reports false for an id already in the set, which catches an id reused between
        // jobs.
        EXPECT_TRUE(ids.insert(id).second) << "two calls share " << id;
        host->answer(0, BridgeResult::success(json::object()));
    }
}

// The extra object repeats two keys the call fills in itself, `selected` and `job`, and its values
// win in the payload. The cancel message still carries the id the call generated, so here the two
// ids differ.
TEST_F(DocumentJobsTest, ExtraGoesLastAndTheCancelNamesTheGeneratedId) {
    GCancellable* cancellable = g_cancellable_new();
    auto& outcome = send<HeadingRenamePlan>(
        PageKind::headingPlan, {"/notes/a.md"}, false,
        {{"rename", {{"from", 3}, {"text", "Old"}, {"next", "New"}}}, {"selected", {"/x.md"}}, {"job", "mine"}},
        cancellable);
    ASSERT_EQ(host->requests.size(), 1u);
    // A copy, because the cancel adds to the request list and may move its elements.
    const auto payload = host->requests[0].payload;
    EXPECT_EQ(payload["selected"], json({"/x.md"}));
    EXPECT_EQ(payload["job"], "mine");
    EXPECT_EQ(payload["rename"]["next"], "New");

    g_cancellable_cancel(cancellable);
    ASSERT_TRUE(pumpUntil([&] { return host->of("document.cancel").size() == 1; }));
    const std::string generated = host->of("document.cancel")[0]->payload["job"];
    EXPECT_NE(generated, "mine");
    // 32 hex digits and 4 hyphens.
    EXPECT_EQ(generated.size(), 36u);
    EXPECT_EQ(host->of("document.cancel")[0]->payload.size(), 1u);
    // The call still waits for the page: a result that comes is the call's result.
    EXPECT_FALSE(outcome);
    // The job is still at index 0; the cancel was appended behind it.
    host->answer(0, BridgeResult::success({{"anchor", "new"}, {"documents", json::array()}, {"links", json::array()},
                                           {"invalid", false}, {"conflict", false}}));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(std::move(*outcome).get().anchor, "new");
    g_object_unref(cancellable);
}

TEST_F(DocumentJobsTest, CancellingSendsOneCancelAndAnErrorAfterItIsTheCancellation) {
    GCancellable* cancellable = g_cancellable_new();
    auto& outcome = send<DocumentCheckReport>(PageKind::documentCheck, {"/notes/a.md"}, false, json::object(), cancellable);
    g_cancellable_cancel(cancellable);
    // GLib ignores a second cancel on the same object, so a single message is expected.
    g_cancellable_cancel(cancellable);
    // Pumps for a fixed time, since a second message that must not come gives no condition to wait
    // for.
    pumpFor(std::chrono::milliseconds(50));
    ASSERT_EQ(host->of("document.cancel").size(), 1u);
    EXPECT_EQ(host->of("document.cancel")[0]->payload["job"], host->requests[0].payload["job"]);
    // The same kind of page error reaches the caller as a JobError when nothing was cancelled, as
    // RepliesThatFail shows. After a cancel it becomes TaskCancelled.
    host->answer(0, BridgeResult::failure({BridgeError::Kind::page, std::string(kBridgeErrorDomain), 1,
                                           "cancelled: the job was cancelled"}));
    EXPECT_THROW(rethrow(outcome), TovraCore::TaskCancelled);
    g_object_unref(cancellable);

    // Cancelled before it went out: the request still goes first, the cancel follows.
    cancellable = g_cancellable_new();
    g_cancellable_cancel(cancellable);
    // Clears the first half's requests so that the two expected here are at 0 and 1.
    host->requests.clear();
    send<DocumentCheckReport>(PageKind::documentCheck, {}, true, json::object(), cancellable);
    ASSERT_TRUE(pumpUntil([&] { return host->requests.size() == 2; }));
    EXPECT_EQ(host->requests[0].kind, "document.check");
    EXPECT_EQ(host->requests[1].kind, "document.cancel");
    host->answer(0, BridgeResult::success(kReport));
    g_object_unref(cancellable);
}

// Each case pairs a page reply with a check on what a caller expecting a list of backlink lines
// gets: a RecordError for a wrong shape, the matching exception for a bridge failure, or the
// decoded lines.
TEST_F(DocumentJobsTest, RepliesThatFail) {
    struct Case {
        const char* name;
        BridgeResult answer;
        std::function<void(Reply<std::vector<BacklinkLine>>&)> check;
    } cases[] = {
        {"an object where an array is due", BridgeResult::success({{"file", "/notes/a.md"}, {"line", 1}, {"text", ""}}),
         [](auto& outcome) { EXPECT_THROW(rethrow(outcome), RecordError); }},
        {"no result at all", BridgeResult::success(nullptr),
         [](auto& outcome) { EXPECT_THROW(rethrow(outcome), RecordError); }},
        {"a number", BridgeResult::success(3), [](auto& outcome) { EXPECT_THROW(rethrow(outcome), RecordError); }},
        {"a page error",
         BridgeResult::failure({BridgeError::Kind::page, std::string(kBridgeErrorDomain), 1, "busy: try later"}),
         [](auto& outcome) {
             // Caught by hand because the message, domain and code are checked, not just the type.
             try {
                 rethrow(outcome);
                 ADD_FAILURE() << "no failure";
             } catch (const JobError& e) {
                 EXPECT_STREQ(e.what(), "busy: try later");
                 EXPECT_EQ(e.error().domain, kBridgeErrorDomain);
                 EXPECT_EQ(e.error().code, 1);
             }
         }},
        {"the document is gone", BridgeResult::failure({BridgeError::Kind::documentMissing, "", 0, ""}),
         [](auto& outcome) { EXPECT_THROW(rethrow(outcome), DocumentError); }},
        {"lines", BridgeResult::success(json::array({{{"file", "/notes/b.md"}, {"line", 4}, {"text", "[[a]]"}}})),
         [](auto& outcome) {
             ASSERT_TRUE(outcome);
             EXPECT_EQ(std::move(*outcome).get(), (std::vector<BacklinkLine>{{"/notes/b.md", 4, "[[a]]"}}));
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        host->requests.clear();
        auto& outcome = send<std::vector<BacklinkLine>>(PageKind::documentBacklinks, {}, false);
        // Nothing is pumped between the answer and the check, so the outcome must be set by the
        // time answer returns.
        host->answer(0, c.answer);
        c.check(outcome);
    }
}

// Breaks UTF-8 in a document's text, in a file path and in a flag's key. The first ends in a lead
// byte without its continuation bytes, the second encodes U+D800, and the third is a lone lead
// byte. Each must fail the call before the host sees a request.
TEST_F(DocumentJobsTest, AnInputThatIsNotTextIsNeverSent) {
    const DocumentCheckSnapshot sound = snapshot;
    const std::function<void(DocumentCheckInput&)> breakages[] = {
        [](DocumentCheckInput& input) { input.documents[0].text = "caf\xe9"; },
        [](DocumentCheckInput& input) { input.files.push_back("/notes/\xed\xa0\x80.md"); },  // a surrogate
        [](DocumentCheckInput& input) { input.flags["\xc3"] = true; },
    };
    for (const auto& breakage : breakages) {
        // Starts from the intact copy so that each round has exactly one defect.
        snapshot = sound;
        breakage(snapshot.input);
        auto& outcome = send<DocumentCheckReport>(PageKind::documentCheck, {}, false);
        ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
        EXPECT_TRUE(host->requests.empty());
        EXPECT_THROW(rethrow(outcome), nlohmann::json::exception);
    }

    // NUL is a character like any other.
    snapshot = sound;
    // The explicit length keeps all four characters; built from the bare literal, the string would
    // end at the NUL and hold just "a".
    snapshot.input.documents[0].text = std::string("a\0b\n", 4);
    send<json>(PageKind::documentCheck, {}, false);
    ASSERT_EQ(host->requests.size(), 1u);
    EXPECT_EQ(host->requests[0].payload["input"]["documents"][0]["text"], std::string("a\0b\n", 4));
}
