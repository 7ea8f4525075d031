// HeadingEditsTest.cpp - rename and extraction plans carried out through real pages over real
// files: the order of the edits, the refusals before anything changes, the rollback, and the
// undo and redo of the step in the editor bringing the other documents along.
#include <gtkmm.h>

#include <fstream>
#include <iterator>
#include <mutex>

#include "doctools/CheckFailure.hpp"
#include "doctools/DocumentCheckSnapshot.hpp"
#include "document/DocumentError.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "folders/FileOpsError.hpp"
#include "links/HeadingEdits.hpp"
#include "links/LinkJournal.hpp"
#include "links/LinkLimits.hpp"
#include "links/LinkService.hpp"
#include "links/WindowLinks.hpp"
#include "platform/Scheduler.hpp"
#include "testing/TestEnv.hpp"
#include "web/PageKind.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;

void overwrite(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

/// Records the requests of `kinds` the page receives, in order, in `window.requests`.
constexpr const char* kRecorder = R"JS(
  window.requests = [];
  for (const kind of ['wiki.rewrite', 'wiki.changed']) {
    const original = tovra.handlers[kind];
    tovra.handlers[kind] = async (p, m) => {
      requests.push({kind, file: p.file ?? '', apply: p.apply === true, renameId: p.renameId ?? null});
      return original(p, m);
    };
  }
  return true;
)JS";

class HeadingEditsTest : public FeatureTest<> {
protected:
    void SetUp() override {
        FeatureTest<>::SetUp();
        services->makeLinkPort = [this](WindowContext& window) {
            return makeWindowLinks(window, linkTimers, [this](WindowContext& refreshed) { ++refreshes[&refreshed]; });
        };
        dir = fs::canonical(files.path());
    }
    void TearDown() override {
        for (auto text = answerAlert(); !text.empty(); text = answerAlert()) ADD_FAILURE() << "alert left: " << text;
        FeatureTest<>::TearDown();
    }
    static std::size_t count(const json& requests, const char* kind) {
        return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [&](const json& r) { return r["kind"] == kind; }));
    }

    /// A window for the note `name`, attached, counted among the open documents.
    std::shared_ptr<EditorController> window(const std::string& name, const std::string& text) {
        auto document = MarkdownDocument::open(files.write(name, text), documentServices());
        openDocs.push_back(document);
        auto controller = shown(document);
        script(*controller->web(), kRecorder);
        return controller;
    }
    json requests(const EditorController& controller) { return script(*controller.web(), "return requests;"); }

    /// The plan entry that replaces the first `from` in `text` by `to` (ASCII texts: bytes are
    /// the page's units).
    HeadingRenamePlan::Document entry(const std::string& name, const std::string& text, const std::string& from,
                                      const std::string& to) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        snapshot.documents[(dir / name).string()].text = text;
        return {(dir / name).string(),
                {{static_cast<std::int64_t>(at), static_cast<std::int64_t>(at + from.size()), to}}};
    }

    /// The outcome of one application: its rename id, or its failure's message.
    struct Outcome {
        std::string id;
        std::string error;
    };
    Outcome apply(const std::vector<HeadingRenamePlan::Document>& plan, const std::shared_ptr<EditorController>& editor,
                  std::optional<CreatedFile> created = std::nullopt) {
        // As the sheets do: the service is busy for the whole application.
        auto hold = service.hold();
        std::optional<Outcome> outcome;
        edits.applyAcrossDocuments(plan, snapshot, editor, std::move(created), "The section wasn\u2019t moved",
                                   [&](std::variant<std::string, std::exception_ptr> result) {
                                       if (auto* id = std::get_if<std::string>(&result)) {
                                           outcome = Outcome{*id, {}};
                                           return;
                                       }
                                       try {
                                           std::rethrow_exception(std::get<std::exception_ptr>(result));
                                       } catch (const std::exception& error) {
                                           outcome = Outcome{{}, error.what()};
                                       }
                                   });
        EXPECT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(Outcome{{}, "never finished"});
    }

    /// The SHA-256 of every file of the folder, by name.
    std::map<std::string, std::string> digests() {
        std::map<std::string, std::string> all;
        for (const auto& item : fs::directory_iterator(dir)) {
            const auto bytes = fileText(item.path());
            const auto digest = textDigest(bytes);
            all[item.path().filename().string()] = std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
        }
        return all;
    }
    void execute(EditorController& controller, const char* command) {
        controller.call(PageKind::cmdExecute, {{"commandId", command}}, [](const BridgeResult&) {});
    }
    /// Waits for the replay that `command` in `controller` starts to be over.
    bool replayed(EditorController& controller, const char* command, const std::function<bool()>& until) {
        execute(controller, command);
        return pumpUntil([&] { return until() && !service.busy(); });
    }

    GLibScheduler glib;
    LinkService service{glib};
    SerialQueue worker;
    std::vector<std::shared_ptr<MarkdownDocument>> openDocs;
    std::function<void(const fs::path&)> meanwhile;
    LinkRewriteServices rewrites{worker, queue,
                                 [this](const fs::path& file) { return edits.openDocument(file) != nullptr; },
                                 [this](const fs::path& file) {
                                     if (meanwhile) meanwhile(file);
                                 }};
    bool backlinks = true;
    HeadingEditServices headingServices{service, rewrites, [this] { return openDocs; }, [this] { return backlinks; }};
    HeadingEdits edits{headingServices};
    ManualClock linkClock;
    ManualScheduler linkTimers{linkClock};
    std::map<WindowContext*, int> refreshes;
    fs::path dir;
    DocumentCheckSnapshot snapshot;
};

