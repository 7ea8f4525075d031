// QuickNoteTest.cpp - making quick notes in real folders with a manual clock, where they go,
// and the removal of the ones left empty.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "folders/Alerts.hpp"
#include "folders/FileOps.hpp"
#include "folders/WikiRename.hpp"
#include "notes/QuickNote.hpp"
#include "settings/Defaults.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The name follows from the fixed time in Harness::hooks: 7 March 2025, 09:05, with the seconds
// left out. Later notes get a number before the extension.
constexpr const char* kName = "2025-03-07 09.05.md";

// With `busy_` set, making a note is refused, which gives the tests a failure that needs no broken
// folder. Everything else finishes at once or does nothing.
class Links : public WikiRename {
public:
    bool busy() const override { return busy_; }
    void whenIdle(std::function<void()> work) override { work(); }
    void update(const fs::path&, const fs::path&, const fs::path&, bool) override {}
    bool busy_ = false;
};

// Stands for both the window a request comes from and the one the new note is shown in. The
// bookmark and identity are fixed words, so a test can see them carried from one window to the
// other.
class Window : public NoteWindow {
public:
    void refreshRoot() override { ++refreshes; }
    std::optional<fs::path> selectedFolder() const override { return selected; }
    std::optional<fs::path> root() const override { return rootFolder; }
    std::optional<std::string> rootBookmark() const override { return "bookmark"; }
    std::optional<std::string> rootIdentity() const override { return "identity"; }
    void restoreRoot(const fs::path& folder, const std::optional<std::string>& bookmark,
                     const std::optional<std::string>& identity) override {
        // The three parts are joined into one string, so a single comparison covers them; it stays
        // empty when restoreRoot is not called.
        restored = folder.string() + " " + bookmark.value_or("") + " " + identity.value_or("");
    }
    void openInPlace(const fs::path&) override { ADD_FAILURE() << "a quick note opens in a window of its own"; }

    std::optional<fs::path> selected, rootFolder;
    std::string restored;
    int refreshes = 0;
};

// Everything a quick-note test needs, with the document harness's clock and scheduler.
class Harness : public DocumentHarness, public Alerts {
public:
    /// `settingsWindow`: a settings window exists for "Open Settings" to show.
    explicit Harness(bool settingsWindow = true)
        : defaults(config.path() / "settings.json", scheduler, Defaults::Options{0ms, false}),
          fileOps(links, queue, {}),
          notes({defaults, clock, scheduler, fileOps, *this}, hooks(settingsWindow)) {
        defaults.registerDefaults({{"quickNoteShortcut", true}, {"quickNoteMenuBar", false}, {"quickNoteFolder", ""}});
    }

    void show(Alert alert, std::function<void(std::size_t)> answered) override {
        alerts.push_back(alert.message + " / " + alert.detail);
        buttons = alert.buttons;
        // The answer is kept rather than given, so a test can look at the alert first and then
        // press a button by its index.
        answer = std::move(answered);
    }

    QuickNoteHooks hooks(bool settingsWindow) {
        QuickNoteHooks h;
        // The hooks read the harness's fields when they are called, so a test may change `recent`,
        // `documents` or `openError` after construction.
        h.recentPaths = [this] { return recent; };
        h.openDocuments = [this] { return documents; };
        h.openDocument = [this](const fs::path& note, OpenNoteDone done) {
            opened.push_back(note);
            // The open finishes inside the call. An empty `openError` means success, and `shownIn`
            // is handed over as the new note's window.
            done(openError, &shownIn);
        };
        // Without a settings window the hook stays an empty function, and calling one would throw
        // std::bad_function_call.
        if (settingsWindow) h.showSettings = [this] { ++settingsShown; };
        h.setShortcut = [this](bool on) { applied.push_back(std::string("shortcut ") + (on ? "on" : "off")); };
        h.setMenuBarItem = [this](bool on) { applied.push_back(std::string("menu bar ") + (on ? "on" : "off")); };
        // This time does not move with the test clock, so every note wants the same name and later
        // ones must be numbered.
        h.now = [] { return TovraCore::Moment{2025, 3, 7, 5, 9, 5, 41, 0}; };
        return h;
    }

    TempDir config;
    Defaults defaults;
    Links links;
    FileOps fileOps;
    std::vector<fs::path> recent;
    std::vector<std::shared_ptr<MarkdownDocument>> documents;
    std::vector<fs::path> opened;
    std::optional<Alert> openError;
    Window shownIn;
    std::vector<std::string> alerts;
    /// The buttons of the last alert.
    std::vector<std::string> buttons;
    std::function<void(std::size_t)> answer;
    std::vector<std::string> applied;
    int settingsShown = 0;
    // Declared last because it is built from the members above; it is also destroyed first, while
    // they still exist.
    QuickNote notes;
};

}  // namespace

