// DocumentSaveTest.cpp - saving real files: byte-exact round trips, the version check before
// writing, refusals that leave the file alone, typing during a save, autosave, duplicates,
// stale backups, and a writer killed at each step of its atomic write.
#include <sys/stat.h>
#include <sys/wait.h>

#include <future>

#include <gtest/gtest.h>

#include "document/EncodingLabels.hpp"
#include "document/tests/SaveTestSupport.hpp"
#include "storage/Trash.hpp"
#include "TovraCore/Functions.hpp"

using namespace tovra;
using namespace tovra::test;
using namespace std::chrono_literals;
using TovraCore::TextEncoding;
using Op = MarkdownDocument::SaveOperation;
namespace fs = std::filesystem;

namespace {

// Registered while statics are initialised, because this file has no main to do it. The framework
// takes ownership of the environment and sets it up before the first test runs, so the data folder
// that the trash tests read through XdgEnvironment is in place by then.
const auto* const xdg = ::testing::AddGlobalTestEnvironment(new XdgEnvironment);

// French text whose characters all exist in Windows-1252, so it can be converted to that encoding
// without loss; the Japanese text below plays the same part for Shift_JIS.
const std::string kFrench = "Cr\u00e8me br\u00fbl\u00e9e, caf\u00e9 et g\u00e2teaux \u00e0 No\u00ebl.\n";
const std::string kJapanese = "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3067\u3059\u3002\n";

// Builds a journal entry tied to a file by its path and by the hash of fileBytes. The hash comes
// from the argument, not from the disk, so pass exactly the bytes that the file holds when the
// document is opened.
std::string entryFor(const fs::path& file, const std::string& fileBytes, const std::string& text,
                     std::optional<std::string> encoding) {
    return journalEntryJSON(
        {journalPath(file), journalHex(FileVersion::sha256(bytesOf(fileBytes))), text, std::move(encoding)});
}

// Sets the file's modification time to `to` (nanoseconds since the epoch), leaving its bytes.
void setMtime(const fs::path& file, std::int64_t to) {
    // The first entry, the access time, is left as it is. The second splits nanoseconds into
    // seconds and a rest: 1'700'000'000'000'000'001 becomes 1700000000 s and 1 ns. The value must
    // not be negative, since the rest would then be negative too. A failed assertion here leaves
    // only this helper, not the calling test.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {to / 1000000000, to % 1000000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

std::int64_t mtimeOf(const fs::path& file) {
    struct ::stat st {};
    ::stat(file.c_str(), &st);
    // Full nanoseconds are kept because tests move a file's time by a single nanosecond and must
    // see the difference.
    return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

}  // namespace

TEST(DocumentSave, RoundTripIsByteIdenticalAndAnEditChangesOnlyItsBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        // Held as file bytes, not as text: one character takes one byte in UTF-8 but two in
        // UTF-16, with the zero after it in little endian and before it in big endian.
        std::string appended;  // the bytes "!" adds at the end
    };
    // The UTF-8 mark is a literal of its own, since a hex escape would otherwise swallow the "a"
    // that follows. Strings holding a zero byte are given a length, or they would end at the zero.
    // The UTF-16 marks are put in by hand because iconv adds none when the byte order is part of
    // the encoding's name.
    const Case cases[] = {
        {"UTF-8", "# T\u00ef\nb", "!"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" "a\nb", "!"},
        {"UTF-16LE with BOM", std::string("\xFF\xFE", 2) + iconvTo("a\u00e9\n\U0001F600b", "UTF-16LE"),
         std::string("!\0", 2)},
        {"UTF-16BE with BOM", std::string("\xFE\xFF", 2) + iconvTo("a\u00e9\nb", "UTF-16BE"), std::string("\0!", 2)},
        {"CR LF", "a\r\nb\r\nc", "!"},
        {"no final line end, empty lines", "\n\n\na", "!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveHarness s;
        const auto file = s.h.files.write("note.md", c.bytes);
        auto doc = s.open(file);
        // A save hands back an optional failure, so false means success, here and in the tests
        // below. This first save has no edit behind it and must reproduce the file exactly.
        ASSERT_FALSE(s.save(*doc));
        EXPECT_EQ(fileText(file), c.bytes);

        // Inserts at the end: start and end are the same offset, counted in UTF-16 units and not
        // in bytes. The emoji in the UTF-16LE case therefore counts as two.
        doc->applyChanges(delta(doc->mirror()->revision(), doc->mirror()->revision() + 1, doc->mirror()->lenUtf16(),
                                doc->mirror()->lenUtf16(), "!"));
        ASSERT_TRUE(doc->isDocumentEdited());
        ASSERT_FALSE(s.save(*doc));
        EXPECT_EQ(fileText(file), c.bytes + c.appended);
        EXPECT_FALSE(doc->isDocumentEdited());
        // The recorded version has to describe what was just written. If it still described the
        // opened bytes, the next save would take our own write for an outside change.
        EXPECT_EQ(doc->fileVersion(), FileVersion::of(bytesOf(c.bytes + c.appended), file));
    }
}

TEST(DocumentSave, MixedLineEndingsAreWrittenInOneStyle) {
    SaveHarness s;
    // Two lines end in CR LF and one in a lone LF. After the save all three end in CR LF, and the
    // document no longer counts as mixed.
    const auto file = s.h.files.write("mixed.md", "a\r\nb\nc\r\n");
    auto doc = s.open(file);
    ASSERT_TRUE(doc->mixed());
    ASSERT_FALSE(s.save(*doc));
    EXPECT_EQ(fileText(file), "a\r\nb\r\nc\r\n");
    EXPECT_FALSE(doc->mixed());
    // Unifying the line ends happens in the written bytes and must not leave the document looking
    // edited.
    EXPECT_FALSE(doc->isDirtyByRevision());
}

TEST(DocumentSave, NewUntitledFilesFollowTheLineEndingDefault) {
    const std::pair<NewLineEndings, const char*> cases[] = {{NewLineEndings::crlf, "a\r\nb\r\n"},
                                                            {NewLineEndings::lf, "a\nb\n"}};
    for (const auto& [preference, want] : cases) {
        SCOPED_TRACE(settingText(preference));
        SaveHarness s;
        s.h.defaults.newFileLineEndings = preference;
        auto doc = s.untitled();
        // The edit uses plain LF under both preferences. CR LF appears only in the written file,
        // so the preference acts on the bytes and not on the text that was typed.
        doc->applyChanges(delta(0, 1, 0, 0, "a\nb\n"));
        s.h.advance(1s);
        ASSERT_EQ(s.journalFiles().size(), 1u) << "an untitled document with text is journalled";

        const auto file = s.h.files.path() / "new.md";
        // Save As is what gives the untitled document its path. Everything checked below follows
        // from that one write: the path, the version, the adopted images and the removed journal.
        ASSERT_FALSE(s.saveTo(*doc, file, Op::saveAs));
        EXPECT_EQ(fileText(file), want);
        EXPECT_EQ(doc->filePath(), file);
        EXPECT_FALSE(doc->isDocumentEdited());
        EXPECT_EQ(doc->fileVersion(), FileVersion::of(bytesOf(want), file));
        EXPECT_EQ(s.adopted, 1) << "images waiting for the first save move next to the file";
        EXPECT_TRUE(s.journalFiles().empty()) << "the saved text needs no journal";
        EXPECT_FALSE(doc->journalFile());
    }
}

TEST(DocumentSave, OutsideChangesSinceTheReadAreNotOverwritten) {
    struct Case {
        const char* name;
        // Plays the other program: it runs after the document has read the file and before the
        // save.
        std::function<void(const fs::path&)> change;
        std::string onDisk;
    };
    // The second case leaves the bytes alone and moves the time by one nanosecond, so a comparison
    // by content, or by whole seconds, would miss it. The other two change the content, once by
    // replacing it and once by adding to it.
    const Case cases[] = {
        {"rewritten", [](const fs::path& f) { std::ofstream(f, std::ios::trunc) << "theirs\n"; }, "theirs\n"},
        {"same bytes, new time, same second",
         [](const fs::path& f) { setMtime(f, mtimeOf(f) + 1); }, "mine\n"},
        {"grown", [](const fs::path& f) { std::ofstream(f, std::ios::app) << "more\n"; }, "mine\nmore\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveHarness s;
        const auto file = s.h.files.write("note.md", "mine\n");
        // A round time with no nanosecond part, so adding one stays within the same second. It is
        // set before opening because the document remembers the time it finds then.
        setMtime(file, 1'700'000'000'000'000'000);
        auto doc = s.open(file);
        doc->applyChanges(delta(0, 1, 0, 0, "> "));
        // Lets the journal write the edit before the file changes, so the check at the end shows
        // that the refused save did not remove it.
        s.h.advance(1s);
        c.change(file);
        // Taken after the outside change, to show that the refused save did not touch the file at
        // all, not even by writing the same bytes back.
        const auto before = mtimeOf(file);

        const auto failure = s.save(*doc);
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->isCancelled()) << "no alert of the save's own";
        // The save ends as cancelled and hands the matter to the external change check, which is
        // named here by the reason it was called with.
        EXPECT_EQ(s.externalChecks, std::vector<std::string>{"compare-before-write"});
        EXPECT_EQ(fileText(file), c.onDisk);
        EXPECT_EQ(mtimeOf(file), before);
        EXPECT_TRUE(doc->isDocumentEdited());
        ASSERT_EQ(s.journalFiles().size(), 1u) << "the unsaved text stays journalled";
    }
}

TEST(DocumentSave, AWriteRacingTheSaveIsNotOverwritten) {
    SaveHarness s;
    const auto file = s.h.files.write("note.md", "mine\n");
    // The document is opened with these services directly, so that the hook is in place when the
    // save writes.
    auto services = s.services();
    // Another program writes after the comparison passed, while our temporary file is written.
    services.hooks.writeStep = [&](AtomicFile::Step step) {
        // At this step the temporary file is complete but has not yet replaced the note. A save
        // that compared only once, before writing, would now rename over the other program's line.
        if (step == AtomicFile::Step::synced) std::ofstream(file, std::ios::app) << "theirs\n";
    };
    auto doc = MarkdownDocument::open(file, services);
    doc->applyChanges(delta(0, 1, 0, 0, "> "));
    const auto failure = s.save(*doc);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isCancelled());
    EXPECT_EQ(s.externalChecks, std::vector<std::string>{"compare-before-write"});
    EXPECT_EQ(fileText(file), "mine\ntheirs\n");
    // The folder must hold nothing but the note: the save that gave up also has to remove the
    // temporary file it had already written.
    EXPECT_EQ(std::distance(fs::directory_iterator(s.h.files.path()), fs::directory_iterator()), 1)
        << "no temporary file is left";
    EXPECT_TRUE(doc->isDocumentEdited());
}

TEST(DocumentSave, AChangedFileIsAnOutsideChangeBeforeItsEncodingIsLookedAt) {
    SaveHarness s;
    const auto file = s.h.files.write("memo.txt", iconvTo(kJapanese, "SHIFT_JIS"));
    auto doc = s.open(file);
    // The encoding was only detected, not confirmed by the user, so the document opens read-only.
    ASSERT_TRUE(doc->readOnly());

    // Unchanged on disk: the unconfirmed encoding refuses the save.
    auto failure = s.save(*doc);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->is(DocumentError::Case::readOnly));
    EXPECT_TRUE(s.externalChecks.empty());

    std::ofstream(file, std::ios::app) << "theirs\n";
    // The same call on the same document now ends differently, which shows the order of the
    // checks: the disk is compared first and the encoding second. The other way round, the user
    // would be told about the encoding while the file had changed underneath.
    failure = s.save(*doc);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->isCancelled()) << failure->message();
    EXPECT_EQ(s.externalChecks, std::vector<std::string>{"compare-before-write"});
}

