// DocumentCheckSnapshotTest.cpp - snapshots of real folders with real open documents: which text
// wins, what is left out and why, the limits at their edges and at full size, a file swapped
// for a link while the folder is read, and captures that end because the window changed or the
// caller cancelled.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "doctools/tests/FakeJobHost.hpp"
#include "document/DocumentError.hpp"
#include "platform/PathNames.hpp"
#include "TovraCore/CancelToken.hpp"
#include "TovraCore/CoreError.hpp"
#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

namespace {

// The skip reasons as the snapshot words them. They are compared letter for letter, so a change to
// the wording has to be made here too.
const std::string kLarge = "Documents larger than 2 MB are not checked.";
const std::string kLimit = "The check reached its file or size limit.";
const std::string kUnreadable = "The file could not be read.";
const std::string kEncoding = "The text encoding could not be preserved.";
const std::string kLink = "Symbolic links are not included.";
const std::string kIgnored = "Excluded by the folder\u2019s ignore rules.";

// The reason given for skipping a path, or nothing when the path is not among the skipped. Tests
// use the empty result to prove that a file was passed over without a word.
std::optional<std::string> reason(const DocumentCheckSnapshot& snapshot, const fs::path& path) {
    for (const auto& skipped : snapshot.input.skipped)
        if (skipped.path == path.string()) return skipped.reason;
    return std::nullopt;
}
// The captured text of a path. An empty result means the document was not taken, which differs
// from a document with empty text.
std::optional<std::string> text(const DocumentCheckSnapshot& snapshot, const fs::path& path) {
    for (const auto& document : snapshot.input.documents)
        if (document.path == path.string()) return document.text.str();
    return std::nullopt;
}
// Compares spellings and not files, so the path must be written just as the snapshot writes it.
bool holds(const std::vector<std::string>& paths, const fs::path& path) {
    return std::find(paths.begin(), paths.end(), path.string()) != paths.end();
}
// Keeps the snapshot's own order, because several tests check the order as well as the choice of
// documents.
std::vector<std::string> paths(const DocumentCheckSnapshot& snapshot) {
    std::vector<std::string> out;
    for (const auto& document : snapshot.input.documents) out.push_back(document.path);
    return out;
}

// True only if the outcome throws the given type. Another exception or a finished snapshot is
// reported as a failure on the spot, so the caller's message is not the only clue. The outcome is
// taken by value, which lets a caller keep its own and look at the exception again.
template <class Error> bool failsWith(TovraCore::AsyncResult<DocumentCheckSnapshot> outcome) {
    try {
        std::move(outcome).get();
    } catch (const Error&) {
        return true;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "failed otherwise: " << e.what();
        return false;
    }
    ADD_FAILURE() << "a snapshot came";
    return false;
}

}  // namespace

using DocumentCheckSnapshotTest = JobHostTest;

