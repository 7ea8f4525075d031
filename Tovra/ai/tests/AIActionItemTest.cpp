// The action files in real folders: what is read, what a user file replaces, the menu order,
// the tags, the parameter's choices and the titles; and the built-in files as installed.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

#include "ai/AIActionItem.hpp"
#include "shell/Localization.hpp"
#include "shell/Resources.hpp"
#include "testing/SettingsHarness.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace tovra {
namespace {

using test::writeFile;

// An empty `front` gives the bare body without the "---" fences, so a test can write a file that
// has no front matter at all.
std::string action(const std::string& front, const std::string& body = "Do it.") {
    return front.empty() ? body : "---\n" + front + "\n---\n" + body + "\n";
}

// Keeps the order of the list, so one comparison checks both which actions are there and how they
// are sorted.
std::vector<std::string> names(const std::vector<AIActionItem>& actions) {
    std::vector<std::string> out;
    for (const auto& a : actions) out.push_back(a.name);
    return out;
}

class AIActions : public ::testing::Test {
protected:
    // Real folders made afresh for each test, so files written by one test never reach another.
    test::TempDir user, builtIn;
    void SetUp() override {
        writeFile(builtIn.path() / "Proofread.md", action("name: Proofread", "Built-in proofreading."));
        writeFile(builtIn.path() / "Shorten.md", action("name: Shorten\nchange: shorten"));
        // The third built-in is declared with "mermaid", which lets the test below tell the tag of
        // a built-in from that of the file replacing Proofread.
        writeFile(builtIn.path() / "Fix.md", action("name: Fix Diagram\nchange: mermaid"));
    }
    std::vector<AIActionItem> all() const { return AIActionItem::all(user.path(), builtIn.path()); }
};

// Nine files and two folders go in, of which four survive as new actions and one as a replacement.
TEST_F(AIActions, UserFilesJoinAndReplaceTheBuiltInOnesInMenuOrder) {
    // Written in no particular order; any file name may carry a built-in name.
    writeFile(user.path() / "zebra.md", action("name: Zebra"));
    // The name in the front matter decides, not the file name: this takes the place of the
    // built-in Proofread. "Mermaid" also shows that the change is read without regard to case.
    writeFile(user.path() / "mine.md", action("name: Proofread\nchange: Mermaid", "My proofreading."));
    writeFile(user.path() / "apple.md", action("name: apple"));
    // No front matter, so the name has to come from the file: "beta".
    writeFile(user.path() / "beta.md", action(""));
    writeFile(user.path() / "Alpha.md", action("change: nonsense"));
    // Missing from the expected list: the extension must be "md" in small letters.
    writeFile(user.path() / "Upper.MD", action("name: Upper"));
    // A body of white space only is no prompt, so the file is skipped.
    writeFile(user.path() / "Empty.md", action("name: Empty", "  \n\t"));
    // The lone byte 0xE9 is not valid UTF-8, and the whole file is dropped rather than repaired.
    writeFile(user.path() / "Latin1.md", action("name: Caf\xe9"));
    writeFile(user.path() / "notes.txt", action("name: Text"));
    // A folder is not read as an action even when its name ends in ".md", and the file in "sub"
    // below shows that subfolders are not searched.
    std::filesystem::create_directory(user.path() / "Folder.md");
    writeFile(user.path() / "sub" / "Deep.md", action("name: Deep"));

    const auto actions = all();
    // Built-in names come first in their fixed order. The user's own follow by character code,
    // which puts capitals before small letters: "Zebra" stands before "apple".
    EXPECT_EQ(names(actions), (std::vector<std::string>{"Proofread", "Shorten", "Fix Diagram", "Alpha", "Zebra", "apple", "beta"}));
    EXPECT_EQ(actions[0].prompt, "My proofreading.");
    EXPECT_EQ(actions[0].change, "mermaid");
    EXPECT_EQ(actions[0].tag(), 3);
    EXPECT_EQ(actions[3].change, "rewrite");  // not one of the changes
    EXPECT_EQ(actions[3].tag(), 0);
    EXPECT_EQ(actions[6].prompt, "Do it.");  // no front matter: the whole text, named after the file
}

TEST_F(AIActions, NamesOrderByComposedScalarsAndMissingFoldersGiveNothing) {
    // "é" written decomposed sorts as the composed character, after every ASCII letter.
    writeFile(user.path() / "a.md", action("name: E\xcc\x81tude"));
    writeFile(user.path() / "b.md", action("name: Ezra"));
    // The literal is split because "c" is a hex digit and would otherwise be read as part of the
    // escape.
    writeFile(user.path() / "c.md", action("name: \xc3\x89" "clair"));
    EXPECT_EQ(names(AIActionItem::read(user.path() / "missing")), std::vector<std::string>{});
    const auto actions = AIActionItem::all(user.path(), user.path() / "missing");
    // Composing serves the comparison only: the name comes back with its decomposed bytes.
    EXPECT_EQ(names(actions), (std::vector<std::string>{"Ezra", "\xc3\x89" "clair", "E\xcc\x81tude"}));
}

// Changes without a tag of their own give 0, among them "diagram", although "mermaid" gives 3.
TEST(AIActionTags, FollowTheChange) {
    const std::pair<const char*, int> cases[] = {{"column", 1}, {"sort", 1}, {"fill", 1},    {"alt", 2},
                                                 {"mermaid", 3}, {"meta", 4}, {"rewrite", 0}, {"diagram", 0},
                                                 {"insert", 0},  {"translate", 0}};
    for (const auto& [change, tag] : cases) {
        SCOPED_TRACE(change);
        AIActionItem a;
        a.change = change;
        EXPECT_EQ(a.tag(), tag);
    }
}

TEST(AIActionChoices, StoredValueThenPreferredLanguagesThenOptions) {
    test::SettingsHarness h;
    // The preferred languages are German, then French; the region in "de_CH" plays no part in the
    // match.
    test::EnvGuard language("LANGUAGE", "de_CH:fr");
    AIActionItem translate;
    translate.param = "Language";
    translate.options = {"French", "", "German", "french", "Klingon"};
    // Nothing is stored yet, so German and French lead by preference. Of the options, the empty
    // one and the repeats, "french" included, fall away, leaving only "Klingon" to add.
    EXPECT_EQ(translate.choices(h.defaults), (std::vector<std::string>{"German", "French", "Klingon"}));
    h.defaults.set("aiParam.Language", "Italian");
    // A stored value leads even when the options do not offer it.
    EXPECT_EQ(translate.choices(h.defaults), (std::vector<std::string>{"Italian", "German", "French", "Klingon"}));
    h.defaults.set("aiParam.Language", "german");
    // Repeats are found without regard to case and the first spelling wins, so the stored "german"
    // displaces "German".
    EXPECT_EQ(translate.choices(h.defaults), (std::vector<std::string>{"german", "French", "Klingon"}));

    // Languages only for a language parameter; the key is the parameter as written.
    AIActionItem tone;
    tone.param = "tone";
    tone.options = {"Friendly", "friendly", "Formal"};
    h.defaults.set("aiParam.Tone", "Curt");
    // The value was stored under "aiParam.Tone" while the parameter is "tone", so "Curt" is not
    // found. The preferred languages do not appear either.
    EXPECT_EQ(tone.choices(h.defaults), (std::vector<std::string>{"Friendly", "Formal"}));
    tone.param.reset();
    // Without a parameter there is nothing to choose, even though the options are still set.
    EXPECT_TRUE(tone.choices(h.defaults).empty());
}

TEST(AIActionBuiltIns, EighteenFilesInTheirPlacesWithTitlesAndIcons) {
    // The user folder does not exist, so the list holds the installed files alone.
    const auto actions = AIActionItem::all(test::TempDir().path() / "none", Resources::path("AI Actions"));
    std::vector<std::string> expected(AIActionItem::builtInNames().begin(), AIActionItem::builtInNames().end());
    // Equal lists mean that each built-in name has its file and that no installed file carries a
    // name outside the table.
    EXPECT_EQ(names(actions), expected);
    ASSERT_EQ(actions.size(), 18u);
    for (const auto& a : actions) EXPECT_TRUE(AIActionItem::symbols().contains(a.name)) << a.name;
    EXPECT_EQ(actions[16].name, "Fix Diagram");
    EXPECT_EQ(actions[16].tag(), 3);
    EXPECT_EQ(actions[17].name, "Describe Image");
    EXPECT_EQ(actions[17].tag(), 2);
    EXPECT_EQ(actions[4].param, "language");
    EXPECT_EQ(AIActionItem::position("Translate\u2026"), 5);
    // Three dots are not the ellipsis character: the name must match exactly, otherwise the action
    // ranks with the user's own.
    EXPECT_EQ(AIActionItem::position("Translate..."), AIActionItem::kOtherPosition);

    std::setlocale(LC_ALL, "C.UTF-8");  // gettext ignores LANGUAGE under the plain C locale
    Localization::init(TOVRA_TEST_LOCALE_DIR);
    {
        test::EnvGuard language("LANGUAGE", "de");
        // Repeated after LANGUAGE changed, so that gettext drops translations it has already
        // looked up.
        std::setlocale(LC_ALL, "C.UTF-8");
        EXPECT_EQ(AIActionItem::shownName("Proofread"), "Korrekturlesen");
        EXPECT_EQ(AIActionItem::shownNames().at("Translate\u2026"), "Übersetzen …");
        EXPECT_EQ(AIActionItem::shownNames().size(), 18u);
        // A name outside the built-in table is shown as it stands, which keeps the user's own
        // titles untranslated.
        EXPECT_EQ(AIActionItem::shownName("Shorten Please"), "Shorten Please");
    }
}

TEST(AIActionFolder, LiesInTheDataFolder) {
    test::TempDir data;
    // The guard points the data folder at the temporary one for this test only.
    test::EnvGuard home("XDG_DATA_HOME", data.path().string());
    EXPECT_EQ(AIActionItem::folder(), data.path() / "tovra" / "AI Actions");
}

}  // namespace
}  // namespace tovra
