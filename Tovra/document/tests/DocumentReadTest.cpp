// DocumentReadTest.cpp - reading real files: format flags, read-only state, file versions and
// the adoption of crash-journal entries.
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "document/EncodingLabels.hpp"
#include "platform/UniqueFd.hpp"
#include "testing/DocumentFixtures.hpp"

using namespace tovra;
using namespace tovra::test;
using TovraCore::TextEncoding;

namespace {

/// `utf8` converted with the C library's iconv, an encoder independent of the core.
std::string convert(const std::string& utf8, const char* to) {
    // The length has to come from g_convert, because UTF-16 output contains zero bytes and cannot
    // be measured as a C string.
    gsize written = 0;
    GError* error = nullptr;
    gchar* bytes = g_convert(utf8.data(), static_cast<gssize>(utf8.size()), to, "UTF-8", nullptr, &written, &error);
    // A null result means the text has no form in the target encoding or the converter is missing.
    // The test is marked as failed and goes on with empty bytes; the error is the caller's to
    // free.
    if (!bytes) {
        ADD_FAILURE() << "iconv to " << to << ": " << error->message;
        g_error_free(error);
        return {};
    }
    std::string result(bytes, written);
    g_free(bytes);
    return result;
}

// The curly quotes have codes in windows-1252 but none in ISO-8859-1, so this text tells the two
// apart.
const std::string kFrench =
    "Le cr\u00e8me br\u00fbl\u00e9e de ma m\u00e8re \u00e9tait c\u00e9l\u00e8bre \u00e0 No\u00ebl.\n"
    "\u201cD\u00e9j\u00e0 vu\u201d, disait-elle, en pr\u00e9parant le caf\u00e9 et les g\u00e2teaux.\n";
const std::string kJapanese =
    "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3067\u3059\u3002\u4eca\u65e5\u306f\u3068\u3066\u3082"
    "\u3044\u3044\u5929\u6c17\u3067\u3059\u306d\u3002\n\u660e\u65e5\u3082\u6674\u308c\u308b\u3067\u3057\u3087"
    "\u3046\u304b\u3002\u30e1\u30e2\u3092\u66f8\u304d\u307e\u3059\u3002\n";

// An entry is tied to its file by the path and by the SHA-256 of the bytes the edit was based on.
// Passing bytes other than those on disk makes an entry whose base no longer matches.
std::string journalEntry(const std::filesystem::path& file, const std::string& fileBytes, const std::string& text,
                         std::optional<std::string> encoding = std::nullopt) {
    const auto sha = FileVersion::sha256({reinterpret_cast<const std::uint8_t*>(fileBytes.data()), fileBytes.size()});
    return journalEntryJSON({journalPath(file), journalHex(sha), text, std::move(encoding)});
}

}  // namespace

TEST(DocumentRead, FixtureMatrix) {
    // `bytes` is the raw file and `text` what the mirror must hold: no byte order mark, and LF for
    // each CR LF. The UTF-16 marks are written by hand because iconv adds none for the LE and BE
    // names. The UTF-8 mark is a separate literal, since the "a" after it would be read as part of
    // the hex escape. In the mixed case two CR LF stand against one LF, and both flags are set.
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
        TextEncoding encoding;
        bool bom, crlf, mixed, readOnly;
    } cases[] = {
        {"UTF-8", "# T\u00ef\nb\n", "# T\u00ef\nb\n", TextEncoding::utf8(), false, false, false, false},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" "a\nb\n", "a\nb\n", TextEncoding::utf8(), true, false, false, false},
        {"UTF-16LE", std::string("\xFF\xFE", 2) + convert("a\u00e9\nb\n", "UTF-16LE"), "a\u00e9\nb\n",
         TextEncoding::utf16Le(), true, false, false, false},
        {"UTF-16BE", std::string("\xFE\xFF", 2) + convert("a\u00e9\nb\n", "UTF-16BE"), "a\u00e9\nb\n",
         TextEncoding::utf16Be(), true, false, false, false},
        {"CR LF", "a\r\nb\r\n", "a\nb\n", TextEncoding::utf8(), false, true, false, false},
        {"mixed", "a\r\nb\nc\r\n", "a\nb\nc\n", TextEncoding::utf8(), false, true, true, false},
        {"windows-1252", convert(kFrench, "WINDOWS-1252"), kFrench, TextEncoding::legacy("windows-1252"), false,
         false, false, true},
        {"Shift_JIS", convert(kJapanese, "SHIFT_JIS"), kJapanese, TextEncoding::legacy("Shift_JIS"), false, false,
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentHarness h;
        const auto file = h.files.write("note.md", c.bytes);
        auto doc = h.open(file);
        EXPECT_EQ(doc->mirror()->text(), c.text);
        // Decoding and line-ending conversion do not count as edits: a freshly read document is at
        // revision 0 and not dirty.
        EXPECT_EQ(doc->mirror()->revision(), 0u);
        EXPECT_EQ(encodingLabel(doc->encoding()), encodingLabel(c.encoding));
        EXPECT_EQ(doc->bom(), c.bom);
        EXPECT_EQ(doc->crlf(), c.crlf);
        if (c.mixed) {
            EXPECT_TRUE(doc->mixed());
        }
        EXPECT_EQ(doc->readOnly(), c.readOnly);
        EXPECT_FALSE(doc->isDirtyByRevision());
        EXPECT_FALSE(doc->journalFile());

        struct ::stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        ASSERT_TRUE(doc->fileVersion());
        // The size is that of the raw bytes, not of the decoded text: the CR LF case has 6 bytes
        // on disk but 4 characters in the mirror.
        EXPECT_EQ(doc->fileVersion()->size, static_cast<std::int64_t>(c.bytes.size()));
        EXPECT_EQ(doc->fileVersion()->mtime.time_since_epoch(),
                  std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
        // The digest against GLib's own SHA-256.
        gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(c.bytes.data()),
                                                 c.bytes.size());
        // GLib returns lower-case hex, so this also fixes the letter case that journalHex must
        // produce.
        EXPECT_EQ(journalHex(doc->fileVersion()->sha), hex);
        g_free(hex);
    }
}