TEST(DocumentSave, AVersionThatCannotBeTakenAfterTheWriteIsNone) {
    SaveHarness s;
    const auto file = s.h.files.write("note.md", "mine\n");
    const auto aside = s.h.files.path() / "aside.md";
    auto services = s.services();
    // Makes the hook act once. The second save passes the renamed step as well, and its file has
    // to stay where it is.
    bool moveAway = true;
    // The written file is gone again before its version can be taken.
    services.hooks.writeStep = [&](AtomicFile::Step step) {
        if (step == AtomicFile::Step::renamed && std::exchange(moveAway, false)) fs::rename(file, aside);
    };
    auto doc = MarkdownDocument::open(file, services);
    doc->applyChanges(delta(0, 1, 0, 0, "> "));
    // The bytes did reach the disk, so the save counts as a success even though no version could
    // be taken afterwards.
    ASSERT_FALSE(s.save(*doc));
    EXPECT_FALSE(doc->fileVersion()) << "no version is better than the old one";

    // Back in place: the next save finds nothing to compare with, and writes.
    fs::rename(aside, file);
    // Revisions go on from the earlier edit, from 1 to 2, although a save lies between: saving
    // does not restart the count.
    doc->applyChanges(delta(1, 2, 0, 0, "#"));
    EXPECT_FALSE(s.save(*doc));
    EXPECT_EQ(fileText(file), "#> mine\n");
    EXPECT_TRUE(doc->fileVersion());
}

