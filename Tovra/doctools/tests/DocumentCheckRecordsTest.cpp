// DocumentCheckRecordsTest.cpp - the job records' JSON forms read and written as the page and
// the application exchange them, the issue titles, the copy plan's rule, and the failures'
// messages in the interface language.
#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <optional>
#include <string>

#include "doctools/CheckFailure.hpp"
#include "doctools/DocumentCheckRecords.hpp"
#include "shell/Localization.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra;
using json = nlohmann::json;

namespace {

/// One reading of a record: the value it must give, or the failure it must raise.
template <class T> struct Reading {
    // Shown by SCOPED_TRACE when a check fails, since every case runs through the same lines of
    // expectReadings.
    const char* name;
    std::string text;
    // Empty means the text must be refused, and only then is failure looked at.
    std::optional<T> want;
    // Most refusals are about type, so a case that ends in std::nullopt expects wrongType, and a
    // case about an absent key has to name missing itself.
    RecordError::Kind failure = RecordError::Kind::wrongType;
};

// Runs each case in turn: a wanted value is decoded and compared, then encoded, dumped, parsed and
// decoded again. Callers spell out T, as it cannot be deduced from nested braces. The checks here
// do not stop the loop, so one bad case leaves the others to be tried.
template <class T> void expectReadings(std::initializer_list<Reading<T>> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = json::parse(c.text);
        if (c.want) {
            EXPECT_EQ(decodeRecord<T>(value), *c.want);
            // What the application writes reads back the same.
            EXPECT_EQ(decodeRecord<T>(json::parse(encodeRecord(*c.want).dump())), *c.want);
        } else {
            // Only RecordError is caught. Any other exception leaves the helper and fails the
            // whole test, so a decoder that lets the JSON library's own type errors through does
            // not pass as a refusal.
            try {
                decodeRecord<T>(value);
                ADD_FAILURE() << "read without a failure";
            } catch (const RecordError& e) {
                // The path is printed with a mismatch to show which value inside the record was
                // refused.
                EXPECT_EQ(e.kind(), c.failure) << e.path();
            }
        }
    }
}

// The same issue as kIssueValue below, in its JSON form. The two must be changed together, because
// the tests put this text inside larger records and expect that value back. The raw string uses a
// j delimiter because the match holds brackets and parentheses of its own.
const std::string kIssue =
    R"j({"file":"/n/a.md","from":1,"to":5,"line":2,"column":3,"match":"[x](y)","code":"missing","target":"y"})j";
// Filled by position: file, from, to, line, column, match, code, target. The four integers differ
// from one another, so a decoder that mixes up two of them is noticed.
const DocumentCheckIssue kIssueValue{"/n/a.md", 1, 5, 2, 3, "[x](y)", "missing", "y"};

}  // namespace