// The exception must come before any state changes, so the document stays usable as the empty one
// it was.
TEST(DocumentRead, UnreadableFileThrowsAndLeavesTheDocumentAlone) {
    DocumentHarness h;
    auto doc = h.untitled();
    EXPECT_THROW(doc->readFromPath(h.files.path() / "absent.md"), std::system_error);
    EXPECT_FALSE(doc->hasRead());
    EXPECT_FALSE(doc->fileVersion());
    EXPECT_EQ(doc->mirror()->text(), "");
}

TEST(DocumentRead, FileVersionSeesAModificationTimeWithinTheSameSecond) {
    TempDir dir;
    const auto file = dir.write("note.md", "same bytes");
    const std::uint8_t bytes[] = {'s', 'a', 'm', 'e', ' ', 'b', 'y', 't', 'e', 's'};
    // The first element is the access time, the second the modification time. The second pair
    // differs by a single nanosecond, so the test needs a file system that stores them that
    // finely.
    const timespec first[2] = {{1700000000, 100}, {1700000000, 100}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), first, 0), 0);
    const auto before = FileVersion::of(bytes, file);
    const timespec second[2] = {{1700000000, 101}, {1700000000, 101}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), second, 0), 0);
    const auto after = FileVersion::of(bytes, file);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->size, after->size);
    EXPECT_EQ(before->sha, after->sha);
    // Size and digest are equal, so the modification time alone makes the versions differ.
    EXPECT_NE(*before, *after);
    EXPECT_EQ(*after, *FileVersion::of(bytes, file));
    // The bytes are at hand, but without a file there is no modification time to take, so there is
    // no version.
    EXPECT_FALSE(FileVersion::of(bytes, dir.path() / "gone.md"));
}

TEST(DocumentRead, AdoptsAMatchingJournalEntryOnTheFirstReadOnly) {
    DocumentHarness h;
    const std::string bytes = "saved text\n";
    const auto file = h.files.write("note.md", bytes);
    // Both entries match the file, and the test accepts either, so it does not depend on the order
    // in which the folder is listed.
    h.journalDir.write("a.json", journalEntry(file, bytes, "unsaved text\n", "UTF-8"));
    h.journalDir.write("b.json", journalEntry(file, bytes, "older unsaved text\n", "UTF-8"));

    auto doc = h.open(file);
    const bool tookA = doc->mirror()->text() == "unsaved text\n";
    EXPECT_TRUE(tookA || doc->mirror()->text() == "older unsaved text\n");
    // The disk text is revision 0 and the journal's text counts as one change on top of it, which
    // is what makes the document dirty.
    EXPECT_EQ(doc->mirror()->revision(), 1u);
    // The document carries on with the very entry it adopted instead of starting a new one.
    EXPECT_EQ(doc->journalFile(), h.journalDir.path() / (tookA ? "a.json" : "b.json"));
    EXPECT_TRUE(doc->isDirtyByRevision());
    EXPECT_FALSE(doc->isDocumentEdited()) << "shown as edited once a window takes it";
    doc->windowTaken();
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_EQ(g_file_test(file.c_str(), G_FILE_TEST_EXISTS), TRUE);

    // Reading again (a revert) takes no entry, though another one matches.
    doc->readFromPath(file);
    // The unsaved text is dropped and the revision starts again at 0, even though the entry that
    // was not taken still fits these bytes.
    EXPECT_EQ(doc->mirror()->text(), bytes);
    EXPECT_EQ(doc->mirror()->revision(), 0u);
}