TEST(DocumentSave, OwnSavesFollowEachOtherAndADeletedFileIsWrittenAgain) {
    SaveHarness s;
    const auto folder = s.h.files.path() / "notes";
    const auto file = s.h.files.write("notes/note.md", "one\n");
    auto doc = s.open(file);
    // Offset 3 is just before the line end of "one". The text is then "one two", seven units long,
    // which is why the next insertion goes in at 7.
    doc->applyChanges(delta(0, 1, 3, 3, " two"));
    ASSERT_FALSE(s.save(*doc));
    doc->applyChanges(delta(1, 2, 7, 7, " three"));
    ASSERT_FALSE(s.save(*doc)) << "the version recorded after our write matches the disk";
    EXPECT_EQ(fileText(file), "one two three\n");

    // Deleted while the folder stays: the next save writes it again, without a conflict.
    fs::remove(file);
    doc->applyChanges(delta(2, 3, 0, 0, "#"));
    ASSERT_FALSE(s.save(*doc));
    EXPECT_EQ(fileText(file), "#one two three\n");
    EXPECT_FALSE(doc->reclaiming());
    // Neither our own earlier writes nor the deleted file may count as an outside change.
    EXPECT_TRUE(s.externalChecks.empty());

    // Deleted with its folder: nothing to write into.
    fs::remove_all(folder);
    doc->applyChanges(delta(3, 4, 0, 0, "#"));
    const auto failure = s.save(*doc);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->is(DocumentError::Case::missing)) << failure->message();
    EXPECT_EQ(failure->message(), "The file is no longer at its location.");
    // The save must not create the folder again just to have a place for the file.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(doc->isDocumentEdited());
}

