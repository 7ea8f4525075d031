// EditorAttachTest.cpp - what the page is sent when a document is attached, what the window does
// with the answer (refused, outdated, late), and when the attached view is shown.
#include <gtkmm.h>

#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "testing/FakeWindowEvents.hpp"
#include "web/BridgeHandler.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

class EditorAttachTest : public EditorTest {};

TEST_F(EditorAttachTest, TheAttachmentCarriesTheDocumentItsSettingsAndItsPlace) {
    struct Case {
        const char* name;
        bool untitled;
        std::string baseDir, stem;
    };
    // An untitled document has neither folder nor file name, and the page gets empty strings for
    // both rather than missing fields.
    const Case cases[] = {
        {"a file", false, (files / "notes").string(), "plan"},
        {"an untitled document", true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The marks are counted at the end of each pass, so those of the previous pass must go
        // first.
        marks.clear();
        // The spare is hooked before the window exists, so that it records the very first attach
        // message. The check on web() below makes sure the window took this view and not another.
        const auto view = hookedSpare();
        const auto document = c.untitled ? untitled() : open("notes/plan.md", "# Plan\n\nSteps.\n");
        // Selection and scroll position are set before there is a window, so the page can learn
        // them only from the attachment. The pair {2, 6} must arrive as anchor 2 and head 6.
        document->pageState().selection = {2, 6};
        document->pageState().scrollTop = 40;
        const auto controller = shown(document);
        ASSERT_EQ(controller->web(), view);

        const auto sent = heard(*view, "attach");
        ASSERT_EQ(sent.size(), 1u);
        const auto& payload = sent[0];
        EXPECT_EQ(payload["revision"], document->mirror()->revision());
        EXPECT_EQ(payload["text"], document->mirror()->text());
        EXPECT_EQ(payload["selection"], (json{{"anchor", 2}, {"head", 6}}));
        EXPECT_EQ(payload["scrollTop"], 40);
        EXPECT_EQ(payload["mode"], "live");
        EXPECT_EQ(payload["readOnly"], false);
        for (const char* group : {"appearance", "editor", "markdown", "math", "export", "images", "ai"})
            EXPECT_TRUE(payload["settings"][group].is_object()) << group;
        EXPECT_EQ(payload["userThemes"], json::object());
        EXPECT_EQ(payload["baseDir"], c.baseDir);
        EXPECT_EQ(payload["name"], c.stem);
        EXPECT_EQ(payload["home"], g_get_home_dir());
        EXPECT_TRUE(payload["strings"].is_object());
        EXPECT_EQ(payload["language"], "en");
        // Comparing the page's own text shows that the attachment was applied, not merely sent.
        EXPECT_EQ(pageText(*view), document->mirror()->text());
        EXPECT_EQ(std::count(marks.begin(), marks.end(), "editable"), 1);
    }
}

TEST_F(EditorAttachTest, TheAttachmentTellsWhetherAIActionsMayRunAndNothingMore) {
    std::filesystem::create_directories(files / "Private");
    // The link points to Private, so excluding the link must also cover a note opened by its real
    // path, Private/a.md.
    std::filesystem::create_symlink(files / "Private", files / "link");
    struct Case {
        const char* name;
        bool enabled;
        std::vector<std::string> excluded;
        const char* note;  // none: untitled
        bool actions;
    };
    // An untitled document lies in no folder, so exclusions can't apply to it and only the AI
    // switch decides. With AI off the answer is false even when the list of folders is empty.
    const Case cases[] = {
        {"untitled", true, {(files / "Private").string()}, nullptr, true},
        {"a note outside the excluded folder", true, {(files / "Private").string()}, "open.md", true},
        {"a note in a folder excluded through a link", true, {(files / "link").string()}, "Private/a.md", false},
        {"a note in a folder excluded in other letter case", true, {(files / "PRIVATE").string()}, "Private/b.md", false},
        {"AI off", false, {}, "open.md", false},
        {"AI off, untitled", false, {}, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->set("aiEnabled", c.enabled);
        defaults->set("aiExcludedFolders", c.excluded);
        const auto view = hookedSpare();
        const auto document = c.note ? open(c.note, "Text.\n") : untitled();
        const auto controller = shown(document);
        ASSERT_EQ(controller->web(), view);
        const auto sent = heard(*view, "attach");
        ASSERT_EQ(sent.size(), 1u);
        // The page learns only the answer, never the excluded folders.
        EXPECT_EQ(sent[0]["settings"]["ai"], (json{{"actions", c.actions}}));
    }
}

TEST_F(EditorAttachTest, ThePageZoomIsTheUserDefaultWithinItsLimits) {
    // 1.25 lies within the limits and passes unchanged, while 7 and 0.1 are brought to the nearest
    // limit.
    const std::pair<double, double> cases[] = {{1.25, 1.25}, {7, kMaxPageZoom}, {0.1, kMinPageZoom}};
    for (const auto& [stored, zoom] : cases) {
        SCOPED_TRACE(stored);
        defaults->set("pageZoom", stored);
        const auto controller = shown(untitled());
        EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(controller->web()->webView()), zoom);
    }
}

TEST_F(EditorAttachTest, APageIsEditableUnlessTheDocumentIsReadOnly) {
    for (const bool reading : {false, true}) {
        SCOPED_TRACE(reading ? "reading" : "writable");
        const auto view = hookedSpare();
        const auto document = open("note.md", "Text.\n");
        // The flag is set before the window is made, so the attachment itself must carry it; the
        // change further down tests the separate message.
        document->setReading(reading);
        const auto controller = shown(document);
        EXPECT_EQ(heard(*view, "attach")[0]["readOnly"], reading);
        std::vector<EditorController*> listed;
        // The events object is declared after the list, so it is destroyed first and its handler
        // never outlives the list it fills.
        FakeWindowEvents events{services->offers};
        events.onWindowsItem = [&](const std::shared_ptr<EditorController>& editor) { listed.push_back(editor.get()); };
        // A change of the document's state reaches the attached page and the Window menu's entry.
        document->setReading(!reading);
        document->syncReadOnly();
        // The message reaches the page asynchronously, so the test waits for it; the value
        // expected is the opposite of the one in the attachment.
        ASSERT_TRUE(pumpUntil([&] { return heard(*view, "doc.readOnly").size() == 1; }));
        EXPECT_EQ(heard(*view, "doc.readOnly")[0], (json{{"readOnly", !reading}}));
        EXPECT_NE(std::find(listed.begin(), listed.end(), controller.get()), listed.end());
    }
}

TEST_F(EditorAttachTest, ARefusedLiveAttachmentIsTriedInSourceModeAndASecondRefusalShowsTheView) {
    {
        SCOPED_TRACE("refused live, taken in source mode");
        // Only live mode is refused, so the second attempt, in source mode, can succeed.
        const auto view = hookedSpare("control.refuse = 'live'; return true;");
        const auto document = open("a.md", "# A\n");
        const auto controller = shown(document);
        const auto sent = heard(*view, "attach");
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0]["mode"], "live");
        EXPECT_EQ(sent[1]["mode"], "source");
        EXPECT_EQ(document->pageState().mode, "source");
        // The refused attempt counts as a generation too, which makes two for a single successful
        // attachment.
        EXPECT_EQ(controller->generation(), 2);
        EXPECT_TRUE(pumpUntil([&] { return controller->webShown(); }));
    }
    {
        SCOPED_TRACE("refused in both modes");
        const auto view = hookedSpare("control.refuse = 'all'; return true;");
        const auto document = open("b.md", "# B\n");
        // The window is set up step by step because this one never becomes attached; what can be
        // waited for is the view being shown.
        const auto controller = EditorController::create(services, document);
        document->addWindowController(controller);
        controller->present();
        ASSERT_TRUE(pumpUntil([&] { return controller->webShown(); })) << "the view is shown as it is";
        // An attempt that must not happen can't be waited for, so the loop runs a little longer to
        // give a third one time to appear.
        pumpFor(200ms);
        EXPECT_FALSE(controller->attached());
        EXPECT_EQ(heard(*view, "attach").size(), 2u) << "no third attempt";
        EXPECT_EQ(document->pageState().mode, "source");
    }
}

