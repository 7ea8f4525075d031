// Outside changes to a document with unsaved edits: the page's merge, the alert's choices, the
// review, and the saves refused meanwhile.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TovraCore/RopeMirror.hpp"
#include "WatchTestSupport.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace tovra::test {
namespace {

// FileVersion works on raw bytes, so expected versions are built from the exact file content.
std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

/// A document over notes.md ("base\n") whose page typed "mine\n", and the file rewritten as
/// `disk` by another program; the check has run.
struct Conflict {
    // The default disk text has the same LF ends as the document, so the page is asked to merge.
    // Passing "theirs\r\n" skips the merge and puts the alert up at once.
    explicit Conflict(std::string disk = "theirs\n", std::string name = "notes.md") {
        // With watching off, a check runs only where a test calls for it, which keeps the counts
        // of reads and questions exact.
        w.watching = false;
        file = w.h.files.write(name, "base\n");
        doc = w.open(file);
        // Typed before the file is rewritten, so the check meets an outside change while there is
        // unsaved text. In the other order there would be no edit to conflict with.
        w.pageTypes(*doc, "mine\n");
        writeFile(file, disk);
        doc->checkExternal("vnode");
        w.h.drain();
    }
    /// The merge refused, so the alert is up.
    void refuseMerge() {
        // Needs an open merge request, so it fits only the cases where the disk text has the
        // document's own format.
        w.view->reply("review.merge", withState("conflict"));
        w.h.drain();
        ASSERT_EQ(w.alert.asked.size(), 1u);
    }
    /// Answers the alert and the pull of the page's text that follows.
    void choose(std::optional<std::size_t> button) {
        // The number is a position in the question's button list, and the two alerts order theirs
        // differently. No value means the alert went away unanswered; no pull follows then, so
        // there is no flush to answer.
        w.alert.choose(button);
        w.h.drain();
        if (button) w.flushAnswered(*doc);
    }

    /// "Review Changes", and the page starts the review.
    void startReview() {
        refuseMerge();
        choose(0);
        w.view->reply("review.conflict", withStarted(true));
        w.h.drain();
    }
    /// The page takes the disk text a reload sends: the document shows it, saved, decided.
    void reloadTaken() {
        // pageTypes() runs first and its result goes into the reply, so the document already has
        // the page's new text when it hears that the reload was taken.
        w.view->reply("applyExternal", taken(w.pageTypes(*doc, "theirs\n")));
        w.h.drain();
        EXPECT_EQ(doc->mirror()->text(), "theirs\n");
        EXPECT_FALSE(doc->isDocumentEdited());
        EXPECT_FALSE(doc->conflictInProgress());
    }

    // Declared first and so destroyed last: the document below still uses the harness while it
    // goes away.
    WatchHarness w;
    fs::path file;
    std::shared_ptr<MarkdownDocument> doc;
};

// The page gets both the disk text and the common base, and has its own text already, which is
// what a three-way merge needs.
TEST(DocumentConflict, ThePageMergesAndTheOutsideVersionIsKept) {
    Conflict c;
    const auto* request = c.w.view->open("review.merge");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->payload["text"], "theirs\n");
    EXPECT_EQ(request->payload["base"], "base\n");
    EXPECT_TRUE(request->payload["modified"].is_number());

    // The merged text arrives before the reply, so the document holds it by the time the merge is
    // reported done.
    c.w.pageTypes(*c.doc, "mine\ntheirs\n");
    c.w.view->reply("review.merge", withState("merged"));
    c.w.h.drain();
    EXPECT_TRUE(c.w.alert.asked.empty());
    // The known version is that of the outside bytes, not of the merged text. This is what lets
    // the save below replace the file without seeing a conflict.
    EXPECT_EQ(c.doc->fileVersion(), FileVersion::of(bytesOf("theirs\n"), c.file));
    EXPECT_TRUE(c.doc->isDocumentEdited());  // the merged text is not saved yet
    EXPECT_EQ(c.doc->storingFileText(), 0);
    // The merge is about to be written over the outside text, so that text must already be in the
    // version store.
    const auto kept = c.w.versions.list(c.file);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().sha, FileVersion::sha256(bytesOf("theirs\n")));

    // Saving writes the merged text over the outside version without a conflict.
    bool saved = false;
    c.doc->saveToPath(c.file, MarkdownDocument::SaveOperation::save, [&](std::optional<SaveFailure> failure) {
        EXPECT_FALSE(failure);
        saved = true;
    });
    c.w.h.drain();
    EXPECT_TRUE(saved);
    EXPECT_EQ(fileText(c.file), "mine\ntheirs\n");
}