TEST(DocumentSave, LockedFilesAreRefusedForAnOrdinaryUser) {
    // Threads do not survive fork: this test has none (no journal store, no file queue).
    DocumentHarness h;
    // A folder the user may write: without the lock check, the rename would replace the file.
    ASSERT_EQ(::chmod(h.files.path().c_str(), 0777), 0);
    const auto readOnly = h.files.write("read-only.md", "kept\n");
    const auto writable = h.files.write("writable.md", "kept\n");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(writable.c_str(), 0644), 0);
    // Run as root, the file would belong to root, and an ordinary user could neither write it nor
    // change its mode. Handing it over makes it an unlocked file at first, which the check below
    // then locks with its own chmod.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(writable.c_str(), 65534, 65534), 0);  // the user's own file
    }

    // Exit codes: 0 as expected, else the check that failed.
    const int status = asUnprivileged([&] {
        // Results travel as numbers because this runs in the forked child, where a failed test
        // assertion would be recorded in the child's memory and never reach the parent.
        auto check = [&](const fs::path& file, bool chmodAfterOpen) -> int {
            auto doc = h.open(file);
            if (chmodAfterOpen && ::chmod(file.c_str(), 0444) != 0) return 1;
            doc->applyChanges(delta(0, 1, 0, 0, "x"));
            std::optional<SaveFailure> outcome;
            // Kept apart from outcome because an empty outcome would also mean a successful save.
            // Code 2 covers both a save that never finished and one that was wrongly allowed.
            bool finished = false;
            doc->save([&](std::optional<SaveFailure> failure) {
                outcome = std::move(failure);
                finished = true;
            });
            h.drain();
            if (!finished || !outcome) return 2;
            if (!outcome->is(DocumentError::Case::locked)) return 3;
            if (outcome->message() != "The file is locked. Unlock it to make changes.") return 4;
            if (fileText(file) != "kept\n") return 5;
            if (!doc->fileLocked() || !doc->readOnly()) return 6;
            return 0;
        };
        // The tens tell which file failed and the units which check: 13 means the read-only file
        // was refused with some other error, 24 that the file locked later gave the wrong message.
        if (const int rc = check(readOnly, false)) return 10 + rc;
        // Made read-only after it was opened: the save looks again.
        if (const int rc = check(writable, true)) return 20 + rc;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

TEST(DocumentSave, TypingDuringASavePersistsOnlyTheSnapshot) {
    SaveHarness s;
    SerialQueue files;
    // Puts the save's file work on a real queue that the test can hold up. The queue is declared
    // before the document, so it outlives it.
    s.fileQueue = &files;
    const auto file = s.h.files.write("note.md", "abc");
    auto doc = s.open(file);
    doc->applyChanges(delta(0, 1, 3, 3, "d"));
    s.h.advance(1s);
    ASSERT_EQ(s.journalFiles().size(), 1u);

    // Hold the file queue so the save is still running while the user types.
    std::promise<void> release;
    // A shared future can be copied, so the queued task can hold its own. The queue runs one task
    // at a time, and the save's work has to wait behind this one.
    auto released = release.get_future().share();
    files.async([released] { released.wait(); });
    bool finished = false;
    std::optional<SaveFailure> outcome;
    doc->save([&](std::optional<SaveFailure> failure) {
        outcome = std::move(failure);
        finished = true;
    });
    // Brings the save as far as it gets without the file queue, so its snapshot "abcd" is already
    // taken when the "e" is typed.
    s.h.drain();
    ASSERT_TRUE(doc->saving());
    doc->applyChanges(delta(1, 2, 4, 4, "e"));
    release.set_value();
    // The write finishes on another thread, so the test has to wait for the completion instead of
    // draining once.
    s.waitUntil([&] { return finished; });

    EXPECT_FALSE(outcome);
    EXPECT_EQ(fileText(file), "abcd");
    EXPECT_TRUE(doc->isDocumentEdited());
    // The journal entry has to outlive the successful save, because the "e" is in no file yet.
    EXPECT_EQ(s.journalFiles().size(), 1u);
    // Deleting what was typed during the save brings back exactly the saved text.
    doc->applyChanges(delta(2, 3, 4, 5, ""));
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_TRUE(s.journalFiles().empty());
}

TEST(DocumentSave, RefusalsLeaveTheFileTheEditsAndTheJournal) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> journalText;  // an entry the document adopts on reading
        std::optional<std::string> journalEncoding;
        std::function<void(MarkdownDocument&)> prepare;
        std::optional<DocumentError::Case> error;  // none: cancelled
        std::string message;
    };
    // The first case gets its unsaved text and its confirmed encoding from a journal entry and
    // needs no edit. The others open the plain file and are brought into the refusing state by
    // prepare.
    const Case cases[] = {
        {"unencodable in a confirmed Latin-1 file", iconvTo("caf\u00e9\n", "ISO-8859-1"), "caf\u00e9 \u20ac5\n",
         "ISO-8859-1", nullptr, DocumentError::Case::unencodable,
         "\u201c\u20ac\u201d can\u2019t be saved in Western (ISO Latin 1). Remove it, or choose File \u25b8 Text "
         "Encoding \u25b8 Convert to UTF-8."},
        {"unconfirmed legacy encoding", iconvTo(kFrench, "WINDOWS-1252"), std::nullopt, std::nullopt,
         [](MarkdownDocument& d) { d.applyChanges(delta(0, 1, 0, 0, "#")); }, DocumentError::Case::readOnly,
         "This Western (Windows Latin 1) file is read-only. Choose Reopen With or Convert to UTF-8 in File \u25b8 "
         "Text Encoding to edit it."},
        {"a mirror that differs from its page", "hello", std::nullopt, std::nullopt,
         [](MarkdownDocument& d) {
             d.applyChanges(delta(0, 1, 5, 5, "!"));
             // Written out by hand instead of through delta(), so that this change can disagree
             // with the mirror. From then on the mirror cannot be trusted to match the page, and
             // saving it could write text the user never saw.
             d.applyChanges({1, 2, {{0, 0, "?"}}, 9, std::nullopt});
         },
         DocumentError::Case::flushFailed, "The editor couldn\u2019t complete the operation."},
        {"a conflict being decided", "hello", std::nullopt, std::nullopt,
         [](MarkdownDocument& d) {
             d.applyChanges(delta(0, 1, 5, 5, "!"));
             d.setConflictInProgress(true);
         },
         std::nullopt, ""},
        {"disk text being adopted", "hello", std::nullopt, std::nullopt,
         [](MarkdownDocument& d) {
             d.applyChanges(delta(0, 1, 5, 5, "!"));
             d.beginStoringFileText();
         },
         std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveHarness s;
        const auto file = s.h.files.write("note.md", c.bytes);
        // Must be on disk before the document opens, since entries are adopted on reading.
        if (c.journalText)
            s.h.journalDir.write("Journal/entry.json", entryFor(file, c.bytes, *c.journalText, c.journalEncoding));
        auto doc = s.open(file);
        if (c.prepare) c.prepare(*doc);
        doc->windowTaken();
        const auto text = doc->mirror()->text();
        s.h.advance(1s);
        // Not every case has an entry by now, so the state is noted first and must be the same
        // after the refusal.
        const bool journalled = !s.journalFiles().empty();

        const auto failure = s.saveTo(*doc, file, Op::save);
        ASSERT_TRUE(failure);
        if (c.error) {
            ASSERT_TRUE(failure->is(*c.error)) << failure->message();
            EXPECT_EQ(failure->message(), c.message);
        } else {
            EXPECT_TRUE(failure->isCancelled());
        }
        EXPECT_EQ(fileText(file), c.bytes);
        EXPECT_EQ(doc->mirror()->text(), text);
        // This holds for the read-only case too: its edit reached the mirror, and the refusal must
        // not mark it as saved.
        EXPECT_TRUE(doc->isDirtyByRevision());
        EXPECT_EQ(s.journalFiles().size(), journalled ? 1u : 0u);
        // Only the Latin-1 case has an encoding in its entry. Text and encoding must both survive,
        // or the euro sign would be lost on the next opening.
        if (c.journalEncoding) {
            const auto entries = s.store->entries();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].entry.text, *c.journalText);
            EXPECT_EQ(entries[0].entry.encoding, c.journalEncoding);
        }
    }
}

