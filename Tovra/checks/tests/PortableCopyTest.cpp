// PortableCopyTest.cpp - portable copies of real folders: every failure leaves nothing behind,
// documents keep their bytes or are saved the way they were, the archive read back by real
// readers, the report byte for byte, the output-name rules, the limits at their edges, and a
// destination that appears just before the final move.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <glib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <clocale>
#include <functional>
#include <map>
#include <regex>
#include <system_error>

#include "checks/PortableCopy.hpp"
#include "platform/CHandle.hpp"
#include "shell/Localization.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"
#include "TovraCore/CoreError.hpp"
#include "TovraCore/Functions.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;
using Entry = PortableCopyPlan::Entry;
using Case = CheckFailure::Case;

namespace {

// Runs PortableCopy::write on real temporary folders and compares how each call ended and which
// bytes it left on disk. A test fills the notes folder, takes a snapshot of it with capture,
// builds a plan by hand from document and copied entries, and writes into a second folder. The
// snapshot comes after the notes are written and has to name the documents whose texts the plan
// carries, since a text for a document that was not read is refused. outcomeOf turns exceptions
// into short strings, so tables of rows can state the expected end. The checkpoint and afterRead
// hooks let a test cancel, look inside or interfere at a chosen moment of the write.
const char* caseName(Case kind) {
    switch (kind) {
    case Case::readOnly: return "readOnly";
    case Case::linksLeftChanged: return "linksLeftChanged";
    case Case::limit: return "limit";
    case Case::large: return "large";
    case Case::largeResource: return "largeResource";
    case Case::unreadable: return "unreadable";
    case Case::encoding: return "encoding";
    case Case::symbolicLink: return "symbolicLink";
    case Case::changed: return "changed";
    case Case::editorChanged: return "editorChanged";
    case Case::invalidOutput: return "invalidOutput";
    case Case::destinationExists: return "destinationExists";
    }
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a case is added. At run time such a value gives "?", which no row expects.
    return "?";
}

/// How a call ended: "ok", a failure's case name, "cancelled", or "errno N".
std::string outcomeOf(const std::function<void()>& body) {
    // An exception of another type passes through and fails the test, so it is never mistaken for
    // an expected outcome.
    try {
        body();
        return "ok";
    } catch (const CheckFailure& failure) {
        return caseName(failure.kind());
    } catch (const TovraCore::TaskCancelled&) {
        return "cancelled";
    } catch (const std::system_error& error) {
        // The raw number is compared by the rows: a missing source gives "errno 2" (ENOENT), a
        // file created twice "errno 17" (EEXIST).
        return "errno " + std::to_string(error.code().value());
    }
}

/// A program's exit status and standard output.
struct Run {
    // Stays -1 when the program could not be started, so a comparison with 0 fails then too.
    int status = -1;
    std::string out;
};
Run run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers borrow from argv, which outlives the synchronous call below. The cast is needed
    // because GLib takes char** for the arguments.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    // GLib finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    char* out = nullptr;
    int status = -1;
    GError* error = nullptr;
    // No search-path flag is given, so the program has to be named by its path. Standard error is
    // discarded, which leaves the status and standard output to compare.
    if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr,
                      &status, &error)) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return {};
    }
    // Frees the output when the function returns, after the return value has copied it into its
    // string.
    const CHandle<char, g_free> owned(out);
    // A clean exit becomes 0. Anything else stays the raw wait status, so on Linux an exit code of
    // 1 shows up as 256; compare with 0 only.
    return {g_spawn_check_wait_status(status, nullptr) ? 0 : status, out};
}

/// Every file below `folder` by its "/"-separated relative path, with its bytes.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    // The map sorts by path, so a result can be compared with a literal whatever order the folder
    // is walked in. Folders are not listed, so an empty one does not show.
    std::map<std::string, std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file()) out[item.path().lexically_relative(folder).string()] = fileText(item.path());
    return out;
}

