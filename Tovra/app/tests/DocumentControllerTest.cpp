// DocumentControllerTest.cpp - which files open as text, where opens go, the take-over of an
// empty untitled window and Open Recent, over real files and scripted windows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "app/FileServices.hpp"
#include "app/RecentDocuments.hpp"
#include "app/TovraDocumentController.hpp"
#include "editor/WindowController.hpp"
#include "notes/QuickNote.hpp"
#include "settings/Defaults.hpp"
#include "storage/FileVersion.hpp"
#include "storage/Journal.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/TestEnv.hpp"

using namespace std::string_literals;
using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

namespace {

/// A window whose page answers `flush` when the test lets it, logging what it was asked to do.
class FakeWindow : public WindowController {
public:
    // Holds the document only weakly, so the fake never keeps a closed document alive.
    // ClosingTheLastWindowClosesTheDocument depends on that when it checks that its weak pointer
    // has expired.
    explicit FakeWindow(std::shared_ptr<MarkdownDocument> document) : document_(document) {}

    bool attached() const override { return attached_; }
    // The callback is parked instead of run, so a test can change the document or the window while
    // the controller waits and then decide how the page answers.
    void flush(const std::string&, std::function<void(FlushAnswer)> done) override {
        pending.push_back(std::move(done));
    }
    void setReadOnly(bool) override {}
    void remote(const PageDelta&, std::function<void()>) override {}
    void pull(std::uint64_t, const std::string&, bool) override {}
    // Gives null once the document is gone, so answerFlush may only run while the document still
    // lives.
    std::shared_ptr<MarkdownDocument> document() const override { return document_.lock(); }
    bool hasEditorSurface() const override { return editorSurface_; }
    bool hasMarkedText() const override { return markedText_; }
    void showFolder(const fs::path& folder) override { log.push_back("folder " + folder.filename().string()); }
    // Runs the change at once and drops the presented callback. The log entry is written first,
    // which is why "columns painted" stands before "retarget" in the logs the tests compare.
    void changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change) override {
        log.push_back(forcePaint ? "columns painted" : "columns");
        change();
    }
    void retarget(std::shared_ptr<MarkdownDocument> document) override {
        document_ = document;
        log.push_back("retarget");
    }
    void invalidateRestorableState() override { log.push_back("restorable"); }
    // Logs first and then raises the window through the hook that FakeWindows installs, so
    // presenting also changes the front-to-back order. A window without the hook only logs.
    void present() override {
        log.push_back("present");
        if (raise) raise(this);
    }

    /// Answers the oldest `flush` with the document's mirror revision, or with a failure.
    void answerFlush(bool ok = true) {
        // The assertion leaves only this helper when nothing is pending; the calling test runs on
        // with a recorded failure.
        ASSERT_FALSE(pending.empty());
        // The callback is taken out of the list before it runs, so a callback that asks for
        // another flush can append to pending without disturbing the one being answered.
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        // The revision is read at the moment of the answer, so text applied while the flush was
        // pending is already counted in it.
        done(ok ? FlushAnswer::at(document()->mirror()->revision()) : FlushAnswer::failure("page gone"));
    }
    bool saw(const std::string& entry) const { return std::find(log.begin(), log.end(), entry) != log.end(); }

    // Starts false, so the tests that leave it alone need no flush answer. Tests that want the
    // controller to wait for the page set it to true after the window exists.
    bool attached_ = false;
    bool editorSurface_ = true;
    bool markedText_ = false;
    std::vector<std::function<void(FlushAnswer)>> pending;
    std::vector<std::string> log;
    std::function<void(FakeWindow*)> raise;

private:
    std::weak_ptr<MarkdownDocument> document_;
};

/// Windows kept frontmost first; a new or presented window comes to the front.
class FakeWindows : public DocumentWindows {
public:
    // The document receives the shared window while order keeps a weak reference, so a window
    // disappears from the front list when its last owner lets go of it.
    void makeWindowControllers(const std::shared_ptr<MarkdownDocument>& document, const WindowController*) override {
        auto window = std::make_shared<FakeWindow>(document);
        // The hook captures this object, so FakeWindows has to outlive every later present() of
        // the windows it made. The tests declare it before the controller for that reason.
        window->raise = [this](FakeWindow* w) { toFront(w); };
        order.insert(order.begin(), window);
        ++made;
        document->addWindowController(window);
    }
    void showWindows(const std::shared_ptr<MarkdownDocument>& document) override {
        // Iterates over a copy of the views, so presenting a window may change the document's own
        // list without breaking the loop.
        for (const auto& view : std::vector(document->views()))
            if (auto* window = dynamic_cast<FakeWindow*>(view.get())) window->present();
    }
    // Entries whose window has died are skipped rather than removed, so order may hold stale
    // references that callers never get to see.
    std::vector<std::shared_ptr<WindowController>> frontToBack() const override {
        std::vector<std::shared_ptr<WindowController>> windows;
        for (const auto& held : order)
            if (auto window = held.lock()) windows.push_back(window);
        return windows;
    }
    void toFront(FakeWindow* window) {
        // Compares raw addresses. An expired entry locks to null and so cannot match the live
        // window that is passed in.
        auto it = std::find_if(order.begin(), order.end(), [&](const auto& held) { return held.lock().get() == window; });
        if (it == order.end()) return;
        // Copied before the erase, because erasing invalidates the iterator that points to the
        // entry.
        auto held = *it;
        order.erase(it);
        order.insert(order.begin(), held);
    }
    // The static cast holds because makeWindowControllers is the one place that fills order, and
    // it inserts FakeWindow objects.
    std::shared_ptr<FakeWindow> front() const {
        for (const auto& held : order)
            if (auto window = held.lock()) return std::static_pointer_cast<FakeWindow>(window);
        return nullptr;
    }

