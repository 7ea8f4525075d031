// FindTest.cpp - the find bar against a real page: searching, stepping with real keys,
// replacing, nothing replaced in a read-only document, and the window held while the bar's
// height changes.
#include <gtkmm.h>

#include <functional>

#include "editor/EditorPane.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "find/FindBar.hpp"
#include "find/FindFeature.hpp"
#include "testing/XTestInput.hpp"

namespace tovra::test {
namespace {

class EditorCommandsTest : public FeatureTest<makeFind> {
protected:
    int pageMatches(EditorController& controller) {
        return script(*controller.web(), "return document.querySelectorAll('.cm-find-match').length;").get<int>();
    }
};

TEST_F(EditorCommandsTest, FindBarSearchesStepsAndReplacesInThePage) {
    const auto document = open("note.md", "alpha beta alpha gamma alpha\n");
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    auto* find = feature<FindFeature>(*controller);
    ASSERT_TRUE(find);
    find->showFind();
    auto* bar = find->findBar();
    ASSERT_TRUE(bar && bar->shown());
    EXPECT_FALSE(bar->showsReplace());

    bar->setSearch("alpha");
    ASSERT_TRUE(pumpUntil([&] { return pageMatches(*controller) == 3; })) << pageMatches(*controller);
    ASSERT_TRUE(pumpUntil([&] { return bar->statusText().find('3') != std::string::npos; })) << bar->statusText();
    EXPECT_TRUE(bar->canNavigate());

    if (onXServer()) {
        // Real keys in the search field: Return steps on, Shift-Return back, Escape closes.
        auto& field = bar->searchField();
        ASSERT_TRUE(movePointerTo(field.gobj(), {5, 5}));
        const std::string before = bar->statusText();
        pressChord({XK_Return});
        ASSERT_TRUE(pumpUntil([&] { return bar->statusText() != before; })) << before;
        const std::string stepped = bar->statusText();
        EXPECT_EQ(bar->recents(), std::vector<std::string>{"alpha"});
        pressChord({XK_Shift_L, XK_Return});
        EXPECT_TRUE(pumpUntil([&] { return bar->statusText() != stepped; })) << stepped;
        pressChord({XK_Escape});
        EXPECT_TRUE(pumpUntil([&] { return !bar->shown(); }));
        EXPECT_TRUE(pumpUntil([&] { return pageMatches(*controller) == 0; })) << "highlights stayed";
    }

    // Find and Replace: All changes the document, and nothing once it is read-only.
    find->showReplace();
    EXPECT_TRUE(bar->showsReplace());
    bar->setReplace("omega");
    ASSERT_TRUE(pumpUntil([&] { return bar->canReplace(); }));
    bar->replace("all");
    EXPECT_TRUE(pumpUntil([&] { return document->mirror()->text() == "omega beta omega gamma omega\n"; }))
        << document->mirror()->text();
    bar->setSearch("beta");
    ASSERT_TRUE(pumpUntil([&] { return pageMatches(*controller) == 1; }));
    // Reading mode as its menu command turns it; that command is another feature's.
    const auto toggleReading = [&] {
        document->setReading(!document->reading());
        document->syncReadOnly();
    };
    toggleReading();
    bar->sendQuery();
    EXPECT_TRUE(pumpUntil([&] { return !bar->canReplace(); }));
    bar->replace("all");
    pumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(document->mirror()->text(), "omega beta omega gamma omega\n");
    toggleReading();

    // A close and Find again show the search row only.
    bar->close();
    find->showFind();
    EXPECT_FALSE(bar->showsReplace());
}

// The bar's rows change the page's height: the window shows the page as it was until the page
// has drawn at the new height. Find on a bar already open changes no height and lets go at the
// window's next frame.
TEST_F(EditorCommandsTest, TheBarOpensAndClosesBehindAHold) {
    const auto controller = heldFramesWindow();
    const auto& view = controller->web();
    auto* find = feature<FindFeature>(*controller);
    ASSERT_TRUE(find && find->findBar());
    const auto& updates = *services->displayUpdates;

    struct Step {
        const char* name;
        std::function<void()> run;
        bool resized;
    };
    const Step steps[] = {
        {"Find", [&] { find->showFind(); }, true},
        {"Find on the open bar", [&] { find->showFind(); }, false},
        {"Find and Replace", [&] { find->showReplace(); }, true},
        {"Done", [&] { find->findBar()->close(); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto before = controller->editorPane()->webSize();
        step.run();
        EXPECT_EQ(updates.open(), 1u) << "the change holds the window";

        // The window's next frame is laid out with the change.
        EXPECT_TRUE(windowPainted(*view));
        EXPECT_EQ(controller->editorPane()->webSize() != before, step.resized);
        if (step.resized) {
            EXPECT_EQ(updates.open(), 1u) << "held until the page has drawn at its new height";
            EXPECT_TRUE(releasedAfterPageFrames(*view)) << "released once the page has drawn two frames";
        } else {
            EXPECT_EQ(updates.open(), 0u) << "released without waiting for the page";
        }
    }
}

}  // namespace
}  // namespace tovra::test