/// The file's bytes, read in one go (for large files).
std::string wholeFile(const fs::path& file) {
    // Opening at the end makes tellg the file's size, so the string is allocated once; seekg then
    // goes back to the start for the read.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Gives the expected Latin-1 bytes of a UTF-8 text. The result is empty when GLib cannot convert
// it, for example when a character has no place in Latin-1.
std::string latin1Of(const std::string& utf8) {
    gsize written = 0;
    const CHandle<char, g_free> converted(
        g_convert(utf8.data(), static_cast<gssize>(utf8.size()), "ISO-8859-1", "UTF-8", nullptr, &written, nullptr));
    return converted ? std::string(converted.get(), written) : std::string();
}

// Three separate folders keep the roles apart: notes is the root being copied, out receives the
// copies, and elsewhere holds a file outside the root. Because out starts empty, whatever left
// returns was put there by the test or by a write.
class PortableCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // gettext ignores LANGUAGE under the plain C locale.
        locale_ = std::setlocale(LC_ALL, nullptr);
        // The old locale's name is copied into a string before this call, because setlocale may
        // reuse the storage its earlier result points to.
        std::setlocale(LC_ALL, "C.UTF-8");
        Localization::init(TOVRA_TEST_LOCALE_DIR);
    }
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    void TearDown() override { std::setlocale(LC_ALL, locale_.c_str()); }

    /// The snapshot of the notes folder, reading `documents` (relative paths) as a window does.
    /// `open` are the open texts, by relative path.
    DocumentCheckSnapshot capture(const std::vector<std::string>& documents, DocToolsLimits limits = {},
                                  const std::map<std::string, DocumentCheckSnapshot::File>& open = {}) const {
        DocumentCheckSnapshot::Options options;
        options.limits = limits;
        std::map<std::string, DocumentCheckSnapshot::File> buffers;
        // The callers use relative names, but the snapshot's documents are keyed by absolute path,
        // so each name is joined to the notes folder.
        for (const auto& [name, file] : open) buffers[(notes / name).string()] = file;
        // The list must not be empty, since its first document is also passed on its own.
        return DocumentCheckSnapshot::read(notes.path().string(), (notes / documents.front()).string(), documents,
                                           std::move(buffers), {}, nullptr, options);
    }
    /// An entry copied byte for byte from `name` of the notes folder.
    Entry copied(const std::string& name, const std::string& path) const { return {(notes / name).string(), path, {}}; }
    /// An entry with the text `text` for `name`.
    Entry document(const std::string& name, const std::string& path, const std::string& text) const {
        // The filled third field sets this apart from a copied entry: the write takes this text
        // and encodes it the way the source document was saved.
        return {(notes / name).string(), path, text};
    }
    /// What the destination folder holds.
    std::set<std::string> left() const { return entryNames(out.path()); }
    /// The hidden folders of writes left in the destination folder.
    std::set<std::string> hiddenLeft() const {
        // For tests whose earlier rows leave finished copies in the destination folder, where left
        // would not be empty even after a clean failure.
        std::set<std::string> hidden;
        for (const auto& name : left())
            if (name.starts_with(PortableCopy::kTemporaryPrefix)) hidden.insert(name);
        return hidden;
    }

    // The snapshot's root. Sources outside it, or reached through a link, are refused.
    TempDir notes;
    TempDir out;
    // Holds the secret file that a link in the notes folder, and one plan directly, point at.
    TempDir elsewhere;
    std::string locale_;
    // As a member it is constructed before SetUp runs, so the texts are already English when
    // localization is initialized. The report test sets another language for a row.
    EnvGuard language_{"LANGUAGE", "en"};
};

// -- All or nothing ------------------------------------------------------------------------------