    std::vector<std::weak_ptr<WindowController>> order;
    // Counts windows ever made and is not lowered when one closes, so an unchanged value proves
    // that an open reused a window.
    int made = 0;
};

/// The outcome of one open; a second completion is a failure in itself.
struct Opened {
    int calls = 0;
    std::shared_ptr<MarkdownDocument> document;
    bool alreadyOpen = false;
    std::optional<OpenError> error;

    // The returned callback writes into this object through its address, so the Opened must stay
    // in place until the completion has run.
    TovraDocumentController::OpenCompletion completion() {
        return [this](std::shared_ptr<MarkdownDocument> d, bool already, std::optional<OpenError> e) {
            ++calls;
            EXPECT_EQ(calls, 1) << "completion called again";
            document = std::move(d);
            alreadyOpen = already;
            error = std::move(e);
        };
    }
};

// The controller is built from references to the harness, the windows and the recent list. They
// are declared before it, so they are constructed first and destroyed last; reordering the fields
// would break that.
class DocumentControllerTest : public ::testing::Test {
public:
    DocumentControllerTest()
        : recent(h.files.path() / "data" / "recent-documents.json"),
          controller({h.queue, [this] { return h.services(); }, windows, recent}) {}

    // Checks the contract of openDocument along the way: the completion must not run inside the
    // call, and must have run exactly once when the queue is drained. Tests that need to step in
    // between call the controller directly.
    Opened open(const fs::path& path, bool display = true) {
        Opened opened;
        controller.openDocument(path, display, opened.completion());
        EXPECT_EQ(opened.calls, 0) << "completion ran inside openDocument";
        h.drain();
        EXPECT_EQ(opened.calls, 1);
        return opened;
    }
    bool isOpen(const std::shared_ptr<MarkdownDocument>& document) const {
        const auto& documents = controller.documents();
        return std::find(documents.begin(), documents.end(), document) != documents.end();
    }
    // Returns the first view only, or null for a document opened without display. With two windows
    // on a document, closing the result makes the other one first.
    std::shared_ptr<FakeWindow> windowOf(const std::shared_ptr<MarkdownDocument>& document) const {
        return document->views().empty() ? nullptr : std::static_pointer_cast<FakeWindow>(document->views().front());
    }

    DocumentHarness h;
    FakeWindows windows;
    RecentDocuments recent;
    TovraDocumentController controller;
};

// Takes ints because a value such as 0xFF in a braced list of char would be a narrowing error
// where char is signed. Zero bytes are kept, since the string is built by length.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) out.push_back(static_cast<char>(v));
    return out;
}

}  // namespace