TEST(DocumentSave, SaveAsMovesTheDocumentAndSaveToOnlyWritesACopy) {
    SaveHarness s;
    const auto file = s.h.files.write("note.md", "hello");
    auto doc = s.open(file);
    doc->applyChanges(delta(0, 1, 5, 5, "!"));
    std::ofstream(file, std::ios::app) << " theirs";  // a changed own file does not stop a copy
    // Noted after the outside change but still describing the content as opened. Writing a copy
    // must leave it so, or a later save in place would no longer notice that change.
    const auto version = doc->fileVersion();

    const auto copy = s.h.files.path() / "copy.md";
    ASSERT_FALSE(s.saveTo(*doc, copy, Op::saveTo));
    EXPECT_EQ(fileText(copy), "hello!");
    EXPECT_EQ(doc->filePath(), file);
    EXPECT_EQ(doc->fileVersion(), version);
    EXPECT_TRUE(doc->isDocumentEdited());

    const auto moved = s.h.files.path() / "moved.md";
    ASSERT_FALSE(s.saveTo(*doc, moved, Op::saveAs));
    EXPECT_EQ(doc->filePath(), moved);
    // The old file keeps the other program's text and never receives our "!".
    EXPECT_EQ(fileText(file), "hello theirs");
    EXPECT_EQ(doc->fileVersion(), FileVersion::of(bytesOf("hello!"), moved));
    EXPECT_FALSE(doc->isDocumentEdited());
    // One move is reported, from the old path to the new one. The copy written before it is not
    // reported, since the document stayed where it was.
    EXPECT_EQ(s.relocated, (std::vector<std::pair<fs::path, fs::path>>{{file, moved}}));
}