// One folder holds an example of each way a note can be taken or left out, so that the order among
// them can be checked too.
TEST_F(DocumentCheckSnapshotTest, OpenTextsWinAndEachProblemIsItsOwnReason) {
    const auto a = notes.write("a.md", "# A on disk\n");
    // The byte E9 is an accented e in Latin-1, but on its own it is not valid UTF-8, so the file
    // must be opened in a one-byte encoding.
    const auto latin = notes.write("latin.md", "caf\xe9\n");
    const auto mixed = notes.write("mixed.md", "one\r\ntwo\nthree\r\n");
    const auto plain = notes.write("sub/plain.md", "plain\n");
    const auto crlf = notes.write("crlf.md", "one\r\ntwo\r\n");
    notes.write("picture.png", "png");
    notes.write(".ignore", "ignored.md\n");
    const auto ignored = notes.write("ignored.md", "never listed\n");
    const auto hidden = notes.write(".hidden.md", "hidden\n");
    const auto inside = notes.write("sub/.git/config.md", "in a hidden folder\n");
    const auto out = elsewhere.write("out.md", "outside\n");
    const auto otherOut = elsewhere.write("other.md", "another outside\n");

    current(out);
    // The edit is not saved, so the disk still holds "# A on disk" and the capture has to choose
    // between the two texts.
    edit(*open(a), "# A unsaved\n");
    const auto latinDoc = open(latin);
    // Either name for the encoding will do. What matters is that it cannot hold the arrow typed
    // next; opened as UTF-8, the note could be saved and the case would prove nothing.
    ASSERT_TRUE(latinDoc->encoding() == TovraCore::TextEncoding::latin1() || latinDoc->encoding().is<TovraCore::TextEncoding::Legacy>());
    edit(*latinDoc, "caf\u00e9 \u2192\n");  // the arrow has no place in a Latin-1 file
    open(hidden);
    open(otherOut);

    const auto snapshot = captured();
    const auto& input = snapshot.input;
    EXPECT_EQ(input.root, notes.path().string());
    EXPECT_EQ(input.current, out.string());
    EXPECT_EQ(input.flags, (std::map<std::string, bool>{{"obsidian", true}}));
    EXPECT_TRUE(input.inventoryComplete);
    EXPECT_TRUE(input.caseSensitive);

    // The current document first, then the open texts, then the disk, each in path order.
    EXPECT_EQ(paths(snapshot), (std::vector<std::string>{out.string(), a.string(), crlf.string(), plain.string()}));
    EXPECT_EQ(text(snapshot, a), "# A unsaved\n");
    EXPECT_EQ(text(snapshot, out), "outside\n");
    // The bytes keep their CR LF line ends, as they are what stands on the disk.
    EXPECT_EQ(snapshot.documents.at(crlf.string()).bytes, std::string("one\r\ntwo\r\n"));
    // Read once: the page's input holds the captured file's own text, and a plain file's bytes are it.
    for (const auto& document : input.documents) EXPECT_TRUE(document.text.sameAs(snapshot.documents.at(document.path).text));
    EXPECT_TRUE(snapshot.documents.at(plain.string()).bytes.sameAs(snapshot.documents.at(plain.string()).text));
    EXPECT_TRUE(snapshot.documents.at(crlf.string()).crlf);
    // The open text as a save would write it.
    const auto& bytes = snapshot.documents.at(a.string()).bytes;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "# A unsaved\n");

    // The current document outside the folder joins the files; another one outside is not taken.
    EXPECT_TRUE(holds(input.files, out));
    EXPECT_FALSE(holds(input.files, otherOut));
    EXPECT_FALSE(text(snapshot, otherOut));
    // The other outside note is neither taken nor reported: it is not part of this check at all.
    EXPECT_FALSE(reason(snapshot, otherOut));

    EXPECT_EQ(reason(snapshot, latin), kEncoding);  // the disk file does not stand in
    EXPECT_EQ(reason(snapshot, mixed), kEncoding);  // mixed line ends do not come back the same
    EXPECT_EQ(reason(snapshot, hidden), kUnreadable);  // open in another window
    EXPECT_EQ(reason(snapshot, ignored), kIgnored);
    // A picture is listed as a file but is no candidate for reading, so there is nothing to give a
    // reason for.
    EXPECT_FALSE(reason(snapshot, notes / "picture.png"));
    EXPECT_FALSE(reason(snapshot, inside));
    EXPECT_TRUE(holds(input.unavailable, hidden));
    EXPECT_TRUE(holds(input.unavailable, notes / "sub/.git"));
    // The hidden folder is listed in place of what it holds.
    EXPECT_FALSE(holds(input.unavailable, inside));  // not walked into
    EXPECT_TRUE(holds(input.files, notes / "picture.png"));
    EXPECT_TRUE(holds(input.directories, notes / "sub"));
    EXPECT_EQ(input.directories.front(), notes.path().string());
    // A refused note has no entry in the map either, so input and documents agree on what was
    // taken.
    EXPECT_FALSE(snapshot.documents.contains(latin.string()));

    // Failures of documents in candidate order, then the ignored notes.
    std::vector<std::string> order;
    for (const auto& skipped : input.skipped) order.push_back(skipped.path);
    // The hidden and the Latin-1 note come first because they are open, and "." sorts before "l".
    // The mixed one follows from the disk, and the ignored note comes last although its name sorts
    // before both "latin.md" and "mixed.md".
    EXPECT_EQ(order, (std::vector<std::string>{hidden.string(), latin.string(), mixed.string(), ignored.string()}));
}

