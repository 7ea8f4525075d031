// SettingsBackupTest.cpp - the settings backup on real files with a real store: which keys take
// part, which values fit, export profiles' local parts, and files that are not backups.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "settings/Prefs.hpp"
#include "settings/SettingsBackup.hpp"
#include "testing/SettingsHarness.hpp"
#include "testing/TestEnv.hpp"

using nlohmann::json;

namespace tovra::test {
namespace {

// Drives SettingsBackup from its rules up to whole files. leaves() turns a schema into a table
// from key to rule, fits() checks one value against one rule, and the fixture tests then run
// exportTo() and importFile() with a real store and files in a temporary directory. Those tests
// share the fixture's store, schema path and change counter: each sets the store up first, exports
// or writes a file, imports it, and then looks at the stored values. A returned error tests as
// true, so ASSERT_FALSE around exportTo() means that it succeeded.
std::filesystem::path schemaFile(const TempDir& dir, const json& schema) {
    return dir.write("settings.schema.json", schema.dump());
}

TEST(SettingsBackupLeaves, TakesFixedKeysAndSchemaLeavesLessTheExcluded) {
    TempDir dir;
    const json schema = {{"properties",
                          {{"schemaVersion", {{"type", "integer"}}},
                           {"general", {{"properties", {{"lineEndings", {{"type", "string"}, {"x-defaultsKey", "newFileLineEndings"}}},
                                                        {"sendCrashReports", {{"type", "boolean"}}}}}}},
                           {"files", {{"properties", {{"fileView", {{"enum", {"tree", "list", "grid"}}}}}}}},
                           {"ai", {{"properties", {{"aiProvider", {{"type", "string"}}}, {"aiModel", {{"type", "string"}}}}}}},
                           {"export", {{"properties", {{"htmlHead", {{"type", "string"}}}, {"exportProfiles", {{"type", "array"}}}}}}},
                           {"notAnObject", 3}}}};
    // Keys come from the entries inside a section's own "properties", so "general" itself is
    // absent, and the bare 3 under "notAnObject" is skipped without spoiling the rest.
    const json table = SettingsBackup::leaves(schemaFile(dir, schema));

    struct Case {
        const char* key;
        std::optional<json> rule;  // none: not in the table
    };
    // pinnedFolders, countUnit and notesSort are not in the schema above: they come from the fixed
    // keys. lineEndings is listed under its x-defaultsKey, newFileLineEndings, and not under its
    // own name; the whole leaf, x-defaultsKey included, serves as the rule.
    const Case cases[] = {
        {"pinnedFolders", json::object()},
        {"countUnit", json::object()},
        {"notesSort", json{{"enum", {"name", "modified", "created"}}}},
        {"fileView", json{{"enum", {"tree", "list", "grid"}}}},  // the schema's leaf replaces the fixed rule
        {"newFileLineEndings", json{{"type", "string"}, {"x-defaultsKey", "newFileLineEndings"}}},
        {"lineEndings", std::nullopt},
        {"aiModel", json{{"type", "string"}}},
        {"exportProfiles", json{{"type", "array"}}},
        {"schemaVersion", std::nullopt},
        {"sendCrashReports", std::nullopt},
        {"aiProvider", std::nullopt},
        {"htmlHead", std::nullopt},
        {"notAnObject", std::nullopt},
        {"general", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.rule) {
            // Stops the test when the key is missing: table is const, and nlohmann's operator[] on
            // a const object must not be given an absent key.
            ASSERT_TRUE(table.contains(c.key));
            EXPECT_EQ(table[c.key], *c.rule);
        } else {
            EXPECT_FALSE(table.contains(c.key));
        }
    }

    // Without a usable schema the table is empty and lacks even the fixed keys; a missing file and
    // a JSON list give the same result.
    EXPECT_EQ(SettingsBackup::leaves(dir / "missing.json"), json::object());
    EXPECT_EQ(SettingsBackup::leaves(dir.write("list.json", "[1]")), json::object());
}

TEST(SettingsBackupLeaves, TheApplicationsSchemaKeepsTheExcludedKeysOut) {
    const json table = SettingsBackup::leaves(TOVRA_TEST_SCHEMA);
    // These two rule out an empty table, with which the loop below would pass for the wrong
    // reason.
    EXPECT_TRUE(table.contains("newFileLineEndings"));
    EXPECT_TRUE(table.contains("exportProfiles"));
    for (const char* key : {"schemaVersion", "imageUploader", "imageUploadCommand", "imageUploadOnPaste", "aiBaseURL",
                            "aiEnabled", "sendCrashReports", "aiProvider", "aiExcludedFolders", "htmlHead", "htmlBody"})
        EXPECT_FALSE(table.contains(key)) << key;
}

TEST(SettingsBackupFits, ChecksEnumsTypesAndNulls) {
    struct Case {
        const char* name;
        json value;
        json schema;
        bool fits;
    };
    // An enum decides alone: 3 passes {3} although the type says string. Numbers compare by value,
    // so 2.0 matches 2, but true does not match 1. "integer" lets 2.5 through, while the unknown
    // type name "text" refuses even a string. Null is refused at any depth, also where the rule is
    // empty and would take anything else.
    const Case cases[] = {
        {"no rule takes anything", json{{"a", {1, "b"}}}, json::object(), true},
        {"in the enum", "list", {{"enum", {"tree", "list"}}}, true},
        {"not in the enum", "articles", {{"enum", {"tree", "list"}}}, false},
        {"the enum wins over the type", 3, {{"enum", {3}}, {"type", "string"}}, true},
        {"a number equal by value", 2.0, {{"enum", {2}}}, true},
        {"true is not 1 in an enum", true, {{"enum", {1}}}, false},
        {"type list", "x", {{"type", {"number", "string"}}}, true},
        {"boolean list refuses a number", 1, {{"type", {"boolean"}}}, false},
        {"number refuses a Boolean", true, {{"type", "number"}}, false},
        {"integer takes 2.5", 2.5, {{"type", "integer"}}, true},
        {"object", json{{"k", "v"}}, {{"type", "object"}}, true},
        {"array is not an object", json::array(), {{"type", "object"}}, false},
        {"unknown type name", "x", {{"type", "text"}}, false},
        {"null", nullptr, json::object(), false},
        {"null in an array", json{1, nullptr}, {{"type", "array"}}, false},
        {"null deep in an object", json{{"a", {{"b", nullptr}}}}, json::object(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsBackup::fits(c.value, c.schema), c.fits);
    }
}

// Gives each test a fresh store with the schema's defaults registered, and helpers to write and
// read backup files.
class SettingsBackupFiles : public ::testing::Test, public SettingsHarness {
protected:
    // Registers before connecting, so the counter sees only signals sent after registration.
    // schema and changes are declared further down but are already initialized when this body
    // runs.
    SettingsBackupFiles() {
        Prefs::registerDefaults(defaults, schema);
        defaults.signalChanged().connect([this] { ++changes; });
    }

    json settingsOf(const std::filesystem::path& file) { return json::parse(fileText(file))["settings"]; }
    // Wraps settings in the envelope importFile() expects. The file name is the same on each call,
    // so import one backup before making the next.
    std::filesystem::path backup(const json& settings, const json& version = 1) {
        return files.write("in.json", json{{"tovraSettings", version}, {"app", "x"}, {"settings", settings}}.dump());
    }

    const std::filesystem::path schema = TOVRA_TEST_SCHEMA;
    // Counts change signals, not changed keys.
    int changes = 0;
};

TEST_F(SettingsBackupFiles, ExportsRegisteredDefaultsAndImportsThemBackAsResets) {
    defaults.set("defaultMode", "source");
    defaults.set("aiEnabled", true);
    defaults.set("TovraThemeSource", "/somewhere");
    const auto file = files / "out" / "Tovra Settings.json";
    // exportTo() does not create folders: the last test gets an error for a path whose folders do
    // not exist.
    std::filesystem::create_directories(file.parent_path());
    ASSERT_FALSE(SettingsBackup::exportTo(file, defaults, schema, "org.tovra.Tovra"));

    const json root = json::parse(fileText(file));
    EXPECT_EQ(root["tovraSettings"], 1);
    EXPECT_EQ(root["app"], "org.tovra.Tovra");
    const json& settings = root["settings"];
    EXPECT_EQ(settings["defaultMode"], "source");
    EXPECT_EQ(settings["newFileLineEndings"], "lf");  // registered only
    // Not set in this test, so what gets written is the registered default.
    EXPECT_EQ(settings["theme"], defaults.registeredValue("theme"));
    // aiEnabled and TovraThemeSource have stored values here, so their absence shows that export
    // filters by key and not by whether a value exists.
    for (const char* key : {"aiEnabled", "TovraThemeSource", "schemaVersion", "sendCrashReports", "indentFirstLine"})
        EXPECT_FALSE(settings.contains(key)) << key;
    // Pretty-printed with sorted keys.
    EXPECT_LT(fileText(file).find("\"app\""), fileText(file).find("\"settings\""));

    // Back on a store that changed meanwhile: a default resets the key, and counts.
    defaults.set("defaultMode", "live");
    defaults.set("newFileLineEndings", "crlf");
    // Drops whatever the sets above added, so that the check at the end sees the import alone.
    changes = 0;
    const auto result = SettingsBackup::importFile(file, defaults, schema);
    EXPECT_FALSE(result.error);
    // Every key but the provider, which only names whose model the file holds.
    EXPECT_EQ(result.applied, static_cast<int>(settings.size()) - 1);
    EXPECT_EQ(defaults.storedValue("defaultMode"), json("source"));
    // The file holds "lf", which equals the registered default, so the import removes the stored
    // "crlf" instead of storing "lf", and value() falls back to the default.
    EXPECT_FALSE(defaults.storedValue("newFileLineEndings"));
    EXPECT_EQ(defaults.value("newFileLineEndings"), json("lf"));
    // Two stored values changed, defaultMode and newFileLineEndings, yet the whole import sends
    // one signal.
    EXPECT_EQ(changes, 1);
}

// Ten entries go in and two are applied, fileView and fontSize. The others are passed over without
// an error, so a partly unsuitable file still brings in what it can.
TEST_F(SettingsBackupFiles, ImportSkipsWhatDoesNotTakePartOrFit) {
    defaults.set("aiEnabled", false);
    defaults.set("aiProvider", "local");
    const auto file = backup({{"fileView", "articles"},
                              {"aiEnabled", true},
                              {"aiProvider", "elsewhere"},
                              {"htmlHead", "<script>x()</script>"},
                              {"imageUploadCommand", "rm -rf ~"},
                              {"TovraJournalDir", "/tmp"},
                              {"aiRecent", json::array()},
                              {"finalNewline", 1},
                              {"codeIndent", "8"},
                              {"fontSize", 17}});
    const auto result = SettingsBackup::importFile(file, defaults, schema);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.applied, 2);
    // The file says "articles", which the import turns into "list"; the entry is one of the two
    // counted as applied.
    EXPECT_EQ(defaults.storedValue("fileView"), json("list"));
    EXPECT_EQ(defaults.storedValue("fontSize"), json(17));
    // This key and the provider were stored beforehand with values other than the file's true and
    // "elsewhere", so an overwrite would show.
    EXPECT_EQ(defaults.storedValue("aiEnabled"), json(false));
    EXPECT_EQ(defaults.storedValue("aiProvider"), json("local"));
    // Nothing was stored for these before, so a stored value could only have come from the file.
    // finalNewline arrives as the number 1, and codeIndent as "8", which is not among the Code
    // pane's choices 2, 4 and tab.
    for (const char* key : {"htmlHead", "imageUploadCommand", "TovraJournalDir", "aiRecent", "finalNewline", "codeIndent"})
        EXPECT_FALSE(defaults.storedValue(key)) << key;
}

// aiModel and aiEffort are applied only when the file's aiProvider is a string equal to the
// provider in force here. With "openai" on both sides, gpt-saved and high replace mine and low; in
// the four other cases both stay as they were.
TEST_F(SettingsBackupFiles, TheModelComesBackOnlyOntoTheProviderItWasChosenFor) {
    defaults.set("aiProvider", "openai");
    defaults.set("aiModel", "gpt-saved");
    defaults.set("aiEffort", "high");
    const auto file = files / "Tovra Settings.json";
    ASSERT_FALSE(SettingsBackup::exportTo(file, defaults, schema, "x"));
    // Just the inner settings object: backup() wraps it in a new envelope for each case that uses
    // it.
    const json saved = settingsOf(file);
    EXPECT_EQ(saved["aiProvider"], "openai");
    EXPECT_EQ(saved["aiModel"], "gpt-saved");

    struct Case {
        const char* name;
        std::optional<std::string> provider;  // this computer's; none: the registered default
        json file;
        bool restored;
    };
    const Case cases[] = {
        {"the same provider", "openai", saved, true},
        {"another provider here", "mistral", saved, false},
        {"the default provider here", std::nullopt, saved, false},
        {"a file that names no provider", "openai", json{{"aiModel", "gpt-saved"}, {"aiEffort", "high"}}, false},
        {"a provider that is not a name", "openai", json{{"aiProvider", 1}, {"aiModel", "gpt-saved"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With no stored provider the registered default is what the file's "openai" is compared
        // with, and it does not match.
        if (c.provider) defaults.set("aiProvider", *c.provider);
        else defaults.remove("aiProvider");
        // Written anew for each case: the first one restores gpt-saved and high, which would look
        // like a restore in the next case if they were left in place.
        defaults.set("aiModel", "mine");
        defaults.set("aiEffort", "low");
        const auto result = SettingsBackup::importFile(backup(c.file), defaults, schema);
        EXPECT_FALSE(result.error);
        // The provider itself never changes.
        EXPECT_EQ(defaults.storedValue("aiProvider"), c.provider ? std::optional(json(*c.provider)) : std::nullopt);
        EXPECT_EQ(defaults.storedValue("aiModel"), json(c.restored ? "gpt-saved" : "mine"));
        EXPECT_EQ(defaults.storedValue("aiEffort"), json(c.restored ? "high" : "low"));
    }
}

// pandocArgs, folder, head and body belong to one computer: export leaves them out, and import
// takes them from the stored profile of the same name, not from the file.
TEST_F(SettingsBackupFiles, ProfilesKeepThisComputersLocalParts) {
    defaults.set("exportProfiles", json::array({{{"name", "Blog"},
                                                 {"format", "html"},
                                                 {"pandocArgs", "--toc"},
                                                 {"folder", "/home/me/blog"},
                                                 {"head", "<meta>"},
                                                 {"body", "<script>"}}}));
    const auto out = files / "out.json";
    ASSERT_FALSE(SettingsBackup::exportTo(out, defaults, schema, ""));
    EXPECT_EQ(settingsOf(out)["exportProfiles"], json::array({{{"name", "Blog"}, {"format", "html"}}}));

    const auto file = backup({{"exportProfiles", json::array({{{"name", "Blog"}, {"format", "pdf"}, {"pandocArgs", "--evil"}},
                                                              {{"name", "New"}, {"format", "docx"}, {"folder", "/x"}}})}});
    // The list counts as one applied key, however many profiles it holds.
    ASSERT_EQ(SettingsBackup::importFile(file, defaults, schema).applied, 1);
    // Blog is matched by name: its format goes from html to pdf as the file says, while the stored
    // --toc stays and the file's --evil is dropped. New has no stored counterpart, so its folder
    // "/x" is dropped and nothing takes its place.
    EXPECT_EQ(defaults.storedValue("exportProfiles"), json::array({{{"name", "Blog"},
                                                                     {"format", "pdf"},
                                                                     {"pandocArgs", "--toc"},
                                                                     {"folder", "/home/me/blog"},
                                                                     {"head", "<meta>"},
                                                                     {"body", "<script>"}},
                                                                    {{"name", "New"}, {"format", "docx"}}}));
}

// An accepted file is a JSON object whose tovraSettings is the number 1 and whose settings is an
// object. Each case breaks one of these conditions, and the first two carry a defaultMode of
// "live" that would replace "source" if it were applied.
TEST_F(SettingsBackupFiles, AFileThatIsNotABackupChangesNothingAndIsNamed) {
    defaults.set("defaultMode", "source");
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"version 2", json{{"tovraSettings", 2}, {"settings", {{"defaultMode", "live"}}}}.dump()},
        {"version as text", json{{"tovraSettings", "1"}, {"settings", {{"defaultMode", "live"}}}}.dump()},
        {"settings a list", json{{"tovraSettings", 1}, {"settings", json::array()}}.dump()},
        {"no settings", json{{"tovraSettings", 1}}.dump()},
        {"a list", "[1]"},
        {"not JSON", "{\"tovraSettings\": 1, "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Zeroed for each case, as the counter lives as long as the fixture and the set at the top
        // may already have raised it.
        changes = 0;
        const auto file = files.write("Mine.json", c.text);
        const auto result = SettingsBackup::importFile(file, defaults, schema);
        // An ASSERT, because the next line dereferences the error.
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->message, "“Mine.json” isn’t a Tovra settings backup.");
        EXPECT_EQ(result.applied, 0);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(defaults.storedValue("defaultMode"), json("source"));
    }
    // A file that is not there is an error too; only its name in the message is checked, not the
    // wording.
    const auto missing = SettingsBackup::importFile(files / "gone.json", defaults, schema);
    ASSERT_TRUE(missing.error);
    EXPECT_NE(missing.error->message.find("gone.json"), std::string::npos);

    // The folders on this path do not exist. The failure comes back as a returned error that names
    // the file, not as an exception.
    const auto unwritable = SettingsBackup::exportTo(files / "no" / "such" / "x.json", defaults, schema, "");
    ASSERT_TRUE(unwritable);
    EXPECT_NE(unwritable->message.find("x.json"), std::string::npos);
}

}  // namespace
}  // namespace tovra::test
