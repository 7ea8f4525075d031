// AssetsTest.cpp - the folder rules, references, names and character references as tables, and
// every written reference read back by md4c to the file it names.
#include <glib.h>
#include <gtest/gtest.h>
#include <md4c.h>

#include <string>

#include "assets/Assets.hpp"
#include "assets/FileIdentity.hpp"
#include "assets/ImageTypes.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "testing/SettingsHarness.hpp"
#include "testing/TempDir.hpp"

namespace fs = std::filesystem;
using namespace tovra;
using nlohmann::json;

namespace {

// These paths needn't exist: the folder and reference rules work on the text of a path, so the
// tables don't touch the disk.
const fs::path kNotes = "/Users/a/Notes";
const fs::path kTrip = kNotes / "Trip.md";
// The length of the document head that is searched for front matter, in characters. The texts
// below are built around it, so it has to agree with the limit in the code under test.
constexpr std::size_t kHeadChars = 65536;

class AssetsTest : public ::testing::Test {
protected:
    // Declared before the reference below, which is bound to a member of it.
    test::SettingsHarness harness;
    Defaults& defaults = harness.defaults;
};

// The destination of the one image in `markdown`, as md4c reads it (entities and escapes
// resolved, percent-escapes left as written).
std::string imageSource(const std::string& markdown) {
    // md4c takes plain function pointers, so the lambdas can't capture anything. The string
    // travels through the user pointer given to md_parse and is cast back in the callback.
    std::string source;
    MD_PARSER parser{};
    parser.enter_span = [](MD_SPANTYPE type, void* detail, void* user) {
        if (type != MD_SPAN_IMG) return 0;
        const auto& src = static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src;
        auto& out = *static_cast<std::string*>(user);
        // md4c splits the destination into consecutive pieces. The offset after the last piece
        // equals the size, which ends the loop and keeps the read of i + 1 within the array.
        for (int i = 0; src.substr_offsets[i] < src.size; ++i) {
            out.append(src.text + src.substr_offsets[i], src.substr_offsets[i + 1] - src.substr_offsets[i]);
        }
        return 0;
    };
    // md4c calls these without checking for null, so they must be set even though they do nothing.
    // Returning 0 lets parsing go on; another value would stop it.
    parser.enter_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
    parser.leave_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
    parser.leave_span = [](MD_SPANTYPE, void*, void*) { return 0; };
    parser.text = [](MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; };
    md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &source);
    return source;
}

// The file a document at `document` reaches through `![](ref)`.
fs::path fileReached(const std::string& ref, const fs::path& document) {
    const std::string src = imageSource("![](" + ref + ")");
    // An address is absolute and is turned into a path by GLib, which also undoes the
    // percent-escapes. If it can't be converted, the empty path matches none of the expected
    // files.
    if (src.starts_with("file://")) {
        gchar* name = g_filename_from_uri(src.c_str(), nullptr, nullptr);
        fs::path out = name ? name : "";
        g_free(name);
        return out;
    }
    gchar* unescaped = g_uri_unescape_string(src.c_str(), nullptr);
    // Joins the reference to the document's folder and resolves "..": from /Users/a/Notes,
    // "../img/x.png" becomes /Users/a/img/x.png. A broken escape gives null from GLib and leaves
    // just the folder, so the comparison fails instead of crashing.
    fs::path out = (document.parent_path() / (unescaped ? unescaped : "")).lexically_normal();
    g_free(unescaped);
    return out;
}

