// AssetStoreTest.cpp - image writes on real folders: reuse of identical files, numbered names
// from the first free one, files that stay as they were, and writers racing on two threads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <latch>
#include <set>
#include <thread>

#include "assets/AssetStore.hpp"
#include "assets/Assets.hpp"
#include "settings/Defaults.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace fs = std::filesystem;
using namespace tovra;
using namespace tovra::test;

namespace {

// Uses lstat, so a symbolic link yields its own inode and not that of the file it points to. The
// struct starts zeroed because the result of the call isn't looked at.
ino_t inodeOf(const fs::path& file) {
    struct stat st {};
    ::lstat(file.c_str(), &st);
    return st.st_ino;
}

// Collects bare names of the direct entries only. A directory iterator has no fixed order, so the
// sorted set is what lets a whole folder be compared with an expected list, which also shows up
// stray files left by a write.
std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
}

// Uses EXPECT and not ASSERT because a gtest ASSERT can only return from a void function. After a
// failure the path is still returned, so the comparison at the call runs as well.
fs::path stored(std::string_view bytes, std::string_view name, const fs::path& folder) {
    const auto result = AssetStore::write(bytes, name, folder);
    EXPECT_TRUE(result.ok()) << (result.error ? result.error->description() : "");
    return result.file;
}

TEST(AssetStore, ReusesIdenticalFilesAndNumbersTheOthers) {
    TempDir dir;
    const fs::path folder = dir / "Trip.assets";
    // Made with its parents.
    EXPECT_EQ(stored("png one", "image.png", folder), folder / "image.png");
    EXPECT_EQ(stored("png one", "image.png", folder), folder / "image.png");
    // All the texts in this sequence are seven bytes long, so files can't be told apart by size
    // and their contents have to be compared.
    EXPECT_EQ(stored("png two", "image.png", folder), folder / "image-2.png");
    EXPECT_EQ(stored("png 333", "image.png", folder), folder / "image-3.png");
    // The search for an identical file goes on through the numbered names: image.png differs,
    // image-2.png matches and is returned, so no image-4.png appears.
    EXPECT_EQ(stored("png two", "image.png", folder), folder / "image-2.png");
    EXPECT_EQ(names(folder), (std::set<std::string>{"image.png", "image-2.png", "image-3.png"}));
    EXPECT_EQ(fileText(folder / "image-3.png"), "png 333");

    // A name without extension.
    writeFile(dir / "diagram", "other");
    // Without an extension the number goes at the very end of the name, giving diagram-2.
    EXPECT_EQ(stored("mine", "diagram", dir.path()), dir / "diagram-2");
}

TEST(AssetStore, TakesTheFirstFreeNumberAndLeavesExistingFilesAlone) {
    TempDir dir;
    writeFile(dir / "shot.png", "differs");   // other size
    writeFile(dir / "shot-2.png", "same bytes");
    writeFile(dir / "gap.png", "other bytes");  // same size, other bytes
    // Ten bytes, as long as "same bytes" and "third file", so only its contents show that it is a
    // different file.
    writeFile(dir / "gap-3.png", "also other");
    const auto before = names(dir.path());
    // Inodes are kept beside the names because a file replaced by a new one with the same name and
    // text would pass a check of names and contents.
    std::vector<std::pair<fs::path, ino_t>> inodes;
    for (const auto& name : before) inodes.emplace_back(dir / name, inodeOf(dir / name));

    // An identical numbered file is reused: nothing is written.
    EXPECT_EQ(stored("same bytes", "shot.png", dir.path()), dir / "shot-2.png");
    EXPECT_EQ(names(dir.path()), before);
    // The first free number, not the highest plus one; the same-size file is skipped.
    EXPECT_EQ(stored("same bytes", "gap.png", dir.path()), dir / "gap-2.png");
    // By now gap-2.png holds "same bytes" and gap-3.png was there from the start. Neither matches
    // "third file", so 4 is the first free number.
    EXPECT_EQ(stored("third file", "gap.png", dir.path()), dir / "gap-4.png");

    // An unchanged inode shows that no file was swapped for a new one. The texts checked below
    // cover the other case, a file overwritten in place.
    for (const auto& [file, inode] : inodes) EXPECT_EQ(inodeOf(file), inode) << file;
    EXPECT_EQ(fileText(dir / "shot.png"), "differs");
    EXPECT_EQ(fileText(dir / "gap.png"), "other bytes");
    EXPECT_EQ(fileText(dir / "gap-3.png"), "also other");
    EXPECT_EQ(fileText(dir / "gap-2.png"), "same bytes");

    // Neither a folder nor a link with the name counts as the same file.
    fs::create_directory(dir / "pic.png");
    // The target is relative and resolves beside the link, to a file that holds exactly "same
    // bytes". A comparison that followed links would therefore return pic-2.png.
    fs::create_symlink("shot-2.png", dir / "pic-2.png");
    EXPECT_EQ(stored("same bytes", "pic.png", dir.path()), dir / "pic-3.png");
}

