// OtherVolumeTrashTest.cpp - trashing on a file system of its own, mounted by the test: the
// volume's Trash with its record, undo and redo, names that clash, and the case where no Trash
// can be made. The process takes a mount namespace of its own before any thread starts, so
// that nothing it mounts is seen outside it or outlives it.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>

#include "folders/FileOps.hpp"
#include "folders/FileOpsError.hpp"
#include "folders/WikiRename.hpp"
#include "folders/tests/FoldersTestSupport.hpp"
#include "storage/Trash.hpp"
#include "testing/FakeWikiRename.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

namespace {

// Why this process cannot mount, or empty. Settled before main, while it has one thread.
const std::string kCannotMount = [] {
    // unshare needs a privilege that many test environments lack. The failure is kept as text,
    // which SetUp later gives as the reason for skipping.
    if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace here: ") + std::strerror(errno);
    // A new namespace takes over how mounts propagate, and where "/" is shared a later tmpfs would
    // still show up outside. Making the whole tree private stops that.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mounts cannot be made private here: ") + std::strerror(errno);
    return std::string();
}();

// A small tmpfs on a folder of the test's own, unmounted however the test ends.
class ScratchVolume {
public:
    ScratchVolume() : top_(dir_ / "volume") {
        fs::create_directory(top_);
        // Without a private namespace the mount would land in the one the rest of the system uses,
        // so it is not even tried.
        if (!kCannotMount.empty()) {
            why_ = kCannotMount;
        } else if (::mount("tovra-test", top_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m,mode=0755") != 0) {
            why_ = std::string("tmpfs cannot be mounted here: ") + std::strerror(errno);
        }
    }
    ~ScratchVolume() {
        // An empty why_ means the mount succeeded and there is something to release. MNT_DETACH
        // takes the volume away even if a file on it is still open. The body runs before dir_ is
        // destroyed, so the mount is gone by then.
        if (why_.empty()) ::umount2(top_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    ScratchVolume(const ScratchVolume&) = delete;
    ScratchVolume& operator=(const ScratchVolume&) = delete;

    /// Why there is no volume; empty when it is mounted.
    const std::string& unavailable() const { return why_; }
    const fs::path& top() const { return top_; }

private:
    // Declared before top_, which is built from it, and so destroyed after it.
    TempDir dir_;
    fs::path top_;
    std::string why_;
};

// Makes the parent folders, replaces what the file held, and returns the path so that a call can
// stand inside an expression.
fs::path put(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary: it is closed at the end of this statement, so the bytes can be
    // read back once put returns. The explicit size lets zero bytes through.
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

class OtherVolumeTrash : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no test touches the plain folder
        // that is there when the mount failed.
        if (!volume.unavailable().empty()) GTEST_SKIP() << volume.unavailable();
        // The word struct is needed because stat also names the function. st_dev tells file
        // systems apart: were the two numbers equal, the tests would say nothing about another
        // volume.
        struct ::stat here {}, there {};
        ASSERT_EQ(::stat(fs::temp_directory_path().c_str(), &here), 0);
        ASSERT_EQ(::stat(volume.top().c_str(), &there), 0);
        ASSERT_NE(here.st_dev, there.st_dev) << "the home Trash is on the scratch volume";
    }

    // With user id 1000 this is .Trash-1000 at the top of the volume.
    fs::path userTrash() const { return volume.top() / (".Trash-" + std::to_string(::getuid())); }

    SidebarHarness h;
    ScratchVolume volume;
    FakeWikiRename links;
    std::vector<std::string> presented;
    // Comes last because it is built from links and h.queue, and its handler writes to presented.
    // Errors met during undo and redo arrive in that handler as text, while trash itself throws to
    // its caller.
    FileOps ops{links, h.queue, {{}, [this](const std::exception& e) { presented.push_back(e.what()); }}};
};

TEST_F(OtherVolumeTrash, TrashWritesTheVolumesTrashAndUndoPutsTheFileBackByteForByte) {
    // Bytes no text conversion would keep.
    const std::string bytes("r\xC3\xA9sum\xC3\xA9\0\r\n\xFF tail", 16);
    fs::create_directories(volume.top() / "Notes/sub dir");
    const auto file = volume.top() / "Notes/sub dir/Plan é.md";
    put(file, bytes);
    // The path in the record is relative to the top of the volume, so it holds wherever the volume
    // is mounted. It is percent-encoded byte by byte: a space is %20, é is %C3%A9, and the slashes
    // stay.
    const std::regex record(
        "\\[Trash Info\\]\nPath=Notes/sub%20dir/Plan%20%C3%A9\\.md\n"
        "DeletionDate=\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\n");

    ASSERT_TRUE(ops.canTrash(file));
    ops.trash(file, "Move to Trash");
    const auto trashed = userTrash() / "files/Plan é.md";
    const auto info = userTrash() / "info/Plan é.md.trashinfo";
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(fileText(trashed), bytes);
    EXPECT_TRUE(std::regex_match(fileText(info), record)) << fileText(info);
    // The mask leaves out special bits such as setgid. What remains must be 0700, so that other
    // users cannot look into the Trash.
    EXPECT_EQ(fs::status(userTrash()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(ops.undo().undoMenuItemTitle(), "Undo Move to Trash");

    ops.undo().undo();
    EXPECT_TRUE(presented.empty()) << presented.front();
    EXPECT_EQ(fileText(file), bytes) << "back under its name, byte for byte";
    EXPECT_FALSE(fs::exists(trashed));
    EXPECT_FALSE(fs::exists(info)) << "the Trash no longer lists it";

    ops.undo().redo();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(fileText(trashed), bytes) << "the same place in the volume's Trash";
    EXPECT_TRUE(std::regex_match(fileText(info), record)) << fileText(info);

    // Undo never replaces what took the name meanwhile.
    put(file, "newer");
    // The redo above emptied the name and put() filled it again. The undo has to fail without
    // throwing: one message in presented, both files untouched.
    ops.undo().undo();
    EXPECT_EQ(presented.size(), 1u);
    EXPECT_EQ(fileText(file), "newer");
    EXPECT_EQ(fileText(trashed), bytes);
}

TEST_F(OtherVolumeTrash, NamesThatClashInTheTrashTakeNewOnes) {
    const auto a = volume.top() / "A/note.md";
    const auto b = volume.top() / "B/note.md";
    put(a, "a");
    put(b, "b");
    // Another program's record claims the second name already.
    fs::create_directories(userTrash() / "info");
    // There is a record here but no file of that name under files/, so looking there alone would
    // find note.2.md free. The first note takes note.md, and the second passes over 2 and becomes
    // note.3.md.
    put(userTrash() / "info/note.2.md.trashinfo", "[Trash Info]\n");

    ops.trash(a, "Move to Trash");
    ops.trash(b, "Move to Trash");
    EXPECT_EQ(fileText(userTrash() / "files/note.md"), "a");
    EXPECT_EQ(fileText(userTrash() / "files/note.3.md"), "b");
    // The leading newline ties Path= to the start of a line.
    EXPECT_NE(fileText(userTrash() / "info/note.3.md.trashinfo").find("\nPath=B/note.md\n"), std::string::npos);
    EXPECT_EQ(fileText(userTrash() / "info/note.2.md.trashinfo"), "[Trash Info]\n") << "the other record stays";

    // Undo runs backwards: B's note returns first, then A's.
    ops.undo().undo();
    ops.undo().undo();
    EXPECT_EQ(fileText(a), "a");
    EXPECT_EQ(fileText(b), "b");
}

TEST_F(OtherVolumeTrash, TheVolumesTrashFolderIsChosenSafely) {
    const auto uid = std::to_string(::getuid());
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::optional<fs::path> trash;  // relative to the volume's top; none: no Trash
    };
    const Case cases[] = {
        {"none yet: made", [] {}, fs::path(".Trash-" + uid)},
        {"an administrator's sticky .Trash",
         [&] {
             fs::create_directory(volume.top() / ".Trash");
             // In a folder with the sticky bit, a user who owns neither the folder nor the entry
             // cannot rename or remove it. That is what makes one .Trash fit for several users,
             // with a subfolder named by user id.
             fs::permissions(volume.top() / ".Trash", fs::perms::all | fs::perms::sticky_bit);
         },
         fs::path(".Trash") / uid},
        {".Trash without the sticky bit is not used",
         [&] {
             fs::create_directory(volume.top() / ".Trash");
             fs::permissions(volume.top() / ".Trash", fs::perms::all);
         },
         fs::path(".Trash-" + uid)},
        {"a link in place of the user's Trash",
         [&] {
             fs::create_directory(volume.top() / "elsewhere");
             // Following the link would put the file in a folder of someone else's choosing, so no
             // Trash is expected here, not even another name.
             fs::create_directory_symlink("elsewhere", volume.top() / (".Trash-" + uid));
         },
         std::nullopt},
        {"a file in place of the user's Trash",
         [&] { put(volume.top() / (".Trash-" + uid), "not a folder"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one volume. What an earlier one left, such as a .Trash folder, would
        // change the choice in the next.
        for (const auto& entry : fs::directory_iterator(volume.top())) fs::remove_all(entry.path());
        c.prepare();
        const auto file = put(volume.top() / "Folder/x.md", "x");
        const auto want = c.trash ? std::optional(volume.top() / *c.trash) : std::nullopt;
        EXPECT_EQ(Trash::trashFor(file), want);
        if (want) {
            ops.trash(file, "Move to Trash");
            EXPECT_EQ(fileText(*want / "files/x.md"), "x");
            continue;
        }
        // No Trash: nothing happens until the user agrees to delete for good, with no undo.
        EXPECT_FALSE(ops.canTrash(file));
        // Earlier cases have left undo steps behind, so the newest title is noted and compared
        // afterwards instead of expecting an empty history.
        const auto steps = ops.undo().canUndo() ? ops.undo().undoMenuItemTitle() : "";
        try {
            ops.trash(file, "Move to Trash");
            ADD_FAILURE() << "trashed without a Trash";
        } catch (const FileOpsError& error) {
            EXPECT_EQ(error.kind(), FileOpsError::Case::noTrash);
        }
        EXPECT_EQ(fileText(file), "x");
        // The folder goes with the file inside it.
        ops.deleteForGood(file.parent_path());
        EXPECT_FALSE(fs::exists(file.parent_path()));
        EXPECT_EQ(ops.undo().canUndo() ? ops.undo().undoMenuItemTitle() : "", steps) << "no undo step";
        if (fs::exists(volume.top() / "elsewhere")) {
            EXPECT_TRUE(fs::is_empty(volume.top() / "elsewhere")) << "nothing went through the link";
        }
    }
}

}  // namespace
