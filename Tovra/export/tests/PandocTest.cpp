// PandocTest.cpp - the pandoc runner with real scripts, finding pandoc in folders and through a
// stand-in login shell, the command lines through a stand-in pandoc that records them, and
// exports and imports with the real pandoc.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "export/Pandoc.hpp"
#include "export/PandocExport.hpp"
#include "document/Regex.hpp"
#include "export/PandocImport.hpp"
#include "platform/ProcessRunner.hpp"
#include "testing/PngPicture.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace fs = std::filesystem;
using namespace tovra;
using namespace tovra::test;

namespace {

// Writes a shell script and sets its mode afterwards with chmod, which ignores the umask, so the
// file ends with exactly `mode`. With 0755 the returned path can be started directly as a program;
// with 0644 the file exists under the right name but cannot be executed, which the finder test
// relies on.
fs::path script(const fs::path& file, const std::string& body, unsigned mode = 0755) {
    writeFile(file, "#!/bin/sh\n" + body);
    ::chmod(file.c_str(), mode);
    return file;
}

// Splits at newlines. A final newline adds no extra entry, so "a\nb\n" gives two lines and an
// empty text gives none, while blank lines in the middle are kept as empty strings. The tests use
// the size as a count of arguments, processes or shell starts.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A pandoc that claims every capability and records its arguments, one a line, and its input.
fs::path recordingPandoc(const TempDir& dir) {
    // The capability questions exit before anything is recorded, so `argv` and `input` describe
    // conversions only, and `argv` is emptied at the start of each one. Both files land beside the
    // script, in `dir/bin`. The closing loop walks the arguments to the one after --output and
    // writes "out" there, because the exporter needs a result to move into place.
    return script(dir / "bin/pandoc", R"(case "$1" in
--list-input-formats) printf '%s\n' docx odt rtf epub html latex typst rst asciidoc org mediawiki textile opml ipynb fb2; exit 0;;
--list-output-formats) printf '%s\n' odt epub3 latex typst rst asciidoc org mediawiki textile opml; exit 0;;
--list-extensions=*) printf '%s\n' +alerts -attributes +emoji -autolink_bare_uris +superscript +subscript -hard_line_breaks +smart -wikilinks_title_after_pipe -header_attributes -link_attributes -bracketed_spans -native_spans -native_divs -fenced_divs -simple_tables -multiline_tables -grid_tables -fenced_code_attributes -inline_code_attributes -raw_attribute -escaped_line_breaks -mark; exit 0;;
esac
dir=$(dirname "$0")
: > "$dir/argv"
for a in "$@"; do printf '%s\n' "$a" >> "$dir/argv"; done
cat > "$dir/input"
while [ $# -gt 0 ]; do [ "$1" = --output ] && printf 'out' > "$2"; shift; done
)");
}

fs::path realPandoc() {
    // getenv returns null for an unset PATH, and a string cannot be built from null, hence the
    // check. When nothing is found the caller gets an empty path, which the tests assert against
    // before using it.
    Pandoc::Finder finder(Pandoc::Finder::Places{.searchPath = std::getenv("PATH") ? std::getenv("PATH") : ""});
    return finder.path().value_or(fs::path());
}

// Runs a program that is expected to succeed and returns its output. An empty `input` leaves the
// option unset. The failure message reads the first two arguments, so callers must pass at least
// two.
std::string run(const std::vector<std::string>& arguments, const std::string& input = {}) {
    ProcessRunner::Options options;
    if (!input.empty()) options.input = input;
    const auto result = ProcessRunner::run(arguments, options);
    // EXPECT and not ASSERT, because an ASSERT can only be used in a function returning void. A
    // failed run is therefore recorded, the test goes on, and the caller still gets whatever
    // output there was.
    EXPECT_TRUE(result.ok()) << arguments[0] << " " << arguments[1] << ": " << (result.error ? result.error->suggestion : "");
    return result.output;
}

}  // namespace

