// SpellingViewTest.cpp - spelling against real pages, per window, and the word classes the page
// asks for.
#include <gtkmm.h>

#include "editor/tests/EditorTestSupport.hpp"
#include "settings/Keys.hpp"
#include "spelling/SpellingDialog.hpp"
#include "spelling/SpellingFeature.hpp"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

class EditorViewExtrasTest : public FeatureTest<makeSpelling> {
protected:
    SpellingFeature* spelling(EditorController& controller) {
        auto* found = feature<SpellingFeature>(controller);
        EXPECT_TRUE(found);
        return found;
    }

};

TEST_F(EditorViewExtrasTest, SpellingSelectsTheNextMisspellingPerWindow) {
    const std::vector<std::shared_ptr<MarkdownDocument>> documents = {
        open("one.md", "Teh cat sat.\n"), open("two.md", "Teh dog ran.\n"), open("right.md", "All words here.\n")};
    const auto one = shown(documents[0]);
    const auto two = shown(documents[1]);
    const auto right = shown(documents[2]);

    // The caret at the end: the search wraps round to the word at 0-3.
    select(*one, 13, 13);
    spelling(*one)->checkSpelling();
    EXPECT_TRUE(pumpUntil([&] { return pageSelection(*one) == json::array({0, 3}); })) << pageSelection(*one);

    // Nothing misspelled: the selection stays.
    select(*right, 4, 4);
    spelling(*right)->showGuessPanel();
    ASSERT_TRUE(spelling(*right)->spellingDialog());
    EXPECT_TRUE(spelling(*right)->spellingDialog()->visible());
    pumpFor(300ms);
    EXPECT_EQ(pageSelection(*right), json::array({4, 4}));
    EXPECT_EQ(spelling(*right)->spellingDialog()->word(), "");
    spelling(*right)->showGuessPanel();
    EXPECT_FALSE(spelling(*right)->spellingDialog()->visible()) << "a second time hides it";

    // Ignored in one window only.
    spelling(*one)->ignoreSpelling("Teh");
    select(*one, 13, 13);
    spelling(*one)->checkSpelling();
    pumpFor(300ms);
    EXPECT_EQ(pageSelection(*one), json::array({13, 13}));
    select(*two, 13, 13);
    spelling(*two)->showGuessPanel();
    EXPECT_TRUE(pumpUntil([&] { return pageSelection(*two) == json::array({0, 3}); }));
    EXPECT_EQ(spelling(*two)->spellingDialog()->word(), "Teh");
    const auto suggestions = spelling(*two)->spellingDialog()->suggestions();
    EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "The"), suggestions.end());
}

TEST_F(EditorViewExtrasTest, SwitchingSpellingOnMarksTheMisspellingsAlreadyInTheNote) {
    defaults->set(std::string(keys::spellCheck.name), false);
    const auto document = open("note.md", "Teh cat `teh` sat on\n\nteh mat 😀 wrld.\n");
    const auto controller = shown(document);
    const auto marked = [&] {
        return script(*controller->web(), "return [...document.querySelectorAll('.cm-misspelled')].map((m) => m.textContent);");
    };
    spelling(*controller)->ignoreSpelling("wrld");
    pumpFor(100ms);
    EXPECT_EQ(marked(), json::array()) << "nothing is checked while spelling is off";

    defaults->set(std::string(keys::spellCheck.name), true);
    json got;
    // The code span stays unchecked, the ignored word stays right, and the offsets count past the emoji.
    EXPECT_TRUE(pumpUntil([&] { return (got = marked()) == json{"Teh", "teh"}; })) << got;
    EXPECT_EQ(script(*controller->web(), "return [...document.querySelectorAll('.cm-misspelled')]"
                                         ".map((m) => getComputedStyle(m).textDecorationLine);"),
              (json{"underline", "underline"}))
        << "drawn underlined, not only marked";

    // A letter typed onto a word hands it to the web view's own checker; the rest stay.
    script(*controller->web(), "tovra.view.dispatch({changes: {from: 3, insert: 'x'}}); return true;");
    EXPECT_EQ(marked(), json{"teh"});

    // As the settings push tells every page.
    defaults->set(std::string(keys::spellCheck.name), false);
    script(*controller->web(), "await tovra.handlers['settings.apply']({settings: {editor: {spellCheckWhileTyping: false}}}, {});"
                               "return true;");
    EXPECT_TRUE(pumpUntil([&] { return marked() == json::array(); })) << "switched off, the marks go";
}

TEST_F(EditorViewExtrasTest, WordClassesAnswerInUtf16Offsets) {
    const auto document = untitled();
    const auto controller = shown(document);
    EXPECT_EQ(ask(*controller, "text.tags", {{"texts", json::array()}}), json({{"tags", json::array()}}));
    EXPECT_EQ(ask(*controller, "text.tags", {{"texts", {"😀 the cat", "", "the . !"}}}),
              json({{"tags", {{{7, 10, "noun"}}, json::array(), json::array()}}}));
}

}  // namespace
}  // namespace tovra::test
