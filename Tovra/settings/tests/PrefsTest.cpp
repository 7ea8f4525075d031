// PrefsTest.cpp - the preferences store: schema defaults, migrations, typed reads, the file,
// the change signal and the observer's steps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "settings/Prefs.hpp"
#include "settings/PrefsObserver.hpp"
#include "shell/Resources.hpp"
#include "testing/MainLoop.hpp"
#include "testing/TestEnv.hpp"
#include "testing/SettingsHarness.hpp"

using nlohmann::json;
using namespace tovra;
using namespace tovra::test;
using namespace std::chrono_literals;

namespace {

// A store over a file in a private folder; writes wait for the manual clock.
struct PrefsStore {
    // The store and its scheduler live side by side, so a test declares this struct before the
    // store it opens. The "config/tovra" folders are not created here.
    TempDir dir;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::filesystem::path file = dir / "config" / "tovra" / "settings.json";

    // Each call builds a new store over the same path, so closing one and opening another plays a
    // restart. Outside edits are watched for only on request.
    std::unique_ptr<Defaults> open(bool watch = false) {
        return std::make_unique<Defaults>(file, scheduler, Defaults::Options{kDefaultsWriteDelay, watch});
    }
};

// The file name is fixed, so a second call with the same folder replaces the earlier schema. It is
// also the name the resource lookup test asks for.
std::filesystem::path writeSchema(const TempDir& dir, const json& schema) {
    const auto path = dir / "settings.schema.json";
    writeFile(path, schema.dump());
    return path;
}

}  // namespace

TEST(PrefsSchema, WalksGroupsAndKeysDefaultsByDefaultsKey) {
    TempDir dir;
    const json schema = {
        {"properties",
         {{"schemaVersion", {{"type", "integer"}, {"default", 3}}},
          {"plain", {{"default", "a"}}},
          {"renamed", {{"x-defaultsKey", "storedUnder"}, {"default", true}}},
          {"badKeyType", {{"x-defaultsKey", 7}, {"default", 1}}},
          {"nullDefault", {{"default", nullptr}}},
          {"noDefault", {{"type", "string"}}},
          {"notAnObject", 5},
          {"group",
           {{"properties",
             {{"inner", {{"default", 2.5}}},
              {"deeper", {{"properties", {{"leaf", {{"default", json::array({"x"})}}}}}}}}}}},
          // "properties" that is not an object makes this a leaf.
          {"leafWithOddProperties", {{"properties", 1}, {"default", "leaf"}}}}}};
    // Groups are flattened to their leaves. A key name that is not a string (7) falls back to the
    // property name, while a null default, a missing default and a property that is no object
    // register nothing. "schemaVersion" is left out although it has a default.
    const json want = {{"plain", "a"},   {"storedUnder", true},          {"badKeyType", 1},
                       {"inner", 2.5},   {"leaf", json::array({"x"})},   {"leafWithOddProperties", "leaf"}};
    EXPECT_EQ(Prefs::schemaDefaults(writeSchema(dir, schema)), want);
}

TEST(PrefsSchema, UnusableSchemaGivesNoDefaults) {
    TempDir dir;
    struct Case {
        const char* name;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"missing", std::nullopt},
        {"not JSON", "{\"properties\": "},
        {"array root", "[1, 2]"},
        {"properties not an object", "{\"properties\": [ {\"default\": 1} ]}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / (std::string(c.name) + ".json");
        // The "missing" case has no text, so its path is never created and the read itself fails.
        // The other cases fail later, in parsing or on the shape of the document.
        if (c.text) writeFile(path, *c.text);
        EXPECT_EQ(Prefs::schemaDefaults(path), json::object());
    }
}

