// ExportDestinationTest.cpp - where exports go without asking, over real folders and files: each
// row exports to a file or leaves the choice to the save panel.
#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "export/ExportDestination.hpp"
#include "testing/TempDir.hpp"

namespace fs = std::filesystem;
using namespace tovra;
using tovra::test::TempDir;

namespace {

// The exact text the HTML cases look for. It is 39 bytes long, which the cases at the 4,096 byte
// limit rely on.
constexpr const char* kGenerator = R"(<meta name="generator" content="Tovra">)";

// An HTML file whose generator element starts `at` bytes in.
std::string htmlWithGeneratorAt(std::size_t at) {
    std::string html = "<!doctype html><html><head>";
    // Fills up with a comment so that the element starts exactly at `at`. The opening tags take 27
    // bytes and the comment marks 7: for 100 that leaves 66 x's, and 27 + 4 + 66 + 3 = 100. `at`
    // must be 34 or more, as a smaller one wraps around the unsigned subtraction.
    html += "<!--" + std::string(at - html.size() - 7, 'x') + "-->";
    html += kGenerator;
    return html + "</head><body></body></html>";
}

void writePdf(const fs::path& file, const char* creator) {
    cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 100, 100);
    // The creator goes into the document information that cairo writes when the surface is
    // finished, so it has to be set before that.
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, creator);
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, 10, 10, 20, 20);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Finishing completes the file on disk, so the caller can read it as soon as this function
    // returns.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

const ExportFormat kHtml{ExportFormat::Kind::html};

}  // namespace

