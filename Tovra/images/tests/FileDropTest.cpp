// FileDropTest.cpp - drops and the image form without a display: the Markdown they write (read
// back with md4c), the plan of a drop over real files, and drops and form actions carried out
// on a page the test answers, with copies written by the real image store.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <md4c.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "assets/AssetStore.hpp"
#include "document/MarkdownDocument.hpp"
#include "images/DropText.hpp"
#include "images/FileDrop.hpp"
#include "images/ImageInsert.hpp"
#include "images/tests/FakeImagePage.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/PngPicture.hpp"
#include "testing/TempDir.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace tovra::test {
namespace {

/// The one link or image of `markdown` as md4c reads it: its destination and its text.
struct Parsed {
    std::string destination, text;
    // Checked to be 1 by the link test, since the destinations of several spans would run together
    // in one string.
    int spans = 0;
};

// md4c takes plain C callbacks, so the lambdas capture nothing and reach the result through the
// user pointer. md_parse returns only when it is done, so pointing at a local is enough. The
// parser's flags stay zero, which leaves md4c's extensions off.
Parsed parse(const std::string& markdown) {
    Parsed parsed;
    MD_PARSER parser{};
    parser.enter_span = [](MD_SPANTYPE type, void* detail, void* user) {
        auto& out = *static_cast<Parsed*>(user);
        // Emphasis, code and other spans give null and are passed over, though their text still
        // reaches the text callback.
        const MD_ATTRIBUTE* target = type == MD_SPAN_A ? &static_cast<MD_SPAN_A_DETAIL*>(detail)->href
                                     : type == MD_SPAN_IMG ? &static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src
                                                           : nullptr;
        if (!target) return 0;
        ++out.spans;
        // md4c hands an attribute over in pieces. The offsets end with one equal to the size,
        // which stops the loop and makes reading entry i + 1 valid for the last piece.
        for (int i = 0; target->substr_offsets[i] < target->size; ++i)
            out.destination.append(target->text + target->substr_offsets[i], target->substr_offsets[i + 1] - target->substr_offsets[i]);
        return 0;
    };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user) {
        auto& out = *static_cast<Parsed*>(user);
        // A line break inside the text counts as one blank, the way a reader sees it.
        if (type == MD_TEXT_SOFTBR) out.text += ' ';
        else out.text.append(text, size);
        return 0;
    };
    // md4c calls these without testing for null, so they have to be set even though the test has
    // no use for blocks. A result other than 0 would stop the parse.
    parser.enter_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
    parser.leave_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
    parser.leave_span = [](MD_SPANTYPE, void*, void*) { return 0; };
    md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &parsed);
    return parsed;
}