TEST_F(PortableCopyTest, EveryFailureLeavesNeitherTheHiddenFolderNorTheDestination) {
    notes.write("a.md", "# A\n");
    // The lone byte 0xE9 is not valid UTF-8, so this document is read in a legacy encoding. The
    // row that adds U+4E2D relies on that encoding having no such character.
    notes.write("latin.md", "caf\xe9\n");
    // 64 bytes against the document limit of 32 set below, so the snapshot leaves this document
    // out and its row ends in "large".
    notes.write("big.md", std::string(64, 'x'));
    notes.write("pictures/one.png", "0123456789");
    // One byte longer than one.png. Together they make 10 + 11 = 21 bytes, one over the total of
    // 20, and this file alone is one over the file limit of 10.
    notes.write("pictures/two.png", "01234567890");
    const auto secret = elsewhere.write("secret.png", "secret");
    notes.symlink(secret.string(), "pictures/linked.png");
    notes.symlink((notes / "pictures").string(), "shortcut");
    // A plain blocking open of a pipe without a writer waits forever, so the row that expects
    // "unreadable" also shows that the write does not hang on one.
    ASSERT_EQ(::mkfifo((notes / "pipe.png").c_str(), 0600), 0);
    DocToolsLimits small;
    small.documentBytes = 32;
    const auto snapshot = capture({"a.md", "latin.md", "big.md"}, small);
    // The "encoding" and "large" rows mean something only if the first document was read and the
    // second was not, so the test stops here otherwise.
    ASSERT_TRUE(snapshot.documents.contains((notes / "latin.md").string()));
    ASSERT_FALSE(snapshot.documents.contains((notes / "big.md").string()));

    // The code "missing" is what makes this issue block. The report test passes issues with other
    // codes, such as "obsidianSyntax", and those copies are written.
    const auto blocking = DocumentCheckIssue{(notes / "a.md").string(), 0, 0, 1, 1, "x", "missing", "x"};
    struct Row {
        const char* name;
        PortableCopyPlan plan;
        bool zip = false;
        PortableCopy::Options options = {};
        const char* outcome = "";
        /// Where the write is cancelled, by the flag the caller holds.
        std::optional<PortableCopy::Checkpoint> cancelAt = {};
    };
    // A valid entry to put ahead of the failing one, so that many rows fail on the second entry
    // rather than the first.
    const auto a = document("a.md", "a.md", "# A\n");
    const auto one = copied("pictures/one.png", "one.png");
    PortableCopy::Options tenBytes, twentyBytes, grown, touched, stepByStep;
    tenBytes.limits.fileBytes = 10;
    twentyBytes.limits.totalBytes = 20;
    // Adds an eleventh byte to the picture once a source has been read. The longer file stays for
    // the rows that follow, which set no size limit and so are not affected.
    grown.afterRead = [&](const std::string&) { writeFile(notes / "pictures/one.png", "0123456789+"); };
    touched.afterRead = [&](const std::string& source) {
        // The access time is left as it is and the modification time moves, while size and content
        // stay the same. Only the timestamp can give this change away.
        const struct ::timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    };
    // The link rows run with and without this option, because a link has to be refused either way,
    // both as the file itself and as a folder on the path.
    stepByStep.stepByStep = true;
    using Point = PortableCopy::Checkpoint;
    // A plan reads as entries, issues and the number of web links. The row cancelled at the report
    // counts 2 links, because a plan with neither issues nor links writes no report.
    const Row rows[] = {
        {"no entries", {{}, {}, 0}, false, {}, "invalidOutput"},
        {"an issue that blocks", {{a}, {blocking}, 0}, false, {}, "invalidOutput"},
        {"a path rule", {{a, document("a.md", "x/../a.md", "# A\n")}, {}, 0}, false, {}, "invalidOutput"},
        {"a source swapped for a link", {{a, copied("pictures/linked.png", "linked.png")}, {}, 0}, true, {},
         "symbolicLink"},
        {"the same, step by step", {{a, copied("pictures/linked.png", "linked.png")}, {}, 0}, false, stepByStep,
         "symbolicLink"},
        {"a linked folder in the path", {{a, copied("shortcut/one.png", "one.png")}, {}, 0}, false, {},
         "symbolicLink"},
        {"a linked folder, step by step", {{a, copied("shortcut/one.png", "one.png")}, {}, 0}, false, stepByStep,
         "symbolicLink"},
        {"a text behind a linked folder", {{a, document("shortcut/one.png", "one.md", "x")}, {}, 0}, false, {},
         "symbolicLink"},
        {"a source outside the root", {{a, {secret.string(), "secret.png", {}}}, {}, 0}, false, {}, "symbolicLink"},
        {"a source with .. in it", {{a, copied("pictures/../a.md", "b.md")}, {}, 0}, false, {}, "symbolicLink"},
        {"not a regular file", {{a, copied("pipe.png", "pipe.png")}, {}, 0}, false, {}, "unreadable"},
        {"a missing source", {{a, copied("gone.png", "gone.png")}, {}, 0}, false, {}, "errno 2"},
        {"over the total", {{one, copied("pictures/two.png", "two.png")}, {}, 0}, true, twentyBytes, "limit"},
        {"a large file", {{a, copied("pictures/two.png", "two.png")}, {}, 0}, false, tenBytes, "largeResource"},
        {"grown while read", {{a, one}, {}, 0}, true, grown, "changed"},
        {"touched while read", {{a, one}, {}, 0}, false, touched, "changed"},
        {"a character Latin-1 lacks", {{a, document("latin.md", "latin.md", "caf\u00e9 \u4e2d\n")}, {}, 0}, false, {},
         "encoding"},
        {"a text whose document was too large", {{a, document("big.md", "big.md", "x")}, {}, 0}, false, {}, "large"},
        {"a text whose document was never read", {{a, document("pictures/one.png", "one.md", "x")}, {}, 0}, false, {},
         "unreadable"},
        {"cancelled before an entry", {{a, one}, {}, 0}, false, {}, "cancelled", Point::entry},
        {"cancelled between archive entries", {{a, one}, {}, 0}, true, {}, "cancelled", Point::archiveEntry},
        {"cancelled after the report", {{a, one}, {}, 2}, false, {}, "cancelled", Point::report},
        {"cancelled before the move", {{a, one}, {}, 0}, true, {}, "cancelled", Point::move},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, because a cancelled object stays cancelled and would stop the
        // following rows too.
        const CHandle<GCancellable, g_object_unref> cancellable(g_cancellable_new());
        auto options = row.options;
        std::vector<Point> reached;
        options.checkpoint = [&](Point at) {
            reached.push_back(at);
            // An empty cancelAt compares unequal to any checkpoint, so rows without one are never
            // cancelled.
            if (at == row.cancelAt) g_cancellable_cancel(cancellable.get());
        };
        EXPECT_EQ(outcomeOf([&] {
                      PortableCopy::write(row.plan, snapshot, out / "Copy", row.zip, cancellable.get(), options);
                  }),
                  row.outcome);
        if (row.cancelAt) {
            // The last checkpoint reached has to be the one that cancelled. A later one would mean
            // that the write went on after the cancellation.
            EXPECT_EQ(reached.back(), *row.cancelAt);
        }
        // Comparing the whole folder covers the destination, the hidden folder and any stray file
        // at once.
        EXPECT_EQ(left(), std::set<std::string>{});
    }
}

