// DocumentCloseTest.cpp - whether a document may close: the waits before it, the pull of the
// editor's text, the blank untitled document, and what close() leaves behind.
#include <gtest/gtest.h>

#include <chrono>

#include "testing/DocumentFixtures.hpp"
#include "testing/TestEnv.hpp"

using namespace std::chrono_literals;
using namespace tovra;
using namespace tovra::test;

namespace {

/// A close request's waits and standard check, recorded.
struct CloseProbe {
    bool linksBusy = false;
    std::vector<std::function<void()>> linkWaiters;
    std::vector<std::string> checks;  // "edited" or "clean" per standard check
    // Empty until done() is called, so EXPECT_FALSE on it means "not answered yet", while a
    // refusal is tested as equal to false.
    std::optional<bool> answer;
    int answers = 0;

    // The callbacks capture the probe by pointer, so it must outlive the close request and must
    // not be copied or moved while one runs. linksBusy is read when asked, not when waits() is
    // called.
    CloseWaits waits() {
        return {
            .linksBusy = [this] { return linksBusy; },
            .whenLinksIdle = [this](std::function<void()> go) { linkWaiters.push_back(std::move(go)); },
            .standardCheck =
                [this](MarkdownDocument& document, std::function<void(bool)> close) {
                    checks.push_back(document.isDocumentEdited() ? "edited" : "clean");
                    // The barrier must still be held while the standard check runs. The tests look
                    // at it again after the answer, when it must be released.
                    EXPECT_TRUE(document.closeBarrierHeld());
                    close(!document.isDocumentEdited());
                },
        };
    }
    std::function<void(bool)> done() {
        return [this](bool close) {
            ++answers;
            answer = close;
        };
    }
};

}  // namespace

// The first request is parked in linkWaiters and the second arrives meanwhile. The second one's
// own probe reports idle links, so its refusal can only come from the document still having a
// request in flight.
TEST(DocumentClose, ASecondRequestIsRefusedWhileTheFirstWaitsForLinkWork) {
    DocumentHarness h;
    auto doc = h.untitled();
    auto view = std::make_shared<FakeView>();
    doc->addWindowController(view);
    CloseProbe probe;
    probe.linksBusy = true;
    doc->canClose(probe.waits(), probe.done());
    EXPECT_EQ(view->count("flush"), 0u) << "the pull waits for the link work";

    CloseProbe second;
    doc->canClose(second.waits(), second.done());
    EXPECT_EQ(second.answer, false) << "refused at once";

    // The pull's limit starts only after the wait.
    h.advance(5s);
    // After five seconds the pull has neither been sent nor timed out. Running the stored callback
    // is the signal that link work ended; linksBusy stays true in the probe and the flush still
    // goes out.
    ASSERT_EQ(probe.linkWaiters.size(), 1u);
    probe.linkWaiters[0]();
    ASSERT_EQ(view->count("flush"), 1u);
    EXPECT_EQ(view->requests[0].payload, json({{"reason", "close"}}));
    view->answer("flush", FlushAnswer::at(0));
    h.drain();
    EXPECT_EQ(probe.answer, true);
    EXPECT_EQ(probe.checks, std::vector<std::string>{"clean"});
    EXPECT_FALSE(doc->closeBarrierHeld());
}

TEST(DocumentClose, AFailedPullKeepsTheDocumentAndShowsTheError) {
    DocumentHarness h;
    std::vector<std::string> shown;
    auto services = h.services();
    // The hook captures `shown` by reference; the vector is declared before the document so that
    // it is still there whenever the document reports an error.
    services.hooks.presentError = [&](MarkdownDocument&, const SaveFailure& failure) { shown.push_back(failure.message()); };
    auto doc = MarkdownDocument::create(services);
    auto view = std::make_shared<FakeView>();
    doc->addWindowController(view);
    CloseProbe probe;
    doc->canClose(probe.waits(), probe.done());
    // The view is left without an answer until the limit passes. A close that could not fetch the
    // editor's text is refused before the standard check, which might otherwise judge stale text.
    h.advance(h.limits.flushTimeout);
    EXPECT_EQ(probe.answer, false);
    EXPECT_TRUE(probe.checks.empty());
    EXPECT_EQ(shown, std::vector<std::string>{"The editor couldn\u2019t complete the operation."});

    // Not in flight any more: the next request is heard.
    CloseProbe again;
    doc->canClose(again.waits(), again.done());
    // Two pulls have reached the view by now, the one that timed out and this request's own, hence
    // two answers.
    view->answer("flush", FlushAnswer::at(0));
    view->answer("flush", FlushAnswer::at(0));
    h.drain();
    EXPECT_EQ(again.answer, true);
}