TEST(PrefsSchema, ShippedSchemaRegistersEveryPayloadSource) {
    const json defaults = Prefs::schemaDefaults(TOVRA_TEST_SCHEMA);
    EXPECT_FALSE(defaults.contains("schemaVersion"));
    // indentFirstLine stays unset on purpose (null means: follow the theme).
    EXPECT_FALSE(defaults.contains("indentFirstLine"));
    // Being present means having a default that is not null, since the walk drops the rest. Only
    // presence is checked here; the values are compared in the keys test.
    for (const char* key :
         {"theme", "themeDark", "font", "fontSize", "lineHeight", "lineLength", "spellCheck", "autoPairBrackets",
          "autoPairMarkdown", "codeLineNumbers", "defaultCodeLanguage", "codeIndent", "emojiCompletion",
          "slashCommands", "insertForms", "colorSwatches", "partsOfSpeech", "showBacklinks", "bulletMarker",
          "orderedDelimiter", "textReplacementInSource", "focusMode", "focusScope", "typewriterMode",
          "typewriterClicks", "typewriterLine", "finalNewline", "inlineMath", "latexDelimiters", "autoLinks",
          "alerts", "diagrams", "codeBlockMath", "highlight", "superscript", "subscript", "strictMarkdown",
          "obsidian", "mathNumbering", "mathCopyAs", "keepLineBreaks", "smartPunctuation", "downloadWebImages",
          "aiEnabled", "aiExcludedFolders", "pageZoom", "onLaunch", "appAppearance", "notesListSubfolders",
          "showHiddenFiles", "showTagsSection", "treeFilter", "treeFilterPatterns", "fileView", "fileSort",
          "notesSort"}) {
        EXPECT_TRUE(defaults.contains(key)) << key;
    }
}

TEST(PrefsSchema, ResourceIsFoundThroughTheResourcesFolder) {
    {
        // The inner scope ends this guard before the second half sets the variable to a folder of
        // its own.
        EnvGuard unset("TOVRA_RESOURCES_DIR", std::nullopt);
        EXPECT_EQ(Prefs::schemaDefaults(Resources::path("settings.schema.json")), Prefs::schemaDefaults(TOVRA_TEST_SCHEMA)) << "the source tree's copy";
    }
    TempDir dir;
    writeSchema(dir, {{"properties", {{"only", {{"default", "here"}}}}}});
    // The guard has to be in place before Resources::path is called below, as the folder is taken
    // from the environment at that moment.
    EnvGuard resources("TOVRA_RESOURCES_DIR", dir.path().string());
    EXPECT_EQ(Prefs::schemaDefaults(Resources::path("settings.schema.json")), (json{{"only", "here"}}));
}

// Covers the renamed values "atlas" to "github" for both theme keys and "articles" to "list" for
// the file view. The match is exact: "Atlas" stays, and so does a number.
TEST(PrefsRegistration, MigratesOldValuesOnce) {
    PrefsStore s;
    TempDir schemaDir;
    const auto schema = writeSchema(schemaDir, json::object());
    struct Case {
        const char* key;
        json stored;
        json want;
    };
    const Case cases[] = {
        {"theme", "atlas", "github"},      {"themeDark", "atlas", "github"}, {"theme", "Atlas", "Atlas"},
        {"fileView", "articles", "list"},  {"fileView", "tree", "tree"},     {"themeDark", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.stored.dump());
        // The store of the previous case wrote its values on closing, so this one starts with
        // them: the fourth case finds theme "Atlas" and themeDark "github" already there. Each
        // case therefore sets the key it checks.
        auto d = s.open();
        d->set(c.key, c.stored);
        Prefs::registerDefaults(*d, schema);
        EXPECT_EQ(d->storedValue(c.key), c.want);
        int changes = 0;
        // Connected after the first registration, which may signal by itself, so the count covers
        // the second one alone. Any change would mean that the migration or the defaults were
        // applied again.
        d->signalChanged().connect([&] { ++changes; });
        Prefs::registerDefaults(*d, schema);
        EXPECT_EQ(changes, 0) << "a second registration finds nothing to do";
    }
}

TEST(PrefsRegistration, PageZoomFallsBackOnlyWhenTheSchemaHasNone) {
    PrefsStore s;
    TempDir dir;
    auto d = s.open();
    Prefs::registerDefaults(*d, writeSchema(dir, {{"properties", {{"other", {{"default", 1}}}}}}));
    // The schema names only "other", so the zoom of 1.0 comes from the registration code.
    EXPECT_EQ(d->registrationDomain(), (json{{"other", 1}, {"pageZoom", 1.0}}));
    Prefs::registerDefaults(*d, writeSchema(dir, {{"properties", {{"pageZoom", {{"default", 1.25}}}}}}));
    // The second schema has its own zoom, and 1.25 has to win over both the built-in 1.0 and the
    // value registered a moment ago.
    EXPECT_EQ(d->number("pageZoom"), 1.25);
    EXPECT_EQ(d->persistentDomain(), json::object()) << "registered values are never stored";
}

