// LinkRewriteTest.cpp - links rewritten through the real page: closed files written back in
// their own form or left alone for each reason, open documents changed in their window as one
// undo step, and batches whose undo replays the journal to the same bytes.
#include <gtkmm.h>

#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <sstream>
#include <tuple>

#include "document/DocumentError.hpp"
#include "document/EncodingNames.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "links/LinkError.hpp"
#include "links/LinkFilter.hpp"
#include "links/LinkJournal.hpp"
#include "links/LinkRewrite.hpp"
#include "links/MoveBatch.hpp"
#include "links/WindowLinks.hpp"
#include "folders/FileOps.hpp"
#include "folders/UndoManager.hpp"
#include "platform/Scheduler.hpp"
#include "testing/TestEnv.hpp"
#include "web/PageKind.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;

// Holds what a rewrite asks of its surroundings, with two switches for the tests: whether the file
// counts as open, and a hook that runs between reading and writing it. Tests of whole batches
// reuse the same services.
class LinkRewriteTest : public FeatureTest<> {
protected:
    /// The outcome of one rewrite: its reply, or the failure's message and kind.
    struct Outcome {
        // Empty after a failure, when error holds the message. Both are empty if the rewrite did
        // not answer in time.
        std::optional<json> reply;
        std::string error;
    };
    // Turns a rewrite that answers by callback into a plain return value: it starts the work, runs
    // the main loop until the outcome is there, and catches what replyOf throws for a failed one.
    // A timeout is recorded as a test failure and gives an empty Outcome.
    Outcome await(std::function<void(LinkDone)> start) {
        std::optional<LinkOutcome> outcome;
        start([&](LinkOutcome o) { outcome = std::move(o); });
        EXPECT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
        if (!outcome) return {};
        try {
            return {replyOf(std::move(*outcome)), {}};
        } catch (const std::exception& error) {
            return {std::nullopt, error.what()};
        }
    }
    // Builds the context of a single file move, neither a folder nor a restoring one, under the
    // test's root. Nothing is renamed on disk, so the names in it need not exist.
    json renamed(const fs::path& file, const fs::path& from, const fs::path& to) {
        const std::vector<WikiRename::Move> moves{{from, to, files.path(), false, false}};
        return LinkRewrite::context(file, moves, {}, {}, true, [](const fs::path&) { return true; });
    }

    // Declared ahead of rewrites, whose initializer uses it: members are initialized in the order
    // they are declared.
    SerialQueue worker;
    // What the services answer when asked whether a file is open. It is read at the time of the
    // call, so a test can switch it without building the services again.
    bool openNow = false;
    // Changes a file behind the rewrite's back. It is empty by default, and calling an empty
    // std::function throws, hence the check in the lambda below.
    std::function<void(const fs::path&)> meanwhile;
    LinkRewriteServices rewrites{worker, queue, [this](const fs::path&) { return openNow; },
                                 [this](const fs::path& file) {
                                     if (meanwhile) meanwhile(file);
                                 }};
};

