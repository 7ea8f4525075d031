// KeysTest.cpp - the declared settings keys against the shipped schema, and typed reads and
// writes through a key.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <nlohmann/json.hpp>

#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "platform/ReadFile.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "settings/StateKeys.hpp"
#include "testing/TestEnv.hpp"

using nlohmann::json;
using namespace tovra;
using namespace tovra::test;

namespace {

struct SchemaKey {
    std::string type;
    json fallback;  // null when the schema gives none
    json choices;   // the "enum" list, or null
};

// Every leaf of the schema by its stored name, as the registration walk names them.
void collect(const json& properties, std::map<std::string, SchemaKey>& out) {
    for (const auto& [name, property] : properties.items()) {
        // A property with an object under "properties" is a group: its leaves go into the same
        // flat map and the group's own name is dropped. A group "g" holding a leaf "inner" adds
        // "inner", not "g.inner".
        if (const auto group = property.find("properties"); group != property.end() && group->is_object()) {
            collect(*group, out);
            continue;
        }
        // The stored name wins over the property name when the schema gives one. It has to be a
        // string here, since get throws on another type.
        const auto key = property.find("x-defaultsKey");
        out[key != property.end() ? key->get<std::string>() : name] = {
            property.value("type", ""), property.value("default", json()), property.value("enum", json())};
    }
}

// A failed read is recorded but does not stop the helper. It goes on with "{}", where
// at("properties") throws, so the calling test fails instead of comparing against an empty map.
std::map<std::string, SchemaKey> schemaKeys() {
    const auto bytes = readFile(TOVRA_TEST_SCHEMA);
    EXPECT_TRUE(bytes);
    const json root = json::parse(bytes.value_or("{}"));
    std::map<std::string, SchemaKey> out;
    collect(root.at("properties"), out);
    out.erase("schemaVersion");  // the schema's own version, never stored
    return out;
}

// The member order matters: the scheduler needs the clock, and the store needs the folder and the
// scheduler. Destruction runs backwards, so the store closes while its scheduler and its folder
// still exist. The options give no write delay and no watching of the file.
struct Store {
    TempDir dir;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    Defaults d{dir / "settings.json", scheduler, Defaults::Options{std::chrono::milliseconds(0), false}};
};

}  // namespace

// Works by elimination: each declared key is looked up, compared and erased from the schema map,
// and what is left at the end was never declared.
TEST(SettingsKeys, DeclaredKeysAreExactlyTheSchemaKeysWithTheirTypesAndDefaults) {
    auto schema = schemaKeys();
    ASSERT_FALSE(schema.empty());
    std::set<std::string> declared;
    for (const auto& info : keys::settingKeys()) {
        SCOPED_TRACE(std::string(info.name));
        // A repeated name would also miss in the lookup below, because its first occurrence erased
        // the entry. This check reports the real reason.
        EXPECT_TRUE(declared.insert(std::string(info.name)).second) << "declared twice";
        const auto it = schema.find(std::string(info.name));
        if (it == schema.end()) {
            ADD_FAILURE() << "declared but not in the schema";
            continue;
        }
        const SchemaKey& want = it->second;
        EXPECT_EQ(info.type, want.type);
        EXPECT_EQ(info.fallback, want.fallback) << info.fallback.dump() << " vs " << want.fallback.dump();
        // An enum key reads back every value the schema allows, as the same text.
        if (info.roundTrip) {
            ASSERT_TRUE(want.choices.is_array());
            for (const auto& choice : want.choices) EXPECT_EQ(info.roundTrip(choice.get<std::string>()), choice) << choice;
            // A text outside the list has to come back as nothing, not as some default value, or
            // reads could not tell a bad text from a good one.
            EXPECT_EQ(info.roundTrip("no such value"), std::nullopt);
        }
        // This has to stay the last step, since want refers into the entry that goes away here.
        schema.erase(it);
    }
    for (const auto& [name, key] : schema) ADD_FAILURE() << name << " is in the schema but not declared";
}

TEST(SettingsKeys, TypedReadsFallThroughStoredRegisteredAndFallback) {
    Store s;
    EXPECT_EQ(s.d.get(keys::showTagsSection), true) << "nothing stored or registered: the key's fallback";
    // find reports the missing value where get replaces it with the key's fallback.
    EXPECT_EQ(s.d.find(keys::showTagsSection), std::nullopt);
    // "Outline" differs from the accepted "outline" by one capital, so the registered text does
    // not parse and the read ends at the key's fallback, files.
    s.d.registerDefaults({{"showTagsSection", false}, {"fileView", "list"}, {"sidebarMode", "Outline"}});
    EXPECT_EQ(s.d.get(keys::showTagsSection), false);
    EXPECT_EQ(s.d.get(keys::fileView), FileView::list);
    EXPECT_EQ(s.d.get(keys::sidebarMode), SidebarMode::files) << "a text the parser refuses is no value";

    s.d.set(keys::sidebarMode, SidebarMode::outline);
    s.d.set(keys::fileView, FileView::tree);
    s.d.set(keys::indentFirstLine, std::optional<bool>(true));
    EXPECT_EQ(s.d.persistentDomain(), (json{{"sidebarMode", "outline"}, {"fileView", "tree"}, {"indentFirstLine", true}}))
        << "enums are stored as their texts";
    EXPECT_EQ(s.d.get(keys::sidebarMode), SidebarMode::outline);
    EXPECT_EQ(s.d.get(keys::indentFirstLine), true);
    s.d.set(keys::indentFirstLine, std::optional<bool>());
    EXPECT_FALSE(s.d.persistentDomain().contains("indentFirstLine")) << "an empty optional removes the key";

    // Writing by plain name goes past the key's type, which is how a mistyped value gets in. The 3
    // also hides the registered "list": the read gives the fallback tree, not list.
    s.d.set("fileView", 3);
    EXPECT_EQ(s.d.get(keys::fileView), FileView::tree) << "a value of another type is no value";
    s.d.set("aiExcludedFolders", json::array({"/a", 1}));
    EXPECT_EQ(s.d.get(keys::aiExcludedFolders), StringList{}) << "a list with a non-string is no list";
}