// The created file comes first, the other documents in plan order (the open one through its own
// page, the closed ones on disk), the current document last with the rename id; then every
// editor hears that wiki targets changed and refreshes its backlinks once, 2 s later.
TEST_F(HeadingEditsTest, EditsGoInOrderAndEveryEditorHearsOfThem) {
    const std::string current = "# Keep\n\n## Part\n\nmoved text\n", link = "[p](cur.md#part)\n";
    const auto editor = window("cur.md", current);
    const auto other = window("open.md", link);
    files.write("a.md", link);
    files.write("c.md", link);
    snapshot.input.current = (dir / "cur.md").string();
    const CreatedFile created{dir / "part.md", "## Part\n\nmoved text\n"};
    // The open document's page answers only when the test lets it.
    script(*other->web(), R"JS(
      const original = tovra.handlers['wiki.rewrite'];
      window.held = [];
      tovra.handlers['wiki.rewrite'] = (p, m) => new Promise((r) => held.push(() => r(original(p, m))));
      return true;)JS");
    std::mutex lock;
    std::vector<std::pair<std::string, bool>> writes;  // the file, and whether the created one was there
    meanwhile = [&](const fs::path& file) {
        const std::lock_guard guard(lock);
        writes.emplace_back(file.filename().string(), fs::exists(created.url));
    };
    const std::vector plan{entry("a.md", link, "cur.md#part", "part.md"), entry("open.md", link, "cur.md#part", "part.md"),
                           entry("c.md", link, "cur.md#part", "part.md"),
                           entry("cur.md", current, "## Part\n\nmoved text\n", "[[part]]\n")};
    std::optional<Outcome> outcome;
    std::optional<LinkService::Hold> hold(service.hold());
    edits.applyAcrossDocuments(plan, snapshot, editor, created, "x", [&](auto result) {
        outcome = Outcome{};
        if (auto* id = std::get_if<std::string>(&result)) outcome->id = *id;
    });
    ASSERT_TRUE(pumpUntil([&] { return script(*other->web(), "return held.length;") == 1; }));
    EXPECT_EQ(fileText(dir / "a.md"), "[p](part.md)\n") << "the document before it is done";
    EXPECT_EQ(fileText(dir / "c.md"), link) << "the one after it waits";
    script(*other->web(), "held.shift()(); return true;");
    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
    hold.reset();
    ASSERT_FALSE(outcome->id.empty());
    EXPECT_EQ(outcome->id, Glib::ustring(outcome->id).uppercase().raw());
    EXPECT_EQ((std::vector<std::pair<std::string, bool>>{{"a.md", true}, {"c.md", true}}), writes);
    EXPECT_EQ(fileText(dir / "c.md"), "[p](part.md)\n");
    EXPECT_EQ(fileText(created.url), created.data);
    EXPECT_EQ(pageText(*other->web()), "[p](part.md)\n");
    EXPECT_EQ(pageText(*editor->web()), "# Keep\n\n[[part]]\n");
    EXPECT_EQ(fileText(dir / "cur.md"), current) << "open documents change in their editor only";
    const auto rewrites = [](const json& requests) {
        std::vector<std::string> list;
        for (const auto& r : requests)
            if (r["kind"] == "wiki.rewrite")
                list.push_back(r["file"].get<std::string>() + (r["apply"].get<bool>() ? " apply" : "") +
                               (r["renameId"].is_string() ? " " + r["renameId"].get<std::string>() : ""));
        return list;
    };
    EXPECT_EQ(rewrites(requests(*editor)), (std::vector<std::string>{(dir / "cur.md").string() + " apply " + outcome->id}))
        << "the closed files changed without a page, the editor's own document last";
    EXPECT_EQ(rewrites(requests(*other)), std::vector<std::string>{(dir / "open.md").string() + " apply"});
    ASSERT_EQ(edits.headingHistory().count(outcome->id), 1u);
    EXPECT_EQ(edits.headingHistory()[outcome->id]->entries.size(), 3u);
    EXPECT_TRUE(edits.headingHistory()[outcome->id]->complete);

    for (const auto& window : {editor, other})
        EXPECT_TRUE(pumpUntil([&] { return count(requests(*window), "wiki.changed") == 1; }));

    // A plan of the current document alone files nothing, yet tells every editor.
    snapshot.documents.clear();
    const auto second = apply({entry("cur.md", "# Keep\n\n[[part]]\n", "Keep", "Kept")}, editor);
    ASSERT_TRUE(second.error.empty()) << second.error;
    EXPECT_NE(second.id, outcome->id) << "each application has its own id";
    EXPECT_FALSE(edits.headingHistory().contains(second.id));
    for (const auto& window : {editor, other})
        EXPECT_TRUE(pumpUntil([&] { return count(requests(*window), "wiki.changed") == 2; }));
    linkTimers.advance(std::chrono::milliseconds(1999));
    EXPECT_TRUE(refreshes.empty()) << "not before 2 s";
    linkTimers.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(refreshes, (std::map<WindowContext*, int>{{editor.get(), 1}, {other.get(), 1}}))
        << "once per window after the last application";

    // Without the backlinks shown, none is scheduled.
    backlinks = false;
    ASSERT_TRUE(apply({entry("cur.md", "# Kept\n\n[[part]]\n", "Kept", "Keep")}, editor).error.empty());
    linkTimers.advance(std::chrono::seconds(3));
    EXPECT_EQ(refreshes[editor.get()], 1);
}