TEST_F(AssetsTest, FolderFollowsTheSettingAndTheFrontMatter) {
    const fs::path home = g_get_home_dir();
    // The settings are JSON values and not strings, so that a row can also set null.
    struct Case {
        json folder;
        json custom;
        fs::path want;
    };
    // The placeholder is replaced wherever it occurs and the path is then normalized, so
    // "/abs/./x/../${filename}-${filename}" becomes /abs/Trip-Trip. A custom path that is empty or
    // null falls back to Trip.assets, and so does a setting in another spelling, such as "Custom".
    const Case cases[] = {
        {nullptr, nullptr, kNotes / "Trip.assets"},
        {"shared", nullptr, kNotes / "assets"},
        {"document", nullptr, kNotes},
        {"custom", "images/${filename}", kNotes / "images/Trip"},
        {"custom", "~/Pictures/${filename}", home / "Pictures/Trip"},
        {"custom", "../img", "/Users/a/img"},
        {"custom", "/abs/./x/../${filename}-${filename}", "/abs/Trip-Trip"},
        {"custom", "", kNotes / "Trip.assets"},
        {"custom", nullptr, kNotes / "Trip.assets"},
        {"Custom", "../img", kNotes / "Trip.assets"},
        {"perfile", nullptr, kNotes / "Trip.assets"},
        {"perFile", nullptr, kNotes / "Trip.assets"},
    };
    for (const auto& c : cases) {
        defaults.set("assetsFolder", c.folder);
        defaults.set("assetsCustomPath", c.custom);
        EXPECT_EQ(Assets::folderOf(defaults, kTrip), c.want) << c.folder << " " << c.custom;
        // Text without front matter must give the same folder as the settings alone.
        EXPECT_EQ(Assets::folderFor(defaults, "no front matter\n", kTrip), c.want);
    }
    EXPECT_EQ(Assets::folderOf(defaults, kNotes / "README"), kNotes / "README.assets");
    // Only the last extension is taken off: Trip.notes.md gives Trip.notes.assets, not
    // Trip.assets.
    EXPECT_EQ(Assets::folderOf(defaults, kNotes / "Trip.notes.md"), kNotes / "Trip.notes.assets");
    defaults.set("assetsFolder", "custom");
    defaults.set("assetsCustomPath", "${filename}");
    EXPECT_EQ(Assets::folderOf(defaults, kNotes / "Trip.notes.md"), kNotes / "Trip.notes");

    // The front matter wins over every setting, but only within the head that is read.
    defaults.set("assetsFolder", "shared");
    // Left without its closing line, which each use adds for itself.
    const std::string front = "---\ntypora-copy-images-to: ./pics\n";
    EXPECT_EQ(Assets::folderFor(defaults, front + "---\n# Trip\n", kTrip), kNotes / "pics");
    // The path counts from the document's folder, not from the folder in the settings.
    EXPECT_EQ(Assets::folderFor(defaults, "---\ntypora-copy-images-to: ../assets\n---\n", kTrip), "/Users/a/assets");
    // An empty value counts as no value, so the "shared" setting applies again.
    EXPECT_EQ(Assets::folderFor(defaults, "---\ntypora-copy-images-to: \n---\n", kTrip), kNotes / "assets");
}

TEST_F(AssetsTest, FrontMatterIsReadFromTheDocumentsHeadOnly) {
    defaults.set("assetsFolder", "shared");
    const std::string front = "---\ntypora-copy-images-to: ./pics\n";
    // A filler of multi-byte characters: the head counts characters, not bytes.
    auto withFiller = [&](std::size_t characters) {
        // All of this is ASCII, so the size in bytes is also the number of characters, which the
        // loop below starts from.
        std::string text = front + "note: ";
        // Adds one character but two bytes per turn. The text ends up with exactly `characters`
        // characters, and the closing "\n---\n" adds five more.
        for (std::size_t count = text.size(); count < characters; ++count) text += "\xC3\xA9";
        return text + "\n---\n";
    };
    // The closing "---" line ends exactly at character 65,536, or crosses it.
    const std::string inside = withFiller(kHeadChars - 5);
    // 65,534 characters and the closing five make 65,539. The head ends after "\n-", so the
    // closing line isn't complete within it.
    const std::string across = withFiller(kHeadChars - 2);
    // 65,531 + 5 is exactly 65,536, so the closing line just fits. In bytes this text is about
    // twice as long, and a limit counted in bytes would miss it.
    EXPECT_EQ(Assets::folderFor(defaults, *TovraCore::RopeMirror::create(inside, 1), kTrip), kNotes / "pics");
    // Front matter that isn't closed within the head counts as none, and the "shared" setting
    // decides.
    EXPECT_EQ(Assets::folderFor(defaults, *TovraCore::RopeMirror::create(across, 1), kTrip), kNotes / "assets");
}

