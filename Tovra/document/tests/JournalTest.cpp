// JournalTest.cpp - the journal on disk: private files, timing with a real store, recovery of
// every kind of entry, untrusted entries, the lock between two instances, and a process killed
// with unsaved text.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "document/tests/SaveTestSupport.hpp"

using namespace tovra;
using namespace tovra::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Builds the entry that the journal would hold for `file` if it had contained `fileBytes` when the
// unsaved `text` was typed. The digest comes from the argument and not from the disk, so a test
// makes an outdated entry by passing bytes that differ from what the file holds.
std::string entryFor(const fs::path& file, const std::string& fileBytes, const std::string& text) {
    return journalEntryJSON({journalPath(file), journalHex(FileVersion::sha256(bytesOf(fileBytes))), text, "UTF-8"});
}

// What recovery opened, as the document controller would hold it.
struct Recovered {
    std::vector<std::shared_ptr<MarkdownDocument>> opened;    // files, in the order asked
    std::vector<std::shared_ptr<MarkdownDocument>> untitled;  // texts that match no file
    bool done = false;
};

// Runs one recovery against `store` and returns what it opened. The callbacks capture `r` and
// `host` by reference, so they must all run before this function returns; tests check `done` to
// know that recovery got to its end.
Recovered recover(SaveHarness& s, JournalStore& store) {
    Recovered r;
    JournalRecoveryHost host;
    host.openFile = [&](const fs::path& file, std::function<void()> settled) {
        auto services = s.services();
        // The harness puts its own store into the services. It is replaced here because a test may
        // recover through another one, as the second instance does.
        services.journal = &store;
        auto doc = MarkdownDocument::open(file, services);
        doc->windowTaken();
        r.opened.push_back(doc);
        settled();
    };
    host.makeUntitled = [&] {
        auto services = s.services();
        services.journal = &store;
        return MarkdownDocument::create(services);
    };
    host.show = [&](const std::shared_ptr<MarkdownDocument>& doc) { r.untitled.push_back(doc); };
    recoverJournal(store, host, [&] { r.done = true; });
    return r;
}

}  // namespace

TEST(Journal, EntriesArePrivateAndNameTheFileItsDigestAndText) {
    SaveHarness s;
    // With the folder gone, the store has to make it again for the first write, so the mode
    // checked below is the one the store gives it.
    fs::remove_all(s.store->dir());
    const auto file = s.h.files.write("note.md", "hello");
    auto doc = s.open(file);
    // Revision 0 becomes 1, and the empty range 5 to 5 makes this an insertion after the five
    // characters of "hello".
    doc->applyChanges(delta(0, 1, 5, 5, " w\u00f6rld \U0001F600\n\"quoted\""));
    // 999 ms and then 1 ms pin the delay from both sides: no entry just short of a second, one at
    // the full second.
    s.h.advance(999ms);
    EXPECT_TRUE(s.journalFiles().empty());
    s.h.advance(1ms);
    const auto files = s.journalFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(modeOf(s.store->dir()), 0700u);
    EXPECT_EQ(modeOf(files[0]), 0600u);
    // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
    EXPECT_EQ(files[0].stem().string().size(), 36u) << "a UUID";

    const auto entry = json::parse(fileText(files[0]));
    EXPECT_EQ(entry["path"], fs::canonical(file).string());
    // The base is the digest of the file as it was opened, not of the edited text. Recovery
    // compares it with the file on disk to decide whether the text still belongs there.
    EXPECT_EQ(entry["base"], "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
    EXPECT_EQ(entry["text"], "hello w\u00f6rld \U0001F600\n\"quoted\"");
    EXPECT_EQ(entry["encoding"], "UTF-8");
}

TEST(Journal, WritesFollowTheDelayAndCleanDocumentsHaveNone) {
    SaveHarness s;
    const auto file = s.h.files.write("note.md", "abc");
    auto doc = s.open(file);

    // Typed, then undone before the second is over: nothing is written.
    doc->applyChanges(delta(0, 1, 3, 3, "d"));
    s.h.advance(500ms);
    // Removes the character at 3 to 4, so the text is "abc" again and equals the file. The write
    // that was due must then find nothing to keep.
    doc->applyChanges(delta(1, 2, 3, 4, ""));
    s.h.advance(1s);
    EXPECT_TRUE(s.journalFiles().empty());

    // Two edits half a second apart: one write, holding the second.
    doc->applyChanges(delta(2, 3, 3, 3, "1"));
    s.h.advance(500ms);
    doc->applyChanges(delta(3, 4, 4, 4, "2"));
    // The second edit does not restart the delay. The first one came at 0 ms and the second at 500
    // ms, so the write falls at 1000 ms and already holds "abc12"; a restarted delay would leave
    // the folder empty until 1500 ms.
    s.h.advance(500ms);
    auto entries = s.store->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].entry.text, "abc12");
    const auto entryFile = entries[0].file;

    // Later writes replace the same file; a save removes it.
    doc->applyChanges(delta(4, 5, 5, 5, "3"));
    s.h.advance(1s);
    entries = s.store->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].file, entryFile);
    EXPECT_EQ(entries[0].entry.text, "abc123");
    // `save` returns the failure if there is one, so false means that the save succeeded.
    ASSERT_FALSE(s.save(*doc));
    EXPECT_TRUE(s.journalFiles().empty());
}