// Only HTML and PDF can be told as ours. The Word and rich text rows hold the very same mark and
// are still expected to be refused, as are folders and missing files.
TEST(ExportDestination, RecognisesOurOwnExports) {
    TempDir dir;
    struct Case {
        const char* name;
        std::function<fs::path()> make;
        bool ours;
    };
    // The limit is tested from both sides: an element starting at 4096 - 39 = 4057 ends exactly at
    // 4,096 and counts, one starting at 4090 ends at 4129 and does not. The mark in capitals shows
    // that the match is exact.
    const Case cases[] = {
        {"generator near the start", [&] { return dir.write("a.html", htmlWithGeneratorAt(200)); }, true},
        {"generator ending at byte 4,096",
         [&] { return dir.write("b.html", htmlWithGeneratorAt(4096 - std::string(kGenerator).size())); }, true},
        {"generator just past 4,096 bytes", [&] { return dir.write("c.html", htmlWithGeneratorAt(4090)); }, false},
        {"another program's HTML", [&] { return dir.write("d.html", "<html><head><meta name=\"generator\" content=\"Other\">"); }, false},
        {"generator in other case", [&] { return dir.write("e.htm", R"(<META NAME="generator" CONTENT="Tovra">)"); }, false},
        {"PDF by us", [&] { writePdf(dir / "f.pdf", "Tovra"); return dir / "f.pdf"; }, true},
        {"PDF by another creator", [&] { writePdf(dir / "g.pdf", "cairo"); return dir / "g.pdf"; }, false},
        {"not a PDF at all", [&] { return dir.write("h.pdf", kGenerator); }, false},
        {"Word file, whatever it holds", [&] { return dir.write("i.docx", kGenerator); }, false},
        {"rich text", [&] { return dir.write("j.RTF", kGenerator); }, false},
        {"rich text package", [&] { fs::create_directory(dir / "k.rtfd"); return dir / "k.rtfd"; }, false},
        {"missing file", [&] { return dir / "l.html"; }, false},
        {"a folder named as HTML", [&] { fs::create_directory(dir / "m.html"); return dir / "m.html"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // make() runs here, so each file is created just before it is examined.
        EXPECT_EQ(ExportDestination::isTovraExport(c.make()), c.ours);
    }
}

// Every row: the setting, the profile, the document, what stands at the target, the last export;
// either the file written without a question or the panel.
TEST(ExportDestination, DecidesBetweenTargetAndPanel) {
    TempDir dir;
    const auto notes = dir / "notes";
    const auto out = dir / "out";
    fs::create_directories(notes);
    fs::create_directories(out);
    const auto note = dir.write("notes/Note.md", "# Note\n");
    // The mark starts at byte 100, well inside the limit, so wherever this text is written it
    // passes as an earlier export.
    const auto own = htmlWithGeneratorAt(100);
    // The document asking in each row; a last export with another number, such as kDoc + 1,
    // belongs to a different document.
    constexpr std::int64_t kDoc = 7;

    struct Case {
        // The defaults describe a saved note exported as HTML beside itself, with no profile, no
        // earlier export and the panel as the outcome. A row names only what differs, in the order
        // of these members, as designated initializers require.
        const char* name;
        ExportFormat format = kHtml;
        std::string setting = "beside";
        std::optional<ExportProfile> profile = std::nullopt;
        bool saved = true;
        // Kept as a function because the rows are all built before the loop, which empties the
        // folders first; files written while building would be gone again.
        std::function<void()> prepare = [] {};
        std::optional<LastExport> last = std::nullopt;
        std::optional<fs::path> want = std::nullopt;  // none: the panel
        const char* source = "Note.md";
    };
    const ExportFormat docx{ExportFormat::Kind::docx}, rtf{ExportFormat::Kind::rtf}, rtfd{ExportFormat::Kind::rtfd},
        pdf{ExportFormat::Kind::pdf};
    // A profile's destination decides over the setting: rows with this one keep the setting
    // "beside" and still go to `out`.
    const ExportProfile toOut{{"destination", "folder"}, {"folder", out.string()}};
    // The rows go from the setting alone, over what already stands at the target, to profiles with
    // a folder. In a folder a file may be replaced only if it carries our mark and the last export
    // of this same document went there; each of the rows after "its own earlier file" breaks one
    // of these. That row spells the last path with a "." in it, so paths that differ only in
    // spelling must still match. The file "plain" is written while the array is built, outside the
    // two folders the loop empties.
    const Case cases[] = {
        {.name = "ask", .setting = "ask"},
        {.name = "unknown setting asks", .setting = "somewhere"},
        {.name = "beside, nothing there", .want = notes / "Note.html"},
        {.name = "beside, untitled", .saved = false},
        {.name = "beside, our earlier HTML", .prepare = [&] { dir.write("notes/Note.html", own); }, .want = notes / "Note.html"},
        {.name = "beside, generator past 4 KB", .prepare = [&] { dir.write("notes/Note.html", htmlWithGeneratorAt(4090)); }},
        {.name = "beside, foreign HTML", .prepare = [&] { dir.write("notes/Note.html", "<html></html>"); }},
        {.name = "beside, our PDF",
         .format = pdf,
         .prepare = [&] { writePdf(notes / "Note.pdf", "Tovra"); },
         .want = notes / "Note.pdf"},
        {.name = "beside, another creator's PDF", .format = pdf, .prepare = [&] { writePdf(notes / "Note.pdf", "LaTeX"); }},
        {.name = "beside, Word file", .format = docx, .prepare = [&] { dir.write("notes/Note.docx", "PK"); }},
        {.name = "beside, no Word file yet", .format = docx, .want = notes / "Note.docx"},
        {.name = "beside, rich text", .format = rtf, .prepare = [&] { dir.write("notes/Note.rtf", "{\\rtf1}"); }},
        {.name = "beside, rich text package", .format = rtfd, .prepare = [&] { fs::create_directories(notes / "Note.rtfd"); }},
        {.name = "beside, target is a link to the document",
         .prepare = [&] { fs::create_symlink(note, notes / "Note.html"); }},
        {.name = "profile without destination follows the setting", .profile = ExportProfile{{"theme", "Dark"}},
         .want = notes / "Note.html"},
        {.name = "profile with an empty destination asks", .profile = ExportProfile{{"destination", ""}}},
        {.name = "empty profile follows the setting", .profile = ExportProfile{}, .want = notes / "Note.html"},
        {.name = "folder without profile", .setting = "folder"},
        {.name = "folder, profile without folder", .profile = ExportProfile{{"destination", "folder"}}},
        {.name = "folder, empty folder", .profile = ExportProfile{{"destination", "folder"}, {"folder", ""}}},
        {.name = "folder, missing folder",
         .profile = ExportProfile{{"destination", "folder"}, {"folder", (dir / "gone").string()}}},
        {.name = "folder, a file in its place",
         .profile = ExportProfile{{"destination", "folder"}, {"folder", dir.write("plain", "x").string()}}},
        {.name = "folder, untitled", .profile = toOut, .saved = false, .want = out / "Untitled.html"},
        {.name = "folder, nothing there", .profile = toOut, .want = out / "Note.html"},
        {.name = "folder, its own earlier file",
         .profile = toOut,
         .prepare = [&] { dir.write("out/Note.html", own); },
         .last = LastExport{kDoc, kHtml, out / "." / "Note.html", toOut},
         .want = out / "Note.html"},
        {.name = "folder, our file from another document",
         .profile = toOut,
         .prepare = [&] { dir.write("out/Note.html", own); },
         .last = LastExport{kDoc + 1, kHtml, out / "Note.html", toOut}},
        {.name = "folder, our file but the last export went elsewhere",
         .profile = toOut,
         .prepare = [&] { dir.write("out/Note.html", own); },
         .last = LastExport{kDoc, kHtml, out / "Other.html", toOut}},
        {.name = "folder, its own earlier file, replaced by another program",
         .profile = toOut,
         .prepare = [&] { dir.write("out/Note.html", "<html></html>"); },
         .last = LastExport{kDoc, kHtml, out / "Note.html", toOut}},
        {.name = "folder is the document's own, target is the document",
         .format = ExportFormat{ExportFormat::Kind::pandoc, 4},
         .profile = ExportProfile{{"destination", "folder"}, {"folder", notes.string()}},
         .prepare = [&] { dir.write("notes/Note.rst", "Note\n"); },
         .last = LastExport{kDoc, ExportFormat{ExportFormat::Kind::pandoc, 4}, notes / "Note.rst", std::nullopt},
         .source = "Note.rst"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What an earlier row left would count as standing at the target, so both folders are
        // emptied down to the note. The row with a symbolic link does not harm the note either, as
        // remove_all deletes the link and not what it points to.
        for (const auto& folder : {notes, out})
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename() != "Note.md") fs::remove_all(entry.path());
        c.prepare();
        // Needs prepare to have run: for the row with Note.rst that is what creates the source.
        const auto source = notes / c.source;
        // An untitled document has no source, only a name. Beside therefore has no folder to write
        // to and asks, while a profile's folder still works and gives Untitled.html.
        DestinationQuery query{
            .format = c.format,
            .source = c.saved ? std::optional(source) : std::nullopt,
            .name = c.saved ? "Note" : "Untitled",
            .profile = c.profile,
            .defaultDestination = c.setting,
            .docId = kDoc,
            .last = c.last,
        };
        // An empty `want` is the panel. Paths compare by their parts here, so the target must come
        // back in the plain spelling, without a "." in it.
        EXPECT_EQ(ExportDestination::automaticTarget(query), c.want);
    }
}

// Asks whether two paths lead to one file, which is what keeps an export from overwriting the note
// it is made from.
TEST(ExportDestination, TellsTheSourceFileByLinkAndInode) {
    TempDir dir;
    const auto note = dir.write("Note.md", "x");
    fs::create_symlink(note, dir / "link.md");
    fs::create_hard_link(note, dir / "hard.md");
    // The folder "sub" is not created, so the system could not follow this path as it stands; the
    // ".." has to be resolved as text.
    EXPECT_TRUE(ExportDestination::sameFile(dir / "sub" / ".." / "Note.md", note));
    EXPECT_TRUE(ExportDestination::sameFile(dir / "link.md", note));
    // A hard link has a path of its own that resolves to itself, so only the inode shows that both
    // are one file.
    EXPECT_TRUE(ExportDestination::sameFile(dir / "hard.md", note));
    // The content is the same "x", so equal bytes must not make two files one.
    EXPECT_FALSE(ExportDestination::sameFile(dir.write("Other.md", "x"), note));
    // A path where nothing exists gives false and no exception.
    EXPECT_FALSE(ExportDestination::sameFile(dir / "missing.md", note));
}