// Each case is checked twice: the exact Markdown, and what md4c makes of it. The second check
// shows that the escapes vanish again and that address and text survive.
TEST(DropTextTest, WebLinksAndAltTextReadBackAsWritten) {
    struct Case {
        std::string address;
        std::optional<std::string> title;
        std::string markdown;
        std::string text;  // as md4c reads it
    };
    // Without a title, or with one equal to the address, the link is written as an autolink.
    // Balanced parentheses may stand bare in a destination, but "a)b(" would end it early and so
    // goes in angle brackets. Runs of blanks, tabs and line breaks in a title shrink to one blank,
    // and those at the ends go.
    const Case cases[] = {
        {"x-demo:a_b", std::nullopt, "<x-demo:a_b>", "x-demo:a_b"},
        {"x-demo:a_b", "a_b [new]", "[a\\_b \\[new\\]](x-demo:a_b)", "a_b [new]"},
        {"x-demo:a_b", "x-demo:a_b", "<x-demo:a_b>", "x-demo:a_b"},
        // An entity start is never an autolink, and stays an ampersand in both halves.
        {"https://e.com/?a&amp;b", std::nullopt, "[https://e.com/?a\\&amp;b](https://e.com/?a\\&amp;b)", "https://e.com/?a&amp;b"},
        {"https://e.com/a)b(", "t", "[t](<https://e.com/a)b(>)", "t"},
        {"https://e.com/(a)", "t", "[t](https://e.com/(a))", "t"},
        {"https://e.com/", "a==b *c* `d` ~e~ $f$ ^g^ |h| <i", "[a\\=\\=b \\*c\\* \\`d\\` \\~e\\~ \\$f\\$ \\^g\\^ \\|h\\| \\<i](https://e.com/)",
         "a==b *c* `d` ~e~ $f$ ^g^ |h| <i"},
        {"https://e.com/", "  a \t\n  b ", "[a b](https://e.com/)", "a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + " " + c.title.value_or("(none)"));
        // The absent title is passed on as nullopt, which is a case of its own and not an empty
        // title.
        const auto markdown = DropText::link(c.address, c.title ? std::optional<std::string_view>(*c.title) : std::nullopt);
        EXPECT_EQ(markdown, c.markdown);
        const auto parsed = parse(markdown);
        EXPECT_EQ(parsed.spans, 1);
        EXPECT_EQ(parsed.destination, c.address);
        EXPECT_EQ(parsed.text, c.text);
    }
    // The backslash itself is doubled, otherwise it would escape whatever follows it. The line
    // break becomes a blank.
    EXPECT_EQ(DropText::altText("a\\b\n[c]"), "a\\\\b \\[c\\]");
    // "\r\n" counts as one break and gives one blank, and a lone "\r" is a break as well.
    EXPECT_EQ(DropText::altText("one\r\ntwo\rthree"), "one two three");
    const auto image = parse("![" + DropText::altText("a\\b\n[c]") + "](x.png)");
    EXPECT_EQ(image.text, "a\\b [c]");
}

TEST(DropTextTest, ImageFormReferencesSizesAndPrefill) {
    // A new address is encoded; an unchanged replaced one goes in angle brackets as it is.
    EXPECT_EQ(DropText::imageMarkdown("my pic(1)<x>.png", "two\nlines [b]"), "![two lines \\[b\\]](my%20pic%281%29%3Cx%3E.png)");
    EXPECT_EQ(DropText::keptImageMarkdown("my pic.png", "d"), "![d](<my pic.png>)");
    // A kept address is not encoded again; doing so would turn "%20" into "%2520" and name another
    // file.
    EXPECT_EQ(DropText::keptImageMarkdown("a%20b.png", "d"), "![d](a%20b.png)");
    // The two forms read back differently: the kept address has its blank, while the new one has
    // "%20", as md4c does not decode percent signs.
    EXPECT_EQ(parse(DropText::keptImageMarkdown("my pic.png", "d")).destination, "my pic.png");
    EXPECT_EQ(parse(DropText::imageMarkdown("a b.png", "d")).destination, "a%20b.png");

    // Whole numbers are brought into the range 10 to 300, so 5 and -7 give 10 and 500 gives 300.
    // Blanks around the number and a plus sign are allowed. A number too large to hold gives
    // nothing and is not cut to 300, just like a fraction, a percent sign or a lone plus.
    const std::pair<std::string, std::optional<int>> sizes[] = {
        {"5", 10}, {"500", 300}, {"50", 50}, {" +100\t", 100}, {"-7", 10}, {"", std::nullopt}, {"50%", std::nullopt},
        {"1.5", std::nullopt}, {"99999999999999999999", std::nullopt}, {"+", std::nullopt},
    };
    for (const auto& [text, percent] : sizes) EXPECT_EQ(DropText::percent(text), percent) << text;

    TempDir home;
    home.write("pics/a.png", pngPicture(2, 2));
    const auto file = "file://" + (home / "pics/a.png").string();
    // A local path is offered only when it names an existing image, and comes back as it was
    // written apart from the blanks around it. Two lines are refused even if each would do. A web
    // address is judged by the extension of its path, so neither the capitals of "cat.JPG" nor the
    // query after it matter.
    const std::pair<std::string, std::string> prefills[] = {
        {"~/pics/a.png", "~/pics/a.png"},
        {"  ~/pics/a.png\n", "~/pics/a.png"},
        {"~/pics/missing.png", ""},
        {"~/pics/a.png\n~/pics/a.png", ""},
        {"~/notes.txt", ""},
        {file, file},
        {"file://" + (home / "pics/b.png").string(), ""},
        {"https://example.com/cat.JPG?x=1", "https://example.com/cat.JPG?x=1"},
        {"https://example.com/page.html", ""},
    };
    for (const auto& [clipboard, prefill] : prefills) EXPECT_EQ(DropText::prefill(clipboard, home.path()), prefill) << clipboard;
}

/// A TIFF of the PNG `png`, written by gdk-pixbuf.
std::string tiffOf(const std::string& png) {
    // The loader owns the decoded picture, so it is released only after the picture has been
    // saved. It has to be closed first, which also completes the decoding.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(gdk_pixbuf_loader_get_pixbuf(loader), &buffer, &size, "tiff", nullptr, nullptr);
    // When saving fails the buffer stays null and the size 0, which gives an empty string for the
    // assertions to trip over.
    std::string out(buffer ? buffer : "", size);
    g_free(buffer);
    g_object_unref(loader);
    return out;
}

// Bytes that do not decode give 0 by 0, so a wrong result fails the comparison and does not crash
// the test.
std::pair<int, int> sizeOf(const std::string& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader);
    std::pair<int, int> out = picture ? std::pair{gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture)} : std::pair{0, 0};
    g_object_unref(loader);
    return out;
}