TEST(Journal, UnwritableFolderCostsTheJournalOnly) {
    SaveHarness s;
    // A regular file stands where a parent folder is needed, so the journal folder cannot be made.
    // This holds for root too, whom permission bits would not stop.
    const auto blocker = s.h.journalDir.write("blocker", "a file where the folder would go");
    // The store must be replaced before the document is opened, because `services()` hands out a
    // plain pointer to the current one.
    s.store = std::make_unique<JournalStore>(blocker / "Journal");
    const auto file = s.h.files.write("note.md", "abc");
    auto doc = s.open(file);
    doc->applyChanges(delta(0, 1, 3, 3, "d"));
    s.h.advance(1s);
    s.store->drainSync();
    EXPECT_TRUE(s.store->entries().empty());
    // The failed journal write must not reach the document: it still saves, and the edit is in the
    // file.
    ASSERT_FALSE(s.save(*doc));
    EXPECT_EQ(fileText(file), "abcd");
}

TEST(Journal, RecoverySettlesEveryKindOfEntry) {
    SaveHarness s;
    const auto dir = s.store->dir();
    const auto adopted = s.h.files.write("adopted.md", "disk A\n");
    const auto changed = s.h.files.write("changed.md", "disk B, changed since\n");
    // The entry for this file has an outdated digest, but its text "same\n" is what "same\r\n"
    // reads as once line endings are set aside. There is nothing to recover, so the entry is to
    // go.
    const auto equal = s.h.files.write("equal.md", "same\r\n");
    // Only the path is formed and no file is written, so its entry names a file that does not
    // exist.
    const auto deleted = s.h.files.path() / "deleted.md";
    s.h.journalDir.write("Journal/adopt.json", entryFor(adopted, "disk A\n", "journal A\n"));
    s.h.journalDir.write("Journal/changed.json", entryFor(changed, "disk B\n", "journal B\n"));
    s.h.journalDir.write("Journal/equal.json", entryFor(equal, "old\n", "same\n"));
    s.h.journalDir.write("Journal/deleted.json", entryFor(deleted, "gone\n", "journal D\n"));
    s.h.journalDir.write("Journal/untitled.json", journalEntryJSON({std::nullopt, std::nullopt, "draft\n", std::nullopt}));
    // Not entries: left where they are.
    const std::vector<std::pair<std::string, std::string>> junk = {
        {"no-text.json", R"({"path":"/x","base":"00"})"},
        {"half.json", R"({"path":"/x","text":"t"})"},
        {"not-json.json", "{"},
        {"stray.json.tmp", entryFor(equal, "same\r\n", "tmp\n")},
        {"notes.txt", "hello"},
    };
    for (const auto& [name, content] : junk) s.h.journalDir.write("Journal/" + name, content);

    // Five valid entries go in. Three of them name a file that exists and are opened as files; the
    // changed, the deleted and the untitled one each yield an untitled document. The changed entry
    // counts in both groups: its file opens with the disk's text and its own text opens beside it.
    auto r = recover(s, *s.store);
    ASSERT_TRUE(r.done);
    // Recovery rewrites and removes entries through the store, so its pending work has to end
    // before the folder is inspected.
    s.store->drainSync();

    // The file whose digest still matches takes the text and keeps the entry.
    ASSERT_EQ(r.opened.size(), 3u);
    // Looked up by path, so that the test does not depend on the order in which recovery takes the
    // entries.
    std::map<fs::path, std::shared_ptr<MarkdownDocument>> byFile;
    for (const auto& doc : r.opened) byFile[*doc->filePath()] = doc;
    EXPECT_EQ(byFile[adopted]->mirror()->text(), "journal A\n");
    EXPECT_TRUE(byFile[adopted]->isDocumentEdited());
    EXPECT_EQ(byFile[adopted]->journalFile(), dir / "adopt.json");
    // Taking over the text changes the document only; the file keeps its bytes until the user
    // saves.
    EXPECT_EQ(fileText(adopted), "disk A\n");
    EXPECT_EQ(byFile[changed]->mirror()->text(), "disk B, changed since\n");
    EXPECT_FALSE(byFile[changed]->isDocumentEdited());
    EXPECT_FALSE(byFile[equal]->isDocumentEdited());

    // Texts that match no file open untitled and keep their entries, rewritten without a file.
    std::map<std::string, std::shared_ptr<MarkdownDocument>> byText;
    for (const auto& doc : r.untitled) byText[doc->mirror()->text()] = doc;
    ASSERT_EQ(byText.size(), 3u);
    for (const auto& [text, entryName] : {std::pair{"journal B\n", "changed.json"}, {"journal D\n", "deleted.json"},
                                          {"draft\n", "untitled.json"}}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(byText.contains(text));
        const auto& doc = byText[text];
        EXPECT_FALSE(doc->filePath());
        EXPECT_TRUE(doc->isDocumentEdited());
        EXPECT_EQ(doc->journalFile(), dir / entryName);
        // The entry keeps its file name but loses its path. Without that, the next recovery would
        // again tie the text to a file it no longer matches.
        const auto entry = parseJournalEntry(fileText(dir / entryName));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->text, text);
        EXPECT_FALSE(entry->path);
    }
    EXPECT_FALSE(fs::exists(dir / "equal.json")) << "a text equal to its file needs no entry";
    for (const auto& [name, content] : junk) EXPECT_EQ(fileText(dir / name), content) << name;

    // Saving the recovered untitled text ends its entry.
    ASSERT_FALSE(s.saveTo(*byText["draft\n"], s.h.files.path() / "draft.md", MarkdownDocument::SaveOperation::saveAs));
    s.store->drainSync();
    EXPECT_FALSE(fs::exists(dir / "untitled.json"));
}