// The document is edited before canClose() yet the standard check may see it clean, so the blank
// test happens between the two. No view is attached, so there is no pull to answer and draining is
// enough.
TEST(DocumentClose, UntitledTextThatIsBlankClosesWithoutTheQuestion) {
    struct Case {
        const char* name;
        std::string text;
        const char* check;
    };
    // The second text is U+00A0 and U+2028 in UTF-8, so blank covers Unicode white space and not
    // just ASCII. In the third a single full stop between line ends is enough to keep the
    // question.
    const Case cases[] = {
        {"blank lines", "\n \n\t\n", "clean"},
        {"a no-break space and a line separator", "\xC2\xA0\xE2\x80\xA8", "clean"},
        {"one visible character", "\n.\n", "edited"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentHarness h;
        auto doc = h.untitled();
        ASSERT_FALSE(doc->applyChanges(delta(0, 1, 0, 0, c.text)).resync);
        ASSERT_TRUE(doc->isDocumentEdited());
        CloseProbe probe;
        doc->canClose(probe.waits(), probe.done());
        h.drain();
        EXPECT_EQ(probe.checks, std::vector<std::string>{c.check});
    }
}

TEST(DocumentClose, AnEditedFileIsSavedByTheCheckAndItsJournalEntryGoesOnClose) {
    DocumentHarness h;
    const auto path = h.files.write("note.md", "Old.\n");
    auto services = h.services();
    std::vector<std::string> closedPaths;
    services.hooks.noteClosed = [&](const std::filesystem::path& file) { closedPaths.push_back(file.filename()); };
    auto doc = MarkdownDocument::open(path, services);
    // Revision 0 becomes 1 and the first three characters, "Old", are replaced, so "Old.\n" turns
    // into "New.\n".
    ASSERT_FALSE(doc->applyChanges(delta(0, 1, 0, 3, "New")).resync);
    h.advance(h.limits.journalDelay);
    ASSERT_EQ(h.journal.writes.size(), 1u);
    ASSERT_TRUE(doc->journalFile());
    const auto entry = *doc->journalFile();

    CloseProbe probe;
    auto waits = probe.waits();
    // Replaces the recording check, so probe.checks stays empty here. `close` is captured by value
    // because the save may finish after this callback has returned.
    waits.standardCheck = [&](MarkdownDocument& document, std::function<void(bool)> close) {
        // Inside the check the save does not pull the text again.
        document.autosave(false, [close](std::optional<SaveFailure> failure) { close(!failure); });
    };
    // Imitates an image relocation under way: the gate is entered and one entry is listed. Both
    // are undone below before the close is expected to go on.
    doc->assets().relocating.enter();
    doc->assets().relocations.push_back([](std::function<void()>) {});
    doc->canClose(waits, probe.done());
    h.drain();
    EXPECT_FALSE(probe.answer) << "waits for the image relocation";
    doc->assets().relocations.clear();
    doc->assets().relocating.leave();
    h.drain();
    ASSERT_EQ(probe.answer, true);
    EXPECT_EQ(fileText(path), "New.\n");

    // canClose() only answers the question. Telling the hook and removing the journal entry belong
    // to close(), which is why they are checked after it.
    doc->close();
    EXPECT_EQ(closedPaths, std::vector<std::string>{"note.md"});
    EXPECT_EQ(h.journal.removed, std::vector<std::filesystem::path>{entry});
    // Nothing is journalled for a closed document, even after a late change.
    ASSERT_FALSE(doc->applyChanges(delta(1, 2, 0, 0, "x")).resync);
    // The same delay produced the first journal write, so a count still at 1 shows that the late
    // change scheduled none.
    h.advance(h.limits.journalDelay);
    EXPECT_EQ(h.journal.writes.size(), 1u);
}