// A closed file is written back with its byte-order mark and line endings, or left alone, for
// each reason a rewrite must not write it.
TEST_F(LinkRewriteTest, ClosedFilesKeepTheirFormOrStayUntouched) {
    // A closed file has no page of its own, so the page of this untitled document does the parsing
    // for it.
    const auto parsing = untitled();
    const auto parser = shown(parsing);
    const auto a = files.path() / "a.md";
    struct Case {
        const char* name;
        std::string before;
        fs::path to;
        std::string after;  // empty: untouched
        std::string error;
        // Runs after the switches are reset and before the file is written, so a case starts from
        // known state and changes just what it names.
        std::function<void()> setUp = {};
    };
    // The byte E9 followed by a space is not valid UTF-8, so the file is taken as Latin-1. That
    // encoding has no Ω, so the rewrite is refused and the message must name the character; é does
    // fit, and goes into the link as the single byte E9.
    const std::string latin1 = "caf\xE9 [a](a.md)\n";
    for (auto& c : std::vector<Case>{
             {"BOM and CRLF kept", "\xEF\xBB\xBF# T\r\n[a](a.md)\r\n", files.path() / "b.md",
              "\xEF\xBB\xBF# T\r\n[a](b.md)\r\n", ""},
             {"mixed line endings", "x\r\n[a](a.md)\n", files.path() / "b.md", "",
              "because the text encoding of its contents can’t be determined"},
             {"Latin-1 file and a name it cannot hold", latin1, files.path() / "\u03a9.md", "", "\u03a9"},
             {"Latin-1 file and a name it holds", latin1, files.path() / "\u00e9.md", "caf\xE9 [a](\xE9.md)\n", ""},
             {"opened meanwhile", "[a](a.md)\n", files.path() / "b.md", "", DocumentError::conflict().what(),
              [this] { openNow = true; }},
             {"changed on disk between read and write", "[a](a.md)\n", files.path() / "b.md", "", "",
              [this] {
                  // Opening the stream truncates the file, so the rewrite finds other bytes than
                  // it read and must not write over them.
                  meanwhile = [](const fs::path& file) { std::ofstream(file, std::ios::binary) << "[a](a.md) edited\n"; };
              }},
         }) {
        // Both switches belong to the fixture and outlast a case. An openNow left at true would
        // turn the next case into a conflict of the wrong kind.
        openNow = false;
        meanwhile = {};
        if (c.setUp) c.setUp();
        const auto file = files.write("closed.md", c.before);
        const auto outcome = await([&](LinkDone done) {
            LinkRewrite::rewriteClosed(rewrites, file, renamed(file, a, c.to), parser, nullptr, std::move(done));
        });
        if (!c.after.empty()) {
            ASSERT_TRUE(outcome.reply) << c.name << ": " << outcome.error;
            EXPECT_EQ(fileText(file), c.after) << c.name;
            // A closed file's reply carries a boolean here. A reply without the key gives null,
            // which does not equal true.
            EXPECT_EQ(outcome.reply->value("changed", json()), true) << c.name;
            continue;
        }
        EXPECT_FALSE(outcome.reply) << c.name;
        // An empty expected error is found in any message, so such a case asks only that the
        // rewrite failed.
        EXPECT_NE(outcome.error.find(c.error), std::string::npos) << c.name << ": " << outcome.error;
        // The case that sets the hook has changed the file itself, so the bytes of before no
        // longer apply to it.
        if (!meanwhile) {
            EXPECT_EQ(fileText(file), c.before) << c.name << ": untouched";
        }
    }
    // All cases write to the same closed.md, so this check holds only while the case that edits
    // the file on disk is the last of the table.
    EXPECT_EQ(fileText(files.path() / "closed.md"), "[a](a.md) edited\n") << "the change on disk stays";

    // The page's own "changed" wins: false with a new text still writes the file.
    meanwhile = {};
    // The original handler still makes the new text, and only its changed flag is turned to false.
    // The replacement stays in the parser's page, so this part has to come after the table.
    script(*parser->web(), R"JS(
      const original = tovra.handlers['wiki.rewrite'];
      tovra.handlers['wiki.rewrite'] = async (p, m) => { const r = await original(p, m); r.result.changed = false; return r; };
      return true;)JS");
    const auto file = files.write("closed.md", "[a](a.md)\n");
    const auto outcome = await([&](LinkDone done) {
        LinkRewrite::rewriteClosed(rewrites, file, renamed(file, a, files.path() / "b.md"), parser, nullptr, std::move(done));
    });
    ASSERT_TRUE(outcome.reply) << outcome.error;
    // The write follows from the text being different, while the reply passes the page's flag on
    // as it was given.
    EXPECT_EQ(fileText(file), "[a](b.md)\n");
    EXPECT_EQ(outcome.reply->value("changed", json()), false);
}

// An open document changes through its page, outside its undo history; one it may not change is
// only asked.
TEST_F(LinkRewriteTest, OpenDocumentsChangeInTheirWindow) {
    const auto a = files.path() / "a.md", b = files.path() / "b.md";
    const auto document = open("open.md", "# Open\n\n[a](a.md) and [[a]]\n");
    routeEdits(document);
    const auto controller = shown(document);
    // The document itself is handed over here, not the services for closed files, because its page
    // holds the text that counts.
    auto outcome = await([&](LinkDone done) {
        LinkRewrite::rewriteOpen(document, *document->filePath(), renamed(*document->filePath(), a, b), nullptr, nullptr,
                                 std::move(done));
    });
    ASSERT_TRUE(outcome.reply) << outcome.error;
    // For an open document this is a number: one for the Markdown link and one for the wiki link.
    EXPECT_EQ(outcome.reply->value("changed", 0), 2);
    EXPECT_EQ(pageText(*controller->web()), "# Open\n\n[a](b.md) and [[b]]\n");
    EXPECT_EQ(fileText(*document->filePath()), "# Open\n\n[a](a.md) and [[a]]\n") << "no file is written";
    // The mirror follows the page after a delay, so it is polled, while the page's own text could
    // be compared at once.
    EXPECT_TRUE(pumpUntil([&] { return document->mirror()->text() == "# Open\n\n[a](b.md) and [[b]]\n"; }));
    // The move's own undo takes the rewrite back; the note's undo history does not hold it.
    bool undone = false;
    // The callback tells when the page has carried the command out. Without waiting for it, the
    // unchanged text below would prove nothing.
    controller->call(PageKind::cmdExecute, {{"commandId", "undo"}}, [&](const BridgeResult&) { undone = true; });
    ASSERT_TRUE(pumpUntil([&] { return undone; }));
    EXPECT_EQ(pageText(*controller->web()), "# Open\n\n[a](b.md) and [[b]]\n");

    // An unconfirmed legacy encoding: asked only.
    const auto legacy = MarkdownDocument::open(files.write("legacy.md", "caf\x80 [x](x.md)\n"), documentServices());
    const auto legacyWindow = shown(legacy);
    // The refusal below depends on this. If the byte 80 were ever read as a confirmed encoding,
    // the rest of this part would test something else.
    ASSERT_FALSE(legacy->encodingConfirmed());
    // Taken from the page, so the test need not know which character the byte 80 was decoded to.
    const auto legacyText = pageText(*legacyWindow->web());
    outcome = await([&](LinkDone done) {
        LinkRewrite::rewriteOpen(legacy, *legacy->filePath(), renamed(*legacy->filePath(), a, b), nullptr, nullptr,
                                 std::move(done));
    });
    ASSERT_TRUE(outcome.reply) << outcome.error;
    // The note links to x.md and the move is of a.md, so asking succeeds with no change. The
    // default of -1 keeps a reply without the key from passing as zero.
    EXPECT_EQ(outcome.reply->value("changed", -1), 0) << "nothing would change";
    // This move does touch the note's link. Now there would be a change, so the rewrite fails, its
    // message names the encoding, and the page keeps its text.
    outcome = await([&](LinkDone done) {
        LinkRewrite::rewriteOpen(legacy, *legacy->filePath(), renamed(*legacy->filePath(), files.path() / "x.md", b),
                                 nullptr, nullptr, std::move(done));
    });
    EXPECT_FALSE(outcome.reply);
    EXPECT_NE(outcome.error.find(encodingDisplayName(legacy->encoding())), std::string::npos) << outcome.error;
    EXPECT_EQ(pageText(*legacyWindow->web()), legacyText);

    // A page that cannot apply now (an input method composing) answers stale.
    script(*controller->web(), "tovra.handlers['wiki.rewrite'] = async () => ({result: {stale: true}}); return true;");
    // The stub ignores its arguments, so the outcome rests on the stale answer alone. It must come
    // out as a failure and not as a reply without changes.
    outcome = await([&](LinkDone done) {
        LinkRewrite::rewriteOpen(document, *document->filePath(), renamed(*document->filePath(), a, b), nullptr, nullptr,
                                 std::move(done));
    });
    EXPECT_FALSE(outcome.reply);
    EXPECT_EQ(outcome.error, DocumentError::flushFailed("link update during composition").what());
}

