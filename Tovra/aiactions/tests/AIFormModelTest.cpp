// AIFormModelTest.cpp - the AI form without widgets: which actions each selection lists, how
// typed text matches, what Return runs, the asked parameter, the remembered instructions, the
// context shown and the note.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "aiactions/AIFormModel.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "testing/SettingsHarness.hpp"
#include "testing/TestEnv.hpp"

namespace tovra::test {
namespace {

using Kind = AIFormModel::Row::Kind;
using Flags = AIFormModel::Flags;

AIActionItem item(std::string name, std::string change, std::string context = "nearby", std::string place = "replace") {
    AIActionItem a;
    a.name = std::move(name);
    a.prompt = "Do " + a.name + ".";
    a.change = std::move(change);
    a.context = std::move(context);
    a.place = std::move(place);
    return a;
}

// The order matters to the tests. "Shorten More" stands before "Shorten", so a form that took the
// first match would run the wrong one, and actions()[3] must stay Translate. The table, image and
// diagram actions come last, so a form that lists them first has visibly moved them.
std::vector<AIActionItem> actions() {
    auto translate = item("Translate\u2026", "translate");
    translate.param = "language";
    // The placeholder stands twice, so filling in only the first one would fail the test.
    translate.prompt = "Into {{language}}; only {{language}}.";
    translate.options = {"English", "German"};
    // The only item with a model of its own; runs of the others are expected to carry std::nullopt
    // there.
    translate.model = "big";
    return {item("Proofread", "rewrite"),
            item("Shorten More", "shorten"),
            item("Shorten", "shorten"),
            translate,
            item("Add Tags and Description", "meta", "document"),
            item("Key Points", "insert", "nearby", "below"),
            item("Outline", "structure"),
            item("Add Column\u2026", "column"),
            item("Sort Table\u2026", "sort"),
            item("Describe Image", "alt"),
            item("Fix Diagram", "mermaid")};
}

/// The rows as "a:Name", "i:text", "r:text", "v:value".
std::vector<std::string> shown(const AIFormModel& form) {
    std::vector<std::string> out;
    for (const auto& row : form.rows()) {
        // Any kind besides the first three prints as "v:", so a new kind would pass for a value
        // until it gets a letter here.
        const char* letter = row.kind == Kind::action ? "a:" : row.kind == Kind::instruction ? "i:" : row.kind == Kind::recent ? "r:" : "v:";
        out.push_back(letter + row.text);
    }
    return out;
}

// The forms of one test share the same defaults, so what one form stores, the next one built
// reads. LANGUAGE is held at English because typed text is matched against translated titles.
class AIForm : public ::testing::Test {
protected:
    SettingsHarness h;
    EnvGuard language_{"LANGUAGE", "en"};
    // Passes no asked action, so the form starts in its ordinary list. Tests that start by asking
    // for a parameter call the constructor themselves.
    AIFormModel form(Flags flags = {}, std::string text = {}) { return AIFormModel(flags, actions(), h.defaults, std::nullopt, text); }
    std::vector<std::string> recent() { return h.defaults.get(keys::aiRecent); }
};

TEST_F(AIForm, EachSelectionListsTheActionsThatFitItTableAndImageActionsFirst) {
    struct Case {
        const char* what;
        Flags flags;
        std::vector<std::string> want;
    };
    // The seven actions that need no table, image or diagram, in stored order.
    const std::vector<std::string> plain{"a:Proofread", "a:Shorten More", "a:Shorten", "a:Translate\u2026",
                                         "a:Add Tags and Description", "a:Key Points", "a:Outline"};
    // Takes its argument by value, so each case gets its own list: the special rows, then all the
    // plain ones.
    auto after = [&](std::vector<std::string> first) {
        first.insert(first.end(), plain.begin(), plain.end());
        return first;
    };
    // Flags combine by rank, not by adding up: metaOnly cuts the list to the meta action even when
    // a table or diagram flag is set too. Inserting and revising list no actions at all.
    const Case cases[] = {
        {"plain text", {}, plain},
        {"in a table", {.inTable = true}, after({"a:Add Column\u2026", "a:Sort Table\u2026"})},
        {"an image", {.inImage = true}, after({"a:Describe Image"})},
        {"a table and an image", {.inTable = true, .inImage = true},
         after({"a:Add Column\u2026", "a:Sort Table\u2026", "a:Describe Image"})},
        {"in a diagram", {.inDiagram = true}, {"a:Add Tags and Description", "a:Fix Diagram"}},
        {"kept code", {.keep = true}, {"a:Add Tags and Description", "a:Key Points", "a:Outline"}},
        {"meta only, even in a table", {.inTable = true, .metaOnly = true}, {"a:Add Tags and Description"}},
        {"meta only in a diagram", {.inDiagram = true, .metaOnly = true}, {"a:Add Tags and Description"}},
        {"inserting", {.insert = true}, {}},
        {"revising", {.revise = true}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto f = form(c.flags);
        EXPECT_EQ(shown(f), c.want);
        // The first row starts out selected. With no rows there is no selection, rather than an
        // index 0 that points at nothing.
        EXPECT_EQ(f.selected(), c.want.empty() ? std::nullopt : std::optional<std::size_t>(0));
    }
}

TEST_F(AIForm, NamesMatchByTheirBeginningRecentsAnywhereAndTheInstructionRowOnlyWhenNothingElseDoes) {
    h.defaults.set(keys::aiRecent, std::vector<std::string>{"Translate it well", "Be terse", "Say it more softly"});
    struct Case {
        const char* typed;
        std::vector<std::string> want;
        std::size_t selected;
    };
    // Spaces around the text and the case of letters don't matter when actions are matched.
    // "SHORTEN" lists two rows but selects index 1, because a full name beats an earlier longer
    // one. The instruction row goes away only for an exact recent: "Be terse" hides it, while "be
    // terse" and "rse" keep it above the recent they match.
    const Case cases[] = {
        // "Outline" and "Sort…" hold "t" but don't begin with it; a recent holds it anywhere.
        {"  tr ", {"a:Translate\u2026", "r:Translate it well"}, 0},
        {"SHORTEN", {"a:Shorten More", "a:Shorten"}, 1},
        {"shorten m", {"a:Shorten More"}, 0},
        {"rse", {"i:rse", "r:Be terse"}, 0},
        {"Be terse", {"r:Be terse"}, 0},
        {"be terse", {"i:be terse", "r:Be terse"}, 0},
        {"Write a haiku", {"i:Write a haiku"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new form for each case, so no selection is carried over from the text before.
        auto f = form();
        f.setText(c.typed);
        EXPECT_EQ(shown(f), c.want);
        EXPECT_EQ(f.selected(), c.selected);
    }
    // Every recent shows under an empty field, after the actions.
    EXPECT_EQ(shown(form()).back(), "r:Say it more softly");
}

TEST_F(AIForm, TitlesMatchInTheInterfaceLanguage) {
    std::setlocale(LC_ALL, "C.UTF-8");  // gettext ignores LANGUAGE under the plain C locale
    Localization::init(TOVRA_TEST_LOCALE_DIR);
    {
        // Lives only to the end of this block, so the German setting can't reach the code after
        // it.
        EnvGuard german("LANGUAGE", "de");
        std::setlocale(LC_ALL, "C.UTF-8");
        auto f = form();
        // Matching uses the translated title, here "Korrekturlesen". The row's text stays the
        // stored English name, which is why the expected row is still "a:Proofread".
        f.setText("korr");
        EXPECT_EQ(shown(f), std::vector<std::string>{"a:Proofread"});
        EXPECT_EQ(f.title(f.rows()[0]), "Korrekturlesen");
        f.setText("Korrekturlesen");
        EXPECT_EQ(f.selected(), 0u);
        EXPECT_EQ(f.contextItems()[0].first, "Nur Auswahl");
    }
    std::setlocale(LC_ALL, "C.UTF-8");  // gettext reads LANGUAGE again
}

TEST_F(AIForm, ReturnRunsTheSelectedActionNotTheTypedText) {
    auto f = form({}, "Pro");
    ASSERT_EQ(f.choose(), AIFormModel::Outcome::ran);
    // The fields are the instruction, change, model, context and place, in that order. The
    // instruction is the action's prompt, not the typed "Pro".
    EXPECT_EQ(f.run(), (AIFormModel::Run{"Do Proofread.", "rewrite", std::nullopt, "nearby", "replace"}));
    EXPECT_TRUE(recent().empty()) << "an action is no instruction to remember";

    // A form made with an action's name runs that action, even when a longer name comes first.
    auto named = form({}, "Key Points");
    ASSERT_EQ(named.choose(), AIFormModel::Outcome::ran);
    EXPECT_EQ(named.run(), (AIFormModel::Run{"Do Key Points.", "insert", std::nullopt, "nearby", "below"}));
    auto shorten = form({}, "Shorten");
    shorten.choose();
    EXPECT_EQ(shorten.run()->instruction, "Do Shorten.");

    // Nothing to run: the beep, and the form stays as it was.
    auto empty = form({.revise = true});
    EXPECT_EQ(empty.choose(), AIFormModel::Outcome::beep);
    empty.setText("   ");
    EXPECT_EQ(empty.choose(), AIFormModel::Outcome::beep);
    // A beep leaves run() empty, so a caller can't pick up a half-made run.
    EXPECT_FALSE(empty.run());
}

// Such an action takes two calls of choose(): the first turns the form into a question for the
// value, the second fills the prompt and runs.
TEST_F(AIForm, AnActionWithAParameterAsksForItAndFillsThePrompt) {
    auto f = form({}, "Transl");
    ASSERT_EQ(f.choose(), AIFormModel::Outcome::asking);
    // The typed "Transl" is cleared, or it would filter the choices of the language.
    EXPECT_EQ(f.text(), "");
    EXPECT_EQ(f.placeholder(), "language");
    EXPECT_EQ(shown(f), (std::vector<std::string>{"v:English", "v:German"}));
    EXPECT_EQ(f.icon(f.rows()[0]), AIActionItem::symbols().at("Translate\u2026")) << "the asked action's icon";
    f.setText("ger");
    EXPECT_EQ(shown(f), std::vector<std::string>{"v:German"});
    ASSERT_EQ(f.choose(), AIFormModel::Outcome::ran);
    EXPECT_EQ(f.run(), (AIFormModel::Run{"Into German; only German.", "translate", "big", "nearby", "replace"}));
    // The value is stored under "aiParam." and the parameter's name, not the action's name.
    EXPECT_EQ(h.defaults.string("aiParam.language"), "German");

    // The last value comes first next time; a value no choice begins with is taken as typed;
    // emptying the field does not leave the asking mode.
    AIFormModel asked({}, actions(), h.defaults, actions()[3]);
    EXPECT_EQ(shown(asked), (std::vector<std::string>{"v:German", "v:English"}));
    asked.setText("Klingon");
    EXPECT_EQ(shown(asked), std::vector<std::string>{"v:Klingon"});
    asked.setText("");
    EXPECT_TRUE(asked.asking());
    // The spaces are trimmed before the value goes into the prompt and the defaults.
    asked.setText(" Klingon ");
    asked.choose();
    EXPECT_EQ(asked.run()->instruction, "Into Klingon; only Klingon.");
    EXPECT_EQ(h.defaults.string("aiParam.language"), "Klingon");

    // Without choices and with an empty field there is nothing to run.
    auto tone = item("Tone", "rewrite");
    tone.param = "tone";
    AIFormModel toneless({}, {tone}, h.defaults, tone);
    EXPECT_TRUE(toneless.rows().empty());
    EXPECT_EQ(toneless.choose(), AIFormModel::Outcome::beep);
    // The beep also stores nothing, so an empty value can't become the first choice next time.
    EXPECT_FALSE(h.defaults.string("aiParam.tone"));
}

TEST_F(AIForm, FreeInstructionsRunWithTheChangeTheSelectionAllows) {
    struct Case {
        const char* what;
        Flags flags;
        const char* change;
    };
    // Each case drops the flag that decided the one before, which shows the rank: metaOnly, then
    // inDiagram, then insert, then keep. Insert and keep give the same change, "insert". Table and
    // image flags have no say in a free instruction.
    const Case cases[] = {
        {"meta only comes first", {.insert = true, .inDiagram = true, .metaOnly = true}, "meta"},
        {"then a diagram", {.insert = true, .keep = true, .inDiagram = true}, "mermaid"},
        {"then inserting", {.insert = true, .keep = true}, "insert"},
        {"kept code", {.keep = true}, "insert"},
        {"else a rewrite", {.inTable = true, .inImage = true}, "rewrite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = form(c.flags, "Write a haiku");
        ASSERT_EQ(f.choose(), AIFormModel::Outcome::ran);
        EXPECT_EQ(f.run(), (AIFormModel::Run{"Write a haiku", c.change, std::nullopt, "nearby", "replace"}));
    }
}

TEST_F(AIForm, RecentInstructionsKeepTheFiveNewestWithoutRepeats) {
    // Each pass builds a new form, so the list grows only through the defaults. The sixth text
    // pushes out "one", the oldest.
    for (const char* text : {"one", "two", "three", "four", "five", "six"}) {
        auto f = form({}, text);
        f.choose();
    }
    EXPECT_EQ(recent(), (std::vector<std::string>{"six", "five", "four", "three", "two"}));

    // Choosing a remembered one moves it to the front.
    auto f = form({}, "thr");
    ASSERT_EQ(shown(f), (std::vector<std::string>{"i:thr", "r:three"}));
    // Without this, row 0 would run the typed "thr" as a new instruction. Row 1 runs "three",
    // which leaves its fourth place and goes to the front, so the list still has five.
    f.select(1);
    f.choose();
    EXPECT_EQ(f.run()->instruction, "three");
    EXPECT_EQ(recent(), (std::vector<std::string>{"three", "six", "five", "four", "two"}));

    // A revision's instruction is not kept.
    auto revise = form({.revise = true}, "seven");
    ASSERT_EQ(revise.choose(), AIFormModel::Outcome::ran);
    EXPECT_EQ(recent(), (std::vector<std::string>{"three", "six", "five", "four", "two"}));

    // A stored list that is not all strings reads as empty.
    h.defaults.set("aiRecent", nlohmann::json::array({"a", 1}));
    EXPECT_EQ(shown(form()).back(), "a:Outline");
}

TEST_F(AIForm, InsertingOffersNoSelectionContext) {
    // The stored choice is one that an inserting form can't offer, so the form has to fall back to
    // "nearby". The same stored value still counts in a form over a selection.
    h.defaults.set(keys::aiContext, AIContext::selection);
    auto inserting = form({.insert = true});
    std::vector<std::string> values;
    for (const auto& item : inserting.contextItems()) values.push_back(item.second);
    EXPECT_EQ(values, (std::vector<std::string>{"nearby", "document"}));
    EXPECT_EQ(inserting.chosenContext(), "nearby");
    EXPECT_EQ(form({}, "Write a haiku").chosenContext(), "selection");
    EXPECT_EQ(form().contextItems().size(), 3u);
    h.defaults.set("aiContext", "everything");
    EXPECT_EQ(form({}, "Write a haiku").chosenContext(), "nearby") << "a context the pop-up does not offer";
}

TEST_F(AIForm, APickForAnActionLastsWhileTheFormIsOpenOneWithoutIsStored) {
    auto f = form({}, "Add");  // Add Tags and Description, which sends the whole document
    EXPECT_EQ(f.chosenContext(), "document");
    // The pick is kept in the form for this action alone. Going to Proofread and back below finds
    // "nearby" there and "selection" here again.
    f.pickContext("selection");
    EXPECT_EQ(f.chosenContext(), "selection");
    EXPECT_EQ(h.defaults.find(keys::aiContext), std::nullopt) << "not stored for an action";
    f.setText("Proof");
    EXPECT_EQ(f.chosenContext(), "nearby") << "another action shows its own";
    f.setText("Add");
    EXPECT_EQ(f.chosenContext(), "selection") << "the pick holds while the form is open";
    EXPECT_EQ(form({}, "Add").chosenContext(), "document") << "but not in the next form";

    auto free = form({}, "Write a haiku");
    EXPECT_FALSE(free.action());
    // With no action selected the pick goes straight to the defaults, before anything is run.
    free.pickContext("document");
    EXPECT_EQ(h.defaults.get(keys::aiContext), AIContext::document);
    free.choose();
    EXPECT_EQ(free.run()->context, "document");
    EXPECT_EQ(form({}, "Write a limerick").chosenContext(), "document") << "remembered for the next forms";
}

TEST_F(AIForm, TheNoteShowsOnlyWhenTheWholeDocumentLeavesForARemoteProvider) {
    struct Case {
        const char* what;
        Flags flags;
        const char* context;
        const char* note;
    };
    // All three conditions must hold: a remote name, the document context and no revision. Each
    // later case breaks one of them.
    const Case cases[] = {
        {"remote, whole document", {.remote = "Acme"}, "document", "The whole document goes to Acme."},
        {"remote, nearby text", {.remote = "Acme"}, "nearby", ""},
        {"local", {}, "document", ""},
        {"revising", {.revise = true, .remote = "Acme"}, "document", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = form(c.flags, "Write a haiku");
        // A free instruction's pick is stored, so every case sets its own context and doesn't
        // inherit the one before.
        f.pickContext(c.context);
        EXPECT_EQ(f.note(), c.note);
    }
}

TEST_F(AIForm, UpAndDownStopAtTheEnds) {
    auto f = form({.inDiagram = true});
    ASSERT_EQ(f.rows().size(), 2u);
    // The result tells whether there are rows to move in, not whether the selection moved: it is
    // true on the first row and false in the empty form below.
    EXPECT_TRUE(f.moveUp());
    EXPECT_EQ(f.selected(), 0u);
    EXPECT_TRUE(f.moveDown());
    EXPECT_TRUE(f.moveDown());
    EXPECT_EQ(f.selected(), 1u);
    // Row 1 is Fix Diagram with "nearby"; row 0 would give "document", so the context follows the
    // keys.
    EXPECT_EQ(f.chosenContext(), "nearby");
    f.select(std::nullopt);
    EXPECT_TRUE(f.moveUp());
    EXPECT_EQ(f.selected(), 0u) << "Up with nothing selected goes to the first row";
    auto none = form({.revise = true});
    EXPECT_FALSE(none.moveDown());
    EXPECT_FALSE(none.moveUp());
}

}  // namespace
}  // namespace tovra::test
