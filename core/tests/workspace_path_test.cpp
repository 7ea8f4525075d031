// Tests of configured paths and daily plans against real temporary folder trees.
#include <gtest/gtest.h>

#include "common/core_error.hpp"
#include "testing/TempDir.hpp"
#include "workspace/workspace.hpp"
#include "workspace_test_support.hpp"

namespace tovra::core::workspace {
namespace {

using test::TempDir;

using workspace_test::failure;

// Runs workspace_path and workspace_daily_plan against real files, folders and symbolic links.
// Each test builds a TempDir tree, then compares the returned paths or passes the call through
// failure, which turns a refusal into its message and a success into "". Expected paths start from
// the tree's own path, which TempDir makes canonical; otherwise a temporary folder reached through
// a link would make right answers compare unequal.
TEST(WorkspacePath, AcceptsPathsThatStayInside) {
    TempDir tree;
    tree.mkdir("root/Inbox");
    tree.write("root/Notes/a.md", "# A\n");
    tree.mkdir("root/Real");
    tree.symlink((tree / "root/Real").string(), "root/Alias");
    const std::string root = (tree / "root").string();

    struct Case {
        const char* name;
        const char* relative;
        bool directory;
        std::string want;
    };
    // A target need not exist to be accepted, whichever type is asked for. A link that stays
    // inside is not replaced in the result: "Alias/new.md" gives root/Alias/new.md, not
    // root/Real/new.md.
    const Case cases[] = {
        {"existing folder", "Inbox", true, root + "/Inbox"},
        {"existing file", "Notes/a.md", false, root + "/Notes/a.md"},
        {"missing target", "New", true, root + "/New"},
        {"missing deeper", "Inbox/x/y/z.md", false, root + "/Inbox/x/y/z.md"},
        {"link inside, written as given", "Alias", true, root + "/Alias"},
        {"through a link inside", "Alias/new.md", false, root + "/Alias/new.md"},
        {"empty path is the root", "", true, root + "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workspace_path(root, c.relative, c.directory), c.want);
    }
}

TEST(WorkspacePath, RefusesWithTheMatchingMessage) {
    // A second tree gives the link a target that exists and is a folder, so only its place outside
    // the root can explain the refusal.
    TempDir outside;
    outside.mkdir("folder");
    TempDir tree;
    tree.mkdir("root");
    tree.write("root/Inbox", "a file");
    tree.mkdir("root/Folder");
    tree.write("root/a", "a file");
    tree.symlink((outside / "folder").string(), "root/Out");
    // The target would lie inside the root, so this link is refused for leading nowhere. A plain
    // missing name such as "New" is accepted in the test above.
    tree.symlink((tree / "root/missing").string(), "root/Dangling");
    tree.symlink("../root", "root/Up");  // inside, through ".."
    tree.write("file", "not a folder");
    const std::string root = (tree / "root").string();

    struct Case {
        const char* name;
        std::string root;
        const char* relative;
        bool directory;
        std::string want;
    };
    // The last row expects "", so it must succeed: Up leads to "../root", read from the folder
    // holding the link, and Up/Folder is therefore root/Folder. A ".." in a link's target is fine
    // as long as it ends inside, while one in the configured path is refused as bad syntax.
    const Case cases[] = {
        {"file where a folder is wanted", root, "Inbox", true, "The configured path has the wrong file type."},
        {"folder where a file is wanted", root, "Folder", false, "The configured path has the wrong file type."},
        {"root itself as a file", root, "", false, "The configured path has the wrong file type."},
        {"link to a folder outside", root, "Out", true, "A configured path points outside the project folder."},
        {"missing below a link outside", root, "Out/new/x.md", false, "A configured path points outside the project folder."},
        {"dangling link", root, "Dangling", false, "A configured path isn’t available."},
        {"below a dangling link", root, "Dangling/x.md", false, "A configured path isn’t available."},
        {"below a file", root, "a/b", false, "Couldn’t read a configured path."},
        {"bad syntax", root, "../root", true,
         "Use a relative path inside the project folder, without “..” or reserved file names."},
        {"missing root", (tree / "nowhere").string(), "Inbox", true, "The notes workspace isn’t available."},
        {"empty root", "", "Inbox", true, "The notes workspace isn’t available."},
        {"root is a file", (tree / "file").string(), "", true, "The notes workspace isn’t a folder."},
        {"link back into the root", root, "Up/Folder", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A call that wrongly succeeds yields "" and fails the comparison. A CoreError of another
        // kind gets a prefix, so it can't pass for the wanted message.
        EXPECT_EQ(failure([&] { (void)workspace_path(c.root, c.relative, c.directory); }), c.want);
    }
}

TEST(WorkspacePath, RootThroughALinkResolvesToTheRealFolder) {
    TempDir tree;
    tree.mkdir("real/Inbox");
    tree.symlink((tree / "real").string(), "alias");
    EXPECT_EQ(workspace_path((tree / "alias").string(), "Inbox", true), (tree / "real/Inbox").string());
    // The root is resolved before the join: alias becomes real, "." drops out and "Inbox/.." leads
    // back to real. Links in the relative part, by contrast, stay as written.
    EXPECT_EQ(workspace_path((tree / "alias/./Inbox/..").string(), "New", true), (tree / "real/New").string());
}

// The first three numbers give the note name 2025-03-07, with month and day padded to two digits.
const Moment kMarch7{2025, 3, 7, 5, 9, 30, 0, 0};

TEST(WorkspaceDailyPlan, PlansUnderTheCanonicalRoot) {
    TempDir tree;
    tree.mkdir("real");
    tree.symlink((tree / "real").string(), "alias");
    const std::string real = (tree / "real").string();

    // Neither Journal nor Templates exists in the tree, so a plan can name files that are still to
    // be made.
    WorkspaceSettings settings{"", "Journal", "Templates", "Daily", true};
    EXPECT_EQ(workspace_daily_plan((tree / "alias").string(), settings, kMarch7, {}),
              (DailyPlan{real + "/Journal/2025-03-07.md", real + "/Templates/Daily.md"}));

    // With no template name the plan holds no template, even though the templates folder is still
    // set.
    settings.dailyTemplate = "";
    settings.journal = "";
    EXPECT_EQ(workspace_daily_plan(real, settings, kMarch7, {}), (DailyPlan{real + "/2025-03-07.md", std::nullopt}));

    settings.templates = "";
    // ".MD" already counts as the extension, so the result is not "Daily.MD.md". The slash added
    // to the root below must not be doubled either.
    settings.dailyTemplate = "Daily.MD";
    EXPECT_EQ(workspace_daily_plan(real + "/", settings, kMarch7, {}).template_, real + "/Daily.MD");
}

TEST(WorkspaceDailyPlan, Refuses) {
    TempDir outside;
    outside.mkdir("journal");
    TempDir tree;
    // A folder takes the name that template "Daily" turns into, which sets up the wrong-type row
    // below.
    tree.mkdir("root/Templates/Daily.md");
    tree.symlink((outside / "journal").string(), "root/Linked");
    const std::string root = (tree / "root").string();

    struct Case {
        const char* name;
        std::string root;
        WorkspaceSettings settings;
        std::string want;
    };
    const Case cases[] = {
        {"reserved journal", root, {"", ".obsidian", "Templates", "", false},
         "Choose a notes folder outside “.tovra”, “.obsidian” and “.git”."},
        {"invalid template", root, {"", "", "Templates", "a:b", false},
         "Use a relative path inside the project folder, without “..” or reserved file names."},
        {"journal linked outside", root, {"", "Linked", "Templates", "", false},
         "A configured path points outside the project folder."},
        {"template is a folder", root, {"", "", "Templates", "Daily", false},
         "The configured path has the wrong file type."},
        {"missing root", (tree / "nowhere").string(), {"", "", "Templates", "", false}, "The notes workspace isn’t available."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure([&] { (void)workspace_daily_plan(c.root, c.settings, kMarch7, {}); }), c.want);
    }
}

}  // namespace
}  // namespace tovra::core::workspace