TEST_F(DocumentControllerTest, TypeDecisionSniffsOnlyFilesWhoseTypeSaysNothing) {
    struct Case {
        const char* name;
        std::string content;
        std::optional<std::string> type;  // none: the not-text error
    };
    // The s suffix keeps embedded zeros: "a\0b"s has three bytes, where a plain literal would end
    // after the first. For the window edge, kSniffWindow letters put the zero at index
    // kSniffWindow, just outside, while one letter fewer puts it on the last index that is looked
    // at.
    const Case cases[] = {
        {"empty file, unknown extension", "", kPlainTextType},
        {"empty file, generic type.bin", "", kPlainTextType},
        {"text without extension", "hello\n", kPlainTextType},
        {"zero byte, unknown extension", "a\0b"s, std::nullopt},
        {"zero byte, generic type.bin", "\0"s, std::nullopt},
        {"utf16 FF FE.zzqx", bytes({0xFF, 0xFE, 'a', 0}), kPlainTextType},
        {"utf16 FE FF.zzqx", bytes({0xFE, 0xFF, 0, 'a'}), kPlainTextType},
        {"utf16 without mark.zzqx", bytes({'a', 0, 'b', 0}), std::nullopt},
        {"FF FE after the start.zzqx", bytes({'x', 0xFF, 0xFE, 0}), std::nullopt},
        {"zero byte past the sniff window.zzqx", std::string(kSniffWindow, 'a') + "\0"s, kPlainTextType},
        {"zero byte at the window's last byte.zzqx", std::string(kSniffWindow - 1, 'a') + "\0"s, std::nullopt},
        {"note extension is never sniffed.md", "a\0b"s, kMarkdownType},
        {"NOTE IN CAPITALS.MARKDOWN", "# x", kMarkdownType},
        {"note extension.txt", "x", kMarkdownType},
        {"known type without document class.png", "plain words", std::nullopt},
        {"known text type.c", "int x;", "text/x-csrc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = h.files.write(c.name, c.content);
        // Rows with a type must return it without throwing; rows without one fall through to the
        // block that expects the exception.
        if (c.type) {
            EXPECT_EQ(TovraDocumentController::typeForContents(file), *c.type);
            continue;
        }
        try {
            TovraDocumentController::typeForContents(file);
            // Reached only when no exception came. Without this line a call that wrongly accepts
            // the file would pass unnoticed.
            ADD_FAILURE() << "opened as text";
        } catch (const OpenError& error) {
            EXPECT_EQ(error.kind, OpenError::Kind::notText);
            EXPECT_EQ(error.description, "“" + std::string(c.name) + "” isn’t a text file.");
            EXPECT_EQ(error.failureReason, "It isn’t a text file.");
            EXPECT_EQ(error.recoverySuggestion, "Tovra opens Markdown and other plain text files.");
            EXPECT_EQ(error.path, file);
        }
    }
}

TEST_F(DocumentControllerTest, TypeDecisionKeepsFoldersAndRefusesWhatCannotBeLookedAt) {
    // The folder carries a note extension on purpose: being a folder has to win over what the name
    // suggests.
    fs::create_directories(h.files.path() / "notes.md");
    EXPECT_EQ(TovraDocumentController::typeForContents(h.files.path() / "notes.md"), kFolderType);
    try {
        TovraDocumentController::typeForContents(h.files.path() / "missing.md");
        ADD_FAILURE() << "a missing file has a type";
    } catch (const OpenError& error) {
        EXPECT_EQ(error.kind, OpenError::Kind::unreadable);
        // Compares an error code with a portable condition, so the test does not depend on the raw
        // system number.
        EXPECT_EQ(error.code, std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.description, "The file “missing.md” couldn’t be opened.");
    }
}

TEST_F(DocumentControllerTest, OpensAFileOnceAndFindsItAgainByIdentity) {
    const auto file = h.files.write("notes/a.md", "# A\n");
    // The link has a different name in a different folder, so comparing path strings could not
    // tell that it leads to the open document.
    fs::create_symlink(file, h.files.path() / "link.md");

    const auto first = open(file);
    ASSERT_TRUE(first.document);
    EXPECT_FALSE(first.alreadyOpen);
    EXPECT_FALSE(first.error);
    EXPECT_EQ(first.document->mirror()->text(), "# A\n");
    EXPECT_TRUE(isOpen(first.document));
    // Fatal, because the next line dereferences the window that this open should have made.
    ASSERT_EQ(windows.made, 1);
    EXPECT_TRUE(windowOf(first.document)->saw("present"));
    EXPECT_EQ(recent.paths(), std::vector<fs::path>{file});

    // Another name for the same file, and a path with a detour, find the open document.
    for (const auto& again : {h.files.path() / "link.md", h.files.path() / "notes" / ".." / "notes" / "a.md"}) {
        SCOPED_TRACE(again.string());
        const auto second = open(again);
        EXPECT_EQ(second.document, first.document);
        EXPECT_TRUE(second.alreadyOpen);
    }
    // Still one window and one document after three opens of the same file under three spellings.
    EXPECT_EQ(windows.made, 1);
    EXPECT_EQ(controller.documents().size(), 1u);
}

TEST_F(DocumentControllerTest, FailedOpensReportTheirErrorAndAddNothing) {
    ASSERT_EQ(::mkfifo((h.files.path() / "pipe.md").c_str(), 0600), 0);
    struct Case {
        const char* name;
        fs::path path;
        OpenError::Kind kind;
    };
    // The s suffix matters for the binary row: its two trailing zeros are what the sniffing has to
    // find, and a plain literal would lose them.
    const Case cases[] = {
        {"binary", h.files.write("image.zzqx", "\x89PNG\0\0"s), OpenError::Kind::notText},
        {"missing", h.files.path() / "gone.md", OpenError::Kind::unreadable},
        // A pipe or a device could block the main thread or be read without end.
        {"pipe", h.files.path() / "pipe.md", OpenError::Kind::notAFile},
        {"device", "/dev/null", OpenError::Kind::notAFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto opened = open(c.path);
        EXPECT_FALSE(opened.document);
        ASSERT_TRUE(opened.error);
        EXPECT_EQ(opened.error->kind, c.kind);
    }
    // Checked once after the loop, since the rows share one controller: a document, window or
    // recent entry left by any of the four failures would still be there.
    EXPECT_TRUE(controller.documents().empty());
    EXPECT_EQ(windows.made, 0);
    EXPECT_TRUE(recent.paths().empty());
}

TEST_F(DocumentControllerTest, OpenWithoutDisplayAddsTheDocumentWithoutAWindow) {
    const auto opened = open(h.files.write("quiet.md", "q"), false);
    ASSERT_TRUE(opened.document);
    EXPECT_TRUE(isOpen(opened.document));
    EXPECT_TRUE(opened.document->views().empty());
    EXPECT_EQ(windows.made, 0);
}

TEST_F(DocumentControllerTest, FolderBecomesTheSidebarRootOfTheFrontWindow) {
    const auto front = open(h.files.write("front.md", "f")).document;
    const auto folder = h.files.path() / "vault";
    fs::create_directories(folder);

    const auto opened = open(folder);
    // A folder has no document of its own, so the completion reports the front window's document
    // and calls it already open.
    EXPECT_EQ(opened.document, front);
    EXPECT_TRUE(opened.alreadyOpen);
    EXPECT_FALSE(opened.error);
    const auto window = windowOf(front);
    // The log already starts with the "present" of the first open, so only the last three entries
    // belong to the folder. Their order is part of the check: the folder is set, the state marked
    // for restoring, then the window raised.
    const std::vector<std::string> tail(window->log.end() - 3, window->log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"folder vault", "restorable", "present"}));
    EXPECT_EQ(recent.paths().front(), folder);
    EXPECT_EQ(controller.documents().size(), 1u);
}