TEST(FileDropPlanTest, EachKindOfFileFindsItsPlace) {
    TempDir dir;
    // The brackets in "b [x].pdf" have to be escaped in the link's text but not in its
    // destination, and "c.JPEG" checks that capitals in an extension do not matter.
    const auto png = dir.write("a.png"), pdf = dir.write("b [x].pdf"), jpeg = dir.write("c.JPEG"), note = dir.write("Note.md");
    const auto folder = dir.path() / "Folder";
    fs::create_directories(folder);
    // Uses just the file name, so the expected texts do not depend on where the temporary folder
    // lies.
    const auto reference = [](const fs::path& file) { return "ref/" + file.filename().string(); };
    struct Case {
        const char* name;
        FileDrop::Material material;
        FileDrop::Settings settings;
        // Nullopt holds the place of an image that is still to be copied, which keeps the drag
        // order while its reference is not known yet.
        std::vector<std::optional<std::string>> items;
        std::vector<std::string> copies;
        std::vector<fs::path> open, roots;
    };
    // The alt text "x]" needs escaping and should turn up only in image links, as "![x\]]"; other
    // files are named by their own file names.
    const auto files = [](std::vector<fs::path> list, bool link = false) {
        FileDrop::Material material;
        material.files = std::move(list);
        material.link = link;
        material.alt = "x]";
        return material;
    };
    // `on` and `off` differ only in whether images are copied, and `linkNotes` differs from `on`
    // only in what happens to notes.
    const FileDrop::Settings on{true, DropMarkdown::open, {"md"}};
    const FileDrop::Settings off{false, DropMarkdown::open, {"md"}};
    const FileDrop::Settings linkNotes{true, DropMarkdown::link, {"md"}};
    // The `link` flag of the material outranks the settings: with `on`, the sidebar's drag neither
    // copies the picture, nor opens the note, nor makes the folder a root.
    const Case cases[] = {
        {"images only are copied", files({png, jpeg}), on, {std::nullopt, std::nullopt}, {"a.png", "c.JPEG"}, {}, {}},
        {"a PDF among images is linked", files({png, pdf, jpeg}), on, {std::nullopt, "[b \\[x\\].pdf](ref/b [x].pdf)", std::nullopt},
         {"a.png", "c.JPEG"}, {}, {}},
        {"copying off links images where they lie", files({png}), off, {"![x\\]](ref/a.png)"}, {}, {}, {}},
        {"the sidebar's drag links folders and notes", files({folder, note, png}, true), on,
         {"[Folder](ref/Folder)", "[Note.md](ref/Note.md)", "![x\\]](ref/a.png)"}, {}, {}, {}},
        {"a folder becomes the root", files({folder}), on, {}, {}, {}, {folder}},
        {"notes open", files({note}), on, {}, {}, {note}, {}},
        {"notes are linked in link mode", files({note}), linkNotes, {"[Note.md](ref/Note.md)"}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The false says that the document is not read-only; the last check of this test passes
        // true.
        const auto plan = FileDrop::plan(c.material, c.settings, false, reference);
        EXPECT_EQ(plan.items, c.items);
        std::vector<std::string> copies;
        for (const auto& copy : plan.copies) copies.push_back(copy.name);
        EXPECT_EQ(copies, c.copies);
        EXPECT_EQ(plan.open, c.open);
        EXPECT_EQ(plan.roots, c.roots);
    }
    EXPECT_TRUE(FileDrop::plan(files({png, pdf}), on, true, reference).copies.empty()) << "read-only: nothing copied";
}

TEST(FileDropPlanTest, DropRequestsBecomeMaterial) {
    DropRequest request;
    // Each entry is an address, a line break and a title. The file address yields no link, the
    // double blank in "A  page" shrinks to one, and an empty title gives an autolink.
    request.content.links = {"file:///tmp/x.png\nX", "https://a.example/\nA  page", "https://b.example/"};
    const auto links = FileDrop::material(request);
    EXPECT_EQ(links.links, (std::vector<std::string>{"[A page](https://a.example/)", "<https://b.example/>"}));

    // Files win over links and image bytes.
    request.content.files = {"/tmp/a.md"};
    request.content.image.emplace(pngPicture(3, 2), "image/png");
    const auto files = FileDrop::material(request);
    EXPECT_TRUE(files.links.empty());
    EXPECT_FALSE(files.image);

    // Image bytes are used only when neither files nor links are present, so both are emptied
    // before the TIFF is tried.
    request.content.files.clear();
    request.content.links.clear();
    request.content.image.emplace(tiffOf(pngPicture(7, 5)), "image/tiff");
    const auto tiff = FileDrop::material(request);
    ASSERT_TRUE(tiff.image);
    EXPECT_EQ(tiff.image->second, "image.png");
    // A PNG starts with the byte 0x89 and then the letters "PNG", hence the offset of 1. The size
    // check after it shows that the picture was converted and not just renamed.
    EXPECT_EQ(tiff.image->first.substr(1, 3), "PNG");
    EXPECT_EQ(sizeOf(tiff.image->first), std::pair(7, 5));
    // Three bytes are no complete JPEG, so this passes only because the type is stored as it
    // comes. A TIFF has to be decoded for the conversion, and the next check shows that nothing is
    // returned when that fails.
    EXPECT_EQ(FileDrop::storedImage("\xff\xd8\xff", "image/jpeg")->second, "image.jpeg");
    EXPECT_FALSE(FileDrop::storedImage("not a tiff", "image/tiff"));

    ClipboardSnapshot snapshot;
    // The text file is filtered out, and the remaining image file is preferred to the image bytes
    // that lie beside it.
    snapshot.files = {"/tmp/a.txt", "/tmp/b.png"};
    snapshot.imageType = "image/png";
    snapshot.imageBytes = "png";
    EXPECT_EQ(pasteboardImage(snapshot)->urls, (std::vector<fs::path>{"/tmp/b.png"}));
    // With no image among the files the bytes are used, converted from TIFF as for a drop. Once
    // those are emptied too, there is no picture at all.
    snapshot.files = {"/tmp/a.txt"};
    snapshot.imageType = "image/tiff";
    snapshot.imageBytes = tiffOf(pngPicture(4, 4));
    EXPECT_EQ(pasteboardImage(snapshot)->data->second, "image.png");
    snapshot.imageBytes.clear();
    EXPECT_FALSE(pasteboardImage(snapshot));
}

// Carries out drops with the real store against a page that answers only when told: FakePage
// replies by itself to images.refs and images.rewrite alone, so drop.mark, drop.insert and
// drop.size stay in `held` until a test takes them. Notes, folders and errors that a drop reports
// are collected in the lists below.
class FileDropTest : public ImagePageTest {
protected:
    // The page has only a weak pointer to the document, so the fixture's own member is what keeps
    // it open.
    void SetUp() override { page->shown = document; }

    /// The held calls of `kind`, taken from the page.
    std::vector<FakePage::Call> take(const std::string& kind) {
        // Calls are moved out, so a later take of the same kind sees only what came since. The
        // tests rely on that when they expect nothing further.
        std::vector<FakePage::Call> out;
        for (auto it = page->held.begin(); it != page->held.end();) {
            if (it->kind == kind) {
                out.push_back(std::move(*it));
                it = page->held.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }
    void perform(FileDrop::Material material) {
        FileDrop::perform(page, store, defaults, std::move(material),
                          {[this](const fs::path& note) { opened.push_back(note); },
                           [this](const fs::path& folder) { roots.push_back(folder); },
                           [this](const AppError& error) { failures.push_back(error.message); }});
    }
    FileDrop::Material files(std::vector<fs::path> list) {
        FileDrop::Material material;
        material.files = std::move(list);
        return material;
    }

    // Lies in Notes/, so copies are expected in Notes/A.assets, and files under in/ are linked as
    // "../in/...".
    std::shared_ptr<MarkdownDocument> document = h.open(h.files.write("Notes/A.md", "text\n"));
    std::vector<fs::path> opened, roots;
    std::vector<std::string> failures;
};

TEST_F(FileDropTest, OneMarkAndOneInsertInDragOrder) {
    const auto first = h.files.write("in/first.png", pngPicture(2, 2));
    const auto pdf = h.files.write("in/doc.pdf", "%PDF");
    const auto second = h.files.write("in/second.png", pngPicture(3, 3));
    auto material = files({first, pdf, second});
    // A position without a mark makes the drop ask the page for one, with these numbers as x and
    // y.
    material.at = std::pair{12.0, 34.0};
    perform(std::move(material));
    // The copies are finished after this, so the answer to drop.mark is the only thing the text
    // still waits for.
    settle();
    auto marks = take("drop.mark");
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].payload, json({{"x", 12.0}, {"y", 34.0}}));
    EXPECT_TRUE(take("drop.insert").empty()) << "the text waits for the mark";
    EXPECT_FALSE(document->assets().drops.empty());
    marks[0].done(BridgeResult::success({{"mark", 7}}));
    h.drain();
    auto inserts = take("drop.insert");
    ASSERT_EQ(inserts.size(), 1u);
    // One item to a line, in the order of the drag and not with images first. The copies are
    // linked relative to the note, the PDF where it lies, and the empty alt text leaves "![]".
    EXPECT_EQ(inserts[0].payload, json({{"mark", 7}, {"text", "![](A.assets/first.png)\n[doc.pdf](../in/doc.pdf)\n![](A.assets/second.png)"}}));
    EXPECT_TRUE(fs::exists(h.files / "Notes/A.assets/second.png"));
    EXPECT_FALSE(document->assets().drops.empty()) << "held until the page answers";
    inserts[0].done(BridgeResult::success(json::object()));
    EXPECT_TRUE(document->assets().drops.empty());
}

TEST_F(FileDropTest, ReadOnlyStaleAndMarklessDropsInsertWhatTheyMay) {
    const auto image = h.files.write("in/p.png", pngPicture(2, 2));
    const auto pdf = h.files.write("in/doc.pdf", "%PDF");

    // Read-only: links only, no copy.
    document->setReading(true);
    // The image adds neither a line nor a copy; only the PDF's link is left to insert.
    perform(files({image, pdf}));
    settle();
    take("drop.mark")[0].done(BridgeResult::success({{"mark", 1}}));
    h.drain();
    auto links = take("drop.insert");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].payload["text"], "[doc.pdf](../in/doc.pdf)");
    // The page refuses the text. The drop has to end all the same, which the last check of this
    // test would notice.
    links[0].done(BridgeResult::failure({BridgeError::Kind::page, "test", 1, "refused"}));
    EXPECT_FALSE(fs::exists(h.files / "Notes/A.assets"));
    document->setReading(false);

    // Attached again meanwhile: nothing goes in, the copy stays.
    perform(files({image}));
    settle();
    // Acts as if the page had been attached again after the drop began, so the mark answered next
    // belongs to an earlier generation.
    ++page->gen;
    take("drop.mark")[0].done(BridgeResult::success({{"mark", 2}}));
    h.drain();
    EXPECT_TRUE(take("drop.insert").empty());
    EXPECT_TRUE(fs::exists(h.files / "Notes/A.assets/p.png"));

    // No mark: the wait ends at once.
    perform(files({pdf}));
    // Mark 0 stands for no mark. Nothing has to be copied for a PDF, so there is no need to settle
    // before answering.
    take("drop.mark")[0].done(BridgeResult::success({{"mark", 0}}));
    h.drain();
    EXPECT_TRUE(take("drop.insert").empty());
    // Speaks for the three drops together: a refused insert, a page attached again and a missing
    // mark must each let go of the document.
    EXPECT_TRUE(document->assets().drops.empty());
}

