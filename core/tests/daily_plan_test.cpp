// Tests of vault lookup and daily-note plans, on real temporary folders where the disk matters.
#include <unistd.h>

#include <gtest/gtest.h>

#include "daily/planning.hpp"
#include "testing/TempDir.hpp"

namespace tovra::core::daily {
namespace {

using test::TempDir;

// Several tests share this instant. The fourth value, 5, is the weekday, and a blank format turns
// the date into 2025-03-07.
const Moment kMarch7{2025, 3, 7, 5, 9, 30, 0, 60};  // Friday 7 March 2025
const DateNames kEnglishDates{};

// Dot-dot is dropped, not resolved: "a/../b" keeps both a and b, where a resolver would leave only
// b. White space counts as part of a name, so " a " survives.
TEST(Inside, KeepsOnlyNormalComponents) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"/a//b/./c/", {"a", "b", "c"}},
        {"../x", {"x"}},
        {"a/../b", {"a", "b"}},
        {"../../etc", {"etc"}},
        {"", {}},
        {"/", {}},
        {"..", {}},
        {" a /b ", {" a ", "b "}},
    };
    for (const auto& [path, want] : cases) EXPECT_EQ(inside(path), want) << path;
}

// A slash is added only when the left side is non-empty and does not already end in one. An empty
// left side must add none, or the relative "a" would turn into "/a". An empty right side still
// leaves "/v/".
TEST(JoinPath, InsertsOneSlash) {
    EXPECT_EQ(join_path("/v", "a"), "/v/a");
    EXPECT_EQ(join_path("/v/", "a"), "/v/a");
    EXPECT_EQ(join_path("", "a"), "a");
    EXPECT_EQ(join_path("/v", ""), "/v/");
}

// The given folder is tried first, then its parents. The marker has to be a folder, so the plain
// file d/.obsidian does not make d a vault.
TEST(VaultOf, FindsNearestFolderHoldingObsidian) {
    TempDir tree;
    tree.mkdir("a/.obsidian");
    tree.mkdir("a/b/c");
    tree.mkdir("d/e");
    tree.write("d/.obsidian", "a file does not mark a vault");
    tree.mkdir("real-marker");
    tree.mkdir("f/g");
    tree.symlink((tree / "real-marker").string(), "f/.obsidian");

    EXPECT_EQ(vault_of((tree / "a").string()), (tree / "a").string());
    EXPECT_EQ(vault_of((tree / "a/b/c").string()), (tree / "a").string());
    // A trailing slash on the input neither hides the vault nor shows up in the result.
    EXPECT_EQ(vault_of((tree / "a/b/c/").string()), (tree / "a").string());
    EXPECT_EQ(vault_of((tree / "f/g").string()), (tree / "f").string());  // a link to a folder counts
    // The search is not told where the temporary tree ends, so the last two checks also need the
    // folders above it to hold no .obsidian.
    EXPECT_EQ(vault_of((tree / "d/e").string()), std::nullopt);
    EXPECT_EQ(vault_of((tree / "missing/deeper").string()), std::nullopt);
}

// The climb goes from x/y through x to the empty path. An empty string is thus a found vault,
// distinct from std::nullopt, which means none.
TEST(VaultOf, RelativeFolderEndsAtWorkingDirectory) {
    TempDir tree;
    tree.mkdir(".obsidian");
    tree.mkdir("x/y");
    char previous[4096];
    // getcwd returns null when the path does not fit the buffer. The test then stops before it has
    // moved the process anywhere.
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(tree.path().c_str()), 0);
    const auto fromChild = vault_of("x/y");
    const auto fromEmpty = vault_of("");
    // The working folder belongs to the whole process, so it is restored before the results are
    // compared and before the tree leaves scope. Later tests then start from the usual folder.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(fromChild, std::string());  // the empty path, resolved against the working folder
    EXPECT_EQ(fromEmpty, std::string());
}

