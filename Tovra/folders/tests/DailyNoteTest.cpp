// DailyNoteTest.cpp - "Open Today’s Note" over real folders: which plan applies, templates at
// their limits, notes never rewritten, vault settings kept inside the vault; and the moment and
// date names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <set>

#include "folders/Alerts.hpp"
#include "folders/DailyNote.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

namespace {

// Saturday 7 March 2026, 09:05.
const TovraCore::Moment kAt{2026, 3, 7, 6, 9, 5, 0, 0};
// The note's name for kAt wherever a case sets no format of its own.
constexpr const char* kToday = "2026-03-07.md";

// Alerts, opens and what the window was asked, in order, with paths relative to the test's folder.
class Recorder : public Alerts, public NoteWindow {
public:
    // Only a reference is kept, so the TempDir must be declared before the recorder and outlive
    // it.
    explicit Recorder(const TempDir& dir) : dir_(dir) {}

    // The callback is dropped, so no alert is ever answered; tests compare only the text.
    void show(Alert alert, std::function<void(std::size_t)>) override {
        events.push_back("alert " + alert.message + " / " + alert.detail);
    }
    void refreshRoot() override { ++refreshes; }
    std::optional<fs::path> selectedFolder() const override { return selected; }
    std::optional<fs::path> root() const override { return rootFolder; }
    std::optional<std::string> rootBookmark() const override { return {}; }
    std::optional<std::string> rootIdentity() const override { return {}; }
    void restoreRoot(const fs::path&, const std::optional<std::string>&, const std::optional<std::string>&) override {}
    void openInPlace(const fs::path& note) override { events.push_back("open " + relative(note)); }

    // The lambdas read quick and openError when they are called, so a test can change either
    // between two runs. The clock is fixed at kAt and the names are English, which keeps the
    // expected file names and texts constant.
    DailyNote::Services services() {
        return {*this, [this] { return quick; },
                [this](const fs::path& note, OpenNoteDone done) {
                    events.push_back("document " + relative(note));
                    // Reports back before returning, so an alert caused by openError comes right
                    // after the "document" event.
                    done(openError, nullptr);
                },
                [] { return kAt; }, [] { return DailyNote::names("en"); }};
    }
    // Works on the text of the paths alone, so it also serves paths that do not exist.
    std::string relative(const fs::path& path) const { return path.lexically_relative(dir_.path()).string(); }

    std::vector<std::string> events;
    std::optional<fs::path> selected, rootFolder;
    fs::path quick;
    // When set, opening a note as a document fails with this alert.
    std::optional<Alert> openError;
    int refreshes = 0;

private:
    const TempDir& dir_;
};

// Every regular file below `dir`, relative to it, without the settings folders.
std::set<std::string> notesIn(const fs::path& dir) {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const auto name = it->path().filename().string();
        // The folder itself is still visited, but not entered, so settings files do not count as
        // notes.
        if (name == ".obsidian" || name == ".tovra") it.disable_recursion_pending();
        // is_regular_file follows links, hence the second test. Linked folders are not entered
        // either, as the iterator does not follow them by default.
        if (it->is_regular_file() && !it->is_symlink()) out.insert(it->path().lexically_relative(dir).string());
    }
    return out;
}

}  // namespace