// Each refused case departs from the last one in a single respect or is no entry at all. The last
// case is adopted, which shows that the refusals are not caused by the setup.
TEST(DocumentRead, JournalEntryIsAdoptedOnlyWhenItsBaseMatches) {
    struct Case {
        const char* name;
        std::string entry;
        mode_t mode;
        mode_t folderMode;
        bool adopted;
    };
    DocumentHarness h;
    const std::string bytes = "on disk\n";
    const auto file = h.files.write("note.md", bytes);
    const Case cases[] = {
        {"base of other bytes", journalEntry(file, "on disk before\n", "unsaved\n"), 0600, 0700, false},
        {"entry others could have written", journalEntry(file, bytes, "unsaved\n"), 0666, 0700, false},
        {"folder others could write into", journalEntry(file, bytes, "unsaved\n"), 0600, 0777, false},
        {"not an entry", R"({"path": "x", "text": "y"})", 0600, 0700, false},
        {"matching entry", journalEntry(file, bytes, "unsaved\n"), 0600, 0700, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entryFile = h.journalDir.write("entry.json", c.entry);
        // Set with chmod after writing, because the process's umask would strip bits from a mode
        // given at creation.
        ASSERT_EQ(::chmod(entryFile.c_str(), c.mode), 0);
        // Set again in each pass, so the 0777 of one case does not spill into the next.
        ASSERT_EQ(::chmod(h.journalDir.path().c_str(), c.folderMode), 0);
        // A new document each time, because only a document's first read looks for an entry.
        auto doc = h.open(file);
        EXPECT_EQ(doc->mirror()->text(), c.adopted ? "unsaved\n" : bytes);
        EXPECT_EQ(doc->journalFile().has_value(), c.adopted);
        std::filesystem::remove(entryFile);
    }
}

TEST(DocumentRead, LegacyFileOpensEditableOnlyWithTheJournalsConfirmation) {
    DocumentHarness h;
    const auto bytes = convert(kJapanese, "SHIFT_JIS");
    const auto file = h.files.write("memo.txt", bytes);

    // Opened before the entry exists, so the encoding is only detected here. Detection alone
    // leaves the file read-only.
    auto unconfirmed = h.open(file);
    ASSERT_EQ(unconfirmed->encoding(), TextEncoding::legacy("Shift_JIS"));
    EXPECT_TRUE(unconfirmed->readOnly());
    EXPECT_FALSE(unconfirmed->encodingConfirmed());

    // The entry's base is the Shift_JIS bytes on disk, while its text is stored decoded and has
    // one more line than the file.
    h.journalDir.write("sjis.json", journalEntry(file, bytes, kJapanese + "\u8ffd\u8a18\n", "Shift_JIS"));
    auto confirmed = h.open(file);
    EXPECT_EQ(confirmed->encoding(), TextEncoding::legacy("Shift_JIS"));
    EXPECT_TRUE(confirmed->encodingConfirmed());
    EXPECT_FALSE(confirmed->readOnly());
    EXPECT_EQ(confirmed->mirror()->text(), kJapanese + "\u8ffd\u8a18\n");

    // The journal's confirmed encoding also decodes other files the way this document would.
    const std::string ascii = "plain ascii\n";
    EXPECT_EQ(confirmed->decodeOther({reinterpret_cast<const std::uint8_t*>(ascii.data()), ascii.size()}).encoding,
              TextEncoding::legacy("Shift_JIS"));
    // These bytes, C3 A9 for the last letter, would also be valid Shift_JIS as two half-width
    // katakana. Valid UTF-8 beyond ASCII therefore goes ahead of the confirmed encoding, which
    // decided only for the plain ASCII above.
    const std::string utf8 = "caf\u00e9\n";
    EXPECT_EQ(confirmed->decodeOther({reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()}).encoding,
              TextEncoding::utf8());
}

TEST(DocumentRead, JournalEncodingOfAnotherUnicodeFormIsTakenAsAFormatChange) {
    DocumentHarness h;
    const std::string bytes = "\xEF\xBB\xBFsame\n";
    const auto file = h.files.write("note.md", bytes);
    // The text equals what is on disk, so the encoding is the only difference: the file is UTF-8
    // with a mark, the entry says UTF-16LE. The document must still count as dirty, or the chosen
    // format would be lost.
    h.journalDir.write("e.json", journalEntry(file, bytes, "same\n", "UTF-16LE"));
    auto doc = h.open(file);
    EXPECT_EQ(doc->encoding(), TextEncoding::utf16Le());
    EXPECT_FALSE(doc->bom());
    EXPECT_TRUE(doc->formatDirty());
    EXPECT_TRUE(doc->isDirtyByRevision());
}

TEST(DocumentRead, LockedFiles) {
    DocumentHarness h;
    // The child below runs as another user and needs search permission on the folder to reach the
    // files in it.
    ASSERT_EQ(::chmod(h.files.path().c_str(), 0755), 0);
    const auto readOnlyFile = h.files.write("mine.md", "x");
    const auto sharedFile = h.files.write("shared.md", "x");
    ASSERT_EQ(::chmod(readOnlyFile.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(sharedFile.c_str(), 0666), 0);
    auto readOnlyDoc = h.open(readOnlyFile);
    auto sharedDoc = h.open(sharedFile);

    // Writability is the process's own: root may write anything, so ask as an ordinary user.
    auto lockedAsUser = [](MarkdownDocument& doc) -> int {
        if (::geteuid() != 0) {
            doc.readLock();
            return doc.fileLocked();
        }
        // Giving up root cannot be undone within a process, so a child does it and reports by exit
        // status: 0 unlocked, 1 locked, 2 if it could not change user, 3 if it ended without a
        // normal exit. It leaves with _exit so that no destructors or test reporting run twice.
        const pid_t child = ::fork();
        if (child == 0) {
            const gid_t nobody = 65534;
            // Groups and group id go first, because after setuid the process may no longer change
            // them.
            if (::setgroups(1, &nobody) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            doc.readLock();
            ::_exit(doc.fileLocked() ? 1 : 0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
    };
    EXPECT_EQ(lockedAsUser(*readOnlyDoc), 1);
    EXPECT_EQ(lockedAsUser(*sharedDoc), 0);

    // A file whose attributes cannot be read counts as unlocked.
    std::filesystem::remove(sharedFile);
    sharedDoc->readLock();
    EXPECT_FALSE(sharedDoc->fileLocked());
}

TEST(DocumentRead, ImmutableFileIsLockedEvenWhenWritable) {
    DocumentHarness h;
    const auto file = h.files.write("frozen.md", "x");
    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    int flags = 0;
    // Reads the flags, adds the immutable one and writes them back, so the file's other flags
    // survive. If any step fails, nothing was set and the test is skipped.
    const bool set = ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
                     (flags |= FS_IMMUTABLE_FL, ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0);
    if (!set) {
        GTEST_SKIP() << "cannot set the immutable flag here (needs CAP_LINUX_IMMUTABLE and a file system with it)";
    }
    // The document only gets the path and reads no content, so its read-only state can come from
    // the lock alone.
    auto doc = h.untitled();
    doc->setFilePath(file);
    doc->readLock();
    const bool locked = doc->fileLocked();
    const bool readOnly = doc->readOnly();
    // The results are already stored, so the flag can come off before they are checked. An
    // immutable file cannot be deleted, not even by root, and would keep the temporary folder from
    // being removed.
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags);
    EXPECT_TRUE(locked);
    EXPECT_TRUE(readOnly);
}

TEST(DocumentRead, IdentityAndDefaults) {
    DocumentHarness h;
    auto first = h.untitled();
    auto second = h.untitled();
    // Compared with the first document's id instead of a fixed number, so only the counting by one
    // matters.
    EXPECT_EQ(second->docId(), first->docId() + 1);
    EXPECT_EQ(first->holdId(), first->holdId());
    EXPECT_NE(first->holdId(), second->holdId());
    // GLib accepts hex digits in either case, so the upper-case form needs the separate check
    // below.
    EXPECT_TRUE(g_uuid_string_is_valid(first->holdId().c_str()));
    EXPECT_EQ(first->holdId().find_first_of("abcdef"), std::string::npos) << "upper-case";

    EXPECT_FALSE(first->crlf());
    EXPECT_EQ(first->pageState().mode, "live");
    // New documents take the defaults in force when they are created, so this must be set before
    // the next one is made.
    h.defaults = {NewLineEndings::crlf, EditingMode::source};
    auto configured = h.untitled();
    EXPECT_TRUE(configured->crlf());
    EXPECT_EQ(configured->pageState().mode, "source");
}
