// SaveMovesTest.cpp - images following a document's saves, on real folders with a page that the
// test answers: adoption of the holding folders' images after the first save, relocation after
// Save As, one relocation at a time, the time limit, and a page that attaches later.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include <nlohmann/json.hpp>

#include "assets/AssetStore.hpp"
#include "assets/Assets.hpp"
#include "document/MarkdownDocument.hpp"
#include "images/SaveMoves.hpp"
#include "images/tests/FakeImagePage.hpp"
#include "settings/Defaults.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"
#include "web/PageKind.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace tovra::test {
namespace {

// Each test drives SaveMoves against one fake page: page->dests holds the image links it reports
// when asked, page->rewrites collects the link maps sent back to it, and settle() runs before
// results that need pending work are checked.
class SaveMovesTest : public ImagePageTest {
protected:
    void SetUp() override {
        // pageOf ignores its argument and reads the member at call time, so every document of a
        // test gets the same fake page.
        moves = SaveMoves::create({.store = store, .defaults = defaults, .scheduler = h.scheduler, .main = h.queue,
                                   .pageOf = [this](MarkdownDocument&) -> std::shared_ptr<ImagePage> { return page; }});
    }

    std::shared_ptr<MarkdownDocument> shownDocument(const std::string& name) {
        auto document = h.open(h.files.write(name, "text\n"));
        // Replaces the document shown before, since one page serves every document a test opens.
        page->shown = document;
        return document;
    }

