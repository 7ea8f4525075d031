// ImageRewriteTest.cpp - image links rewritten through a page the test answers: one image's
// links, a renamed image's file moved back through the real file operations when the page
// cannot take its rewrite, and Download All Web Images with downloads the test answers one at a
// time.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "folders/FileOps.hpp"
#include "folders/WikiRename.hpp"
#include "images/ImageRewrite.hpp"
#include "images/tests/FakeImagePage.hpp"
#include "settings/Defaults.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/FakeWikiRename.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace tovra::test {
namespace {

// The test drives a run of downloads by hand. download() puts each address into fetching with the
// function that answers it, and the run goes on only when the test calls that function. Reports of
// failures land in alerts. The final counts go into done, which is empty until then, so a run that
// never ends cannot pass for one that stored 0 and failed 0.
class ImageRewriteTest : public ::testing::Test {
protected:
    /// A download the test answers: the address and where to reply.
    struct Fetching {
        std::string address;
        // A path says where the image was stored, nullopt that the download failed.
        std::function<void(std::optional<fs::path>)> reply;
    };

    ImageRewrite::Download download() {
        return {defaults, [this](const std::string& address, auto reply) { fetching.push_back({address, std::move(reply)}); },
                [this](int failed, int total) { alerts.emplace_back(failed, total); }};
    }

