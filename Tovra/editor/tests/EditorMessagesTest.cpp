// EditorMessagesTest.cpp - the page's document messages through real views: typing reaching the
// mirror, the file and the journal; several views kept in step; a page whose web process ended
// or that keeps failing; the command state and the outline.
#include <gtkmm.h>

#include <fstream>

#include "editor/tests/EditorTestSupport.hpp"
#include "editor/tests/FakeSidebar.hpp"
#include "platform/ReadFile.hpp"
#include "storage/JournalStore.hpp"
#include "testing/FakeWindowEvents.hpp"
#include "testing/TestEnv.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

// Exercises the message traffic between editor pages and their document, with real web views and a
// few messages made up by the test. Text typed in a page travels as change sets to the document's
// mirror, and from there to the file, the journal and other views. Revisions, text hashes and the
// attachment generation tell whether a page and the mirror still agree, and a page that falls
// behind is pulled or replaced. The helpers type through WebKit, post messages as the page does or
// hand them straight to the controller. Pages answer asynchronously, so tests pump the main loop
// before they compare.
PageDelta delta(std::uint64_t base, std::uint64_t revision, std::uint64_t at, const std::string& insert) {
    return {base, revision, {{at, at, insert}}, std::nullopt, std::nullopt};
}

class EditorMessagesTest : public EditorTest {
protected:
    /// Posts `kind` from the controller's page as the page would, with its attachment; the
    /// answer's `result` (or the whole answer when it has none).
    /// A message of `kind` from the page, for the controller's current attachment.
    static json message(EditorController& controller, const std::string& kind, const json& payload) {
        // The generation and the document are read when the message is built, so it belongs to the
        // attachment of that moment. A message kept until after a reload would carry the old
        // generation.
        return {{"kind", kind},
                {"protocolVersion", 1},
                {"requestId", 1},
                {"payload", payload},
                {"attachmentGeneration", controller.generation()},
                {"documentId", controller.document()->docId()}};
    }

    json post(EditorController& controller, const std::string& kind, const json& payload) {
        const auto answer = postFromPage(controller.web()->webView(), message(controller, kind, payload));
        const auto& reply = answer.value("reply", json());
        // A reply without a result is returned whole, so a failed comparison prints what the page
        // was really told.
        return reply.contains("result") ? reply["result"] : answer;
    }

    /// Types `text` at the end of the page's text through WebKit's own text input.
    void typeAtEnd(EditorController& controller, const std::string& text) {
        const auto& view = *controller.web();
        // Read before anything is typed, as the text to wait for is the old text plus the new.
        const auto want = pageText(view) + text;
        // InsertText acts at the caret of the focused element, so the page is focused and the
        // caret put at the end first.
        script(view, "const end = tovra.view.state.doc.length; tovra.view.focus();"
                     "tovra.view.dispatch({selection: {anchor: end}}); return true;");
        webkit_web_view_execute_editing_command_with_argument(view.webView(), "InsertText", text.c_str());
        // A failed ASSERT returns from this helper only, not from the test. The tests therefore go
        // on to check the mirror or the other view themselves.
        ASSERT_TRUE(pumpUntil([&] { return pageText(view) == want; })) << "the page never took the typing";
    }

    /// Waits until the mirror holds what the page shows.
    bool mirrorFollows(EditorController& controller) {
        // Both texts are read afresh on each try, so edits that arrive meanwhile are included in
        // the comparison.
        return pumpUntil([&] { return controller.document()->mirror()->text() == pageText(*controller.web()); });
    }

    /// A message straight to the controller's handler, as the bridge routes it; its answer.
    std::optional<json> handle(EditorController& controller, const std::string& kind, const json& payload) {
        // An answer without a result becomes an empty object, so an empty optional here means that
        // no answer was given before the handler returned.
        std::optional<json> answer;
        const bool handled = controller.handlePageMessage(
            {kind, payload, controller.web(), controller.shared_from_this(),
             [&answer](std::optional<json> result) { answer = result.value_or(json::object()); }});
        EXPECT_TRUE(handled) << kind;
        return answer;
    }
};