TEST_F(EditorAttachTest, OfTwoAttachmentsOnlyTheLatersAnswerCounts) {
    // With hold set, the page keeps its answers back in control.held, and the test decides in
    // which order they are given.
    const auto view = hookedSpare("control.hold = true; return true;");
    const auto document = open("c.md", "# C\n");
    const auto controller = EditorController::create(services, document);
    document->addWindowController(controller);
    controller->present();
    ASSERT_TRUE(pumpUntil([&] { return script(*view, "return control.held.length;") == 1; }));
    // The second attachment starts while the first is still unanswered, so from here on only the
    // answer to the second may count.
    controller->attach();
    ASSERT_TRUE(pumpUntil([&] { return script(*view, "return control.held.length;") == 2; }));
    int editable = 0;
    controller->whenEditable([&] { ++editable; });

    // The later one succeeds first; the earlier one, refused, comes last and is dropped: were it
    // heard, the window would switch to source mode and attach a third time.
    script(*view, "control.held.pop()(false); return true;");
    ASSERT_TRUE(pumpUntil([&] { return controller->attached(); }));
    releaseAttach(*view, true);
    pumpFor(300ms);
    EXPECT_TRUE(controller->attached());
    EXPECT_EQ(controller->generation(), 2);
    EXPECT_EQ(heard(*view, "attach").size(), 2u);
    EXPECT_EQ(document->pageState().mode, "live");
    // The callback was registered with two attachments open and must still run just once.
    EXPECT_EQ(editable, 1);
}