// The digest in the entry is of "before\n" while the disk holds something else, so the first
// recovery opens the text untitled. The second must find the same text in the entry that the first
// one left.
TEST(Journal, RecoveredTextSurvivesASecondCrash) {
    SaveHarness s;
    const auto file = s.h.files.write("note.md", "changed on disk\n");
    s.h.journalDir.write("Journal/e.json", entryFor(file, "before\n", "unsaved words\n"));
    {
        auto r = recover(s, *s.store);
        ASSERT_EQ(r.untitled.size(), 1u);
        s.store.reset();  // the process ends without saving or closing anything
    }
    // A new store on the same folder plays the next start of the program. The path is spelled out
    // because `s.store` is empty at this point.
    s.store = std::make_unique<JournalStore>(s.h.journalDir.path() / "Journal");
    auto r = recover(s, *s.store);
    ASSERT_EQ(r.untitled.size(), 1u);
    EXPECT_EQ(r.untitled[0]->mirror()->text(), "unsaved words\n");
}

TEST(Journal, AFileNamedInAnotherEncodingComesBackFromItsEntry) {
    SaveHarness s;
    // The byte E9 followed by a space is not valid UTF-8, so this name cannot be put into JSON
    // text as it is.
    const auto file = s.h.files.write("caf\xe9 notes.md", "disk\n");
    {
        auto doc = s.open(file);
        doc->applyChanges(delta(0, 1, 5, 5, "edit\n"));
        s.h.advance(1s);
        s.store.reset();  // the process ends without saving or closing anything
    }
    s.store = std::make_unique<JournalStore>(s.h.journalDir.path() / "Journal");
    const auto files = s.journalFiles();
    ASSERT_EQ(files.size(), 1u);
    const auto entry = json::parse(fileText(files[0]));
    // The replacement character stands in for the bad byte. It cannot be turned back into E9, so
    // this field alone would not lead to the file again; the checks after recovery show that the
    // exact name survives all the same.
    EXPECT_EQ(entry["path"], s.h.files.path().string() + "/caf\uFFFD notes.md") << "readable text";

    auto r = recover(s, *s.store);
    EXPECT_TRUE(r.untitled.empty());
    ASSERT_EQ(r.opened.size(), 1u);
    EXPECT_EQ(r.opened[0]->filePath(), file) << "the very bytes of the name";
    EXPECT_EQ(r.opened[0]->mirror()->text(), "disk\nedit\n");
    EXPECT_TRUE(r.opened[0]->isDocumentEdited());
}

