// FeatureRulesTest.cpp - each feature enables its own window actions from the window's facts:
// the rules of every feature folder, side by side over the same facts.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "aiactions/AIActionsFeature.hpp"
#include "aidocument/AIDocumentFeature.hpp"
#include "checks/ChecksFeature.hpp"
#include "clipboard/ClipboardFeature.hpp"
#include "compare/CompareFeature.hpp"
#include "editor/CommandRules.hpp"
#include "editor/ToolbarLayout.hpp"
#include "editor/tests/RuledWindow.hpp"
#include "editorcommands/EditorCommandsFeature.hpp"
#include "export/ExportFeature.hpp"
#include "find/FindFeature.hpp"
#include "images/ImageCleanupFeature.hpp"
#include "images/ImagesFeature.hpp"
#include "links/LinksFeature.hpp"
#include "statistics/StatisticsFeature.hpp"

namespace tovra {
namespace {

using Change = std::function<void(CommandFacts&)>;
using Window = test::RuledWindow;

// Every lookup in these tests goes through this one list. A feature whose rules are not listed
// here is unknown to enabled() and is not counted by EveryActionHasOneOwner. The list is built on
// the first call and then kept; its spans only point at the features' rules and own nothing.
const std::vector<std::span<const ActionRule>>& allRules() {
    static const std::vector<std::span<const ActionRule>> rules = {
        AIActionsFeature::rules(), AIDocumentFeature::rules(),     ChecksFeature::rules(),
        ClipboardFeature::rules(), CompareFeature::rules(),        EditorCommandsFeature::rules(),
        ExportFeature::rules(),    FindFeature::rules(),           ImageCleanupFeature::rules(),
        ImagesFeature::rules(),    LinksFeature::rules(),          StatisticsFeature::rules()};
    return rules;
}

// Whether the feature that owns `action` enables it; a failure when none does.
bool enabled(const char* action, const CommandFacts& facts) {
    // ruled() answers empty when a list has no rule for the action, and a held false when it has
    // one that says off. The search goes on only after an empty answer, so the first list that
    // knows the action decides.
    for (const auto rules : allRules())
        if (const auto on = WindowFeature::ruled(rules, action, facts)) return *on;
    // Without this failure a misspelled action would read as switched off and pass wherever a '0'
    // is expected. It does not end the test, so the remaining actions are still checked.
    ADD_FAILURE() << "no feature rules " << action;
    return false;
}

// One '1' or '0' per action, in order.
std::string flags(std::initializer_list<const char*> actions, const CommandFacts& facts) {
    std::string out;
    // An action without a rule still adds its '0', so the later characters keep their positions.
    for (const char* action : actions) out += enabled(action, facts) ? '1' : '0';
    return out;
}

// Counts the rules themselves, since enabled() stops at the first match and would hide a second
// owner. An action listed twice within one feature counts as two as well.
TEST(FeatureRules, EveryActionHasOneOwner) {
    std::map<std::string, int> owners;
    for (const auto rules : allRules())
        for (const auto& rule : rules) ++owners[rule.action];
    for (const auto& [action, count] : owners) EXPECT_EQ(count, 1) << action;
}

TEST(FeatureRules, TheWindowsStateTurnsItemsOff) {
    // The position here is the column in each row's string below, so adding or moving an action
    // means editing every string. In "untitled", 111101111100001, the zeros at positions 5 and 11
    // to 14 are renameHeading, cleanUpImages, showInFileManager, checkDocumentLinks and
    // createPortableCopy.
    const std::initializer_list<const char*> actions = {
        "insertImage", "downloadAllImages", "insertDate",   "showReplace",       "renameHeading",
        "showFind",    "exportPDF",         "printDocument", "showPagePreview",  "toggleStatistics",
        "cleanUpImages", "showInFileManager", "checkDocumentLinks", "createPortableCopy", "runPageLayout"};
    // The first row changes nothing and shows all fifteen on; every other row changes a single
    // fact, so its zeros come from that fact alone.
    const struct {
        const char* name;
        Change change;
        std::string enabled;
    } cases[] = {
        {"a writable note", [](CommandFacts&) {}, "111111111111111"},
        {"read-only", [](CommandFacts& f) { f.readOnly = true; }, "000001111101111"},
        {"a field of ours has the keyboard", [](CommandFacts& f) { f.fieldActive = true; }, "000101111111111"},
        {"untitled", [](CommandFacts& f) { f.hasFile = false; }, "111101111100001"},
        {"not attached", [](CommandFacts& f) { f.attached = false; }, "000000000011001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        // renameHeading also needs the page's own flag. With the flag given in every row, a '0' in
        // its column is due to the changed fact.
        w.enable({"renameHeading"});
        c.change(w.facts);
        EXPECT_EQ(flags(actions, w.facts), c.enabled);
    }
    // The image items write into the note: off without one, the toolbar's Image item with them.
    Window none;
    none.facts.hasDocument = false;
    EXPECT_EQ(flags({"insertImage", "downloadAllImages"}, none.facts), "00");
    // The heading commands wait for the page to offer a heading.
    Window w;
    EXPECT_EQ(flags({"renameHeading", "extractSection"}, w.facts), "00");
    // Only one of the two is offered, which shows that each heading command follows its own flag.
    w.enable({"extractSection"});
    EXPECT_EQ(flags({"renameHeading", "extractSection"}, w.facts), "01");
}

TEST(FeatureRules, CompareNeedsADocumentFreeOfReviews) {
    const struct {
        const char* name;
        Change change;
        bool enabled;
    } cases[] = {
        {"a writable document", [](CommandFacts&) {}, true},
        {"untitled too", [](CommandFacts& f) { f.hasFile = false; }, true},
        {"no document", [](CommandFacts& f) { f.hasDocument = false; }, false},
        {"read-only", [](CommandFacts& f) { f.readOnly = true; }, false},
        {"a conflict review", [](CommandFacts& f) { f.conflictReview = true; }, false},
    };
    for (const auto& c : cases) {
        Window w;
        c.change(w.facts);
        // Both compare actions share the row's expected value, so a rule changed for just one of
        // them fails here.
        for (const char* action : {"compareWithFile", "compareWithVersion"})
            EXPECT_EQ(enabled(action, w.facts), c.enabled) << c.name << " " << action;
    }
}

// The steps share one window and build on each other's facts, so their order matters.
TEST(FeatureRules, ReadingModeAndUseSelection) {
    Window w;
    w.facts.reading = true;
    EXPECT_TRUE(enabled("toggleReading", w.facts));
    // A locked file or an unconfirmed legacy encoding is read-only whatever reading mode says.
    w.facts.readingAllowed = false;
    // Reading is still true here; readingAllowed alone turns the item off.
    EXPECT_FALSE(enabled("toggleReading", w.facts));

    EXPECT_FALSE(enabled("useSelectionForFind", w.facts));
    w.facts.selection = true;
    EXPECT_TRUE(enabled("useSelectionForFind", w.facts));
    // A focused field's own selection decides while it has the keyboard.
    w.facts.fieldActive = true;
    // The page's selection is still set, so this shows that the field's selection replaces it and
    // is not added to it.
    EXPECT_FALSE(enabled("useSelectionForFind", w.facts));
    w.facts.fieldSelection = true;
    EXPECT_TRUE(enabled("useSelectionForFind", w.facts));
}

TEST(FeatureRules, CopyItemsFollowAFreshClicksSelection) {
    Window w;
    w.facts.selection = true;
    EXPECT_TRUE(enabled("copyAsHTML", w.facts));
    w.facts.freshClick = CommandFacts::Click{};
    // The page still has its selection, but a click that carries none overrules it.
    EXPECT_FALSE(enabled("copyAsHTML", w.facts));
    w.facts.freshClick->selection = true;
    w.facts.selection = false;
    // The reverse case: the click has a selection and the page has none, and all four copy items
    // are on.
    EXPECT_EQ(flags({"copyAsMarkdown", "copyAsHTML", "copyWithoutStyling", "copyAsPlainText"}, w.facts), "1111");
}

TEST(FeatureRules, PasteItemsNeedTextOnTheClipboardAndSomewhereToTypeIt) {
    struct Case {
        const char* label;
        bool attached, readOnly, fieldActive, fieldEditable, clipboardText;
        bool markdown, matchingStyle;
    };
    // Each row gives the five facts in the order declared, then the two expected answers. Markdown
    // goes into the page only, so a focused field turns it off. Matching style follows the
    // keyboard: over a read-only document it is still on when the focused field is editable.
    const Case cases[] = {
        {"editable page with text", true, false, false, false, true, true, true},
        {"nothing to paste", true, false, false, false, false, false, false},
        {"no document attached", false, false, false, false, true, false, false},
        {"read-only document", true, true, false, false, true, false, false},
        {"editable field of ours", true, false, true, true, true, false, true},
        {"read-only field of ours", true, false, true, false, true, false, false},
        {"field of ours over a read-only document", true, true, true, true, true, false, true},
        {"field of ours without text", true, false, true, true, false, false, false},
    };
    for (const auto& c : cases) {
        Window w;
        // All five facts are set in every row, so no result leans on the window's defaults.
        w.facts.attached = c.attached;
        w.facts.readOnly = c.readOnly;
        w.facts.fieldActive = c.fieldActive;
        w.facts.fieldEditable = c.fieldEditable;
        w.facts.clipboardText = c.clipboardText;
        EXPECT_EQ(enabled("pasteMarkdown", w.facts), c.markdown) << c.label;
        EXPECT_EQ(enabled("pasteMatchingStyle", w.facts), c.matchingStyle) << c.label;
    }
}

TEST(FeatureRules, AIItemsFollowThePageFlagsAndWhetherAIMayRun) {
    struct Case {
        const char* name;
        // Commands not named here get no enabled flag, as on a page that does not offer them.
        std::vector<const char*> flags;  // the page's enabled commands
        Change change;
        // tags 0-4, describeContextImage, reviewDocumentWithAI, translateDocumentWithAI,
        // showAIActions, the toolbar's item
        std::string enabled;
    };
    const auto none = [](CommandFacts&) {};
    // Reading "a table", 1100000011: tags 0 and 1 are on, tags 2 to 4 and the three document and
    // image items are off, and the last two ones are showAIActions and the toolbar's item.
    // tableDelete alone gives only zeros, so tag 1 needs showAIActions too. A waiting aiReplace or
    // aiInsert turns off the five tags and describeContextImage but leaves review and translation
    // to their own flags.
    const Case cases[] = {
        {"no page flags", {}, none, "0000000000"},
        {"text", {"showAIActions"}, none, "1000000011"},
        {"a table", {"showAIActions", "tableDelete"}, none, "1100000011"},
        {"a table without text actions", {"tableDelete"}, none, "0000000000"},
        {"an image", {"showAIActions", "aiDescribeImage"}, none, "1010000011"},
        {"a diagram", {"showAIActions", "aiEditDiagram"}, none, "1001000011"},
        {"a document", {"aiReviewDocument", "aiTranslateDocument"}, none, "0000111100"},
        {"everything", {"showAIActions", "tableDelete", "aiDescribeImage", "aiEditDiagram", "aiReviewDocument",
                        "aiTranslateDocument"}, none, "1111111111"},
        {"a proposal waits", {"showAIActions", "tableDelete", "aiReviewDocument", "aiTranslateDocument", "aiReplace"},
         none, "0000001111"},
        {"an insertion waits", {"showAIActions", "aiReviewDocument", "aiInsert"}, none, "0000001011"},
        {"a text field has the keyboard", {"showAIActions", "aiReviewDocument", "aiTranslateDocument"},
         [](CommandFacts& f) { f.fieldActive = true; }, "0000000001"},
        {"AI may not run", {"showAIActions", "tableDelete", "aiReviewDocument", "aiTranslateDocument"},
         [](CommandFacts& f) { f.aiAllowed = false; }, "0000000000"},
        {"not attached", {"showAIActions", "aiReviewDocument", "aiTranslateDocument"},
         [](CommandFacts& f) { f.attached = false; }, "0000000000"},
        // The page offers no text actions in a read-only note; review, metadata and image
        // descriptions write into it, translation does not.
        {"a read-only note is not reviewed", {"showAIActions", "aiReviewDocument", "aiTranslateDocument"},
         [](CommandFacts& f) { f.readOnly = true; }, "1000000101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        // Set before the row's change runs, so that "AI may not run" can take it back.
        w.facts.aiAllowed = true;
        for (const char* id : c.flags) w.commands[id]["enabled"] = true;
        c.change(w.facts);
        std::string got;
        // The string from aiAction() lives until the end of this statement, long enough for
        // enabled() to use its characters. The loop adds one character per tag, so a different
        // kAITags changes the length every row must have.
        for (int tag = 0; tag < kAITags; ++tag) got += enabled(aiAction(tag).c_str(), w.facts) ? '1' : '0';
        got += flags({"describeContextImage", "reviewDocumentWithAI", "translateDocumentWithAI"}, w.facts);
        // This answer comes from the command rules and the next from the toolbar, not from the
        // feature lists. They can differ: in the read-only row the command is off and the
        // toolbar's item on.
        got += CommandRules::command("showAIActions", w.facts).enabled ? '1' : '0';
        // An item the toolbar has no answer for counts as off.
        got += ToolbarLayout::enabled("ai", w.facts, w.facts.aiAllowed).value_or(false) ? '1' : '0';
        EXPECT_EQ(got, c.enabled);
    }
    Window w;
    // kAITags is the first number past the last tag. The list is asked directly because enabled()
    // would report a failure for an action without a rule. Only an empty answer passes; a rule
    // that said off would fail.
    EXPECT_FALSE(WindowFeature::ruled(AIActionsFeature::rules(), aiAction(kAITags), w.facts));
}

}  // namespace
}  // namespace tovra