// Being current is enough for a hidden note to be read, but it does not change the inventory: the
// path still stands among the unavailable ones.
TEST_F(DocumentCheckSnapshotTest, AHiddenNoteIsReadWhenItIsTheCurrentDocument) {
    const auto hidden = notes.write(".draft.md", "draft\n");
    current(hidden);
    const auto snapshot = captured();
    EXPECT_EQ(text(snapshot, hidden), "draft\n");
    EXPECT_TRUE(holds(snapshot.input.unavailable, hidden));
}

TEST_F(DocumentCheckSnapshotTest, ANoteNamedInLatin1IsListedRepairedAndNeverRead) {
    const auto named = notes.path() / "caf\xe9.md";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the capture starts.
    std::ofstream(named) << "# Caf\n";
    current(notes.write("a.md", "# A\n"));
    const auto snapshot = captured();
    // The raw name is not valid UTF-8, so the snapshot can only list it in a repaired spelling.
    // That spelling no longer names the file on the disk.
    const std::string repaired = validUtf8(named.string());
    EXPECT_TRUE(holds(snapshot.input.unavailable, repaired));
    EXPECT_EQ(paths(snapshot), (std::vector<std::string>{(notes / "a.md").string()}));
    // The dump below would throw on a string that is not valid UTF-8, so a single raw path among
    // the skipped would spoil the whole message.
    for (const auto& skipped : snapshot.input.skipped) EXPECT_TRUE(isValidUtf8(skipped.path)) << skipped.path;
    // Everything the page is sent is text it can name back.
    EXPECT_NO_THROW(encodeRecord(snapshot.input).dump());
}

