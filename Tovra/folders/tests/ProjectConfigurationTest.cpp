// ProjectConfigurationTest.cpp - the folder's settings file (its bounded read, the guarded save,
// the quick-notes folder) and the folder settings form over real folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "TovraCore/CoreError.hpp"
#include "folders/FolderError.hpp"
#include "folders/ProjectConfiguration.hpp"
#include "folders/WorkspaceFolderSettings.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;
namespace PC = tovra::ProjectConfiguration;

namespace {

constexpr const char* kFile = ".tovra/workspace.json";

// A settings object of exactly `size` bytes.
std::string settingsOfSize(std::size_t size) {
    // The filler takes what the frame leaves: 21 bytes of head and 2 of tail leave 65,513 for a
    // size of 65,536. A size below 23 would wrap the unsigned subtraction.
    const std::string head = R"({"inbox":"In","pad":")", tail = R"("})";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// The text of the error `call` throws, or "" when it throws none.
template <class Call> std::string failure(Call&& call) {
    // Lets a test compare the message the user would see. Something thrown that is not a
    // std::exception passes through and fails the test.
    try {
        call();
    } catch (const std::exception& error) {
        return errorDetail(error);
    }
    return {};
}

// The folder is deleted and made again: same path, another folder.
void replace(const fs::path& folder) {
    // Renamed, not deleted: while the old folder exists the new one cannot be given its inode
    // number, so the two stay distinguishable.
    fs::rename(folder, folder.string() + "-old");
    fs::create_directory(folder);
}

}  // namespace

TEST(ProjectConfiguration, ReadsTheSettingsFileWithinItsLimits) {
    struct Case {
        const char* name;
        // Nothing and "" differ: an absent file gives the defaults, an empty one is an error.
        std::optional<std::string> file;  // nothing: no settings file
        std::string error;                // "" when it is read
    };
    // The limit itself is still allowed, and one byte more is refused.
    const Case cases[] = {
        {"no file", std::nullopt, ""},
        {"65,536 bytes", settingsOfSize(65536), ""},
        {"65,537 bytes", settingsOfSize(65537), "Couldn’t read the folder settings."},
        {"not UTF-8", std::string("{\"inbox\":\"caf\xe9\"}"), "Couldn’t read the folder settings."},
        {"empty: the core decides", std::string(), "Couldn’t read the folder settings."},
        {"a path the core refuses", std::string(R"({"inbox":"../out"})"),
         "Use a relative path inside the project folder, without “..” or reserved file names."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        if (c.file) root.write(kFile, *c.file);
        EXPECT_EQ(failure([&] { PC::configuration(root.path()); }), c.error);
        // A refused file yields no configuration to look at.
        if (!c.error.empty()) continue;
        const auto read = PC::configuration(root.path());
        EXPECT_EQ(read.root, root.path());
        // The text as read, or nothing without a file. Saving later compares it with the disk to
        // notice changes.
        EXPECT_EQ(read.source, c.file);
        EXPECT_EQ(read.identity, PC::identity(root.path()));
        EXPECT_EQ(read.settings.templates, "Templates") << "the core's default for a missing key";
        EXPECT_EQ(read.settings.inbox, c.file ? "In" : "");
    }
}

TEST(ProjectConfiguration, RefusesAFolderThatIsGoneOrReplacedWhileRead) {
    TempDir base;
    const auto root = base.mkdir("Project");
    base.write("Project/.tovra/workspace.json", "{}");
    EXPECT_EQ(failure([&] { PC::configuration(base / "Missing"); }), "The project folder isn’t available.");
    try {
        // The callback runs in the middle of the read. The path is valid before and after, so just
        // comparing the folder's identity shows that the settings belong to another folder.
        PC::configuration(root, [&] { replace(root); });
        ADD_FAILURE() << "read from a folder replaced during the read";
    } catch (const FolderError& error) {
        EXPECT_EQ(error.kind(), FolderError::Case::unavailable);
    }
    EXPECT_EQ(failure([&] { PC::configuration(root); }), "") << "the new folder reads on its own";
}

TEST(ProjectConfiguration, PassesOnWhyAnUnreadableFileCannotBeRead) {
    TempDir root;
    const auto file = root.write(kFile, "{}");
    ::chmod(root.path().c_str(), 0755);
    ::chmod(file.parent_path().c_str(), 0755);
    ::chmod(file.c_str(), 0);
    // Root can read a file of mode 0, so the read runs without privileges. The folders above are
    // 0755, which leaves the file itself as the cause of EACCES. The result is 0 for the expected
    // error, 1 for no error and 2 for a different one.
    const int status = asUnprivileged([&] {
        try {
            PC::configuration(root.path());
        } catch (const FolderError& error) {
            return error.kind() == FolderError::Case::system && error.code() == EACCES ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(status, 0);
}

TEST(ProjectConfiguration, InboxIsTheProjectFolderWithoutASettingsFile) {
    TempDir root;
    // The default inbox is empty, which stands for the folder itself.
    EXPECT_EQ(PC::inboxFolder(root.path()), root.path());
    root.write(kFile, R"({"inbox":"Inbox/Quick"})");
    EXPECT_EQ(PC::inboxFolder(root.path()), root / "Inbox/Quick") << "folders made when used";
    root.write(kFile, R"({"inbox":"/etc"})");
    // An absolute path would lead out of the project.
    EXPECT_NE(failure([&] { PC::inboxFolder(root.path()); }), "");
}

TEST(ProjectConfiguration, SavingKeepsUnknownKeysAndMakesTheFolder) {
    TempDir root;
    auto read = PC::configuration(root.path());
    read.settings.inbox = "Inbox";
    // read was made without a file and there still is none, so this counts as unchanged and may be
    // written.
    PC::saveConfiguration(read);
    const auto written = fileText(root / kFile);
    EXPECT_EQ(PC::configuration(root.path()).settings.inbox, "Inbox") << ".tovra was made";

    // The core does not know "extra". It survives because the save works from the text that was
    // read, not from the known fields alone.
    root.write(kFile, R"({"extra":{"kept":[1,2]},"inbox":"Inbox"})");
    read = PC::configuration(root.path());
    read.settings.journal = "Journal";
    PC::saveConfiguration(read);
    const auto text = fileText(root / kFile);
    EXPECT_NE(text.find("\"kept\""), std::string::npos) << text;
    // The blank after the colon comes from the core's own layout, as the file above was written
    // without it.
    EXPECT_NE(text.find("\"journal\": \"Journal\""), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n') << "the core's text, written as it is";
}

TEST(ProjectConfiguration, NeverSavesOverNewerChanges) {
    TempDir root;
    root.write(kFile, "{}");
    const auto read = PC::configuration(root.path());
    // Both copies carry the source "{}". The first save changes the file, so the second no longer
    // matches what is on disk.
    auto first = read;
    first.settings.inbox = "A";
    PC::saveConfiguration(first);
    auto second = read;
    second.settings.inbox = "B";
    EXPECT_EQ(failure([&] { PC::saveConfiguration(second); }), "Folder settings changed. Reload them before saving.");
    EXPECT_EQ(PC::configuration(root.path()).settings.inbox, "A");

    // Another program writes between the check and the rename.
    auto fresh = PC::configuration(root.path());
    fresh.settings.inbox = "C";
    const auto theirs = std::string(R"({"inbox":"Theirs"})");
    EXPECT_EQ(failure([&] {
                  PC::saveConfiguration(fresh, [&](AtomicFile::Step step) {
                      // At this step the new text is in a temporary file but not yet in place. A
                      // check made just once, before writing, would miss the change and replace
                      // it.
                      if (step == AtomicFile::Step::synced) writeFile(root / kFile, theirs);
                  });
              }),
              "Folder settings changed. Reload them before saving.");
    EXPECT_EQ(fileText(root / kFile), theirs);
    // The one entry is workspace.json itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / ".tovra"), fs::directory_iterator()), 1)
        << "no temporary file left";

    // A file that appeared, or vanished, since the read counts as a change too.
    TempDir other;
    // Read without a file, so its source is nothing, and the "{}" written next differs from that
    // even though it sets no value.
    auto none = PC::configuration(other.path());
    other.write(kFile, "{}");
    EXPECT_EQ(failure([&] { PC::saveConfiguration(none); }), "Folder settings changed. Reload them before saving.");
    auto some = PC::configuration(other.path());
    fs::remove(other / kFile);
    EXPECT_EQ(failure([&] { PC::saveConfiguration(some); }), "Folder settings changed. Reload them before saving.");
    // The refused save must not bring back a file that was removed.
    EXPECT_FALSE(fs::exists(other / kFile));
}

TEST(ProjectConfiguration, RefusedSettingsWriteNothing) {
    struct Case {
        const char* name;
        TovraCore::WorkspaceSettings settings;
    };
    // The first three values are inbox, journal and templates.
    const Case cases[] = {
        {"journal outside", {"", "../out", "Templates", "", true}},
        {"templates reserved", {"", "", ".git", "", false}},
        {"inbox through a link outside", {"Link", "", "Templates", "", false}},
    };
    TempDir outside;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        // The name "Link" looks like a plain relative path. It leads outside just when the link is
        // followed, so checking the text alone would let it pass.
        root.symlink(outside.path().string(), "Link");
        auto read = PC::configuration(root.path());
        read.settings = c.settings;
        EXPECT_NE(failure([&] { PC::saveConfiguration(read); }), "");
        // The settings are checked before the folder for them is made, so a refusal leaves no
        // trace.
        EXPECT_FALSE(fs::exists(root / ".tovra"));
    }
    TempDir root;
    auto read = PC::configuration(root.path());
    // Same path, new identity: settings read from the old folder must not end up in the new one.
    replace(root.path());
    EXPECT_EQ(failure([&] { PC::saveConfiguration(read); }), "The project folder isn’t available.");
    EXPECT_FALSE(fs::exists(root / ".tovra"));

    // A folder from elsewhere may carry a settings folder that links out of it.
    const auto theirs = outside.write("workspace.json", "{}");
    TempDir linked;
    linked.symlink(outside.path().string(), ".tovra");
    EXPECT_NE(failure([&] { PC::configuration(linked.path()); }), "");
    EXPECT_EQ(fileText(theirs), "{}");
}

TEST(WorkspaceFolderSettings, AMissingFileCountsAsChangedUntilSaved) {
    TempDir root;
    // Construction does not touch the disk. The first read happens in appeared(), and until then
    // there is nothing a save could be compared with.
    WorkspaceFolderSettings form(root.path());
    EXPECT_TRUE(form.canRevert()) << "nothing read yet";
    EXPECT_FALSE(form.canSave());
    form.appeared();
    ASSERT_TRUE(form.configuration());
    EXPECT_EQ(form.fields().templates, "Templates") << "the core's defaults shown";
    EXPECT_TRUE(form.canRevert());
    // The fields equal the defaults, but without a file there is something to write, so saving is
    // offered.
    EXPECT_TRUE(form.canSave());

    form.save();
    EXPECT_FALSE(form.error());
    // Saving reads the file again, so the form holds the new text as its source. With the old one
    // the next save would be refused as a conflict.
    EXPECT_EQ(form.configuration()->source, fileText(root / kFile)) << "read back after saving";
    EXPECT_FALSE(form.canRevert());
    EXPECT_FALSE(form.canSave());

    form.fields().useDailyNotes = true;
    form.fields().journal = "Daily";
    EXPECT_TRUE(form.canSave());
    // Putting the values back by hand ends the change, since the fields are compared with those
    // last read and edits are not tracked.
    form.fields().useDailyNotes = false;
    form.fields().journal = "";
    EXPECT_FALSE(form.hasChanges()) << "compared field by field";
}

TEST(WorkspaceFolderSettings, ShowsWhyReadingOrSavingFailed) {
    TempDir root;
    // An unfinished object, which the core cannot parse.
    root.write(kFile, "{");
    WorkspaceFolderSettings form(root.path());
    // Typed before the first read, to show that a failed read leaves the fields alone.
    form.fields().inbox = "typed";
    form.appeared();
    EXPECT_EQ(form.error(), "Couldn’t read the folder settings.");
    EXPECT_EQ(form.fields().inbox, "typed") << "what was typed stays";
    EXPECT_FALSE(form.configuration());
    EXPECT_TRUE(form.canRevert());

    root.write(kFile, "{}");
    // A read that succeeds does replace the fields, clears the error and makes saving possible.
    form.reload();
    EXPECT_FALSE(form.error());
    EXPECT_EQ(form.fields().inbox, "");

    form.fields().journal = "../x";
    // Refused by the core's path rule before anything is written, so the file stays "{}".
    form.save();
    EXPECT_EQ(form.error(), "Use a relative path inside the project folder, without “..” or reserved file names.");
    EXPECT_EQ(fileText(root / kFile), "{}");

    form.fields().journal = "Daily";
    // The form still holds "{}" as its source, so this outside write makes the save below a
    // conflict.
    root.write(kFile, R"({"inbox":"Other"})");
    form.save();
    EXPECT_EQ(form.error(), "Folder settings changed. Reload them before saving.");
    EXPECT_EQ(form.fields().journal, "Daily") << "kept to correct or revert";
    // Reloading is the way out of a conflict: it takes the other program's inbox and drops the
    // typed journal.
    form.reload();
    EXPECT_EQ(form.fields().inbox, "Other");
    EXPECT_EQ(form.fields().journal, "");

    // The form was read from the old folder, so its identity no longer fits the one at this path.
    replace(root.path());
    form.fields().inbox = "New";
    form.save();
    EXPECT_EQ(form.error(), "The project folder isn’t available.");
}