TEST_F(PortableCopyTest, AnExistingDestinationStopsTheWriteBeforeAnythingIsMade) {
    notes.write("a.md", "# A\n");
    const auto snapshot = capture({"a.md"});
    const PortableCopyPlan plan{{document("a.md", "a.md", "# A\n")}, {}, 0};
    for (const bool zip : {false, true}) {
        SCOPED_TRACE(zip);
        // The list is built before the loop body runs, so the file and the folder both exist
        // during either write and the final comparison can expect the two of them.
        for (const auto& existing : {out.write("Copy", "file"), out.mkdir("Folder")}) {
            bool reached = false;
            PortableCopy::Options options;
            options.checkpoint = [&](PortableCopy::Checkpoint) { reached = true; };
            EXPECT_EQ(outcomeOf([&] { PortableCopy::write(plan, snapshot, existing, zip, nullptr, options); }),
                      "destinationExists");
            // No checkpoint was reached, so the refusal came before the first entry and not at the
            // final move.
            EXPECT_FALSE(reached);
        }
        EXPECT_EQ(left(), (std::set<std::string>{"Copy", "Folder"}));
        EXPECT_EQ(fileText(out / "Copy"), "file");
    }
    // A dangling link is something at the destination too.
    notes.symlink(notes / "nowhere", "link");
    // A check that follows links would find nothing at this path, so the write has to look at the
    // link itself.
    EXPECT_EQ(outcomeOf([&] { PortableCopy::write(plan, snapshot, notes / "link", false); }), "destinationExists");
}

TEST_F(PortableCopyTest, AFolderCopyIsAssembledInAPrivateHiddenFolderAndMovedIntoPlace) {
    notes.write("Notes/a.md", "# A\n\n![](../pictures/one.png)\n");
    // The length is given because the bytes contain a NUL; built from the bare literal, the string
    // would end after 8 of the 10 bytes.
    notes.write("pictures/one.png", std::string("\x89PNG\r\n\x1a\n\0\1", 10));
    const auto snapshot = capture({"Notes/a.md"});
    // The picture moves next to the document, so the text already carries the new link. The write
    // stores the text it is given, and the old link in the notes does not matter.
    const PortableCopyPlan plan{{document("Notes/a.md", "Notes/a.md", "# A\n\n![](one.png)\n"),
                                 copied("pictures/one.png", "Notes/one.png")},
                                {},
                                0};
    std::vector<std::string> seen;
    PortableCopy::Options options;
    options.checkpoint = [&](PortableCopy::Checkpoint at) {
        // Only just before the move is the copy complete and still under its hidden name.
        if (at != PortableCopy::Checkpoint::move) return;
        for (const auto& name : left()) {
            seen.push_back(name);
            struct ::stat st {};
            ASSERT_EQ(::stat((out / name).c_str(), &st), 0);
            // Only the owner may enter the folder while it is being filled. The mask 07777 also
            // brings in the set-id and sticky bits, so none of these may be set either.
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            // The copy is assembled one level down, in Documents. The finished copy has Notes at
            // its top, so it is this inner folder's content that ends up at the destination.
            EXPECT_EQ(entryNames(out / name), std::set<std::string>{"Documents"});
        }
    };
    PortableCopy::write(plan, snapshot, out / "Notes Copy", false, nullptr, options);
    // Stops the test before seen[0] is used on an empty list, and shows that the write has a
    // single item in the destination folder at that moment.
    ASSERT_EQ(seen.size(), 1u);
    // The prefix is followed by a UUID in capitals, in groups of 8, 4, 4, 4 and 12 hexadecimal
    // digits.
    const std::regex hidden(R"(\.tovra-copy-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})");
    EXPECT_TRUE(std::regex_match(seen[0], hidden)) << seen[0];
    EXPECT_EQ(left(), std::set<std::string>{"Notes Copy"});
    EXPECT_EQ(filesBelow(out / "Notes Copy"),
              (std::map<std::string, std::string>{{"Notes/a.md", "# A\n\n![](one.png)\n"},
                                                  {"Notes/one.png", std::string("\x89PNG\r\n\x1a\n\0\1", 10)}}));
}

// -- Bytes ---------------------------------------------------------------------------------------