// Refusals leave every file as it was: a document that cannot be changed, a name taken by other
// bytes; identical bytes at the name pass, and a document opened through a symbolic link is
// found as open.
TEST_F(HeadingEditsTest, RefusalsComeBeforeAnythingChanges) {
    const std::string current = "# A\n\ntext\n", link = "[x](cur.md#a)\n";
    const auto editor = window("cur.md", current);
    files.write("b.md", link);
    snapshot.input.current = (dir / "cur.md").string();
    const auto plan = [&] {
        return std::vector{entry("b.md", link, "#a", "#b"), entry("cur.md", current, "# A", "# B")};
    };
    // An open document in an encoding the user has not confirmed is never changed.
    const auto legacy = MarkdownDocument::open(files.write("legacy.md", "caf\x80 [x](cur.md#a)\n"), documentServices());
    openDocs.push_back(legacy);
    ASSERT_FALSE(legacy->encodingConfirmed());
    auto withLegacy = plan();
    withLegacy.insert(withLegacy.begin() + 1, {(dir / "legacy.md").string(), {{0, 0, "x"}}});
    const auto before = digests();
    EXPECT_EQ(apply(withLegacy, editor, CreatedFile{dir / "new.md", "new"}).error,
              CheckFailure::readOnly("legacy.md").message());
    EXPECT_EQ(digests(), before) << "not even the created file";
    EXPECT_EQ(pageText(*editor->web()), current);
    openDocs.pop_back();

    files.write("new.md", "someone else's");
    const auto taken = digests();
    EXPECT_EQ(apply(plan(), editor, CreatedFile{dir / "new.md", "new"}).error, FileOpsError::exists(dir / "new.md").what());
    EXPECT_EQ(digests(), taken);
    EXPECT_EQ(pageText(*editor->web()), current);

    files.write("new.md", "new");
    const auto applied = apply(plan(), editor, CreatedFile{dir / "new.md", "new"});
    EXPECT_TRUE(applied.error.empty()) << applied.error;
    EXPECT_EQ(fileText(dir / "b.md"), "[x](cur.md#b)\n");

    fs::create_symlink(dir / "b.md", dir / "through.md");
    const auto linked = MarkdownDocument::open(dir / "through.md", documentServices());
    openDocs.push_back(linked);
    EXPECT_EQ(edits.openDocument(dir / "b.md"), linked);
    EXPECT_EQ(edits.openDocument(dir / "through.md"), nullptr) << "plans name files with links resolved";
}