// Each case gets a fresh tree with Vault/Project and Quick, then checks three things: the events,
// the complete set of notes on disk, and the number of refreshes. Comparing the complete set also
// catches a note made in a second place.
TEST(DailyNote, ChoosesTheFoldersOwnPlanOrTheVaults) {
    // none passes no window at all; noRoot passes one without a selected folder or root; rootGone
    // selects a folder that was never created and leaves the root empty.
    enum class Editor { none, noRoot, root, rootGone };
    struct Case {
        const char* name;
        Editor editor;
        std::optional<std::string> settings;  // the project's own settings file
        std::optional<std::string> vault;     // the vault's daily-notes.json around the project
        std::string note;                     // "" when none is made
        std::string event;
    };
    const std::string project = "Vault/Project/", today = kToday;
    // With the plan off, its journal is ignored and the note lands in the project folder itself.
    // "[]" is valid JSON but not an object, so it ends in an alert; the vault file beside it shows
    // that there is no fallback. The format YYYY/MM/DD makes folders of its slashes:
    // Daily/2026/03/07.md. Broken vault settings, in contrast, count as unset values and still
    // give a note.
    const Case cases[] = {
        {"own plan", Editor::root, R"({"useDailyNotes":true,"journal":"Journal"})", {},
         project + "Journal/" + today, "open " + project + "Journal/" + today},
        {"own plan off", Editor::root, R"({"useDailyNotes":false,"journal":"Journal"})", {}, project + today,
         "open " + project + today},
        {"no settings file", Editor::root, {}, {}, project + today, "open " + project + today},
        {"no root chosen", Editor::noRoot, {}, {}, "Quick/" + today, "open Quick/" + today},
        {"no editor", Editor::none, R"({"useDailyNotes":true})", {}, "Quick/" + today, "document Quick/" + today},
        {"root gone", Editor::rootGone, {}, {}, "", "alert Couldn’t create today’s note. / The project folder isn’t available."},
        {"invalid settings: the vault is not tried", Editor::root, "[]", "{}", "",
         "alert Couldn’t open today’s note. / Folder settings must be a JSON object."},
        {"vault settings", Editor::root, {}, R"({"folder":"Daily","format":"YYYY/MM/DD"})", "Vault/Daily/2026/03/07.md",
         "open Vault/Daily/2026/03/07.md"},
        {"vault settings not JSON", Editor::root, {}, "{", "Vault/" + today, "open Vault/" + today},
        {"vault values not text", Editor::root, {}, R"({"folder":7,"format":["x"]})", "Vault/" + today,
         "open Vault/" + today},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Recorder r(dir);
        r.quick = dir.mkdir("Quick");
        const auto root = dir.mkdir("Vault/Project");
        if (c.settings) dir.write(project + ".tovra/workspace.json", *c.settings);
        if (c.vault) dir.write("Vault/.obsidian/daily-notes.json", *c.vault);
        // Vault/Project exists in every case, but only this editor points at it; the others must
        // not pick up its settings.
        if (c.editor == Editor::root) r.selected = r.rootFolder = root;
        if (c.editor == Editor::rootGone) r.selected = dir / "Gone";
        // The recorder still receives alerts and document opens through its services when no
        // window is passed.
        DailyNote::openToday(c.editor == Editor::none ? nullptr : &r, r.services());
        EXPECT_EQ(r.events, std::vector<std::string>{c.event});
        EXPECT_EQ(notesIn(dir.path()), c.note.empty() ? std::set<std::string>{} : std::set<std::string>{c.note});
        // A window is refreshed once even when the outcome is an alert.
        EXPECT_EQ(r.refreshes, c.editor == Editor::none ? 0 : 1);
    }
}