TEST_F(PortableCopyTest, DocumentsKeepTheirBytesOrAreSavedAsTheyWere) {
    // Carries two things a careless save would lose: bytes that are not UTF-8, and CRLF line ends.
    const std::string latin = "caf\xe9\r\nna\xefve\r\n";
    // A little-endian byte order mark and three UTF-16 units. Both lengths are spelled out because
    // every second byte of the text is NUL.
    const std::string utf16 = std::string("\xff\xfe", 2) + std::string("h\0i\0\n\0", 6);
    notes.write("latin.md", latin);
    notes.write("utf16.md", utf16);
    // Opened as Latin-1, as a user may choose for a file that could be another legacy encoding.
    const std::vector<std::uint8_t> latinBytes(latin.begin(), latin.end());
    const auto decoded = TovraCore::decodeTextAs(latinBytes, TovraCore::TextEncoding::latin1());
    // The crlf flag is needed later: the edited text has bare line feeds, and only this flag tells
    // the write to save them as CRLF.
    ASSERT_TRUE(decoded && decoded->crlf);
    // Holds the raw bytes beside the decoded text and the way it was saved, so an unchanged text
    // can go out with the very same bytes.
    const DocumentCheckSnapshot::File open{SharedText(latinBytes),   decoded->text,  decoded->encoding,
                                           decoded->bom, decoded->crlf, {}};
    const auto snapshot = capture({"latin.md", "utf16.md"}, {}, {{"latin.md", open}});
    // Taken from the snapshot and not typed again, so the entry's text is exactly the document's
    // and the original bytes are expected back.
    const auto latinText = snapshot.documents.at((notes / "latin.md").string()).text.str();
    const auto utf16Text = snapshot.documents.at((notes / "utf16.md").string()).text.str();

    const PortableCopyPlan unchanged{
        {document("latin.md", "latin.md", latinText), document("utf16.md", "utf16.md", utf16Text)}, {}, 0};
    PortableCopy::write(unchanged, snapshot, out / "Unchanged", false);
    EXPECT_EQ(filesBelow(out / "Unchanged"),
              (std::map<std::string, std::string>{{"latin.md", latin}, {"utf16.md", utf16}}));

    // Every character here exists in Latin-1, including the added one half sign, so the edit can
    // be saved in the document's own encoding.
    const PortableCopyPlan edited{{document("latin.md", "latin.md", "# Caf\u00e9\nna\u00efve \u00bd\n")}, {}, 0};
    PortableCopy::write(edited, snapshot, out / "Edited", true);
    // The archive's name has no .zip ending: the format follows the argument to write, not the
    // name.
    ASSERT_EQ(run({TOVRA_UNZIP, "-q", "-d", (out / "Edited unpacked").string(), (out / "Edited").string()}).status, 0);
    EXPECT_EQ(fileText(out / "Edited unpacked/latin.md"), latin1Of("# Caf\u00e9\r\nna\u00efve \u00bd\r\n"));

    // A document whose links needed no change comes without a text: its unsaved text goes, not
    // what is on disk.
    const std::string unsaved = "# Unsaved\n";
    // The bytes and the text are both the unsaved version, in UTF-8 without CRLF, while the file
    // on disk is still Latin-1 with CRLF. The result therefore shows which of the two was used.
    const DocumentCheckSnapshot::File unsavedOpen{SharedText(unsaved), SharedText(unsaved), TovraCore::TextEncoding::utf8(),
                                                  false, false, {}};
    const auto withUnsaved = capture({"utf16.md", "latin.md"}, {}, {{"latin.md", unsavedOpen}});
    PortableCopy::write({{copied("latin.md", "latin.md"), copied("utf16.md", "utf16.md")}, {}, 0}, withUnsaved,
                        out / "Unsaved", false);
    EXPECT_EQ(filesBelow(out / "Unsaved"), (std::map<std::string, std::string>{{"latin.md", unsaved}, {"utf16.md", utf16}}));

    // The euro sign is in Windows-1252 but not in Latin-1.
    const PortableCopyPlan euro{{document("latin.md", "latin.md", "5 \u20ac\n")}, {}, 0};
    // The document was opened as Latin-1, so the write has to fail rather than move to a wider
    // encoding that has the character.
    EXPECT_EQ(outcomeOf([&] { PortableCopy::write(euro, snapshot, out / "Euro", false); }), "encoding");
    EXPECT_FALSE(fs::exists(out / "Euro"));
}

// -- The archive ---------------------------------------------------------------------------------