// Batches through the real page: a rename, its undo replaying the journal to the same bytes, the
// redo, a chain that makes a strict journal, and a failure part way that stays journalled.
TEST_F(LinkRewriteTest, BatchesReplayTheirJournalOnUndo) {
    // The service runs on the real GLib clock and not on the fixture's manual one, so running the
    // main loop is enough to let a batch finish.
    GLibScheduler glib;
    LinkService service(glib);
    const auto notes = files.path();
    std::vector<fs::path> linking;
    // Five closed files with a plain link, an angle-bracket link with "./" and a fragment, and a
    // wiki link with an alias. Their order matters further down, where the third one fails.
    for (int i = 0; i < 5; ++i)
        linking.push_back(files.write("n" + std::to_string(i) + ".md", "# N\n\n[a](a.md) [A](<./a.md#x>) [[a|alias]]\n"));
    files.write("a.md", "# A\n");
    files.write("other.md", "no link here\n");
    const auto document = open("open.md", "[a](a.md)\n");
    routeEdits(document);
    const auto window = shown(document);
    MoveBatchServices services{rewrites, [&] { return std::vector{document}; }, [] { return true; }, [] { return false; }};
    // File names and bytes together, so comparing two snapshots also shows whether the renames
    // were taken back. Of the open document it sees only the file on disk.
    const auto snapshot = [&] {
        std::map<std::string, std::string> all;
        for (const auto& entry : fs::directory_iterator(notes)) all[entry.path().filename().string()] = fileText(entry.path());
        return all;
    };
    // Does the renames on disk first, since the batch updates links after a move and does not move
    // files itself. Gives an empty string for success and the error's message otherwise.
    const auto batch = [&](std::vector<WikiRename::Move> moves) {
        for (const auto& m : moves) fs::rename(m.old, m.next);
        // Two levels: the optional says whether the batch has ended, and the pointer in it is null
        // when it ended without an error.
        std::optional<std::exception_ptr> result;
        MoveBatch::run(service, services, moves, {}, window, [&](std::exception_ptr e) { result = e; });
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }));
        if (!result || !*result) return std::string();
        try {
            std::rethrow_exception(*result);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    };
    // restoring marks the move as an undo or a redo, which looks for a journal to replay. A move
    // made afresh passes false.
    const auto move = [&](const char* from, const char* to, bool restoring) {
        return WikiRename::Move{notes / from, notes / to, notes, false, restoring};
    };

    const auto before = snapshot();
    EXPECT_EQ(batch({move("a.md", "b.md", false)}), "");
    auto after = snapshot();
    // Each link changes in its name only: "./", the angle brackets, the fragment and the alias
    // stay as written.
    EXPECT_EQ(after["n3.md"], "# N\n\n[a](b.md) [A](<./b.md#x>) [[b|alias]]\n");
    EXPECT_EQ(after["other.md"], "no link here\n");
    EXPECT_EQ(pageText(*window->web()), "[a](b.md)\n");
    // The rename from a.md to b.md stored its journal under the key that the opposite, restoring
    // move asks for. If the two keys differed, the undo would find nothing to replay.
    ASSERT_EQ(service.linkHistory().count(MoveBatch::lookupKey({move("b.md", "a.md", true)})), 1u)
        << "the undo's lookup key is the rename's key";

    EXPECT_EQ(batch({move("b.md", "a.md", true)}), "");
    EXPECT_EQ(snapshot(), before) << "undo replays the inverse edits";
    EXPECT_EQ(pageText(*window->web()), "[a](a.md)\n");
    EXPECT_EQ(batch({move("a.md", "b.md", true)}), "");
    EXPECT_EQ(snapshot(), after) << "redo replays the undo's inverse edits";

    // A → B → C in one batch is strict.
    EXPECT_EQ(batch({move("b.md", "c.md", false), move("c.md", "d.md", false)}), "");
    // The newest journal under the key is the one of this batch. The name c.md is the target of
    // the first move and the source of the second, which is what makes a chain.
    EXPECT_TRUE(service.linkHistory()[MoveBatch::batchKey({move("b.md", "c.md", false), move("c.md", "d.md", false)})]
                    .back()->strict);
    // The links go from b to d in one step, with no trace of c.
    EXPECT_EQ(fileText(linking[0]), "# N\n\n[a](d.md) [A](<./d.md#x>) [[d|alias]]\n");

    // The third of the five closed files fails: two stay rewritten and journalled.
    meanwhile = [&](const fs::path& file) {
        // The other files pass the hook unharmed. For n2.md the text appended after its read makes
        // the write a conflict, and the batch ends there.
        if (file == linking[2]) std::ofstream(file, std::ios::app) << "edited\n";
    };
    EXPECT_EQ(batch({move("d.md", "e.md", false)}), DocumentError::conflict().what());
    // The hook would otherwise edit n2.md again while the undo runs.
    meanwhile = {};
    const auto failed = service.linkHistory()[MoveBatch::batchKey({move("d.md", "e.md", false)})].back();
    // A batch that broke off keeps its journal, marked as not complete, so that a later undo can
    // still take back the part that was done.
    EXPECT_FALSE(failed->complete);
    EXPECT_EQ(failed->entries.size(), 3u) << "the open document and the first two files";
    EXPECT_EQ(fileText(linking[1]), "# N\n\n[a](e.md) [A](<./e.md#x>) [[e|alias]]\n");
    // The batch did not get as far as n3.md, so its links still name d.md, although the file is
    // called e.md by now.
    EXPECT_EQ(fileText(linking[3]), "# N\n\n[a](d.md) [A](<./d.md#x>) [[d|alias]]\n");
    // The undo gives the file its old name and replays the unfinished journal. It reports that not
    // everything could be updated, and still restores n1.md. The links in n3.md are right again
    // without an edit, since they never left d.md.
    EXPECT_EQ(batch({move("e.md", "d.md", true)}), "Some file links couldn’t be updated. Check the affected documents.");
    EXPECT_EQ(fileText(linking[1]), "# N\n\n[a](d.md) [A](<./d.md#x>) [[d|alias]]\n") << "what it could take back";

    // A file over the bound is not read: its links stay, and the batch says so.
    const auto large = files.write("large.md", std::string(100, '-') + "\n[a](d.md)\n");
    // large.md has 111 bytes: 100 dashes, a newline, nine for the link and a last newline. The
    // linking files have about 43 to 50, so a bound of 90 leaves out just the large one.
    services.bounds.fileBytes = 90;
    EXPECT_EQ(batch({move("d.md", "f.md", false)}),
              "Links in “large.md” weren’t updated because the document is too large. Choose Tools ▸ Check Links… to "
              "review them.");
    EXPECT_EQ(fileText(large), std::string(100, '-') + "\n[a](d.md)\n");
    EXPECT_EQ(fileText(linking[0]), "# N\n\n[a](f.md) [A](<./f.md#x>) [[f|alias]]\n") << "the others follow";
}

