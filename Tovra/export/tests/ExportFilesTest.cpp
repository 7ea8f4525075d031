// ExportFilesTest.cpp - the head and body texts of HTML exports, and rich-text packages built from
// the page's reply and written over real folders.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "export/ExportFiles.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace tovra;
using tovra::test::TempDir;

namespace {

std::string contents(const fs::path& file) { return test::fileText(file); }
std::set<std::string> names(const fs::path& folder) { return test::entryNames(folder); }

}  // namespace

// The texts go in by plain text search: the head before the first closing head tag, the body
// before the last closing body tag, each followed by a newline. A missing tag or an empty text
// changes nothing.
TEST(ExportFiles, AddsHeadAndBodyTexts) {
    struct Case {
        const char* name;
        std::string html, head, body, want;
    };
    // In the second case the page shows both closing tags inside its own pre block. Taking the
    // first head tag and the last body tag steps around that copy. The last case shows that the
    // search minds capitals.
    const Case cases[] = {
        {"both", "<head></head><body>x</body>", "<style>a{}</style>", "<script></script>",
         "<head><style>a{}</style>\n</head><body>x<script></script>\n</body>"},
        {"first head, last body", "<head></head><body><pre></head></body></pre></body>", "H", "B",
         "<head>H\n</head><body><pre></head></body></pre>B\n</body>"},
        {"no head tag", "<body>x</body>", "H", "", "<body>x</body>"},
        {"no body tag", "<head></head>", "", "B", "<head></head>"},
        {"empty texts", "<head></head><body></body>", "", "", "<head></head><body></body>"},
        {"tags in other case", "<HEAD></HEAD><BODY></BODY>", "H", "B", "<HEAD></HEAD><BODY></BODY>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExportFiles::withHeadAndBody(c.html, c.head, c.body), c.want);
    }
}

// Without a usable main text there is no package at all, while a bad picture entry costs only
// itself.
TEST(ExportFiles, BuildsPackageEntriesFromTheReply) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // "e1JURn0=" is "{RTF}", "cGlj" is "pic", "bmV3" is "new".
    struct Case {
        const char* name;
        json reply;
        std::optional<Entries> want;
    };
    using Entries = std::vector<std::pair<std::string, std::string>>;
    const auto parse = [](const char* text) { return json::parse(text); };
    // A repeated name replaces the bytes but keeps the earlier place, so TXT.rtf stays first.
    // Names that would lead out of the package, such as ../up.png and .., are skipped. Base64
    // without its padding is refused.
    const Case cases[] = {
        {"text only", parse(R"({"data": "e1JURn0="})"), Entries{{"TXT.rtf", "{RTF}"}}},
        {"pictures in order",
         parse(R"({"data": "e1JURn0=", "files": [{"name": "b.png", "data": "cGlj"}, {"name": "a.png", "data": "bmV3"}]})"),
         Entries{{"TXT.rtf", "{RTF}"}, {"b.png", "pic"}, {"a.png", "new"}}},
        {"same name replaces, main text too",
         parse(R"({"data": "e1JURn0=", "files": [{"name": "a.png", "data": "cGlj"}, {"name": "TXT.rtf", "data": "bmV3"},
                                                 {"name": "a.png", "data": "bmV3"}]})"),
         Entries{{"TXT.rtf", "new"}, {"a.png", "new"}}},
        {"unusable entries skipped",
         parse(R"({"data": "e1JURn0=", "files": [{"data": "cGlj"}, {"name": 3, "data": "cGlj"},
                   {"name": "x.png", "data": "not base64!"}, {"name": "../up.png", "data": "cGlj"},
                   {"name": "..", "data": "cGlj"}, {"name": "ok.png", "data": "cGlj"}, "string"]})"),
         Entries{{"TXT.rtf", "{RTF}"}, {"ok.png", "pic"}}},
        {"no data", parse(R"({"files": []})"), std::nullopt},
        {"data not Base64", parse(R"({"data": "e1JURn0"})"), std::nullopt},
        {"not a dictionary", parse("[]"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = ExportFiles::packageEntries(c.reply);
        // Stops here if only one side has a value, so after the check below both can be read.
        ASSERT_EQ(entries.has_value(), c.want.has_value());
        if (!entries) continue;
        Entries got;
        for (const auto& entry : *entries) got.emplace_back(entry.name, entry.bytes);
        EXPECT_EQ(got, *c.want);
    }
}

// A package is replaced as a whole or not at all: nothing of the earlier one is mixed in, and a
// failure leaves it as it was.
TEST(ExportFiles, WritesAndReplacesPackagesWhole) {
    TempDir dir;
    const auto package = dir / "Note.rtfd";
    ASSERT_FALSE(ExportFiles::writePackage(package, {{"TXT.rtf", "one"}, {"a.png", "A"}}));
    EXPECT_EQ(names(package), (std::set<std::string>{"TXT.rtf", "a.png"}));

    ASSERT_FALSE(ExportFiles::writePackage(package, {{"TXT.rtf", "two"}}));
    EXPECT_EQ(names(package), (std::set<std::string>{"TXT.rtf"})) << "the earlier package's pictures went with it";
    EXPECT_EQ(contents(package / "TXT.rtf"), "two");

    // A name no file system takes: the write fails, the earlier package stays, nothing is left over.
    const auto failure = ExportFiles::writePackage(package, {{"TXT.rtf", "three"}, {std::string(300, 'n'), "x"}});
    ASSERT_TRUE(failure);
    // The error names the package the user asked for, not the entry inside it that failed.
    EXPECT_EQ(failure->path, package);
    EXPECT_EQ(contents(package / "TXT.rtf"), "two");
    // Looks at the folder around the package, where a half-written copy would show up.
    EXPECT_EQ(names(dir.path()), (std::set<std::string>{"Note.rtfd"}));

    // A file in the package's place is swapped out as well.
    const auto file = dir.write("Plain.rtfd", "not a folder");
    // The earlier item here is a plain file, so it has to make way for a folder of the same name.
    ASSERT_FALSE(ExportFiles::writePackage(file, {{"TXT.rtf", "four"}}));
    EXPECT_EQ(contents(file / "TXT.rtf"), "four");
}
