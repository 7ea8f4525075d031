// Inlining a page's local pictures, on real files in a temporary home folder.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "InlineImages.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra::preview;
using tovra::test::EnvGuard;
using tovra::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Checks how a note's root folder is read from its front matter and how local pictures in a page
// become data URLs. The helpers build both sides of each comparison: img writes the tag around a
// source, dataUrl gives the expected replacement, and sparse makes files of an exact size. Pages
// are compared as whole strings, so a picture that must be left alone shows as an unchanged page.
// HOME points to a temporary folder during each test, which keeps the results independent of the
// user's own files.
std::string dataUrl(const std::string& type, const std::string& bytes) {
    gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string url = "data:" + type + ";base64," + base64;
    g_free(base64);
    return url;
}

std::string img(const std::string& src) { return "<p><img src=\"" + src + "\" alt=\"x\"></p>"; }

// ftruncate extends the file without writing data, so large files cost almost no disk space and
// read back as zero bytes. A failed ASSERT returns from this helper only, not from the calling
// test.
void sparse(const fs::path& file, std::size_t size) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

}  // namespace

TEST(PreviewRoot, FrontMatterNamesTheRootFolder) {
    TempDir home;
    EnvGuard guard("HOME", home.path().string());
    // This folder need not exist: the expected roots are compared as path text.
    const fs::path folder = "/notes";
    const struct {
        const char* name;
        const char* text;
        // No value means that the note names no root, which differs from naming one that is
        // missing.
        std::optional<fs::path> root;
    } cases[] = {
        {"relative, quoted", "---\ntitle: x\ntypora-root-url: \"./site\"\n---\nbody", "/notes/site"},
        {"single quotes and blanks", "---\ntypora-root-url: \t'assets' \n---\n", "/notes/assets"},
        {"absolute", "---\ntypora-root-url: /srv/www\n---\n", "/srv/www"},
        {"home", "---\ntypora-root-url: ~/pictures\n---\n", home / "pictures"},
        {"file URL", "---\ntypora-root-url: file:///srv/my%20site\n---\n", "/srv/my site"},
        {"empty value ends the search", "---\ntypora-root-url: \"\"\ntypora-root-url: /srv\n---\n", std::nullopt},
        {"the first line counts", "---\ntypora-root-url: /a\ntypora-root-url: /b\n---\n", "/a"},
        {"not at the start of the line", "---\n  typora-root-url: /srv\n---\n", std::nullopt},
        {"no front matter", "typora-root-url: /srv\n", std::nullopt},
        {"no closing line", "---\ntypora-root-url: /srv\n", std::nullopt},
        {"after the front matter", "---\ntitle: x\n---\ntypora-root-url: /srv\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto root = rootFolder(c.text, folder);
        // Fatal on a mismatch, because the comparison below dereferences both values after testing
        // only one.
        ASSERT_EQ(root.has_value(), c.root.has_value());
        if (root) {
            // Normalising makes spellings such as /notes/./site and /notes/site equal without
            // looking at the disk.
            EXPECT_EQ(root->lexically_normal(), c.root->lexically_normal());
        }
    }
}

TEST(PreviewImages, InlinesLocalPicturesAndLeavesTheRest) {
    TempDir home;
    TempDir elsewhere;
    EnvGuard guard("HOME", home.path().string());
    const fs::path notes = home.mkdir("notes");
    const std::string png = "\x89PNG\r\n\x1a\nphoto";
    home.write("notes/photo one.png", png);
    // The bytes are not a real picture, yet image/png is expected, so the type has to follow from
    // the file's extension.
    home.write("notes/site/assets/a.png", "site picture");
    home.write("notes/R&D.jpg", "jpeg bytes");
    home.write("notes/doc.pdf", "%PDF-1.4");
    elsewhere.write("outside.png", "outside");
    home.symlink((elsewhere / "outside.png").string(), "notes/link.png");
    // Opening a FIFO for reading normally blocks until a writer appears, so an inliner that simply
    // opened this one would hang the test.
    ASSERT_EQ(::mkfifo((notes / "pipe.png").c_str(), 0600), 0);
    const fs::path absolute = home.write("abs/b.gif", "gif");
    // With this root, /assets/a.png means notes/site/assets/a.png. An absolute path is then looked
    // up only below the root: the existing b.gif is not found when a root is given.
    const std::optional<fs::path> site = notes / "site";

    const struct {
        const char* name;
        std::string src;
        std::optional<fs::path> root;
        std::string inlined;  // empty: the page stays as it was
    } cases[] = {
        {"escaped space", "photo%20one.png", std::nullopt, dataUrl("image/png", png)},
        {"root folder", "/assets/a.png", site, dataUrl("image/png", "site picture")},
        {"absolute without root", absolute.string(), std::nullopt, dataUrl("image/gif", "gif")},
        {"absolute path missing under the root", absolute.string(), site, ""},
        {"file URL", "file://" + (notes / "photo%20one.png").string(), std::nullopt, dataUrl("image/png", png)},
        {"escaped ampersand", "R&amp;D.jpg", std::nullopt, dataUrl("image/jpeg", "jpeg bytes")},
        {"unparsable upper-case file scheme", "FILE:photo.png", std::nullopt, ""},
        {"network", "https://example.com/a.png", std::nullopt, ""},
        {"data", "data:image/png;base64,AAAA", std::nullopt, ""},
        {"not a picture", "doc.pdf", std::nullopt, ""},
        {"missing", "nothing.png", std::nullopt, ""},
        {"outside the home folder", (elsewhere / "outside.png").string(), std::nullopt, dataUrl("image/png", "outside")},
        {"a link out of the home folder", "link.png", std::nullopt, dataUrl("image/png", "outside")},
        {"a FIFO", "pipe.png", std::nullopt, ""},
        {"bad escape read as written", "photo%zzone.png", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = img(c.src);
        // The source is decoded in two steps before the file is looked up: R&amp;D.jpg loses its
        // HTML entity to become R&D.jpg, and photo%20one.png loses its percent escape to become
        // "photo one.png".
        const std::string out = inlineImages(page, notes, c.root);
        EXPECT_EQ(out, c.inlined.empty() ? page : img(c.inlined));
    }

    // A note outside the home folder has its pictures too.
    EXPECT_EQ(inlineImages(img("outside.png"), elsewhere.path(), std::nullopt), img(dataUrl("image/png", "outside")));

    // Only `<img src="` in double quotes, as the page writes it, is a picture.
    for (const std::string& page : {std::string("<img alt=\"x\" src=\"photo%20one.png\">"),
                                   std::string("<img src='photo%20one.png'>"), std::string("no pictures")}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(inlineImages(page, notes, std::nullopt), page);
    }
}

// Three pictures of the largest allowed size and one of 1 MiB compete for the page's total. The
// expected output needs a budget that holds two large ones and the small one, but not three large
// ones.
TEST(PreviewImages, BudgetCountsEachPictureOnce) {
    TempDir home;
    EnvGuard guard("HOME", home.path().string());
    const fs::path notes = home.mkdir("notes");
    for (const char* name : {"one.png", "two.png", "three.png"}) sparse(notes / name, kMostOneImageBytes);
    sparse(notes / "small.png", 1024 * 1024);
    // One byte over the limit for a single picture, so it is left as a link, and coming first it
    // must not use up any of the budget.
    sparse(notes / "huge.png", kMostOneImageBytes + 1);

    // The second one.png must be inlined again at no charge; if it counted twice, it would take
    // the room that three.png is refused. The small picture comes last to show that one refusal
    // does not end the pass.
    const std::string page = img("huge.png") + img("one.png") + img("two.png") + img("one.png") + img("three.png") +
                             img("small.png");
    const std::string out = inlineImages(page, notes, std::nullopt);
    // The large files hold the same zero bytes, so one string serves as the expected URL for both
    // one.png and two.png.
    const std::string big = dataUrl("image/png", std::string(kMostOneImageBytes, '\0'));
    EXPECT_EQ(out, img("huge.png") + img(big) + img(big) + img(big) + img("three.png") +
                       img(dataUrl("image/png", std::string(1024 * 1024, '\0'))));
}