TEST_F(FileDropTest, AFifoNamedLikeAnImageCannotHoldUpTheStore) {
    const auto fifo = h.files.path() / "in/stuck.png";
    fs::create_directories(fifo.parent_path());
    // A plain open for reading waits until someone opens the other end, and nobody does here. Were
    // the store to do that, its queue would stand still and settle would give up after 60 seconds.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto image = h.files.write("in/p.png", pngPicture(2, 2));
    auto material = files({fifo, image});
    material.mark = 3;
    perform(std::move(material));
    settle();
    // Just the fifo is reported. The image after it is still copied, and the failed item leaves no
    // empty line in the text.
    EXPECT_EQ(failures.size(), 1u);
    auto inserts = take("drop.insert");
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0].payload, json({{"mark", 3}, {"text", "![](A.assets/p.png)"}}));
    EXPECT_TRUE(take("drop.mark").empty()) << "the given mark is used";
}

TEST_F(FileDropTest, FoldersAndNotesActWithoutText) {
    const auto folder = h.files.path() / "Other";
    fs::create_directories(folder);
    const auto note = h.files.write("Other/B.md", "b\n");
    auto material = files({folder, note});
    material.mark = 4;
    perform(std::move(material));
    // Checked without settling: folders and notes have no copy to wait for, so the callbacks have
    // run by the time perform returns.
    EXPECT_EQ(roots, std::vector<fs::path>{folder});
    EXPECT_EQ(opened, std::vector<fs::path>{note});
    auto inserts = take("drop.insert");
    ASSERT_EQ(inserts.size(), 1u) << "the mark goes";
    // An empty text is sent because mark 4 was already set in the page and has to be used up, even
    // when there is nothing to write.
    EXPECT_EQ(inserts[0].payload, json({{"mark", 4}, {"text", ""}}));
}