TEST(PandocRun, RunsScriptsAndReportsTheirFailures) {
    TempDir dir;
    ProcessRunner::Options options;
    options.failure = "Pandoc could not convert the document.";

    // No executable: nothing is started.
    const auto none = Pandoc::run({"-c", "touch started"}, std::nullopt, options);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error->domain, Pandoc::kNotLoadableDomain);
    EXPECT_EQ(none.error->code, Pandoc::kExecutableNotLoadable);

    // Megabytes in, and megabytes out on both outputs at once.
    options.input = std::string(8 << 20, 'x');
    // The input is 8 << 20, or 8388608 bytes, far more than a pipe holds. `cat` writes while it
    // reads, so a runner that sent all of its input before reading any output would block together
    // with it for good.
    const auto big = Pandoc::run({"-c", "cat; head -c 4000000 /dev/zero >&2"}, "/bin/sh", options);
    ASSERT_TRUE(big.ok());
    EXPECT_EQ(big.output.size(), std::size_t(1) << 20);  // the runner keeps the last mebibyte

    // A program that never reads its input.
    EXPECT_TRUE(Pandoc::run({"-c", "exit 0"}, "/bin/sh", options).ok());

    // Drops the 8 MiB of input, so that the scripts below run without it.
    options.input.reset();
    const auto failed = Pandoc::run({"-c", "printf '  unknown extension alerts\\n\\n' >&2; exit 1"}, "/bin/sh", options);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error->domain, ProcessRunner::kDomain);
    // For a program that exits by itself, the error code is its exit status.
    EXPECT_EQ(failed.error->code, 1);
    EXPECT_EQ(failed.error->message, "Pandoc could not convert the document.");
    // The script wrote two spaces, the message and two newlines to its error output. The
    // suggestion is that text with the blanks trimmed from both ends.
    EXPECT_EQ(failed.error->suggestion, "unknown extension alerts");

    // A child and a grandchild alive at the limit both end, and the run fails with SIGTERM. The
    // limit leaves a busy machine time to start both before it.
    options.timeout = std::chrono::seconds(3);
    const auto pids = dir / "pids";
    // The outer shell starts an inner one, which starts `sleep`. Each shell appends the id of the
    // process it started and then waits, so neither ends by itself. The file gets two ids in
    // either order, both belonging to processes below the one the runner started; ending that one
    // alone would leave them running.
    const auto stopped = Pandoc::run({"-c", "sh -c 'sleep 600 & echo $! >> " + pids.string() + "; wait' & echo $! >> " +
                                                pids.string() + "; wait"},
                                     "/bin/sh", options);
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error->code, SIGTERM);
    const auto started = lines(fileText(pids));
    // Both ids must be there, or the loop below would check too few processes and still pass.
    ASSERT_EQ(started.size(), 2u);
    for (const auto& pid : started) {
        // Gone, or a zombie waiting for its parent, once it has taken the signal: a busy machine
        // may not have run the orphaned shell since.
        std::string line;
        // At most 1000 tries with 10 ms between them, which makes the 10 s named in the failure
        // message.
        for (int tries = 0; tries < 1000; ++tries) {
            std::ifstream stat("/proc/" + pid + "/stat");
            // In /proc/<pid>/stat the state letter follows the command name in parentheses, so ")
            // Z " marks a zombie. When the process is gone the file does not open and getline
            // fails.
            if (!std::getline(stat, line) || line.find(") Z ") != std::string::npos) {
                // Needed in both cases: a zombie's line was just read, and a getline on a file
                // that did not open leaves the text of the previous try in `line`. An empty `line`
                // is what tells the check after the loop that the process ended.
                line.clear();
                break;
            }
            ::usleep(10'000);
        }
        EXPECT_EQ(line, "") << "still running after 10 s";
    }
}