TEST_F(EditorAttachTest, AnOutdatedRevealChangesNothingAndItsWaitersWaitForTheNewerOne) {
    const auto view = hookedSpare(kHeldFrames);
    const auto document = open("d.md", "# D\n");
    const auto controller = shown(document);
    int shownCount = 0;
    // The callback is registered while the first attachment waits to be revealed. It must be
    // carried over to the second one, neither lost nor called twice.
    controller->whenShown([&] { ++shownCount; });
    EXPECT_FALSE(controller->webShown()) << "no frame has passed yet";

    // A second attachment is under way when the first one's frames pass.
    script(*view, "control.hold = true; return true;");
    controller->attach();
    ASSERT_TRUE(pumpUntil([&] { return script(*view, "return control.held.length;") == 1; }));
    // These frames belong to the first attachment's reveal, which the second has overtaken. Moving
    // the clock past the fallback then checks that the timer can't uncover the view in its place.
    runFrames(*view);
    scheduler.advance(services->limits.revealFallback);
    pumpFor(100ms);
    EXPECT_FALSE(controller->webShown());
    EXPECT_EQ(shownCount, 0);

    releaseAttach(*view, false);
    ASSERT_TRUE(pumpUntil([&] { return controller->attached(); }));
    // The new attachment needs frames of its own; those that passed before it was answered don't
    // count.
    runFrames(*view);
    ASSERT_TRUE(pumpUntil([&] { return controller->webShown(); }));
    EXPECT_EQ(shownCount, 1);
}

TEST_F(EditorAttachTest, AViewWithoutFramesIsShownSoonAfterItsWindowIs) {
    const auto view = hookedSpare(kHeldFrames);
    const auto document = open("e.md", "# E\n");
    const auto controller = EditorController::create(services, document);
    document->addWindowController(controller);
    ASSERT_TRUE(pumpUntil([&] { return controller->attached(); })) << "attached while not on screen";

    // Not mapped: no frames and no fallback, however long it waits.
    scheduler.advance(1s);
    pumpFor(100ms);
    EXPECT_FALSE(controller->webShown());

    controller->present();
    // The fallback is counted from the moment the view is mapped. Moving the manual clock before
    // that would not bring the fallback nearer, so the test waits for the mapping first.
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(view->widget()); }));
    scheduler.advance(services->limits.revealFallback - 1ms);
    EXPECT_FALSE(controller->webShown());
    // The last millisecond completes the wait. The view must be uncovered within this call, as the
    // loop isn't run before the check and no frames were released.
    scheduler.advance(1ms);
    EXPECT_TRUE(controller->webShown()) << "shown without a single frame";
}

TEST_F(EditorAttachTest, AViewInstalledBeforeItsPageIsReadyAttachesWhenItIs) {
    const auto document = open("f.md", "# F\n");
    const auto controller = EditorController::create(services, document);
    document->addWindowController(controller);
    // This copy of the pointer keeps the replaced view alive, so that its page can still become
    // ready after the second view has taken over.
    const auto first = controller->web();
    ASSERT_FALSE(first->ready()) << "a new view, not the pool's ready one";
    // Another view takes its place before the first one's page is ready.
    auto second = pool->make();
    controller->install(second);
    ASSERT_TRUE(pumpUntil([&] { return controller->attached(); }));
    // The first page has to become ready for the test to mean anything: only then could its
    // readiness wrongly start another attachment.
    ASSERT_TRUE(pumpUntil([&] { return first->ready(); }));
    pumpFor(200ms);
    EXPECT_EQ(controller->generation(), 1) << "the replaced view's readiness attached nothing";
    EXPECT_EQ(pageText(*second), "# F\n");
    EXPECT_EQ(first->controller(), nullptr);
}