TEST(QuickNote, RequestsWithinHalfASecondMakeOneNote) {
    Harness h;
    h.defaults.set("quickNoteFolder", h.files.path().string());
    EXPECT_EQ(h.notes.make(nullptr), h.files / kName);
    // Exactly 500 ms later still counts as a double press; the next millisecond does not.
    h.advance(500ms);
    EXPECT_EQ(h.notes.make(nullptr), std::nullopt) << "a double press";
    h.advance(1ms);
    EXPECT_EQ(h.notes.make(nullptr), h.files / "2025-03-07 09.05 2.md") << "the same minute";
    EXPECT_EQ(h.opened, (std::vector<fs::path>{h.files / kName, h.files / "2025-03-07 09.05 2.md"}));
    EXPECT_EQ(h.notes.made().size(), 2u);
    EXPECT_TRUE(h.alerts.empty());
    struct ::stat st {};
    ASSERT_EQ(::stat((h.files / kName).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // file's mode is 0644, with 077 it is 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644 & ~mask);

    // A failure lets the next request through at once.
    h.defaults.set("quickNoteFolder", (h.files / "Gone/Notes").string());
    // The wait makes sure that the missing parent folder, and not the double-press rule, is what
    // refuses this request. The one after it comes with no wait at all.
    h.advance(1s);
    EXPECT_EQ(h.notes.make(nullptr), std::nullopt);
    h.defaults.set("quickNoteFolder", h.files.path().string());
    EXPECT_EQ(h.notes.make(nullptr), h.files / "2025-03-07 09.05 3.md");
}

TEST(QuickNote, AnExistingFileIsNeverOpenedForWriting) {
    Harness h;
    h.defaults.set("quickNoteFolder", h.files.path().string());
    h.files.write(kName, "keep");
    // The link's target does not exist, so a check that follows links would call this name free.
    // The note must skip it and take number 3.
    h.files.symlink("nowhere", "2025-03-07 09.05 2.md");
    EXPECT_EQ(h.notes.make(nullptr), h.files / "2025-03-07 09.05 3.md");
    EXPECT_EQ(fileText(h.files / kName), "keep");
    EXPECT_FALSE(fs::exists(h.files / "nowhere")) << "a dangling link is not followed";

    ::chmod(h.files.path().c_str(), 0755);
    // The last note was just made, so without this wait the next request would be dropped as a
    // double press and show no alert.
    h.advance(1s);
    // Mode 0755 lets another user enter the folder but not write to it, so creating the file is
    // the step that fails. The returned number tells the outcomes apart: 1 if a note was made, 2
    // if the alert was different, 0 if all was as expected.
    const int status = asUnprivileged([&] {
        if (h.notes.make(nullptr)) return 1;
        return h.alerts == std::vector<std::string>{"Couldn’t create a quick note in “" + h.files.path().filename().string() +
                                                    "”. / The file “2025-03-07 09.05 4.md” couldn’t be created. "
                                                    "Permission denied"}
                   ? 0
                   : 2;
    });
    EXPECT_EQ(status, 0);
}

TEST(QuickNote, FolderIsTheSettingElseARecentFolderElseDocuments) {
    TempDir dir;
    const auto documents = dir / "Documents";
    const auto recentFolder = dir.mkdir("Recent");
    // The first three entries must each be passed over for a different reason: a file, a folder
    // inside a Trash, and a path that is gone. Of the two usable folders the earlier one wins.
    const std::vector<fs::path> recent{dir.write("note.md"), dir.mkdir(".Trash-1000/files/Old"), dir / "Gone",
                                       recentFolder, dir.mkdir("Older")};
    const fs::path home = g_get_home_dir();
    struct Case {
        const char* name;
        std::string setting;
        std::vector<fs::path> recent;
        fs::path folder;
    };
    // folder() only chooses a path: "Mine" and "Documents" are not created here and are still
    // returned. A trailing slash is dropped, and a relative setting is joined to the home folder,
    // not to the current directory.
    const Case cases[] = {
        {"setting", (dir / "Mine/").string(), recent, dir / "Mine"},
        {"home", "~", recent, home},
        {"below home", "~/Notes/Quick", recent, home / "Notes/Quick"},
        {"relative: below home", "Notes", recent, home / "Notes"},
        {"newest folder outside a Trash", "", recent, recentFolder},
        {"no folder", "", {recent[0], recent[2]}, documents},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuickNote::folder(c.setting, c.recent, documents), c.folder);
    }
}

TEST(QuickNote, GoesWhereTheWindowAndSettingsSay) {
    struct Case {
        const char* name;
        std::string setting;              // the quick-notes folder, relative to the test folder
        std::optional<std::string> root;  // the window's chosen root
        bool rootGone;
        std::optional<std::string> settings;  // the project's settings file
        std::string note;                     // "" for none
        std::string alert;
        bool restored;
    };
    // The setting comes first, then the window's project, then a recent folder. The project's
    // inbox may be made several levels deep, as "Inbox/Quick" is, but the setting's folder only
    // when its parent exists: "Mine/New" is made and "Gone/New" is not. A project that fails stops
    // the request; it does not fall back to the recent folder.
    const Case cases[] = {
        {"the setting wins over the inbox", "Mine", "Project", false, R"({"inbox":"Inbox"})", "Mine", "", false},
        {"inbox with its folders made", "", "Project", false, R"({"inbox":"Inbox/Quick"})", "Project/Inbox/Quick", "",
         true},
        {"project without settings", "", "Project", false, {}, "Project", "", true},
        {"unavailable root", "", "Project", true, {}, "",
         "Couldn’t create a quick note in “Recent”. / The project folder isn’t available.", false},
        {"invalid settings", "", "Project", false, "[]", "",
         "Couldn’t create a quick note in “Recent”. / Folder settings must be a JSON object.", false},
        {"no root: a recent folder", "", {}, false, {}, "Recent", "", false},
        {"missing folder made", "Mine/New", {}, false, {}, "Mine/New", "", false},
        {"missing parent", "Gone/New", {}, false, {}, "",
         "Couldn’t create a quick note in “New”. / The folder isn’t available. Choose another in Settings.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.files.mkdir("Mine");
        h.recent = {h.files.mkdir("Recent")};
        if (!c.setting.empty()) h.defaults.set("quickNoteFolder", (h.files / c.setting).string());
        Window window;
        if (c.root) {
            // An unavailable root is one the window has selected but does not report from root(),
            // so the folder on disk can stay.
            window.selected = h.files.mkdir(*c.root);
            if (!c.rootGone) window.rootFolder = window.selected;
        }
        if (c.settings) h.files.write("Project/.tovra/workspace.json", *c.settings);
        const auto note = h.notes.make(&window);
        EXPECT_EQ(note, c.note.empty() ? std::nullopt : std::optional(h.files / c.note / kName));
        EXPECT_EQ(h.alerts, c.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.alert});
        // The window is asked to refresh its root exactly once, also when the setting wins or the
        // request fails.
        EXPECT_EQ(window.refreshes, 1);
        EXPECT_EQ(h.shownIn.restored, c.restored ? (h.files / "Project").string() + " bookmark identity" : "")
            << "the new note's window shows the same project";
    }
}

TEST(QuickNote, FailuresOfferTheSettings) {
    Harness h;
    h.recent = {h.files.mkdir("Recent")};
    h.links.busy_ = true;
    EXPECT_EQ(h.notes.make(nullptr), std::nullopt);
    EXPECT_EQ(h.alerts, std::vector<std::string>{"Couldn’t create a quick note in “Recent”. / File links are still "
                                                 "updating. Try again in a moment."});
    // The refusal has to come before the file is created, or an empty note would be left behind.
    EXPECT_TRUE(fs::is_empty(h.files / "Recent"));
    EXPECT_EQ(h.buttons, (std::vector<std::string>{"Open Settings", "Cancel"}));
    // The index follows the order of the buttons, so 1 is Cancel and 0 is Open Settings.
    h.answer(1);
    EXPECT_EQ(h.settingsShown, 0) << "Cancel";
    h.answer(0);
    EXPECT_EQ(h.settingsShown, 1) << "Open Settings";

    // An open that fails is shown; the note stays, and may still go as empty.
    h.links.busy_ = false;
    // From here on the file is created but the window cannot show it. No time has passed since the
    // refusal, which works because a failed request does not start the half second.
    h.openError = Alert{"The file couldn’t be opened.", "Denied", {}};
    const auto note = h.notes.make(nullptr);
    ASSERT_TRUE(note);
    EXPECT_EQ(h.alerts.back(), "The file couldn’t be opened. / Denied");
    // The note is still remembered, so a later dropEmpty can remove it.
    EXPECT_TRUE(h.notes.made().count(*note));
}

TEST(QuickNote, WithoutASettingsWindowAFailureOffersNoSettings) {
    Harness h(false);
    h.recent = {h.files.mkdir("Recent")};
    h.links.busy_ = true;
    EXPECT_EQ(h.notes.make(nullptr), std::nullopt);
    ASSERT_EQ(h.alerts.size(), 1u);
    EXPECT_EQ(h.buttons, std::vector<std::string>{}) << "only the alert's own OK";
    // Even with no settings to open, the answer must be accepted without calling the empty hook.
    h.answer(0);
}

TEST(QuickNote, EmptyNotesGoWhenClosedOrAtQuit) {
    Harness h;
    h.defaults.set("quickNoteFolder", h.files.path().string());
    std::vector<fs::path> notes;
    for (int i = 0; i < 7; ++i) {
        notes.push_back(*h.notes.make(nullptr));
        // A second between requests keeps them clear of the double-press rule, so all seven notes
        // are made.
        h.advance(1s);
    }
    const auto &blankClosed = notes[0], &textClosed = notes[1], &saved = notes[2], &open = notes[3],
               &openBlank = notes[4], &openTyped = notes[5], &notUtf8 = notes[6];
    // Spaces, tabs, line ends and the em space U+2003 all count as blank, so this note goes
    // although its file has bytes in it.
    writeFile(blankClosed, " \n\t\u2003\r\n");
    writeFile(textClosed, "  idea\n");
    // The byte ff never occurs in UTF-8. Content that can't be read as text is kept, not taken for
    // empty.
    writeFile(notUtf8, "\xff");
    // The extra "." checks that the path is standardized before it is matched. This file stays
    // empty on disk, so only preserve keeps it from being removed.
    h.notes.preserve(h.files / "." / saved.filename());
    h.documents = {h.open(open), h.open(openBlank), h.open(openTyped)};
    auto& typed = h.documents[2];
    // The typed text exists only in the document and the file is still empty, so the check at quit
    // must look at the document as well.
    typed->applyChanges(delta(typed->mirror()->revision(), typed->mirror()->revision() + 1, 0, 0, "unsaved"));

    h.notes.documentClosed();
    h.advance(499ms);
    EXPECT_TRUE(fs::exists(blankClosed)) << "half a second after the window closed";
    h.advance(1ms);
    EXPECT_FALSE(fs::exists(blankClosed));
    // The pass after a close settles each closed note for good: it is either removed or dropped
    // from made().
    for (const auto& kept : {textClosed, saved, notUtf8}) {
        EXPECT_TRUE(fs::exists(kept)) << kept;
        EXPECT_FALSE(h.notes.made().count(kept)) << "forgotten: " << kept;
    }
    EXPECT_EQ(h.notes.made(), (std::set<fs::path>{open, openBlank, openTyped})) << "open ones wait";

    // The file is blank now, but it has already left made(), so the next pass no longer considers
    // it.
    writeFile(textClosed, "");
    h.notes.dropEmpty(false);
    EXPECT_TRUE(fs::exists(textClosed)) << "a note that once kept its text is never removed later";

    // With true, as at quit, open notes are judged too instead of waiting, and made() ends up
    // empty whatever was decided.
    h.notes.dropEmpty(true);
    EXPECT_FALSE(fs::exists(open));
    EXPECT_FALSE(fs::exists(openBlank));
    EXPECT_TRUE(fs::exists(openTyped)) << "unsaved text";
    EXPECT_TRUE(h.notes.made().empty());
}

TEST(QuickNote, AppliesTheHotKeyAndMenuBarSettingsWhenTheyChange) {
    Harness h;
    h.notes.start();
    // start applies the current values once, without waiting for a change.
    EXPECT_EQ(h.applied, (std::vector<std::string>{"shortcut on", "menu bar off"}));
    h.defaults.set("fileSort", "modified");
    EXPECT_EQ(h.applied.size(), 2u) << "other settings";
    h.defaults.set("quickNoteMenuBar", true);
    h.defaults.set("quickNoteShortcut", false);
    // A change to either setting applies both again, so two changes add four entries to the first
    // two, and the unchanged one is repeated.
    EXPECT_EQ(h.applied, (std::vector<std::string>{"shortcut on", "menu bar off", "shortcut on", "menu bar on",
                                                   "shortcut off", "menu bar on"}));
}
