// DocToolsPageTest.cpp - the document tools against a real window and its real page: a snapshot
// takes the text typed in the page, and jobs travel through the real bridge, with the page's
// replies, its errors and the cancellation message.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include "doctools/DocumentCheckSnapshot.hpp"
#include "doctools/JobHost.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "testing/TestEnv.hpp"
#include "TovraCore/CoreError.hpp"

using namespace tovra;
using namespace tovra::test;

namespace {

/// Page handlers for the jobs: "document.check" answers at once with a report over its input,
/// "document.copyPlan" waits until a "document.cancel" names it, and every payload is kept.
constexpr const char* kJobHandlers = R"JS(
  window.jobs = [];
  window.cancels = [];
  window.waiting = new Map();
  tovra.handlers['document.check'] = async (p) => {
    jobs.push(p);
    return {result: {issues: [], checked: p.input.documents.length, local: 0, web: 0, page: 'real'}};
  };
  tovra.handlers['document.copyPlan'] = (p) => {
    jobs.push(p);
    return new Promise((resolve) => waiting.set(p.job, resolve));
  };
  tovra.handlers['document.cancel'] = async (p) => {
    cancels.push(p.job);
    waiting.get(p.job)?.({error: {code: 'cancelled', message: 'the job was cancelled'}});
    return {result: null};
  };
  return true;
)JS";

template <class T> using Outcome = std::optional<TovraCore::AsyncResult<T>>;

}  // namespace

class DocToolsPageTest : public EditorTest {};

TEST_F(DocToolsPageTest, ASnapshotAndItsJobsThroughTheRealPage) {
    const auto view = hookedSpare(kJobHandlers);
    const auto document = open("notes/a.md", "# A\n");
    files.write("notes/b.md", "# B\n");
    routeEdits(document);
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    const auto host = makeJobHost(*controller);
    EXPECT_EQ(host->noteSearchRoot(), files / "notes");

    // Typed and not yet saved: the capture pulls it out of the page.
    script(*view, "tovra.view.dispatch({changes: {from: 0, insert: 'typed '}, userEvent: 'input'}); return true;");
    Outcome<DocumentCheckSnapshot> captured;
    DocumentCheckSnapshot::capture(host, nullptr, [&](auto result) { captured.emplace(std::move(result)); });
    ASSERT_TRUE(pumpUntil([&] { return captured.has_value(); }));
    const auto snapshot = std::move(*captured).get();
    ASSERT_EQ(snapshot.input.documents.size(), 2u);
    EXPECT_EQ(snapshot.input.documents[0].path, (files / "notes/a.md").string());
    EXPECT_EQ(snapshot.input.documents[0].text, "typed # A\n");
    EXPECT_EQ(snapshot.input.documents[1].text, "# B\n");
    EXPECT_EQ(fileText(files / "notes/a.md"), "# A\n");
    // The settings' Markdown switches, as the user set them.
    defaults->set("superscript", true);
    EXPECT_EQ(host->markdownFlags().size(), 11u);
    EXPECT_TRUE(host->markdownFlags().at("superscript"));
    EXPECT_EQ(snapshot.input.flags.size(), 11u);

    // A job and its reply.
    Outcome<DocumentCheckReport> report;
    snapshot.call<DocumentCheckReport>(PageKind::documentCheck, {snapshot.input.current}, host, false, nlohmann::json::object(),
                                       nullptr, [&](auto result) { report.emplace(std::move(result)); });
    ASSERT_TRUE(pumpUntil([&] { return report.has_value(); }));
    EXPECT_EQ(std::move(*report).get().checked, 2);
    const auto sent = script(*view, "return jobs[0];");
    EXPECT_EQ(sent["folder"], false);
    EXPECT_EQ(sent["selected"], nlohmann::json({snapshot.input.current}));
    EXPECT_EQ(sent["input"]["documents"][0]["text"], "typed # A\n");
    EXPECT_EQ(sent["job"].get<std::string>().size(), 36u);

    // A kind the page does not answer (its handler taken away here): its error, as the page
    // words it.
    script(*view, "delete tovra.handlers['document.backlinks']; return true;");
    Outcome<std::vector<BacklinkLine>> backlinks;
    snapshot.call<std::vector<BacklinkLine>>(PageKind::documentBacklinks, {}, host, false, nlohmann::json::object(), nullptr,
                                             [&](auto result) { backlinks.emplace(std::move(result)); });
    ASSERT_TRUE(pumpUntil([&] { return backlinks.has_value(); }));
    try {
        std::move(*backlinks).get();
        ADD_FAILURE() << "a reply came";
    } catch (const JobError& e) {
        EXPECT_EQ(e.error().kind, BridgeError::Kind::page);
        EXPECT_STREQ(e.what(), "unknown-kind: document.backlinks");
    }

    // Cancelled while the page works: one cancel for the job, and the page's error after it is
    // the cancellation.
    GCancellable* cancellable = g_cancellable_new();
    Outcome<PortableCopyPlan> plan;
    snapshot.call<PortableCopyPlan>(PageKind::documentCopyPlan, {}, host, true, nlohmann::json::object(), cancellable,
                                    [&](auto result) { plan.emplace(std::move(result)); });
    ASSERT_TRUE(pumpUntil([&] { return script(*view, "return waiting.size;") == 1; }));
    const std::string job = script(*view, "return jobs[1].job;");
    EXPECT_FALSE(script(*view, "return jobs[1];").contains("folder"));
    g_cancellable_cancel(cancellable);
    ASSERT_TRUE(pumpUntil([&] { return plan.has_value(); }));
    EXPECT_THROW(std::move(*plan).get(), TovraCore::TaskCancelled);
    EXPECT_EQ(script(*view, "return cancels;"), nlohmann::json({job}));
    g_object_unref(cancellable);
}
