// ImageCleanupTest.cpp - the unused-image scan on real temporary trees: which folder may be
// cleaned, the reduction names and texts are compared in, what the walk reads and finds, its
// limits, the re-check and the moves to the Trash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "document/MarkdownDocument.hpp"
#include "images/ImageCleanup.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace tovra::test {
namespace {

using ImageCleanup::Failure;
using Kind = ImageCleanup::Failure::Kind;
using Texts = std::pair<std::string, std::string>;

// Keeps the order of the input, so comparing the result also checks the order in which the scan
// returns its files.
std::vector<std::string> names(const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const auto& file : files) out.push_back(file.filename().string());
    return out;
}

// Writes two bytes for each character and no byte order mark: "A" becomes 41 00 in little endian
// and 00 41 in big endian. Padding with a zero byte is correct for ASCII input only.
std::string utf16(std::string_view ascii, bool bigEndian) {
    std::string out;
    for (const char c : ascii) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

class ImageCleanupTest : public ::testing::Test {
protected:
    /// The scan of Notes/Trip.assets below Notes.
    ImageCleanup::Scan scanTrip(const std::vector<std::string>& open = {}, const ImageCleanup::Options& options = {}) {
        // The first path is the folder whose images may be offered, the second the tree whose
        // files are searched for references. `open` holds the texts of open documents, which count
        // in addition to what is on disk.
        return ImageCleanup::scan(files / "Notes/Trip.assets", files / "Notes", open, options);
    }

    // Members are built in this order and destroyed in reverse. `files` refers into the harness
    // and `defaults` uses its scheduler and the `config` folder, so both must come after what they
    // use.
    DocumentHarness h;
    const TempDir& files = h.files;
    TempDir config;
    Defaults defaults{config / "settings.json", h.scheduler, Defaults::Options{0ms, false}};
};

TEST_F(ImageCleanupTest, OnlyARealSubfolderOfTheDocumentsFolderIsCleaned) {
    files.write("Notes/Trip.md", "x\n");
    files.mkdir("Notes/Trip.assets");
    files.mkdir("Notes/real");
    // The link is relative to its own folder and leads to the existing Notes/real. The case that
    // uses it is thus refused for being a link, not for a missing target.
    files.symlink("real", "Notes/Linked.assets");
    files.write("Notes/Linked.md", "x\n");
    files.write("Notes/Missing.md", "x\n");
    // The front matter sends images to a folder beside Notes. Pictures is created below, so the
    // failure is about its place and not its absence.
    files.write("Notes/Elsewhere.md", "---\ntypora-copy-images-to: ../Pictures\n---\n");
    files.mkdir("Pictures");
    // A second way into Notes. A document opened through Via must still give the path below the
    // real Notes folder.
    files.symlink("Notes", "Via");

    struct Case {
        const char* name;
        std::string file;  // below the temporary folder; empty: untitled
        const char* setting;
        // Holds the expected folder or the expected failure. `texts` is compared for failures
        // only, so the successful cases leave it empty.
        std::variant<fs::path, Failure> want;
        std::pair<std::string, std::string> texts;
    };
    const std::string couldNot = "Couldn’t check for unused images.";
    // The setting picks the folder: "perFile" gives Trip.assets for Trip.md, "shared" gives
    // assets, and "document" gives Notes itself. The last is refused because other documents may
    // keep images there. A folder that is not there yet gets its own kind and message.
    const Case cases[] = {
        {"the images folder", "Notes/Trip.md", "perFile", files / "Notes/Trip.assets", {}},
        {"reached through a linked folder", "Via/Trip.md", "perFile", files / "Notes/Trip.assets", {}},
        {"untitled", "", "perFile", Failure{Kind::untitled}, {"Save the document first", ""}},
        {"the document's own folder", "Notes/Trip.md", "document", Failure{Kind::outside, files / "Notes"},
         {couldNot, "Cleanup requires an images subfolder. Other documents may use “Notes”."}},
        {"a link to a subfolder", "Notes/Linked.md", "perFile", Failure{Kind::outside, files / "Notes/Linked.assets"},
         {couldNot, "Cleanup requires an images subfolder. Other documents may use “Linked.assets”."}},
        {"missing", "Notes/Missing.md", "shared", Failure{Kind::noFolder, files / "Notes/assets"},
         {"This document has no images folder", "Tovra creates “assets” when it saves an image."}},
        {"elsewhere", "Notes/Elsewhere.md", "perFile", Failure{Kind::outside, files / "Pictures"},
         {couldNot, "Cleanup requires an images subfolder. Other documents may use “Pictures”."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, because all cases share one `defaults` and would otherwise inherit
        // the setting of the case before.
        defaults.set(keys::assetsFolder.name, c.setting);
        const auto document = c.file.empty() ? h.untitled() : h.open(files / c.file);
        const auto got = ImageCleanup::folder(defaults, *document);
        if (const auto* want = std::get_if<fs::path>(&c.want)) {
            // The assertion must come before std::get, which throws when the variant holds the
            // other alternative.
            ASSERT_TRUE(std::holds_alternative<fs::path>(got));
            EXPECT_EQ(std::get<fs::path>(got), *want);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Failure>(got));
        const auto& failure = std::get<Failure>(got);
        EXPECT_EQ(failure.kind, std::get<Failure>(c.want).kind);
        // For a refused folder the failure carries the resolved path, and describe() shows just
        // its last component, such as “Pictures”.
        EXPECT_EQ(failure.path, std::get<Failure>(c.want).path);
        EXPECT_EQ(ImageCleanup::describe(failure), c.texts);
    }

    // The texts of the scan's own failures.
    EXPECT_EQ(ImageCleanup::describe({Kind::tooMany}),
              Texts(couldNot, "The document’s folder contains too many files to check."));
    // The full path goes in, but only the file name appears in the text.
    EXPECT_EQ(ImageCleanup::describe({Kind::unreadable, files / "Notes/notes.md"}),
              Texts(couldNot, "“notes.md” couldn’t be read and may contain image links."));
    // For this kind the description is passed on word for word as the second text, and the path
    // adds nothing to it.
    EXPECT_EQ(ImageCleanup::describe({Kind::other, files / "x", "x: Permission denied"}),
              Texts("Images were not cleaned up", "x: Permission denied"));
}

TEST_F(ImageCleanupTest, NamesAndTextsMeetInTheirSkeletons) {
    // A skeleton keeps lowercase ASCII letters and digits. Spaces, brackets and dots go, so "My
    // Photo (2).PNG" becomes myphoto2png. Escaped bytes leave no trace: caf%C3%A9.png gives
    // cafpng, not cafc3a9png. In "100%.png" no hex digits follow the percent sign, so it is
    // dropped like other punctuation.
    const std::pair<const char*, const char*> skeletons[] = {
        {"My Photo (2).PNG", "myphoto2png"},
        {"caf%C3%A9.png", "cafpng"},
        {"Übersicht.jpg", "bersichtjpg"},
        {"&fjlig;", "fj"},
        {"a&amp;b&#32;c&#x41;d&AMP;e.png", "abcdepng"},
        {"100%.png", "100png"},
    };
    for (const auto& [text, want] : skeletons) EXPECT_EQ(ImageCleanup::skeleton(text), want) << text;

    // Every way a reference may spell "Photo 1.png" holds its key.
    const auto key = ImageCleanup::skeleton("Photo 1.png");
    EXPECT_EQ(key, "photo1png");
    // The four spellings differ in a percent escape, a character reference, a backslash with an
    // underscore, and case. Each still contains photo1png, so a plain substring search finds the
    // image.
    for (const char* reference : {"Photo%201.png", "Photo&#32;1.png", "photo\\_1.png", "PHOTO 1.PNG"})
        EXPECT_NE(ImageCleanup::searchable(reference).find(key), std::string::npos) << reference;
    // searchable() yields two reductions of the text, which happen to be equal here. A skeleton
    // never contains a newline, so no key can match across the join.
    EXPECT_EQ(ImageCleanup::searchable("caf%C3%A9.png"), "cafpng\ncafpng");

    // A name stored decomposed and a reference written composed give one key, and so do the
    // opposite forms: an image in use is never offered for the Trash over its accent.
    const std::string composed = "caf\u00e9.png", decomposed = "cafe\u0301.png";
    // The decomposed form has a plain "e" before the combining accent. Dropping just the non-ASCII
    // part would leave cafepng against cafpng for the composed form, so the base letter has to go
    // together with its accent.
    EXPECT_EQ(ImageCleanup::skeleton(decomposed), ImageCleanup::skeleton(composed));
    EXPECT_NE(ImageCleanup::searchable("![](" + composed + ")").find(ImageCleanup::skeleton(decomposed)), std::string::npos);
    EXPECT_NE(ImageCleanup::searchable("![](caf%C3%A9.png)").find(ImageCleanup::skeleton(decomposed)), std::string::npos);
    EXPECT_NE(ImageCleanup::searchable(decomposed).find(ImageCleanup::skeleton(composed)), std::string::npos);
}

TEST_F(ImageCleanupTest, AnyTextBelowTheFolderOrOpenKeepsAnImage) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;  // below Notes
        std::vector<std::string> open;
        std::vector<std::string> want;
    };
    // Matching errs towards keeping. "Here is A PNG." reduces to hereisapng, which contains apng,
    // so a.png stays. My-Photo.png and "my photo.PNG" share the key myphotopng, so one reference
    // keeps both. The path in a reference does not matter, only the name. Hidden images are
    // offered like others, and results are sorted with numbers by value and case ignored: img2,
    // Img3, img10.
    const Case cases[] = {
        {"two folders down", {{"a/b/deep.md", "![](../../Trip.assets/used.png)"}}, {}, {"other.png"}},
        {"an unsaved edit elsewhere", {}, {"![](../elsewhere/Notes/Trip.assets/used.png)"}, {"other.png"}},
        {"a style sheet", {{"theme/style.css", "body { background: url(../Trip.assets/used.png) }"}}, {}, {"other.png"}},
        {"UTF-16LE without a mark", {{"le.txt", utf16("see used.png", false)}}, {}, {"other.png"}},
        {"UTF-16BE without a mark", {{"be.txt", utf16("see other.png", true)}}, {}, {"used.png"}},
        {"words in prose", {{"n.md", "Here is A PNG."}, {"Trip.assets/a.png", "png"}}, {}, {"other.png", "used.png"}},
        {"a shared key", {{"n.md", "![](Trip.assets/My-Photo.png)"}, {"Trip.assets/My-Photo.png", "p"}, {"Trip.assets/my photo.PNG", "p"}},
         {}, {"other.png", "used.png"}},
        {"a hidden image", {{"Trip.assets/.hidden.png", "p"}, {"n.md", "used.png other.png"}}, {}, {".hidden.png"}},
        {"named by number", {{"Trip.assets/img10.png", "p"}, {"Trip.assets/img2.png", "p"}, {"Trip.assets/Img3.png", "p"}},
         {"used.png other.png"}, {"img2.png", "Img3.png", "img10.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, so that files of one case cannot keep images of the next.
        TempDir tree;
        tree.write("Notes/Trip.md", "no images here\n");
        // The order of the words matters, because files in the images folder are searched as well.
        // "used png" would reduce to usedpng and the image would keep itself in use, while "png
        // used" gives pngused.
        tree.write("Notes/Trip.assets/used.png", "png used");
        tree.write("Notes/Trip.assets/other.png", "png other");
        for (const auto& [name, bytes] : c.files) tree.write("Notes/" + name, bytes);
        const auto scan = ImageCleanup::scan(tree / "Notes/Trip.assets", tree / "Notes", c.open);
        // The message is evaluated only when the assertion fails, and then `failure` is set, so
        // reading it is valid.
        ASSERT_FALSE(scan.failure) << scan.failure->description;
        EXPECT_EQ(names(scan.unused), c.want);
    }
}

TEST_F(ImageCleanupTest, ALinkBelowTheFolderKeepsItsTargetAndLinksEndNoWalk) {
    files.write("Notes/Trip.assets/used.png", "png");
    files.write("Notes/Trip.assets/other.png", "png");
    files.write("Notes/outside.png", "png");
    // No text names used.png. What keeps it is this link from outside the images folder, although
    // the link has another name.
    files.symlink("../../Trip.assets/used.png", "Notes/a/b/shortcut.png");
    files.symlink("../outside.png", "Notes/Trip.assets/alias.png");  // in the images folder: never offered
    // A link whose target does not exist is passed over and does not end the scan as unreadable.
    files.symlink("gone.png", "Notes/dangling.png");
    // Leads from Notes/a back to Notes. A walk that followed it into the folder again would not
    // end, so returning at all is part of this test.
    files.symlink("..", "Notes/a/up");  // a cycle
    const auto scan = scanTrip();
    ASSERT_FALSE(scan.failure) << scan.failure->description;
    EXPECT_EQ(names(scan.unused), std::vector<std::string>{"other.png"});
}

TEST_F(ImageCleanupTest, AFolderWithoutCandidatesReadsNothing) {
    // Candidates are image files lying directly in the images folder. Here one image is in a
    // subfolder, one is outside and one is a link, and notes.txt is no image, so there is none.
    files.write("Notes/Trip.md", "x");
    files.write("Notes/Trip.assets/sub/a.png", "png");
    files.write("Notes/Trip.assets/notes.txt", "words");
    files.write("Notes/elsewhere.png", "png");
    files.symlink("../elsewhere.png", "Notes/Trip.assets/link.png");
    int reads = 0;
    const auto scan = scanTrip({}, {.onRead = [&](const fs::path&) { ++reads; }});
    EXPECT_FALSE(scan.failure);
    EXPECT_TRUE(scan.unused.empty());
    // With no candidate there is nothing to look up, so the scan ends before it opens a file,
    // however large the tree is.
    EXPECT_EQ(reads, 0);

    files.write("Notes/Trip.assets/b.png", "png");
    EXPECT_EQ(names(scanTrip({}, {.onRead = [&](const fs::path&) { ++reads; }}).unused), std::vector<std::string>{"b.png"});
    // `reads` was still 0, so this counts the second scan alone: Trip.md, sub/a.png, notes.txt,
    // elsewhere.png, link.png and b.png.
    EXPECT_EQ(reads, 6) << "every file below the folder, the linked image once more through its link";
}

TEST_F(ImageCleanupTest, TheWalkStopsAtItsEntryLimit) {
    // Trip.assets, x.png and many/ are three entries; the files in many/ make up the rest.
    files.write("Notes/Trip.assets/x.png");
    const ImageCleanup::Limits limits;
    // With the three entries above this makes exactly `limits.entries`, which must still pass: the
    // limit is the highest number allowed.
    for (std::size_t i = 0; i < limits.entries - 3; ++i) files.write("Notes/many/" + std::to_string(i));
    const auto complete = scanTrip();
    ASSERT_FALSE(complete.failure) << complete.failure->description;
    EXPECT_EQ(names(complete.unused), std::vector<std::string>{"x.png"});

    // Hidden files count as well, so this one takes the tree to one entry over the limit.
    files.write("Notes/.one-more");
    const auto over = scanTrip();
    ASSERT_TRUE(over.failure);
    EXPECT_EQ(over.failure->kind, Kind::tooMany);
    // A scan that stops early hands out no partial list. An image not yet seen in use could
    // otherwise be offered for the Trash.
    EXPECT_TRUE(over.unused.empty());
}

TEST_F(ImageCleanupTest, TheReadBudgetCountsTextsButNotBinaryMedia) {
    files.write("Notes/Trip.md", "0123456789");                                          // 10 bytes
    // The explicit lengths keep the zero bytes in the string. Without them it would end at the
    // first one, and the file would no longer look binary.
    files.write("Notes/Trip.assets/x.png", std::string("\x89PNG\0\0 big image", 16));     // costs nothing
    files.write("Notes/archive.zip", std::string("PK\0\0 a large archive", 20));           // costs nothing
    // The extension alone does not exempt a file. This .png holds plain text, so it is read and
    // charged like any other text.
    files.write("Notes/plain.png", "png");                                                // text: 3 bytes
    ImageCleanup::Options options;
    // Exactly the 10 bytes of Trip.md plus the 3 of plain.png, so a budget that is used up
    // completely still passes.
    options.limits.budget = 13;
    std::vector<std::string> read;
    options.onRead = [&](const fs::path& file) { read.push_back(file.filename().string()); };
    const auto within = scanTrip({}, options);
    ASSERT_FALSE(within.failure) << within.failure->description;
    EXPECT_EQ(names(within.unused), std::vector<std::string>{"x.png"});
    // Sorted because the test does not depend on the order of the walk. Capitals come before small
    // letters in byte order, so Trip.md is first.
    std::ranges::sort(read);
    EXPECT_EQ(read, (std::vector<std::string>{"Trip.md", "plain.png"}));

    // One byte short of the 13 needed. Running out of budget is reported with the same kind as too
    // many entries.
    options.limits.budget = 12;
    const auto over = scanTrip({}, options);
    ASSERT_TRUE(over.failure);
    EXPECT_EQ(over.failure->kind, Kind::tooMany);

    // Binary data of any other type is read and costs its size.
    options.limits.budget = 13;
    // A single zero byte, which again needs its explicit length. It raises the cost to 14 against
    // a budget of 13, so this one file makes the scan fail.
    files.write("Notes/data.dat", std::string("\0", 1));
    const auto data = scanTrip({}, options);
    ASSERT_TRUE(data.failure);
    EXPECT_EQ(data.failure->kind, Kind::tooMany);
}

TEST_F(ImageCleanupTest, AnItemThatCannotBeReadEndsTheScanNamingIt) {
    files.write("Notes/Trip.assets/x.png", "png");
    // The link points at itself and can never be resolved. Unlike a link with a missing target, it
    // ends the scan, and the failure names the link.
    const auto loop = files.symlink("loop", "Notes/loop");
    const auto scan = scanTrip();
    ASSERT_TRUE(scan.failure);
    EXPECT_EQ(scan.failure->kind, Kind::unreadable);
    EXPECT_EQ(scan.failure->path, loop);
    EXPECT_TRUE(scan.unused.empty());
    // Removed so that the next scan cannot stop here and has to get as far as the note.
    fs::remove(loop);

    // Root reads every file: the scan of the unreadable note runs as an ordinary user.
    const auto note = files.write("Notes/notes.md", "x");
    ::chmod(note.c_str(), 0);
    // The ordinary user must be able to enter the temporary folder. Otherwise the scan would fail
    // there and not at notes.md.
    ASSERT_EQ(::chmod(files.path().c_str(), 0755), 0);
    // The result comes back as a number that tells which check failed: 1 for no failure at all, 2
    // for the wrong kind, 3 for the wrong text, and 0 when all is as expected.
    const int status = asUnprivileged([&] {
        const auto unreadable = scanTrip();
        if (!unreadable.failure) return 1;
        if (unreadable.failure->kind != Kind::unreadable) return 2;
        if (ImageCleanup::describe(*unreadable.failure).second != "“notes.md” couldn’t be read and may contain image links.")
            return 3;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(ImageCleanupTest, AnEditedDocumentIsSavedBeforeItsFolderIsRead) {
    const auto file = files.write("Notes/Trip.md", "");
    files.write("Notes/Trip.assets/a.png", "png");
    files.write("Notes/Trip.assets/b.png", "png");
    // This note lies outside Notes, so the walk never meets its file. Its text can count only when
    // the note is among the open documents.
    const auto other = h.open(files.write("Elsewhere/Other.md", ""));
    const auto document = h.open(file);
    // The edit changes the document in memory while the file on disk is still empty. The later
    // check of the file's text therefore shows that the scan saved it.
    ASSERT_FALSE(document->applyChanges(delta(0, 1, 0, 0, "![](Trip.assets/a.png)")).resync);
    ASSERT_FALSE(other->applyChanges(delta(0, 1, 0, 0, "![](../Notes/Trip.assets/b.png)")).resync);
    ASSERT_TRUE(document->isDocumentEdited());

    std::optional<ImageCleanup::Scan> result;
    // The open documents are asked for through a callback, and the result arrives through another
    // one from the main loop. This first call leaves out `other`, so its reference to b.png is
    // unknown to the scan.
    ImageCleanup::unused(files / "Notes/Trip.assets", *document, [&] { return std::vector{document}; }, h.queue,
                         [&](ImageCleanup::Scan scan) { result = std::move(scan); });
    EXPECT_FALSE(result) << "never inside the call";
    // One deadline serves both waits, so the two scans together have 60 seconds.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!result && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(h.mainContext(), TRUE);
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->failure) << result->failure->description;
    EXPECT_EQ(names(result->unused), std::vector<std::string>{"b.png"}) << "the other note is not open";
    EXPECT_EQ(fileText(file), "![](Trip.assets/a.png)");

    // Without the reset the second wait would end at once with the result of the first scan.
    result.reset();
    ImageCleanup::unused(files / "Notes/Trip.assets", *document, [&] { return std::vector{document, other}; }, h.queue,
                         [&](ImageCleanup::Scan scan) { result = std::move(scan); });
    while (!result && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(h.mainContext(), TRUE);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->unused.empty()) << "the unsaved text of the other note names b.png";
}

TEST_F(ImageCleanupTest, TheRecheckAndTheMovesKeepTheirOrder) {
    // These paths need not exist: the re-check compares names with texts, and the moves are left
    // to the function passed in.
    const std::vector<fs::path> images = {"/n/Trip.assets/a.png", "/n/Trip.assets/b.png", "/n/Trip.assets/c.png"};
    // With no texts there is nothing to name an image, so the whole list comes back in its order.
    EXPECT_EQ(ImageCleanup::stillUnused(images, {}), images);
    EXPECT_EQ(names(ImageCleanup::stillUnused(images, {"x", "![](Trip.assets/b.png)"})),
              (std::vector<std::string>{"a.png", "c.png"}));

    std::vector<std::string> tried;
    // The mover returns nullopt for success. Here a.png and c.png fail while b.png succeeds, which
    // shows that a failure does not stop the files after it.
    const auto failures = ImageCleanup::trash(images, [&](const fs::path& file) -> std::optional<std::string> {
        tried.push_back(file.filename().string());
        if (file.filename() == "b.png") return std::nullopt;
        return "no room for " + file.filename().string();
    });
    EXPECT_EQ(tried, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    ASSERT_EQ(failures.size(), 2u);
    // Failures keep the order of the files and pair each path with its own reason, so the first
    // entry belongs to the first file that failed.
    EXPECT_EQ(failures[0].file, images[0]);
    EXPECT_EQ(failures[0].description, "no room for a.png");
    EXPECT_EQ(failures[1].file, images[2]);
    // This mover would fail for any file, so an empty result means that it was not called for an
    // empty list.
    EXPECT_TRUE(ImageCleanup::trash({}, [](const fs::path&) { return std::optional<std::string>("x"); }).empty());
}

}  // namespace
}  // namespace tovra::test