// Two small records with opposite needs: a document may lack its image root, while a skipped entry
// needs both of its strings.
TEST(DocumentCheckRecords, InputDocumentAndSkippedRead) {
    using Document = DocumentCheckInput::Document;
    // An absent key and a null both read as no image root, but an empty string is kept as a value.
    // For the required text, null is a wrong type and not a missing key, so the two failures stay
    // distinct.
    expectReadings<Document>({
        {"image root", R"({"path":"/n/a.md","text":"# A","imageRoot":"/n/img"})", Document{"/n/a.md", "# A", "/n/img"}},
        {"absent image root", R"({"path":"/n/a.md","text":""})", Document{"/n/a.md", "", std::nullopt}},
        {"null image root", R"({"path":"/n/a.md","text":"","imageRoot":null})", Document{"/n/a.md", "", std::nullopt}},
        {"empty image root is one", R"({"path":"/n/a.md","text":"","imageRoot":""})", Document{"/n/a.md", "", ""}},
        {"unknown keys ignored", R"({"path":"/n/a.md","text":"","extra":[1]})", Document{"/n/a.md", "", std::nullopt}},
        {"missing text", R"({"path":"/n/a.md"})", std::nullopt, RecordError::Kind::missing},
        {"null text", R"({"path":"/n/a.md","text":null})", std::nullopt},
        {"image root of another type", R"({"path":"/n/a.md","text":"","imageRoot":3})", std::nullopt},
        {"not an object", R"(["/n/a.md",""])", std::nullopt},
    });
    // Without an image root the key is not written at all.
    EXPECT_EQ(encodeRecord(Document{"/n/a.md", "x", std::nullopt}).dump(), R"({"path":"/n/a.md","text":"x"})");

    using Skipped = DocumentCheckInput::Skipped;
    expectReadings<Skipped>({
        {"both", R"({"path":"/n","reason":"r"})", Skipped{"/n", "r"}},
        {"missing reason", R"({"path":"/n"})", std::nullopt, RecordError::Kind::missing},
        {"reason a number", R"({"path":"/n","reason":1})", std::nullopt},
    });
}

// Checks the whole input in one direction as exact text and in the other by damaging one key at a
// time.
TEST(DocumentCheckRecords, InputWritesItsKeysInOrderAndReadsStrictly) {
    DocumentCheckInput input;
    input.root = "/n";
    input.current = "/n/a.md";
    input.documents = {{"/n/a.md", "text", std::nullopt}};
    input.files = {"/n/a.md"};
    input.directories = {"/n"};
    input.unavailable = {"/n/.git"};
    input.skipped = {{"/n/b.md", "why"}};
    input.caseSensitive = false;
    // Given with obsidian first, yet expected in the text with alerts first: the flags are held in
    // a sorted map, so their written order does not depend on how they were filled in.
    input.flags = {{"obsidian", true}, {"alerts", false}};
    input.inventoryComplete = false;
    // Comparing dumped text and not parsed values makes the order of the keys part of the check.
    // It also shows that the document without an image root writes only its path and text.
    EXPECT_EQ(encodeRecord(input).dump(),
              R"({"root":"/n","current":"/n/a.md","documents":[{"path":"/n/a.md","text":"text"}],)"
              R"("files":["/n/a.md"],"directories":["/n"],"unavailable":["/n/.git"],)"
              R"("skipped":[{"path":"/n/b.md","reason":"why"}],"caseSensitive":false,)"
              R"("flags":{"alerts":false,"obsidian":true},"inventoryComplete":false})");

    // Parsed again to get a plain JSON object whose keys the cases below can erase or replace. It
    // must decode cleanly first, or the refusals would prove nothing about the one key changed.
    auto written = json::parse(encodeRecord(input).dump());
    EXPECT_EQ(decodeRecord<DocumentCheckInput>(written), input);
    struct Case {
        const char* name;
        const char* key;
        // The braces below follow the JSON library's rule: a list made only of pairs that start
        // with a string becomes an object, any other list an array. So {{"obsidian", 1}} is an
        // object and {"/n/a.md", 2} an array. json::array is spelled out where a list holding one
        // object is meant.
        json value;  // null removes the key
        RecordError::Kind failure;
    } cases[] = {
        {"missing root", "root", nullptr, RecordError::Kind::missing},
        {"missing flags", "flags", nullptr, RecordError::Kind::missing},
        {"flag not a boolean", "flags", {{"obsidian", 1}}, RecordError::Kind::wrongType},
        {"file not a string", "files", {"/n/a.md", 2}, RecordError::Kind::wrongType},
        {"files an object", "files", json::object(), RecordError::Kind::wrongType},
        {"case sensitivity a string", "caseSensitive", "true", RecordError::Kind::wrongType},
        {"skipped entry without a path", "skipped", json::array({{{"reason", "r"}}}), RecordError::Kind::missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that the damage done by one does not carry over to the
        // next.
        auto changed = written;
        if (c.value.is_null()) changed.erase(c.key);
        else changed[c.key] = c.value;
        try {
            decodeRecord<DocumentCheckInput>(changed);
            ADD_FAILURE() << "read without a failure";
        } catch (const RecordError& e) {
            // The kind must hold for nested values too: the skipped entry without a path reports
            // missing, although the skipped key itself is there.
            EXPECT_EQ(e.kind(), c.failure);
        }
    }
}

// The numbers are put in as text, because a C++ integer could not carry those just outside the
// range. The parser holds 9223372036854775808 as an unsigned integer and -9223372036854775809 as a
// floating-point number, so the decoder has to refuse both forms and not convert them.
TEST(DocumentCheckRecords, IssueIntegersAreSigned64Bit) {
    // Returns kIssue with the value of one key replaced by the given JSON text. The key must occur
    // in kIssue, since a failed search is not handled.
    const auto with = [](const char* key, const std::string& number) {
        auto text = kIssue;
        // The quotes and the colon belong to the search, so that a value spelled like the key
        // cannot match.
        const std::string from = std::string("\"") + key + "\":";
        const auto at = text.find(from) + from.size();
        // The old value ends at the next comma or closing brace, which holds for numbers but not
        // for strings containing either. With "line" and "2.5", the part "line":2, becomes
        // "line":2.5, and the rest is untouched.
        text.replace(at, text.find_first_of(",}", at) - at, number);
        return text;
    };
    auto at = [](std::int64_t line) {
        auto issue = kIssueValue;
        issue.line = line;
        return issue;
    };
    // Numbers out of range count as wrongType, the default, just like a fraction or a string. Zero
    // and negative lines are read as they are, as the decoder sets no lower bound of its own.
    expectReadings<DocumentCheckIssue>({
        {"as written", kIssue, kIssueValue},
        {"largest", with("line", "9223372036854775807"), at(std::numeric_limits<std::int64_t>::max())},
        {"smallest", with("line", "-9223372036854775808"), at(std::numeric_limits<std::int64_t>::min())},
        {"no position", with("line", "0"), at(0)},
        {"one above the largest", with("line", "9223372036854775808"), std::nullopt},
        {"one below the smallest", with("line", "-9223372036854775809"), std::nullopt},
        {"a fraction", with("line", "2.5"), std::nullopt},
        {"a string", with("line", "\"2\""), std::nullopt},
        {"null", with("line", "null"), std::nullopt},
        {"missing code", R"({"file":"/n/a.md","from":1,"to":5,"line":2,"column":3,"match":"","target":""})",
         std::nullopt, RecordError::Kind::missing},
    });
}

// Covers the records that come back as replies. A failure inside a nested list keeps its own kind:
// an issue with only a file makes the whole report fail as missing.
TEST(DocumentCheckRecords, RepliesRead) {
    expectReadings<DocumentCheckReport>({
        {"report", R"({"issues":[)" + kIssue + R"(],"checked":2,"local":7,"web":1,"more":true})",
         DocumentCheckReport{{kIssueValue}, 2, 7, 1}},
        {"empty", R"({"issues":[],"checked":0,"local":0,"web":0})", DocumentCheckReport{}},
        {"missing web", R"({"issues":[],"checked":0,"local":0})", std::nullopt, RecordError::Kind::missing},
        {"issues an object", R"({"issues":{},"checked":0,"local":0,"web":0})", std::nullopt},
        {"a bad issue inside", R"({"issues":[{"file":"/n"}],"checked":0,"local":0,"web":0})", std::nullopt,
         RecordError::Kind::missing},
    });

    using Entry = PortableCopyPlan::Entry;
    expectReadings<PortableCopyPlan>({
        {"plan", R"({"entries":[{"source":"/n/a.md","path":"a.md","text":"new"},{"source":"/n/i.png","path":"i.png"}],)"
                 R"("issues":[],"web":3})",
         PortableCopyPlan{{Entry{"/n/a.md", "a.md", "new"}, Entry{"/n/i.png", "i.png", std::nullopt}}, {}, 3}},
        // An empty text replaces the document; no text at all copies it byte for byte.
        {"empty text", R"({"entries":[{"source":"/n/a.md","path":"a.md","text":""}],"issues":[],"web":0})",
         PortableCopyPlan{{Entry{"/n/a.md", "a.md", ""}}, {}, 0}},
        {"null text", R"({"entries":[{"source":"/n/a.md","path":"a.md","text":null}],"issues":[],"web":0})",
         PortableCopyPlan{{Entry{"/n/a.md", "a.md", std::nullopt}}, {}, 0}},
        {"entry without a path", R"({"entries":[{"source":"/n/a.md"}],"issues":[],"web":0})", std::nullopt,
         RecordError::Kind::missing},
    });

    using Change = HeadingRenamePlan::Change;
    using Document = HeadingRenamePlan::Document;
    // The two Booleans differ, so reading invalid and conflict the wrong way round would show. A 0
    // is not taken for false.
    expectReadings<HeadingRenamePlan>({
        {"rename", R"({"anchor":"intro","documents":[{"path":"/n/a.md","changes":[{"from":3,"to":8,"insert":"x"}]}],)"
                   R"("links":[)" + kIssue + R"(],"invalid":false,"conflict":true})",
         HeadingRenamePlan{"intro", {Document{"/n/a.md", {Change{3, 8, "x"}}}}, {kIssueValue}, false, true}},
        {"conflict a number", R"({"anchor":"","documents":[],"links":[],"invalid":false,"conflict":0})", std::nullopt},
    });
    // Of the three lists only blocked holds an issue, so a decoder that fills links from it, or
    // the reverse, fails the comparison.
    expectReadings<SectionExtractPlan>({
        {"extract", R"({"path":"/n/b.md","text":"## B","firstLine":4,"lastLine":9,"documents":[],"links":[],)"
                    R"("blocked":[)" + kIssue + R"(],"invalid":false,"exists":false})",
         SectionExtractPlan{"/n/b.md", "## B", 4, 9, {}, {}, {kIssueValue}, false, false}},
        {"missing exists", R"({"path":"","text":"","firstLine":0,"lastLine":0,"documents":[],"links":[],"blocked":[],)"
                           R"("invalid":false})",
         std::nullopt, RecordError::Kind::missing},
    });
    // Here the record is the array itself. A single object is refused and not read as a list of
    // one.
    expectReadings<std::vector<BacklinkLine>>({
        {"lines", R"([{"file":"/n/a.md","line":3,"text":"see [[b]]"}])",
         std::vector<BacklinkLine>{{"/n/a.md", 3, "see [[b]]"}}},
        {"an object where the array is due", R"({"file":"/n/a.md","line":3,"text":""})", std::nullopt},
    });
}

// A plan may go ahead only with at least one entry and with no issue code beyond the three listed
// under "allowed issues". Codes are compared exactly, and an unknown code blocks, so a code added
// later blocks until it is allowed on purpose. The web count has no say: 5 still passes.
TEST(DocumentCheckRecords, CopyPlanIsBlockedUnlessEveryIssueIsAllowed) {
    const auto issue = [](const char* code) {
        auto out = kIssueValue;
        out.code = code;
        return out;
    };
    const PortableCopyPlan::Entry entry{"/n/a.md", "a.md", std::nullopt};
    struct Case {
        const char* name;
        PortableCopyPlan plan;
        bool blocked;
    } cases[] = {
        {"nothing at all", {{}, {}, 0}, true},
        {"no entries, allowed issues", {{}, {issue("obsidianSyntax")}, 2}, true},
        {"one entry", {{entry}, {}, 5}, false},
        {"allowed issues",
         {{entry}, {issue("obsidianSyntax"), issue("partialInventory"), issue("undefinedReference")}, 0},
         false},
        {"one missing file", {{entry}, {issue("obsidianSyntax"), issue("missing")}, 0}, true},
        {"letter case counts", {{entry}, {issue("ObsidianSyntax")}, 0}, true},
        {"an unknown code", {{entry}, {issue("somethingNew")}, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.plan.blocked(), c.blocked);
    }
}

// Sets a locale in which translations work for each test. The locale belongs to the whole process,
// so it is put back afterwards.
class Localized : public ::testing::Test {
protected:
    void SetUp() override {
        // gettext ignores LANGUAGE under the plain C locale.
        before_ = std::setlocale(LC_ALL, nullptr);
        std::setlocale(LC_ALL, "C.UTF-8");
        Localization::init(TOVRA_TEST_LOCALE_DIR);
    }
    void TearDown() override { std::setlocale(LC_ALL, before_.c_str()); }

private:
    // A copy and not the pointer setlocale returned, because a later setlocale call may overwrite
    // that storage.
    std::string before_;
};

// Codes outside the known set, the empty one and those differing only in letter case all get the
// "Not checked" title.
TEST_F(Localized, IssueTitlesCompareCodesExactly) {
    test::EnvGuard language("LANGUAGE", "en");
    struct Case {
        const char* code;
        const char* title;
    } cases[] = {
        {"missing", "File not found"},
        {"sectionHeadingLink", "Changes a heading\u2019s anchor"},
        {"partialInventory", "Folder scan was limited"},
        {"sectionStructure", "Changes other headings"},
        {"Missing", "Not checked"},
        {"", "Not checked"},
        {"somethingNew", "Not checked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto issue = kIssueValue;
        issue.code = c.code;
        EXPECT_EQ(issue.title(), c.title);
    }
}

TEST_F(Localized, FailureMessagesInBothLanguages) {
    {
        // A message that holds the placeholders itself is inserted as it is. (English first:
        // gettext keeps a translation it found for the rest of the process.)
        test::EnvGuard language("LANGUAGE", "en");
        // The inserted message must not be searched for placeholders again. If the count were
        // filled in after the message, its "%lld" would turn into 2.
        EXPECT_EQ(CheckFailure::linksLeftChanged(2, "%lld %@").message(),
                  "%lld %@, but links in 2 documents stayed changed. Choose Tools \u25b8 Check Links\u2026 to review "
                  "them.");
    }
    struct Case {
        const char* language;
        // The texts are for "Ideas.md" and a count of 3. The opening part of linksLeftChanged
        // stays English in the German row, because the caller passes it in already worded.
        std::string readOnly, linksLeftChanged, editorChanged, notChecked;
    } cases[] = {
        {"en", "\u201cIdeas.md\u201d is read-only, so its links can\u2019t be updated.",
         "The heading was renamed, but links in 3 documents stayed changed. Choose Tools \u25b8 Check Links\u2026 to "
         "review them.",
         "The editor changed. Check the documents again.", "Not checked"},
        {"de", "\u201eIdeas.md\u201c ist schreibgesch\u00fctzt, daher k\u00f6nnen seine Links nicht aktualisiert werden.",
         "The heading was renamed, aber Links in 3 Dokumenten blieben ge\u00e4ndert. W\u00e4hle Werkzeuge \u25b8 Links "
         "pr\u00fcfen\u2026, um sie zu \u00fcberpr\u00fcfen.",
         "Der Editor hat sich ge\u00e4ndert. Pr\u00fcfe die Dokumente erneut.", "Nicht gepr\u00fcft"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Declared inside the loop, so each language lasts for one case only.
        test::EnvGuard language("LANGUAGE", c.language);
        EXPECT_EQ(CheckFailure::readOnly("Ideas.md").message(), c.readOnly);
        const auto left = CheckFailure::linksLeftChanged(3, "The heading was renamed");
        EXPECT_EQ(left.message(), c.linksLeftChanged);
        EXPECT_EQ(left.count(), 3);
        EXPECT_EQ(CheckFailure(CheckFailure::Case::editorChanged).message(), c.editorChanged);
        // what() returns a C string, so it is compared by content. It must give the same
        // translated sentence as message().
        EXPECT_STREQ(CheckFailure(CheckFailure::Case::editorChanged).what(), c.editorChanged.c_str());
        // A default issue has no known code, so it shows the fallback title in the current
        // language.
        EXPECT_EQ(DocumentCheckIssue{}.title(), c.notChecked);
    }
}
