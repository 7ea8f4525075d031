// The watch on a document's file, the stable read and the decision about what the bytes on disk
// mean, over real files and inotify.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "storage/Journal.hpp"
#include "testing/ChildProcess.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "WatchTestSupport.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace tovra::test {
namespace {

/// notes.md with `text`, open with one attached view: watched with its checks recorded, or
/// unwatched so that a test starts each check itself.
struct Opened {
    // Both `recorded` and `polled` collect the reason for each check in w.triggers. With `polled`
    // a change is noticed only when the poll interval comes round.
    enum Mode { recorded, polled, unwatched };
    explicit Opened(Mode mode, std::string text = "a\n") {
        // These settings have to be in place before w.open creates the document.
        w.recordChecks = mode != unwatched;
        w.watching = mode != unwatched;
        w.h.limits.forcePolling = mode == polled;
        file = w.h.files.write("notes.md", text);
        doc = w.open(file);
    }
    // The order of the members matters twice. The tests unpack them as [w, file, doc], and members
    // are destroyed in reverse, so the document goes before the harness it works with.
    WatchHarness w;
    fs::path file;
    std::shared_ptr<MarkdownDocument> doc;
};

TEST(DocumentWatch, ABurstOfWritesIsOneCheckAfterTheLastEvent) {
    Opened o(Opened::recorded);
    auto& [w, file, doc] = o;

    // The pauses are in real time, so that the writes arrive as separate events and not as one.
    for (int i = 0; i < 3; ++i) {
        writeFile(file, "burst " + std::to_string(i));
        std::this_thread::sleep_for(5ms);
    }
    // pumpFor lets real file events arrive, while h.advance moves the test clock that the wait
    // runs on. Forty milliseconds on that clock are not yet enough for a check.
    w.pumpFor(60ms);
    w.h.advance(40ms);
    EXPECT_TRUE(w.triggers.empty());
    // More events restart the wait.
    writeFile(file, "burst 3");
    writeFile(file, "burst 4");
    w.pumpFor(60ms);
    // Without a restart the wait would now stand at 40 + 40 = 80 ms and the check would have run.
    // Counted from the last event it stands at 40, and the 10 ms below complete the 50.
    w.h.advance(40ms);
    EXPECT_TRUE(w.triggers.empty());
    w.h.advance(10ms);
    EXPECT_EQ(w.triggers, std::vector<std::string>{"vnode"});
}

TEST(DocumentWatch, FollowsTheFileWhenItIsReplacedMovedOrDeleted) {
    {
        SCOPED_TRACE("a new file renamed over the path: the watch moves to it");
        Opened o(Opened::recorded);
        auto& [w, file, doc] = o;
        // A rename puts a different file under the same name. A watch that stayed with the old one
        // would miss the later write of "c\n", which the second trigger rules out.
        const auto next = w.h.files.write(".notes.md.tmp", "b\n");
        fs::rename(next, file);
        w.settle();
        EXPECT_EQ(w.triggers, std::vector<std::string>{"vnode"});
        writeFile(file, "c\n");
        w.settle();
        EXPECT_EQ(w.triggers, (std::vector<std::string>{"vnode", "vnode"}));
    }
    {
        SCOPED_TRACE("moved to another folder: the document follows, journal entry included");
        Opened o(Opened::recorded);
        auto& [w, file, doc] = o;
        // An unsaved edit gives the document a journal entry, whose path then has to change with
        // the move.
        w.pageTypes(*doc, "edited\n");
        fs::create_directory(w.h.files.path() / "sub");
        const auto moved = w.h.files.path() / "sub" / "moved.md";
        fs::rename(file, moved);
        w.settle();
        EXPECT_EQ(w.triggers, std::vector<std::string>{"moved"});
        EXPECT_EQ(doc->filePath(), moved);
        ASSERT_FALSE(w.h.journal.writes.empty());
        EXPECT_EQ(w.h.journal.writes.back().path, journalPath(moved));
        // Watched at its new place.
        writeFile(moved, "b\n");
        w.settle();
        EXPECT_EQ(w.triggers, (std::vector<std::string>{"moved", "vnode"}));
    }
    {
        SCOPED_TRACE("deleted: no check; the folder is watched until the file is back");
        Opened o(Opened::recorded);
        auto& [w, file, doc] = o;
        fs::remove(file);
        w.settle();
        EXPECT_TRUE(w.triggers.empty());
        EXPECT_TRUE(doc->awaitingReturn());
        // Another file appearing in the watched folder must not be taken for the return of this
        // one.
        w.h.files.write("unrelated.md", "x");
        w.pumpFor(60ms);
        EXPECT_TRUE(w.triggers.empty());
        writeFile(file, "back\n");
        w.pumpFor(60ms);
        // The test clock is not advanced after the file comes back, so its return is reported
        // without the wait that ordinary writes go through.
        EXPECT_EQ(w.triggers, std::vector<std::string>{"returned"});
        EXPECT_FALSE(doc->awaitingReturn());
        writeFile(file, "again\n");
        w.settle();
        EXPECT_EQ(w.triggers, (std::vector<std::string>{"returned", "vnode"}));
    }
}

TEST(DocumentWatch, PollsWhereInotifySeesNothing) {
    Opened o(Opened::polled);
    auto& [w, file, doc] = o;

    writeFile(file, "b\n");
    w.settle();
    // The write has had time to arrive as an event, and the missing trigger shows that events are
    // not used here.
    EXPECT_TRUE(w.triggers.empty());
    w.h.advance(w.h.limits.pollInterval);
    // The poll only notices the change; the usual 50 ms wait still follows before the check.
    w.h.advance(50ms);
    EXPECT_EQ(w.triggers, std::vector<std::string>{"vnode"});

    fs::remove(file);
    w.h.advance(w.h.limits.pollInterval + 50ms);
    EXPECT_TRUE(doc->awaitingReturn());
    writeFile(file, "back\n");
    // One interval is enough for a returned file, with no 50 ms on top, just as when the folder is
    // watched.
    w.h.advance(w.h.limits.pollInterval);
    EXPECT_EQ(w.triggers, (std::vector<std::string>{"vnode", "returned"}));
}

TEST(DocumentWatch, StableReadWaitsForTheWriterToFinish) {
    TempDir dir;
    // Pauses far longer than the writer's steps, so that a busy machine does not make a
    // writer that is still at work look finished.
    const StableReadLimits limits{30ms, 50, 10};
    {
        SCOPED_TRACE("a growing file is read once it stops growing");
        // Replaces the outer limits for this block: the writer takes 15 steps of about 1 ms, so a
        // pause of 100 ms leaves ample room for a slow machine between two steps.
        const StableReadLimits limits{100ms, 50, 10};
        const auto file = dir.write("growing.md", "start\n");
        std::thread writer([&] {
            for (int i = 0; i < 15; ++i) {
                std::this_thread::sleep_for(1ms);
                std::ofstream(file, std::ios::app) << "line " << i << "\n";
            }
        });
        const auto read = MarkdownDocument::stableRead(file, limits);
        // Joined before the comparison, so that fileText below sees the finished file.
        writer.join();
        ASSERT_TRUE(read.data && read.version);
        const std::string text(read.data->begin(), read.data->end());
        EXPECT_EQ(text, fileText(file));
        // The version must describe the very bytes returned, not an earlier and shorter state of
        // the file.
        EXPECT_EQ(read.version->size, static_cast<std::int64_t>(text.size()));
    }
    {
        SCOPED_TRACE("an empty file is believed only after ten steady reads");
        const auto file = dir.write("truncated.md", "");
        std::thread writer([&] {
            // The text arrives 20 ms in, long before ten reads spaced 30 ms apart are over.
            // Believing the first empty read would return an empty text.
            std::this_thread::sleep_for(20ms);
            writeFile(file, "written late\n");
        });
        const auto read = MarkdownDocument::stableRead(file, limits);
        writer.join();
        ASSERT_TRUE(read.data);
        EXPECT_EQ(std::string(read.data->begin(), read.data->end()), "written late\n");

        const auto empty = dir.write("empty.md", "");
        const auto quiet = MarkdownDocument::stableRead(empty, limits);
        // A file that stays empty yields data of length zero, which callers can tell from the
        // missing data of an unreadable file below.
        ASSERT_TRUE(quiet.data && quiet.version);
        EXPECT_TRUE(quiet.data->empty());
    }
    {
        SCOPED_TRACE("a file that cannot be read gives nothing");
        const auto read = MarkdownDocument::stableRead(dir.path() / "missing.md", limits);
        EXPECT_FALSE(read.data);
        EXPECT_FALSE(read.version);
    }
}

TEST(DocumentWatch, OnlyTheDateChangedKeepsTheText) {
    Opened o(Opened::unwatched, "same\n");
    auto& [w, file, doc] = o;
    // Copied, because the check replaces the document's version.
    const auto before = *doc->fileVersion();
    setModified(file, 1'000'000);
    doc->checkExternal("vnode");
    w.h.drain();
    EXPECT_TRUE(w.view->requests.empty());
    ASSERT_TRUE(doc->fileVersion());
    // The digest stays and the new date is adopted, so the document's version fits the file again
    // without the page being asked for anything.
    EXPECT_EQ(doc->fileVersion()->sha, before.sha);
    EXPECT_EQ(doc->fileVersion()->mtime, FileTime(std::chrono::seconds(1'000'000)));
    EXPECT_EQ(doc->mirror()->text(), "same\n");
    EXPECT_FALSE(doc->externalBusy());
}

TEST(DocumentWatch, DiskTextEqualToTheEditorsTurnsTheDocumentClean) {
    Opened o(Opened::unwatched, "old\n");
    auto& [w, file, doc] = o;
    w.pageTypes(*doc, "typed\n");
    ASSERT_TRUE(doc->isDocumentEdited());
    writeFile(file, "typed\n");
    doc->checkExternal("vnode");
    w.h.drain();
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_TRUE(w.view->requests.empty());
    // The recorded version is now that of the disk text "typed\n", although the document itself
    // never saved it.
    EXPECT_EQ(doc->fileVersion()->sha, FileVersion::sha256(std::vector<std::uint8_t>{'t', 'y', 'p', 'e', 'd', '\n'}));
}

TEST(DocumentWatch, TextsOfEqualLengthAndHashAreStillCompared) {
    // Two texts whose 32-bit hashes collide: only the whole text tells them apart.
    const std::string shown = "yprixkjc\n", disk = "bgjpjidz\n";
    ASSERT_EQ(pageHash(shown), pageHash(disk));
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "unsaved edits: merged, not taken as saved" : "clean: reloaded");
        // With edits there are three different texts: "base\n" as opened, `shown` in the editor
        // and `disk` in the file. Without edits the editor simply holds the opened text.
        Opened o(Opened::unwatched, edited ? "base\n" : shown);
        auto& [w, file, doc] = o;
        if (edited) w.pageTypes(*doc, shown);
        writeFile(file, disk);
        doc->checkExternal("vnode");
        w.h.drain();
        EXPECT_TRUE(w.view->open(edited ? "review.merge" : "applyExternal"));
        // The check only sends a request; until the page replies the edited state stays as it was.
        EXPECT_EQ(doc->isDocumentEdited(), edited);
    }
}