// A failure part way takes back what was done; what cannot be taken back is counted.
TEST_F(HeadingEditsTest, AFailurePartWayIsRolledBack) {
    const std::string current = "# A\n\n## S\n\nsection\n", link = "[x](cur.md#s)\n";
    const auto editor = window("cur.md", current);
    snapshot.input.current = (dir / "cur.md").string();
    const CreatedFile created{dir / "s.md", "## S\n\nsection\n"};
    const auto plan = [&](bool withCurrent) {
        std::vector<HeadingRenamePlan::Document> entries;
        for (const char* name : {"1.md", "2.md", "3.md", "4.md"}) {
            files.write(name, link);
            entries.push_back(entry(name, link, "cur.md#s", "s.md"));
        }
        if (withCurrent) entries.push_back(entry("cur.md", current, "## S\n\nsection\n", "[[s]]\n"));
        return entries;
    };
    const auto failThird = [&](bool editFirst) {
        meanwhile = [&, editFirst](const fs::path& file) {
            if (file.filename() != "3.md") return;
            overwrite(file, "[x](cur.md#s) changed\n");
            if (editFirst) overwrite(dir / "1.md", "[x](s.md) edited\n");
        };
    };

    auto entries = plan(true);
    failThird(false);
    auto before = digests();
    EXPECT_EQ(apply(entries, editor, created).error, DocumentError::conflict().what()) << "the third one's error";
    before["3.md"] = digests()["3.md"];
    EXPECT_EQ(digests(), before) << "the first two as they were, the created file gone";
    EXPECT_EQ(pageText(*editor->web()), current);

    entries = plan(true);
    failThird(true);
    EXPECT_EQ(apply(entries, editor, created).error,
              CheckFailure::linksLeftChanged(1, "The section wasn\u2019t moved").message());
    EXPECT_EQ(fileText(dir / "1.md"), "[x](s.md) edited\n");
    EXPECT_EQ(fileText(dir / "2.md"), link);
    EXPECT_FALSE(fs::exists(created.url));

    // A file with the very bytes that was at the name before is the user's: the rollback keeps it.
    files.write("s.md", created.data);
    entries = plan(true);
    failThird(false);
    EXPECT_EQ(apply(entries, editor, created).error, DocumentError::conflict().what());
    EXPECT_EQ(fileText(created.url), created.data);
    fs::remove(created.url);

    meanwhile = {};
    entries = plan(false);
    before = digests();
    EXPECT_EQ(apply(entries, editor, created).error, DocumentError::missing().what()) << "no entry for the current document";
    EXPECT_EQ(digests(), before);
    EXPECT_TRUE(edits.headingHistory().empty());
}