TEST(PrefsRegistration, MissingSchemaStillRegistersPageZoom) {
    PrefsStore s;
    auto d = s.open();
    Prefs::registerDefaults(*d, s.dir / "no-schema.json");
    EXPECT_EQ(d->registrationDomain(), (json{{"pageZoom", 1.0}}));
}

TEST(DefaultsReads, WrongTypesReadAsAbsent) {
    PrefsStore s;
    auto d = s.open();
    struct Case {
        const char* name;
        json stored;
        std::optional<std::string> string;
        std::optional<bool> boolean;
        std::optional<double> number;
        std::optional<std::int64_t> integer;
        std::optional<std::vector<std::string>> strings;
    };
    using V = std::vector<std::string>;
    const Case cases[] = {
        {"string", "17", "17", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"true", true, std::nullopt, true, std::nullopt, std::nullopt, std::nullopt},
        {"false", false, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt},
        {"integer", 70, std::nullopt, true, 70.0, 70, std::nullopt},
        {"zero", 0, std::nullopt, false, 0.0, 0, std::nullopt},
        {"fraction", 2.7, std::nullopt, true, 2.7, 2, std::nullopt},
        {"negative fraction", -2.7, std::nullopt, true, -2.7, -2, std::nullopt},
        {"huge", 1e300, std::nullopt, true, 1e300, std::nullopt, std::nullopt},
        {"strings", json::array({"a", "b"}), std::nullopt, std::nullopt, std::nullopt, std::nullopt, V{"a", "b"}},
        {"empty array", json::array(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, V{}},
        {"mixed array", json::array({"a", 1}), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"object", json{{"a", 1}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d->set("k", c.stored);
        EXPECT_EQ(d->string("k"), c.string);
        EXPECT_EQ(d->boolValue("k"), c.boolean);
        // The plain boolean read folds absent and mistyped into false; boolValue keeps them apart.
        EXPECT_EQ(d->boolean("k"), c.boolean.value_or(false));
        EXPECT_EQ(d->number("k"), c.number);
        EXPECT_EQ(d->integer("k"), c.integer);
        EXPECT_EQ(d->stringArray("k"), c.strings);
    }
}

TEST(DefaultsReads, StoredValueShadowsRegisteredEvenWhenMistyped) {
    PrefsStore s;
    auto d = s.open();
    d->registerDefaults({{"font", "theme"}, {"flag", true}});
    EXPECT_EQ(d->string("font"), "theme");
    d->set("font", 3);
    EXPECT_EQ(d->string("font"), std::nullopt) << "a wrong stored type does not fall through to the default";
    d->remove("font");
    EXPECT_EQ(d->string("font"), "theme");
    // storedValue looks at the stored layer alone, where value goes on to the registered one.
    EXPECT_EQ(d->storedValue("flag"), std::nullopt);
    EXPECT_EQ(d->value("flag"), true);
    // Neither layer has this name, and the read still gives a plain false.
    EXPECT_FALSE(d->boolean("absent"));
}

TEST(DefaultsFile, PersistsAcrossARestartAtomicallyWithPrivateMode) {
    PrefsStore s;
    {
        auto d = s.open();
        // Registered here so that the exact file text below, and the reopened store, show that it
        // never reaches the disk.
        d->registerDefaults({{"registered", 1}});
        d->setMany(storedValues({{"zeta", 1}, {"alpha", {{"b", 2}, {"a", 1}}}, {"list", json::array({"x"})}}));
        EXPECT_FALSE(std::filesystem::exists(s.file)) << "the write waits for its delay";
    }  // closing writes what is pending
    ASSERT_TRUE(std::filesystem::exists(s.file));
    struct stat st {};
    ASSERT_EQ(::stat(s.file.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The text is compared byte for byte: keys sorted at each level whatever order they were set
    // in, two spaces of indent and a newline at the end. A change of format would show up in files
    // that people edit or keep under version control.
    EXPECT_EQ(fileText(s.file),
              "{\n  \"alpha\": {\n    \"a\": 1,\n    \"b\": 2\n  },\n  \"list\": [\n    \"x\"\n  ],\n  \"zeta\": 1\n}\n");
    const auto folder = std::filesystem::directory_iterator(s.file.parent_path());
    EXPECT_EQ(std::distance(begin(folder), end(folder)), 1) << "no temporary file is left";

    auto again = s.open();
    EXPECT_EQ(again->value("alpha"), (json{{"a", 1}, {"b", 2}}));
    EXPECT_EQ(again->value("registered"), std::nullopt);
}

// The delay runs from the first change and is not restarted by later ones. With "a" set at 0 and
// "b" at half the delay, one write at the full delay carries both, so a steady stream of changes
// cannot put the write off forever.
TEST(DefaultsFile, OneDelayedWriteCarriesSeveralChanges) {
    PrefsStore s;
    auto d = s.open();
    d->set("a", 1);
    s.scheduler.advance(kDefaultsWriteDelay / 2);
    d->set("b", 2);
    EXPECT_EQ(s.scheduler.pending(), 1u);
    s.scheduler.advance(kDefaultsWriteDelay / 2);
    EXPECT_EQ(json::parse(fileText(s.file)), (json{{"a", 1}, {"b", 2}}));
    EXPECT_FALSE(d->hasPendingWrite());
}

// A settings file may be a link into another folder. Renaming a new file over the link would
// replace the link and leave the real file stale, so the write has to land on the target and keep
// its 0640 instead of the 0600 given to a new file.
TEST(DefaultsFile, KeepsModeOfExistingFileAndWritesThroughSymlink) {
    PrefsStore s;
    const auto real = s.dir / "dotfiles" / "settings.json";
    writeFile(real, "{\"a\": 1}");
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_directories(s.file.parent_path());
    std::filesystem::create_symlink(real, s.file);
    {
        // The inner scope closes the store, which writes the pending change before the checks.
        auto d = s.open();
        EXPECT_EQ(d->value("a"), 1);
        d->set("a", 2);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(s.file));
    EXPECT_EQ(json::parse(fileText(real)), (json{{"a", 2}}));
    struct stat st {};
    ::stat(real.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(DefaultsFile, InvalidFileIsMovedAsideNotOverwritten) {
    PrefsStore s;
    // Cut off after a comma, so it does not parse, yet it still holds a choice the user made. That
    // is why the bytes have to survive.
    writeFile(s.file, "{ \"theme\": \"github\", ");
    {
        auto d = s.open();
        EXPECT_EQ(d->persistentDomain(), json::object());
        d->set("theme", "system");
    }
    // The original bytes are kept under the added suffix, while the settings path holds only what
    // was set after the failed read.
    EXPECT_EQ(fileText(s.file.string() + ".invalid"), "{ \"theme\": \"github\", ");
    EXPECT_EQ(json::parse(fileText(s.file)), (json{{"theme", "system"}}));
}

TEST(DefaultsFile, StandardPathFollowsXdgConfigHome) {
    TempDir dir;
    {
        EnvGuard xdg("XDG_CONFIG_HOME", dir.path().string());
        EXPECT_EQ(Defaults::standardPath(), dir / "tovra" / "settings.json");
    }
    EnvGuard home("HOME", dir.path().string());
    // The XDG rules accept absolute paths only, so a relative value counts as unset and the path
    // falls back to ".config" under HOME.
    EnvGuard relative("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(Defaults::standardPath(), dir / ".config" / "tovra" / "settings.json");
}

TEST(DefaultsSignal, EmitsOncePerRealChange) {
    PrefsStore s;
    auto d = s.open();
    int changes = 0;
    d->signalChanged().connect([&] { ++changes; });
    struct Step {
        const char* name;
        std::function<void()> run;
        int want;
    };
    // The steps run in order on one store and the wanted counts are running totals, so a step
    // cannot be moved without recounting. Writing an equal value, removing an absent key and
    // setting null on an absent key leave the total alone; a batch adds one however many keys it
    // carries.
    const Step steps[] = {
        {"set", [&] { d->set("a", 1); }, 1},
        {"same value again", [&] { d->set("a", 1); }, 1},
        {"new value", [&] { d->set("a", 2); }, 2},
        {"remove", [&] { d->remove("a"); }, 3},
        {"remove absent", [&] { d->remove("a"); }, 3},
        {"set null removes nothing stored", [&] { d->set("a", nullptr); }, 3},
        {"batch", [&] { d->setMany(storedValues({{"x", 1}, {"y", 2}, {"z", nullptr}})); }, 4},
        {"registration", [&] { d->registerDefaults({{"r", true}}); }, 5},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        EXPECT_EQ(changes, step.want);
    }
}

TEST(DefaultsSignal, OutsideEditsOfTheFileAreTakenIn) {
    PrefsStore s;
    auto d = s.open(/*watch=*/true);
    d->set("ours", 1);
    // Flushing first creates the file and leaves nothing pending. Otherwise "ours" would win over
    // the outside edits below, and the delete case could not end in an empty store. A true result
    // would be an error.
    ASSERT_FALSE(d->flush());
    int changes = 0;
    d->signalChanged().connect([&] { ++changes; });

    struct Edit {
        const char* name;
        std::function<void()> run;
        json want;
    };
    const Edit edits[] = {
        {"rewritten in place", [&] { writeFile(s.file, R"({"ours": 1, "theirs": "a"})"); },
         json{{"ours", 1}, {"theirs", "a"}}},
        {"replaced by rename",
         [&] {
             writeFile(s.dir / "config" / "tovra" / "other.tmp", R"({"theirs": "b"})");
             // A rename puts a different file at the path, so a watch tied to the old file would
             // miss it. The temporary file written beside it must not raise a signal of its own.
             std::filesystem::rename(s.dir / "config" / "tovra" / "other.tmp", s.file);
         },
         json{{"theirs", "b"}}},
        {"deleted", [&] { std::filesystem::remove(s.file); }, json::object()},
    };
    int want = 0;
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        edit.run();
        ++want;
        // The change arrives through the main loop, so the loop is run until the content matches.
        // The assertion is fatal because the next edit counts on this one having been taken in.
        ASSERT_TRUE(pumpUntil([&] { return d->persistentDomain() == edit.want; }));
        EXPECT_EQ(changes, want);
    }
}

TEST(DefaultsSignal, PendingChangesWinOverAnOutsideEditOfTheSameKey) {
    PrefsStore s;
    writeFile(s.file, R"({"shared": "old", "kept": 1})");
    // Opened without watching, so the edit made below is first met when the flush writes.
    auto d = s.open();
    d->set("shared", "mine");
    d->remove("kept");
    writeFile(s.file, R"({"shared": "theirs", "kept": 2, "added": true})");
    ASSERT_FALSE(d->flush());
    // The flush merges key by key. The pending set keeps "mine" over "theirs", the pending removal
    // drops "kept" although the file now has 2, and "added", which was not touched here, is taken
    // from the file.
    EXPECT_EQ(json::parse(fileText(s.file)), (json{{"shared", "mine"}, {"added", true}}));
}

TEST(DefaultsThreads, ReadersOnOtherThreadsSeeWholeValues) {
    PrefsStore s;
    auto d = s.open();
    // Set before the reader starts, because an absent value would also differ from both texts and
    // be counted as bad.
    d->set("k", "first");
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            const auto v = d->string("k");
            // The second text is too long for a string's inline buffer, so the value keeps
            // switching between inline and heap storage. A read that caught a half-done change
            // would give a third text or crash.
            if (v != "first" && v != "second-value-long-enough-to-allocate") ++bad;
            (void)d->persistentDomain();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        d->set("k", i % 2 ? "first" : "second-value-long-enough-to-allocate");
        // Fifty rotating names make the store add and change other entries while the reader copies
        // the whole domain.
        d->set("other" + std::to_string(i % 50), i);
    }
    // The reader uses the store and the counters by reference, so it has to be stopped and joined
    // before they go out of scope. A fatal assertion before the join would end the process, as a
    // thread still joinable must not be destroyed.
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
}

TEST(PrefsCodeLanguage, LastMeansTheLastUsedLanguage) {
    PrefsStore s;
    auto d = s.open();
    struct Case {
        json defaultLanguage;
        json last;
        const char* want;
    };
    const Case cases[] = {
        {nullptr, nullptr, ""}, {"swift", "rust", "swift"}, {"@last", nullptr, ""},
        {"@last", "rust", "rust"}, {"@last", 5, ""},          {7, "rust", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defaultLanguage.dump() + " " + c.last.dump());
        // A null entry removes the key, so nothing is carried over from the case before.
        d->setMany(storedValues({{"defaultCodeLanguage", c.defaultLanguage}, {"lastCodeLanguage", c.last}}));
        // "@last" is replaced by the last used language, and gives an empty text if that is absent
        // or no string. A default of the wrong type gives an empty text too and does not turn to
        // the last language: 7 with "rust" reads as "".
        EXPECT_EQ(Prefs::codeLanguage(*d), c.want);
    }
}

TEST(PrefsObserverSteps, EachChangeReachesOnlyItsHooks) {
    PrefsStore s;
    auto d = s.open();
    Prefs::registerDefaults(*d, TOVRA_TEST_SCHEMA);
    // Stored before the observer exists, so "swift" is part of the state it starts from and not a
    // change it reports.
    d->set("defaultCodeLanguage", "swift");

    // A multiset keeps repeats, so a hook called twice for one change fails the comparison.
    std::multiset<std::string> fired;
    std::optional<Appearance> appearance;
    std::optional<bool> spell, subfolders;
    PrefsObserver::Hooks hooks;
    hooks.applyAppearance = [&](Appearance a) {
        fired.insert("appearance");
        appearance = a;
    };
    hooks.applySpellCheck = [&](bool on) {
        fired.insert("spell");
        spell = on;
    };
    hooks.filesSettingsChanged = [&] { fired.insert("files"); };
    hooks.notesListSubfoldersChanged = [&](bool on) {
        fired.insert("subfolders");
        subfolders = on;
    };
    hooks.folderTreeChanged = [&] { fired.insert("tree"); };
    hooks.editorSettingsChanged = [&] { fired.insert("editor"); };
    // Declared after the variables its hooks refer to, so it is destroyed before them.
    PrefsObserver observer(*d, hooks);

    using Set = std::multiset<std::string>;
    // The files hook runs for each change, even for a key the app's settings do not know, such as
    // the window frame.
    const Set always{"files"};
    auto with = [&](std::initializer_list<std::string> extra) {
        Set out = always;
        out.insert(extra);
        return out;
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        Set want;
    };
    // The order carries state. While the default is "swift", a new last language does not touch
    // the editor. Switching to "@last" then changes the language in effect from "swift" to "rust",
    // and from there the last language counts, so "go" reaches the editor.
    const Case cases[] = {
        {"a window frame", [&] { d->set("NSWindow Frame main", "0 0 800 600"); }, always},
        {"dark appearance", [&] { d->set("appAppearance", "dark"); }, with({"appearance"})},
        {"spelling off", [&] { d->set("spellCheck", false); }, with({"spell", "editor"})},
        {"subfolders on", [&] { d->set("notesListSubfolders", true); }, with({"subfolders"})},
        {"tree filter", [&] { d->set("treeFilter", "all"); }, with({"tree"})},
        {"hidden files", [&] { d->set("showHiddenFiles", true); }, with({"tree"})},
        {"last language under a named default", [&] { d->set("lastCodeLanguage", "rust"); }, always},
        {"default becomes @last", [&] { d->set("defaultCodeLanguage", "@last"); }, with({"editor"})},
        {"last language under @last", [&] { d->set("lastCodeLanguage", "go"); }, with({"editor"})},
        {"a markdown flag", [&] { d->set("superscript", true); }, with({"editor"})},
        {"ai folders", [&] { d->set("aiExcludedFolders", json::array({"/private"})); }, with({"editor"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before the change, so each case sees the hooks of its own step alone.
        fired.clear();
        c.change();
        EXPECT_EQ(fired, c.want);
    }
    // The hooks also have to hand over the new value and not the one before. Each of these three
    // ran in a single case, so the values come from there.
    EXPECT_EQ(appearance, Appearance::Dark);
    EXPECT_EQ(spell, false);
    EXPECT_EQ(subfolders, true);
}