TEST_F(AssetsTest, ReferencesReadBackToTheSameFile) {
    // The space and the parentheses would end or unbalance a Markdown destination if they were
    // written unescaped.
    const fs::path shot = kNotes / "Trip.assets/my shot (1).png";
    struct Case {
        json relative;
        json dot;
        fs::path image;
        std::string want;
    };
    // The dot is put only before paths that go down: "../img/x.png" stays as it is. An image that
    // shares nothing but the root with the document gets a file address even where relative paths
    // are wanted. Only a real false turns relative paths off; 0 and "false" don't.
    const Case cases[] = {
        {nullptr, nullptr, shot, "Trip.assets/my%20shot%20%281%29.png"},
        {nullptr, true, shot, "./Trip.assets/my%20shot%20%281%29.png"},
        {nullptr, true, "/Users/a/img/x.png", "../img/x.png"},
        {nullptr, nullptr, "/Volumes/Card/x.png", "file:///Volumes/Card/x.png"},
        {false, nullptr, shot, "file:///Users/a/Notes/Trip.assets/my%20shot%20%281%29.png"},
        {0, nullptr, shot, "Trip.assets/my%20shot%20%281%29.png"},  // only a Boolean false
        {"false", nullptr, shot, "Trip.assets/my%20shot%20%281%29.png"},
        {nullptr, nullptr, kNotes / "a#b?.png", "a%23b%3F.png"},
        {nullptr, nullptr, kNotes / "e\xCC\x81t\xC3\xA9 <1>&[2].png", "\xC3\xA9t\xC3\xA9%20%3C1%3E%26%5B2%5D.png"},
        {nullptr, nullptr, kNotes / "tab\there\x01\x7F.png", "tab%09here%01%7F.png"},
        {nullptr, nullptr, kNotes / "./sub/../x.png", "x.png"},
    };
    for (const auto& c : cases) {
        defaults.set("imagePathsRelative", c.relative);
        defaults.set("imagePathsDot", c.dot);
        const std::string ref = Assets::reference(defaults, c.image, kTrip);
        EXPECT_EQ(ref, c.want) << c.image;
        // A decomposed name reads back composed: the name fileName gives the stored file.
        std::string composed = c.image.lexically_normal().string();
        // Replaces three bytes, an "e" and its combining accent, with the two bytes of the
        // composed letter. One replacement is enough because no name in the table has more than
        // one such pair.
        if (const auto at = composed.find("e\xCC\x81"); at != std::string::npos) composed.replace(at, 3, "\xC3\xA9");
        EXPECT_EQ(fileReached(ref, kTrip), composed) << ref;
    }
    // A document without a file refers by address whatever the settings.
    defaults.set("imagePathsRelative", true);
    EXPECT_EQ(Assets::reference(defaults, shot, std::nullopt),
              "file:///Users/a/Notes/Trip.assets/my%20shot%20%281%29.png");
    // The document passed here has no influence, because the reference is absolute.
    EXPECT_EQ(fileReached(Assets::reference(defaults, shot, std::nullopt), kTrip), shot);

    EXPECT_EQ(Assets::markdownPath("/A-z0-9._~!$'*+,;=@"), "/A-z0-9._~!$'*+,;=@");
    // The percent sign is escaped too, or a name that contains "%20" would read back with a space.
    EXPECT_EQ(Assets::markdownPath("%:\\`\"^{|}]\x1F"), "%25%3A%5C%60%22%5E%7B%7C%7D%5D%1F");
    EXPECT_EQ(Assets::markdownPath("\xD0\x96\xE6\x97\xA5"), "\xD0\x96\xE6\x97\xA5");
    // A name that is no UTF-8 keeps its bytes, escaped.
    EXPECT_EQ(Assets::markdownPath("a\xFF.png"), "a%FF.png");
    // Two steps up lead from /Users/a/Notes to /Users, the last folder both paths share.
    EXPECT_EQ(Assets::relativePath("/Users/a/Notes", "/Users/b/x.png"), "../../b/x.png");
    // A slash at the end of the folder doesn't count as one more level.
    EXPECT_EQ(Assets::relativePath("/Users/a/Notes/", "/Users/a/Notes/x.png"), "x.png");
}

