// HelpDocumentsTest.cpp - the read-only copies of the help documents.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "menus/HelpDocuments.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace tovra {
namespace {

namespace fs = std::filesystem;
using test::fileText;
using test::TempDir;
using test::writeFile;

// Checks the copying of help documents from a resource folder to a data folder. The owner's write
// bit, which this helper reads, carries the rule: a read-only copy may be replaced, a writable one
// belongs to the user. The first test calls refresh several times on the same folder, so each step
// depends on the files left by the one before. The second test compares the menu titles with the
// documents in the source tree.
bool readOnly(const fs::path& file) {
    return (fs::status(file).permissions() & fs::perms::owner_write) == fs::perms::none;
}

TEST(HelpDocuments, CopiesAreReadOnlyAndKeptWhenTheUserMadeThemWritable) {
    TempDir dir;
    const auto resources = dir / "res/Help";
    const auto folder = dir / "data/Help";
    writeFile(resources / "Quick Start.md", "# Start\n");
    writeFile(resources / "Tables.md", "# Tables\n");
    writeFile(resources / "images/table.png", "png");
    writeFile(resources / ".DS_Store", "junk");
    writeFile(resources / ".drafts/Plan.md", "draft");
    // Lies beside the Help folder, not in it, so it is copied only when its path is passed on its
    // own.
    writeFile(dir / "res/Acknowledgments.md", "# Thanks\n");

    // First use: every file below the resource folder, read-only, hidden entries left out.
    EXPECT_EQ(HelpDocuments::refresh(resources, folder, "Quick Start"), folder / "Quick Start.md");
    for (const auto* name : {"Quick Start.md", "Tables.md", "images/table.png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fileText(folder / name), fileText(resources / name));
        EXPECT_TRUE(readOnly(folder / name));
    }
    EXPECT_FALSE(fs::exists(folder / ".DS_Store"));
    EXPECT_FALSE(fs::exists(folder / ".drafts"));

    // A changed source replaces a read-only copy; a copy the user made writable is kept.
    writeFile(resources / "Quick Start.md", "# Start, version 2\n");
    writeFile(resources / "Tables.md", "# Tables, version 2\n");
    // The write bit has to come first: an ordinary user cannot write to the read-only copy, and
    // the bit is what marks it as the user's.
    fs::permissions(folder / "Tables.md", fs::perms::owner_write, fs::perm_options::add);
    writeFile(folder / "Tables.md", "# My notes on tables\n");
    HelpDocuments::refresh(resources, folder, "Tables");
    // The call asked for Tables, yet Quick Start is new as well: a refresh updates all copies, not
    // just the one it returns.
    EXPECT_EQ(fileText(folder / "Quick Start.md"), "# Start, version 2\n");
    EXPECT_TRUE(readOnly(folder / "Quick Start.md"));
    EXPECT_EQ(fileText(folder / "Tables.md"), "# My notes on tables\n");
    EXPECT_FALSE(readOnly(folder / "Tables.md"));

    // A top-level document opens without the folder; a name with neither opens nothing.
    EXPECT_EQ(HelpDocuments::refresh(dir / "none", folder, "Acknowledgments", dir / "res/Acknowledgments.md"),
              folder / "Acknowledgments.md");
    EXPECT_TRUE(readOnly(folder / "Acknowledgments.md"));
    EXPECT_EQ(HelpDocuments::refresh(dir / "none", dir / "other", "Missing"), std::nullopt);
}

TEST(HelpDocuments, EveryMenuDocumentIsSupplied) {
    const fs::path resources = fs::path(TOVRA_SOURCE_RESOURCES) / "Help";
    // A title added to the menu without a Markdown file of exactly that name fails here.
    for (const auto& group : HelpDocuments::menuGroups())
        for (const auto* title : group) EXPECT_TRUE(fs::is_regular_file(resources / (std::string(title) + ".md"))) << title;
    EXPECT_TRUE(fs::is_regular_file(fs::path(TOVRA_SOURCE_RESOURCES) / "Acknowledgments.md"));
}

}  // namespace
}  // namespace tovra