TEST(DocumentConflict, AMergeThePageCannotTakeYetIsTriedAgainLater) {
    Conflict c;
    c.w.view->reply("review.merge", withState("later"));
    c.w.h.drain();
    // While the page is not ready the document does not count as busy. The request is sent again
    // only after the externalLater delay, and the user is not asked in between.
    EXPECT_FALSE(c.doc->externalBusy());
    EXPECT_EQ(c.w.view->count("review.merge"), 1u);
    c.w.h.advance(c.w.h.limits.externalLater);
    EXPECT_EQ(c.w.view->count("review.merge"), 2u);
    EXPECT_TRUE(c.w.alert.asked.empty());
}

// The file now ends its lines with CR LF while the document has LF, so merging the text alone
// could not settle the difference.
TEST(DocumentConflict, AnotherFormatOnDiskIsNoMergeButTheAlert) {
    Conflict c("theirs\r\n");
    EXPECT_EQ(c.w.view->count("review.merge"), 0u);
    ASSERT_EQ(c.w.alert.asked.size(), 1u);
    const auto& question = c.w.alert.asked.front().question;
    EXPECT_EQ(question.message, "“notes.md” was changed by another application.");
    EXPECT_EQ(question.informative, "You have unsaved changes.");
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Review Changes", "Keep Mine", "Save Mine as Copy"}));
    // An optional position: none of these three choices throws the user's text away, so no button
    // is marked.
    EXPECT_FALSE(question.destructive);
    EXPECT_TRUE(c.doc->conflictInProgress());
}

TEST(DocumentConflict, KeepMineWritesTheUsersText) {
    Conflict c;
    c.refuseMerge();
    c.choose(1);
    EXPECT_EQ(fileText(c.file), "mine\n");
    EXPECT_FALSE(c.doc->isDocumentEdited());
    EXPECT_FALSE(c.doc->conflictInProgress());
    EXPECT_TRUE(c.w.presented.empty());
    // The document's own write is no outside change.
    c.doc->checkExternal("vnode");
    c.w.h.drain();
    EXPECT_EQ(c.w.alert.asked.size(), 1u);
}