    DocumentHarness h;
    TempDir config;
    Defaults defaults{config / "settings.json", h.scheduler, Defaults::Options{0ms, false}};
    std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
    std::shared_ptr<MarkdownDocument> document = h.open(h.files.write("Notes/Trip.md", "text\n"));
    std::vector<Fetching> fetching;
    std::vector<std::pair<int, int>> alerts;
    std::optional<std::pair<int, int>> done;
    void SetUp() override { page->shown = document; }
};

TEST_F(ImageRewriteTest, OneImagesLinksChangeOnlyOnThePageThatShowsTheDocument) {
    std::vector<std::optional<int>> answers;
    const auto record = [&](std::optional<int> changed) { answers.push_back(changed); };
    page->rewriteAnswer = {{"changed", 3}};
    ImageRewrite::rewriteImage(page, "a.png", "b.png", document, std::nullopt, record);
    ASSERT_EQ(page->rewrites.size(), 1u);
    // Comparing the whole message also proves that it has no rename entry when none was passed.
    EXPECT_EQ(page->rewrites[0], json({{"map", {{"a.png", "b.png"}}}, {"epoch", 4}}));

    page->rewriteAnswer = {{"stale", true}};
    ImageRewrite::rewriteImage(page, "a.png", "b.png", document, std::nullopt, record);
    page->failRefs = true;
    ImageRewrite::rewriteImage(page, "a.png", "b.png", document, std::nullopt, record);
    page->failRefs = false;
    page->shown.reset();
    ImageRewrite::rewriteImage(page, "a.png", "b.png", document, std::nullopt, record);
    // A count comes back only from the first call. A stale page, refs that failed and a window
    // that is gone all give nullopt, so the caller cannot confuse them with a rewrite that changed
    // 0 links.
    EXPECT_EQ(answers, (std::vector<std::optional<int>>{3, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(page->rewrites.size(), 2u) << "no rewrite without the refs of the shown document";
}

// a.png was renamed to b.png before each rewrite; what the page answers, or what happened to the
// files meanwhile, decides whether it goes back. Only the renamed file ever moves, never over
// another, and never while links are being rewritten.
TEST_F(ImageRewriteTest, ARenameIsTakenBackWhenThePageCannotTakeItsRewrite) {
    FakeWikiRename links;
    FileOps ops(links, h.queue, {[] { return std::vector<std::shared_ptr<MarkdownDocument>>(); }, [](const std::exception&) {}});
    // Every refusal by FileOps, such as a taken name or busy links, becomes false, so a file that
    // cannot go back simply stays where it is.
    const ImageRewrite::MoveFile move = [&](const fs::path& from, const fs::path& to) {
        try {
            ops.move(from, to, "Rename", false);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    const auto other = h.open(h.files.write("Notes/Other.md", "x\n"));
    const auto a = h.files / "Notes/a.png";
    const auto b = h.files / "Notes/b.png";
    // Where the files end up: the text at the old name and at the new one ("" for none).
    const std::pair<std::string, std::string> atOld{"A", ""}, atNew{"", "A"};
    struct Case {
        const char* name;
        json answer;
        // What happens between the rename and the rewrite; empty when only the answer of the page
        // matters.
        std::function<void()> meanwhile;
        std::pair<std::string, std::string> where;
    };
    // The file goes back when the page says it is stale, counts 0 changes or no longer shows the
    // document. After a failure or an answer without a count it keeps the new name, since links
    // may have been changed already.
    const std::vector<Case> cases = {
        {"stale", {{"stale", true}}, {}, atOld},
        {"none changed", {{"changed", 0}}, {}, atOld},
        {"three changed", {{"changed", 3}}, {}, atNew},
        {"no count", json::object(), {}, atNew},
        {"the refs failed", {}, [&] { page->failRefs = true; }, atNew},
        {"the rewrite failed", {}, [&] { page->holdRewrites = true; }, atNew},
        {"the window shows another document", {}, [&] { page->shown = other; }, atOld},
        {"the window is gone", {}, [&] { page->shown.reset(); }, atOld},
        {"the old name was taken meanwhile", {{"stale", true}}, [&] { h.files.write("Notes/a.png", "new"); }, {"new", "A"}},
        {"another file has the new name", {{"changed", 0}},
         [&] {
             // Perhaps with the inode of the deleted one.
             fs::remove(b);
             h.files.write("Notes/b.png", "BB");
         },
         {"", "BB"}},
        {"links are being rewritten", {{"changed", 0}}, [&] { links.isBusy = true; }, atNew},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a file that is not there is no error, so this also works in the first row and
        // after rows that left only one of the two.
        fs::remove(a);
        fs::remove(b);
        h.files.write("Notes/a.png", "A");
        // The identity is read while the file still has its old name. It survives the rename and
        // later tells whether the file at the new name is still the one that was renamed.
        const RenameRecord record{a, b, FileIdentity::of(a)};
        fs::rename(a, b);
        *page = FakePage();
        page->shown = document;
        page->rewriteAnswer = c.answer;
        // All resets come before the row's own change, or they would undo it: the row with busy
        // links sets this flag in meanwhile.
        links.isBusy = false;
        if (c.meanwhile) c.meanwhile();
        ImageRewrite::rewriteImage(page, "a.png", "b.png", document, ImageRewrite::Rename{record, move});
        // A held rewrite is answered only now, with a failure. Asking with at(0) makes the test
        // fail if no rewrite was held, instead of passing without having tried the case.
        if (page->holdRewrites) page->held.at(0).done(BridgeResult::failure({BridgeError::Kind::page, "test", 1, "gone"}));
        EXPECT_EQ(std::make_pair(fileText(a), fileText(b)), c.where);
    }
}

// The rewrite carries the record to the page, which may then move the file with its undo.
TEST_F(ImageRewriteTest, ARenamingRewriteOffersTheRenameToThePage) {
    const auto a = h.files.write("Notes/a.png", "A");
    const RenameRecord record{a, h.files / "Notes/b.png", FileIdentity::of(a)};
    fs::rename(a, record.to);
    ImageRewrite::rewriteImage(page, "a.png", "b.png", document, ImageRewrite::Rename{record, {}});
    ASSERT_EQ(page->rewrites.size(), 1u);
    EXPECT_EQ(page->rewrites[0]["rename"],
              json({{"from", a.string()}, {"to", record.to.string()}, {"id", record.identity->text()}}));
    ASSERT_EQ(page->offers.size(), 1u);
    EXPECT_EQ(page->offers[0].identity, record.identity);
    EXPECT_EQ(page->offers[0].to, record.to);

    // Without an identity the page gets an empty one, and nothing is moved back.
    page->rewriteAnswer = {{"changed", 0}};
    // A count of 0 would send the file back, as in the table of the test before. Without an
    // identity nobody can tell whether the file at the new name is the renamed one, so the move
    // function must not even be called.
    bool moved = false;
    ImageRewrite::rewriteImage(page, "a.png", "b.png", document,
                               ImageRewrite::Rename{{a, record.to, std::nullopt}, [&](const fs::path&, const fs::path&) {
                                                        return moved = true;
                                                    }});
    EXPECT_EQ(page->rewrites.at(1)["rename"]["id"], "");
    EXPECT_FALSE(moved);
}

TEST_F(ImageRewriteTest, DownloadAllFetchesOneAtATimeAndLinksWhatWasStored) {
    // A mix on purpose: a local file to skip, angle brackets around a space, a scheme in capitals
    // that still counts as web, and one address that occurs twice.
    page->dests = {"https://example.org/a.png", "Trip.assets/local.png", "<http://example.org/b c.png>",
                   "HTTPS://example.org/fails.png", "https://example.org/a.png", "http://example.org/d.png"};
    ImageRewrite::downloadAllImages(page, document, download(), [&](int stored, int failed) { done = {stored, failed}; });
    EXPECT_EQ(page->refsAsked, std::vector<json>{json({{"imagesOnly", true}})});
    // The local file is gone and the brackets are stripped, but the repeated address is fetched a
    // second time and is stored as a-2.png.
    const std::vector<std::string> order = {"https://example.org/a.png", "http://example.org/b c.png",
                                            "HTTPS://example.org/fails.png", "https://example.org/a.png",
                                            "http://example.org/d.png"};
    const std::vector<std::optional<fs::path>> files = {h.files / "Notes/Trip.assets/a.png", h.files / "Notes/Trip.assets/b c.png",
                                                        std::nullopt, h.files / "Notes/Trip.assets/a-2.png",
                                                        h.files / "Notes/Trip.assets/d.png"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Each reply starts the next download, so after i replies exactly i + 1 have been asked
        // for.
        ASSERT_EQ(fetching.size(), i + 1) << "one download at a time";
        EXPECT_EQ(fetching[i].address, order[i]);
        fetching[i].reply(files[i]);
    }
    EXPECT_EQ(done, std::make_pair(3, 1)) << "the repeated link counts once";
    // One failure out of four different links, although five downloads ran.
    EXPECT_EQ(alerts, (std::vector<std::pair<int, int>>{{1, 4}}));
    ASSERT_EQ(page->rewrites.size(), 1u);
    // The keys keep the form of the document, brackets included, or the page could not find the
    // links; the values are relative and escape the space. For the repeated link the later file,
    // a-2.png, wins, and the failed one has no entry, so its link stays.
    EXPECT_EQ(page->rewrites[0]["map"], json({{"https://example.org/a.png", "Trip.assets/a-2.png"},
                                              {"<http://example.org/b c.png>", "Trip.assets/b%20c.png"},
                                              {"http://example.org/d.png", "Trip.assets/d.png"}}));
}

TEST_F(ImageRewriteTest, DownloadAllWithNothingToDoOrNoAnswer) {
    page->dests = {"Trip.assets/a.png", "data:image/png;base64,AAAA"};
    ImageRewrite::downloadAllImages(page, document, download(), [&](int stored, int failed) { done = {stored, failed}; });
    // The callback comes even when there is nothing to fetch, and at once, without a reply from
    // the test. Data addresses are no web images.
    EXPECT_EQ(done, std::make_pair(0, 0));
    EXPECT_EQ(page->refsAsked.size(), 1u);
    EXPECT_TRUE(fetching.empty());
    EXPECT_TRUE(page->rewrites.empty());
    EXPECT_TRUE(alerts.empty());

    // Cleared so that the result of the run before cannot satisfy the next check.
    done.reset();
    page->failRefs = true;
    ImageRewrite::downloadAllImages(page, document, download(), [&](int stored, int failed) { done = {stored, failed}; });
    EXPECT_EQ(done, std::make_pair(0, 0));

    // Every download fails: no rewrite, and all of them counted.
    done.reset();
    page->failRefs = false;
    page->dests = {"https://example.org/a.png", "https://example.org/b.png", "https://example.org/c.png"};
    ImageRewrite::downloadAllImages(page, document, download(), [&](int stored, int failed) { done = {stored, failed}; });
    // The index starts at 0 because no earlier run in this test fetched anything. Each failure
    // still leads to the next download, or at(i) would throw.
    for (std::size_t i = 0; i < 3; ++i) fetching.at(i).reply(std::nullopt);
    EXPECT_EQ(done, std::make_pair(0, 3));
    EXPECT_EQ(alerts, (std::vector<std::pair<int, int>>{{3, 3}}));
    EXPECT_TRUE(page->rewrites.empty());
}

}  // namespace
}  // namespace tovra::test
