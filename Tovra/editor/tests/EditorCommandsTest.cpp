// EditorCommandsTest.cpp - the window commands the controller keeps, through real views: a
// chosen heading revealed in the page.
#include <gtkmm.h>

#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"

namespace tovra::test {
namespace {

class EditorCommandsTest : public EditorTest {};

TEST_F(EditorCommandsTest, JumpToHeadingMovesTheCaretThere) {
    const auto document = open("note.md", "# One\n\ntext\n\n## Two\n\nmore\n");
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    // Through the action the headings menu items carry.
    controller->window()->gtkWindow().lookup_action("jumpToHeading")->activate(Glib::Variant<guint64>::create(13));
    const auto head = [&] { return script(*controller->web(), "return tovra.view.state.selection.main.head;"); };
    EXPECT_TRUE(pumpUntil([&] { return head() == 13; })) << head();
}

}  // namespace
}  // namespace tovra::test
