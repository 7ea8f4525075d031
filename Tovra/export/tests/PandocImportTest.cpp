// PandocImportTest.cpp - File ▸ Import… with the real pandoc: real Word and HTML files become
// untitled documents whose pictures wait in their holding folders.
#include <gtest/gtest.h>

#include <regex>

#include "TovraCore/RopeMirror.hpp"
#include "assets/Assets.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "export/PandocImport.hpp"
#include "platform/ProcessRunner.hpp"
#include "testing/PngPicture.hpp"
#include "testing/TestEnv.hpp"

namespace fs = std::filesystem;

namespace tovra::test {
namespace {

// Full paths of everything below `folder`, folders included, so that two calls can be compared to
// find what an import added.
std::set<std::string> tree(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) out.insert(entry.path().string());
    return out;
}

// Runs the real pandoc against a private work folder. The host's callbacks record what an import
// creates, shows and reports, so the tests read `made`, `windows` and `alerts` instead of real
// windows and dialogs.
class PandocImportTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        finder = std::make_shared<Pandoc::Finder>(Pandoc::Finder::Places{.searchPath = std::getenv("PATH")});
        ASSERT_TRUE(finder->path()) << "pandoc is installed by scripts/install-deps.sh";
        // The import gets each new document from `makeUntitled`, which notes it in `made` before
        // handing it over. A document is thus on record even when its import fails later.
        host = std::make_shared<Pandoc::ImportHost>(Pandoc::ImportHost{
            .finder = finder,
            .main = queue,
            .holdRoot = work / "data/Untitled Assets",
            .makeUntitled = [this] { return made.emplace_back(untitled()); },
            .show = [this](const std::shared_ptr<MarkdownDocument>& document) { windows.push_back(document); },
            .alert = [this](const AppError& error) { alerts.push_back(error); },
        });
    }

    /// A Word file pandoc makes from `markdown`, its pictures from `work`/source.
    fs::path word(const std::string& name, const std::string& markdown) {
        // With no input file among the arguments pandoc reads the Markdown from standard input,
        // and it picks the output format from the extension of `file`. The working directory makes
        // a bare picture name such as a.png resolve in `work`/source.
        ProcessRunner::Options options;
        options.input = markdown;
        options.cwd = work / "source";
        const auto file = work / "in" / name;
        fs::create_directories(file.parent_path());
        fs::create_directories(work / "source");
        const auto made = ProcessRunner::run({finder->path()->string(), "-f", "markdown", "-o", file.string()}, options);
        EXPECT_TRUE(made.ok()) << made.error->suggestion;
        return file;
    }

    struct Outcome {
        std::shared_ptr<MarkdownDocument> document;
        std::optional<AppError> error;
    };
    // Starts every import before waiting for any. Outcomes are appended as completions arrive, so
    // with several files their order need not be that of `files`.
    std::vector<Outcome> importAll(const std::vector<fs::path>& files) {
        std::vector<Outcome> outcomes;
        for (const auto& file : files)
            Pandoc::importFile(file, host, [&](std::shared_ptr<MarkdownDocument> document, std::optional<AppError> error) {
                outcomes.push_back({std::move(document), std::move(error)});
            });
        EXPECT_TRUE(pumpUntil([&] { return outcomes.size() == files.size(); }));
        return outcomes;
    }
    static std::string text(const std::shared_ptr<MarkdownDocument>& document) { return document->mirror()->text(); }
    // Only computes the path from the document's hold ID; the folder need not exist, which the
    // failure test relies on.
    fs::path held(const std::shared_ptr<MarkdownDocument>& document) { return host->holdRoot / document->holdId(); }

    // Declared before `runtime`, whose initializer already creates a folder in it; members are
    // initialized in the order of declaration.
    TempDir work;
    // A runtime folder exists whenever the session gives one.
    EnvGuard runtime{"XDG_RUNTIME_DIR", work.mkdir("run").string()};
    std::shared_ptr<Pandoc::Finder> finder;
    std::shared_ptr<Pandoc::ImportHost> host;
    // `made` has every document the host created, `windows` only those an import went on to show.
    std::vector<std::shared_ptr<MarkdownDocument>> made, windows;
    std::vector<AppError> alerts;
};