TEST(DocumentSave, MovingRewritesTheJournalEntryUnderTheNewPath) {
    SaveHarness s;
    const auto file = s.h.files.write("note.md", "hello");
    auto doc = s.open(file);
    doc->applyChanges(delta(0, 1, 5, 5, "!"));
    s.h.advance(1s);
    const auto renamed = s.h.files.path() / "renamed.md";
    // The file is moved on disk first and the document told afterwards, as when something else
    // renames an open note.
    fs::rename(file, renamed);
    doc->setFilePath(renamed);
    const auto entries = s.store->entries();  // no waiting: the entry is rewritten at once
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].entry.path, journalPath(renamed));
    EXPECT_EQ(entries[0].entry.text, "hello!");
}

TEST(DocumentSave, AutosaveWritesOnceEditingPausesAndShowsAFailureOnce) {
    SaveHarness s;
    const auto file = s.h.files.write("note.md", "a");
    auto doc = s.open(file);
    const auto delay = s.h.limits.autosaveDelay;
    // Typing without a pause as long as the delay: nothing is written yet.
    for (int i = 1; i <= 4; ++i) {
        doc->applyChanges(delta(i - 1, i, i, i, "b"));
        s.h.advance(delay / 2);
    }
    EXPECT_EQ(fileText(file), "a");
    // Completes one full delay since the last edit, so the write comes now.
    s.h.advance(delay / 2);
    EXPECT_EQ(fileText(file), "abbbb");
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_TRUE(s.journalFiles().empty());

    // A failing autosave is shown once, not every few seconds.
    doc->applyChanges(delta(4, 5, 0, 0, "\xF0\x9F\x98\x80"));
    fs::remove_all(s.h.files.path());
    s.h.advance(delay);
    // A new edit arms the autosave again, and it fails for the same reason. The single entry in
    // presented shows that the second failure stayed quiet.
    doc->applyChanges(delta(5, 6, 0, 0, "x"));
    s.h.advance(delay);
    EXPECT_EQ(s.presented, std::vector<std::string>{"The file is no longer at its location."});
    EXPECT_TRUE(doc->isDocumentEdited());

    // An untitled document is never written in place; asked to autosave, it journals at once.
    auto untitled = s.untitled();
    untitled->applyChanges(delta(0, 1, 0, 0, "draft"));
    EXPECT_FALSE(s.run([&](auto done) { untitled->autosave(false, std::move(done)); }));
    const auto entries = s.store->entries();
    // One entry belongs to the note whose autosave failed and one to the draft. No time was
    // advanced for the draft, so its entry was written by the autosave call itself.
    ASSERT_EQ(entries.size(), 2u);
}

TEST(DocumentSave, ARefusalTheSaveShowedIsNotShownAgainByTheAutosave) {
    SaveHarness s;
    const auto bytes = iconvTo("caf\u00e9\n", "ISO-8859-1");
    const auto file = s.h.files.write("note.md", bytes);
    // A confirmed Latin-1 document, as Reopen With leaves it.
    s.h.journalDir.write("Journal/entry.json", entryFor(file, bytes, "caf\u00e9\n!", "ISO-8859-1"));
    auto doc = s.open(file);
    ASSERT_TRUE(doc->encodingConfirmed());
    const auto delay = s.h.limits.autosaveDelay;
    // Reads the current revision for each edit, so the steps below need not count revisions by
    // hand.
    const auto type = [&](std::uint64_t at, const std::string& text) {
        const auto revision = doc->mirror()->revision();
        doc->applyChanges(delta(revision, revision + 1, at, at, text));
    };
    const std::string refusal =
        "\u201c\u20ac\u201d can\u2019t be saved in Western (ISO Latin 1). Remove it, or choose File \u25b8 Text "
        "Encoding \u25b8 Convert to UTF-8.";

    // The euro sign arms the autosave; Save, pressed before it came, shows the refusal itself.
    type(6, "\u20ac");
    const auto failure = s.save(*doc);
    ASSERT_TRUE(failure && failure->is(DocumentError::Case::unencodable));
    EXPECT_EQ(failure->message(), refusal);
    s.h.advance(delay);
    EXPECT_EQ(s.presented, std::vector<std::string>{}) << "the autosave's retry says the same again";

    // Once a save went through, the refusal is news again.
    type(7, "x");
    // Another edit does not make the refusal news: the euro sign is still there and the message
    // would be the same.
    s.h.advance(delay);
    EXPECT_EQ(s.presented, std::vector<std::string>{});
    // Removes the euro sign, so the next autosave succeeds. That success is what lets a later
    // refusal be shown again.
    doc->applyChanges(replaceAll(*doc, "caf\u00e9 x\n"));
    s.h.advance(delay);
    EXPECT_EQ(fileText(file), iconvTo("caf\u00e9 x\n", "ISO-8859-1"));
    type(0, "\u20ac");
    s.h.advance(delay);
    EXPECT_EQ(s.presented, std::vector<std::string>{refusal});
    EXPECT_TRUE(doc->isDocumentEdited());
}