// Looking for the moved names first gives exactly the bytes that sending every file gives, on
// names with spaces, "#", "&" and decomposed accents, and on Latin-1 and UTF-16 files.
TEST_F(LinkRewriteTest, ThePreFilterEqualsSendingEveryFile) {
    const auto parsing = untitled();
    const auto parser = shown(parsing);
    const std::string cafe = "Cafe\xCC\x81 #1 & co";  // NFD
    // Writes the same tree under whichever root it is given, so that the filtered and the
    // unfiltered run start from equal bytes.
    const auto fill = [&](const std::string& root) {
        files.write(root + "/" + cafe + ".md", "# Caf\n[up](Sub%20Dir/deep.md)\n");
        files.write(root + "/Sub Dir/deep.md", "[c](../Cafe%CC%81%20%231%20&%20co.md) [[deep]]\n");
        files.write(root + "/Sub Dir/inner note.md", "[d](deep.md)\n");
        // One note for each way of spelling a moved name: raw, percent-escaped, as an HTML entity,
        // with composed accents, in another letter case, as a folder in a path, inside a code
        // block, and in two other encodings. The UTF-16 text is given with its length because it
        // holds zero bytes, at which a plain literal would end.
        const std::vector<std::pair<std::string, std::string>> notes{
            {"plain.md", "[c](<" + cafe + ".md>)\n"},
            {"escaped.md", "[c](Cafe%CC%81%20%231%20&%20co.md#x)\n"},
            {"amp.md", "<a href=\"Cafe\xCC\x81 #1 &amp; co.md\">c</a>\n"},
            {"nfc.md", "[c](<Caf\xC3\xA9 #1 & co.md>) [[CAF\xC3\x89 #1 & CO]]\n"},
            {"folder.md", "[f](Sub%20Dir/inner%20note.md) [[Sub Dir/inner note]] [[inner note]]\n"},
            {"code.md", "```\n[c](<" + cafe + ".md>)\n```\n"},
            {"latin1.md", "caf\xE9 [f](Sub%20Dir/deep.md)\n"},
            {"utf16.md", std::string("\xFF\xFE[\0f\0]\0(\0S\0u\0b\0%\0" "2\0" "0\0D\0i\0r\0/\0d\0e\0e\0p\0.\0m\0d\0)\0\n\0", 46)},
            {"unrelated.md", "nothing to see [x](elsewhere.md)\n"},
        };
        // These link to a note that does not move. They are what the filter is there to leave out.
        for (int i = 0; i < 20; ++i) files.write(root + "/filler" + std::to_string(i) + ".md", "[o](other.md)\n");
        for (const auto& [name, text] : notes) files.write(root + "/" + name, text);
    };
    // Paths are taken relative to the root, so the trees of two different roots can be compared
    // directly.
    const auto tree = [&](const fs::path& root) {
        std::map<std::string, std::string> all;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            if (entry.is_regular_file()) all[fs::relative(entry.path(), root).string()] = fileText(entry.path());
        return all;
    };
    GLibScheduler glib;
    LinkService service(glib);
    std::map<std::string, std::map<std::string, std::string>> results;
    // The two runs differ only in their root and in the flag that turns the filter on.
    for (const auto& [root, filter] : std::vector<std::pair<std::string, bool>>{{"filtered", true}, {"every", false}}) {
        fill(root);
        const auto notes = files.path() / root;
        // A note and a folder in one batch, the folder marked by the fourth value. Links into the
        // folder have to follow for the notes inside it too.
        const std::vector<WikiRename::Move> moves{
            {notes / (cafe + ".md"), notes / "Neu & #2.md", notes, false, false},
            {notes / "Sub Dir", notes / "Other Dir", notes, true, false},
        };
        for (const auto& m : moves) fs::rename(m.old, m.next);
        if (filter) {
            // Asks the filter directly as well. Equal trees alone would not show that it left
            // anything out, since sending each file gives the same result.
            const auto sent = filterCandidates({(notes / "unrelated.md").string(), (notes / "escaped.md").string(),
                                                (notes / "utf16.md").string(), (notes / "filler3.md").string()},
                                               moves, {(notes / "Other Dir/inner note.md").string()}, {});
            EXPECT_EQ(sent.sent, std::vector<std::string>({(notes / "escaped.md").string(), (notes / "utf16.md").string()}));
        }
        MoveBatchServices services{rewrites, [] { return std::vector<std::shared_ptr<MarkdownDocument>>{}; },
                                   [] { return true; }, [] { return false; }, {}, filter};
        std::optional<std::exception_ptr> result;
        MoveBatch::run(service, services, moves, {}, parser, [&](std::exception_ptr e) { result = e; });
        ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
        // The optional holds a value by now, and a null pointer in it means that the batch ended
        // without an error.
        EXPECT_FALSE(*result) << root;
        results[root] = tree(notes);
    }
    // The central check. A note the filter wrongly left out would keep its old link in one tree
    // and have the new one in the other.
    EXPECT_EQ(results["filtered"], results["every"]);
    auto& after = results["filtered"];
    EXPECT_EQ(after["plain.md"], "[c](<" + cafe + ".md>)\n") << "a bare # starts a fragment: no link to the note";
    // "Neu & #2.md" is written in the link's own escaped form: the spaces become %20 and the #
    // becomes %23, while & stays. The fragment #x behind the name is kept.
    EXPECT_EQ(after["escaped.md"], "[c](Neu%20&%20%232.md#x)\n");
    EXPECT_EQ(after["code.md"], "```\n[c](<" + cafe + ".md>)\n```\n");
    // Both links that name the folder follow it. [[inner note]] gives the note's name alone, which
    // the move did not change.
    EXPECT_EQ(after["folder.md"], "[f](Other%20Dir/inner%20note.md) [[Other Dir/inner note]] [[inner note]]\n");
    EXPECT_EQ(after["latin1.md"], "caf\xE9 [f](Other%20Dir/deep.md)\n");
    // This note moved along with its folder and links to the note that was renamed. It is as deep
    // as before, so "../" stays and only the name changes.
    EXPECT_EQ(after["Other Dir/deep.md"], "[c](../Neu%20&%20%232.md) [[deep]]\n");
}