TEST(PandocFinder, SearchesPathThenTheFixedPlacesThenAsksTheShellOnce) {
    TempDir dir;
    const auto asked = dir / "asked";
    const auto shell = script(dir / "shell", "echo x >> " + asked.string() + "\ncat " + (dir / "answer").string() + "\n");
    const auto pandocAt = [&](const std::string& where) { return script(dir / where / "pandoc", "exit 0\n"); };
    // One entry of the search path is relative, and the other names a folder that gets a pandoc
    // only further down, so the first finder has to go on to the fixed places.
    Pandoc::Finder::Places places{.searchPath = "relative:" + (dir / "path").string(),
                                  .fixed = {dir / "first/pandoc", dir / "second/pandoc"},
                                  .shell = shell};

    {
        // The first fixed place wins over the second, and the answer is kept.
        pandocAt("second");
        pandocAt("first");
        Pandoc::Finder finder(places);
        EXPECT_EQ(finder.path(), dir / "first/pandoc");
        // With the first file deleted, a new search would give second/pandoc. Getting the old path
        // again shows that the answer comes from memory and is not checked against the disk.
        fs::remove(dir / "first/pandoc");
        EXPECT_EQ(finder.path(), dir / "first/pandoc");
        EXPECT_FALSE(finder.shellAsked());
    }
    {
        // PATH comes first.
        pandocAt("path");
        EXPECT_EQ(Pandoc::Finder(places).path(), dir / "path/pandoc");
        fs::remove(dir / "path/pandoc");
        // first/pandoc went earlier, so now neither the search path nor a fixed place has a pandoc
        // and the cases below must reach the shell.
        fs::remove(dir / "second/pandoc");
    }
    // The shell's greetings come first; only its last line counts.
    const auto inShell = pandocAt("shell-bin");
    script(dir / "not-executable/pandoc", "exit 0\n", 0644);
    struct Case {
        std::string answer;
        std::optional<fs::path> found;
    };
    // The first answer has its path between blank lines, with spaces before it and a tab after,
    // and still counts. A bare name, a file without the execute bit and an empty answer all give
    // nothing.
    const Case cases[] = {
        {"Welcome!\n\n  " + inShell.string() + "\t\n\n", inShell},
        {"pandoc\n", std::nullopt},
        {(dir / "not-executable/pandoc").string() + "\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        writeFile(dir / "answer", c.answer);
        // Starts the count at zero for each case.
        fs::remove(asked);
        Pandoc::Finder finder(places);
        EXPECT_EQ(finder.path(), c.found) << c.answer;
        // The second call matters most for the cases that find nothing: the finder must remember
        // that it asked, even without a path to keep. The single line in `asked` proves it.
        EXPECT_EQ(finder.path(), c.found) << c.answer;
        EXPECT_TRUE(finder.shellAsked());
        EXPECT_EQ(lines(fileText(asked)).size(), 1u) << c.answer;
    }

    // Nothing found, and then installed in a fixed place: found without asking again.
    Pandoc::Finder later(places);
    // `answer` still holds the empty text of the last case, so the shell has nothing to offer.
    // Unlike a hit, this miss is not kept as the final answer, as the next call shows.
    EXPECT_FALSE(later.path());
    pandocAt("second");
    EXPECT_EQ(later.path(), dir / "second/pandoc");

    // A shell that never answers is given up on.
    places.shell = script(dir / "slow", "exec sleep 600\n");
    // The script uses exec, so `sleep` takes over the shell's own process and no child is left
    // behind when that process is ended. The limit of 200 ms is tiny beside the 600 s of sleep.
    places.shellLimit = std::chrono::milliseconds(200);
    // second/pandoc exists again by now and would be found before the shell is asked.
    places.fixed.clear();
    EXPECT_FALSE(Pandoc::Finder(places).path());
}

TEST(PandocExport, RewritesFileAddressesCommentsAndEscapedPaths) {
    struct Case {
        const char* text;
        bool obsidian;
        const char* rewritten;
        const char* decoded;
    };
    // `decoded` is expected from running `rewritten` through the second function, not from the
    // source text. A file address becomes a path in angle brackets with its escapes kept; decoding
    // then turns %20 into a space, which the brackets allow, and %C3%BC into the two UTF-8 bytes
    // of ü. The invalid %zz leaves its whole path alone, and so does a relative path. Comments go
    // only with `obsidian` set, and the spaces around them stay, hence the two spaces in "a  b ".
    const Case cases[] = {
        {"![a](file:///tmp/my%20pic.png) [b](pic.png)", false, "![a](</tmp/my%20pic.png>) [b](pic.png)",
         "![a](</tmp/my pic.png>) [b](pic.png)"},
        {"a %%hidden\nover lines%% b %%two%%", true, "a  b ", "a  b "},
        {"a %%kept%%", false, "a %%kept%%", "a %%kept%%"},
        {"![x](</tmp/bad%zzname.png>) ![y](<rel%20ative.png>)", false, "![x](</tmp/bad%zzname.png>) ![y](<rel%20ative.png>)",
         "![x](</tmp/bad%zzname.png>) ![y](<rel%20ative.png>)"},
        {"![ü](file:///tmp/%C3%BC.png)", false, "![ü](</tmp/%C3%BC.png>)", "![ü](</tmp/ü.png>)"},
    };
    for (const auto& c : cases) {
        const auto text = PandocExport::rewritten(c.text, c.obsidian);
        EXPECT_EQ(text, c.rewritten);
        EXPECT_EQ(PandocExport::decodingPaths(text), c.decoded);
    }
}

TEST(PandocExport, BuildsTheCommandLineForEverySetting) {
    TempDir dir;
    const auto exe = recordingPandoc(dir);
    Pandoc::Finder finder(Pandoc::Finder::Places{.fixed = {exe}});
    // Everything below compares command lines recorded by this script, so the finder must have
    // picked it and no other pandoc.
    ASSERT_EQ(finder.path(), exe);
    const auto installed = finder.capabilities(exe);

    const Pandoc::ReaderSettings none{}, all{true, true, true, true, true, true, true};
    struct Case {
        Pandoc::ReaderSettings settings;
        std::string reader;
    };
    const Case readers[] = {
        {none, "commonmark_x-attributes+emoji-alerts-superscript-subscript-smart"},
        {all, "commonmark_x-attributes+emoji+alerts+autolink_bare_uris+hard_line_breaks+wikilinks_title_after_pipe"},
        {{.alerts = true, .autoLinks = true, .obsidian = true},
         "commonmark_x-attributes+emoji+alerts+autolink_bare_uris-superscript-subscript-smart+wikilinks_title_after_pipe"},
        {{.superscript = true, .keepLineBreaks = true}, "commonmark_x-attributes+emoji-alerts-subscript+hard_line_breaks-smart"},
        {{.subscript = true, .smartPunctuation = true}, "commonmark_x-attributes+emoji-alerts-superscript"},
    };
    for (const auto& c : readers) EXPECT_EQ(Pandoc::reader(c.settings, *installed), c.reader);
    EXPECT_EQ(Pandoc::importWriter(*installed),
              "markdown-header_attributes-link_attributes-bracketed_spans-native_spans-native_divs-fenced_divs"
              "-simple_tables-multiline_tables-grid_tables-fenced_code_attributes-inline_code_attributes"
              "-raw_attribute-smart-escaped_line_breaks+mark");

    // The rows of the command line: filter with highlighting, folder with a file, the EPUB
    // title without one in the front matter, the profile's arguments last.
    fs::create_directories(dir / "notes");
    PandocExport::Job job{.row = 1, .target = dir / "notes/out.epub", .folder = dir / "notes", .text = "# Hi ==x==\n",
                          .highlight = true, .title = "Trip", .extra = {"--toc", "--toc-depth=2"}, .settings = none};
    // The export returns an optional error, so an empty result means success.
    ASSERT_FALSE(PandocExport::run(job, exe, *installed, dir.path()));
    auto argv = lines(fileText(dir / "bin/argv"));
    // Six fixed words, the output path, two words each for the filter, the resource path and the
    // title, and the profile's two: 6 + 1 + 6 + 2 = 15.
    ASSERT_EQ(argv.size(), 15u);
    EXPECT_EQ(std::vector(argv.begin(), argv.begin() + 6),
              (std::vector<std::string>{"--from", Pandoc::reader(none, *installed), "--to", "epub3", "--standalone", "--output"}));
    // Written beside the target under a hidden name, then moved into place.
    EXPECT_EQ(fs::path(argv[6]).parent_path(), dir / "notes");
    EXPECT_EQ(argv[6].find((dir / "notes/.").string()), 0u);
    EXPECT_EQ(fileText(dir / "notes/out.epub"), "out");
    EXPECT_EQ(entryNames(dir / "notes"), (std::set<std::string>{"out.epub"}));
    EXPECT_EQ(std::vector(argv.begin() + 7, argv.end()),
              (std::vector<std::string>{"--lua-filter", (dir / "tovra-pandoc-mark.lua").string(), "--resource-path",
                                        (dir / "notes").string(), "--metadata", "title=Trip", "--toc", "--toc-depth=2"}));
    // The text arrives with its == marks untouched; turning them into highlighting is left to the
    // Lua filter.
    EXPECT_EQ(fileText(dir / "bin/input"), "# Hi ==x==\n");

    // Untitled, no highlighting, another writer: rows 5 to 7 go.
    job = {.row = 0, .target = dir / "out.odt", .text = "x", .title = "Trip", .settings = all};
    ASSERT_FALSE(PandocExport::run(job, exe, *installed, dir.path()));
    argv = lines(fileText(dir / "bin/argv"));
    // The six fixed words and the output path. The job does have a title, but row 0 passes no
    // --metadata for it.
    EXPECT_EQ(argv.size(), 7u);
    EXPECT_EQ(argv[1], Pandoc::reader(all, *installed));

    // A filter that cannot be written stops the export before pandoc starts.
    fs::remove(dir / "bin/argv");
    job.highlight = true;
    // The last argument is the folder the filter is written to, and this one does not exist. The
    // recorded `argv` was deleted just before, so its absence afterwards shows that pandoc never
    // ran.
    const auto refused = PandocExport::run(job, exe, *installed, dir / "missing");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, "Pandoc could not convert the document.");
    EXPECT_FALSE(fs::exists(dir / "bin/argv"));

    // Pandoc gone since it was found.
    const auto gone = PandocExport::run({.row = 0, .target = dir / "gone.odt"}, dir / "nowhere/pandoc", *installed, dir.path());
    // The capabilities were read from another, working script, so the missing program is noticed
    // only when this export tries to start it.
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->message, "Pandoc isn’t installed.");
}

