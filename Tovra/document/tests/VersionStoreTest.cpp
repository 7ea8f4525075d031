// VersionStoreTest.cpp - earlier contents of a file: order, repeats, the limit, private files,
// and contents that were tampered with.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "document/tests/SaveTestSupport.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

namespace {

FileTime at(std::int64_t seconds) { return FileTime(std::chrono::seconds(seconds)); }

std::vector<std::string> contents(const VersionStore& store, const fs::path& file) {
    std::vector<std::string> found;
    for (const auto& version : store.list(file)) {
        const auto bytes = store.read(file, version);
        found.push_back(bytes ? std::string(bytes->begin(), bytes->end()) : "<unreadable>");
    }
    return found;
}

}  // namespace

TEST(VersionStore, ListsNewestFirstKeepsNoRepeatsAndDropsTheOldest) {
    TempDir dir;
    VersionStore store(dir.path() / "Versions", 3);
    const auto file = dir.write("notes/a.md", "");
    const auto other = dir.write("notes/b.md", "");

    ASSERT_TRUE(store.add(file, bytesOf("one"), at(1)));
    ASSERT_TRUE(store.add(file, bytesOf("two"), at(2)));
    const auto repeated = store.add(file, bytesOf("two"), at(3));
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->date, at(2)) << "the newest version comes back instead of a copy";
    ASSERT_TRUE(store.add(other, bytesOf("other"), at(1)));
    EXPECT_EQ(contents(store, file), (std::vector<std::string>{"two", "one"}));

    // The same content again after another one is a version of its own.
    const std::string binary("\0binary\xff", 8);
    ASSERT_TRUE(store.add(file, bytesOf("one"), at(4)));
    ASSERT_TRUE(store.add(file, bytesOf(binary), at(5)));
    EXPECT_EQ(contents(store, file), (std::vector<std::string>{binary, "one", "two"}));
    const auto listed = store.list(file);
    EXPECT_EQ(listed[0].date, at(5));
    EXPECT_EQ(listed[0].size, 8);
    EXPECT_EQ(listed[0].sha, FileVersion::sha256(bytesOf(binary)));
    EXPECT_EQ(contents(store, other), std::vector<std::string>{"other"});
    // The dropped content went with its entry: three contents and an index per file.
    std::size_t files = 0;
    for (const auto& item : fs::recursive_directory_iterator(store.root())) files += item.is_regular_file();
    EXPECT_EQ(files, 3u + 1u + 1u + 1u);

    // A name that is not UTF-8 is kept like any other.
    const auto latin1 = dir.write("notes/caf\xe9.md", "");
    ASSERT_TRUE(store.add(latin1, bytesOf("caf\xe9"), at(1)));
    EXPECT_EQ(contents(store, latin1), std::vector<std::string>{"caf\xe9"});

    // A file reached through a link shares the versions of its target.
    fs::create_symlink(file, dir.path() / "link.md");
    EXPECT_EQ(store.list(dir.path() / "link.md"), store.list(file));
}

TEST(VersionStore, KeepsContentsPrivateAndTrustsNothingElse) {
    TempDir dir;
    VersionStore store(dir.path() / "Versions");
    const auto file = dir.write("a.md", "");
    const auto version = store.add(file, bytesOf("secret"), at(1));
    ASSERT_TRUE(version);
    EXPECT_EQ(modeOf(store.root()), 0700u);
    std::vector<fs::path> stored;
    for (const auto& item : fs::recursive_directory_iterator(store.root())) {
        if (item.is_directory()) {
            EXPECT_EQ(modeOf(item.path()), 0700u) << item.path();
        } else {
            EXPECT_EQ(modeOf(item.path()), 0600u) << item.path();
            stored.push_back(item.path());
        }
    }
    ASSERT_EQ(stored.size(), 2u) << "the index and one content";

    // A content changed behind the store's back is not handed out as the version.
    const auto content = stored[0].filename() == "index.json" ? stored[1] : stored[0];
    std::ofstream(content, std::ios::trunc) << "forged";
    EXPECT_FALSE(store.read(file, *version));

    // A store folder others can write is not trusted.
    ASSERT_TRUE(store.add(file, bytesOf("again"), at(2)));
    ASSERT_EQ(::chmod(store.root().c_str(), 0777), 0);
    EXPECT_TRUE(store.list(file).empty());
    EXPECT_FALSE(store.add(file, bytesOf("more"), at(3)));
}