// Drives the image form with its mark fixed at 9. Drops, downloads and choosers are only recorded,
// so a test decides when and how each is answered, and texts the form inserts itself show up as
// drop.insert calls on the page.
class ImageInsertTest : public FileDropTest {
protected:
    std::shared_ptr<ImageInsert> form(std::optional<std::string> replaced = std::nullopt,
                                      std::optional<ClipboardPicture> picture = std::nullopt) {
        ImageInsert::Env env;
        env.page = page;
        env.home = home.path();
        env.drop = [this](FileDrop::Material material) { drops.push_back(std::move(material)); };
        env.download = [this](const std::string& address, std::function<void(std::optional<std::string>)> reply) {
            // False means that no download was started, and the form then has to insert the web
            // address itself.
            if (!downloadsOn) return false;
            downloads.emplace_back(address, std::move(reply));
            return true;
        };
        env.choose = [this](std::function<void(std::vector<fs::path>)> chosen) { choosers.push_back(std::move(chosen)); };
        return std::make_shared<ImageInsert>(std::move(env), 9, std::move(picture), std::move(replaced));
    }
    /// The texts inserted at mark 9, in order, each answered.
    std::vector<std::string> inserted() {
        std::vector<std::string> out;
        for (auto& call : take("drop.insert")) {
            EXPECT_EQ(call.payload["mark"], 9);
            out.push_back(call.payload["text"]);
            // Answering matters: the document's pending drop is held until the page has replied.
            call.done(BridgeResult::success(json::object()));
        }
        return out;
    }