// In the expected roots, "${filename}" stands for the note's name without its extension, "~" for
// the home folder, a relative value is joined to the note's folder, ".." is folded away and a
// trailing slash is dropped. So in doc4 "media/../assets" becomes the folder's "assets".
TEST_F(DocumentCheckSnapshotTest, ImageRootsFromFrontMatter) {
    struct Case {
        const char* name;
        std::string value;  // none: no front matter key
        std::optional<fs::path> root;
    } cases[] = {
        {"doc1", "${filename}.assets", notes / "doc1.assets"},
        {"doc2", "~/pictures", fs::path(g_get_home_dir()) / "pictures"},
        {"doc3", "/srv/images/", fs::path("/srv/images")},
        {"doc4", "media/../assets", notes / "assets"},
        {"doc5", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string body = c.value.empty() ? "# none\n" : "---\ntypora-root-url: " + c.value + "\n---\n# x\n";
        notes.write(std::string(c.name) + ".md", body);
    }
    // Only the front matter counts, not a look-alike in the body.
    notes.write("doc6.md", "---\ntitle: six\n---\ntypora-root-url: body\n---\n");
    // The quotes are not part of the value, and "..." ends the front matter just as "---" does.
    notes.write("doc7.md", "---\ntitle: seven\ntypora-root-url: \"/srv/seven\"\n...\n# x\n");
    current(notes / "doc1.md");
    const auto snapshot = captured();
    for (const auto& document : snapshot.input.documents) {
        if (document.path == (notes / "doc6.md").string()) {
            EXPECT_EQ(document.imageRoot, std::nullopt);
        } else if (document.path == (notes / "doc7.md").string()) {
            EXPECT_EQ(document.imageRoot, "/srv/seven");
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = std::find_if(snapshot.input.documents.begin(), snapshot.input.documents.end(),
                                        [&](const auto& d) { return d.path == (notes / (std::string(c.name) + ".md")).string(); });
        // Stops the test here, because the next line reads through the iterator.
        ASSERT_NE(found, snapshot.input.documents.end());
        // The record holds a plain string, so the expected path is turned into one, while an
        // absent root has to stay absent and not become an empty string.
        EXPECT_EQ(found->imageRoot, c.root ? std::optional(c.root->string()) : std::nullopt);
    }
}

// Small limits make the edges easy to count: exactly ten bytes pass, eleven do not, on the disk
// and in open documents alike.
TEST_F(DocumentCheckSnapshotTest, LimitsAtTheirEdges) {
    DocumentCheckSnapshot::Options options;
    options.limits.documentBytes = 10;
    // One more than the byte limit. A character takes at least one byte, so a text cut at eleven
    // characters is still over ten bytes and is refused, without the whole of a huge text being
    // copied.
    options.limits.openTextChars = 11;
    const auto exact = notes.write("1-exact.md", "0123456789");
    const auto over = notes.write("2-over.md", "0123456789A");
    const auto openExact = notes.write("open-exact.md", "x");
    const auto openOver = notes.write("open-over.md", "x");
    // A UTF-16 little-endian file: the mark FF FE, then "a" and "b" with their low byte first. The
    // lengths are given because the text contains zero bytes, where a plain literal would end.
    const auto wide = notes.write("open-wide.md", std::string("\xff\xfe", 2) + std::string("a\0b\0", 4));
    current(notes.write("0-current.md", "c"));
    edit(*open(openExact), "0123456789");
    edit(*open(openOver), "0123456789ABCDEF");  // cut at 11 characters, so still too large
    const auto wideDoc = open(wide);
    ASSERT_TRUE(wideDoc->encoding() == TovraCore::TextEncoding::utf16Le());
    // The mark takes 2 bytes and the six characters 2 each, which makes 14. The limit applies to
    // the form that would be saved, so ten bytes are exceeded although the UTF-8 text would fit.
    edit(*wideDoc, "abcdef");  // 6 bytes as UTF-8, 14 as it would be saved

    auto snapshot = captured(options);
    EXPECT_EQ(text(snapshot, exact), "0123456789");
    EXPECT_EQ(reason(snapshot, over), kLarge);
    EXPECT_EQ(text(snapshot, openExact), "0123456789");
    EXPECT_EQ(reason(snapshot, openOver), kLarge);
    EXPECT_EQ(reason(snapshot, wide), kLarge);

    // Two documents at most: the limit comes before any other reason.
    const auto small = options;
    // The current note and the first open one fill both places.
    options.limits.documents = 2;
    snapshot = captured(options);
    EXPECT_EQ(paths(snapshot), (std::vector<std::string>{(notes / "0-current.md").string(), openExact.string()}));
    // Two of these were refused as too large a moment ago. Once the limit is reached they are not
    // looked at, so they get the limit as their reason.
    for (const auto& path : {openOver, wide, exact, over}) EXPECT_EQ(reason(snapshot, path), kLimit) << path;

    // Bytes: the document that crosses the line is still read, the next is not.
    options = small;
    options.limits.totalBytes = 12;  // 1 + 10 stays below; + 10 more crosses
    snapshot = captured(options);
    // The current note and open-exact make 11 bytes, below 12. The two open notes that are too
    // large add nothing. 1-exact brings the total to 21 and is kept, and the capture stops after
    // it.
    EXPECT_EQ(paths(snapshot), (std::vector<std::string>{(notes / "0-current.md").string(), openExact.string(),
                                                         exact.string()}));
    // The wide note comes before the line is crossed and so keeps its own reason. 2-over comes
    // after it and gets the limit, although it is too large as well.
    EXPECT_EQ(reason(snapshot, wide), kLarge);
    EXPECT_EQ(reason(snapshot, over), kLimit);
}

// Files are read ahead on several threads; a refused file must not let the limit come early.
TEST_F(DocumentCheckSnapshotTest, RefusedFilesDoNotCountTowardsTheLimit) {
    // Three documents at most, four bytes each. 0.md takes the first place, the nine bytes of 1.md
    // to 3.md are refused, 4.md and 5.md take the other two, and 6.md meets the limit. If refused
    // files counted, 4.md would be lost.
    DocumentCheckSnapshot::Options options;
    options.limits.documents = 3;
    options.limits.documentBytes = 4;
    current(notes.write("0.md", "c"));
    for (const char* name : {"1.md", "2.md", "3.md"}) notes.write(name, "too large");
    for (const char* name : {"4.md", "5.md", "6.md"}) notes.write(name, "ok");
    const auto snapshot = captured(options);
    EXPECT_EQ(paths(snapshot), (std::vector<std::string>{(notes / "0.md").string(), (notes / "4.md").string(),
                                                         (notes / "5.md").string()}));
    EXPECT_EQ(reason(snapshot, notes / "3.md"), kLarge);
    EXPECT_EQ(reason(snapshot, notes / "6.md"), kLimit);
}

TEST_F(DocumentCheckSnapshotTest, InventoryStopsAtItsItemLimit) {
    for (int i = 0; i < 4; ++i) notes.write("n" + std::to_string(i) + ".md", "x");
    // Folders count as items but the root does not: four notes and "sub" make five, exactly the
    // limit, and the inventory is still complete.
    notes.mkdir("sub");  // five items
    DocumentCheckSnapshot::Options options;
    options.limits.inventoryItems = 5;
    auto inventory = DocumentCheckSnapshot::inventory(notes.path(), false, nullptr, options);
    EXPECT_TRUE(inventory.complete);
    EXPECT_TRUE(inventory.skipped.empty());
    // The sixth item carries the folder past the limit.
    notes.write("sub/more.md", "x");
    inventory = DocumentCheckSnapshot::inventory(notes.path(), false, nullptr, options);
    EXPECT_FALSE(inventory.complete);
    ASSERT_EQ(inventory.skipped.size(), 1u);
    // The note about the limit stands under the root's path, as it concerns the folder as a whole
    // and no single file.
    EXPECT_EQ(inventory.skipped[0].path, notes.path().string());
    EXPECT_EQ(inventory.skipped[0].reason, "The folder contains more than 50,000 items. Some files were not checked.");
    // The whole tree when asked.
    inventory = DocumentCheckSnapshot::inventory(notes.path(), true, nullptr, options);
    // The second argument lifts the limit: the options still say five, and six items are listed.
    EXPECT_TRUE(inventory.complete);
    // The four notes and sub/more.md. The folder itself is counted among the directories.
    EXPECT_EQ(inventory.files.size(), 5u);

    // A root that is no folder.
    EXPECT_THROW(DocumentCheckSnapshot::inventory(notes / "n0.md", false), CheckFailure);
    // A root that does not exist fails with the system's error, unlike one that exists but is a
    // file.
    EXPECT_THROW(DocumentCheckSnapshot::inventory(notes / "gone", false), std::system_error);
}

// A note swapped for a link to a private file between the listing and the read: the private
// bytes are never read, with openat2 and with the step-by-step walk alike.
TEST_F(DocumentCheckSnapshotTest, ANoteSwappedForALinkIsNeverReadThrough) {
    const auto secret = elsewhere.write("secret.md", "PRIVATE-BYTES\n");
    // Named like the note in "sub", so that once the folder is swapped for a link the old path
    // still leads to a file. Otherwise the read would fail for want of a file and prove nothing
    // about links.
    elsewhere.write("dir/n.md", "PRIVATE-BYTES in a folder\n");
    for (const bool stepByStep : {false, true}) {
        SCOPED_TRACE(stepByStep ? "step by step" : "openat2");
        // In the second round "sub" is still a link from the first. remove_all takes away the link
        // and not what it points to. If it stayed, writing sub/n.md would overwrite the file
        // outside.
        fs::remove_all(notes.path() / "sub");
        const auto swapped = notes.write("swapped.md", "harmless\n");
        const auto below = notes.write("sub/n.md", "harmless too\n");
        // A new host for each round, so that nothing held by the first one takes part in the
        // second.
        host = std::make_shared<FakeJobHost>(queue);
        current(notes.write("a.md", "# A\n"));
        DocumentCheckSnapshot::Options options;
        options.stepByStep = stepByStep;
        // Called with the path about to be read, after the listing has already accepted it. One
        // note is replaced itself; for the other the folder above it is replaced, so its last path
        // component is still an ordinary file. Both the name and the folders leading to it have to
        // be checked at the moment of opening.
        options.beforeRead = [&](const std::string& path) {
            if (path == swapped.string()) {
                // The old entry must go first, because a link cannot be created over an existing
                // name.
                fs::remove(swapped);
                fs::create_symlink(secret, swapped);
            } else if (path == below.string()) {
                fs::remove_all(notes.path() / "sub");
                fs::create_directory_symlink(elsewhere.path() / "dir", notes.path() / "sub");
            }
        };
        const auto snapshot = captured(options);
        // Both get the reason for links and not the one for unreadable files, so the refusal is
        // recognised for what it is.
        EXPECT_EQ(reason(snapshot, swapped), kLink);
        EXPECT_EQ(reason(snapshot, below), kLink);
        // The text and the bytes are searched separately, as the snapshot hands out both.
        for (const auto& document : snapshot.input.documents) EXPECT_EQ(document.text.str().find("PRIVATE"), std::string::npos);
        for (const auto& [path, file] : snapshot.documents)
            EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()).find("PRIVATE"), std::string::npos);
        // Takes the link away before the next round writes swapped.md, or that write would go
        // through it into the outside file.
        fs::remove(swapped);
    }
}