TEST(DocumentConflict, SaveMineAsCopyWritesANewFileAndShowsTheDiskText) {
    struct Case {
        const char* name;
        const char* file;
        std::vector<const char*> existing;
        const char* copy;
    };
    // The suffix goes before the extension, or at the end when there is none. A taken name leads
    // to number 2, and the file that has it keeps its content.
    const Case cases[] = {
        {"first copy", "notes.md", {}, "notes (conflict copy).md"},
        {"a copy exists", "notes.md", {"notes (conflict copy).md"}, "notes (conflict copy 2).md"},
        {"no extension", "notes", {}, "notes (conflict copy)"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Conflict c("theirs\n", test.file);
        for (const auto* existing : test.existing) c.w.h.files.write(existing, "other\n");
        // A mode other than the usual default, so that finding 0640 on the copy proves it came
        // from the original.
        ASSERT_EQ(::chmod(c.file.c_str(), 0640), 0);
        c.refuseMerge();
        c.choose(2);
        const auto copy = c.w.h.files.path() / test.copy;
        EXPECT_EQ(fileText(copy), "mine\n");
        struct ::stat st {};
        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        for (const auto* existing : test.existing) EXPECT_EQ(fileText(c.w.h.files.path() / existing), "other\n");

        // Then the disk text, without a review.
        const auto* reload = c.w.view->open("applyExternal");
        ASSERT_TRUE(reload);
        EXPECT_EQ(reload->payload["review"], false);
        c.reloadTaken();
    }
}

TEST(DocumentConflict, ACopyIsInTheDocumentsEncodingOrUtf8) {
    struct Case {
        const char* name;
        std::string typed;
        std::string copyBytes;
    };
    const Case cases[] = {
        {"encodable", "caf\u00e9 mine\n", "caf\xe9 mine\n"},
        {"not encodable", "caf\u00e9 \u65e5\n", "caf\u00e9 \u65e5\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        WatchHarness w;
        w.watching = false;
        // The lone bytes 0xE9, 0xE0 and 0xEF are not valid UTF-8, which is what makes the document
        // open in a legacy encoding.
        const auto file = w.h.files.write("legacy.md", "caf\xe9 d\xe9j\xe0 vu, na\xefve r\xe9sum\xe9\n");
        auto doc = w.open(file);
        ASSERT_FALSE(doc->encoding() == TovraCore::TextEncoding::utf8());
        w.pageTypes(*doc, test.typed);
        // The CR LF end makes this another format, so the alert comes without a merge first.
        writeFile(file, "caf\xe9 theirs\r\n");
        doc->checkExternal("vnode");
        w.h.drain();
        ASSERT_EQ(w.alert.asked.size(), 1u);
        w.alert.choose(2);
        w.h.drain();
        w.flushAnswered(*doc);
        EXPECT_EQ(fileText(w.h.files.path() / "legacy (conflict copy).md"), test.copyBytes);
    }
}

TEST(DocumentConflict, AFailedPullBeforeACopyLosesNothing) {
    Conflict c;
    c.refuseMerge();
    c.w.alert.choose(2);
    c.w.h.drain();
    // The copy is to hold the page's latest text. When that cannot be fetched, neither the copy is
    // written nor the disk text loaded, and the error is shown once.
    c.w.view->answer("flush", FlushAnswer::failure("timeout"));
    c.w.h.drain();
    EXPECT_EQ(c.w.presented.size(), 1u);
    EXPECT_FALSE(fs::exists(c.w.h.files.path() / "notes (conflict copy).md"));
    EXPECT_EQ(c.w.view->count("applyExternal"), 0u);
    EXPECT_EQ(c.doc->mirror()->text(), "mine\n");
    EXPECT_TRUE(c.doc->isDocumentEdited());
    EXPECT_FALSE(c.doc->conflictInProgress());
    // Not taken: the next save meets the change again.
    EXPECT_NE(c.doc->fileVersion(), FileVersion::of(bytesOf("theirs\n"), c.file));
}

TEST(DocumentConflict, AReviewThatDoesNotStartAsksAgainWithReload) {
    Conflict c;
    c.refuseMerge();
    c.choose(0);
    const auto* review = c.w.view->open("review.conflict");
    ASSERT_TRUE(review);
    EXPECT_EQ(review->payload["text"], "theirs\n");
    EXPECT_EQ(review->payload["base"], "base\n");
    c.w.view->reply("review.conflict", withStarted(false));
    c.w.h.drain();
    ASSERT_EQ(c.w.alert.asked.size(), 2u);
    const auto& question = c.w.alert.asked.back().question;
    EXPECT_EQ(question.informative, "You have unsaved changes. Reload discards them.");
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Keep Mine", "Save Mine as Copy", "Reload"}));
    // Reload is the one choice that discards the user's text, so it is marked by its position in
    // this list.
    EXPECT_EQ(question.destructive, 2u);
    EXPECT_FALSE(c.doc->reviewing());

    // Position 2 is Reload here, whereas in the first alert it was Save Mine as Copy.
    c.choose(2);
    c.reloadTaken();
}

TEST(DocumentConflict, AReviewTakesTheDiskAsBaseAndItsEndSavesTheReviewedText) {
    Conflict c;
    c.startReview();
    EXPECT_TRUE(c.doc->reviewing());
    EXPECT_FALSE(c.doc->conflictInProgress());
    // Once the review starts, the disk text counts as known. The conflict is over and only the
    // review holds saves back.
    EXPECT_EQ(c.doc->fileVersion(), FileVersion::of(bytesOf("theirs\n"), c.file));

    // Autosaves that may be cancelled wait for the review; another change updates it.
    std::optional<SaveFailure> outcome;
    // The outcome is a cancelled failure, so nothing is shown to the user, and the file keeps the
    // outside text.
    c.doc->autosave(true, [&](std::optional<SaveFailure> failure) { outcome = std::move(failure); });
    c.w.h.drain();
    c.w.flushAnswered(*c.doc);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->isCancelled());
    EXPECT_EQ(fileText(c.file), "theirs\n");

    writeFile(c.file, "theirs again\n");
    c.doc->checkExternal("vnode");
    c.w.h.drain();
    c.w.view->reply("review.update", withState("later"));
    c.w.h.drain();
    EXPECT_EQ(c.w.view->count("review.update"), 1u);
    c.w.h.advance(c.w.h.limits.externalLater);
    // The delayed second request carries the newer disk text, and only after the page has taken it
    // does the known version move on.
    ASSERT_TRUE(c.w.view->open("review.update"));
    EXPECT_EQ(c.w.view->open("review.update")->payload["text"], "theirs again\n");
    c.w.view->reply("review.update", withState("updated"));
    c.w.h.drain();
    EXPECT_EQ(c.doc->fileVersion(), FileVersion::of(bytesOf("theirs again\n"), c.file));

    // Only the reviewer's end counts; the reviewed text then goes over the file.
    FakeView other;
    c.doc->conflictReviewEnded(&other);
    EXPECT_TRUE(c.doc->reviewing());
    // The page's last text comes before the end of the review; the save that follows pulls once
    // more and writes "reviewed\n".
    c.w.pageTypes(*c.doc, "reviewed\n");
    c.doc->conflictReviewEnded(c.w.view.get());
    c.w.h.drain();
    c.w.flushAnswered(*c.doc);
    EXPECT_FALSE(c.doc->reviewing());
    EXPECT_EQ(fileText(c.file), "reviewed\n");
    EXPECT_FALSE(c.doc->isDocumentEdited());
}

// The page typed nothing during the review, so the user's "mine\n" is what gets written. A missing
// file must not make the save fail.
TEST(DocumentConflict, AReviewEndedAfterTheFileWasDeletedWritesItAgain) {
    Conflict c;
    c.startReview();
    fs::remove(c.file);
    c.doc->conflictReviewEnded(c.w.view.get());
    c.w.h.drain();
    c.w.flushAnswered(*c.doc);
    EXPECT_EQ(fileText(c.file), "mine\n");
}

TEST(DocumentConflict, AnUnansweredAlertChecksAgain) {
    Conflict c("theirs\r\n");
    ASSERT_EQ(c.w.alert.asked.size(), 1u);
    // Closing the alert without a choice decides nothing: the file is read a second time, the same
    // change is found and the question comes back, with the user's text untouched.
    c.choose(std::nullopt);
    EXPECT_EQ(c.doc->externalReads(), 2u);
    EXPECT_EQ(c.w.alert.asked.size(), 2u);
    EXPECT_EQ(c.doc->mirror()->text(), "mine\n");
}

TEST(DocumentConflict, AChangeDuringTheAlertIsLookedAtAfterIt) {
    Conflict c("theirs\r\n");
    // None of these checks reads the file while the question is up; the count stays at the one
    // read that led to it.
    for (int i = 0; i < 3; ++i) c.doc->checkExternal("vnode");
    EXPECT_EQ(c.doc->externalReads(), 1u);
    writeFile(c.file, "theirs twice\r\n");
    // The choice was made about older disk text, so the newer text must not be overwritten. The
    // save stops, a second read follows and the user is asked again.
    c.choose(1);  // keep mine: the file gets the user's text
    EXPECT_EQ(fileText(c.file), "theirs twice\r\n");  // the save met the newer change
    EXPECT_EQ(c.doc->externalReads(), 2u);
    EXPECT_EQ(c.w.alert.asked.size(), 2u);
}

TEST(DocumentConflict, SavesAreRefusedSilentlyWhileAConflictOrAStoreRuns) {
    Conflict c("theirs\r\n");
    ASSERT_TRUE(c.doc->conflictInProgress());
    // An empty result would mean that the save succeeded or never reported back, so the tests
    // require a value before looking at its kind.
    auto save = [&] {
        std::optional<SaveFailure> outcome;
        c.doc->saveToPath(c.file, MarkdownDocument::SaveOperation::save,
                          [&](std::optional<SaveFailure> failure) { outcome = std::move(failure); });
        c.w.h.drain();
        return outcome;
    };
    auto during = save();
    ASSERT_TRUE(during);
    EXPECT_TRUE(during->isCancelled());

    c.choose(std::nullopt);
    c.doc->beginStoringFileText();
    during = save();
    ASSERT_TRUE(during);
    EXPECT_TRUE(during->isCancelled());
    c.doc->endStoringFileText();
    // Refused saves come back as cancelled, so no error is shown and the outside text stays in the
    // file.
    EXPECT_TRUE(c.w.presented.empty());
    EXPECT_EQ(fileText(c.file), "theirs\r\n");
}

}  // namespace
}  // namespace tovra::test