// A run of closed files is changed from the plan's edits without the page, every file prepared
// before any write; the first file that fails, in plan order, is the error (with the page's
// words), and nothing is written then.
TEST_F(HeadingEditsTest, ClosedFilesAreChangedFromThePlanWithoutThePage) {
    const std::string current = "# A\n\ntext\n", link = "[x](cur.md#a)\n";
    const auto editor = window("cur.md", current);
    snapshot.input.current = (dir / "cur.md").string();
    const std::size_t total = 3 * kParallelReads + 2;
    const auto name = [](std::size_t i) { return std::to_string(i) + ".md"; };
    for (std::size_t i = 0; i < total; ++i) files.write(name(i), link);
    const std::string expects = "the text is not the one the journal expects", invalid = "overlapping or invalid changes";
    // The files the page fails on: a text other than the captured one, or a change past the end.
    const auto plan = [&](const std::map<std::size_t, std::string>& failing) {
        std::vector<HeadingRenamePlan::Document> entries;
        for (std::size_t i = 0; i < total; ++i) {
            entries.push_back(entry(name(i), link, "#a", "#b"));
            const auto fault = failing.find(i);
            if (fault == failing.end()) continue;
            if (fault->second == expects) snapshot.documents[entries.back().path].text = "other\n";
            else entries.back().changes = {{100, 200, "x"}};
        }
        entries.push_back(entry("cur.md", current, "# A", "# B"));
        return entries;
    };
    const auto before = digests();
    const std::vector<std::pair<std::map<std::size_t, std::string>, std::string>> cases{
        {{{1, expects}, {total - 1, invalid}}, expects},
        {{{1, invalid}, {2, expects}}, invalid},
        {{{total - 1, invalid}}, invalid},
    };
    for (const auto& [failing, error] : cases) {
        const auto outcome = apply(plan(failing), editor);
        EXPECT_NE(outcome.error.find(error), std::string::npos) << outcome.error;
        EXPECT_EQ(digests(), before);
        EXPECT_EQ(pageText(*editor->web()), current);
    }

    script(*editor->web(), "requests.length = 0; return true;");
    const auto applied = apply(plan({}), editor);
    ASSERT_TRUE(applied.error.empty()) << applied.error;
    for (std::size_t i = 0; i < total; ++i) EXPECT_EQ(fileText(dir / name(i)), "[x](cur.md#b)\n") << name(i);
    std::vector<std::string> asked;
    for (const auto& r : requests(*editor))
        if (r["kind"] == "wiki.rewrite") asked.push_back(r["file"].get<std::string>());
    EXPECT_EQ(asked, std::vector<std::string>{(dir / "cur.md").string()}) << "only the current document goes to its page";
}

class ExtractionTest : public HeadingEditsTest {
protected:
    void SetUp() override {
        HeadingEditsTest::SetUp();
        edits.registerOn(*pool->bridge());
        created = {dir / "s.md", "## S\n\nsection\n"};
        editor = window("cur.md", current);
        other = window("open.md", link);
        for (const char* name : {"b.md", "a.md", "c.md"}) files.write(name, link);
        snapshot.input.current = (dir / "cur.md").string();
        before = digests();
        const auto applied = apply({entry("c.md", link, "cur.md#s", "s.md"), entry("open.md", link, "cur.md#s", "s.md"),
                                    entry("a.md", link, "cur.md#s", "s.md"), entry("b.md", link, "cur.md#s", "s.md"),
                                    entry("cur.md", current, "## S\n\nsection\n", "[[s]]\n")},
                                   editor, created);
        ASSERT_TRUE(applied.error.empty()) << applied.error;
        id = applied.id;
        after = digests();
    }
    bool undone() { return pageText(*editor->web()) == current && pageText(*other->web()) == link; }
    bool redone() { return pageText(*editor->web()) == "# A\n\n[[s]]\n" && pageText(*other->web()) == "[x](s.md)\n"; }

    const std::string current = "# A\n\n## S\n\nsection\n", link = "[x](cur.md#s)\n";
    CreatedFile created;
    std::shared_ptr<EditorController> editor, other;
    std::map<std::string, std::string> before, after;
    std::string id;
};

// Undo, redo and undo in the editor: the extracted file goes, comes back with the same bytes and
// goes again, and every other document follows, in path order with the created file last.
TEST_F(ExtractionTest, UndoAndRedoBringTheOtherDocumentsAlong) {
    ASSERT_TRUE(fs::exists(dir / "s.md"));
    std::mutex lock;
    std::vector<std::pair<std::string, bool>> writes;
    meanwhile = [&](const fs::path& file) {
        const std::lock_guard guard(lock);
        writes.emplace_back(file.filename().string(), fs::exists(dir / "s.md"));
    };
    ASSERT_TRUE(replayed(*editor, "undo", [&] { return undone() && digests() == before; }));
    EXPECT_EQ((std::vector<std::pair<std::string, bool>>{{"a.md", true}, {"b.md", true}, {"c.md", true}}), writes)
        << "closed files in path order, the created file removed last";
    ASSERT_TRUE(replayed(*editor, "redo", [&] { return redone() && digests() == after; }));
    EXPECT_EQ(fileText(dir / "s.md"), created.data);
    ASSERT_TRUE(replayed(*editor, "undo", [&] { return undone() && digests() == before; }));
    EXPECT_EQ(answerAlert(), "");
}

