// FormModelsTest.cpp - the forms' prefill, buttons, results and the wiki form's names from a real
// folder, without a display.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "editor/WikiIndex.hpp"
#include "folders/NameOrder.hpp"
#include "links/FormModels.hpp"
#include "testing/TempDir.hpp"

namespace tovra::test {
namespace {

using nlohmann::json;
using namespace FormModels;

// The clipboard counts only when the request brings no address of its own. It is then trimmed at
// both ends and taken whole or not at all: a space inside, another scheme or plain words give an
// empty field, while the scheme's case is kept as typed.
TEST(FormModels, LinkAddressPrefill) {
    struct Case {
        const char* what;
        std::string url;
        std::optional<std::string> clipboard;
        std::string want;
    };
    const Case cases[] = {
        {"trimmed spaces and newline", "", "  https://example.org/a \n", "https://example.org/a"},
        {"a capital scheme", "", "HTTPS://E.ORG", "HTTPS://E.ORG"},
        {"mail", "", "mailto:a@b.c", "mailto:a@b.c"},
        {"ftp", "", "\tftp://files.org/x\n", "ftp://files.org/x"},
        {"a space inside", "", "https://e.org/a b", ""},
        {"a file address", "", "file:///tmp/x", ""},
        {"plain words", "", "hello", ""},
        {"no text", "", std::nullopt, ""},
        {"the request's own address wins", "http://own", "https://other.org", "http://own"},
    };
    for (const auto& c : cases) EXPECT_EQ(prefillAddress(c.url, c.clipboard), c.want) << c.what;
}

// The order matters as well as the titles: FormsTest presses these buttons by index, such as 2 for
// Remove Link and 3 for Done. The address changes the set only while an existing link is edited.
TEST(FormModels, LinkButtonsByState) {
    using Titles = std::vector<std::string>;
    EXPECT_EQ(linkButtons(false, ""), Titles({"Add Link"}));
    EXPECT_EQ(linkButtons(false, "http://x"), Titles({"Add Link"}));
    EXPECT_EQ(linkButtons(true, ""), Titles({"Remove Link", "Done"}));
    EXPECT_EQ(linkButtons(true, "http://x"), Titles({"Open", "Copy", "Remove Link", "Done"}));
}

TEST(FormModels, ResultsEchoTheRequest) {
    // `rect` and `extra` are here to be dropped: neither may turn up in a result, while `from`,
    // `to` and `was` must return unchanged, even when `to` is an object.
    const json request = {{"rect", {{"x", 1}}}, {"editing", true}, {"url", "old"}, {"text", "t"},
                          {"from", 3}, {"to", {{"line", 2}}}, {"was", "[t](old)"}, {"wiki", "link"}, {"extra", 1}};
    // Remove Link: the text as shown, an empty address, no rect and no wiki.
    EXPECT_EQ(linkApply(request, " shown ", ""),
              (json{{"from", 3}, {"to", {{"line", 2}}}, {"was", "[t](old)"}, {"editing", true}, {"text", " shown "}, {"url", ""}}));
    // Only what the request held comes back.
    EXPECT_EQ(linkApply(json{{"from", 0}}, "a", "b"), (json{{"from", 0}, {"text", "a"}, {"url", "b"}}));
    // The wiki form keeps `wiki`, trims the name and sends no text for an embed.
    json embed = request;
    embed["wiki"] = "embed";
    EXPECT_EQ(wikiApply(embed, " B \t", "ignored"),
              (json{{"from", 3}, {"to", {{"line", 2}}}, {"was", "[t](old)"}, {"editing", true}, {"wiki", "embed"}, {"url", "B"}, {"text", ""}}));
    // Only the name is trimmed; the label keeps its leading space.
    EXPECT_EQ(wikiApply(request, "B", " label")["text"], " label");
    // Spaces and tabs go from both ends, but a newline stops the trimming: the last tab and space
    // are cut and the "\n" before them stays.
    EXPECT_EQ(trimBlanks(" \ta b\n\t "), "a b\n");
}

TEST(FormModels, RequestsReadWithDefaults) {
    const auto bare = readTable(json::object());
    EXPECT_EQ(bare.cols, 1);
    EXPECT_EQ(bare.rows, 1);
    EXPECT_FALSE(bare.menu);
    EXPECT_EQ(bare.rect, json::object());
    // A fractional count is cut down, 3.7 to 3. A value of the wrong type counts as missing, so
    // the string "2" gives 1 row and the string rect an empty object.
    const auto menu = readTable({{"cols", 3.7}, {"rows", "2"}, {"action", "menu"}, {"rect", "x"}});
    EXPECT_EQ(menu.cols, 3);
    EXPECT_EQ(menu.rows, 1);
    EXPECT_TRUE(menu.menu);
    EXPECT_EQ(menu.rect, json::object());
    EXPECT_FALSE(readTable({{"action", "size"}}).menu);

    // Wrong types fall back here too: "yes" is not true, and the number 3 is no address.
    const auto link = readLink({{"editing", "yes"}, {"url", 3}, {"wiki", 1}});
    EXPECT_FALSE(link.editing);
    EXPECT_EQ(link.url, "");
    EXPECT_FALSE(link.wiki) << "a wiki value that is not a string is no wiki link";
    EXPECT_TRUE(readLink({{"wiki", "embed"}}).embed());
    EXPECT_FALSE(readLink({{"wiki", "x"}}).embed());
    // The whole payload of `cmd.execute`, with the command's name beside its arguments.
    EXPECT_EQ(tableResize(4, 2), (json{{"commandId", "tableResize"}, {"args", {{"cols", 4}, {"rows", 2}}}}));
}

TEST(FormModels, WikiNamesFromARealFolder) {
    TempDir dir;
    for (const char* name : {"Note 10.md", "note 2.md", "Beta.md", "alpha.md", "PIC.PNG", "photo.jpeg", "data.csv", "sub/Gamma.md"})
        dir.write(name, "x");
    const auto files = WikiIndex::walk(dir.path());
    const NameOrder order;
    using Names = std::vector<std::string>;
    // Notes lose their `.md` and other files keep their extension. Case is ignored and digits
    // compare as numbers, so 2 comes before 10; a note in a subfolder is listed by its bare name.
    EXPECT_EQ(wikiFormNames(files, false, order), Names({"alpha", "Beta", "data.csv", "Gamma", "note 2", "Note 10"}));
    EXPECT_EQ(wikiFormNames(files, true, order),
              Names({"alpha", "Beta", "data.csv", "Gamma", "note 2", "Note 10", "photo.jpeg", "PIC.PNG"}));
    EXPECT_TRUE(isImageName("x.TIFF"));
    // A bare "png" has no extension, so it is no image.
    EXPECT_FALSE(isImageName("png"));
}

}  // namespace
}  // namespace tovra::test
