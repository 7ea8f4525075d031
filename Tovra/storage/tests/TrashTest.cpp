// TrashTest.cpp - what counts as inside a Trash, and the records that follow items moved into
// or out of a Trash's files/ folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include "storage/Trash.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

// Points XDG_DATA_HOME at a temporary folder, so that homeTrash resolves there instead of to the
// user's own Trash, then checks how paths are classified and how records are kept. contains
// accepts any depth below a Trash, while trashHolding wants the item directly in files/.
// recordArrival and forgetRecord belong on either side of a move; the first returns a reason when
// it fails, so a false result is success in these checks.
TEST(Trash, ContainsTheHomeTrashAndVolumeTrashes) {
    TempDir dir;
    const EnvGuard data("XDG_DATA_HOME", (dir / "share").string());
    const auto home = Trash::homeTrash();
    struct Case {
        fs::path path;
        bool inside;
    };
    const Case cases[] = {
        {home, true},
        {home / "files/Notes", true},
        {"/media/disk/.Trash-1000/files/Notes", true},
        {"/media/disk/.Trash/1000/files/Notes", true},
        {"/Volumes/disk/.Trashes/501/Notes", true},
        {"/media/disk/.Trash-abc/Notes", false},
        {dir / "share/Trashcan/Notes", false},
        {dir / "share/tovra", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Trash::contains(c.path), c.inside) << c.path;

    // The home Trash reached through a link counts too.
    fs::create_directories(home);
    fs::create_directory_symlink(dir / "share", dir / "link");
    // The home Trash is now spelled through the link and the path under test is not, so comparing
    // the two as plain text would miss the match.
    const EnvGuard linked("XDG_DATA_HOME", (dir / "link").string());
    EXPECT_TRUE(Trash::contains(dir / "share/Trash/files/x"));
}

TEST(Trash, RecordsFollowItemsMovedIntoAndOutOfATrash) {
    TempDir dir;
    const EnvGuard data("XDG_DATA_HOME", (dir / "share").string());
    const auto home = Trash::homeTrash();
    struct Case {
        fs::path item;
        std::optional<fs::path> trash;
    };
    // A volume's Trash carries the running user's id, so the folder name is built at run time.
    const auto user = ".Trash-" + std::to_string(::getuid());
    const Case cases[] = {
        {home / "files/a.md", home},
        {dir / "volume" / user / "files/a.md", dir / "volume" / user},
        {dir / "volume/.Trash/1000/files/a.md", dir / "volume/.Trash/1000"},
        {home / "files/folder/a.md", std::nullopt},
        {dir / "files/a.md", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Trash::trashHolding(c.item), c.trash) << c.item;

    // Only files/ is made here; recordArrival has to make info/ itself.
    fs::create_directories(home / "files");
    const auto original = dir / "Notes/a b.md";
    ASSERT_FALSE(Trash::recordArrival(home / "files/a b.md", original));
    // In the home Trash the record holds the absolute path, with the space written as %20.
    EXPECT_NE(fileText(home / "info/a b.md.trashinfo").find("Path=" + (dir / "Notes/a%20b.md").string() + "\n"),
              std::string::npos);
    EXPECT_TRUE(Trash::recordArrival(home / "files/a b.md", original)) << "a name with a record is taken";
    Trash::forgetRecord(home / "files/a b.md");
    EXPECT_FALSE(fs::exists(home / "info/a b.md.trashinfo"));

    const auto trash = dir / "volume" / user;
    fs::create_directories(trash / "files");
    ASSERT_FALSE(Trash::recordArrival(trash / "files/a.md", dir / "volume/Notes/a.md"));
    EXPECT_NE(fileText(trash / "info/a.md.trashinfo").find("\nPath=Notes/a.md\n"), std::string::npos)
        << "a volume's Trash names items relative to the volume";

    ASSERT_FALSE(Trash::recordArrival(dir / "elsewhere.md", original));
    EXPECT_FALSE(fs::exists(dir / "info")) << "no record outside a Trash";
}