// A capture needs a document, a path for it and a root folder. Each step supplies what the one
// before lacked, and the failure is always a DocumentError.
TEST_F(DocumentCheckSnapshotTest, MissingDocumentFileOrRoot) {
    EXPECT_TRUE(failsWith<DocumentError>(capture()));  // no document
    // A document that was just created has no file path yet. The root is set as well, so the path
    // is the only thing missing.
    host->document_ = MarkdownDocument::create(DocumentServices{queue, scheduler, clock, ids});
    host->root_ = notes.path();
    EXPECT_TRUE(failsWith<DocumentError>(capture()));  // untitled
    current(notes.write("a.md", "x"));
    // The document now has a file, so only the absent folder can make this capture fail.
    host->root_.reset();
    EXPECT_TRUE(failsWith<DocumentError>(capture()));  // no folder
}

// Three changes count as another editor state: a new generation, a new path for the same document,
// and another document in its place. Each alone must end the capture.
TEST_F(DocumentCheckSnapshotTest, TheEditorChangingWhileCapturingEndsIt) {
    const auto a = current(notes.write("a.md", "x"));
    const auto b = notes.write("b.md", "y");
    struct Case {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"attached again", [&] { ++host->generation_; }},
        {"moved", [&] { a->setFilePath(b); }},
        {"another document", [&] { host->document_ = open(b); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentCheckSnapshot::Options options;
        // The hook runs after the capture has started, so the change falls between the state noted
        // at the start and the result.
        options.listing = [&](const auto&) { c.change(); };
        auto outcome = capture(options);
        // Hands over a copy and keeps the original, because the kind of the failure is read from
        // the same outcome below. failsWith only tells the type.
        ASSERT_TRUE(failsWith<CheckFailure>(outcome));
        try {
            std::move(outcome).get();
        } catch (const CheckFailure& e) {
            EXPECT_EQ(e.kind(), CheckFailure::Case::editorChanged);
        }
        // Undoes the move and the swap, so that the next case starts from a.md open under its own
        // path.
        a->setFilePath(notes / "a.md");
        host->document_ = a;
    }
}

// Cancels from three hooks at different stages of the capture. In each case the outcome must be
// TaskCancelled and not a snapshot cut short.
TEST_F(DocumentCheckSnapshotTest, CancellingEndsTheCaptureWithoutASnapshot) {
    for (int i = 0; i < 3; ++i) notes.write("n" + std::to_string(i) + ".md", "x");
    current(notes / "n0.md");
    struct Case {
        const char* name;
        // One of the three is set in each case and tells which hook cancels. The other hooks are
        // still called but do nothing.
        bool listing, walk, read;
    } cases[] = {
        {"while listing", true, false, false},
        {"while walking", false, true, false},
        {"while reading", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GCancellable* cancellable = g_cancellable_new();
        std::shared_ptr<TovraCore::CancelToken> token;
        DocumentCheckSnapshot::Options options;
        options.listing = [&](const auto& listing) {
            // Kept in every case, so that the test can see afterwards whether the caller's
            // cancelling reached the token that the listing was given.
            token = listing;
            if (c.listing) g_cancellable_cancel(cancellable);
        };
        options.walked = [&](std::size_t) {
            if (c.walk) g_cancellable_cancel(cancellable);
        };
        // This hook may run for several files. Cancelling again has no effect, and GLib allows it
        // from any thread, so no guard is needed.
        options.beforeRead = [&](const std::string&) {
            if (c.read) g_cancellable_cancel(cancellable);
        };
        EXPECT_TRUE(failsWith<TovraCore::TaskCancelled>(capture(options, cancellable)));
        // Stops here if the listing hook never ran, since the next line reads through the pointer.
        ASSERT_TRUE(token);
        EXPECT_TRUE(token->isCancelled());
        // Released only after the outcome is in, because the hooks use the raw pointer without a
        // reference of their own.
        g_object_unref(cancellable);
    }
}

// The group is taken whole or not at all: one value that is no Boolean, such as "yes" for alerts,
// drops it and leaves obsidian alone. A group that sets obsidian to false is respected.
TEST(MarkdownFlags, TheMarkdownGroupOrObsidianAlone) {
    using json = nlohmann::json;
    struct Case {
        const char* name;
        json settings;
        std::map<std::string, bool> flags;
    } cases[] = {
        {"group", {{"markdown", {{"alerts", true}, {"obsidian", false}}}}, {{"alerts", true}, {"obsidian", false}}},
        {"missing", {{"appearance", json::object()}}, {{"obsidian", true}}},
        {"not a map of Booleans", {{"markdown", {{"alerts", "yes"}}}}, {{"obsidian", true}}},
        {"not an object", {{"markdown", json::array()}}, {{"obsidian", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocumentCheckSnapshot::markdownFlags(c.settings, true), c.flags);
    }
}

// Full size: the real limits, with real megabytes and tens of thousands of files.

TEST_F(DocumentCheckSnapshotTest, FullSizeDocumentsAndTotals) {
    // Two MiB, 2 * 1024 * 1024 bytes. One "a" more is one byte more, which puts the edge at a
    // single byte for files and open texts.
    const std::string twoMiB(2097152, 'a');
    const auto exactDisk = notes.write("big/exact.md", twoMiB);
    const auto overDisk = notes.write("big/over.md", twoMiB + "a");
    const auto exactOpen = notes.write("big/open-exact.md", "x");
    const auto overOpen = notes.write("big/open-over.md", "x");
    current(notes.write("a.md", "# A\n"));
    edit(*open(exactOpen), twoMiB);
    edit(*open(overOpen), twoMiB + "a");
    auto snapshot = captured();
    EXPECT_TRUE(text(snapshot, exactDisk));
    EXPECT_EQ(reason(snapshot, overDisk), kLarge);
    EXPECT_TRUE(text(snapshot, exactOpen));
    EXPECT_EQ(reason(snapshot, overOpen), kLarge);

    // 2,000,000 bytes each after the current note: the seventeenth carries the total past
    // 32 MiB and is still read.
    fs::remove_all(notes.path() / "big");
    // Drops the host that still has documents open from the folder just removed, so that they do
    // not join the second capture.
    host = std::make_shared<FakeJobHost>(queue);
    current(notes / "a.md");
    const std::string chunk(2000000, 'b');
    for (int i = 1; i <= 18; ++i) {
        char name[16];
        // Two digits keep path order the same as number order. Without the zero, m10 would come
        // before m2 and another file would cross the line.
        std::snprintf(name, sizeof name, "m%02d.md", i);
        notes.write(name, chunk);
    }
    snapshot = captured();
    // 32 MiB is 33,554,432 bytes. The current note has 4 and sixteen chunks add 32,000,000, which
    // is still below. The seventeenth makes 34,000,004 and is kept, so the current note and
    // seventeen chunks make 18.
    EXPECT_EQ(snapshot.documents.size(), 18u);
    EXPECT_TRUE(text(snapshot, notes / "m17.md"));
    EXPECT_EQ(reason(snapshot, notes / "m18.md"), kLimit);
}

TEST_F(DocumentCheckSnapshotTest, FullSizeDocumentCount) {
    for (int i = 0; i < 2500; ++i) {
        char name[16];
        // Padded to four digits, so that n1999 is the last note taken and n2000 the first one left
        // out.
        std::snprintf(name, sizeof name, "n%04d.md", i);
        notes.write(name, "# note\n");
    }
    current(notes / "n0000.md");
    const auto snapshot = captured();
    // The current note n0000 takes one of the 2,000 places, and the remaining 1,999 go to the next
    // names in order.
    EXPECT_EQ(snapshot.documents.size(), 2000u);
    std::size_t limited = 0;
    for (const auto& skipped : snapshot.input.skipped) limited += skipped.reason == kLimit;
    // Every note beyond the limit is listed by name, not summed up in one entry.
    EXPECT_EQ(limited, 500u);
    EXPECT_TRUE(text(snapshot, notes / "n1999.md"));
    EXPECT_EQ(reason(snapshot, notes / "n2000.md"), kLimit);
}

TEST_F(DocumentCheckSnapshotTest, FullSizeInventory) {
    // 50,000 items: 49,999 files in 100 folders of their own, and the folders.
    int items = 0;
    // Each full folder gives 501 items. After 99 of them there are 49,599; the hundredth folder
    // and 400 files in it make exactly 50,000.
    for (int folder = 0; items < 50000; ++folder) {
        const auto dir = notes.mkdir("d" + std::to_string(folder));
        ++items;
        // The count is tested for each file, so the last folder is left partly filled and the
        // total is not overshot. The temporary stream creates an empty file and closes it at once.
        for (int i = 0; i < 500 && items < 50000; ++i, ++items) std::ofstream(dir / ("f" + std::to_string(i)));
    }
    auto inventory = DocumentCheckSnapshot::inventory(notes.path(), false);
    EXPECT_TRUE(inventory.complete);
    // The root is listed among the directories but is not an item, hence the one taken off: 49,900
    // files and 101 directories.
    EXPECT_EQ(inventory.files.size() + inventory.directories.size() - 1, 50000u);
    std::ofstream(notes / "one-more");
    inventory = DocumentCheckSnapshot::inventory(notes.path(), false);
    EXPECT_FALSE(inventory.complete);
    ASSERT_FALSE(inventory.skipped.empty());
    // The limit's entry is the last one, after anything else the inventory skipped.
    EXPECT_EQ(inventory.skipped.back().path, notes.path().string());
}

// Plain UTF-8 notes skip the core's decoding: for them it must say what the core says.
TEST(PlainUtf8, AgreesWithTheCore) {
    struct Case {
        const char* name;
        // Texts with a zero byte are built with their length, or they would end there. In the
        // UTF-16 case the literal is split because "a" is a hex digit and would be read as part of
        // the escape before it.
        std::string bytes;
        // False does not only mean invalid UTF-8. A byte-order mark, a carriage return, an escape
        // and a zero byte are valid there too, but they are left to the core's decoder, which may
        // read them as a sign of something else.
        bool plain;
    } cases[] = {
        {"empty", "", true},
        {"ascii", "# Note\nline\n", true},
        {"accents", "caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x98\x80\n", true},
        {"a noncharacter", "\xef\xbf\xbe", true},
        {"byte-order mark", "\xef\xbb\xbf# A\n", false},
        {"cr lf", "a\r\nb\r\n", false},
        {"lone cr", "a\rb", false},
        {"an escape", "\x1b$B", false},
        {"latin-1", "caf\xe9", false},
        {"overlong", "\xc0\xaf", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"utf-16 with its mark", std::string("\xff\xfe" "a\0", 4), false},
        {"a nul", std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        const auto plain = DocumentCheckSnapshot::plainUtf8(bytes);
        EXPECT_EQ(plain.has_value(), c.plain);
        // A refusal is no error: such bytes take the longer way through the core, so there is no
        // second reading to compare.
        if (!plain) continue;
        const auto core = TovraCore::decodeText(bytes);
        EXPECT_EQ(core.text, *plain);
        EXPECT_TRUE(core.encoding == TovraCore::TextEncoding::utf8());
        EXPECT_FALSE(core.bom);
        EXPECT_FALSE(core.crlf);
        // Encoding the text again must give the very bytes read. This is what allows a plain
        // note's bytes to serve as its text without a second copy.
        EXPECT_EQ(TovraCore::RopeMirror::create(core.text, 0)->encode(core.encoding, false, false), bytes);
    }
}