TEST(AssetNames, FileNamesAreSafeImageNames) {
    struct Case {
        std::string name;
        std::string type;
        std::string want;
    };
    // Longer than a file name may be, so both rows that use it have to be cut.
    const std::string longBase(300, 'n');
    // An image extension already in the name wins over the type, as in c.gif with image/png. Any
    // other extension stays and gets an image one behind it, so x.sh becomes x.sh.png. Cuts fall
    // on the base: 250 + 5 bytes for ".jpeg" make 255. The name with a NUL passes its length, 7,
    // because the literal would otherwise end at that byte.
    const Case cases[] = {
        {"Screen Shot 10:30.png", "image/png", "Screen Shot 10-30.png"},
        {"", "image/jpeg", "image.jpeg"},
        {"", "IMAGE/JPEG; q=1", "image.jpeg"},
        {"photo", "", "photo.png"},
        {"..hidden", "", "hidden.png"},
        {".png", "image/png", "png.png"},
        {"a/b/c.gif", "image/png", "c.gif"},
        {"a/b/c.gif", "", "c.gif"},
        {"x.desktop", "image/png", "x.desktop.png"},
        {"x.sh", "text/x-shellscript", "x.sh.png"},
        {"photo", "application/pdf", "photo.png"},
        {"photo", "image/webp", "photo.webp"},
        {"scan.TIFF", "", "scan.TIFF"},
        {std::string("a\0b.png", 7), "", "a-b.png"},
        {"line\nbreak\x7F.png", "", "line-break-.png"},
        {"e\xCC\x81t\xC3\xA9.png", "", "\xC3\xA9t\xC3\xA9.png"},  // composed, as references are
        {"..", "", "image.png"},
        {"x/..", "", "image.png"},
        {".", "image/gif", "image.gif"},
        {longBase + ".jpeg", "", std::string(250, 'n') + ".jpeg"},
        {longBase, "image/webp", std::string(250, 'n') + ".webp"},
    };
    for (const auto& c : cases) EXPECT_EQ(Assets::fileName(c.name, c.type), c.want) << c.name;
    // A cut never splits a character.
    const std::string wide = Assets::fileName(std::string(200, 'n') + std::string(40, 'x').replace(0, 40, 20, 'y') +
                                                  "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                                                  "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                                              "");
    // The name has 200 + 20 ASCII letters, sixteen two-byte letters and ".png", 256 bytes in all.
    // Dropping just one byte would split the last letter, so the whole letter has to go, which
    // leaves 254.
    EXPECT_LE(wide.size(), 255u);
    EXPECT_TRUE(g_utf8_validate(wide.data(), static_cast<gssize>(wide.size()), nullptr));
    EXPECT_TRUE(wide.ends_with(".png"));
}

