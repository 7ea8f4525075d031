// BacklinksTest.cpp - the backlinks' reading on real folders, without a display: batches that
// stop at their byte limit, files at the size limit, notes swapped for links, cancellation
// between files, and the job input's names.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "links/Backlinks.hpp"
#include "testing/TempDir.hpp"
#include "TovraCore/CoreError.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;

const std::string kCafe = "Caf\u00e9";         // composed
const std::string kCafeNfd = "Cafe\u0301";     // decomposed

class BacklinksTest : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return (files.path() / name).string(); }
    std::vector<std::string> paths(std::initializer_list<const char*> names) const {
        std::vector<std::string> out;
        for (const auto* name : names) out.push_back(at(name));
        return out;
    }
    static std::vector<std::string> read(const Backlinks::Batch& batch, const fs::path& root) {
        std::vector<std::string> out;
        for (const auto& document : batch.documents) out.push_back(fs::relative(document.path, root).string());
        return out;
    }

    TempDir files;
    TempDir elsewhere;
};

// Each batch takes documents while its bytes stay below the limit; what cannot be read is used
// up and left out, so that every call goes on past it.
TEST_F(BacklinksTest, BatchesStopAtTheirLimitAndLeaveOutWhatCannotBeRead) {
    files.write("a.md", std::string(10, 'a'));
    files.write("b.md", std::string(10, 'b'));
    files.write("c.md", std::string(10, 'c'));
    files.write("big.md", std::string(kBacklinkFileBytes + 1, 'x'));
    files.write("exact.md", std::string(kBacklinkFileBytes, 'x'));
    fs::create_directory(files.path() / "folder.md");
    fs::create_directory_symlink(elsewhere.path(), files.path() / "linked");
    elsewhere.write("inside.md", "[[Café]]");
    fs::create_symlink(elsewhere.write("private.md", "[[Café]]"), files.path() / "link.md");

    struct Case {
        const char* name;
        BacklinkLimits limits;
        std::vector<std::string> candidates;
        std::vector<std::string> documents;
        std::size_t used;
    };
    BacklinkLimits small;
    small.batchBytes = 20;
    const std::vector<Case> cases{
        {"the limit met ends the batch", small, paths({"a.md", "b.md", "c.md"}), {"a.md", "b.md"}, 2},
        {"the last document may cross it", small, paths({"a.md", "exact.md", "c.md"}), {"a.md", "exact.md"}, 2},
        {"one byte over the file limit is left out, the limit itself read", {}, paths({"big.md", "exact.md", "a.md"}),
         {"exact.md"}, 2},
        {"links, folders, missing files and paths behind a linked folder", small,
         paths({"link.md", "folder.md", "gone.md", "linked/inside.md", "c.md"}), {"c.md"}, 5},
        {"a path outside the folder", small, {elsewhere.path() / "inside.md", at("a.md")}, {"a.md"}, 2},
    };
    for (const auto& c : cases) {
        const auto batch = Backlinks::documents(files.path().string(), c.candidates, c.limits);
        EXPECT_EQ(read(batch, files.path()), c.documents) << c.name;
        EXPECT_EQ(batch.used, c.used) << c.name;
    }
    EXPECT_EQ(Backlinks::documents(files.path().string(), {}, small).used, 0u);
}

// A note swapped for a link to a private file between the search and the read is left out:
// its target's text never reaches the page.
TEST_F(BacklinksTest, ANoteSwappedForALinkIsLeftOut) {
    files.write("swap.md", "[[Café]] public\n");
    files.write("after.md", "[[Café]]\n");
    const auto secret = elsewhere.write("secret.md", "[[Café]] secret\n");
    const auto swap = at("swap.md");
    const auto batch = Backlinks::documents(files.path().string(), paths({"swap.md", "after.md"}), {}, nullptr,
                                            [&](const std::string& path) {
                                                if (path != swap) return;
                                                fs::remove(swap);
                                                fs::create_symlink(secret, swap);
                                            });
    EXPECT_EQ(read(batch, files.path()), std::vector<std::string>{"after.md"});
    EXPECT_EQ(batch.used, 2u);
}

// Cancelling stops the reading before its next file.
TEST_F(BacklinksTest, CancellingStopsBeforeTheNextFile) {
    files.write("a.md", "a");
    files.write("b.md", "b");
    GCancellable* cancellable = g_cancellable_new();
    std::vector<std::string> opened;
    EXPECT_THROW(Backlinks::documents(files.path().string(), paths({"a.md", "b.md"}), {}, cancellable,
                                      [&](const std::string& path) {
                                          opened.push_back(path);
                                          g_cancellable_cancel(cancellable);
                                      }),
                 TovraCore::TaskCancelled);
    EXPECT_EQ(opened, paths({"a.md"}));
    g_object_unref(cancellable);
}

// The input names only what begins with the note's name, composed and in any case; the note is
// always among the files, and no document is sent with it.
TEST_F(BacklinksTest, InputKeepsWhatBeginsWithTheNotesName) {
    const auto note = files.write(kCafe + ".md", "# Café\n");
    files.write("caf\u00e9 notes.md");
    files.write(kCafeNfd + " too.md");
    files.write("cafe.md");
    files.write("sub/" + kCafe + " inner.md");
    files.write("sub/other.md");
    fs::create_directory(files.path() / (kCafe + " folder"));
    // Links, hidden items and what lies behind them are no part of the walk, named alike or not.
    fs::create_symlink(files.path() / "cafe.md", files.path() / (kCafe + " link.md"));
    fs::create_directory_symlink(files.path() / "sub", files.path() / (kCafe + " linked"));
    fs::create_directory_symlink(files.path() / "sub", files.path() / "linked");
    files.write("." + kCafe + " hidden.md");
    files.write(".hidden/" + kCafe + " inside.md");
    const auto input = Backlinks::input(files.path(), note, {{"obsidian", true}});
    const auto relative = [&](const std::vector<std::string>& paths) {
        std::vector<std::string> out;
        for (const auto& path : paths) out.push_back(fs::relative(path, files.path()).string());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(relative(input.files), (std::vector<std::string>{kCafeNfd + " too.md", kCafe + ".md",
                                                               "caf\u00e9 notes.md", "sub/" + kCafe + " inner.md"}));
    EXPECT_EQ(relative(input.directories), std::vector<std::string>{kCafe + " folder"});
    EXPECT_EQ(input.current, note.string());
    EXPECT_EQ(input.root, files.path().string());
    EXPECT_TRUE(input.documents.empty());
    EXPECT_TRUE(input.caseSensitive);
    EXPECT_EQ(input.flags, (std::map<std::string, bool>{{"obsidian", true}}));

    // The note need not be where the walk looks (a hidden one is not listed).
    const auto hidden = files.write(".Caf\u00e9.md");
    const auto own = Backlinks::input(files.path(), hidden, {});
    EXPECT_NE(std::find(own.files.begin(), own.files.end(), hidden.string()), own.files.end());
    EXPECT_THROW(Backlinks::input(files.path() / "missing", note, {}), std::exception);
}

TEST_F(BacklinksTest, NamesAreComposedAndDecomposedOnce) {
    EXPECT_EQ(Backlinks::names(kCafeNfd), (std::vector<std::string>{kCafe, kCafeNfd}));
    EXPECT_EQ(Backlinks::names("plain"), std::vector<std::string>{"plain"});
}

}  // namespace
}  // namespace tovra::test