TEST(PandocExport, AnOlderPandocGetsOnlyTheExtensionsItKnows) {
    TempDir dir;
    // Lists like pandoc 2.17's: no alerts, no wiki-link titles, no mark, no Typst.
    const auto exe = script(dir / "pandoc", R"(case "$1" in
--list-input-formats) printf '%s\n' markdown docx html;;
--list-output-formats) printf '%s\n' odt latex;;
--list-extensions=commonmark_x) printf '%s\n' -attributes +emoji -autolink_bare_uris +superscript +subscript -hard_line_breaks +smart;;
--list-extensions=markdown) printf '%s\n' +header_attributes +smart -mark_not;;
esac
)");
    Pandoc::Finder finder(Pandoc::Finder::Places{.fixed = {exe}});
    const auto installed = finder.capabilities(exe);
    // Alerts and wiki-link titles are asked for, but this pandoc lists neither, so both are left
    // out of the reader instead of making pandoc refuse it.
    EXPECT_EQ(Pandoc::reader({.alerts = true, .autoLinks = true, .obsidian = true}, *installed),
              "commonmark_x-attributes+emoji+autolink_bare_uris-superscript-subscript-smart");
    // Of the extensions to switch off, only the two in the list are named. The entry `mark_not`
    // must not pass for `mark`: names are compared whole, so no +mark appears.
    EXPECT_EQ(Pandoc::importWriter(*installed), "markdown-header_attributes-smart");
    EXPECT_FALSE(installed->writes("typst"));
    EXPECT_FALSE(installed->reads("typst"));
    // Row 3 is Typst, which is not among the output formats listed above. The script would write
    // no file if it were started, so the message is what shows the refusal.
    const auto refused = PandocExport::run({.row = 3, .target = dir / "x.typ"}, exe, *installed, dir.path());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, "This Pandoc can’t export Typst.");
    EXPECT_FALSE(fs::exists(dir / "x.typ"));
}

