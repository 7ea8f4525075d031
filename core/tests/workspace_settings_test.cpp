// Tests of reading and rewriting the per-folder settings text.
#include <gtest/gtest.h>

#include "common/core_error.hpp"
#include "workspace/workspace.hpp"
#include "workspace_test_support.hpp"

namespace tovra::core::workspace {
namespace {

// Covers workspace_settings, which reads JSON text into a record, and update_workspace_settings,
// which writes a record into such text and keeps the members it doesn't own. Refusals pass through
// failure, and the exact message tells which check stopped the call, so inputs with two faults pin
// the order of the checks. kDefaults is what "{}" reads as, and it also serves as a valid record
// to write or to copy and spoil.
const WorkspaceSettings kDefaults{"", "", "Templates", "", false};

using workspace_test::failure;

const std::string kTooLarge = "Folder settings are too large.";
const std::string kUnreadable = "Couldn’t read the folder settings.";
const std::string kNotObject = "Folder settings must be a JSON object.";
const std::string kVersion = "This version of the folder settings isn’t supported.";
const std::string kDailyNotes = "The daily notes setting must be true or false.";
const std::string kPathText = "Folder paths must be text.";
const std::string kRelative = "Use a relative path inside the project folder, without “..” or reserved file names.";
const std::string kReserved = "Choose a notes folder outside “.tovra”, “.obsidian” and “.git”.";
const std::string kSaveFailed = "Couldn’t save the folder settings.";

TEST(WorkspaceSettings, ReadsKeysWithDefaults) {
    struct Case {
        const char* name;
        std::string text;
        WorkspaceSettings want;
    };
    // An absent "templates" gives "Templates", but an explicit "" is kept, so the two must not be
    // merged. In the duplicate row the earlier values, 3 and version 2, would each be refused
    // alone; only the last value of a key is checked. A missing version is accepted.
    const Case cases[] = {
        {"empty object", "{}", kDefaults},
        {"all keys", R"({"version":1,"inbox":"In","journal":"J/D","templates":"T","dailyTemplate":"Day","useDailyNotes":true})",
         {"In", "J/D", "T", "Day", true}},
        {"empty templates is kept", R"({"templates":""})", {"", "", "", "", false}},
        {"unknown and differently cased keys ignored", R"({"Inbox":"x","theme":{"a":[1]},"inbox":"In"})",
         {"In", "", "Templates", "", false}},
        {"later duplicate wins", R"({"inbox":3,"inbox":"B","version":2,"version":1})", {"B", "", "Templates", "", false}},
        {"values are not trimmed", R"({"journal":" J"})", {"", " J", "Templates", "", false}},
        {"white space around the object", " \n\t{}\r\n ", kDefaults},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(workspace_settings(c.text), c.want);
    }
}

TEST(WorkspaceSettings, RefusesWithTheMatchingMessage) {
    struct Case {
        const char* name;
        std::string text;
        const std::string& want;
    };
    // Rows with two faults fix the order: the version is checked before useDailyNotes, that before
    // the type of the paths, and journal before dailyTemplate. The version must be the integer 1,
    // so 1.0 and "1" are both refused. Valid JSON that isn't an object gets its own message, apart
    // from text that doesn't parse.
    const Case cases[] = {
        {"empty", "", kUnreadable},
        {"blank", "  \n", kUnreadable},
        {"unclosed", "{", kUnreadable},
        {"trailing text", "{}x", kUnreadable},
        {"trailing comma", R"({"inbox":"a",})", kUnreadable},
        {"comment", "// settings\n{}", kUnreadable},
        {"byte-order mark", "\xEF\xBB\xBF{}", kUnreadable},
        {"invalid UTF-8", "{\"inbox\":\"\xFF\"}", kUnreadable},
        {"array", "[]", kNotObject},
        {"string", "\"{}\"", kNotObject},
        {"null", "null", kNotObject},
        {"version 2", R"({"version":2})", kVersion},
        {"version 1.0", R"({"version":1.0})", kVersion},
        {"version string", R"({"version":"1"})", kVersion},
        {"version null", R"({"version":null})", kVersion},
        {"version -1", R"({"version":-1})", kVersion},
        {"version after a bad value", R"({"useDailyNotes":"yes","version":3})", kVersion},
        {"daily notes string", R"({"useDailyNotes":"yes","inbox":3})", kDailyNotes},
        {"daily notes number", R"({"useDailyNotes":1})", kDailyNotes},
        {"inbox null", R"({"inbox":null})", kPathText},
        {"journal number", R"({"journal":3})", kPathText},
        {"templates array", R"({"templates":["T"]})", kPathText},
        {"dailyTemplate object", R"({"dailyTemplate":{}})", kPathText},
        {"absolute path", R"({"inbox":"/Notes"})", kRelative},
        {"reserved folder", R"({"journal":"Archive/.Obsidian"})", kReserved},
        {"first field fails first", R"({"journal":".git","dailyTemplate":"../x"})", kReserved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure([&] { (void)workspace_settings(c.text); }), c.want);
    }
}

TEST(WorkspaceSettings, SizeLimitIsInclusive) {
    std::string text = "{}";
    // Trailing spaces are legal JSON white space, so the text stays valid at exactly the limit and
    // the one space added next breaks nothing but the size rule.
    text.resize(kMaxSettingsBytes, ' ');
    EXPECT_EQ(workspace_settings(text), kDefaults);
    text += ' ';
    EXPECT_EQ(failure([&] { (void)workspace_settings(text); }), kTooLarge);
    // The rewritten text would be tiny, so this refusal can only come from the size of the input.
    EXPECT_EQ(failure([&] { (void)update_workspace_settings(text, kDefaults); }), kTooLarge);
}

TEST(WorkspaceSettings, ValidatesPaths) {
    struct Case {
        std::string path;
        const std::string& want;  // "" when accepted
    };
    const std::string ok;
    // Device names are matched without regard to case and up to the first dot: "prn.tar.gz" counts
    // as prn, while "console" and "COM0" are ordinary names. Reserved folders match a whole
    // component at any depth, also without regard to case, so "x/.GIT" is refused but ".gitignore"
    // and ".git.d" pass. The length limit is inclusive: 4096 letters pass and 4097 don't.
    const Case cases[] = {
        {"", ok},
        {"Notes/Daily", ok},
        {".gitignore", ok},
        {"COM0", ok},
        {"console", ok},
        {"Daily notes/日記", ok},
        {"a.b.c", ok},
        {std::string(4096, 'a'), ok},
        {std::string(4097, 'a'), kRelative},
        {"/Notes", kRelative},
        {"Notes/", kRelative},
        {"a//b", kRelative},
        {"../x", kRelative},
        {"a/./b", kRelative},
        {"Notes.", kRelative},
        {"Notes ", kRelative},
        {"a:b", kRelative},
        {"a\\b", kRelative},
        {"a*b", kRelative},
        {"a?b", kRelative},
        {"a\"b", kRelative},
        {"a<b", kRelative},
        {"a>b", kRelative},
        {"a|b", kRelative},
        {"aux", kRelative},
        {"con", kRelative},
        {"Nul.md", kRelative},
        {"Com3.md", kRelative},
        {"com1.txt", kRelative},
        {"x/LPT9/y", kRelative},
        {"prn.tar.gz", kRelative},
        {"a\tb", kRelative},
        {std::string("a\0b", 3), kRelative},
        {"a\x7f", kRelative},
        {"a\u0085b", kRelative},  // C1 control
        {"a\u009fb", kRelative},
        {"a\u00a0b", ok},          // just above the C1 controls
        {"\u2026", ok},            // "…" holds the byte 0x80 but no control character
        {".git/notes", kReserved},
        {"Archive/.Obsidian", kReserved},
        {".tovra", kReserved},
        {"x/.GIT", kReserved},
        {".git.d", ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Every path is tried in each of the four fields, since the same rules must hold for all
        // of them. Going through the update rather than JSON text means quotes, backslashes and
        // control characters need no escaping here.
        for (int field = 0; field < 4; ++field) {
            // A fresh copy each round keeps a bad path from the previous field from causing this
            // round's refusal.
            WorkspaceSettings settings = kDefaults;
            std::string* target[] = {&settings.inbox, &settings.journal, &settings.templates, &settings.dailyTemplate};
            *target[field] = c.path;
            EXPECT_EQ(failure([&] { (void)update_workspace_settings("{}", settings); }), c.want) << "field " << field;
        }
    }
}

TEST(UpdateWorkspaceSettings, WritesTheDefaultLayout) {
    // The version is written although neither the input nor the record holds one.
    EXPECT_EQ(update_workspace_settings("{}", kDefaults),
              "{\n"
              "  \"dailyTemplate\": \"\",\n"
              "  \"inbox\": \"\",\n"
              "  \"journal\": \"\",\n"
              "  \"templates\": \"Templates\",\n"
              "  \"useDailyNotes\": false,\n"
              "  \"version\": 1\n"
              "}\n");
}

TEST(UpdateWorkspaceSettings, KeepsOtherMembersSortedAtEveryLevel) {
    const std::string text = R"({"theme":"dark","inbox":"Old","Zeta":{"b":[1,{"d":null,"c":2.5}],"a":{},"B":[]},)"
                             R"("big":1e300,"neg":-7,"s":"é\"\\\u0001/\t","version":1})";
    const WorkspaceSettings settings{"New", "Journal", "T", "Daily", true};
    const std::string want =
        "{\n"
        "  \"Zeta\": {\n"
        "    \"B\": [],\n"
        "    \"a\": {},\n"
        "    \"b\": [\n"
        "      1,\n"
        "      {\n"
        "        \"c\": 2.5,\n"
        "        \"d\": null\n"
        "      }\n"
        "    ]\n"
        "  },\n"
        "  \"big\": 1e+300,\n"
        "  \"dailyTemplate\": \"Daily\",\n"
        "  \"inbox\": \"New\",\n"
        "  \"journal\": \"Journal\",\n"
        "  \"neg\": -7,\n"
        "  \"s\": \"é\\\"\\\\\\u0001/\\t\",\n"
        "  \"templates\": \"T\",\n"
        "  \"theme\": \"dark\",\n"
        "  \"useDailyNotes\": true,\n"
        "  \"version\": 1\n"
        "}\n";
    const std::string written = update_workspace_settings(text, settings);
    EXPECT_EQ(written, want);
    EXPECT_EQ(workspace_settings(written), settings);
    // Writing the same record again must change nothing, so a repeated save leaves the text byte
    // for byte the same.
    EXPECT_EQ(update_workspace_settings(written, settings), written);
}

TEST(UpdateWorkspaceSettings, Refuses) {
    WorkspaceSettings badPath = kDefaults;
    badPath.journal = "../Journal";
    WorkspaceSettings notUtf8 = kDefaults;
    // The byte E9 opens a multi-byte UTF-8 sequence that never follows. The path rules let it
    // through, and the refusal is the one for a failed save.
    notUtf8.inbox = "caf\xE9";
    // The existing text is held to the same checks as in reading, so settings that are damaged or
    // of another version are refused instead of being replaced.
    EXPECT_EQ(failure([&] { (void)update_workspace_settings("", kDefaults); }), kUnreadable);
    EXPECT_EQ(failure([&] { (void)update_workspace_settings("[]", kDefaults); }), kNotObject);
    EXPECT_EQ(failure([&] { (void)update_workspace_settings(R"({"version":2})", kDefaults); }), kVersion);
    EXPECT_EQ(failure([&] { (void)update_workspace_settings("{}", badPath); }), kRelative);
    EXPECT_EQ(failure([&] { (void)update_workspace_settings("{}", notUtf8); }), kSaveFailed);
    // The kept members are not type-checked: only the record's own values are written.
    EXPECT_NO_THROW((void)update_workspace_settings(R"({"inbox":3,"useDailyNotes":"yes"})", kDefaults));
}

// The rewritten text must stay below the limit before its final line feed.
TEST(UpdateWorkspaceSettings, RewrittenSizeLimitIsExclusive) {
    const auto withPad = [](std::size_t n) { return "{\"pad\":\"" + std::string(n, 'x') + "\"}"; };
    // Size of the rewritten text with an empty pad, less its final line feed. Each x needs no
    // escaping and adds exactly one byte.
    const std::size_t base = update_workspace_settings(withPad(0), kDefaults).size() - 1;
    // With a limit of 1000 and a base of 150, for example, 849 letters make 999 bytes, and the
    // line feed brings the text to 1000. One more letter reaches the limit before the line feed
    // and is refused, although the input itself is still below it.
    const std::size_t fits = kMaxSettingsBytes - 1 - base;
    EXPECT_EQ(update_workspace_settings(withPad(fits), kDefaults).size(), kMaxSettingsBytes);
    EXPECT_EQ(failure([&] { (void)update_workspace_settings(withPad(fits + 1), kDefaults); }), kTooLarge);

    // Deep nesting grows by its indentation; it must fail cleanly, not exhaust the stack.
    const std::size_t depth = 30000;
    // The input is only 60,006 bytes, but at two spaces per level the indented form would need
    // about 1.8 billion spaces. Reading it must still work, because nothing is written out there.
    const std::string nested = "{\"n\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    EXPECT_NO_THROW((void)workspace_settings(nested));
    EXPECT_EQ(failure([&] { (void)update_workspace_settings(nested, kDefaults); }), kTooLarge);
}

}  // namespace
}  // namespace tovra::core::workspace