// A redo while another file holds the name: the page is asked to take the step back, nothing
// else changes, and the take-back's own report is ignored once. Identical bytes let it go on.
TEST_F(ExtractionTest, ARedoOverATakenNameIsTakenBack) {
    ASSERT_TRUE(replayed(*editor, "undo", [&] { return undone() && digests() == before; }));
    overwrite(dir / "s.md", "another note\n");
    const auto taken = digests();
    execute(*editor, "redo");
    ASSERT_TRUE(pumpUntil([] { return shownAlert() != nullptr; }));
    EXPECT_EQ(answerAlert(),
              "\u201cs.md\u201d couldn\u2019t be created again because the name is taken. The section stays in this document.");
    ASSERT_TRUE(pumpUntil([&] { return undone() && !service.busy() && edits.takenBack().empty(); }))
        << "the take-back's undo reports, and is ignored";
    EXPECT_EQ(digests(), taken);

    // A page that does not take it back: the user is told to.
    script(*editor->web(), "tovra.handlers['heading.takeBack'] = async () => ({result: {undone: false}}); return true;");
    execute(*editor, "redo");
    ASSERT_TRUE(pumpUntil([] { return shownAlert() != nullptr; }));
    EXPECT_EQ(answerAlert(),
              "\u201cs.md\u201d couldn\u2019t be created again because the name is taken. Choose Undo to bring the section back.");
    EXPECT_TRUE(pumpUntil([&] { return !service.busy(); }));
    EXPECT_EQ(digests(), taken);
    ASSERT_TRUE(replayed(*editor, "undo", [&] { return undone() && edits.takenBack().empty(); }))
        << "the user's undo is the one ignored";
    EXPECT_EQ(digests(), taken);

    overwrite(dir / "s.md", created.data);
    ASSERT_TRUE(replayed(*editor, "redo", [&] { return redone() && digests() == after; }));
}

// Documents the user changed keep their text and are named; a later redo leaves them out. An
// undo that arrives during an application waits for it.
TEST_F(ExtractionTest, DocumentsChangedMeanwhileKeepTheirText) {
    overwrite(dir / "b.md", "[x](s.md) edited\n");
    execute(*editor, "undo");
    ASSERT_TRUE(pumpUntil([] { return shownAlert() != nullptr; }));
    EXPECT_EQ(answerAlert(), "Links in \u201cb.md\u201d couldn\u2019t be updated. Choose Tools \u25b8 Check Links\u2026 to review them.");
    ASSERT_TRUE(pumpUntil([&] { return undone() && !service.busy(); }));
    auto expected = before;
    expected["b.md"] = digests()["b.md"];
    EXPECT_EQ(digests(), expected);
    ASSERT_TRUE(replayed(*editor, "redo", [&] { return redone() && fileText(dir / "a.md") == "[x](s.md)\n"; }));
    EXPECT_EQ(fileText(dir / "b.md"), "[x](s.md) edited\n");
    EXPECT_EQ(answerAlert(), "") << "the document left out is not named again";

    // Two documents changed and the extracted file open: the count form and the kept file.
    overwrite(dir / "a.md", "[x](s.md) edited\n");
    overwrite(dir / "c.md", "[x](s.md) edited\n");
    const auto extracted = window("s.md", created.data);
    ASSERT_TRUE(extracted);
    // Waits while a plan is being applied.
    std::optional<LinkService::Hold> hold(service.hold());
    execute(*editor, "undo");
    ASSERT_TRUE(pumpUntil([&] { return pageText(*editor->web()) == current; }));
    EXPECT_EQ(pageText(*other->web()), "[x](s.md)\n") << "nothing follows while the service is held";
    hold.reset();
    ASSERT_TRUE(pumpUntil([] { return shownAlert() != nullptr; }));
    EXPECT_EQ(answerAlert(), "Links in 2 documents couldn\u2019t be updated. Choose Tools \u25b8 Check Links\u2026 to review them. "
                             "\u201cs.md\u201d was kept because it changed or is open.");
    EXPECT_TRUE(undone());
    EXPECT_EQ(fileText(dir / "s.md"), created.data);
}

}  // namespace
}  // namespace tovra::test
