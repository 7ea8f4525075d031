// ImageFileActionsTest.cpp - the image items of the context menu, the local file an image
// reference names, renames and moves of image files over real files with a page the test
// answers, and the image files listed near a document. No display.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "assets/FileIdentity.hpp"
#include "assets/ImageFile.hpp"
#include "document/MarkdownDocument.hpp"
#include "folders/FileOps.hpp"
#include "folders/FileOpsError.hpp"
#include "folders/WikiRename.hpp"
#include "images/ImageFileActions.hpp"
#include "images/ImageMenu.hpp"
#include "images/ImagePreview.hpp"
#include "images/tests/FakeImagePage.hpp"
#include "assets/AssetStore.hpp"
#include "assets/WebImageFetch.hpp"
#include "platform/ScratchFolder.hpp"
#include "testing/FakeWikiRename.hpp"
#include "testing/HttpServer.hpp"

#include <netinet/in.h>
#include <sys/stat.h>
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace tovra::test {
namespace {

// The eight-byte PNG signature and four "0" characters, which are digits and not zero bytes. It is
// no picture that could be decoded, so a test that takes it for an image relies on its leading
// bytes only.
const std::string kPng("\x89PNG\r\n\x1a\n0000", 12);

// The items as their English names, "-" for a separator; the Size submenu with its steps.
std::vector<std::string> names(const std::vector<MenuEntry>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        if (item.isSeparator()) {
            out.push_back("-");
            continue;
        }
        // The identifier is compared, not a displayed title, so an AI action turns up as
        // "describe" and not as "Describe Image".
        std::string name = item.identifier;
        if (item.kind == MenuEntry::Kind::Submenu) {
            name += " [";
            // The last step is found by comparing addresses, so the loop has to take each step by
            // reference; a copy would never equal the last child and the bracket would stay open.
            // Steps 25 and 33 give "Size [25 33]".
            for (const auto& step : item.children) name += step.target + (&step == &item.children.back() ? "]" : " ");
        }
        out.push_back(name);
    }
    return out;
}

// The order of the fields matters: defaults is built from the path in config and the scheduler in
// h, so both must be declared before it, and they are then destroyed after it. The clock stands
// still unless a test moves it, which keeps ages exact.
class ImageFileActionsTest : public ::testing::Test {
protected:
    DocumentHarness h;
    TempDir config;
    Defaults defaults{config / "settings.json", h.scheduler, Defaults::Options{0ms, false}};
    ManualClock clock;
};

// Each row sets up the document, the settings and the facts of a right click, builds the menu and
// compares the whole list, so an extra item or a changed order fails as well as a missing one.
TEST_F(ImageFileActionsTest, TheMenuOffersWhatTheImageAndTheDocumentAllow) {
    const auto note = h.open(h.files.write("Notes/Trip.md", "text\n"));
    const auto untitled = h.untitled();
    // For Trip.md the images folder is Trip.assets beside it. This file therefore gets no item for
    // copying into that folder, while out.png, one level up, does.
    h.files.write("Notes/Trip.assets/in.png", kPng);
    const auto out = h.files.write("Notes/out.png", kPng);
    h.files.write("Notes/fake.png", "not a picture");
    h.files.write("Notes/secret.txt", "words");

    const std::string size = "Size [25 33 50 67 80 100 150 200]";
    // The longest list for a local image without an uploader. Rows that expect less write their
    // list out, so a new menu item has to be added to those rows too.
    const std::vector<std::string> fileItems{"Show Image in File Manager", "Open Image", "Copy Image Into Image Folder",
                                             "Rename Image File…", "Move Image File To…", "Move Image File to Trash",
                                             size, "Switch Image Syntax"};
    // Only the action with "alt" as its last field may appear in an image's menu. The one with
    // "text" is passed in every row and expected in none, which shows that the list is filtered.
    const std::vector<ImageMenu::AiAction> ai{{"Summarize", "", "text"}, {"describe", "Describe Image", "alt"}};
    struct Case {
        const char* name;
        std::string src;
        std::vector<std::string> want;
        // The default lies just inside the limit: a reference reported 1900 ms ago still gives a
        // menu, one reported 2000 ms ago gives none.
        std::chrono::milliseconds age = 1900ms;
        // Rows fill these by position, so a new flag belongs at the end or every longer row
        // shifts. Note the sense of alt: true stands for an image that has no alt text, as the row
        // "no AI item with alt text" leaves it false.
        bool readOnly = false, embed = false, untitled = false, alt = false, aiOn = false, aiAllowed = true;
        std::string uploader = "none";
    };
    // The rows follow what an item touches. Showing and opening a file change nothing and stay in
    // a read-only document; size and syntax edit only the text and stay even when the file is
    // missing; file items need a local file that really is an image. The AI item needs three
    // things at once: AI turned on, no alt text and a folder that is allowed, and the last three
    // rows take away one each.
    const std::vector<Case> cases = {
        {"a local image outside the images folder, reported 1.9 s ago", "out.png", fileItems},
        {"reported 2.0 s ago", "out.png", {}, 2000ms},
        {"inside the images folder", "Trip.assets/in.png",
         {"Show Image in File Manager", "Open Image", "Rename Image File…", "Move Image File To…", "Move Image File to Trash",
          size, "Switch Image Syntax"}},
        {"in angle brackets with an escape", "<Trip.assets/%69n.png>",
         {"Show Image in File Manager", "Open Image", "Rename Image File…", "Move Image File To…", "Move Image File to Trash",
          size, "Switch Image Syntax"}},
        {"untitled: never a copy", out.string(),
         {"Show Image in File Manager", "Open Image", "Rename Image File…", "Move Image File To…", "Move Image File to Trash",
          size, "Switch Image Syntax"}, 1900ms, false, false, true},
        {"read-only", "out.png", {"Show Image in File Manager", "Open Image"}, 1900ms, true},
        {"a click in an embedded note", "out.png", {"Show Image in File Manager", "Open Image"}, 1900ms, false, true},
        {"a web image", "https://example.org/a.png", {"Download Image Into Image Folder", size, "Switch Image Syntax"}},
        {"a web image, read-only", "https://example.org/a.png", {}, 1900ms, true},
        {"a web image in an embedded note", "https://example.org/a.png", {"Download Image Into Image Folder"}, 1900ms, false, true},
        {"a missing relative file", "gone.png", {size, "Switch Image Syntax"}},
        {"a missing file in an embedded note", "gone.png", {}, 1900ms, false, true},
        {"an image name over other bytes", "fake.png", {size, "Switch Image Syntax"}},
        {"a text file", "secret.txt", {size, "Switch Image Syntax"}},
        {"with an uploader", "Trip.assets/in.png",
         {"Show Image in File Manager", "Open Image", "Rename Image File…", "Move Image File To…", "Upload Image",
          "Move Image File to Trash", size, "Switch Image Syntax"}, 1900ms, false, false, false, false, false, true, "picgo"},
        {"the AI item for an image without alt text", "gone.png", {size, "Switch Image Syntax", "-", "describe"}, 1900ms,
         false, false, false, true, true},
        {"the AI item alone in an embedded note", "gone.png", {"describe"}, 1900ms, false, true, false, true, true},
        {"no AI item with AI off", "gone.png", {size, "Switch Image Syntax"}, 1900ms, false, false, false, true, false},
        {"no AI item in an excluded folder", "gone.png", {size, "Switch Image Syntax"}, 1900ms, false, false, false, true,
         true, false},
        {"no AI item with alt text", "gone.png", {size, "Switch Image Syntax"}, 1900ms, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& document = c.untitled ? untitled : note;
        // The rows share the two documents, so the reading state is set here and taken back at the
        // end of the loop. The settings need no such reset because each row writes both of them.
        document->setReading(c.readOnly);
        defaults.set(keys::imageUploader.name, c.uploader);
        defaults.set(keys::aiEnabled, c.aiOn);
        // The report of the image is dated back by the row's age, while the click is always 100 ms
        // old, so between the first two rows only the age of the report differs.
        const auto at = clock.now() - c.age;
        // The bare true says that the page is attached. The last function is asked about a path
        // and decides whether AI may be used there; it stands for the list of excluded folders.
        const auto items = ImageMenu::items({clock, defaults, std::pair(c.src, at),
                                             ImageMenu::Facts::Click{clock.now() - 100ms, c.alt, c.embed}, true,
                                             document.get(), ai, [&](const fs::path&) { return c.aiAllowed; }});
        EXPECT_EQ(names(items), c.want);
        document->setReading(false);
    }
    // The report is as fresh as it can be, so its age cannot be the reason for the empty list.
    // Here there is no click and the attached flag is false.
    const auto shown = ImageMenu::items({clock, defaults, std::pair(std::string("describe"), clock.now()), std::nullopt,
                                         false, note.get(), {}, {}});
    EXPECT_TRUE(shown.empty()) << "no items while the page is not attached";
}

TEST_F(ImageFileActionsTest, AReferenceNamesItsFileFromTheDocument) {
    const fs::path day("/n/notes/day.md");
    // A root for addresses that start with a slash. For day.md the placeholder becomes "day", so
    // "/img/a.png" leads to /n/notes, then site/day, then img/a.png.
    const std::string root = "---\ntypora-root-url: ./site/${filename}\n---\n";
    struct Case {
        const char* name;
        std::string src, head;
        // A document of nullopt is an untitled one, which has no folder to start from. A want of
        // nullopt means that the reference names no local file at all.
        std::optional<fs::path> document, want;
    };
    // Nothing creates these files, so the answer has to come from the text of the reference alone.
    // Absolute paths work without a document, relative ones do not, and an address with a scheme
    // other than file gives nothing, even a scheme nobody knows. The two leading slashes of
    // "//e.org/a.png" must not be read as a path on the disk.
    const std::vector<Case> cases = {
        {"relative", "img/a.png", "", day, "/n/notes/img/a.png"},
        {"angle brackets", "<my img/a.png>", "", day, "/n/notes/my img/a.png"},
        {"percent escapes", "my%20img/a.png", "", day, "/n/notes/my img/a.png"},
        {"dot dot", "../b.png", "", day, "/n/b.png"},
        {"the image root", "/img/a.png", root, day, "/n/notes/site/day/img/a.png"},
        {"no root: the disk", "/img/a.png", "", day, "/img/a.png"},
        {"untitled: no root", "/img/a.png", root, std::nullopt, "/img/a.png"},
        {"untitled: nothing relative", "a.png", "", std::nullopt, std::nullopt},
        {"home", "~/p.png", "", day, "/home/ann/p.png"},
        {"web", "https://e.org/a.png", "", day, std::nullopt},
        {"data", "data:image/png;base64,AAAA", "", day, std::nullopt},
        {"any scheme", "x-app://a.png", "", day, std::nullopt},
        {"protocol-relative", "//e.org/a.png", "", day, std::nullopt},
        {"file address", "file:///tmp/a%20b.png", "", day, "/tmp/a b.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Assets::imageFile(c.src, c.head, c.document, "/home/ann"), c.want) << c.name;

    // A rename keeps a file's identity; another file under the name has another one.
    const auto a = h.files.write("a.png", "A");
    // Taken before the rename, so that the same value can be compared with the file under its new
    // name and later with a stranger under that name.
    const auto before = FileIdentity::of(a);
    fs::rename(a, h.files / "b.png");
    EXPECT_EQ(FileIdentity::of(h.files / "b.png"), before);
    // Removing the file first makes the next write create a new one instead of refilling the old.
    // The text is "A" both times, so contents cannot tell them apart, and a file system may hand
    // out the freed inode number again, so that number alone would not do either.
    fs::remove(h.files / "b.png");
    h.files.write("b.png", "A");
    EXPECT_NE(FileIdentity::of(h.files / "b.png"), before);
}

TEST_F(ImageFileActionsTest, OnlyRealImagesCountAsImages) {
    // The three strings with zero bytes carry an explicit length, since a plain literal would end
    // at the first zero: the webp entry would shrink from 16 bytes to the 4 of "RIFF". The avif
    // literal is split because the "f" of "ftyp" is a hex digit and would be read as part of the
    // escape before it.
    const std::vector<std::pair<std::string, std::string>> images = {
        {"a.png", kPng},
        {"a.JPG", "\xFF\xD8\xFF\xE0"},
        {"a.gif", "GIF89a.."},
        {"a.webp", std::string("RIFF\0\0\0\0WEBPVP8 ", 16)},
        {"a.bmp", "BM...."},
        {"a.tif", std::string("II*\0....", 8)},
        {"a.avif", std::string("\0\0\0\x1C" "ftypavif", 12)},
        {"a.svg", "<?xml version='1.0'?><svg xmlns='http://www.w3.org/2000/svg'/>"},
    };
    for (const auto& [name, bytes] : images) EXPECT_TRUE(Assets::isImageFile(h.files.write(name, bytes))) << name;
    // Name and bytes must both fit. Text under a .png name fails, and so do real PNG bytes under
    // .txt or under no extension; an empty file has no leading bytes to recognise.
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
             {"b.png", "hello"}, {"b.txt", kPng}, {"b.desktop", "[Desktop Entry]"}, {"noextension", kPng}, {"empty.png", ""}})
        EXPECT_FALSE(Assets::isImageFile(h.files.write(name, bytes))) << name;
    EXPECT_FALSE(Assets::isImageFile(h.files / "missing.png"));
    // A folder can carry an image's name, so the extension must not be enough to let it pass.
    fs::create_directory(h.files / "folder.png");
    EXPECT_FALSE(Assets::isImageFile(h.files / "folder.png"));
}

// Our loopback server and nothing else.
class LoopbackOnly final : public AddressPolicy {
public:
    bool allows(const sockaddr* address) const override {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return address->sa_family == AF_INET && ntohl(in->sin_addr.s_addr) == 0x7F000001;
    }
};

// Files are really moved through FileOps, while the links and the page are fakes: links can be
// made busy, and page records each rewrite and gives the answer the test chose. Since ops is built
// with links, links has to be declared first.
class RenameTest : public ImageFileActionsTest {
protected:
    FakeWikiRename links;
    FileOps ops{links, h.queue, {[] { return std::vector<std::shared_ptr<MarkdownDocument>>(); }, [](const std::exception&) {}}};
    std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
    std::shared_ptr<MarkdownDocument> document = h.open(h.files.write("Notes/Trip.md", "![](a.png)\n"));
    std::vector<std::string> shown;

    // Built anew for each call from the current fields. The move function turns an exception of
    // FileOps into its text, and nullopt means that the file was moved; messages for the user are
    // collected in shown instead of being displayed.
    ImageFileActions::Env env() {
        return {document, defaults, page,
                [this](const fs::path& from, const fs::path& to) -> std::optional<std::string> {
                    try {
                        ops.move(from, to, "Rename", false);
                    } catch (const std::exception& error) {
                        return error.what();
                    }
                    return std::nullopt;
                },
                [this](const std::string& message, const std::string&) { shown.push_back(message); }};
    }
    void SetUp() override { page->shown = document; }
    // Sorted because a directory is listed in no particular order. The order is by bytes, capitals
    // first, so the expected lists have "Trip.md" before "a.png" but after "A.png".
    std::vector<std::string> filesIn(const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// An input such as " b" with a tab behind it is trimmed to "b", has no extension of its own and so
// takes over ".png". A typed extension wins over the old one.
TEST_F(RenameTest, ARenameMovesTheFileAndRewritesItsReference) {
    using R = ImageFileActions::Renamed;
    struct Case {
        const char* name;
        std::string typed;
        R want;
        std::vector<std::string> files;
        std::string reference;
    };
    const std::vector<Case> cases = {
        {"spaces trimmed, extension kept", " b\t", R::renamed, {"Trip.md", "b.png"}, "b.png"},
        {"another extension", "b.jpg", R::renamed, {"Trip.md", "b.jpg"}, "b.jpg"},
        {"the same name", "a.png", R::unchanged, {"Trip.md", "a.png"}, ""},
        {"a slash", "x/y", R::unchanged, {"Trip.md", "a.png"}, ""},
        {"a colon", "x:y", R::unchanged, {"Trip.md", "a.png"}, ""},
        {"empty", "  ", R::unchanged, {"Trip.md", "a.png"}, ""},
        {"only the letter case", "A.png", R::renamed, {"A.png", "Trip.md"}, "A.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with a.png as the only image. Trip.md is spared because the open
        // document belongs to it.
        for (const auto& name : filesIn(h.files / "Notes"))
            if (name != "Trip.md") fs::remove(h.files / "Notes" / name);
        h.files.write("Notes/a.png", kPng);
        *page = FakePage();
        // The fresh page shows nothing, and a page that does not show the document would have the
        // file moved back, so the document is set again before the rename.
        page->shown = document;
        EXPECT_EQ(ImageFileActions::renameImage(env(), "a.png", c.typed), c.want);
        EXPECT_EQ(filesIn(h.files / "Notes"), c.files);
        // An empty reference in the row stands for a rename that must not reach the page.
        if (c.reference.empty()) {
            EXPECT_TRUE(page->rewrites.empty());
        } else {
            ASSERT_EQ(page->rewrites.size(), 1u);
            // The map speaks in references as the document writes them, while the rename entry
            // next to it holds the full path on disk.
            EXPECT_EQ(page->rewrites[0]["map"], json({{"a.png", c.reference}}));
            EXPECT_EQ(page->rewrites[0]["rename"]["to"], (h.files / "Notes" / c.reference).string());
        }
    }
    // Names that cannot be used, such as "x/y" or blanks, end quietly as unchanged; a message is
    // kept for a move that was tried and failed.
    EXPECT_TRUE(shown.empty());
}

TEST_F(RenameTest, ARefusedRenameChangesNothingAndSaysWhy) {
    const auto a = h.files.write("Notes/a.png", kPng);
    h.files.write("Notes/b.png", "other");
    // This needs a file system that tells letter case apart. Elsewhere the write would land in
    // a.png itself and the checks below would fail.
    h.files.write("Notes/A.png", "other A");
    EXPECT_EQ(ImageFileActions::renameImage(env(), "a.png", "b"), ImageFileActions::Renamed::failed);
    EXPECT_EQ(ImageFileActions::renameImage(env(), "a.png", "A.png"), ImageFileActions::Renamed::failed)
        << "a name that differs in letter case only is another file here";
    // The name "c" is free, so being busy is the only thing that can stop this rename. The flag is
    // cleared again because the last part of the test needs a move that works.
    links.isBusy = true;
    EXPECT_EQ(ImageFileActions::renameImage(env(), "a.png", "c"), ImageFileActions::Renamed::failed);
    links.isBusy = false;
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2], "File links are still updating. Try again in a moment.");
    EXPECT_EQ(fileText(a), kPng);
    EXPECT_EQ(fileText(h.files / "Notes/b.png"), "other");
    EXPECT_TRUE(page->rewrites.empty());

    // The page changes nothing: the file goes back.
    page->rewriteAnswer = {{"changed", 0}};
    // The result is renamed although the file ends up under its old name: it reports the move, not
    // what the page made of it. A caller must not take it as proof that c.png exists.
    EXPECT_EQ(ImageFileActions::renameImage(env(), "a.png", "c"), ImageFileActions::Renamed::renamed);
    EXPECT_EQ(fileText(a), kPng);
    EXPECT_FALSE(fs::exists(h.files / "Notes/c.png"));
}

TEST_F(RenameTest, AMoveKeepsTheNameAndGoesBackWhenTheWindowMovedOn) {
    const auto a = h.files.write("Notes/a.png", kPng);
    fs::create_directories(h.files / "Pictures");
    ImageFileActions::moveImage(env(), "a.png", a, h.files / "Notes");
    EXPECT_TRUE(page->rewrites.empty()) << "its own folder: nothing";

    h.files.write("Taken/a.png", "other");
    // The move function reports the collision, so the page is never asked; the single rewrite
    // counted further down belongs to the move to Pictures.
    ImageFileActions::moveImage(env(), "a.png", a, h.files / "Taken");
    ASSERT_EQ(shown.size(), 1u) << "a collision is shown";
    EXPECT_EQ(fileText(a), kPng);

    ImageFileActions::moveImage(env(), "a.png", a, h.files / "Pictures");
    EXPECT_EQ(fileText(h.files / "Pictures/a.png"), kPng);
    ASSERT_EQ(page->rewrites.size(), 1u);
    // The new reference is written from the document's folder, Notes, which is why a sibling
    // folder begins with "..".
    EXPECT_EQ(page->rewrites[0]["map"], json({{"a.png", "../Pictures/a.png"}}));

    // The window shows another note by the time the page is asked: the file comes back.
    page->shown = h.open(h.files.write("Notes/Other.md", "x\n"));
    // The target folder is there, so a missing folder cannot be the reason why the file is found
    // in Pictures at the end.
    fs::create_directories(h.files / "Elsewhere");
    ImageFileActions::moveImage(env(), "../Pictures/a.png", h.files / "Pictures/a.png", h.files / "Elsewhere");
    EXPECT_FALSE(fs::exists(h.files / "Elsewhere/a.png"));
    EXPECT_TRUE(fs::exists(h.files / "Pictures/a.png"));
}

TEST_F(RenameTest, AnUploadReplacesTheReferenceOnlyWhileTheDocumentShows) {
    h.files.write("Notes/a.png", kPng);
    std::vector<std::function<void(std::string, std::optional<AppError>)>> uploads;
    // The test plays the uploader: it keeps the completion functions and answers them when it
    // likes, so the window can change between the start of an upload and its end.
    const ImageFileActions::Upload upload = [&](const fs::path&, auto done) { uploads.push_back(done); };
    ImageFileActions::uploadImage(env(), upload, "https://e.org/web.png");
    EXPECT_TRUE(uploads.empty()) << "a web image is no file to upload";
    ImageFileActions::uploadImage(env(), upload, "a.png");
    ImageFileActions::uploadImage(env(), upload, "a.png");
    ASSERT_EQ(uploads.size(), 2u);
    uploads[0]("https://img.example/a.png", std::nullopt);
    ASSERT_EQ(page->rewrites.size(), 1u);
    EXPECT_EQ(page->rewrites[0]["map"], json({{"a.png", "https://img.example/a.png"}}));
    // The second upload began while the document was showing. Whether it still shows must
    // therefore be checked when the answer arrives, not when the upload starts.
    page->shown.reset();
    uploads[1]("https://img.example/b.png", std::nullopt);
    EXPECT_EQ(page->rewrites.size(), 1u) << "another document by now: the address is dropped";
}

TEST_F(RenameTest, CopiesAndDownloadsLandInTheImagesFolderAndAreLinked) {
    AssetStore store{defaults, h.queue, h.files / "data/Untitled Assets"};
    h.files.write("Pictures/shot.png", kPng);
    bool copied = false;
    ImageFileActions::copyImage(env(), store, "../Pictures/shot.png", [&] { copied = true; });
    // The result is not expected as soon as copyImage returns. The callback marks the end, and the
    // file and the rewrite are looked at only after it.
    EXPECT_TRUE(runUntil(h, [&] { return copied; }));
    EXPECT_EQ(fileText(h.files / "Notes/Trip.assets/shot.png"), kPng);
    ASSERT_EQ(page->rewrites.size(), 1u);
    EXPECT_EQ(page->rewrites[0]["map"], json({{"../Pictures/shot.png", "Trip.assets/shot.png"}}));

    // Already in the folder: the one file stays, the reference becomes the folder's form.
    copied = false;
    ImageFileActions::copyImage(env(), store, "./Trip.assets/shot.png", [&] { copied = true; });
    EXPECT_TRUE(runUntil(h, [&] { return copied; }));
    EXPECT_EQ(filesIn(h.files / "Notes/Trip.assets"), std::vector<std::string>{"shot.png"});
    ASSERT_EQ(page->rewrites.size(), 2u);
    EXPECT_EQ(page->rewrites[1]["map"], json({{"./Trip.assets/shot.png", "Trip.assets/shot.png"}}));

    // The address "/photo" has no extension, so the ".png" of the stored photo.png must come from
    // what the server sent. Every other path answers 404.
    HttpServer server([](const HttpServer::Request& request) {
        HttpServer::Response r;
        if (request.target == "/photo") {
            r.headers.emplace_back("Content-Type", "image/png");
            r.body = kPng;
        } else {
            r.status = 404;
        }
        return r;
    });
    LoopbackOnly policy;
    WebImageFetcher fetcher(h.queue, policy);
    std::vector<std::optional<std::string>> answers;
    // One download that works, one the server refuses and one reference that is no web address.
    // Each must call back exactly once, or the wait for three answers ends in a failure.
    ImageFileActions::downloadImage(env(), fetcher, store, server.url("/photo"), [&](auto error) { answers.push_back(error); });
    ImageFileActions::downloadImage(env(), fetcher, store, server.url("/missing.png"), [&](auto error) { answers.push_back(error); });
    ImageFileActions::downloadImage(env(), fetcher, store, "Trip.assets/shot.png", [&](auto error) { answers.push_back(error); });
    EXPECT_TRUE(runUntil(h, [&] { return answers.size() == 3; }));
    // Here nullopt means success. The answers are counted, not read by position, as the three may
    // finish in another order than they were started.
    EXPECT_EQ(std::count(answers.begin(), answers.end(), std::nullopt), 1);
    EXPECT_EQ(fileText(h.files / "Notes/Trip.assets/photo.png"), kPng);
    // The two copies above made two rewrites, so this third one is the download that worked; the
    // failed ones add none.
    ASSERT_EQ(page->rewrites.size(), 3u);
    EXPECT_EQ(page->rewrites[2]["map"], json({{server.url("/photo"), "Trip.assets/photo.png"}}));
    EXPECT_EQ(shown.size(), 2u) << "each failed download is shown";
}

TEST_F(ImageFileActionsTest, NearbyImagesAreBoundedShallowFirstAndSkipHidden) {
    // 500 images: 200 at the top, 200 one level down, 100 two levels down; more that must never count.
    for (int i = 0; i < 200; ++i) h.files.write("top/" + std::to_string(1000 + i) + ".png", "");
    // Counting from 1000 gives all names the same length, so sorting them as text equals sorting
    // by number. The files are empty, which shows that this listing goes by name and does not look
    // at the bytes as isImageFile does.
    for (int i = 0; i < 200; ++i) h.files.write("top/a/" + std::to_string(1000 + i) + ".jpg", "");
    for (int i = 0; i < 100; ++i) h.files.write("top/a/b/" + std::to_string(1000 + i) + ".gif", "");
    h.files.write("top/.hidden/x.png", "");
    h.files.write("top/.dot.png", "");
    const auto found = ImagePreview::nearbyImages(h.files / "top");
    // The limit is 300: all 200 of the top and then 100 of the 200 in "a", numbers 1000 to 1099.
    ASSERT_EQ(found.size(), 300u);
    // Depth first in name order: the 200 of the top, then the first 100 of "a"; none of "a/b".
    EXPECT_EQ(found.front(), h.files / "top/1000.png");
    EXPECT_EQ(found[200], h.files / "top/a/1000.jpg");
    EXPECT_EQ(found.back(), h.files / "top/a/1099.jpg");
    // The number of parts in a path stands for its depth, and it may never fall from one entry to
    // the next.
    for (std::size_t i = 1; i < found.size(); ++i)
        EXPECT_LE(std::distance(found[i - 1].begin(), found[i - 1].end()), std::distance(found[i].begin(), found[i].end()));

    // Counting "deep" itself as the first level, c.png lies in the third and is found, while d.png
    // lies in the fourth and is left out. The Markdown file checks that other types are skipped at
    // a depth that is searched.
    h.files.write("deep/a/b/c/d.png", "");
    h.files.write("deep/a/b/c.png", "");
    h.files.write("deep/a/b/notes.md", "");
    EXPECT_EQ(ImagePreview::nearbyImages(h.files / "deep"), std::vector<fs::path>{h.files / "deep/a/b/c.png"})
        << "nothing four levels down";
}


TEST_F(ImageFileActionsTest, OnlyTheLatestWebPreviewShowsFromAPrivateCopy) {
    HttpServer server([](const HttpServer::Request&) {
        HttpServer::Response r;
        r.headers.emplace_back("Content-Type", "image/png");
        r.body = kPng;
        return r;
    });
    LoopbackOnly policy;
    WebImageFetcher fetcher(h.queue, policy);
    const auto scratch = ScratchFolder::openAt(h.files / "scratch");
    ASSERT_TRUE(scratch);
    const auto note = h.open(h.files.write("Notes/Day.md", "x\n"));
    const auto local = h.files.write("Notes/local.png", kPng);
    // The number of the latest request. If the first fetch takes n and the second n + 1, the first
    // finds n + 1 as the current number when it is done, does not match and is dropped.
    std::uint64_t asked = 0;
    int answered = 0;
    std::vector<fs::path> shown;
    const ImagePreview::Env env{[&] { return ++asked; },
                                [&]() -> std::optional<std::uint64_t> {
                                    ++answered;
                                    return asked;
                                },
                                [&](const fs::path& file) { shown.push_back(file); }, &fetcher, scratch};
    ImagePreview::preview(*note, "local.png", env);
    EXPECT_EQ(shown, std::vector<fs::path>{local}) << "a local image shows at once";
    // The escape "%2e" is a dot, so this names missing.png beside the note. There is no such file
    // and nothing may be shown.
    ImagePreview::preview(*note, "%2e/missing.png", env);
    EXPECT_EQ(shown.size(), 1u);

    ImagePreview::preview(*note, server.url("/first"), env);
    // Asked before the first one is answered. The address ends in .gif while the server sends PNG,
    // so the name of the copy reveals which of the two was believed.
    ImagePreview::preview(*note, server.url("/second.gif"), env);
    // Waiting for the second question about the current number makes sure both fetches are done,
    // in whichever order they finish. Waiting for the shown file alone could end before the
    // outdated one was handled.
    EXPECT_TRUE(runUntil(h, [&] { return answered == 2; }));
    ASSERT_EQ(shown.size(), 2u) << "only the later one shows";
    const auto copy = shown[1];
    EXPECT_TRUE(copy.filename().string().starts_with("tovra-preview-"));
    EXPECT_EQ(copy.extension(), ".png") << "named after the type the server sent";
    EXPECT_EQ(copy.parent_path(), scratch->path());
    struct ::stat st {};
    // lstat looks at the entry itself and would not follow a symbolic link. The mask drops the
    // file type bits, leaving 0600: the owner may read and write, nobody else anything.
    ASSERT_EQ(::lstat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(scratch->path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "the earlier copy was deleted";
}

}  // namespace
}  // namespace tovra::test