TEST(DocumentWatch, ACleanDocumentReloadsThroughThePage) {
    Opened o(Opened::unwatched, "old\n");
    auto& [w, file, doc] = o;
    writeFile(file, "new\n");
    doc->checkExternal("vnode");
    w.h.drain();
    const auto* request = w.view->open("applyExternal");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->payload["text"], "new\n");
    // The reload names the mirror revision it was decided on, which is still 0 because nothing was
    // typed.
    EXPECT_EQ(request->payload["expectRevision"], 0);
    EXPECT_EQ(request->payload["review"], true);
    EXPECT_TRUE(request->payload.contains("modified"));

    // The page refuses as stale: its text is pulled and the file checked again.
    w.view->reply("applyExternal", stale());
    w.h.drain();
    w.flushAnswered(*doc);
    // A stale reply does not repeat the old request: the file is read a second time after the
    // page's text has been pulled.
    EXPECT_EQ(doc->externalReads(), 2u);
    ASSERT_TRUE(w.view->open("applyExternal"));

    // The page fails: it is attached again and the next reload goes without a review.
    w.view->reply("applyExternal", ExternalReply::failure("page error"));
    w.h.drain();
    // The page's text is asked for before it is attached again, and the answer at the mirror's
    // revision lets that go ahead.
    w.view->answer("flush", FlushAnswer::at(doc->mirror()->revision()));
    w.h.drain();
    EXPECT_EQ(w.view->count("attach"), 1u);
    w.h.advance(w.h.limits.reattachLook);
    w.flushAnswered(*doc);
    // Looked up again, since this is a new request and the earlier pointer belongs to the one
    // already answered.
    request = w.view->open("applyExternal");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->payload["review"], false);
    EXPECT_FALSE(request->payload.contains("modified"));

    // The page sends its change as an ordinary edit first and then replies with the revision that
    // edit reached. Replying alone would leave the mirror at "old\n".
    const auto revision = w.pageTypes(*doc, "new\n");
    w.view->reply("applyExternal", taken(revision));
    w.h.drain();
    EXPECT_EQ(doc->mirror()->text(), "new\n");
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_FALSE(doc->externalBusy());
    EXPECT_EQ(doc->fileVersion(), FileVersion::of(std::vector<std::uint8_t>{'n', 'e', 'w', '\n'}, file));
    // Three reads in all: the first check, the one after the stale reply and the one after the
    // page error.
    EXPECT_EQ(doc->externalReads(), 3u);
}