// A template named by the project's own plan must be usable: if it is too long or not UTF-8, an
// alert is shown and no note is made. The vault's plan is more lenient, as the next test shows.
TEST(DailyNote, OwnPlanTemplateUpToItsLimit) {
    struct Case {
        const char* name;
        std::string text;
        bool made;
    };
    // The limit is inclusive: 2,000,000 bytes pass and one more fails. The byte E9 would begin a
    // three-byte UTF-8 sequence, but the text ends there, so it is invalid.
    const Case cases[] = {
        {"filled", "# {{title}}\n{{date:dddd}} {{time}}\n", true},
        {"2,000,000 bytes", std::string(2000000, 'a'), true},
        {"2,000,001 bytes", std::string(2000001, 'a'), false},
        {"not UTF-8", "caf\xe9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Recorder r(dir);
        r.selected = r.rootFolder = dir.path();
        // The template name "Day" stands for Templates/Day.md below the project root.
        dir.write(".tovra/workspace.json", R"({"useDailyNotes":true,"journal":"Days","dailyTemplate":"Day"})");
        dir.write("Templates/Day.md", c.text);
        DailyNote::openToday(&r, r.services());
        const auto note = dir / "Days" / kToday;
        if (c.made) {
            EXPECT_EQ(r.events, std::vector<std::string>{"open Days/" + std::string(kToday)});
            // The length tells the cases apart: only the short template has placeholders to fill,
            // and the long one must arrive byte for byte.
            EXPECT_EQ(fileText(note), c.text.size() < 100 ? "# 2026-03-07\nSaturday 09:05\n" : c.text);
        } else {
            EXPECT_EQ(r.events,
                      std::vector<std::string>{"alert Couldn’t open today’s note. / Couldn’t read the daily note template."});
            // The Days folder must be absent too, so the template has to be checked before any
            // folder is created.
            EXPECT_FALSE(fs::exists(note.parent_path())) << "nothing made";
        }
    }
}

// With the vault's plan a bad template does not stop the note: it is created empty and opened, and
// the warning follows.
TEST(DailyNote, VaultTemplateProblemsGiveAnEmptyNoteThenAWarning) {
    struct Case {
        const char* name;
        const char* templateName;
        std::optional<std::string> text;  // nothing: no template file
        bool warned;
    };
    // The warning shows the trimmed name, so the case with a tab and a space around it expects the
    // same text.
    const auto warning = "alert Couldn’t read the daily note template. / Today’s note was created without “Day”.";
    // Here the limit is exclusive, unlike that of the own plan: 1,048,575 bytes are copied, while
    // 1,048,576 give a warning and an empty note.
    const Case cases[] = {
        {"1,048,575 bytes", "Day", std::string(1048575, 'a'), false},
        {"1,048,576 bytes", "Day", std::string(1048576, 'a'), true},
        {"missing", "Day", std::nullopt, true},
        {"not UTF-8", "\tDay ", std::string("caf\xe9"), true},
        {"a name of spaces is none", "   ", std::string("unused"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Recorder r(dir);
        r.quick = dir.path();
        // dump escapes the tab in one of the names, which keeps the settings valid JSON.
        dir.write(".obsidian/daily-notes.json", nlohmann::json{{"template", c.templateName}}.dump());
        if (c.text) dir.write("Day.md", *c.text);
        DailyNote::openToday(nullptr, r.services());
        std::vector<std::string> events{"document " + std::string(kToday)};
        if (c.warned) events.push_back(warning);
        EXPECT_EQ(r.events, events) << "opened before the warning";
        // The note is empty in three situations: after a warning, without a template file, and
        // with a name of spaces, where Day.md exists but must stay unused. Testing for a missing
        // text first also protects the dereference.
        EXPECT_EQ(fileText(dir / kToday), c.warned || !c.text || std::string(c.templateName) == "   " ? "" : *c.text);
    }
}

TEST(DailyNote, VaultTemplateDatesComeFromItsTemplateSettings) {
    TempDir dir;
    Recorder r(dir);
    r.quick = dir.path();
    dir.write(".obsidian/daily-notes.json", R"({"template":"Plans/Day"})");
    dir.write(".obsidian/templates.json", R"({"dateFormat":"DD.MM.YYYY","timeFormat":"H:mm"})");
    dir.write("Plans/Day.md", "{{date}} {{time}} {{title}}");
    DailyNote::openToday(nullptr, r.services());
    // DD.MM.YYYY gives 07.03.2026 and H:mm gives 9:05 without a leading zero. The title keeps the
    // note's own name, which the template settings do not change.
    EXPECT_EQ(fileText(dir / kToday), "07.03.2026 9:05 2026-03-07");
}

TEST(DailyNote, ASecondRunTheSameDayNeverRewrites) {
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "own plan" : "vault plan");
        TempDir dir;
        Recorder r(dir);
        r.selected = r.rootFolder = dir.path();
        // Without this file the same folder falls back to the vault settings written next, so one
        // test body covers both plans.
        if (own) dir.write(".tovra/workspace.json", R"({"useDailyNotes":true,"dailyTemplate":"Day"})");
        dir.write(".obsidian/daily-notes.json", R"({"template":"Templates/Day"})");
        dir.write("Templates/Day.md", "first");
        DailyNote::openToday(&r, r.services());
        const auto note = dir / kToday;
        EXPECT_EQ(fileText(note), "first");
        // Both the note and the template change before the second run. A rewrite from the template
        // would leave "second", so only an untouched note still reads "mine".
        writeFile(note, "mine");
        dir.write("Templates/Day.md", "second");
        DailyNote::openToday(&r, r.services());
        EXPECT_EQ(fileText(note), "mine");
        EXPECT_EQ(r.events.size(), 2u);
        // An existing note is opened like a new one, with neither an alert nor a numbered copy.
        EXPECT_EQ(r.events[0], r.events[1]) << "the same note opened twice";
    }
}

TEST(DailyNote, VaultSettingsNeverLeadOutsideTheVault) {
    // Declared outside the loop, so all three cases share it and anything one of them leaves there
    // fails the check.
    TempDir outside;
    const auto secret = outside.write("secret.md", "private");
    // Three ways out of the vault: a linked folder for the notes, a linked template, and a folder
    // name that climbs with "..".
    for (const auto* settings : {R"({"folder":"Out"})", R"({"template":"Secret"})", R"({"folder":"../../x"})"}) {
        SCOPED_TRACE(settings);
        TempDir dir;
        Recorder r(dir);
        // The base is a folder inside the vault, so the settings are found one level above it.
        r.quick = dir.mkdir("Base");
        dir.write(".obsidian/daily-notes.json", settings);
        dir.symlink(outside.path().string(), "Out");
        dir.symlink(secret.string(), "Secret.md");
        DailyNote::openToday(nullptr, r.services());
        EXPECT_EQ(notesIn(outside.path()), std::set<std::string>{"secret.md"}) << "nothing made outside";
        const auto made = notesIn(dir.path());
        EXPECT_EQ(made.count("secret.md") + made.count("Out/secret.md"), 0u);
        // Names alone would not show a leak: a template read through the Secret.md link would put
        // its text into a note with an ordinary name. The events are left open, so both an alert
        // and a note inside the vault are accepted.
        for (const auto& note : made) EXPECT_EQ(fileText(dir / note).find("private"), std::string::npos) << note;
    }
}

TEST(DailyNote, BaseFolderProblemsAndOpenErrorsAreShown) {
    TempDir dir;
    Recorder r(dir);
    r.quick = dir / "Gone";
    DailyNote::openToday(nullptr, r.services());
    // This folder exists, yet it is reported as unavailable because its name is not UTF-8. The
    // alert shows U+FFFD, the bytes EF BF BD, in place of E9.
    r.quick = dir.mkdir("caf\xe9");
    DailyNote::openToday(nullptr, r.services());
    EXPECT_EQ(r.events, (std::vector<std::string>{
                            "alert Couldn’t create today’s note. / The folder “Gone” isn’t available.",
                            "alert Couldn’t create today’s note. / The folder “caf\xef\xbf\xbd” isn’t available.",
                        }));
    EXPECT_TRUE(notesIn(dir.path()).empty()) << "a name that is not UTF-8 would reach the core as another path";

    r.events.clear();
    r.quick = dir.path();
    // The note can be made this time; only opening it fails, so the document event comes first and
    // the alert is passed on unchanged.
    r.openError = Alert{"The file couldn’t be opened.", "Denied", {}};
    DailyNote::openToday(nullptr, r.services());
    EXPECT_EQ(r.events, (std::vector<std::string>{"document " + std::string(kToday),
                                                  "alert The file couldn’t be opened. / Denied"}));

    // As a user who may not write in the vault.
    r.events.clear();
    r.openError.reset();
    ::chmod(dir.path().c_str(), 0755);
    dir.write("Vault/.obsidian/daily-notes.json", R"({"folder":"Days/Sub"})");
    // Plain has no vault settings around it, so the run goes straight to writing the note there.
    r.quick = dir.mkdir("Plain");
    // The events are compared inside the callback, and only its return value carries the verdict
    // out.
    const int status = asUnprivileged([&] {
        DailyNote::openToday(nullptr, r.services());
        r.quick = dir / "Vault";
        DailyNote::openToday(nullptr, r.services());
        // The two runs fail at different steps: Plain exists, so writing the note is refused,
        // while Days/Sub has to be created first and that is refused. The second message names
        // only the last folder, Sub.
        const std::vector<std::string> want{
            "alert Couldn’t create today’s note. / The file “2026-03-07.md” couldn’t be saved. Permission denied",
            "alert Couldn’t create today’s note. / The folder “Sub” couldn’t be created. Permission denied"};
        return r.events == want ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST(DailyNote, MomentInTheLocalTimeZone) {
    // 1 November 2026 00:00 UTC.
    constexpr std::int64_t kInstant = 1793491200;
    struct Case {
        const char* zone;
        TovraCore::Moment at;
    };
    // POSIX TZ strings count the offset westwards, so "-5:30" means 5 hours 30 minutes ahead of
    // UTC, or 330 minutes. At 3:30 behind UTC, midnight becomes 20:30 on 31 October, which also
    // moves the weekday from Sunday (0) to Saturday (6).
    const Case cases[] = {
        {"<+0530>-5:30", {2026, 11, 1, 0, 5, 30, 0, 330}},
        {"<-0330>3:30", {2026, 10, 31, 6, 20, 30, 0, -210}},
        {"UTC0", {2026, 11, 1, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        EnvGuard zone("TZ", c.zone);
        EXPECT_EQ(DailyNote::momentAt(kInstant), c.at);
        // The clock moves on, so only the offset of now() is compared; these zones have no summer
        // time, which keeps it constant.
        EXPECT_EQ(DailyNote::now().utcOffsetMinutes, c.at.utcOffsetMinutes);
    }
}

TEST(DailyNote, DateNamesOfTheUsersDateLanguage) {
    const auto english = DailyNote::names("en");
    // Empty lists are the answer for English, so callers must not index them without a check.
    EXPECT_TRUE(english.months.empty() && english.weekdays.empty() && english.weekdaysMin.empty());
    // Weekdays count from Sunday as 0, so the 1 expected for German below is Monday.
    EXPECT_EQ(english.firstWeekday, 0u);
    EXPECT_EQ(english.minDaysInFirstWeek, 1u);

    const auto german = DailyNote::names("de");
    ASSERT_EQ(german.months.size(), 12u);
    EXPECT_EQ(german.months[2], "März");
    EXPECT_EQ(german.monthsShort[0], "Jan") << "dots trimmed";
    ASSERT_EQ(german.weekdays.size(), 7u);
    EXPECT_EQ(german.weekdays[0], "Sonntag") << "from Sunday";
    EXPECT_EQ(german.weekdaysShort[1], "Mo");
    ASSERT_EQ(german.weekdaysMin.size(), 7u);
    EXPECT_TRUE(german.weekdaysMin[0].starts_with("So"));
    EXPECT_EQ(german.firstWeekday, 1u) << "weeks start on Monday";
    // Four days is the ISO 8601 rule: week 1 is the first with at least four days in the new year.
    EXPECT_EQ(german.minDaysInFirstWeek, 4u);
    EXPECT_EQ(german.language, "de");

    struct Case {
        std::optional<std::string> all, time, lang;
        const char* language;
    };
    // LC_ALL wins over LC_TIME, and LC_TIME over LANG. "C" is a set value that means English, so
    // it stops the search before LANG's de_DE is reached.
    const Case cases[] = {
        {{}, "de_DE.UTF-8", "en_US.UTF-8", "de"},
        {"fr_FR.UTF-8", "de_DE.UTF-8", {}, "fr"},
        {{}, {}, "pt_BR", "pt"},
        {{}, "C", "de_DE", "en"},
        {{}, {}, {}, "en"},
    };
    for (const auto& c : cases) {
        EnvGuard all("LC_ALL", c.all), time("LC_TIME", c.time), lang("LANG", c.lang);
        EXPECT_EQ(DailyNote::timeLanguage(), c.language);
    }
    // LC_ALL has to be out of the way, or it would win over LC_TIME. The result equals
    // names("de"), so the territory AT makes no difference.
    EnvGuard time("LC_TIME", "de_AT.UTF-8"), all("LC_ALL", std::nullopt);
    EXPECT_EQ(DailyNote::names(), german);
}