// Plans computed from the text alone.
TEST(PlanDailyNote, BuildsPathsFromFolderFormatAndTemplate) {
    // An absent vault and an empty one are different inputs: the first sends the note to the base
    // folder, the second still applies the folder setting. An absent templateWant means the plan
    // has no template.
    struct Case {
        const char* name;
        std::optional<std::string> vault;
        const char* folder;
        const char* format;
        const char* templatePath;
        std::string note;
        std::optional<std::string> templateWant;
    };
    // In the dot-dot case the format "[..]" renders as "..", which is dropped as a component.
    // Nothing is left for a file name, so the default 2025-03-07 steps in; "[//]" ends the same
    // way. A template gets ".md" only if it lacks that extension in either case, while the note
    // gets it regardless, hence "2025-03-07.md.md".
    const Case cases[] = {
        {"no vault ignores the rest", std::nullopt, "Journal", "YYYY", "T", "/base/2025-03-07.md", std::nullopt},
        {"folder, subfolders from the format, trimmed template", "/v", "Journal/", "YYYY/MM/DD", " Templates/Daily ",
         "/v/Journal/2025/03/07.md", "/v/Templates/Daily.md"},
        {"template extension in any case", "/v", "", "", "Daily.MD", "/v/2025-03-07.md", "/v/Daily.MD"},
        {"dot-dot cannot climb", "/v", "../../etc", "[..]", "../../t", "/v/etc/2025-03-07.md", "/v/t.md"},
        {"format of slashes only", "/v", "/Journal", "[//]", "", "/v/Journal/2025-03-07.md", std::nullopt},
        {"blank format", "/v", "", " \t", "  ", "/v/2025-03-07.md", std::nullopt},
        {"extension always appended", "/v", "", "YYYY-MM-DD[.md]", "", "/v/2025-03-07.md.md", std::nullopt},
        {"format white space kept", "/v", "", " D MMMM ", "", "/v/ 7 March .md", std::nullopt},
        {"empty vault", "", "J", "", "", "J/2025-03-07.md", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DailyPlan plan = plan_daily_note("/base", c.vault, c.folder, c.format, c.templatePath, kMarch7, kEnglishDates);
        EXPECT_EQ(plan.note, c.note);
        EXPECT_EQ(plan.template_, c.templateWant);
    }
}

// A vault's settings travel with the vault; a link inside it must not lead the plan elsewhere.
TEST(DailyPlan, KeepsVaultPlanInsideTheVault) {
    // A separate tree, so that links into it really leave the vault.
    TempDir outside;
    outside.mkdir("elsewhere");
    outside.write("secret.md", "not for a new note");

    TempDir tree;
    tree.mkdir("vault/.obsidian");
    tree.mkdir("vault/Templates");
    tree.write("vault/Templates/Daily.md", "# {{date}}");
    tree.mkdir("base");
    const std::string vault = (tree / "vault").string();
    const std::string base = (tree / "base").string();
    // The fallback for a rejected plan equals the plan without a vault: default name, base folder,
    // no template.
    const DailyPlan refused{base + "/2025-03-07.md", std::nullopt};

    // Inside: the plan as computed, existing or not.
    EXPECT_EQ(daily_plan(base, vault, "Journal", "YYYY/MM/DD", "Templates/Daily", kMarch7, kEnglishDates),
              (DailyPlan{vault + "/Journal/2025/03/07.md", vault + "/Templates/Daily.md"}));
    EXPECT_EQ(daily_plan(base, std::nullopt, "Journal", "", "Templates/Daily", kMarch7, kEnglishDates), refused);

    // The link comes after the checks above, which need Journal not to exist yet.
    tree.symlink((outside / "elsewhere").string(), "vault/Journal");
    tree.symlink((outside / "secret.md").string(), "vault/Templates/Leak.md");
    // The target's path lies within the vault, but nothing exists there, so the link cannot be
    // followed.
    tree.symlink((tree / "vault/missing").string(), "vault/Templates/Dangling.md");
    tree.mkdir("vault/Inner");
    tree.symlink((tree / "vault/Inner").string(), "vault/Linked");
    // A folder now occupies the very path the note would take.
    tree.mkdir("vault/Notes/2025-03-07.md");

    struct Case {
        const char* name;
        const char* folder;
        const char* templatePath;
        bool kept;
    };
    // One bad part rejects the whole plan: a leaking template also moves the note to the base
    // folder.
    const Case cases[] = {
        {"folder links outside", "Journal", "", false},
        {"template links outside", "", "Templates/Leak", false},
        {"template link dangles", "", "Templates/Dangling", false},
        {"note is a folder", "Notes", "", false},
        {"link that stays inside", "Linked", "Templates/Daily", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DailyPlan plan = daily_plan(base, vault, c.folder, "", c.templatePath, kMarch7, kEnglishDates);
        // A kept plan must equal the one computed from text alone, so the path still goes through
        // "Linked" and is not replaced by the link's target.
        if (c.kept) EXPECT_EQ(plan, plan_daily_note(base, vault, c.folder, "", c.templatePath, kMarch7, kEnglishDates));
        else EXPECT_EQ(plan, refused);
    }

    // A vault that is itself a link is judged by the folder it leads to.
    tree.symlink(vault, "vault-link");
    EXPECT_EQ(daily_plan(base, (tree / "vault-link").string(), "Linked", "", "", kMarch7, kEnglishDates).note,
              (tree / "vault-link/Linked/2025-03-07.md").string());
    // A vault folder that does not exist cannot be checked for links, and the fallback applies.
    EXPECT_EQ(daily_plan(base, (tree / "no-such-vault").string(), "", "", "", kMarch7, kEnglishDates), refused);
}

}  // namespace
}  // namespace tovra::core::daily