TEST_F(EditorMessagesTest, TypingReachesTheMirrorTheFileAndTheJournal) {
    TempDir journalDir;
    JournalStore journal(journalDir.path() / "Journal");
    // A local copy that hides the fixture's own services, so that the journal is given to this
    // document alone. The journal is declared before the document and so outlives this reference
    // to it.
    auto services = documentServices();
    services.journal = &journal;
    const auto path = files.write("note.md", "# Note\n");
    const auto document = MarkdownDocument::open(path, services);
    const auto controller = shown(document);

    // A two-byte and a four-byte UTF-8 character, the latter two units in the page's UTF-16
    // offsets. A wrong conversion between the two would put later text in the wrong place in the
    // mirror.
    typeAtEnd(*controller, "Caf\xC3\xA9 \xF0\x9F\x98\x80 typed.");
    ASSERT_TRUE(mirrorFollows(*controller));
    EXPECT_GT(document->mirror()->revision(), 0u);
    EXPECT_FALSE(document->diverged()) << "every change set's hash matched";
    EXPECT_TRUE(document->isDocumentEdited());

    // A second after the change its text is journalled.
    const auto entryHolds = [&] {
        // With an error code, a folder that does not exist yet gives an empty loop instead of an
        // exception, and the next pump looks again.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(journalDir.path() / "Journal", error)) {
            if (entry.path().extension() != ".json") continue;
            if (fileText(entry.path()).find("typed.") != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(pumpUntil(entryHolds)) << "no journal entry holds the typed text";

    bool saved = false;
    document->autosave(false, [&](std::optional<SaveFailure> failure) {
        // The streamed message is evaluated only when the check fails, so the empty optional of a
        // good save is not dereferenced.
        EXPECT_FALSE(failure) << failure->message();
        saved = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return saved; }));
    EXPECT_EQ(fileText(path), "# Note\nCaf\xC3\xA9 \xF0\x9F\x98\x80 typed.");
    EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(EditorMessagesTest, SeveralViewsKeepInStep) {
    const auto document = open("shared.md", "Shared.\n");
    const auto first = shown(document);
    // Inserts "x" at the front and takes revision 0 to 1, with a hash that does not fit the
    // resulting text.
    const json wrongHash{{"baseRevision", 0}, {"revision", 1}, {"changes", json::array({json::array({0, 0, "x"})})},
                         {"hash", 12345}};

    {
        SCOPED_TRACE("one view: a wrong hash asks for the page's text");
        const auto answer = post(*first, "doc.changes", wrongHash);
        // The edit is applied and the revision moves to 1 in spite of the wrong hash. With a
        // single view the page has the last word: it is asked for its whole text, and doc.resync
        // at the same revision settles the difference.
        EXPECT_EQ(answer, (json{{"revision", 1}, {"resync", true}}));
        const auto resynced = post(*first, "doc.resync", {{"revision", 1}, {"text", "xShared.\n"}});
        EXPECT_EQ(resynced, (json{{"revision", 1}}));
        EXPECT_FALSE(document->diverged());
    }

    // Shown only now, so it starts from the mirror's text, with the "x" already in it, and the
    // document has two views from here on.
    const auto second = shown(document);
    ASSERT_EQ(pageText(*second->web()), "xShared.\n");
    {
        SCOPED_TRACE("two views: the mirror's text in its place");
        auto mismatch = wrongHash;
        mismatch["baseRevision"] = 1;
        mismatch["revision"] = 2;
        const auto answer = post(*first, "doc.changes", mismatch);
        // With a second view the direction turns round: the mirror's text is the one both views
        // share, so the sender gets it as a pull instead of being asked for its own.
        EXPECT_EQ(answer, (json{{"revision", 2}, {"pull", "xxShared.\n"}}));
        EXPECT_FALSE(document->diverged());
        // The other view was pulled, as the mirror moved.
        EXPECT_TRUE(pumpUntil([&] { return pageText(*second->web()) == "xxShared.\n"; }));

        // A delta naming its own base revision moves the text but not the revision.
        mismatch["baseRevision"] = 2;
        EXPECT_EQ(post(*first, "doc.changes", mismatch), (json{{"revision", 2}, {"pull", "xxxShared.\n"}}));
        EXPECT_TRUE(pumpUntil([&] { return pageText(*second->web()) == "xxxShared.\n"; }));
    }
    {
        SCOPED_TRACE("typing in one view reaches the other");
        // The messages above were the test's, not the first page's: it takes the mirror's text.
        document->pull(*first, false);
        ASSERT_TRUE(pumpUntil([&] { return pageText(*first->web()) == document->mirror()->text(); }));
        typeAtEnd(*first, "More.");
        EXPECT_TRUE(pumpUntil([&] { return pageText(*second->web()) == pageText(*first->web()); }));
        EXPECT_TRUE(mirrorFollows(*second));
    }
    {
        SCOPED_TRACE("a stale view is pulled");
        const auto revision = document->mirror()->revision();
        // An edit the second page never saw, as if it had sent it itself...
        ASSERT_FALSE(document->changesFrom(second.get(), delta(revision, revision + 1, 0, "Z")).resync);
        // ...so the first page's next edit reaches it on a revision it does not have.
        ASSERT_FALSE(document->changesFrom(first.get(), delta(revision + 1, revision + 2, 0, "?")).resync);
        EXPECT_TRUE(pumpUntil([&] { return pageText(*second->web()) == document->mirror()->text(); }));
        // Both edits insert at 0, so the later "?" stands before "Z". Finding both shows that the
        // page took the whole text and not just the last edit.
        EXPECT_EQ(pageText(*second->web()).substr(0, 2), "?Z");
    }
    {
        SCOPED_TRACE("an idle hash check in two views");
        // The revision is the current one and only the hash is wrong, so the difference must be
        // found by hash. The answer then carries the full text; a matching hash is answered
        // without any.
        const auto answer = post(*first, "doc.hash", {{"revision", document->mirror()->revision()}, {"hash", 1}});
        EXPECT_EQ(answer["match"], false);
        EXPECT_EQ(answer["pull"], document->mirror()->text());
        const auto match = post(*first, "doc.hash", {{"revision", document->mirror()->revision()},
                                                     {"hash", document->mirror()->hash()}});
        EXPECT_EQ(match, (json{{"match", true}}));
    }
    // Starts as false, so an answer of false and no answer at all both fail the check.
    bool settled = false;
    document->othersSettled(first.get(), [&](bool answer) { settled = answer; });
    EXPECT_TRUE(pumpUntil([&] { return settled; })) << "a quiet second view is settled";
}

TEST_F(EditorMessagesTest, AnEndedWebProcessGivesAFreshViewWithTheDocumentsState) {
    const auto document = open("kept.md", "First line.\nSecond line.\n");
    const auto controller = shown(document);
    typeAtEnd(*controller, "Typed.");
    ASSERT_TRUE(mirrorFollows(*controller));
    script(*controller->web(), "tovra.view.dispatch({selection: {anchor: 3, head: 8}}); return true;");
    // The page's own report of that selection first, so that it cannot land after the one below.
    ASSERT_TRUE(pumpUntil([&] { return document->pageState().selection == PageSelection{3, 8}; }));
    // Records source mode in the document without changing the page. When the fresh page reports
    // that mode later, it can only have it from the document.
    post(*controller, "cmd.state", {{"selection", {{"anchor", 3}, {"head", 8}}}, {"mode", "source"}});
    ASSERT_EQ(document->pageState().mode, "source");
    // Kept to show that replacing the page is no edit: the fresh view joins at the same revision.
    const auto revision = document->mirror()->revision();

    // Holding the old view keeps its address from being used again, so comparing pointers tells
    // reliably that the view was replaced.
    const auto dead = controller->web();
    webkit_web_view_terminate_web_process(dead->webView());
    // Both conditions are needed: a new view is in place before its page has attached, and scripts
    // that use tovra.view need the attached page.
    ASSERT_TRUE(pumpUntil([&] { return controller->web() != dead && controller->attached(); }));
    const auto& fresh = *controller->web();
    EXPECT_EQ(pageText(fresh), "First line.\nSecond line.\nTyped.");
    EXPECT_EQ(script(fresh, "const s = tovra.view.state.selection.main; return [s.anchor, s.head];"), json({3, 8}));
    EXPECT_EQ(document->mirror()->revision(), revision);
    EXPECT_TRUE(pumpUntil([&] { return controller->viewMode() == "source"; })) << "the page reports its mode";
    // Typing once more proves that the new page sends its changes from the right base revision,
    // which equal texts alone would not show.
    typeAtEnd(*controller, " Again.");
    EXPECT_TRUE(mirrorFollows(*controller));
}

// A window that takes the spare after its process was killed, before the end is heard, gets no
// answer from the page: the document keeps its mode, and the end brings a working page.
TEST_F(EditorMessagesTest, AWindowGivenAPageWhoseProcessEndedKeepsTheDocumentsMode) {
    const auto document = open("kept.md", "Kept.\n");
    const auto mode = document->pageState().mode;
    // Source is the mode a failing page is left in, so the test could not tell a kept mode from a
    // forced one if the document began there.
    ASSERT_NE(mode, "source");
    // Makes sure that a spare with a live process exists, as there would be nothing to kill
    // otherwise.
    hookedSpare();
    ASSERT_FALSE(killWebProcesses().empty());
    // Taken on this very turn: the end can only be heard later.
    const auto controller = EditorController::create(services, document);
    document->addWindowController(controller);
    controller->present();
    // Taken before the loop is pumped again, while the window still holds the view whose process
    // was killed.
    const auto dead = controller->web();
    ASSERT_TRUE(pumpUntil([&] { return controller->web() != dead && controller->attached(); }));
    EXPECT_EQ(document->pageState().mode, mode) << "a page that was gone counted as a refusal";
    EXPECT_EQ(pageText(*controller->web()), "Kept.\n");
}

// Windows whose pages share one web process, as they do where the views draw with the GPU (a
// software one under Xvfb).
class SharedProcessTest : public EditorMessagesTest {
protected:
    WebPool::Config poolConfig() override {
        // An ordinary file with the name of a render node stands in for a GPU. The pool is pointed
        // at this folder through gpuDevices, so sharing does not depend on the machine's hardware.
        devices.write("renderD128");
        WebPool::Config config;
        config.gpuDevices = devices.path();
        return config;
    }

    // A member, so that the folder exists before the pool is configured and lasts as long as the
    // test.
    TempDir devices;
};

TEST_F(SharedProcessTest, AnEndedProcessGivesEveryWindowAWorkingPage) {
    const auto first = open("first.md", "First.\n");
    const auto second = open("second.md", "Second.\n");
    const std::shared_ptr<EditorController> windows[] = {shown(first), shown(second)};
    // Unsaved text in one window only, so the check after the crash shows both that typing
    // survives and that the two documents are not mixed up.
    typeAtEnd(*windows[0], "One.");
    ASSERT_TRUE(mirrorFollows(*windows[0]));
    // Without a shared process, ending it would touch one window only and the test would prove
    // nothing about the other.
    ASSERT_NE(pool->processPeer(), nullptr) << "the pages share a process";

    const std::shared_ptr<EditorWebView> dead[] = {windows[0]->web(), windows[1]->web()};
    // Ended through the second window's view, yet the first one has to recover as well.
    webkit_web_view_terminate_web_process(dead[1]->webView());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(pumpUntil([&] { return windows[i]->web() != dead[i] && windows[i]->attached(); }));
    }
    EXPECT_EQ(pageText(*windows[0]->web()), "First.\nOne.");
    EXPECT_EQ(pageText(*windows[1]->web()), "Second.\n");
    for (const auto& window : windows) {
        typeAtEnd(*window, " Again.");
        EXPECT_TRUE(mirrorFollows(*window));
    }
}

TEST_F(EditorMessagesTest, APageThatKeepsFailingEndsInSourceModeWithItsText) {
    // Every report reaches the error reports, a missing or odd member as an empty text.
    std::vector<std::pair<std::string, std::string>> reported;
    // Declared after the list it fills, so the handler is gone before the list is.
    FakeWindowEvents events{services->offers};
    events.onEditorError = [&](const std::string& message, const std::string& stack) {
        reported.emplace_back(message, stack);
    };
    const auto document = open("failing.md", "Text.\n");
    const auto controller = shown(document);
    // The second report has no stack and the third a number as its message; the table below
    // expects an empty text for each.
    const json payloads[] = {{{"message", "broken"}, {"stack", "at line 1"}},
                             {{"message", "broken"}},
                             {{"message", 7}, {"stack", "at line 3"}}};
    const std::pair<std::string, std::string> expected[] = {{"broken", "at line 1"}, {"broken", ""}, {"", "at line 3"}};
    for (int report = 1; report <= 3; ++report) {
        SCOPED_TRACE(report);
        // A different digit before each failure, so the mirror's text shows at the end of the
        // round whether an earlier one was lost in a reload.
        typeAtEnd(*controller, std::to_string(report));
        const auto generation = controller->generation();
        // The failing page's state, on its way as it reported the error, arrives after it: the
        // document stays in the mode the next attempt takes.
        const auto replies =
            runScript(controller->web()->webView(),
                      "const h = window.webkit.messageHandlers.tovra;"
                      "const both = [h.postMessage(JSON.parse(e)), h.postMessage(JSON.parse(s))];"
                      "return (await Promise.all(both)).map((r) => r.result);",
                      {{"e", message(*controller, "editor.error", payloads[report - 1]).dump()},
                       {"s", message(*controller, "cmd.state",
                                     {{"selection", {{"anchor", 0}, {"head", 0}}}, {"mode", "live"}})
                                 .dump()}});
        EXPECT_EQ(replies.value, json::array({json::object(), json::object()})) << replies.error;
        ASSERT_EQ(reported.size(), static_cast<std::size_t>(report));
        EXPECT_EQ(reported.back(), expected[report - 1]);
        // The first two failures each bring one new attachment. The third one keeps the page, and
        // the fixed wait gives an unwanted further attempt time to appear.
        if (report < 3) {
            ASSERT_TRUE(pumpUntil([&] { return controller->generation() == generation + 1 && controller->attached(); }));
        } else {
            pumpFor(400ms);
            EXPECT_EQ(controller->generation(), generation) << "no further attempt";
            EXPECT_TRUE(controller->attached());
        }
        // The late state message said "live", so finding "source" here shows that it did not
        // override the mode chosen after the error.
        EXPECT_EQ(document->pageState().mode, "source");
        // Takes as many digits as there were rounds: after the second the text is "Text.\n12".
        EXPECT_EQ(document->mirror()->text(), "Text.\n" + std::string("123").substr(0, report));
    }
    typeAtEnd(*controller, "!");
    EXPECT_TRUE(mirrorFollows(*controller)) << "typing still reaches the document";
}

TEST_F(EditorMessagesTest, CommandStateTable) {
    std::vector<std::uint64_t> marked;
    // Added before the window is shown, as the controller builds its sidebar from the features it
    // finds then.
    services->features.push_back(fakeSidebarFeature([&] {
        auto sidebar = std::make_unique<FakeSidebar>();
        sidebar->marked = [&](std::uint64_t at) { marked.push_back(at); };
        return sidebar;
    }));
    const auto document = open("state.md", "# A\n\n# B\n\n# C\n");
    const auto controller = shown(document);
    const json commands{{"bold", {{"enabled", true}, {"checked", false}}}};
    const auto state = [&](json payload) {
        // Emptied for each message, so a row of the table sees only the marks its own message
        // caused.
        marked.clear();
        EXPECT_EQ(handle(*controller, "cmd.state", payload), json::object());
    };

    state({{"commands", commands}, {"revision", 4}, {"selection", {{"anchor", 10}, {"head", 10}}},
           {"scrollTop", 30}, {"mode", "source"}});
    EXPECT_EQ(document->pageState().commands.at("bold").at("enabled"), true);
    EXPECT_EQ(controller->commands(), document->pageState().commands);
    EXPECT_EQ(document->pageState().commandsRevision, 4u);
    EXPECT_EQ(document->pageState().selection, (PageSelection{10, 10}));
    EXPECT_TRUE(document->pageState().selectionInMirror);
    EXPECT_EQ(document->pageState().scrollTop, 30);
    EXPECT_EQ(document->pageState().mode, "source");
    // The sidebar is given the position itself; here 10 is also where "# C" starts.
    EXPECT_EQ(marked, std::vector<std::uint64_t>{10}) << "a moved caret marks its section";

    struct Case {
        const char* name;
        json payload;
        std::vector<std::uint64_t> marked;
        bool selectionInMirror;
        std::uint64_t head;
    };
    // The rows run in order on one controller and depend on each other: "same top again" marks
    // nothing because the row before it already sent top 4 with the same caret. A caret outside
    // the visible range gives way to the top, so 10 with a view of 2 to 5 marks 2, but a caret
    // that has just moved wins even above the top. In the last row the fraction voids the whole
    // selection, so the head stays 1 and does not become 3.
    const Case cases[] = {
        {"pending edits", {{"selection", {{"anchor", 10}, {"head", 10}}}, {"pending", true}}, {}, false, 10},
        {"caret below the view", {{"selection", {{"anchor", 10}, {"head", 10}}}, {"top", 2}, {"bottom", 5}}, {2}, true, 10},
        {"caret above the view", {{"selection", {{"anchor", 10}, {"head", 10}}}, {"top", 12}}, {12}, true, 10},
        {"caret on screen", {{"selection", {{"anchor", 10}, {"head", 10}}}, {"top", 4}, {"bottom", 14}}, {10}, true, 10},
        {"same top again", {{"selection", {{"anchor", 10}, {"head", 10}}}, {"top", 4}}, {}, true, 10},
        {"moved caret, new top", {{"selection", {{"anchor", 1}, {"head", 1}}}, {"top", 6}, {"ranges", json::array()}}, {1}, false, 1},
        {"a fraction in the selection", {{"selection", {{"anchor", 1.5}, {"head", 3}}}, {"top", 9}}, {}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state(c.payload);
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(document->pageState().selectionInMirror, c.selectionInMirror);
        EXPECT_EQ(document->pageState().selection.head, c.head);
        // The message before the table set "source", so the first row also shows that a missing
        // mode resets it and does not keep the old one.
        EXPECT_EQ(document->pageState().mode, "live") << "no mode means live";
    }

    state({{"words", 3}, {"characters", 9}, {"lines", 5}});
    EXPECT_EQ(controller->counts()["words"], 3);
    // A message without counts must not clear them, or the window would lose its word count at
    // each plain state message.
    state({{"mode", "source"}});
    EXPECT_EQ(controller->counts()["words"], 3) << "counts stay without words";
}

TEST_F(EditorMessagesTest, TheWindowKnowsWhileAnInputMethodComposes) {
    const auto document = open("ime.md", "Hello\n");
    const auto controller = shown(document);
    ASSERT_FALSE(controller->hasMarkedText());
    // An input method's composition as the page's editor sees it: its start, the marked text
    // it puts into the line, and its end.
    const auto compose = [&](const char* type) {
        script(*controller->web(), std::string("tovra.view.contentDOM.dispatchEvent(new CompositionEvent('") + type +
                                       "', {bubbles: true, data: ''})); return true;");
    };
    const auto mark = [&] {
        compose("compositionstart");
        // Changes the DOM text directly, as an input method does, and not through a CodeMirror
        // transaction. The start event has to come first so that the editor treats the change as
        // part of a composition.
        script(*controller->web(), "tovra.view.focus(); const line = tovra.view.contentDOM.querySelector('.cm-line');"
                                   "line.firstChild.textContent += '\u304b'; return true;");
    };
    mark();
    EXPECT_TRUE(pumpUntil([&] { return controller->hasMarkedText(); })) << "the page's state says it composes";
    compose("compositionend");
    EXPECT_TRUE(pumpUntil([&] { return !controller->hasMarkedText(); })) << "and when it ends";

    // A flush answer tells it too.
    mark();
    ASSERT_TRUE(pumpUntil([&] { return controller->hasMarkedText(); }));
    bool answered = false;
    // Makes the window forget the composition while the page is still in it. Only the flush answer
    // can then set it right, which the last check relies on.
    controller->web()->setMarkedText(false);
    controller->flush("reload", [&](FlushAnswer answer) {
        EXPECT_TRUE(answer.composing);
        answered = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return answered; }));
    EXPECT_TRUE(controller->hasMarkedText());
}

TEST_F(EditorMessagesTest, OnlyTheLaterOfTwoOutlinesApplies) {
    std::vector<std::vector<OutlineHeading>> outlines;
    std::vector<std::optional<std::vector<std::uint64_t>>> startsSeen;
    services->features.push_back(fakeSidebarFeature([&] {
        auto sidebar = std::make_unique<FakeSidebar>();
        sidebar->outlined = [&](const std::vector<OutlineHeading>& h, const std::optional<std::vector<std::uint64_t>>& starts) {
            outlines.push_back(h);
            startsSeen.push_back(starts);
        };
        return sidebar;
    }));
    const auto document = open("outline.md", "# A\n\n## B\n");
    const auto controller = shown(document);
    // The page's own outline of the text, which it sends once.
    ASSERT_TRUE(pumpUntil([&] { return !outlines.empty(); }));
    outlines.clear();
    startsSeen.clear();

    const json older = json::array({{{"level", 1}, {"text", "Old"}, {"from", 0}}});
    // The headings are deliberately out of order: the outline keeps them as sent, B before A,
    // while the starts come out sorted as 0, 5.
    const json newer = json::array({{{"level", 2}, {"text", "B"}, {"from", 5}}, {{"level", 1}, {"text", "A"}, {"from", 0}}});
    EXPECT_EQ(handle(*controller, "outline", {{"headingsJSON", older.dump()}}), json::object());
    // Sent without pumping in between, so the older outline has not been applied when the newer
    // one replaces it.
    EXPECT_EQ(handle(*controller, "outline", {{"headingsJSON", newer.dump()}}), json::object());
    ASSERT_TRUE(pumpUntil([&] { return !outlines.empty(); }));
    // Waiting for the first outline is not enough, as the older one could still follow; the extra
    // time would let it show up.
    pumpFor(100ms);
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_EQ(outlines[0], (std::vector<OutlineHeading>{{2, "B", 5}, {1, "A", 0}}));
    EXPECT_EQ(startsSeen[0], (std::vector<std::uint64_t>{0, 5}));
    EXPECT_EQ(document->pageState().outline, outlines[0]);

    // A list that follows a parse still running drops it; a malformed one changes nothing.
    handle(*controller, "outline", {{"headingsJSON", older.dump()}});
    handle(*controller, "outline", {{"headings", json::array()}});
    handle(*controller, "outline", {{"headingsJSON", "not json"}});
    pumpFor(100ms);
    // Three messages add a single outline: the first is dropped, the list applies and the
    // malformed one is ignored. The plain list comes without starts, hence the empty optional.
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_TRUE(outlines[1].empty());
    EXPECT_FALSE(startsSeen[1]);
    EXPECT_TRUE(document->pageState().outline.empty());
}

}  // namespace
}  // namespace tovra::test