TEST(AssetStore, AFileInTheFolderPlaceIsTheError) {
    TempDir dir;
    writeFile(dir / "Trip.assets", "a file");
    // Calls write directly because stored() expects success.
    const auto result = AssetStore::write("png", "image.png", dir / "Trip.assets");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error->code, 0);
    // The error names the folder that couldn't be used, not the image path below it.
    EXPECT_EQ(result.error->path, dir / "Trip.assets");
    EXPECT_NE(result.error->description().find("Trip.assets"), std::string::npos) << result.error->description();
    EXPECT_EQ(fileText(dir / "Trip.assets"), "a file");

    // A long name keeps fitting once numbered.
    const std::string longName = std::string(251, 'n') + ".png";
    // The name has 251 + 4 = 255 bytes, the usual limit for one file name, and the folder "long"
    // doesn't exist before this write.
    EXPECT_EQ(stored("one", longName, dir / "long"), dir / "long" / longName);
    const fs::path second = stored("two", longName, dir / "long");
    // The "-2" is paid for by the base name: 249 + 2 + 4 is 255 again. Adding the number without
    // cutting would give 257 bytes, which common file systems refuse.
    EXPECT_EQ(second.filename().string(), std::string(249, 'n') + "-2.png");
}

TEST(AssetStore, WritersOnTwoThreadsNeverShareOrSplitAFile) {
    // Large enough that the two writes overlap.
    const std::string first(1 << 20, 'a');
    // Differs from the first text in its last byte only. The sizes are equal, so a comparison has
    // to read to the end to find the difference.
    std::string second(1 << 20, 'a');
    second.back() = 'b';
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        // With `same`, both threads write the first text and must end up with one file. Without
        // it, they compete for the same name with different contents.
        for (const bool same : {true, false}) {
            TempDir dir;
            const fs::path folder = dir / "assets";
            // Holds each thread until both have arrived, so that the writes begin together and not
            // one after the other as the threads are created.
            std::latch start(2);
            // Each thread fills only its own slot, and the slots are read after both joins, so the
            // results need no lock.
            StoredFile results[2];
            auto writer = [&](int index) {
                start.arrive_and_wait();
                results[index] = AssetStore::write(index == 1 && !same ? second : first, "image.png", folder);
            };
            std::thread a(writer, 0);
            std::thread b(writer, 1);
            a.join();
            b.join();
            // Stands after the joins on purpose: a failed ASSERT leaves the test at once, and
            // destroying a thread that is still joinable ends the program.
            ASSERT_TRUE(results[0].ok() && results[1].ok());
            const auto present = names(folder);
            if (same) {
                EXPECT_EQ(results[0].file, results[1].file);
                EXPECT_EQ(present, (std::set<std::string>{"image.png"}));
            } else {
                EXPECT_NE(results[0].file, results[1].file);
                // Which thread gets image.png is left open, so the names are checked as a set and
                // the contents through the path each writer got back. The exact set also shows
                // that no temporary file stays behind.
                EXPECT_EQ(present, (std::set<std::string>{"image.png", "image-2.png"}));
                EXPECT_EQ(fileText(results[1].file), second);
            }
            EXPECT_EQ(fileText(results[0].file), first);
        }
    }
}

}  // namespace

namespace {

// A document harness with a preferences store and the asset store over it.
class AssetStoreQueue : public ::testing::Test {
protected:
    // The order of the members matters: the settings use the scheduler and the config folder, and
    // the store uses the settings and the queue. They are built from top to bottom and destroyed
    // in reverse.
    test::DocumentHarness h;
    TempDir config;
    Defaults defaults{config / "settings.json", h.scheduler, Defaults::Options{std::chrono::milliseconds(0), false}};
    AssetStore store{defaults, h.queue, h.files / "data/Untitled Assets"};