TEST(PandocExport, AKilledRunLeavesTheEarlierFileWhole) {
    TempDir dir;
    // Writes part of a result to the output path and then kills itself, which stands for a pandoc
    // that dies halfway through its work.
    const auto exe = script(dir / "pandoc", R"(while [ $# -gt 0 ]; do [ "$1" = --output ] && printf 'part' > "$2"; shift; done
kill -KILL $$
)");
    writeFile(dir / "out/doc.rst", "earlier");
    // Empty capabilities do not refuse the format: the run gets as far as the script, as the
    // signal number in the error shows.
    const auto error = PandocExport::run({.row = 4, .target = dir / "out/doc.rst", .text = "x"}, exe, {}, dir.path());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, SIGKILL);
    // The partial text went only to the temporary file beside the target. That file is gone too,
    // as the list of entries below shows.
    EXPECT_EQ(fileText(dir / "out/doc.rst"), "earlier");
    EXPECT_EQ(entryNames(dir / "out"), (std::set<std::string>{"doc.rst"}));
}

TEST(PandocExport, TheRealPandocTakesEveryReaderAndWritesEveryFormatItKnows) {
    const auto exe = realPandoc();
    ASSERT_FALSE(exe.empty()) << "pandoc is installed by scripts/install-deps.sh";
    TempDir dir;
    Pandoc::Finder finder(Pandoc::Finder::Places{.fixed = {exe}});
    const auto installed = finder.capabilities(exe);
    // Steps of 9 give the 15 masks 0, 9, 18 up to 126, a sample of the 128 combinations. Each of
    // the seven settings is still seen both ways: all are off at 0, all but the first are on at
    // 126, and 9 turns on the first.
    for (int mask = 0; mask < 128; mask += 9) {
        const Pandoc::ReaderSettings settings{bool(mask & 1),  bool(mask & 2),  bool(mask & 4), bool(mask & 8),
                                              bool(mask & 16), bool(mask & 32), bool(mask & 64)};
        // Only success counts here: a reader with an extension this pandoc does not know makes it
        // fail, which `run` records.
        run({exe.string(), "--from", Pandoc::reader(settings, *installed), "--to", "native"}, "# a ==b== c\n");
    }
    for (std::size_t row = 0; row < Pandoc::exports.size(); ++row) {
        const auto& format = Pandoc::exports[row];
        // Formats this pandoc cannot write are skipped, so the test fits whichever one is
        // installed.
        if (!installed->writes(format.writer)) continue;
        const auto target = dir / (std::string("note.") + format.ext);
        const auto error = PandocExport::run(
            {.row = row, .target = target, .text = "# Heading One\n\nSome *text*.\n", .title = "Note"}, exe, *installed, dir.path());
        ASSERT_FALSE(error) << format.writer << ": " << error->suggestion;
        // ODT and EPUB files are zip archives, so unzip can test that every entry is whole.
        if (std::string_view(format.ext) == "odt" || std::string_view(format.ext) == "epub") run({"unzip", "-tq", target.string()});
        const auto reader = Pandoc::readerFor(target);
        ASSERT_TRUE(reader) << format.ext;
        // Some formats can be written but not read back, and OPML is left out by name; for those,
        // a successful export is the whole check.
        if (!installed->reads(*reader) || *reader == "opml") continue;
        EXPECT_NE(run({exe.string(), "-f", *reader, "-t", "plain", target.string()}).find("Heading One"), std::string::npos)
            << format.writer;
    }
}