TEST_F(PortableCopyTest, TheArchiveHoldsTheFolderContentsForEveryReader) {
    const std::string nfd = "Cafe\u0301.md";  // decomposed, kept as given
    const std::string nfc = "Cr\u00e8me.md";
    notes.write(nfd, "decomposed\n");
    notes.write(nfc, "composed\n");
    notes.write("b.png", std::string(100000, '\xab'));
    const auto snapshot = capture({nfd, nfc});
    // The entries are deliberately out of order, and b.png serves two of them, so the sorted
    // listing below cannot come from the plan's own order.
    const PortableCopyPlan plan{{document(nfc, "z/" + nfc, "composed\n"), document(nfd, nfd, "decomposed\n"),
                                 copied("b.png", "z/images/b.png"), copied("b.png", "a.png")},
                                {},
                                1};
    // The folder and the archive come from the same plan, so the folder can serve as the reference
    // for the archive's content.
    PortableCopy::write(plan, snapshot, out / "Copy", false);
    PortableCopy::write(plan, snapshot, out / "Copy.zip", true);
    const auto folder = filesBelow(out / "Copy");
    // Four entries and the report, which is there because the plan counts one web link.
    ASSERT_EQ(folder.size(), 5u);
    const std::string zip = (out / "Copy.zip").string();

    // Byte order, folder by folder: the report's capital sorts before the lower-case names.
    const std::string names = "C" + std::string("afe\u0301.md\nTovra Copy Report.txt\na.png\nz/Cr\u00e8me.md\n") +
                              "z/images/b.png\n";
    // Has unzip check the stored checksums of all entries without extracting them.
    EXPECT_EQ(run({TOVRA_UNZIP, "-tq", zip}).status, 0);
    // Prints one name per line in the order the archive holds them, so order and bytes of the
    // names are compared together.
    EXPECT_EQ(run({TOVRA_ZIPINFO, "-1", zip}).out, names);
    // bsdtar recomposes each name as it reads it; the archive holds it as given, as the others show.
    EXPECT_EQ(run({TOVRA_BSDTAR, "-tf", zip}).out, "Caf\u00e9" + names.substr(names.find(".md\n")));
    // Python reads a name as UTF-8 only when the entry says so; its bytes must equal the folder's.
    const auto python = run({TOVRA_PYTHON3, "-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for info in z.infolist():
        assert info.flag_bits & 0x800 or info.filename.isascii(), info.filename
        assert info.external_attr >> 16 == 0o100644, oct(info.external_attr >> 16)
        with open(sys.argv[2] + "/" + info.filename, "rb") as f:
            assert z.read(info) == f.read(), info.filename
        print(info.filename)
)",
                             zip, (out / "Copy").string()});
    // A failed assert ends the script with a non-zero status. That covers the checksums, the UTF-8
    // flag (bit 0x800) on names beyond ASCII, the mode of a regular file with 0644, and bytes
    // equal to the folder's.
    EXPECT_EQ(python.status, 0);
    EXPECT_EQ(python.out, names);
}

// -- The report ----------------------------------------------------------------------------------

TEST_F(PortableCopyTest, TheReportListsWebLinksAndIssuesByteForByte) {
    notes.write("a.md", "# A\n");
    const auto snapshot = capture({"a.md"});
    const auto root = notes.path().string();
    // Only the file, the line and the code vary between the rows; the report lines show exactly
    // these three, with the code turned into a sentence.
    const auto issue = [](std::string file, std::int64_t line, const char* code) {
        return DocumentCheckIssue{std::move(file), 0, 0, line, 1, "", code, ""};
    };
    const auto a = document("a.md", "a.md", "# A\n");
    // This entry and the next occupy the report's first two names at the top of the copy, which
    // pushes the report to the next free number. The one below sits in a subfolder and takes
    // nothing.
    const auto taken = document("a.md", "Tovra Copy Report.txt", "# A\n");
    const auto takenToo = document("a.md", "Tovra Copy Report (2).txt", "# A\n");
    const auto nested = document("a.md", "sub/Tovra Copy Report.txt", "# A\n");
    struct Row {
        const char* name;
        PortableCopyPlan plan;
        const char* language;
        std::string file;  // empty: no report
        std::string text;
    };
    const Row rows[] = {
        {"no issues, no web links", {{a}, {}, 0}, "en", "", ""},
        {"web links only",
         {{a}, {}, 3},
         "en",
         "Tovra Copy Report.txt",
         "Tovra Portable Copy\n\n3 web links or remote images were not checked or downloaded.\n"},
        {"issues inside and outside the root",
         {{a},
          {issue(root + "/notes/a.md", 12, "obsidianSyntax"), issue("/elsewhere/other.md", 0, "partialInventory"),
           issue(root + "x/near.md", -1, "undefinedReference")},
          0},
         "en",
         "Tovra Copy Report.txt",
         "Tovra Portable Copy\n\nnotes/a.md:12: Requires Obsidian syntax\n"
         "/elsewhere/other.md:0: Folder scan was limited\n" +
             root + "x/near.md:-1: Link reference is not defined\n"},
        {"the name taken by an entry", {{a, taken}, {}, 1}, "en", "Tovra Copy Report (2).txt",
         "Tovra Portable Copy\n\n1 web link or remote image was not checked or downloaded.\n"},
        {"two names taken", {{taken, takenToo}, {}, 1}, "en", "Tovra Copy Report (3).txt",
         "Tovra Portable Copy\n\n1 web link or remote image was not checked or downloaded.\n"},
        {"the name taken in a folder only", {{a, nested}, {}, 1}, "en", "Tovra Copy Report.txt",
         "Tovra Portable Copy\n\n1 web link or remote image was not checked or downloaded.\n"},
        {"in German", {{a}, {issue(root + "/a.md", 2, "obsidianSyntax")}, 2}, "de", "Tovra Copy Report.txt",
         "Tovra \u2013 portable Kopie\n\n"
         "2 Weblinks oder entfernte Bilder wurden weder gepr\u00fcft noch heruntergeladen.\n"
         "a.md:2: Erfordert Obsidian-Syntax\n"},
    };
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Lives for one row only, so the German row does not change the language of another.
        EnvGuard language("LANGUAGE", row.language);
        // Each row needs its own name, because an existing destination would stop the write.
        const auto destination = out / ("Copy " + std::to_string(++number));
        PortableCopy::write(row.plan, snapshot, destination, false);
        std::map<std::string, std::string> reports;
        // Entries that took the report's name hold "# A", so the path alone is not enough. The
        // check on the first bytes keeps just the real report.
        for (const auto& [path, bytes] : filesBelow(destination))
            if (path.find("Report") != std::string::npos && bytes.starts_with("Tovra")) reports[path] = bytes;
        if (row.file.empty())
            EXPECT_EQ(reports, (std::map<std::string, std::string>{}));
        else
            EXPECT_EQ(reports, (std::map<std::string, std::string>{{row.file, row.text}}));
    }
}