TEST_F(PandocImportTest, WordPicturesMoveIntoTheHoldingFolderBesideNamesAlreadyThere) {
    fs::create_directories(work / "run");
    // The two pictures differ in size, so their bytes differ too, and the comparison further down
    // would notice if they were swapped.
    writeFile(work / "source/a.png", pngPicture(3, 2));
    writeFile(work / "source/b.png", pngPicture(2, 3));
    const auto file = word("Report.docx", "# Findings\n\n![A caption](a.png)\n\nInline ![](b.png) picture.\n\n$$x^2$$\n");

    const auto first = importAll({file});
    ASSERT_TRUE(first[0].document) << first[0].error->suggestion;
    const auto document = first[0].document;
    EXPECT_EQ(windows, std::vector{document});
    const auto body = text(document);
    EXPECT_NE(body.find("# Findings"), std::string::npos) << body;
    // The captioned figure: a bare picture in a paragraph of its own (pandoc before 3.0 reads
    // a Word caption as a paragraph of text); display math on lines of its own.
    const std::regex figure(R"((^|\n)!\[[^\]]*\]\(file://[^)]+\.png\)\n)");
    // The link must fill its line: the inline picture has words before and after it on its line
    // and cannot satisfy this pattern.
    EXPECT_TRUE(std::regex_search(body, figure)) << body;
    // Accepts both spellings of the exponent, x^2 and x^{2}.
    EXPECT_TRUE(std::regex_search(body, std::regex(R"(\$\$\nx\^\{?2\}?\n\$\$)"))) << body;
    const auto pictures = entryNames(held(document));
    ASSERT_EQ(pictures.size(), 2u);
    for (const auto& name : pictures)
        EXPECT_NE(body.find(Assets::fileAddress(held(document) / name)), std::string::npos) << name << "\n" << body;
    // Only the filter stays in the scratch folder.
    EXPECT_EQ(entryNames(work / "run/tovra"), (std::set<std::string>{"tovra-pandoc-import.lua"}));

    // The same names already held: -2, then -3, and the links follow.
    host->makeUntitled = [&] {
        // Fills the holding folder before the import sees the document. For a picture p.png both
        // p.png and p-2.png are taken, so the first free name is p-3.png.
        auto next = made.emplace_back(untitled());
        for (const auto& name : pictures) {
            const fs::path taken(name);
            writeFile(held(next) / name, "taken");
            writeFile(held(next) / (taken.stem().string() + "-2" + taken.extension().string()), "taken");
        }
        return next;
    };
    const auto second = importAll({file})[0].document;
    ASSERT_TRUE(second);
    for (const auto& name : pictures) {
        const fs::path taken(name);
        const auto moved = held(second) / (taken.stem().string() + "-3" + taken.extension().string());
        // Equal bytes show that each picture got the number belonging to its own name, and that no
        // "taken" file was linked in its place.
        EXPECT_EQ(fileText(moved), fileText(held(document) / name));
        EXPECT_NE(text(second).find(Assets::fileAddress(moved)), std::string::npos) << text(second);
    }
}

TEST_F(PandocImportTest, HtmlNamesNeitherReachOutsideTheMediaFolderNorMatterInCase) {
    // Lies two levels above the page, exactly where ../../x.png leads; the second address spells
    // the same dots percent-encoded.
    writeFile(work / "x.png", pngPicture(2, 2));
    writeFile(work / "in/page/HTML-Page.HTML",
              "<h1>Outside</h1><p><img src=\"../../x.png\"><img src=\"%2e%2e/%2e%2e/x.png\">"
              "<img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\"></p>"
              "<figure><img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==\">"
              "<figcaption>Figure words</figcaption></figure>");
    // Taken after the test has written its own files, so that whatever is new later comes from the
    // import.
    const auto before = tree(work.path());
    const auto outcome = importAll({work / "in/page/HTML-Page.HTML"})[0];
    ASSERT_TRUE(outcome.document) << outcome.error->suggestion;
    const auto body = text(outcome.document);
    EXPECT_NE(body.find("# Outside"), std::string::npos) << body;
    // A figure keeps its picture alone, without caption or title.
    EXPECT_EQ(body.find("Figure words"), std::string::npos) << body;
    EXPECT_TRUE(std::regex_search(body, std::regex(R"(\n\n!\[\]\([^)]+\)\n)"))) << body;
    // New are the scratch folder's filter and the document's own holding folder, nothing else.
    auto added = tree(work.path());
    for (const auto& item : before) added.erase(item);
    for (const auto& item : added) {
        // Paths are matched by prefix, which covers everything inside the two allowed folders. The
        // holding root and its parent are named separately because the import creates them on the
        // way.
        const bool ours = item.rfind((work / "run").string(), 0) == 0 || item.rfind(held(outcome.document).string(), 0) == 0 ||
                          item == host->holdRoot.string() || item == (work / "data").string();
        EXPECT_TRUE(ours) << item;
    }
    EXPECT_FALSE(fs::exists(work / "run/tovra/media"));
}

TEST_F(PandocImportTest, FailuresShowOneAlertAndLeaveNoFolder) {
    // The extension is accepted, so this one fails in the conversion itself, unlike the .xyz file
    // below, which is turned away earlier.
    writeFile(work / "in/broken.docx", "not a zip");
    const auto outcome = importAll({work / "in/broken.docx"})[0];
    EXPECT_FALSE(outcome.document);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Pandoc could not convert the document.");
    EXPECT_FALSE(alerts[0].suggestion.empty());
    EXPECT_TRUE(windows.empty());
    // The failed import's document is still in `made`, which gives the ID of the folder that must
    // not be there.
    EXPECT_FALSE(fs::exists(held(made.at(0))));
    EXPECT_EQ(entryNames(work / "run/tovra"), (std::set<std::string>{"tovra-pandoc-import.lua"}));

    // Refused before anything starts: quietly.
    writeFile(work / "in/notes.xyz", "x");
    const auto refused = importAll({work / "in/notes.xyz"})[0];
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, Pandoc::kFileReadUnsupportedScheme);
    // Still the one alert from the broken file; the refusal reached only the completion.
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(PandocImportTest, ThreeFilesGiveThreeUntitledDocuments) {
    const std::vector files{word("one.docx", "# One\n"), word("two.docx", "# Two\n"), word("three.docx", "")};
    const auto outcomes = importAll(files);
    // A set, since the imports may finish in any order; a text delivered twice would leave it
    // short of three. The empty Word file comes back as a lone newline.
    std::set<std::string> texts;
    for (const auto& outcome : outcomes) {
        ASSERT_TRUE(outcome.document);
        EXPECT_FALSE(outcome.document->filePath());
        texts.insert(text(outcome.document));
    }
    EXPECT_EQ(texts, (std::set<std::string>{"# One\n", "# Two\n", "\n"}));
    EXPECT_EQ(windows.size(), 3u);
}

}  // namespace
}  // namespace tovra::test
