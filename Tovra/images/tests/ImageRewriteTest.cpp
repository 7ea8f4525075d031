// ImageRewriteTest.cpp - image links rewritten through a page the test answers: one image's
// links, and Download All Web Images with downloads the test answers one at a time.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "images/ImageRewrite.hpp"
#include "images/tests/FakeImagePage.hpp"
#include "settings/Defaults.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/TempDir.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace tovra::test {
namespace {

class ImageRewriteTest : public ::testing::Test {
protected:
    /// A download the test answers: the address and where to reply.
    struct Fetching {
        std::string address;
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
    ImageRewrite::rewriteImage(page, "a.png", "b.png", document, record);
    ASSERT_EQ(page->rewrites.size(), 1u);
    EXPECT_EQ(page->rewrites[0], json({{"map", {{"a.png", "b.png"}}}, {"epoch", 4}}));

    page->rewriteAnswer = {{"stale", true}};
    ImageRewrite::rewriteImage(page, "a.png", "b.png", document, record);
    page->failRefs = true;
    ImageRewrite::rewriteImage(page, "a.png", "b.png", document, record);
    page->failRefs = false;
    page->shown.reset();
    ImageRewrite::rewriteImage(page, "a.png", "b.png", document, record);
    EXPECT_EQ(answers, (std::vector<std::optional<int>>{3, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(page->rewrites.size(), 2u) << "no rewrite without the refs of the shown document";
}

TEST_F(ImageRewriteTest, DownloadAllFetchesOneAtATimeAndLinksWhatWasStored) {
    page->dests = {"https://example.org/a.png", "Trip.assets/local.png", "<http://example.org/b c.png>",
                   "HTTPS://example.org/fails.png", "https://example.org/a.png", "http://example.org/d.png"};
    ImageRewrite::downloadAllImages(page, document, download(), [&](int stored, int failed) { done = {stored, failed}; });
    EXPECT_EQ(page->refsAsked, std::vector<json>{json({{"imagesOnly", true}})});
    const std::vector<std::string> order = {"https://example.org/a.png", "http://example.org/b c.png",
                                            "HTTPS://example.org/fails.png", "https://example.org/a.png",
                                            "http://example.org/d.png"};
    const std::vector<std::optional<fs::path>> files = {h.files / "Notes/Trip.assets/a.png", h.files / "Notes/Trip.assets/b c.png",
                                                        std::nullopt, h.files / "Notes/Trip.assets/a-2.png",
                                                        h.files / "Notes/Trip.assets/d.png"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_EQ(fetching.size(), i + 1) << "one download at a time";
        EXPECT_EQ(fetching[i].address, order[i]);
        fetching[i].reply(files[i]);
    }
    EXPECT_EQ(done, std::make_pair(3, 1)) << "the repeated link counts once";
    EXPECT_EQ(alerts, (std::vector<std::pair<int, int>>{{1, 4}}));
    ASSERT_EQ(page->rewrites.size(), 1u);
    EXPECT_EQ(page->rewrites[0]["map"], json({{"https://example.org/a.png", "Trip.assets/a-2.png"},
                                              {"<http://example.org/b c.png>", "Trip.assets/b%20c.png"},
                                              {"http://example.org/d.png", "Trip.assets/d.png"}}));
}

TEST_F(ImageRewriteTest, DownloadAllWithNothingToDoOrNoAnswer) {
    page->dests = {"Trip.assets/a.png", "data:image/png;base64,AAAA"};
    ImageRewrite::downloadAllImages(page, document, download(), [&](int stored, int failed) { done = {stored, failed}; });
    EXPECT_EQ(done, std::make_pair(0, 0));
    EXPECT_EQ(page->refsAsked.size(), 1u);
    EXPECT_TRUE(fetching.empty());
    EXPECT_TRUE(page->rewrites.empty());
    EXPECT_TRUE(alerts.empty());

    done.reset();
    page->failRefs = true;
    ImageRewrite::downloadAllImages(page, document, download(), [&](int stored, int failed) { done = {stored, failed}; });
    EXPECT_EQ(done, std::make_pair(0, 0));

    // Every download fails: no rewrite, and all of them counted.
    done.reset();
    page->failRefs = false;
    page->dests = {"https://example.org/a.png", "https://example.org/b.png", "https://example.org/c.png"};
    ImageRewrite::downloadAllImages(page, document, download(), [&](int stored, int failed) { done = {stored, failed}; });
    for (std::size_t i = 0; i < 3; ++i) fetching.at(i).reply(std::nullopt);
    EXPECT_EQ(done, std::make_pair(0, 3));
    EXPECT_EQ(alerts, (std::vector<std::pair<int, int>>{{3, 3}}));
    EXPECT_TRUE(page->rewrites.empty());
}

}  // namespace
}  // namespace tovra::test