// Each case starts from an entry that recovery would accept, then spoils one thing about the
// folder or the entry.
TEST(Journal, UntrustedEntriesAreIgnoredAndLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& entry)> spoil;
    };
    const Case cases[] = {
        {"folder writable by others", [](const fs::path& dir, const fs::path&) { ::chmod(dir.c_str(), 0777); }},
        {"folder writable by the group", [](const fs::path& dir, const fs::path&) { ::chmod(dir.c_str(), 0770); }},
        {"entry writable by others", [](const fs::path&, const fs::path& e) { ::chmod(e.c_str(), 0666); }},
        {"entry of another user", [](const fs::path&, const fs::path& e) { ASSERT_EQ(::chown(e.c_str(), 65534, 65534), 0); }},
        {"entry that is a link", [](const fs::path& dir, const fs::path& e) {
             fs::rename(e, dir / "elsewhere");
             fs::create_symlink(dir / "elsewhere", e);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a file to another user needs root, so this case is passed over for everyone else.
        if (std::string_view(c.name) == "entry of another user" && ::geteuid() != 0) continue;
        SaveHarness s;
        const auto file = s.h.files.write("note.md", "disk\n");
        // The digest matches the file, so the text would be adopted if the entry were trusted.
        // Only what `spoil` does can keep it out.
        const auto entry = s.h.journalDir.write("Journal/e.json", entryFor(file, "disk\n", "planted text\n"));
        c.spoil(s.store->dir(), entry);
        const auto before = fileText(entry);

        auto r = recover(s, *s.store);
        EXPECT_TRUE(r.done);
        EXPECT_TRUE(r.opened.empty());
        EXPECT_TRUE(r.untitled.empty());
        // Opening the file directly is the other way in which a journal text could reach a
        // document, so it has to ignore the entry as well.
        auto doc = s.open(file);
        EXPECT_EQ(doc->mirror()->text(), "disk\n");
        EXPECT_EQ(fileText(entry), before);
    }
}

TEST(Journal, ASecondInstanceLeavesTheFirstOnesEntriesAlone) {
    SaveHarness s;
    const auto file = s.h.files.write("note.md", "disk\n");
    auto doc = s.open(file);
    doc->applyChanges(delta(0, 1, 0, 0, "live "));
    s.h.advance(1s);
    ASSERT_EQ(s.journalFiles().size(), 1u);
    ASSERT_TRUE(s.store->ownsEntries());

    // The second instance: the folder's lock is taken, so it neither recovers nor takes.
    auto second = std::make_unique<JournalStore>(s.store->dir());
    EXPECT_FALSE(second->ownsEntries());
    auto r = recover(s, *second);
    EXPECT_TRUE(r.done);
    EXPECT_TRUE(r.opened.empty());
    EXPECT_TRUE(r.untitled.empty());
    // Path and digest both fit the first instance's entry, so the refusal comes from the lock and
    // not from a mismatch.
    EXPECT_FALSE(second->take(journalPath(file), FileVersion::sha256(bytesOf("disk\n"))));
    EXPECT_EQ(s.journalFiles().size(), 1u);

    // Once the first instance is gone its entries belong to whoever starts next.
    s.store->drainSync();
    // The document goes before the store, since it was given a plain pointer to it.
    doc.reset();
    s.store.reset();
    // The same object was refused above, so ownership is tried again when asked for and not
    // settled once at construction.
    EXPECT_TRUE(second->ownsEntries());
}

// An unset value and an empty one both lead to the XDG data folder. A given path is normalised:
// "j/.." cancels out, leaving "/srv/journal".
TEST(Journal, DefaultFolder) {
    EXPECT_EQ(JournalStore::defaultDir(std::nullopt), XdgEnvironment::dataHome() / "tovra" / "Journal");
    EXPECT_EQ(JournalStore::defaultDir(std::string()), XdgEnvironment::dataHome() / "tovra" / "Journal");
    EXPECT_EQ(JournalStore::defaultDir("/srv/j/../journal"), fs::path("/srv/journal"));
}

// A document edited and never saved, its process killed, a new process started: the text is back.
TEST(Journal, TextComesBackAfterTheProcessIsKilled) {
    TempDir dir;
    const std::string fileBytes = "# Notes\r\nfirst line\r\n";
    const auto file = dir.write("notes/Notes.md", fileBytes);
    // The text has plain LF where the file has CR LF, along with accents, an emoji, quotes, a
    // backslash and a tab, which all have to come through the JSON unchanged.
    const std::string text = "# Notes\nfirst line\nunsaved \u00e9\u00e8 \U0001F600 \"quoted\" \\ tab\t\n\n";
    const auto textFile = dir.write("text", text);
    // Both runs of the probe get this data folder; it is how the second one finds the journal of
    // the first.
    const auto dataHome = dir.path() / "data";
    {
        Probe probe({"edit", file.string(), textFile.string()}, dataHome);
        // Reading blocks until the probe reports, so the kill cannot come before its "journalled"
        // line.
        ASSERT_EQ(probe.readLine(), "journalled");
        probe.kill();
    }
    EXPECT_EQ(fileText(file), fileBytes);

    Probe probe({"recover"}, dataHome);
    // With exceptions off, bad output gives a discarded value that fails the array check below and
    // is printed there. Reading to the end before `wait` also keeps the probe from blocking on a
    // full pipe.
    const auto out = json::parse(probe.readAll(), nullptr, false);
    EXPECT_EQ(probe.wait(), 0);
    ASSERT_TRUE(out.is_array()) << out;
    ASSERT_EQ(out.size(), 1u) << out;
    EXPECT_EQ(out[0]["path"], file.string());
    EXPECT_EQ(out[0]["text"], text);
    EXPECT_EQ(out[0]["edited"], true);
    EXPECT_TRUE(out[0]["journal"].is_string()) << "the entry stays until the text is saved";
    EXPECT_EQ(fileText(file), fileBytes);
}