TEST_F(EditorAttachTest, APageMadeForItsDocumentAttachesAsItLoadsUnlessTheTextMovedMeanwhile) {
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "the text changed while the page loaded" : "the page served with the text");
        marks.clear();
        const auto document = untitled();
        document->takeImportedText("# Served\n");
        std::shared_ptr<EditorController> controller;
        std::vector<bool> readyAtStart;
        // This hook replaces the one in services, so it must add to marks itself for the count of
        // "editable" below. It reads controller, which is null until create has returned.
        services->traceMark = [&](std::string_view label) {
            marks.emplace_back(label);
            if (label == "attach start") readyAtStart.push_back(controller->web()->ready());
            // The change is posted to the queue so that it comes after the attach step that is
            // reporting, not in the middle of it. The size check limits it to the first
            // attachment; otherwise the second would be overtaken as well.
            if (moved && label == "attach sent" && readyAtStart.size() == 1)
                queue.post([&] { document->takeImportedText("# Moved on\n"); });
        };
        // No spare: the window's view is made now, and its page is served knowing the document.
        controller = EditorController::create(services, document);
        document->addWindowController(controller);
        controller->present();
        ASSERT_TRUE(pumpUntil([&] { return controller->attached(); }));
        EXPECT_EQ(pageText(*controller->web()), document->mirror()->text());
        // The first attachment went out with the page, before it was ready; one that no longer
        // fits is followed by a request once the page is ready.
        const std::vector<bool> expected = moved ? std::vector<bool>{false, true} : std::vector<bool>{false};
        // A value of false means that the attachment began before its page was ready. When the
        // text has moved, a second one follows with true, and the generation rises to 2.
        EXPECT_EQ(readyAtStart, expected);
        // An attachment that the text has overtaken must not count as editable, so there is one
        // mark in both cases.
        EXPECT_EQ(std::count(marks.begin(), marks.end(), "editable"), 1);
        EXPECT_EQ(controller->generation(), moved ? 2 : 1);
        EXPECT_TRUE(pumpUntil([&] { return controller->webShown(); }));
    }
    // The hook refers to variables local to the loop, so it must not stay installed after them.
    services->traceMark = nullptr;
}

// A page served with its note's first screen uncovers the pane as it goes out, long before the
// editor attaches; what waits for the window to be shown waits for the editor all the same.
TEST_F(EditorAttachTest, AServedFirstScreenUncoversThePaneBeforeTheEditorAttaches) {
    const auto document = untitled();
    document->takeImportedText("# Served\n\nPlain lines only.\n");
    std::shared_ptr<EditorController> controller;
    std::vector<std::string> seen;
    services->traceMark = [&](std::string_view label) {
        // Each entry joins the mark with the state of the view at that moment, so one comparison
        // checks both the order and whether the pane was already uncovered.
        if (label == "first screen uncovered" || label == "editable")
            seen.push_back(std::string(label) + (controller->webShown() ? ", shown" : ", covered"));
    };
    controller = EditorController::create(services, document);
    document->addWindowController(controller);
    std::vector<bool> attachedWhenShown;
    // Registered before the window is presented, this callback is already waiting when the first
    // screen uncovers the pane, and it must go on waiting until the editor is attached. The vector
    // also shows that it runs only once.
    controller->whenShown([&] { attachedWhenShown.push_back(controller->attached()); });
    controller->present();
    ASSERT_TRUE(pumpUntil([&] { return controller->attached() && !attachedWhenShown.empty(); }));
    services->traceMark = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"first screen uncovered, shown", "editable, shown"}));
    EXPECT_EQ(attachedWhenShown, std::vector<bool>{true});
    EXPECT_EQ(pageText(*controller->web()), document->mirror()->text());
}

TEST_F(EditorAttachTest, AFlushIsAnsweredWithThePagesRevision) {
    const auto document = open("g.md", "# G\n");
    const auto controller = shown(document);
    std::optional<FlushAnswer> answer;
    controller->flush("save", [&](FlushAnswer a) { answer = std::move(a); });
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->error);
    // Nothing was edited since the attachment, so the page's revision and the mirror's must agree.
    EXPECT_EQ(answer->revision, document->mirror()->revision());

    // Without a document there is no request, and the answer still comes later.
    std::optional<FlushAnswer> gone;
    // No variable of the test keeps the untitled document after create returns.
    const auto orphan = EditorController::create(services, untitled());
    orphan->flush("save", [&](FlushAnswer a) { gone = std::move(a); });
    // The answer must not come from inside flush, even when there is nothing to ask the page. Code
    // after the call can therefore rely on running before the callback.
    EXPECT_FALSE(gone.has_value());
    ASSERT_TRUE(pumpUntil([&] { return gone.has_value(); }));
    EXPECT_TRUE(gone->error);
}

}  // namespace
}  // namespace tovra::test