    TempDir home;
    bool downloadsOn = false;
    std::vector<FileDrop::Material> drops;
    std::vector<std::pair<std::string, std::function<void(std::optional<std::string>)>>> downloads;
    std::vector<std::function<void(std::vector<fs::path>)>> choosers;
};

TEST_F(ImageInsertTest, TheInsertButtonPlacesEachKindOfAddress) {
    const auto image = home.write("pics/a b.png", pngPicture(2, 2));
    struct Case {
        std::string address;
        std::optional<std::string> replaced;
        std::vector<std::string> inserted;
        bool dropped;
    };
    // An existing image goes to the drop, whether written as a path with blanks around it, with
    // "~" or as a percent-encoded file address. A missing file is inserted as an address. "my
    // pic.png" is kept as it is only when it equals the address being replaced; otherwise its
    // blank is encoded. A blank field inserts "" so that the mark is used up.
    const Case cases[] = {
        {" " + image.string() + "\n", std::nullopt, {}, true},
        {"~/pics/a b.png", std::nullopt, {}, true},
        {"file://" + home.path().string() + "/pics/a%20b.png", std::nullopt, {}, true},
        {"~/pics/missing file.png", std::nullopt, {"![d](~/pics/missing%20file.png)"}, false},
        {"my pic.png", "my pic.png", {"![d](<my pic.png>)"}, false},
        {"new pic.png", "my pic.png", {"![d](new%20pic.png)"}, false},
        {"https://example.com/c.png", std::nullopt, {"![d](https://example.com/c.png)"}, false},
        {"  ", std::nullopt, {""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        drops.clear();
        form(c.replaced)->act(ImageInsert::Action::insert, c.address, "d", std::nullopt);
        EXPECT_EQ(inserted(), c.inserted);
        ASSERT_EQ(drops.size(), c.dropped ? 1u : 0u);
        // The remaining checks need the one recorded drop, which a plain insert does not make.
        if (!c.dropped) continue;
        EXPECT_EQ(drops[0].files, std::vector<fs::path>{image});
        EXPECT_EQ(drops[0].mark, 9);
        EXPECT_EQ(drops[0].alt, "d");
    }
    EXPECT_TRUE(document->assets().drops.empty());
}

TEST_F(ImageInsertTest, WebImagesAreDownloadedFirstWhenAsked) {
    downloadsOn = true;
    // The capitals check that a scheme is recognised whichever way it is written. The size is sent
    // straight away and does not wait for the download.
    form()->act(ImageInsert::Action::insert, "HTTPS://example.com/a.png", "two\nlines [b]", 50);
    auto sizes = take("drop.size");
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].payload, json({{"mark", 9}, {"zoom", 50}}));
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_FALSE(document->assets().drops.empty()) << "a save waits for the download";
    // The reply holds the reference to the stored copy, and the form adds its own alt text, made
    // into one line and escaped.
    downloads[0].second("A.assets/a.png");
    EXPECT_EQ(inserted(), std::vector<std::string>{"![two lines \\[b\\]](A.assets/a.png)"});
    EXPECT_TRUE(document->assets().drops.empty());

    form()->act(ImageInsert::Action::insert, "https://example.com/b c.png", "", 100);
    EXPECT_TRUE(take("drop.size").empty()) << "100 is no zoom";
    // A failed download falls back to the web address, encoded like any new one, so "b c.png"
    // becomes "b%20c.png". This is entry 1 because the earlier download stays in the list.
    downloads[1].second(std::nullopt);
    EXPECT_EQ(inserted(), std::vector<std::string>{"![](https://example.com/b%20c.png)"});
}