TEST(DocumentSave, DuplicateKeepsAnUnconfirmedEncodingAndCanBeSaved) {
    SaveHarness s;
    const auto bytes = iconvTo(kJapanese, "SHIFT_JIS");
    const auto file = s.h.files.write("memo.txt", bytes);
    auto doc = s.open(file);
    ASSERT_TRUE(doc->readOnly());

    // The copy has no file whose bytes a wrong guess could damage, so its encoding counts as
    // confirmed and it can be edited, while the source stays read-only.
    auto copy = doc->duplicate();
    EXPECT_FALSE(copy->filePath());
    EXPECT_EQ(copy->encoding(), TextEncoding::legacy("Shift_JIS"));
    EXPECT_TRUE(copy->encodingConfirmed());
    EXPECT_FALSE(copy->readOnly());
    EXPECT_EQ(copy->mirror()->text(), kJapanese);
    EXPECT_TRUE(doc->readOnly()) << "the source stays as it was";
    EXPECT_FALSE(doc->lastWritten());

    const auto saved = s.h.files.path() / "copy.txt";
    ASSERT_FALSE(s.saveTo(*copy, saved, Op::saveAs));
    // Saved without an edit, the copy gives the same Shift_JIS bytes: duplicating did not turn it
    // into UTF-8.
    EXPECT_EQ(fileText(saved), bytes);
}

TEST(DocumentSave, FirstOverwriteKeepsTheOpenedContentAsAVersion) {
    SaveHarness s;
    const auto file = s.h.files.write("note.md", "opened\n");
    auto doc = s.open(file);
    // Has to be read before the loop, because each save replaces the document's version with that
    // of the new file.
    const auto openedTime = doc->fileVersion()->mtime;
    EXPECT_FALSE(doc->lastOpenedVersion()) << "nothing kept before the first save";
    // Two saves, to show that the second one does not keep "edit 0" as a further version.
    for (int i = 0; i < 2; ++i) {
        doc->applyChanges(replaceAll(*doc, "edit " + std::to_string(i) + "\n"));
        ASSERT_FALSE(s.save(*doc));
    }
    const auto versions = s.versions.list(file);
    ASSERT_EQ(versions.size(), 1u);
    // The kept version carries the time of the opened file, not the time of the save that replaced
    // it.
    EXPECT_EQ(versions[0].date, openedTime);
    EXPECT_EQ(s.versions.read(file, versions[0]), std::vector<std::uint8_t>({'o', 'p', 'e', 'n', 'e', 'd', '\n'}));
    EXPECT_EQ(doc->lastOpenedVersion(), versions[0].id) << "Last Opened is the content the first save replaced";

    // Saved elsewhere, the document has no opened content there.
    ASSERT_FALSE(s.saveTo(*doc, s.h.files.path() / "other.md", Op::saveAs));
    EXPECT_FALSE(doc->lastOpenedVersion());
}

