// The program bench/export-vs-pandoc runs beside pandoc: a generated note of about 300 KB with
// headings, tables and 20 pictures, exported by a shown window's real page, each round timed
// from the request to the file written. Writes the note to the folder given as its argument
// (for pandoc to read the same text), then prints "html <median seconds>", "docx <median
// seconds>" and "rtf <median seconds>", and for an eight-page note "pdf <median seconds> <passes>",
// from the request to the finished PDF; with TOVRA_EXPORT_BENCH_SPLIT set, also the page's render alone ("render-only").
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>

#include "editor/tests/EditorTestSupport.hpp"
#include "export/ExportFeature.hpp"
#include "export/ExportServices.hpp"
#include "export/Pandoc.hpp"
#include "export/PandocExport.hpp"
#include "export/PandocImport.hpp"
#include "platform/ProcessRunner.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "testing/PngPicture.hpp"
#include "web/PageKind.hpp"

namespace tovra::test {
namespace {

using Stopwatch = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The loops below count from 0 through this number and drop round 0, so 8 runs leave 7 samples. An
// odd number gives the median a true middle sample, and it has to stay at 1 or more, since the
// median of no samples has nothing to index.
constexpr int kRounds = 7;
constexpr std::size_t kNoteBytes = 300 * 1024;
constexpr int kPictures = 20;

std::string png(int width, int height) { return pngPicture(width, height, 0.3, 0.6, 0.4); }

// Headings, paragraphs, lists, tables and the pictures spread evenly, the same for every run.
std::string makeNote(std::size_t bytes, int pictures) {
    // The fixed seed gives the same numbers on each run, so timings from different runs are of the
    // same text. Raw remainders are used because std::mt19937 has a standard sequence, while the
    // library's distributions may differ between implementations.
    std::mt19937 random(23);
    const char* words[] = {"note", "markdown", "idea", "plan", "the", "a", "garden", "river", "ledger", "draft",
                           "**bold**", "*soft*", "`code`", "[link](https://example.org)", "über", "naïve"};
    auto word = [&] { return std::string(words[random() % std::size(words)]); };
    std::string text = "# Export bench\n\n";
    // Dividing by one more than the pictures leaves a stretch of text after the last one. For
    // 307200 bytes and 20 pictures the step is 14628, so the first picture comes once the text
    // reaches 14628 bytes and the last at 292560.
    const std::size_t every = bytes / (pictures + 1);
    int block = 0, placed = 0;
    // The size is a floor: it is checked between blocks, so the text ends with a whole block and
    // may run a little over. At most one picture is added per turn.
    while (text.size() < bytes) {
        if (placed < pictures && text.size() >= every * (placed + 1))
            text += "![picture](pictures/p" + std::to_string(placed++) + ".png)\n\n";
        // Ten blocks make a cycle: a heading, a list, a table and seven paragraphs. The counter
        // has already moved on inside the cases, so the headings read "Section 1", "Section 11",
        // "Section 21".
        switch (block++ % 10) {
        case 0: text += "## Section " + std::to_string(block) + "\n\n"; break;
        case 4: text += "- " + word() + " " + word() + "\n- " + word() + "\n\n"; break;
        case 7:
            text += "| Name | Value | Note |\n|---|---|---|\n";
            for (int row = 0; row < 4; ++row) text += "| " + word() + " | " + std::to_string(random() % 100) + " | " + word() + " |\n";
            text += "\n";
            break;
        default:
            // A paragraph has 40 to 99 words; the last one takes the full stop and the blank line
            // that ends the block.
            for (int n = 40 + random() % 60; n > 0; --n) text += word() + (n > 1 ? " " : ".\n\n");
        }
    }
    while (placed < pictures) text += "![picture](pictures/p" + std::to_string(placed++) + ".png)\n\n";
    return text;
}

// About eight pages: three heading levels, a contents list of links into the note, web links and
// a long table; written as pdf.md.
std::string pagedNote() {
    std::string note = "# Field Guide\n\n## Contents\n\n";
    // The targets have to match the anchors of the "## Section N" headings written below, so
    // "#section-3" belongs to "Section 3". A change to either wording has to be made in both.
    for (int s = 1; s <= 5; ++s) note += "- [Go to section " + std::to_string(s) + "](#section-" + std::to_string(s) + ")\n";
    note += "\nSee [the guide site](https://example.org/guide).\n\n";
    for (int s = 1; s <= 5; ++s) {
        note += "## Section " + std::to_string(s) + "\n\nThe section opens.\n\n";
        for (int d = 1; d <= 2; ++d) {
            note += "### Detail " + std::to_string(s) + "." + std::to_string(d) + "\n\n";
            for (int p = 0; p < 20; ++p) note += "More words about the birds of the high valleys and their calls. ";
            note += "\n\n";
        }
        // The table stands in the middle section, so that headings and paragraphs both precede and
        // follow its 30 rows.
        if (s == 3) {
            note += "| Bird | Notes |\n|---|---|\n";
            for (int r = 0; r < 30; ++r)
                note += "| bird " + std::to_string(r) + " | goes on about its habits at some length so that the cell wraps over "
                        "three or four lines of the page |\n";
            note += "\n";
        }
    }
    return note;
}

// Takes a copy, so sorting leaves the caller's list in round order. Seven samples give index 3,
// the fourth smallest; an even count gives the upper of the two middle values. The list must not
// be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class ExportBench : public EditorTest {};

// The phases share one folder and depend on their order: the pictures and note.md are written
// before the note is opened, and pandoc later turns the same note.md into the Word file that the
// import reads. Exports and imports report through callbacks, so each round pumps the main loop
// until its callback sets a flag.
TEST_F(ExportBench, ExportsTheNote) {
    const char* folderArgument = std::getenv("TOVRA_EXPORT_BENCH_DIR");
    // Stops before anything is written when the variable is not set; a path cannot be built from a
    // null pointer.
    ASSERT_NE(folderArgument, nullptr);
    const fs::path folder = folderArgument;
    for (int i = 0; i < kPictures; ++i) {
        fs::create_directories(folder / "pictures");
        // The stream is a temporary, closed at the end of this statement, so the picture is
        // complete on disk before the note is opened. The widths run from 200 to 219.
        std::ofstream(folder / "pictures" / ("p" + std::to_string(i) + ".png"), std::ios::binary) << png(200 + i, 120);
    }
    const auto text = makeNote(kNoteBytes, kPictures);
    std::ofstream(folder / "note.md", std::ios::binary) << text;
    // Set before the window is made, because the printer hooks and the pandoc finder used further
    // down are taken from this same object.
    services->exports = ExportServices::make(*defaults, scheduler, nullptr);
    useFeatures({makeExport});
    const auto document = MarkdownDocument::open(folder / "note.md", documentServices());
    const auto controller = shown(document);
    auto* exports = feature<ExportFeature>(*controller);
    for (const auto& [name, kind] : {std::pair{"html", ExportFormat::Kind::html}, std::pair{"docx", ExportFormat::Kind::docx},
                                    std::pair{"rtf", ExportFormat::Kind::rtf}}) {
        std::vector<double> times;
        for (int round = 0; round <= kRounds; ++round) {
            bool finished = false;
            const auto start = Stopwatch::now();
            exports->exportDocument(ExportFormat{kind}, folder / (std::string("ours.") + name), std::nullopt,
                                    [&](std::optional<AppError> error) {
                                        // An expectation records the failure and goes on, so the
                                        // flag is still set and the wait ends. The description is
                                        // read only when the check fails, that is, when there is
                                        // an error to describe.
                                        EXPECT_FALSE(error) << error->description();
                                        finished = true;
                                    });
            ASSERT_TRUE(pumpUntil([&] { return finished; }));
            // The first round loads the export module and warms the caches.
            if (round > 0) times.push_back(std::chrono::duration<double>(Stopwatch::now() - start).count());
        }
        std::printf("%s %.4f\n", name, median(times));
        // Being set is enough, whatever the value. This runs within the format loop, so a
        // "render-only" line follows each of the three formats. The exports above have already
        // warmed the page, so no round is dropped.
        if (std::getenv("TOVRA_EXPORT_BENCH_SPLIT")) {
            std::vector<double> renders;
            for (int round = 0; round < 3; ++round) {
                bool answered = false;
                const auto start = Stopwatch::now();
                controller->call(PageKind::exportRender, {{"title", "x"}, {"plain", true}, {"sidebar", false}},
                                 [&](BridgeResult) { answered = true; });
                ASSERT_TRUE(pumpUntil([&] { return answered; }));
                renders.push_back(std::chrono::duration<double>(Stopwatch::now() - start).count());
            }
            std::printf("render-only %.4f\n", median(renders));
        }
        // Output to a pipe is held back in a buffer; flushing hands over each result at once and
        // keeps it if a later phase fails.
        std::fflush(stdout);
    }

    // PDF: from the request to the finished file, with the passes the printer took.
    {
        std::ofstream(folder / "pdf.md", std::ios::binary) << pagedNote();
        const auto paged = MarkdownDocument::open(folder / "pdf.md", documentServices());
        const auto window = shown(paged);
        int passes = 0;
        auto& hooks = services->exports->printerHooks;
        // The capture copies the present hook before the assignment replaces it, so the wrapper
        // calls the earlier function and not itself. The count is overwritten on each call, so the
        // number printed comes from the last round.
        hooks.fixes = [fixes = hooks.fixes, &passes](PagePrinter& printer, const fs::path& pdf) {
            auto script = fixes(printer, pdf);
            // A repair script starts one more pass.
            passes = printer.passes() + (script ? 1 : 0);
            return script;
        };
        std::vector<double> times;
        for (int round = 0; round <= 3; ++round) {
            bool finished = false;
            const auto start = Stopwatch::now();
            feature<ExportFeature>(*window)->exportDocument(ExportFormat{ExportFormat::Kind::pdf}, folder / "ours.pdf",
                                                             std::nullopt, [&](std::optional<AppError> error) {
                                                                 EXPECT_FALSE(error) << error->description();
                                                                 finished = true;
                                                             });
            ASSERT_TRUE(pumpUntil([&] { return finished; }, std::chrono::seconds(120)));
            if (round > 0) times.push_back(std::chrono::duration<double>(Stopwatch::now() - start).count());
        }
        std::printf("pdf %.4f %d\n", median(times), passes);
        std::fflush(stdout);
    }

    // Through pandoc: each format's median, and the command line pandoc got, one argument a
    // line after "argv-<name>", so that the same run can be timed without us.
    const auto finder = services->exports->pandoc;
    const auto exe = finder->path();
    // Without pandoc the test ends here, with the results above already printed.
    ASSERT_TRUE(exe);
    const auto installed = finder->capabilities(*exe);
    // One index picks the table entry, the format to export and the job below, so all three mean
    // the same format.
    for (const std::size_t row : {std::size_t(0), std::size_t(1), std::size_t(2)}) {
        const auto& format = Pandoc::exports[row];
        std::vector<double> times;
        for (int round = 0; round <= kRounds; ++round) {
            bool finished = false;
            const auto start = Stopwatch::now();
            exports->exportDocument(ExportFormat{ExportFormat::Kind::pandoc, row},
                                    folder / (std::string("ours.") + format.ext), std::nullopt,
                                    [&](std::optional<AppError> error) {
                                        EXPECT_FALSE(error) << error->description();
                                        finished = true;
                                    });
            ASSERT_TRUE(pumpUntil([&] { return finished; }));
            if (round > 0) times.push_back(std::chrono::duration<double>(Stopwatch::now() - start).count());
        }
        std::printf("%s %.4f\n", format.ext, median(times));
        // Rebuilds the job from the same settings, but with "pandoc." in the target's name, so
        // that running the printed command does not overwrite our own export.
        PandocExport::Job job{.row = row, .target = folder / (std::string("pandoc.") + format.ext), .folder = folder,
                              .highlight = defaults->get(keys::highlight), .title = "note",
                              .settings = Pandoc::readerSettings(*defaults)};
        std::optional<fs::path> mark;
        // The same script, where it outlives this program.
        if (job.highlight) mark = Pandoc::filter("mark", Pandoc::kMarkFilter, folder);
        // The arguments follow on the same line with a tab before each, so paths with spaces stay
        // whole for a reader that splits at tabs.
        std::printf("argv-%s", format.ext);
        for (const auto& argument : PandocExport::arguments(job, Pandoc::reader(job.settings, *installed), job.target, mark))
            std::printf("\t%s", argument.c_str());
        std::printf("\n");
        std::fflush(stdout);
    }

    // Import of a Word file of the note.
    ProcessRunner::Options options;
    // The note names its pictures by relative paths such as "pictures/p0.png", which pandoc looks
    // up from its working directory.
    options.cwd = folder;
    ASSERT_TRUE(ProcessRunner::run({exe->string(), "-f", "markdown", "-o", (folder / "note.docx").string(), (folder / "note.md").string()}, options).ok());
    auto host = std::make_shared<Pandoc::ImportHost>(Pandoc::ImportHost{
        .finder = finder, .main = queue, .holdRoot = folder / "held", .makeUntitled = [this] { return untitled(); },
        .show = {}, .alert = {}});
    std::vector<double> times;
    for (int round = 0; round <= kRounds; ++round) {
        bool finished = false;
        const auto start = Stopwatch::now();
        Pandoc::importFile(folder / "note.docx", host, [&](std::shared_ptr<MarkdownDocument> document, std::optional<AppError> error) {
            // Both the document and the error may be absent, so the error is checked before its
            // description is read.
            EXPECT_TRUE(document) << (error ? error->description() : "");
            finished = true;
        });
        ASSERT_TRUE(pumpUntil([&] { return finished; }));
        if (round > 0) times.push_back(std::chrono::duration<double>(Stopwatch::now() - start).count());
    }
    std::printf("import %.4f\n", median(times));
    // Unlike the export commands, this one is spelled out by hand, so a change to the import's
    // arguments has to be repeated here. The script is written into the folder to outlast this
    // program. No output file is named, so pandoc writes the Markdown to standard output.
    std::printf("argv-import\t--from\tdocx\t--to\t%s\t--wrap=none\t--sandbox\t--lua-filter\t%s\t--extract-media\t%s\t%s\n",
                Pandoc::importWriter(*installed).c_str(), Pandoc::filter("import", Pandoc::kImportFilter, folder)->c_str(),
                (folder / "media").c_str(), (folder / "note.docx").c_str());
}

}  // namespace
}  // namespace tovra::test