TEST_F(ImageInsertTest, TheMarkIsAlwaysUsedUpOnce) {
    // Escape, a click outside, a newer form, closing every popover: the form closes unused.
    auto closed = form();
    // Closing an unused form inserts an empty text, which takes the mark out of the page.
    closed->closed();
    EXPECT_EQ(inserted(), std::vector<std::string>{""});

    auto used = form();
    used->act(ImageInsert::Action::insert, "a.png", "", std::nullopt);
    // The button has already used the mark, so closing adds no second insert.
    used->closed();
    EXPECT_EQ(inserted(), std::vector<std::string>{"![](a.png)"});

    // A cancelled chooser, from the form and with forms off.
    auto chose = form();
    chose->act(ImageInsert::Action::choose, "", "", std::nullopt);
    // The form closes while the chooser is still open. That must not use up the mark, which
    // belongs to the chooser's answer from here on.
    chose->closed();
    choosers.back()({});
    EXPECT_EQ(inserted(), std::vector<std::string>{""});
    // With forms off, skip goes straight to the chooser. The test keeps no pointer to the form, so
    // the chooser's answer has to work without one.
    form()->skip("alt");
    choosers.back()({});
    EXPECT_EQ(inserted(), std::vector<std::string>{""});

    // Three chosen files go to one drop at the form's mark, in the chooser's order.
    form()->skip("alt");
    choosers.back()({"/c.png", "/a.png", "/b.png"});
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].files, (std::vector<fs::path>{"/c.png", "/a.png", "/b.png"}));
    EXPECT_EQ(drops[0].alt, "alt");
    // The mark went along with the drop, which will use it, so the form inserts nothing itself.
    EXPECT_TRUE(inserted().empty());

    // No clipboard picture: the mark goes.
    form()->act(ImageInsert::Action::clipboard, "", "", std::nullopt);
    EXPECT_EQ(inserted(), std::vector<std::string>{""});
    // A picture with bytes and a name but no files is handed to the drop under that name.
    form(std::nullopt, ClipboardPicture{{}, std::pair{std::string("png"), std::string("image.png")}})
        ->act(ImageInsert::Action::clipboard, "", "", std::nullopt);
    EXPECT_EQ(drops.back().image->second, "image.png");

    // Attached again since: the buttons do nothing, the closing inserts nothing.
    auto stale = form();
    // The form was made under the previous generation, so its mark no longer counts.
    ++page->gen;
    stale->act(ImageInsert::Action::insert, "a.png", "", 50);
    stale->closed();
    // Looks at calls of every kind: the 50 passed above must not have sent a drop.size either.
    EXPECT_TRUE(page->held.empty());
}

}  // namespace
}  // namespace tovra::test