    std::shared_ptr<SaveMoves> moves;
};

TEST_F(SaveMovesTest, TheFirstSaveAdoptsTheImagesOfHoldingFolders) {
    const auto hold = store.holdRoot();
    const auto image = h.files.write("data/Untitled Assets/A/image.png", "png A");
    const auto other = h.files.write("data/Untitled Assets/B/shot.png", "png B");
    const auto text = h.files.write("data/Untitled Assets/A/notes.txt", "words");
    const auto elsewhere = h.files.write("pictures/x.png", "png X");
    const auto address = Assets::fileAddress(image);
    // One image in three spellings (bare, in angle brackets, with a fragment) and once more as a
    // duplicate, then an image from a second holding folder. The remaining three must stay out of
    // the map: an image outside the holding folders, a web address, and a text file that does lie
    // in a holding folder.
    page->dests = {address, "<" + address + ">", address + "#center", Assets::fileAddress(other), Assets::fileAddress(elsewhere),
                   "https://example.org/y.png", Assets::fileAddress(text), address};

    const auto document = shownDocument("Notes/Trip.md");
    moves->adopt(*document);
    settle();
    ASSERT_EQ(page->rewrites.size(), 1u);
    // Eight links give four entries: the duplicate shares a key, and brackets and fragment are
    // carried over around the new path. New paths are relative to the note, so Notes/Trip.md gets
    // Trip.assets/image.png without "Notes/".
    EXPECT_EQ(page->rewrites[0],
              json({{"epoch", 4},
                    {"map",
                     {{address, "Trip.assets/image.png"},
                      {"<" + address + ">", "<Trip.assets/image.png>"},
                      {address + "#center", "Trip.assets/image.png#center"},
                      {Assets::fileAddress(other), "Trip.assets/shot.png"}}}}));
    EXPECT_EQ(fileText(h.files / "Notes/Trip.assets/image.png"), "png A");
    EXPECT_EQ(fileText(image), "png A") << "the holding folder keeps its copy";

    // The images folder already holds an image.png: the same bytes are reused, others numbered.
    struct Case {
        const char* existing;
        const char* want;
    };
    for (const Case c : {Case{"png A", "Same.assets/image.png"}, Case{"other bytes", "Differs.assets/image-2.png"}}) {
        // The text before the first dot names both the note and its images folder:
        // "Differs.assets/image-2.png" gives Differs.md and Differs.assets.
        const std::string name = std::string(c.want).substr(0, std::string(c.want).find('.'));
        h.files.write("Notes/" + name + ".assets/image.png", c.existing);
        page->dests = {address};
        // The fake page keeps adding to this list, so without clearing it the size check below
        // would count earlier rewrites.
        page->rewrites.clear();
        const auto next = shownDocument("Notes/" + name + ".md");
        moves->adopt(*next);
        settle();
        ASSERT_EQ(page->rewrites.size(), 1u) << name;
        EXPECT_EQ(page->rewrites[0]["map"], json({{address, c.want}}));
        // The file that was there first keeps its bytes in both cases, whether it was reused or
        // the new image was numbered.
        EXPECT_EQ(fileText(h.files / "Notes" / (name + ".assets/image.png")), c.existing);
    }
}

TEST_F(SaveMovesTest, AdoptionSendsNoRewriteAfterANewAttachOrWithNothingToAdopt) {
    const auto address = Assets::fileAddress(h.files.write("data/Untitled Assets/A/image.png", "png"));
    page->dests = {address};
    // The fake now keeps the question in page->held instead of answering, which lets the test act
    // between question and answer.
    page->holdRefs = true;
    const auto document = shownDocument("Trip.md");
    moves->adopt(*document);
    ASSERT_EQ(page->held.size(), 1u);
    ++page->gen;  // attached again meanwhile
    // The answer succeeds and names an image that can be adopted, so only the changed generation
    // explains why no rewrite follows.
    page->held.front().done(BridgeResult::success({{"dests", page->dests}, {"epoch", 1}}));
    settle();
    EXPECT_TRUE(page->rewrites.empty());
    // The copy also shows that the answer was worked on and not simply ignored; only the rewrite
    // was dropped.
    EXPECT_TRUE(fs::exists(h.files / "Trip.assets/image.png")) << "copies made stay";

    page->holdRefs = false;
    // Neither a web address nor an already relative link points into a holding folder, so the map
    // would be empty and nothing is sent.
    page->dests = {"https://example.org/a.png", "Trip.assets/image.png"};
    moves->adopt(*document);
    settle();
    EXPECT_TRUE(page->rewrites.empty());

    page->isAttached = false;
    // The link can be adopted again, so that the detached page alone accounts for the missing
    // rewrite.
    page->dests = {address};
    moves->adopt(*document);
    settle();
    EXPECT_TRUE(page->rewrites.empty()) << "a page without the document is not asked";
}

TEST_F(SaveMovesTest, SaveAsCopiesTheOwnImagesFolderAndRepointsRelativeLinks) {
    h.files.write("Notes/Trip.assets/a.png", "png a");
    h.files.write("img/b.png", "png b");
    h.files.write("Notes/assets/x.png", "png x");
    // The web address, the missing file and the absolute path must appear in none of the maps
    // below.
    page->dests = {"Trip.assets/a.png", "../img/b.png", "https://example.org/w.png", "missing.png", "<Trip.assets/a.png>",
                   "assets/x.png", "/abs/olute.png"};
    struct Case {
        const char* to;
        const char* folderSetting;
        json map;
        const char* copy;  // expected below the files, empty: none
    };
    // Archive is a sibling of Notes, so "../img/b.png" still holds there and is left out;
    // Notes/Sub lies one level deeper, so it becomes "../../img/b.png". Images in Trip.assets are
    // copied to the new note's own folder, even under the "shared" setting, while assets/x.png
    // stays where it is and only its link changes.
    const Case cases[] = {
        {"Archive/Trip2024.md", "perFile",
         {{"Trip.assets/a.png", "Trip2024.assets/a.png"}, {"<Trip.assets/a.png>", "<Trip2024.assets/a.png>"},
          {"assets/x.png", "../Notes/assets/x.png"}},
         "Archive/Trip2024.assets/a.png"},
        {"Notes/Sub/T.md", "perFile",
         {{"Trip.assets/a.png", "T.assets/a.png"}, {"<Trip.assets/a.png>", "<T.assets/a.png>"}, {"../img/b.png", "../../img/b.png"},
          {"assets/x.png", "../assets/x.png"}},
         "Notes/Sub/T.assets/a.png"},
        {"Archive/T.md", "shared",
         {{"Trip.assets/a.png", "T.assets/a.png"}, {"<Trip.assets/a.png>", "<T.assets/a.png>"},
          {"assets/x.png", "../Notes/assets/x.png"}},
         "Archive/T.assets/a.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        defaults.set("assetsFolder", std::string(c.folderSetting));
        const auto document = shownDocument("Notes/Trip.md");
        page->rewrites.clear();
        // Nothing is saved here: relocate takes both paths as arguments, and the document itself
        // stays opened from Notes/Trip.md.
        moves->relocate(*document, h.files / "Notes/Trip.md", h.files / c.to);
        settle();
        ASSERT_EQ(page->rewrites.size(), 1u);
        EXPECT_EQ(page->rewrites[0]["map"], c.map);
        EXPECT_EQ(fileText(h.files / c.copy), "png a");
        EXPECT_TRUE(document->assets().relocations.empty());
        EXPECT_TRUE(document->assets().relocating.empty());
    }
    // Every case depends on this too, as each one copies from the same old folder.
    EXPECT_EQ(fileText(h.files / "Notes/Trip.assets/a.png"), "png a") << "the old folder stays";
    EXPECT_FALSE(fs::exists(h.files / "Archive/assets")) << "a shared folder is not copied";
}

TEST_F(SaveMovesTest, RelocationsRunOneAtATimeAndEndByTheLimit) {
    h.files.write("Notes/Trip.assets/a.png", "png a");
    page->dests = {"Trip.assets/a.png"};
    page->holdRefs = true;
    const auto document = shownDocument("Notes/Trip.md");
    moves->relocate(*document, h.files / "Notes/Trip.md", h.files / "A/One.md");
    // The second move starts where the first ended, as two Save As in a row would.
    moves->relocate(*document, h.files / "A/One.md", h.files / "B/Sub/Two.md");
    EXPECT_EQ(page->held.size(), 1u) << "the second waits for the first";
    EXPECT_EQ(document->assets().relocations.size(), 2u);
    bool closedAfter = false;
    // The callback must wait for both relocations: it is still silent after the first ends and has
    // run once the second is done.
    document->assets().relocating.notify([&] { closedAfter = true; });

    // The page never answers: the first ends at the limit, then the second asks.
    h.advance(89s);
    // One second short of the limit: 89 s leaves the first question open, and the next second,
    // making 90, ends it and lets the second one ask.
    EXPECT_EQ(page->held.size(), 1u);
    h.advance(1s);
    ASSERT_EQ(page->held.size(), 2u);
    EXPECT_EQ(document->assets().relocations.size(), 1u);
    // A late answer of the first does nothing.
    page->held.front().done(BridgeResult::success({{"dests", page->dests}, {"epoch", 1}}));
    settle();
    EXPECT_TRUE(page->rewrites.empty());
    EXPECT_FALSE(closedAfter);

    // The link is given as it reads from A/One.md. The image lies in Trip.assets and not in
    // One.assets, so it is repointed instead of copied, and B/Sub, one level deeper than A, needs
    // one more "../".
    page->held.back().done(BridgeResult::success({{"dests", json::array({"../Notes/Trip.assets/a.png"})}, {"epoch", 2}}));
    settle();
    ASSERT_EQ(page->rewrites.size(), 1u);
    EXPECT_EQ(page->rewrites[0]["map"], json({{"../Notes/Trip.assets/a.png", "../../Notes/Trip.assets/a.png"}}));
    EXPECT_TRUE(closedAfter);
    EXPECT_TRUE(document->assets().relocations.empty());
}

TEST_F(SaveMovesTest, ADetachedPageIsAskedOnceItAttaches) {
    h.files.write("Notes/Trip.assets/a.png", "png a");
    page->dests = {"Trip.assets/a.png"};
    page->isAttached = false;
    const auto document = shownDocument("Notes/Trip.md");
    moves->relocate(*document, h.files / "Notes/Trip.md", h.files / "Archive/T.md");
    settle();
    // The relocation stays pending while the page is detached; attach() is what sets it going,
    // with no second call to relocate.
    EXPECT_TRUE(page->rewrites.empty());
    page->attach();
    settle();
    ASSERT_EQ(page->rewrites.size(), 1u);
    EXPECT_EQ(page->rewrites[0]["map"], json({{"Trip.assets/a.png", "T.assets/a.png"}}));
    EXPECT_TRUE(document->assets().relocating.empty());

    // The same folder and name: nothing to do, and the relocation ends at once.
    page->rewrites.clear();
    // "Archive/./T.md" names the same file once normalized. There is no settle() before the
    // checks, so the relocation has to end within the call itself.
    moves->relocate(*document, h.files / "Archive/T.md", h.files / "Archive/./T.md");
    EXPECT_TRUE(document->assets().relocating.empty());
    EXPECT_TRUE(page->rewrites.empty());
}

}  // namespace
}  // namespace tovra::test