// A closed note is read once, by the filter, and its rewrite takes those bytes; one changed on
// disk after that read is read again, so the change stays and its links still follow the move.
TEST_F(LinkRewriteTest, ABatchReadsAClosedNoteOnceUnlessItChanged) {
    const auto parsing = untitled();
    const auto parser = shown(parsing);
    const auto notes = files.path() / "once";
    files.write("once/a.md", "# A\n");
    // Two notes with the same text: later.md is changed after the filter has read it, and
    // earlier.md is left as it was.
    const auto changed = files.write("once/later.md", "[a](a.md)\n");
    const auto kept = files.write("once/earlier.md", "[a](a.md)\n");
    files.write("once/other.md", "no link here\n");
    const std::vector<WikiRename::Move> moves{{notes / "a.md", notes / "b.md", notes, false, false}};
    fs::rename(moves[0].old, moves[0].next);
    GLibScheduler glib;
    LinkService service(glib);
    // A copy, so that the counter is this test's own. The copied functions still read the
    // fixture's switches.
    auto counted = rewrites;
    counted.times = std::make_shared<RewriteTimes>();
    MoveBatchServices services{counted, [] { return std::vector<std::shared_ptr<MarkdownDocument>>{}; },
                               [] { return true; }, [] { return false; }};
    // Runs between the filter's read and the rewrites. That is earlier than the fixture's hook,
    // which strikes between a file's last read and its write and so ends in a conflict.
    services.afterFilter = [&] { std::ofstream(changed, std::ios::binary) << "[a](a.md) edited\n"; };
    std::optional<std::exception_ptr> result;
    MoveBatch::run(service, services, moves, {}, parser, [&](std::exception_ptr e) { result = e; });
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    // Reports the batch's message and goes on, so the checks of the bytes below still run and show
    // how far it got.
    if (*result) {
        try {
            std::rethrow_exception(*result);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // Both changes are there: the text added on disk and the new target of the link.
    EXPECT_EQ(fileText(changed), "[a](b.md) edited\n");
    EXPECT_EQ(fileText(kept), "[a](b.md)\n");
    // Two notes were rewritten and one read is counted, so earlier.md was rewritten from the bytes
    // that the filter had already read.
    EXPECT_EQ(counted.times->reads.load(), 1u) << "only the note changed after the filter is read again";
}

// The real file actions: a rename, its Undo and its Redo each leave every file as the journal
// says, byte for byte; each window is told once per batch, and with the backlinks shown two
// batches within the delay refresh them once.
TEST_F(LinkRewriteTest, FileActionsRenameUndoAndRedo) {
    int refreshes = 0;
    // Installed before the document's window is made, so that the window gets a link port whose
    // refreshes run on the manual scheduler and are counted.
    services->makeLinkPort = [&](WindowContext& window) {
        return makeWindowLinks(window, scheduler, [&](WindowContext&) { ++refreshes; });
    };
    const auto notes = files.path() / "notes";
    files.write("notes/a.md", "# A\n");
    files.write("notes/x.md", "[a](a.md) [[a]]\n");
    files.write("notes/sub/y.md", "![[a]] [up](../a.md)\n");
    const auto document = open("notes/open.md", "[a](./a.md)\n");
    routeEdits(document);
    const auto window = shown(document);
    // Wraps the page's own handler, so that the page counts the calls and still acts on them.
    script(*window->web(), "window.wikiChanges = 0; const original = tovra.handlers['wiki.changed'];"
                           "tovra.handlers['wiki.changed'] = async (p, m) => { wikiChanges++; return original(p, m); };"
                           "return true;");
    // The batches ask for this through their services each time, so setting it further down takes
    // effect for the undo and the redo but not for the rename.
    bool backlinks = false;
    GLibScheduler glib;
    LinkService service(glib);
    MoveBatchServices batches{rewrites, [&] { return std::vector{document}; }, [] { return true; }, [&] { return backlinks; }};
    std::vector<std::string> errors;
    // The service hands over the moves once the files have been moved, and waits for done. It has
    // to be called after a failed batch too, or the service would stay busy. It is captured by
    // value because the batch answers after this function has returned.
    service.setBatchRun([&](auto moves, auto excluded, LinkService::Done done) {
        MoveBatch::run(service, batches, std::move(moves), std::move(excluded), window, [&, done](std::exception_ptr e) {
            if (e) errors.push_back("failed");
            done();
        });
    });
    // The file actions need the service, and the service needs their undo manager, so the second
    // link is made once both exist.
    FileOps fileOps(service, queue, {[&] { return std::vector{document}; }, [&](const std::exception& e) { errors.push_back(e.what()); }});
    service.setUndo(fileOps.undo());
    const auto tree = [&] {
        std::map<std::string, std::string> all;
        for (const auto& entry : fs::recursive_directory_iterator(notes))
            if (entry.is_regular_file()) all[fs::relative(entry.path(), notes).string()] = fileText(entry.path());
        return all;
    };
    // A file action returns before its links are updated. Reading the files without this wait
    // could catch them halfway.
    const auto settled = [&] { return pumpUntil([&] { return !service.busy(); }); };
    const auto wikiChanges = [&] { return script(*window->web(), "return wikiChanges;").get<int>(); };

    auto before = tree();
    // The open document's text lives in its window and is checked there, so its file is left out
    // of each comparison of trees.
    before.erase("open.md");
    fileOps.move(notes / "a.md", notes / "b.md", "Rename", true, notes);
    ASSERT_TRUE(settled());
    auto after = tree();
    EXPECT_EQ(after["x.md"], "[a](b.md) [[b]]\n");
    EXPECT_EQ(after["sub/y.md"], "![[b]] [up](../b.md)\n");
    EXPECT_EQ(pageText(*window->web()), "[a](./b.md)\n");
    EXPECT_TRUE(pumpUntil([&] { return wikiChanges() == 1; })) << "the window is told once";
    after.erase("open.md");

    backlinks = true;
    // The undo gives a.md its name back and starts a batch of its own, which replays the rename's
    // journal.
    fileOps.undo().undo();
    ASSERT_TRUE(settled());
    auto undone = tree();
    undone.erase("open.md");
    EXPECT_EQ(undone, before);
    EXPECT_EQ(pageText(*window->web()), "[a](./a.md)\n");
    fileOps.undo().redo();
    ASSERT_TRUE(settled());
    auto redone = tree();
    redone.erase("open.md");
    EXPECT_EQ(redone, after);
    EXPECT_EQ(pageText(*window->web()), "[a](./b.md)\n");
    // The message is evaluated only when the check fails, so front() is not reached on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front();

    // The manual clock has not moved, so the refresh is still waiting. The rename ran while the
    // backlinks were hidden, which leaves the undo and the redo as the two batches that asked for
    // it.
    EXPECT_EQ(refreshes, 0);
    scheduler.advance(std::chrono::seconds(2));
    EXPECT_EQ(refreshes, 1) << "two batches within the delay refresh once";
}

// A real folder of notes: a note renamed and a folder moved through the file actions. Every line
// that changed is printed as a before/after table and compared with the expected one: each
// written form of a link follows, look-alikes in code and plain mentions do not, and the open
// document changes in its window only. Undo brings every file back to its bytes (SHA-256), Redo
// to its bytes after.
TEST_F(LinkRewriteTest, AFolderOfNotesFollowsARenameAndAFolderMove) {
    const auto notes = files.path() / "notes";
    files.write("notes/Road Trip.md", "# Road Trip\n\n## Day 1\n");
    files.write("notes/forms.md",
                "[a](Road%20Trip.md)\n\n"
                "[b](<Road Trip.md>)\n\n"
                "[c](./Road%20Trip.md#day-1)\n\n"
                "<a href=\"Road%20Trip.md\">d</a>\n\n"
                "[e] and [e][]\n\n"
                "[e]: <Road Trip.md> \"Trip\"\n\n"
                "[[Road Trip]]\n\n"
                "[[Road Trip#Day 1|the trip]]\n\n"
                "![[Road Trip]]\n\n"
                "Road Trip.md is a plain mention, `[[Road Trip]]` code.\n\n"
                "```\n[a](Road%20Trip.md) [[Road Trip]]\n```\n");
    // Its first two links leave the folder and need one more "../" after the move. Budget.md moves
    // along with the note, so that link stays.
    files.write("notes/Projects/Plan.md", "# Plan\n\n[trip](../Road%20Trip.md) and [home](../index.md)\n\n[sibling](Budget.md)\n");
    // Both of its links lead to a note that moves with it, so this file must not appear in the
    // table.
    files.write("notes/Projects/Budget.md", "# Budget\n\n[[Plan]] [plan](./Plan.md)\n");
    // Here the folder comes nearer: the link loses its "../", while the wiki link, written from
    // the root, grows by Archive.
    files.write("notes/Archive/old.md", "[plan](../Projects/Plan.md) [[Projects/Plan]]\n");
    const std::string indexText = "# Index\n\n[trip](Road%20Trip.md)\n\n[plan](Projects/Plan.md) [[Projects/Plan]]\n";
    const auto document = open("notes/index.md", indexText);
    routeEdits(document);
    const auto window = shown(document);
    GLibScheduler glib;
    LinkService service(glib);
    MoveBatchServices batches{rewrites, [&] { return std::vector{document}; }, [] { return true; }, [] { return false; }};
    std::vector<std::string> errors;
    service.setBatchRun([&](auto moves, auto excluded, LinkService::Done done) {
        MoveBatch::run(service, batches, std::move(moves), std::move(excluded), window, [&, done](std::exception_ptr e) {
            if (e) errors.push_back("a batch failed");
            done();
        });
    });
    FileOps fileOps(service, queue, {[&] { return std::vector{document}; }, [&](const std::exception& e) { errors.push_back(e.what()); }});
    service.setUndo(fileOps.undo());
    const auto settled = [&] { return pumpUntil([&] { return !service.busy(); }); };
    // Every file's bytes by its path in the folder, the open document's as its window shows it.
    const auto texts = [&] {
        std::map<std::string, std::string> all;
        for (const auto& entry : fs::recursive_directory_iterator(notes))
            if (entry.is_regular_file()) all[fs::relative(entry.path(), notes).string()] = fileText(entry.path());
        // Replaces the text read from disk, which still has the old links, with what the window
        // shows.
        all["index.md"] = pageText(*window->web());
        return all;
    };
    // Unlike texts(), this takes index.md from disk too, so equal hashes also say that the open
    // document's file was not written.
    const auto sha256 = [&] {
        std::map<std::string, std::string> all;
        for (const auto& entry : fs::recursive_directory_iterator(notes))
            if (entry.is_regular_file()) {
                const auto bytes = fileText(entry.path());
                all[fs::relative(entry.path(), notes).string()] =
                    Glib::Checksum::compute_checksum(Glib::Checksum::Type::SHA256, bytes);
            }
        return all;
    };
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    };

    const auto textsBefore = texts();
    const auto hashesBefore = sha256();
    // Two actions, each settled before the next. The folder move has to find the links as the
    // rename left them, and each action becomes an undo step of its own.
    fileOps.move(notes / "Road Trip.md", notes / "Long Journey.md", "Rename", true, notes);
    ASSERT_TRUE(settled());
    fileOps.move(notes / "Projects", notes / "Archive" / "Projects", "Move", true, notes);
    ASSERT_TRUE(settled());
    const auto textsAfter = texts();
    const auto hashesAfter = sha256();
    ASSERT_TRUE(errors.empty()) << errors.front();

    using Row = std::tuple<std::string, std::size_t, std::string, std::string>;
    std::vector<Row> table;
    for (const auto& [name, text] : textsAfter) {
        // Leads a file's new name back to its old one. "Archive/Projects/Plan.md" loses the eight
        // characters of "Archive/" and becomes "Projects/Plan.md", while "Archive/old.md" was
        // there before and keeps its name.
        auto old = name == "Long Journey.md" ? std::string("Road Trip.md") : name;
        if (old.starts_with("Archive/Projects/")) old.erase(0, std::string("Archive/").size());
        ASSERT_TRUE(textsBefore.count(old)) << name << " came from nowhere";
        const auto before = lines(textsBefore.at(old)), after = lines(text);
        // A rewrite stays within its line, so the lines of both texts can be paired by number. A
        // differing count would make the pairs below meaningless.
        ASSERT_EQ(before.size(), after.size()) << name;
        for (std::size_t i = 0; i < after.size(); ++i)
            if (before[i] != after[i]) table.emplace_back(name, i + 1, before[i], after[i]);
    }
    std::cout << "file                      line  before → after\n";
    for (const auto& [file, line, before, after] : table)
        std::cout << std::left << std::setw(26) << file << std::setw(6) << line << before << "  →  " << after << "\n";
    // Rows come in the order of the map, by the bytes of the name, so capitals stand before small
    // letters, and then by line. They show both actions together: Plan.md's first link became
    // "../Long%20Journey.md" with the rename and gained its second "../" with the folder's move.
    const std::vector<Row> expected{
        {"Archive/Projects/Plan.md", 3, "[trip](../Road%20Trip.md) and [home](../index.md)",
         "[trip](../../Long%20Journey.md) and [home](../../index.md)"},
        {"Archive/old.md", 1, "[plan](../Projects/Plan.md) [[Projects/Plan]]",
         "[plan](Projects/Plan.md) [[Archive/Projects/Plan]]"},
        {"forms.md", 1, "[a](Road%20Trip.md)", "[a](Long%20Journey.md)"},
        {"forms.md", 3, "[b](<Road Trip.md>)", "[b](<Long Journey.md>)"},
        {"forms.md", 5, "[c](./Road%20Trip.md#day-1)", "[c](./Long%20Journey.md#day-1)"},
        {"forms.md", 7, "<a href=\"Road%20Trip.md\">d</a>", "<a href=\"Long%20Journey.md\">d</a>"},
        {"forms.md", 11, "[e]: <Road Trip.md> \"Trip\"", "[e]: <Long Journey.md> \"Trip\""},
        {"forms.md", 13, "[[Road Trip]]", "[[Long Journey]]"},
        {"forms.md", 15, "[[Road Trip#Day 1|the trip]]", "[[Long Journey#Day 1|the trip]]"},
        {"forms.md", 17, "![[Road Trip]]", "![[Long Journey]]"},
        {"index.md", 3, "[trip](Road%20Trip.md)", "[trip](Long%20Journey.md)"},
        {"index.md", 5, "[plan](Projects/Plan.md) [[Projects/Plan]]",
         "[plan](Archive/Projects/Plan.md) [[Archive/Projects/Plan]]"},
    };
    EXPECT_EQ(table, expected);
    EXPECT_EQ(fileText(notes / "index.md"), indexText) << "the open document is changed in its window, not on disk";

    // The last action is undone first: the folder goes back, then the note gets its old name. Each
    // step has to settle before the next one, as its links are replayed after the files have
    // moved.
    fileOps.undo().undo();
    ASSERT_TRUE(settled());
    fileOps.undo().undo();
    ASSERT_TRUE(settled());
    EXPECT_EQ(sha256(), hashesBefore) << "Undo gives every file its bytes back";
    EXPECT_EQ(pageText(*window->web()), indexText);
    // The redo goes in the order of the actions themselves, the rename and then the folder.
    fileOps.undo().redo();
    ASSERT_TRUE(settled());
    fileOps.undo().redo();
    ASSERT_TRUE(settled());
    EXPECT_EQ(sha256(), hashesAfter) << "Redo gives every file its bytes after";
    // The hashes cover the file on disk, which did not change, so the window's text needs a check
    // of its own.
    EXPECT_EQ(pageText(*window->web()), textsAfter.at("index.md"));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace tovra::test