TEST(DocumentSave, StaleBackupGoesToTheTrashWhenAWindowTakesTheFile) {
    struct Case {
        const char* name;
        const char* file;
        const char* backup;
        std::int64_t backupAge;  // nanoseconds before the file's time
        bool open;
        bool trashed;
    };
    // The mark goes before the extension, as in "notes~.md", or at the end if there is none. One
    // nanosecond older is enough to be stale; an equal time is not.
    const Case cases[] = {
        {"older backup", "notes.md", "notes~.md", 1, false, true},
        {"no extension", "README", "README~", 1'000'000'000, false, true},
        {"backup as new as the file", "notes.md", "notes~.md", 0, false, false},
        {"backup open in a window", "notes.md", "notes~.md", 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveHarness s;
        const auto file = s.h.files.write(c.file, "note");
        const auto backup = s.h.files.write(c.backup, "old");
        setMtime(file, 1'700'000'000'000'000'000);
        setMtime(backup, 1'700'000'000'000'000'000 - c.backupAge);
        if (c.open) s.openFiles.insert(backup);
        auto doc = s.open(file);
        // The backup is dealt with when a window takes the document, so this call has to come
        // before the checks.
        doc->windowTaken();
        EXPECT_EQ(fs::exists(backup), !c.trashed);
        EXPECT_EQ(fs::exists(Trash::homeTrash() / "files" / c.backup), c.trashed);
        std::error_code ignored;
        // The next case may use the same backup name, and a file left over from this one would
        // make its check for an absent backup fail.
        fs::remove_all(Trash::homeTrash(), ignored);
    }
}

TEST(Trash, EachItemGetsAFreeNameAndARecordOfWhereItCameFrom) {
    TempDir dir;
    const auto trash = XdgEnvironment::dataHome() / "Trash";
    ASSERT_EQ(Trash::homeTrash(), trash);
    std::vector<fs::path> places;
    // The three files share one name, so the later two need a free one. The last folder has a
    // space and a percent sign, which the record has to escape.
    for (const char* folder : {"a", "b", "c d%"}) {
        const auto file = dir.write(std::string(folder) + "/notes.md", folder);
        std::optional<fs::path> where;
        ASSERT_FALSE(Trash::moveToTrash(file, &where));
        ASSERT_TRUE(where);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(fileText(*where), folder);
        places.push_back(*where);
    }
    // The number goes before the extension and starts at 2, so a trashed note keeps its file type.
    EXPECT_EQ(places, (std::vector<fs::path>{trash / "files" / "notes.md", trash / "files" / "notes.2.md",
                                              trash / "files" / "notes.3.md"}));
    const auto record = fileText(trash / "info" / "notes.3.md.trashinfo");
    // Compares only the start of the record, since the date that follows differs from run to run.
    // The folder "c d%" appears as "c%20d%25", while the slashes stay as they are.
    EXPECT_EQ(record.rfind("[Trash Info]\nPath=" + (dir.path() / "c%20d%25" / "notes.md").string() + "\nDeletionDate=", 0),
              0u)
        << record;
    EXPECT_EQ(modeOf(trash / "files"), 0700u);
    EXPECT_TRUE(Trash::moveToTrash(dir.path() / "gone.md"));
    fs::remove_all(trash);
}

// A writer killed after each step of the atomic write leaves the old or the new bytes whole,
// the file's mode, and the link it was saved through.
TEST(DocumentSave, KilledWriterLeavesOldOrNewBytesWhole) {
    struct Case {
        const char* step;
        bool renamed;
    };
    const Case cases[] = {{"tempWritten", false}, {"synced", false}, {"renamed", true}};
    // Old and new content are long and differ in length and letters, so a half-written or mixed
    // file could not pass for either.
    const std::string oldBytes = "old text\r\n" + std::string(100000, 'o') + "\r\n";
    const std::string newText = "new text \u00e9\n" + std::string(200000, 'n') + "\n";
    // The new text is handed over with plain LF but expected with CR LF, because the save keeps
    // the line ends of the file it replaces.
    std::string newBytes = "new text \u00e9\r\n" + std::string(200000, 'n') + "\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TempDir dir;
        const auto real = dir.write("real/note.md", oldBytes);
        ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
        const auto link = dir.path() / "link.md";
        // The target is relative to the link's own folder. Saving through the link must replace
        // the real file; a rename onto the link itself would turn it into a plain file and leave
        // the note old.
        fs::create_symlink("real/note.md", link);

        const auto text = dir.write("text", newText);
        Probe probe({"save", link.string(), c.step, text.string()}, dir.path() / "data");
        // Waits until the other process reports that it has reached the step. Killing it sooner
        // would test some earlier, unknown point.
        EXPECT_EQ(probe.readLine(), c.step);
        probe.kill();

        EXPECT_TRUE(fs::is_symlink(link));
        // The rename is the turning point: before it the old bytes are still whole, after it the
        // new ones are.
        EXPECT_EQ(fileText(real), c.renamed ? newBytes : oldBytes);
        EXPECT_EQ(modeOf(real), 0640u);
        // A temporary file left behind is hidden, and no note folder takes it for a note.
        std::vector<std::string> leftovers;
        for (const auto& item : fs::directory_iterator(dir.path() / "real"))
            if (item.path() != real) leftovers.push_back(item.path().filename().string());
        // Killed before the rename, the writer cannot clean up and leaves its temporary file
        // beside the note. After the rename that file has become the note, so nothing is left
        // over.
        ASSERT_EQ(leftovers.size(), c.renamed ? 0u : 1u);
        for (const auto& name : leftovers) {
            EXPECT_EQ(name.front(), '.');
            EXPECT_FALSE(TovraCore::isSupported(name));
        }
    }
}