namespace {

// Every closed-choice key through the store: each text the schema allows reads as a value that
// is written back as the same text; a text the list lacks (another letter case, empty, another
// type) reads as the key's default.
template <class E>
void expectChoicesRoundTrip(const Key<E>& key, const std::map<std::string, SchemaKey>& schema) {
    SCOPED_TRACE(std::string(key.name));
    const std::string name(key.name);
    const auto found = schema.find(name);
    ASSERT_NE(found, schema.end());
    ASSERT_TRUE(found->second.choices.is_array());
    Store s;
    for (const auto& choice : found->second.choices) {
        const auto text = choice.get<std::string>();
        // The text goes in raw and comes out through the key's parser, so this half tests reading
        // alone.
        s.d.set(name, text);
        const auto value = s.d.find(key);
        ASSERT_TRUE(value) << text;
        // Removing the raw text first makes sure that what is compared below was written from the
        // enum value and is not left over from the step above.
        s.d.remove(key);
        s.d.set(key, *value);
        EXPECT_EQ(s.d.persistentDomain().value(name, json()), choice);
    }
    std::string shouted = settingText(key.fallback);
    // toupper is undefined for negative values, so a char has to pass through unsigned char first.
    for (auto& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const json& unknown : {json("no such value"), json(""), json(shouted), json(1), json::array({"a"})}) {
        // Upper-casing leaves a text such as "2" unchanged, and that would be a valid choice
        // rather than an unknown one.
        if (unknown == json(settingText(key.fallback))) continue;  // a text with no letters
        s.d.set(name, unknown);
        EXPECT_EQ(s.d.find(key), std::nullopt) << unknown.dump();
        EXPECT_EQ(s.d.get(key), key.fallback) << unknown.dump();
    }
}

// The fold runs the keys from left to right. A fatal assertion leaves only the helper call for its
// own key, so the keys after it are still checked.
template <class... E>
void expectAllChoicesRoundTrip(const std::map<std::string, SchemaKey>& schema, const Key<E>&... keys) {
    (expectChoicesRoundTrip(keys, schema), ...);
}

}  // namespace

TEST(SettingsKeys, ClosedChoicesReadAsValuesAndUnknownTextsAsTheDefault) {
    const auto schema = schemaKeys();
    // Each key has its own enum type, so they are passed as a pack instead of being looped over. A
    // new closed-choice key joins this round trip once it is added here.
    expectAllChoicesRoundTrip(schema, keys::aiContext, keys::appAppearance, keys::codeIndent, keys::countUnit,
                              keys::focusScope, keys::afterExport, keys::exportDestination, keys::printMargins,
                              keys::dropMarkdown, keys::fileSort, keys::fileView, keys::notesSort, keys::sidebarMode,
                              keys::treeFilter, keys::defaultMode, keys::newFileLineEndings, keys::onLaunch,
                              keys::assetsFolder, keys::imageUploader, keys::bulletMarker, keys::orderedDelimiter,
                              keys::mathCopyAs, keys::mathNumbering);

    // A schema list makes an enum key, but for the font, which also holds a family's name.
    std::set<std::string> enumKeys;
    for (const auto& info : keys::settingKeys())
        if (info.roundTrip) enumKeys.insert(std::string(info.name));
    for (const auto& [name, key] : schema)
        if (key.choices.is_array() && name != "font") EXPECT_TRUE(enumKeys.contains(name)) << name << " is kept as text";
}

TEST(SettingsKeys, AFamilyKeyOwnsItsName) {
    Store s;
    auto key = keys::aiParam(std::string("Language"));
    // The copy is taken before key is reassigned. If the name were a view into storage shared with
    // key, the copy would change or dangle when "Tone" replaces "Language".
    const auto copy = key;
    key = keys::aiParam("Tone");
    EXPECT_EQ(copy.name, "aiParam.Language");
    s.d.set(copy, std::string("Italian"));
    EXPECT_EQ(s.d.persistentDomain(), (json{{"aiParam.Language", "Italian"}}));
    EXPECT_EQ(s.d.get(keys::aiParam("Language")), "Italian");
    // Nothing is stored under the "Tone" name, and the key has no fallback text, so even get
    // returns an empty optional.
    EXPECT_EQ(s.d.get(key), std::nullopt);
}