TEST(AssetNames, EntitiesDecodeWithinTheirWindow) {
    // The position is that of the "&", and the second part of the result is where reading goes on:
    // 2 plus the five bytes of "&amp;" is 7.
    const auto amp = Assets::entity("x &amp;rest", 2);
    ASSERT_TRUE(amp);
    EXPECT_EQ(amp->first, "&");
    EXPECT_EQ(amp->second, 7u);  // the "r"
    // The semicolon is required, though browsers accept this name without it.
    EXPECT_FALSE(Assets::entity("&amp rest", 0));
    EXPECT_FALSE(Assets::entity("&unknownname;", 0));
    const auto numeric = Assets::entity("&#x1F600;", 0);
    ASSERT_TRUE(numeric);
    EXPECT_EQ(numeric->first, "\xF0\x9F\x98\x80");
    // The longest named reference fits the 34-character window; the position is in bytes.
    const auto longest = Assets::entity("\xC3\xA9&CounterClockwiseContourIntegral;.", 2);
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->first, "\xE2\x88\xB3");
    // The "&" stands at byte 2, after a two-byte letter, and the reference takes 33 bytes, so the
    // text goes on at 35. Counted in characters it would be 34.
    EXPECT_EQ(longest->second, 35u);
}

TEST(AssetNames, TypeTablePrefersOurExtensions) {
    EXPECT_EQ(ImageTypes::preferredExtension("image/jpeg"), "jpeg");
    EXPECT_EQ(ImageTypes::preferredExtension("image/tiff"), "tiff");
    EXPECT_EQ(ImageTypes::preferredExtension("image/unknown"), std::nullopt);
    // The lookup ignores case. Its result is used without a check, so an extension missing from
    // the table would be an invalid access and not a plain failure.
    EXPECT_EQ(ImageTypes::byExtension("JPG")->category, ImageTypes::Category::image);
    EXPECT_EQ(ImageTypes::byExtension("tif")->category, ImageTypes::Category::tiff);
    EXPECT_EQ(ImageTypes::byExtension("mov")->category, ImageTypes::Category::audiovisual);
    EXPECT_EQ(ImageTypes::byExtension("zip")->category, ImageTypes::Category::archive);
    EXPECT_EQ(ImageTypes::byExtension("pdf")->category, ImageTypes::Category::pdf);
    EXPECT_EQ(ImageTypes::byExtension("woff2")->category, ImageTypes::Category::font);
    EXPECT_EQ(ImageTypes::byExtension("desktop")->category, ImageTypes::Category::executable);
    EXPECT_FALSE(ImageTypes::isImageExtension("pdf"));
    // TIFF has a category of its own but still counts as an image, so testing for Category::image
    // alone would leave it out.
    EXPECT_TRUE(ImageTypes::isImageExtension("tif"));
}

// A file keeps its identity through a rename; another file under its old name, one that took
// the place (and perhaps the inode) of a deleted one, or a link to it, has another.
TEST(FileIdentity, FollowsTheFileNotTheName) {
    test::TempDir dir;
    const auto a = dir.write("a.png", "A");
    const auto before = FileIdentity::of(a);
    ASSERT_TRUE(before);
    fs::rename(a, dir / "b.png");
    EXPECT_EQ(FileIdentity::of(dir / "b.png"), before);
    EXPECT_FALSE(FileIdentity::of(a));
    // The renamed original still exists as b.png, so this file can't have the same inode, although
    // its name and contents are the same.
    dir.write("a.png", "A");
    EXPECT_NE(FileIdentity::of(a), before);
    fs::remove(dir / "b.png");
    // The original is gone by now and the file system may hand out its inode again, so the inode
    // alone couldn't tell the two apart.
    dir.write("b.png", "AB");
    EXPECT_NE(FileIdentity::of(dir / "b.png"), before) << "a new file in a deleted one's place";
    fs::create_symlink(dir / "b.png", dir / "link.png");
    // The link is identified as itself and isn't followed.
    EXPECT_NE(FileIdentity::of(dir / "link.png"), FileIdentity::of(dir / "b.png"));
    EXPECT_FALSE(FileIdentity::of(""));
    // The first number is the largest unsigned 64-bit value and the last is negative, so each
    // field has to be printed with its own sign and full width.
    EXPECT_EQ((FileIdentity{18446744073709551615u, 42, 7, -5}).text(), "18446744073709551615:42:7:-5");
}

}  // namespace