TEST(DocumentWatch, RequestsDuringABusyCheckGiveOneMoreCheck) {
    Opened o(Opened::unwatched, "old\n");
    auto& [w, file, doc] = o;
    writeFile(file, "new\n");
    doc->checkExternal("vnode");
    w.h.drain();
    ASSERT_TRUE(doc->externalBusy());
    // The first check is still waiting for the page's reply, so these three requests are merged
    // into a single check that runs after it. That makes two reads in total, not four.
    for (int i = 0; i < 3; ++i) doc->checkExternal("presenter");
    w.view->reply("applyExternal", taken(w.pageTypes(*doc, "new\n")));
    w.h.drain();
    EXPECT_EQ(doc->externalReads(), 2u);
    EXPECT_FALSE(doc->externalBusy());
}

TEST(DocumentWatch, AChecksWaitsForThePageAndEndsWithoutAWindow) {
    Opened o(Opened::unwatched, "old\n");
    auto& [w, file, doc] = o;
    writeFile(file, "new\n");
    w.view->attached_ = false;
    doc->checkExternal("vnode");
    w.h.advance(w.h.limits.externalRetry * 3);
    // While the page is not attached the check keeps retrying, and it does not touch the file
    // until the page is there.
    EXPECT_EQ(doc->externalReads(), 0u);
    w.view->attached_ = true;
    w.h.advance(w.h.limits.externalRetry);
    EXPECT_EQ(doc->externalReads(), 1u);
    EXPECT_TRUE(w.view->open("applyExternal"));

    // Opened directly and given no view, so there is no page to wait for and the check ends
    // without reading the file.
    auto alone = MarkdownDocument::open(file, w.services());
    alone->checkExternal("vnode");
    w.h.advance(w.h.limits.externalRetry * 3);
    EXPECT_EQ(alone->externalReads(), 0u);
}

TEST(DocumentWatch, APermissionChangeByAnotherProgramReachesTheReadOnlyState) {
    // No threads in this test: it forks.
    WatchHarness w;
    w.watching = false;
    // The unprivileged body has to be able to enter the folder.
    ASSERT_EQ(::chmod(w.h.files.path().c_str(), 0777), 0);
    const auto file = w.h.files.write("notes.md", "kept\n");
    // As root the file is handed to 65534, because the chmod inside the body is allowed only to
    // the file's owner.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    const int status = asUnprivileged([&] {
        auto doc = w.open(file);
        if (doc->readOnly()) return 1;
        // Only the mode changes, not the content, so the check has to look at the permissions as
        // well as at the text.
        if (::chmod(file.c_str(), 0444) != 0) return 2;
        doc->checkExternal("vnode");
        w.h.drain();
        if (!doc->readOnly()) return 3;
        // The view must be told exactly once, and the request has to say that the document is now
        // read-only.
        if (w.view->count("doc.readOnly") != 1) return 4;
        if (w.view->requests.back().payload["readOnly"] != true) return 5;
        if (fileText(file) != "kept\n") return 6;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tovra::test