    // Runs the main context until `done` ran.
    StoredFile wait(const std::function<void(AssetStore::Done)>& start) {
        // The optional stays empty until the callback has run, which is what ends the loop. Each
        // turn blocks until the main context has something to do, and there is no timeout, so a
        // callback that never comes hangs the test.
        std::optional<StoredFile> result;
        start([&](StoredFile stored) { result = std::move(stored); });
        while (!result) g_main_context_iteration(h.mainContext(), TRUE);
        return std::move(*result);
    }
    // The returned function owns a copy of the text, so it stays valid after this call has ended,
    // whenever the store asks for the bytes.
    static AssetStore::Supplier bytes(std::string text) {
        return [text] { return SuppliedBytes{text, std::nullopt}; };
    }
};

TEST_F(AssetStoreQueue, StoresIntoTheImagesFolderAndRefersFromTheDocument) {
    const auto file = h.files.write("Trip.md", "---\ntypora-copy-images-to: pics\n---\n# Trip\n");
    auto doc = h.open(file);
    const auto first = wait([&](auto done) { store.store(bytes("png"), "image.png", doc, done); });
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.file, h.files / "pics/image.png");
    EXPECT_EQ(first.reference, "pics/image.png");
    EXPECT_EQ(fileText(first.file), "png");
    // The same bytes again: the same file.
    const auto again = wait([&](auto done) { store.storeFile(bytes("png"), "image.png", *doc, done); });
    EXPECT_EQ(again.file, first.file);
    // storeFile gives back only the file, while store also fills the reference to write into the
    // document.
    EXPECT_TRUE(again.reference.empty());
}

TEST_F(AssetStoreQueue, UntitledDocumentsWaitInTheirHoldingFolder) {
    auto doc = h.untitled();
    // Asks for relative references, to show that a document without a file gets a full address all
    // the same.
    defaults.set("imagePathsRelative", true);
    const auto stored = wait([&](auto done) { store.store(bytes("gif"), "a b.gif", doc, done); });
    ASSERT_TRUE(stored.ok());
    // The path keeps the space as it is. Only the reference escapes it, as %20.
    EXPECT_EQ(stored.file, store.holdRoot() / doc->holdId() / "a b.gif");
    EXPECT_EQ(stored.reference, Assets::fileAddress(stored.file));
    EXPECT_TRUE(stored.reference.ends_with("/Untitled%20Assets/" + doc->holdId() + "/a%20b.gif"));

    // By default the holding folders are in the application's data folder, taken at start.
    EnvGuard dataHome("XDG_DATA_HOME", (h.files / "share").string());
    // Leaves out the holding folder that the fixture passes explicitly. The guard has to stand
    // before this line, since the environment is read while the store is being built.
    AssetStore standard(defaults, h.queue);
    EXPECT_EQ(standard.holdRoot(), h.files / "share/tovra/Untitled Assets");
}

TEST_F(AssetStoreQueue, ErrorsOfTheSupplierAndTheFolderComeBack) {
    const auto file = h.files.write("Trip.md", "# Trip\n");
    auto doc = h.open(file);
    const auto supplied = wait([&](auto done) {
        // Gives no bytes but an error with its own code, 7, so the check below can tell that this
        // very error came through and wasn't replaced by one of the store's.
        store.store([] { return SuppliedBytes{{}, AppError{"test", 7, "No bytes.", {}, {}}}; }, "image.png", doc, done);
    });
    ASSERT_FALSE(supplied.ok());
    EXPECT_EQ(supplied.error->code, 7);
    // The folder isn't created when the supplier fails, so a failed insertion leaves no empty
    // folder beside the document.
    EXPECT_FALSE(fs::exists(h.files / "Trip.assets"));

    // Trip.assets is the folder that Trip.md uses by default, so a plain file there blocks the
    // write even though the supplier delivers its bytes.
    writeFile(h.files / "Trip.assets", "a file");
    const auto blocked = wait([&](auto done) { store.store(bytes("png"), "image.png", doc, done); });
    ASSERT_FALSE(blocked.ok());
    EXPECT_TRUE(blocked.reference.empty());
    EXPECT_EQ(fileText(h.files / "Trip.assets"), "a file");
}

}  // namespace