TEST_F(DocumentControllerTest, FolderWithoutAnEditorWindowOpensANewUntitledOne) {
    const auto folder = h.files.path() / "vault";
    fs::create_directories(folder);
    const auto opened = open(folder);
    ASSERT_TRUE(opened.document);
    EXPECT_FALSE(opened.alreadyOpen);
    // The new document has no path: the folder is the root of its sidebar, not its file.
    EXPECT_FALSE(opened.document->filePath());
    EXPECT_TRUE(isOpen(opened.document));
    EXPECT_TRUE(windowOf(opened.document)->saw("folder vault"));
    EXPECT_EQ(recent.paths(), std::vector<fs::path>{folder});
}

// The first row is the base case, and the others mostly change one condition at a time, so a
// failing row names the condition that is no longer respected. The typed-and-deleted row shows
// that an edit history alone does not block the take-over.
TEST_F(DocumentControllerTest, EmptyUntitledWindowIsTakenOverOnlyWhenEveryConditionHolds) {
    enum class Expect { takeOver, ownWindow };
    struct Case {
        const char* name;
        // Runs with the untitled document shown in the front window, before the open.
        std::function<void(DocumentControllerTest&, std::shared_ptr<MarkdownDocument>&, FakeWindow&)> before;
        Expect expect;
        bool display = true;
    };
    // Goes from revision 0 to 1 and puts x at the start of the empty text. The row that deletes it
    // again continues from revision 1 to 2 and removes the range 0 to 1; the revisions have to
    // follow on from each other.
    auto typeOne = [](std::shared_ptr<MarkdownDocument>& untitled) {
        untitled->applyChanges(delta(0, 1, 0, 0, "x"));
    };
    const Case cases[] = {
        {"empty, unedited, one window", [](auto&, auto&, auto&) {}, Expect::takeOver},
        {"one character typed", [&](auto&, auto& untitled, auto&) { typeOne(untitled); }, Expect::ownWindow},
        {"typed and deleted again: edited state follows the text",
         [&](auto&, auto& untitled, auto&) {
             typeOne(untitled);
             untitled->applyChanges(delta(1, 2, 0, 1, ""));
         },
         Expect::takeOver},
        {"shown in two windows",
         [](auto& t, auto& untitled, auto&) { t.controller.makeWindowControllers(untitled); },
         Expect::ownWindow},
        {"untitled window not in front",
         [](auto& t, auto&, auto&) { t.controller.showDocument(t.open(t.h.files.write("other.md", "o"), false).document); },
         Expect::ownWindow},
        {"input method composing", [](auto&, auto&, auto& window) { window.markedText_ = true; }, Expect::ownWindow},
        {"no editor surface", [](auto&, auto&, auto& window) { window.editorSurface_ = false; }, Expect::ownWindow},
        {"display off", [](auto&, auto&, auto&) {}, Expect::ownWindow, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentControllerTest& t = *this;
        const auto untitled = controller.openUntitledDocumentAndDisplay(true);
        // A second pointer, because the row's function takes a changeable reference; untitled
        // itself keeps naming the original document for the checks below.
        auto replaced = untitled;
        // This shared pointer keeps the window and its log readable after the document that first
        // owned it has been closed.
        const auto window = windowOf(untitled);
        c.before(t, replaced, *window);
        // Counted after the row's preparation, because the rows for two windows and for a window
        // behind another make windows of their own.
        const int madeBefore = windows.made;

        // The address difference is the row's index, which gives each row a fresh file: "case
        // 0.md", "case 1.md" and so on.
        const auto file = h.files.write(std::string("case ") + std::to_string(&c - cases) + ".md", "text");
        const auto opened = open(file, c.display);
        ASSERT_TRUE(opened.document);
        EXPECT_FALSE(opened.error);
        if (c.expect == Expect::takeOver) {
            // After a take-over the same window object shows the new document, the untitled one
            // has lost its view and is closed, and no window was made.
            EXPECT_EQ(window->document(), opened.document);
            EXPECT_EQ(opened.document->views(), std::vector<std::shared_ptr<EditorView>>{window});
            EXPECT_TRUE(untitled->views().empty());
            EXPECT_FALSE(isOpen(untitled));
            EXPECT_TRUE(untitled->closed()) << "its timers and journal entry outlive it";
            EXPECT_EQ(windows.made, madeBefore);
            const std::vector<std::string> tail(window->log.end() - 3, window->log.end());
            // The document is swapped inside the column change, so "retarget" follows directly on
            // "columns painted". The restorable state is marked last, when the window already
            // shows the new file.
            EXPECT_EQ(tail, (std::vector<std::string>{"columns painted", "retarget", "restorable"}));
        } else {
            EXPECT_EQ(window->document(), untitled);
            EXPECT_TRUE(isOpen(untitled));
            // With display off the file opens without a view, so neither a new window nor a
            // take-over may happen.
            EXPECT_EQ(windows.made, madeBefore + (c.display ? 1 : 0));
            EXPECT_EQ(opened.document->views().size(), c.display ? 1u : 0u);
        }
        // Loops over a copy so that closing cannot disturb the iteration, and leaves no documents
        // behind that would count as the front window in the next row.
        for (const auto& document : std::vector(controller.documents())) controller.closeDocument(document);
    }
}

TEST_F(DocumentControllerTest, AlreadyOpenFileComesForwardAndTheUntitledWindowStays) {
    const auto file = h.files.write("open.md", "o");
    const auto existing = open(file).document;
    const auto untitled = controller.openUntitledDocumentAndDisplay(true);
    // Guards the setup: if the untitled window were not in front, the checks below would prove
    // nothing about leaving it alone.
    ASSERT_EQ(windows.front(), windowOf(untitled));

    const auto again = open(file);
    EXPECT_EQ(again.document, existing);
    EXPECT_TRUE(again.alreadyOpen);
    EXPECT_EQ(windows.front(), windowOf(existing));
    EXPECT_EQ(windowOf(untitled)->document(), untitled);
    EXPECT_TRUE(isOpen(untitled));
}

TEST_F(DocumentControllerTest, TakeOverWaitsForThePageAndChecksAgainAfterwards) {
    struct Case {
        const char* name;
        std::function<void(std::shared_ptr<MarkdownDocument>&, FakeWindow&)> whileFlushing;
        bool flushOk;
        bool takeOver;
    };
    const Case cases[] = {
        {"page hands over nothing", [](auto&, auto&) {}, true, true},
        {"page fails to answer", [](auto&, auto&) {}, false, false},
        {"text arrives during the flush", [](auto& untitled, auto&) { untitled->applyChanges(delta(0, 1, 0, 0, "x")); },
         true, false},
        {"composition starts during the flush", [](auto&, auto& window) { window.markedText_ = true; }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto untitled = controller.openUntitledDocumentAndDisplay(true);
        const auto window = windowOf(untitled);
        // An attached window makes the controller ask the page for its text before it takes the
        // window over, which opens the gap this test works in.
        window->attached_ = true;

        Opened opened;
        controller.openDocument(h.files.write("flush.md", "f"), true, opened.completion());
        h.drain();
        ASSERT_EQ(window->pending.size(), 1u) << "the untitled document's page was not asked for its text";
        // The file may not be reported as open yet, since the choice of window still hangs on the
        // page's answer.
        EXPECT_EQ(opened.calls, 0);
        c.whileFlushing(untitled, *window);
        // Comes after the row's change. When text arrived meanwhile, the answer names the revision
        // that includes it, so the flush itself succeeds and the renewed check has to refuse the
        // take-over.
        window->answerFlush(c.flushOk);
        h.drain();
        ASSERT_EQ(opened.calls, 1);
        // One comparison serves both outcomes: the old window shows the new document exactly when
        // a take-over is expected, and the untitled document stays open exactly when it is not.
        EXPECT_EQ(window->document() == opened.document, c.takeOver);
        EXPECT_EQ(isOpen(untitled), !c.takeOver);
        EXPECT_EQ(opened.document->views().size(), 1u);
        for (const auto& document : std::vector(controller.documents())) controller.closeDocument(document);
    }
}

TEST_F(DocumentControllerTest, AWindowMadeForAJournalledTextShowsItEdited) {
    struct Case {
        const char* name;
        std::string journalText;
        bool edited;     // once its window exists
        bool keepEntry;  // the journal file stays
    } cases[] = {
        {"text that differs from the file", "# Note\n\nUnsaved.\n", true, true},
        {"text that equals the file", "# Note\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These locals hide the fixture's members, so each row starts with an empty journal and no
        // removals recorded. The order matters here too: the controller comes last because it
        // refers to the other three.
        DocumentHarness h;
        FakeWindows windows;
        RecentDocuments recent(h.files.path() / "data" / "recent-documents.json");
        TovraDocumentController controller({h.queue, [&h] { return h.services(); }, windows, recent});
        const std::string disk = "# Note\n";
        const auto file = h.files.write("note.md", disk);
        // The entry names the file and the hash of the bytes that are on disk, so it counts as
        // unsaved text based on this very version. It has to exist before the open that is meant
        // to pick it up.
        const auto entry = h.journalDir.write(
            "entry.json", journalEntryJSON({journalPath(file), journalHex(FileVersion::sha256(
                                                                   {reinterpret_cast<const std::uint8_t*>(disk.data()), disk.size()})),
                                            c.journalText, "UTF-8"}));
        ::chmod(h.journalDir.path().c_str(), 0700);
        ::chmod(entry.c_str(), 0600);

        Opened opened;
        controller.openDocument(file, true, opened.completion());
        h.drain();
        ASSERT_TRUE(opened.document);
        // Both rows show the journalled text; they differ in what follows. Text equal to the file
        // leaves nothing unsaved, so that document is unedited and its entry is removed.
        EXPECT_EQ(opened.document->mirror()->text(), c.journalText);
        EXPECT_EQ(opened.document->isDocumentEdited(), c.edited);
        EXPECT_EQ(opened.document->journalFile().has_value(), c.keepEntry);
        EXPECT_EQ(h.journal.removed.size(), c.keepEntry ? 0u : 1u);
    }
}

TEST_F(DocumentControllerTest, ClosingTheLastWindowClosesTheDocument) {
    // Kept weakly, and the Opened holding the strong pointer dies at the end of this statement.
    // From here on the test itself does not keep the document alive.
    std::weak_ptr<MarkdownDocument> document = open(h.files.write("w.md", "w")).document;
    controller.makeWindowControllers(document.lock());
    // The document has two windows at this point, so closing one must leave it open. The close
    // finishes inside the call, since the window is unattached and the text unedited, so no drain
    // is needed.
    controller.closeWindows({windowOf(document.lock())}, [](bool) {});
    EXPECT_TRUE(isOpen(document.lock()));
    controller.closeWindows({windowOf(document.lock())}, [](bool) {});
    EXPECT_TRUE(document.expired()) << "the controller still holds the document";
    EXPECT_EQ(controller.frontmostEditorWindow(), nullptr);
}

TEST_F(DocumentControllerTest, QuickAndDailyNotesWithoutAWindowGoToTheRecentFolderAndOpen) {
    using namespace std::chrono_literals;
    Defaults defaults(h.files.path() / "settings.json", h.scheduler, {0ms, false});
    defaults.registerDefaults({{"quickNoteShortcut", false}, {"quickNoteMenuBar", false}, {"quickNoteFolder", ""}});
    FileServices files({{}, defaults, h.clock, h.scheduler, h.queue, controller});
    const auto folder = h.files.mkdir("Recent");
    // Noted before either note is made, as this is the entry both are expected to find and use for
    // their folder.
    recent.note(folder);

    // Both calls pass null for the window, so no window can supply a folder.
    files.openTodaysNote(nullptr);
    const auto quick = files.quickNote().make(nullptr);
    h.drain();
    ASSERT_TRUE(quick);
    ASSERT_EQ(controller.documents().size(), 2u);
    for (const auto& document : controller.documents()) {
        ASSERT_TRUE(document->filePath());
        EXPECT_EQ(document->filePath()->parent_path(), folder);
        EXPECT_TRUE(fs::exists(*document->filePath()));
    }
    // The documents appear in the order they were asked for: today's note first, the quick note
    // second.
    EXPECT_EQ(controller.documents()[1]->filePath(), quick);
}

TEST(RecentDocuments, KeepsTheNewestFirstWithoutRepeatsAcrossRestarts) {
    DocumentHarness h;
    const auto file = h.files.path() / "data" / "recent.json";
    {
        RecentDocuments recent(file, 3);
        // With room for three: after a, b, c the list is c, b, a. Noting b again moves it up to b,
        // c, a. Then d pushes out a, and notes pushes out c, leaving notes, d, b. The trailing
        // slash is dropped from the stored path.
        for (const char* name : {"a.md", "b.md", "c.md", "b.md", "d.md", "notes/"}) recent.note(h.files.path() / name);
        const std::vector<fs::path> want{h.files.path() / "notes", h.files.path() / "d.md", h.files.path() / "b.md"};
        EXPECT_EQ(recent.paths(), want);
        // A name that is not UTF-8 comes back byte for byte.
        recent.note(h.files.path() / "caf\xe9.md");
    }
    // Built after the first list has gone out of scope, so everything it knows came from the file.
    // The last note pushed out b.md.
    RecentDocuments reloaded(file, 3);
    const std::vector<fs::path> want{h.files.path() / "caf\xe9.md", h.files.path() / "notes", h.files.path() / "d.md"};
    EXPECT_EQ(reloaded.paths(), want);
    // The struct keyword is required because stat is also the name of a function.
    struct ::stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: the owner may read and write,
    // nobody else anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A damaged list must load as an empty one instead of throwing from the constructor.
    h.files.write("data/broken.json", "{not json");
    EXPECT_TRUE(RecentDocuments(h.files.path() / "data" / "broken.json").paths().empty());
}

TEST(DocumentControllerClose, CloseTable) {
    enum class Kind { file, untitled };
    struct Case {
        const char* name;
        Kind kind;
        std::string typed;          // "" leaves the document as it was read
        bool linksBusy = false;     // link work runs when the close starts
        bool pullFails = false;     // the page does not hand over its text
        // Whether a value is present says if the question is expected; the value itself is the
        // answer. True lets the close go on, false stops it.
        std::optional<bool> askAnswer;  // the Save question's answer; none: never asked
        bool closes = true;
        std::string onDisk;         // the file afterwards, for files
        bool folderGone = false;    // the file's folder is removed before the close
        // The answer to Don't Save / Save As… / Cancel after the failed save; none: never asked.
        std::optional<FailedSaveChoice> failedChoice = std::nullopt;
    };
    // Typed text goes in front of what was read, so "Typed " and "# W\n" make "Typed # W\n". Rows
    // that expect "# W\n" on disk are those where nothing was typed or the save was never reached.
    const Case cases[] = {
        {"an edited file is saved in place", Kind::file, "Typed ", false, false, std::nullopt, true, "Typed # W\n"},
        {"busy link work delays the close", Kind::file, "", true, false, std::nullopt, true, "# W\n"},
        {"a failed pull keeps the window", Kind::file, "Typed ", false, true, std::nullopt, false, "# W\n"},
        {"a blank untitled closes silently", Kind::untitled, " \n\n", false, false, std::nullopt, true, ""},
        {"an edited untitled asks: Don't Save", Kind::untitled, "Draft", false, false, true, true, ""},
        {"an edited untitled asks: Cancel", Kind::untitled, "Draft", false, false, false, false, ""},
        {"an unsavable file: Don't Save keeps its journal entry", Kind::file, "Typed ", false, false, std::nullopt, true,
         "", true, FailedSaveChoice::dontSave},
        {"an unsavable file: Save As writes the new file", Kind::file, "Typed ", false, false, std::nullopt, true, "",
         true, FailedSaveChoice::saveAs},
        {"an unsavable file: Cancel keeps the window", Kind::file, "Typed ", false, false, std::nullopt, false, "", true,
         FailedSaveChoice::cancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentHarness h;
        FakeWindows windows;
        RecentDocuments recent(h.files.path() / "data" / "recent.json");
        // Holds the continuation of a delayed close. The busy callback below reports idle as soon
        // as one is stored, so the close is not put off again when the test runs it.
        std::vector<std::function<void()>> linkWaiters;
        int asked = 0;
        std::vector<std::string> failedSaveReasons;
        // Lies outside the notes folder, so Save As still has a place to write in the rows that
        // remove that folder.
        const auto savedAs = h.files.path() / "elsewhere.md";
        std::vector<std::string> errors;
        TovraDocumentController controller({
            .mainQueue = h.queue,
            .documentServices =
                [&] {
                    auto services = h.services();
                    // Added to a copy of the harness services that is made for each call, so
                    // errors shown by a document of this controller end up in the local list.
                    services.hooks.presentError = [&](MarkdownDocument&, const SaveFailure& failure) {
                        errors.push_back(failure.message());
                    };
                    return services;
                },
            .windows = windows,
            .recent = recent,
            .linksBusy = [&] { return c.linksBusy && linkWaiters.empty(); },
            .whenLinksIdle = [&](std::function<void()> go) { linkWaiters.push_back(std::move(go)); },
            .askToSave =
                [&](const std::shared_ptr<MarkdownDocument>&, std::function<void(bool)> answer) {
                    ++asked;
                    // The answer is given inside the call, so the close must cope with a reply
                    // that arrives before the question has returned.
                    answer(*c.askAnswer);
                },
            .askAfterFailedSave =
                [&](const std::shared_ptr<MarkdownDocument>&, const SaveFailure& failure,
                    std::function<void(FailedSaveChoice)> answer) {
                    failedSaveReasons.push_back(failure.reason());
                    answer(*c.failedChoice);
                },
            .chooseSaveLocation =
                [&](const std::shared_ptr<MarkdownDocument>&, std::function<void(std::optional<fs::path>)> chosen) {
                    chosen(savedAs);
                },
        });
        const auto path = h.files.write("notes/w.md", "# W\n");
        std::shared_ptr<MarkdownDocument> document;
        if (c.kind == Kind::file) {
            Opened opened;
            controller.openDocument(path, true, opened.completion());
            h.drain();
            document = opened.document;
        } else {
            document = controller.openUntitledDocumentAndDisplay(true);
        }
        ASSERT_TRUE(document);
        const auto window = std::static_pointer_cast<FakeWindow>(document->views().front());
        // Set only after the open, so the open needs no page, while the close has to pull the text
        // from it.
        window->attached_ = true;
        // Forgets the present of the open; from here a "present" in the log can only come from the
        // close.
        window->log.clear();
        if (!c.typed.empty()) {
            ASSERT_FALSE(document->applyChanges(delta(0, 1, 0, 0, c.typed)).resync);
        }
        // Lets the journal delay pass, so typed text has its entry before the close begins. That
        // includes the blank untitled document, whose entry must then be cleaned up.
        h.advance(h.limits.journalDelay);
        const auto entry = document->journalFile();
        EXPECT_EQ(entry.has_value(), !c.typed.empty());
        // Removed after the journal entry was written and before the close, so the save fails
        // while the journal still holds the text.
        if (c.folderGone) fs::remove_all(path.parent_path());

        controller.closeWindows({window}, [](bool) {});
        controller.closeWindows({window}, [](bool) {});  // a second request is refused while the first runs
        h.drain();
        if (c.linksBusy) {
            // No page may have been asked yet: the link work has to finish before the text is
            // pulled. Running the stored continuation stands for that moment.
            EXPECT_TRUE(window->pending.empty()) << "the pull waits for the link work";
            ASSERT_EQ(linkWaiters.size(), 1u);
            linkWaiters[0]();
        }
        ASSERT_EQ(window->pending.size(), 1u) << "one pull, for the first request";
        // The failure is made by silence: the page is left unanswered until the flush timeout has
        // passed.
        if (c.pullFails)
            h.advance(h.limits.flushTimeout);
        else
            window->answerFlush();
        h.drain();

        // Tests whether an answer is present, not which one, so the Cancel row with the answer
        // false still expects one question.
        EXPECT_EQ(asked, c.askAnswer ? 1 : 0);
        EXPECT_EQ(failedSaveReasons,
                  c.failedChoice ? std::vector<std::string>{"The file is no longer at its location."} : std::vector<std::string>{});
        const bool open = std::find(controller.documents().begin(), controller.documents().end(), document) !=
                          controller.documents().end();
        EXPECT_EQ(open, !c.closes);
        const bool dontSave = c.failedChoice == FailedSaveChoice::dontSave;
        if (c.closes) {
            EXPECT_TRUE(document->closed());
            // The closed document lets go of its entry in every closing row, even after Don't Save
            // on a failed save, where the file itself remains in the journal.
            EXPECT_FALSE(document->journalFile());
            // Saving the text, or discarding an untitled draft, makes the entry useless, so
            // exactly that one is removed.
            if (entry && !dontSave) {
                EXPECT_EQ(h.journal.removed, std::vector<fs::path>{*entry});
            }
            // A silent close never raises the window. As above, the expression asks whether an
            // answer is present, not what it was.
            EXPECT_EQ(window->saw("present"), c.askAnswer || c.failedChoice) << "shown only for the question";
        } else {
            EXPECT_TRUE(window->saw("present")) << "the window shows again";
            // A close that was stopped must cost nothing: the same entry from before the close
            // still protects the text.
            EXPECT_EQ(document->journalFile(), entry) << "the text stays journalled";
        }
        if (dontSave) {
            // As at a quit: the entry stays, holding the text as it was at the close.
            EXPECT_TRUE(h.journal.removed.empty());
            ASSERT_FALSE(h.journal.writes.empty());
            EXPECT_EQ(h.journal.writes.back().to, entry);
            EXPECT_EQ(h.journal.writes.back().text, "Typed # W\n");
        }
        if (c.failedChoice == FailedSaveChoice::saveAs) {
            EXPECT_EQ(fileText(savedAs), "Typed # W\n");
            EXPECT_EQ(document->filePath(), savedAs);
        } else {
            // Guards the other rows against writing to the Save As location, which is chosen only
            // after a failed save.
            EXPECT_FALSE(fs::exists(savedAs));
        }
        // A failed pull is reported through the error hook. A failed save during a close goes to
        // its own question instead and must not be reported a second time here.
        EXPECT_EQ(errors.size(), c.pullFails ? 1u : 0u);
        // Rows without their folder are left out, as there is no file to read; their empty
        // expected text is not compared.
        if (c.kind == Kind::file && !c.folderGone) {
            EXPECT_EQ(fileText(path), c.onDisk);
        }
    }
}
