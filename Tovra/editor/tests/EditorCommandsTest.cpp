// EditorCommandsTest.cpp - the window commands through real views: the date typed in at the
// caret (also when the page asks for it), nothing in reading mode with the action disabled,
// and a chosen heading revealed in the page.
#include <gtkmm.h>

#include <ctime>

#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"

namespace tovra::test {
namespace {

class EditorCommandsTest : public EditorTest {
protected:
    static std::string year() {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return std::to_string(1900 + local.tm_year);
    }
    bool actionEnabled(EditorController& controller, const char* name) {
        const auto action = controller.window()->gtkWindow().lookup_action(name);
        return action && action->get_enabled();
    }
};

TEST_F(EditorCommandsTest, InsertDateTypesAtTheCaretUnlessReadOnly) {
    const auto document = open("note.md", "Start\n");
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    script(*controller->web(), "tovra.view.dispatch({selection: {anchor: 5}}); return true;");

    controller->insertDate();
    ASSERT_TRUE(pumpUntil([&] { return pageText(*controller->web()).find(year()) != std::string::npos; }))
        << pageText(*controller->web());
    const std::string once = pageText(*controller->web());
    EXPECT_EQ(once.rfind("Start", 0), 0u) << once;
    EXPECT_TRUE(pumpUntil([&] { return document->mirror()->text() == once; })) << "the mirror never took the date";

    // The page's own request takes the same path.
    ask(*controller, "insert.native", {{"item", "insertDate"}});
    ASSERT_TRUE(pumpUntil([&] { return pageText(*controller->web()).size() > once.size(); }));
    const std::string twice = pageText(*controller->web());

    controller->validateActions();
    EXPECT_TRUE(actionEnabled(*controller, "insertDate"));
    controller->toggleReading();
    ASSERT_TRUE(document->readOnly());
    controller->validateActions();
    EXPECT_FALSE(actionEnabled(*controller, "insertDate"));
    controller->insertDate();
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(pageText(*controller->web()), twice);
    controller->toggleReading();
    EXPECT_FALSE(document->readOnly());
}

TEST_F(EditorCommandsTest, JumpToHeadingMovesTheCaretThere) {
    const auto document = open("note.md", "# One\n\ntext\n\n## Two\n\nmore\n");
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    // Through the action the headings menu items carry.
    controller->window()->gtkWindow().lookup_action("jumpToHeading")->activate(Glib::Variant<guint64>::create(13));
    const auto head = [&] { return script(*controller->web(), "return tovra.view.state.selection.main.head;"); };
    EXPECT_TRUE(pumpUntil([&] { return head() == 13; }, std::chrono::seconds(5))) << head();
}

}  // namespace
}  // namespace tovra::test