// -- Output names --------------------------------------------------------------------------------

TEST_F(PortableCopyTest, OutputNamesMayNotClashOrLeaveTheCopy) {
    notes.write("a.md", "# A\n");
    const auto snapshot = capture({"a.md"});
    struct Row {
        const char* name;
        std::vector<std::string> paths;
        const char* outcome;
    };
    // Names that differ only in letter case or in composition would fall together on file systems
    // that ignore the difference, so a clash in a folder counts even when the files in it differ.
    // The same path twice passes these rules and fails only when the file is created again, hence
    // errno 17. The path with a NUL gives its length of 6, or the literal would end after "a".
    const Row rows[] = {
        {"a folder in two letter cases", {"Notes/a.md", "notes/b.md"}, "invalidOutput"},
        {"a file in two letter cases", {"a.md", "A.md"}, "invalidOutput"},
        {"letter case beyond ASCII", {"\u00c4rger/a.md", "\u00e4rger/b.md"}, "invalidOutput"},
        {"composed and decomposed twins", {"Caf\u00e9.md", "Cafe\u0301.md"}, "invalidOutput"},
        {"the same folder again", {"Notes/a.md", "Notes/b.md"}, "ok"},
        {"one path twice", {"a.md", "a.md"}, "errno 17"},
        {"a leading /", {"/a.md"}, "invalidOutput"},
        {"a trailing /", {"a.md/"}, "invalidOutput"},
        {"a doubled /", {"x//a.md"}, "invalidOutput"},
        {"a . component", {"x/./a.md"}, "invalidOutput"},
        {"a .. component", {"../a.md"}, "invalidOutput"},
        {"a .. at the end", {"x/.."}, "invalidOutput"},
        {"a NUL", {std::string("a\0b.md", 6)}, "invalidOutput"},
        {"an empty path", {""}, "invalidOutput"},
        {"dots inside a name", {"..a.md", "x/a..md"}, "ok"},
    };
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PortableCopyPlan plan;
        // The same source serves every path, so the output names are the only thing that can
        // decide the outcome.
        for (const auto& path : row.paths) plan.entries.push_back(document("a.md", path, "# A\n"));
        const auto destination = out / ("Copy " + std::to_string(++number));
        EXPECT_EQ(outcomeOf([&] { PortableCopy::write(plan, snapshot, destination, false); }), row.outcome);
        // The row's outcome is a char pointer, so it is made a string first; comparing it directly
        // with a literal would compare addresses.
        EXPECT_EQ(fs::exists(destination), std::string(row.outcome) == "ok");
        // The successful copies of earlier rows are still in the folder, so only hidden leftovers
        // are looked for.
        EXPECT_EQ(hiddenLeft(), std::set<std::string>{});
    }
}

// -- Limits --------------------------------------------------------------------------------------

TEST_F(PortableCopyTest, LimitsPassTheirExactValue) {
    notes.write("ten.png", std::string(10, 't'));
    notes.write("eleven.png", std::string(11, 'e'));
    notes.write("a.md", "12345\n");
    const auto snapshot = capture({"a.md"});
    PortableCopy::Options limited;
    limited.limits.fileBytes = 10;
    // Room for exactly 6 bytes of a.md and two pictures of 10. One more byte in the document makes
    // 27 and ends in "limit".
    limited.limits.totalBytes = 26;
    struct Row {
        const char* name;
        std::vector<Entry> entries;
        const char* outcome;
    };
    const auto a = document("a.md", "a.md", "12345\n");
    const Row rows[] = {
        {"a file at the limit", {copied("ten.png", "ten.png")}, "ok"},
        {"a file one byte above", {copied("eleven.png", "eleven.png")}, "largeResource"},
        // Documents count toward the total too, and are not bound by the file limit.
        {"the total at the limit", {a, copied("ten.png", "1.png"), copied("ten.png", "2.png")}, "ok"},
        {"one byte above the total", {document("a.md", "a.md", "123456\n"), copied("ten.png", "1.png"),
                                      copied("ten.png", "2.png")},
         "limit"},
    };
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto destination = out / ("Copy " + std::to_string(++number));
        EXPECT_EQ(outcomeOf([&] {
                      PortableCopy::write({row.entries, {}, 0}, snapshot, destination, false, nullptr, limited);
                  }),
                  row.outcome);
        // Only a copy that succeeded may appear at its destination; a limit hit at the last entry
        // must not leave the earlier ones behind.
        EXPECT_EQ(fs::exists(destination), std::string(row.outcome) == "ok");
        EXPECT_EQ(hiddenLeft(), std::set<std::string>{});
    }
}