TEST(PandocExport, TheRealPandocFindsPicturesDropsCommentsAndMarksText) {
    const auto exe = realPandoc();
    ASSERT_FALSE(exe.empty());
    TempDir dir;
    // The name has a space while the address below spells it %20, so the picture is found only if
    // the escape is undone on the way.
    writeFile(dir / "my picture.png", pngPicture(2, 2));
    Pandoc::Finder finder(Pandoc::Finder::Places{.fixed = {exe}});
    const auto installed = finder.capabilities(exe);
    const std::string text = "![pic](file://" + (dir / "my%20picture.png").string() + ")\n\na %%secret%% b\n\na ==b== c ==\n";
    for (const bool obsidian : {true, false}) {
        PandocExport::Job job{.row = 2, .target = dir / "out.tex", .folder = dir.path(),
                              .text = PandocExport::rewritten(text, obsidian), .highlight = true,
                              .extra = {"--toc"}, .settings = {.obsidian = obsidian}};
        ASSERT_FALSE(PandocExport::run(job, exe, *installed, dir.path()));
        const auto latex = fileText(dir / "out.tex");
        EXPECT_NE(latex.find((dir / "my picture.png").string()), std::string::npos) << latex;
        // Compares two truths and so checks both directions: the comment must be gone with
        // `obsidian` set and must still be there without it.
        EXPECT_EQ(latex.find("secret") == std::string::npos, obsidian);
        // Shows that the job's extra --toc reached pandoc.
        EXPECT_NE(latex.find("\\tableofcontents"), std::string::npos);
    }
    // The "mark" filter: a pair becomes a span of class "mark", a lone marker stays text.
    const auto filter = Pandoc::filter("mark", Pandoc::kMarkFilter, dir.path());
    ASSERT_TRUE(filter);
    const auto native = run({exe.string(), "-f", "commonmark_x", "-t", "native", "--lua-filter", filter->string()},
                            "a ==b== c ==\n");
    EXPECT_NE(native.find(R"(Span ( "" , [ "mark" ] , [] ) [ Str "b" ])"), std::string::npos) << native;
    EXPECT_NE(native.find(R"(Str "==")"), std::string::npos) << native;
}