TEST_F(PortableCopyTest, ARealFileOf128MiBIsCopiedAndOneByteMoreIsNot) {
    const PortableCopy::Limits limits;
    // Pins the defaults at 128 MiB for a file and 512 MiB for a copy, so four files of the largest
    // size just fit.
    ASSERT_EQ(limits.fileBytes, 134217728u);
    ASSERT_EQ(limits.totalBytes, 536870912u);
    notes.write("a.md", "# A\n");
    std::string bytes(limits.fileBytes, '\0');
    // Marks each block of 4096 bytes with its own number, so a lost or swapped block shows. The
    // number wraps after 256 blocks, which is 1 MiB.
    for (std::size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<char>(i / 4096);
    writeFile(notes / "large.bin", bytes);
    const auto snapshot = capture({"a.md"});
    const PortableCopyPlan plan{{copied("large.bin", "large.bin")}, {}, 0};
    PortableCopy::write(plan, snapshot, out / "At the limit", false);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings, 128 MiB each, on a
    // mismatch.
    EXPECT_TRUE(wholeFile(out / "At the limit/large.bin") == bytes);
    // Gives the disk space back before the second write and lets the last check expect an empty
    // folder.
    fs::remove_all(out / "At the limit");
    // The file is now 134217729 bytes. The plan names the same path, so it needs no change.
    bytes.push_back('!');
    writeFile(notes / "large.bin", bytes);
    EXPECT_EQ(outcomeOf([&] { PortableCopy::write(plan, snapshot, out / "Above", false); }), "largeResource");
    EXPECT_EQ(left(), std::set<std::string>{});
}

// -- The final move ------------------------------------------------------------------------------

TEST_F(PortableCopyTest, ADestinationThatAppearsBeforeTheMoveIsNeverReplaced) {
    notes.write("a.md", "# A\n");
    const auto snapshot = capture({"a.md"});
    const PortableCopyPlan plan{{document("a.md", "a.md", "# A\n")}, {}, 0};
    struct Row {
        const char* name;
        bool zip;
        bool withoutNoReplace;
        const char* intruder;  // none: nothing appears
        const char* outcome;
    };
    // The rows with the third field set take the other way to move the copy, without the
    // no-replace rename. They run with an intruder and without one, since that way has to refuse
    // and to succeed as well.
    const Row rows[] = {
        {"a folder copy", false, false, "file", "destinationExists"},
        {"an archive", true, false, "file", "destinationExists"},
        {"a folder copy meets a folder", false, false, "folder", "destinationExists"},
        {"an archive without the no-replace rename", true, true, "file", "destinationExists"},
        {"a folder copy without it", false, true, "file", "destinationExists"},
        {"an archive without it, nothing in the way", true, true, nullptr, "ok"},
        {"a folder copy without it, nothing in the way", false, true, nullptr, "ok"},
    };
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto destination = out / ("Copy " + std::to_string(++number));
        PortableCopy::Options options;
        options.withoutNoReplace = row.withoutNoReplace;
        options.checkpoint = [&](PortableCopy::Checkpoint at) {
            // At this point the first check for an existing destination has already passed, so
            // only the move itself can still notice the intruder.
            if (at != PortableCopy::Checkpoint::move || !row.intruder) return;
            if (std::string(row.intruder) == "file")
                writeFile(destination, "intruder");
            else
                fs::create_directory(destination);
        };
        EXPECT_EQ(outcomeOf([&] { PortableCopy::write(plan, snapshot, destination, row.zip, nullptr, options); }),
                  row.outcome);
        // With nothing in the way, the kind of item shows the right thing was moved: a folder for
        // a folder copy, a file for an archive. With an intruder, its content must be untouched.
        // The empty folder matters because a plain POSIX rename may replace an empty folder.
        if (!row.intruder)
            EXPECT_EQ(fs::is_directory(destination), !row.zip);
        else if (std::string(row.intruder) == "file")
            EXPECT_EQ(fileText(destination), "intruder");
        else
            EXPECT_TRUE(fs::is_empty(destination));
        // Removes the intruder or the finished copy, so whatever is still there was left by the
        // write.
        fs::remove_all(destination);
        EXPECT_EQ(left(), std::set<std::string>{});
    }
}

}  // namespace