// A picture the editor resized (an <img> with a "zoom:N%" style) reaches pandoc's writers as a
// picture of its drawn size; other tags stay raw HTML, which those writers drop as before.
TEST(PandocExport, AResizedPictureKeepsItsSize) {
    TempDir dir;
    // 200 by 100 pixels, so the zooms of 50, 25 and 150 per cent below give 100x50, 50x25 and
    // 300x150.
    writeFile(dir / "notes/wide pic.png", pngPicture(200, 100));
    const auto folder = std::optional<fs::path>(dir / "notes");
    const std::string absolute = (dir / "notes/wide%20pic.png").string();
    // `sized` is the expected tag. The size goes in just before the closing > or />, with
    // everything else kept byte for byte, upper case and single quotes included. A tag stays as it
    // is when it has no zoom, when its file is missing, when it already has a width, or when it
    // points to the web.
    const struct {
        std::string tag, sized;
    } cases[] = {
        {R"(<img src="wide pic.png" alt="a &amp; b" style="zoom:50%;" />)",
         R"(<img src="wide pic.png" alt="a &amp; b" style="zoom:50%;"  width="100" height="50"/>)"},
        {"<IMG SRC='file://" + absolute + "' STYLE='zoom:25%'>",
         "<IMG SRC='file://" + absolute + "' STYLE='zoom:25%' width=\"50\" height=\"25\">"},
        {R"(<img src="wide%20pic.png" style="zoom:150%;">)", R"(<img src="wide%20pic.png" style="zoom:150%;" width="300" height="150">)"},
        {R"(<img src="wide pic.png">)", R"(<img src="wide pic.png">)"},
        {R"(<img src="gone.png" style="zoom:50%;">)", R"(<img src="gone.png" style="zoom:50%;">)"},
        {R"(<img src="wide pic.png" width="7" style="zoom:50%;">)", R"(<img src="wide pic.png" width="7" style="zoom:50%;">)"},
        {R"(<img src="https://example.org/x.png" style="zoom:50%;">)", R"(<img src="https://example.org/x.png" style="zoom:50%;">)"},
    };
    // The letters around each tag show that the surrounding text survives.
    for (const auto& c : cases) EXPECT_EQ(PandocExport::sizedPictures("a " + c.tag + " b", folder), "a " + c.sized + " b");
    // Without a folder a relative picture cannot be found.
    EXPECT_EQ(PandocExport::sizedPictures(cases[0].tag, std::nullopt), cases[0].tag);

    const auto exe = realPandoc();
    ASSERT_FALSE(exe.empty());
    Pandoc::Finder finder(Pandoc::Finder::Places{.fixed = {exe}});
    const auto installed = finder.capabilities(exe);
    // Inline and as a block of its own, read back in pixels at pandoc's 96 per inch.
    const std::string text = "Inline <img src=\"wide pic.png\" alt=\"pic\" style=\"zoom:50%;\" /> here.\n\n"
                             "<img src=\"wide pic.png\" alt=\"pic\" style=\"zoom:50%;\" />\n";
    PandocExport::Job job{.row = 0, .target = dir / "notes/out.odt", .folder = folder, .text = text};
    ASSERT_FALSE(PandocExport::run(job, exe, *installed, dir.path()));
    const auto content = run({"unzip", "-p", (dir / "notes/out.odt").string(), "content.xml"});
    // Groups 1 and 2 are the width and height in inches. [^>]* keeps a match inside one tag, so
    // the size of one frame cannot be paired with that of the next.
    const Regex frame(R"(<draw:frame[^>]*svg:width="([\d.]+)in"[^>]*svg:height="([\d.]+)in")");
    const auto frames = frame.captures(content);
    ASSERT_EQ(frames.size(), 2u) << content;
    for (const auto& f : frames) {
        // Each group is an offset and a length into `content`.
        const auto inches = [&](std::size_t group) { return std::stod(content.substr(f[group]->first, f[group]->second)); };
        // 100 pixels at 96 per inch are about 1.042 inches. The half pixel of tolerance covers the
        // rounding of the decimals in the file.
        EXPECT_NEAR(inches(1) * 96, 100, 0.5) << content;
        EXPECT_NEAR(inches(2) * 96, 50, 0.5) << content;
    }
    // The picture itself must be packed into the document, not just referred to.
    EXPECT_EQ(run({"unzip", "-l", (dir / "notes/out.odt").string()}).find("Pictures/") != std::string::npos, true);
}
