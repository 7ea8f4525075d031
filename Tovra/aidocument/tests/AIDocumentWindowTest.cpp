// AIDocumentWindowTest.cpp - whole-document runs in a real window with a page that splits every
// note into a fixed number of parts: requests to a loopback server that holds each answer until
// the test lets it go, the end messages, and the translation's file beside the note.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "ai/AIClient.hpp"
#include "ai/AiServices.hpp"
#include "aidocument/AIDocumentFeature.hpp"
#include "aidocument/TranslationName.hpp"
#include "ai/AIDocumentRun.hpp"
#include "ai/AIRunProvider.hpp"
#include "ai/AIWindowRuns.hpp"
#include "ai/SilentRuns.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "folders/FileOpsError.hpp"
#include "folders/NoteFile.hpp"
#include "shell/Localization.hpp"
#include "storage/JournalStore.hpp"
#include "testing/FakeAppDocuments.hpp"
#include "testing/FakeNoteFiles.hpp"
#include "testing/HttpServer.hpp"
#include "testing/MemoryKeyStore.hpp"
#include "testing/TextProperty.hpp"
#include "testing/TestEnv.hpp"
#include "testing/XTestInput.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;

/// Splits every note into `fake.count` parts, records each `ai.documentBegin` and
/// `ai.documentPart`, and answers the last part of a run with `fake.done`.
constexpr const char* kFakePage = R"JS(
  window.heardParts = [];
  window.begun = [];
  window.fake = {count: 10, done: {parts: 10, changes: 3}};
  tovra.handlers['ai.documentParts'] = async () => ({result: {parts: fake.count}});
  tovra.handlers['ai.documentBegin'] = async (p) => {
    begun.push(p);
    const parts = [];
    for (let i = 0; i < fake.count; i++) parts.push([{role: 'user', content: `part ${i} of run ${p.runId}`}]);
    return {result: {parts}};
  };
  tovra.handlers['ai.documentPart'] = async (p) => {
    heardParts.push(p);
    const mine = heardParts.filter((h) => h.runId === p.runId).length;
    return {result: mine === fake.count ? {done: fake.done} : {}};
  };
  return true;
)JS";

/// A loopback provider whose answers wait, each on a thread of its own, until the test lets
/// them go in the order the requests came; it counts the requests waiting at once.
struct HeldService {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    int released = 0;
    int waiting = 0;
    int most = 0;
    /// Arrival number of the answer that comes without a cost.
    int costless = -1;
    HttpServer server{[this](const HttpServer::Request&) { return answer(); }};

    HeldService() { server.answerInParallel(); }
    ~HeldService() { release(1 << 20); }

    void release(int count) {
        std::lock_guard lock(mutex);
        released = count;
        changed.notify_all();
    }

    HttpServer::Response answer() {
        std::unique_lock lock(mutex);
        const int index = arrived++;
        most = std::max(most, ++waiting);
        changed.wait(lock, [&] { return released > index; });
        --waiting;
        nlohmann::json usage{{"prompt_tokens", 2}, {"completion_tokens", 3}};
        if (index != costless) usage["cost"] = 0.5;
        HttpServer::Response response;
        response.headers = {{"Content-Type", "text/event-stream"}};
        response.sendLength = false;
        const auto delta = nlohmann::json{{"choices", {{{"delta", {{"content", "answer " + std::to_string(index)}}}}}}};
        response.chunks = {"data: " + delta.dump() + "\n\n",
                           "data: " + nlohmann::json{{"choices", nlohmann::json::array()}, {"usage", usage}}.dump() + "\n\n",
                           "data: [DONE]\n\n"};
        return response;
    }
    int mostWaiting() {
        std::lock_guard lock(mutex);
        return most;
    }
};

/// Offers the window's AI runs as the AI actions do, over the services' provider and run
/// numbers; nothing heard, no style files.
class OfferedRuns final : public WindowFeature {
public:
    explicit OfferedRuns(WindowContext& context)
        : WindowFeature(context),
          runs_(AIRunProvider::of(context.services().defaults, context.services().ai), &context.services().ai->runIds) {}

    void install(WindowKinds&, Gio::ActionMap&) override { context().provide<AIWindowRuns>(runs_); }

private:
    SilentRuns runs_;
};

std::shared_ptr<WindowFeature> makeOfferedRuns(WindowContext& context) { return std::make_shared<OfferedRuns>(context); }

class AIDocumentWindowTest : public FeatureTest<makeOfferedRuns, makeAIDocument> {
protected:
    void SetUp() override {
        FeatureTest::SetUp();
        Localization::init();
        aiServices = std::make_unique<AiServices>();
        aiServices->keys = std::make_unique<MemoryKeyStore>(queue);
        aiServices->client = std::make_unique<AIClient>(*aiServices->keys, queue, docScheduler, docClock);
        services->ai = aiServices.get();
        defaults->set("aiEnabled", true);
        noteFiles.emplace(services->offers);
        noteFiles->onCreateFile = [this](const fs::path& folder, const std::string& name, const std::string& text) {
            if (linksBusy) throw FileOpsError::linksBusy();
            return createFreeNoteFile(folder, name, text);
        };
        appDocuments.emplace(services->offers);
        appDocuments->onOpenDocument = [this](const fs::path& file) { opened.push_back(file); };
        appDocuments->onMakeUntitledDocument = [this] { return untitled(); };
        appDocuments->onShowNewDocument = [this](const std::shared_ptr<MarkdownDocument>& document) {
            shownNew.push_back(document);
        };
    }

    void useProvider(const std::string& base) {
        defaults->set("aiProvider", "custom");
        defaults->set("aiBaseURL", base);
        defaults->set("aiModel", "fake");
    }

    /// A window with the fake page on `document`, and its feature.
    std::shared_ptr<EditorController> window(const std::shared_ptr<MarkdownDocument>& document) {
        hookedSpare(kFakePage);
        return shown(document);
    }

    json heardParts(EditorController& controller) { return script(*controller.web(), "return heardParts;"); }

    /// The first text field inside `widget`.
    static GtkWidget* textIn(GtkWidget* widget) {
        if (GTK_IS_TEXT(widget)) return widget;
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            if (GtkWidget* found = textIn(child)) return found;
        return nullptr;
    }

    static std::vector<std::string> documentActionNames(EditorController& controller) {
        std::vector<std::string> names;
        for (const auto& action : AIDocumentFeature::documentActions(controller.find<AIWindowRuns>()->provider().actions()))
            names.push_back(action.name);
        return names;
    }

    /// Starts a review and waits for its start; the number of parts.
    std::optional<int> review(EditorController& controller, const std::string& text) {
        bool called = false;
        std::optional<int> parts;
        feature<AIDocumentFeature>(controller)->beginDocumentReview(text, [&](std::optional<int> n) {
            called = true;
            parts = n;
        });
        EXPECT_TRUE(pumpUntil([&] { return called; }));
        return parts;
    }

    /// The shown alert's message and detail, closed; empty when none shows.
    std::pair<std::string, std::string> takeAlert() {
        GtkMessageDialog* alert = shownAlert();
        if (!alert) return {};
        // Read before the answer closes it.
        const std::string detail = textProperty(alert, "secondary-text");
        return {answerAlert(), detail};
    }

    std::unique_ptr<AiServices> aiServices;
    std::optional<FakeNoteFiles> noteFiles;
    std::optional<FakeAppDocuments> appDocuments;
    bool linksBusy = false;
    std::vector<fs::path> opened;
    std::vector<std::shared_ptr<MarkdownDocument>> shownNew;
};

TEST_F(AIDocumentWindowTest, TenPartsGoAtMostFourAtATimeEachAnswerStartingTheNext) {
    HeldService service;
    service.costless = 5;
    useProvider(service.server.url("/v1"));
    const auto document = open("Note.md", "Some text.\n");
    const auto controller = window(document);

    ASSERT_EQ(review(*controller, "Tighten it."), 10);
    ASSERT_TRUE(pumpUntil([&] { return service.server.requestCount() == 4; }));
    for (int answered = 1; answered <= 10; ++answered) {
        service.release(answered);
        ASSERT_TRUE(pumpUntil([&] { return heardParts(*controller).size() == std::size_t(answered); })) << answered;
        const auto expected = std::min(10, answered + 4);
        ASSERT_TRUE(pumpUntil([&] { return service.server.requestCount() == std::size_t(expected); })) << answered;
    }
    EXPECT_EQ(service.mostWaiting(), 4);

    // Parts start in order: the first four together, then one after each answer.
    const auto requests = service.server.requests();
    std::set<int> first;
    for (int i = 0; i < 10; ++i) {
        int part = -1;
        for (int p = 0; p < 10; ++p)
            if (requests[i].body.find("part " + std::to_string(p) + " of run") != std::string::npos) part = p;
        if (i < 4) first.insert(part);
        else EXPECT_EQ(part, i);
    }
    EXPECT_EQ(first, (std::set<int>{0, 1, 2, 3}));

    // Running totals; the answer without a cost drops the cost for the rest of the run.
    const auto heard = heardParts(*controller);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(heard[i]["text"].is_string());
        EXPECT_EQ(heard[i]["usage"]["input"], 2 * (i + 1));
        EXPECT_EQ(heard[i]["usage"]["output"], 3 * (i + 1));
        if (i < 5) EXPECT_EQ(heard[i]["usage"]["cost"], 0.5 * (i + 1));
        else EXPECT_FALSE(heard[i]["usage"].contains("cost"));
    }
    // The page's done ends the run: three changes show no message.
    EXPECT_TRUE(pumpUntil([&] { return controller->find<AIWindowRuns>()->documentRun() == nullptr; }));
    EXPECT_EQ(shownAlert(), nullptr);
}

TEST_F(AIDocumentWindowTest, AServiceWithoutKeyFailsEveryPartInPartOrder) {
    defaults->set("aiProvider", "anthropic");
    const auto document = open("Note.md", "Some text.\n");
    const auto controller = window(document);
    script(*controller->web(), "fake.done = {parts: 10, failed: 10, message: 'All failed.'}; return true;");

    ASSERT_EQ(review(*controller, "Tighten it."), 10);
    ASSERT_TRUE(pumpUntil([&] { return heardParts(*controller).size() == 10; }));
    const auto heard = heardParts(*controller);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(heard[i]["part"], i);
        EXPECT_TRUE(heard[i]["error"].is_string() && !heard[i]["error"].get<std::string>().empty());
        EXPECT_FALSE(heard[i].contains("usage"));
    }
    ASSERT_TRUE(pumpUntil([] { return shownAlert() != nullptr; }));
    EXPECT_EQ(takeAlert(), (std::pair<std::string, std::string>("All failed.", "")));
}

TEST_F(AIDocumentWindowTest, TheEndOfAReviewShowsTheFirstMessageThatApplies) {
    const auto document = open("Note.md", "Some text.\n");
    const auto controller = window(document);
    auto* aiDocument = feature<AIDocumentFeature>(*controller);
    const std::string lost = "Their suggestions lost text, links, code or other Markdown.";
    const struct {
        json done;
        std::string title;
        std::string detail;
    } cases[] = {
        {{{"parts", 4}, {"failed", 4}, {"message", "The service is down."}}, "The service is down.", ""},
        {{{"parts", 10}, {"failed", 3}, {"held", 2}, {"changes", 4}, {"message", "Busy."}}, "3 of 10 parts weren’t reviewed.", "Busy."},
        {{{"parts", 10}, {"failed", 1}, {"message", "Busy."}}, "1 of 10 parts wasn’t reviewed.", "Busy."},
        {{{"parts", 5}, {"held", 2}, {"changes", 3}}, "2 parts weren’t changed.", lost},
        {{{"parts", 5}, {"edited", 1}}, "The text changed during the review.", ""},
        {{{"parts", 5}, {"edited", 1}, {"changes", 2}}, "", ""},
        {{{"parts", 5}}, "No changes to suggest.", ""},
        {{{"parts", 5}, {"changes", 2}}, "", ""},
        {{{"parts", 5}, {"changes", "many"}}, "No changes to suggest.", ""},
        {{{"parts", 5}, {"changes", 2}, {"refused", "review"}}, "The suggestions can’t be shown during another review.", ""},
        {{{"parts", 5}, {"changes", 2}, {"refused", "tooLong"}}, "The document is too long to review with its changes.", ""},
        {{{"parts", 5}, {"failed", 5}, {"refused", "readOnly"}}, "The document can’t be changed now.", ""},
        {{{"parts", 5}, {"changes", 2}, {"refused", "other"}}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.done.dump());
        aiDocument->documentReviewEnded(c.done);
        EXPECT_EQ(takeAlert(), (std::make_pair(c.title, c.detail)));
    }
}

TEST_F(AIDocumentWindowTest, ASecondReviewCancelsTheFirstAndDropsItsLateAnswers) {
    HeldService service;
    useProvider(service.server.url("/v1"));
    const auto document = open("Note.md", "Some text.\n");
    const auto controller = window(document);

    ASSERT_EQ(review(*controller, "First."), 10);
    ASSERT_TRUE(pumpUntil([&] { return service.server.requestCount() == 4; }));
    const auto first = controller->find<AIWindowRuns>()->documentRun();
    ASSERT_TRUE(first);
    ASSERT_EQ(review(*controller, "Second."), 10);
    const auto second = controller->find<AIWindowRuns>()->documentRun();
    ASSERT_TRUE(second && second != first);
    EXPECT_TRUE(first->tasks.empty() && first->waiting.empty());

    service.release(1 << 20);
    ASSERT_TRUE(pumpUntil([&] { return heardParts(*controller).size() == 10; }));
    for (const auto& heard : heardParts(*controller)) EXPECT_EQ(heard["runId"], second->id);
    EXPECT_EQ(service.server.requestCount(), 14u);
    EXPECT_TRUE(pumpUntil([&] { return controller->find<AIWindowRuns>()->documentRun() == nullptr; }));
}

// Inline completion puts the rest of a listed name after the typed text, selected, so the next
// key replaces it. Real keys, at once and at a typist's pace, never double the typed text (as
// "German" became "Germanman" when the completed rest lost its selection between two keys).
TEST_F(AIDocumentWindowTest, ALanguageTypedIntoTheTranslationSheetStaysAsTyped) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server to type in";
    useProvider("http://127.0.0.1:9/v1");
    const auto document = open("Report.md", "Hello.\n");
    const auto controller = window(document);
    script(*controller->web(), "fake.count = 1; fake.done = {parts: 1, failed: 1, message: 'Not now.'}; return true;");
    feature<AIDocumentFeature>(*controller)->translate();
    ASSERT_TRUE(pumpUntil([] { return shownAlert() != nullptr; }));
    auto* sheet = GTK_WINDOW(shownAlert());
    ASSERT_TRUE(pumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(sheet)) && gtk_window_is_active(sheet); }))
        << "the sheet never got the keyboard";
    GtkWidget* field = gtk_root_get_focus(GTK_ROOT(sheet));
    ASSERT_TRUE(field && GTK_IS_EDITABLE(field)) << "the language field has no focus";
    const auto typed = [&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(field))); };
    EXPECT_EQ(typed(), "English");

    // Counts the keys the field took, so the test knows when all of them came.
    int released = 0;
    auto* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-released",
                     G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType, gpointer data) {
                         if (key != GDK_KEY_Shift_L && key != GDK_KEY_Control_L) ++*static_cast<int*>(data);
                     }),
                     &released);
    gtk_widget_add_controller(GTK_WIDGET(sheet), keys);
    const auto settle = [&](int count) {
        EXPECT_TRUE(pumpUntil([&] { return released >= count; })) << released << " of " << count << " keys came";
        // The completion runs on its own turn of the loop.
        while (g_main_context_iteration(nullptr, FALSE)) {}
    };

    const std::pair<const char*, const char*> cases[] = {
        {"German", "German"},
        // A listed name's rest is replaced by the key that leaves it.
        {"Portugal", "Portugal"},
        {"Span", "Spanish"},
        {"Klingon", "Klingon"},
    };
    // The keys all at once, then one every few milliseconds as xdotool types them, then slower.
    for (const int pace : {0, 3, 12, 40, 150}) {
        for (const auto& [keysTyped, expected] : cases) {
            SCOPED_TRACE(std::string(keysTyped) + " a key every " + std::to_string(pace) + " ms");
            // Everything selected, as the sheet opens, for the typing to replace.
            released = 0;
            pressChord({XK_Control_L, XK_a});
            settle(1);
            released = 0;
            for (const char* key = keysTyped; *key; ++key) {
                typeKeys(std::string_view(key, 1));
                if (pace) pumpFor(std::chrono::milliseconds(pace));
            }
            settle(static_cast<int>(std::string_view(keysTyped).size()));
            EXPECT_EQ(typed(), expected);
        }
    }

    // Return translates into the typed language and keeps it for the next time.
    pressChord({XK_Control_L, XK_a});
    typeKeys("Spanish");
    pressChord({XK_Return});
    ASSERT_TRUE(pumpUntil([&] { return script(*controller->web(), "return begun.length;") == 1; }));
    EXPECT_EQ(script(*controller->web(), "return begun[0].instruction;"),
              "Translate the text into Spanish. Keep the Markdown formatting, links, code and names as they are.");
    EXPECT_EQ(defaults->string("aiParam.language"), "Spanish");
    ASSERT_TRUE(pumpUntil([] { return shownAlert() != nullptr; }));
    EXPECT_EQ(answerAlert(), "Not now.");
}

TEST(TranslationName, TheLanguagesCodeOrTheLanguageMadeSafe) {
    const std::pair<std::string, std::string> cases[] = {
        {"German", "Report.de.md"},
        {"german", "Report.de.md"},
        {"FRENCH", "Report.fr.md"},
        {"Pig Latin", "Report.Pig Latin.md"},
        {"../x", "Report.-.-x.md"},
        {"a/b", "Report.a-b.md"},
        {".hidden", "Report.-hidden.md"},
        {std::string("a\0b", 3), "Report.a-b.md"},
    };
    for (const auto& [language, name] : cases) EXPECT_EQ(translationName("Report.md", language), name) << language;
    EXPECT_EQ(translationName("README", "German"), "README.de.md");
    EXPECT_EQ(translationName("notes.txt", "Spanish"), "notes.es.txt");
}

TEST_F(AIDocumentWindowTest, ATranslationOpensBesideTheNoteOrUntitledWithoutLosingText) {
    const auto document = open("Report.md", "Hello.\n");
    const auto controller = window(document);
    auto* aiDocument = feature<AIDocumentFeature>(*controller);
    const fs::path folder = document->filePath()->parent_path();

    aiDocument->documentTranslated({{"parts", 2}, {"text", "Hallo.\n"}}, "german");
    aiDocument->documentTranslated({{"parts", 2}, {"text", "Hallo 2.\n"}}, "German");
    EXPECT_EQ(opened, (std::vector<fs::path>{folder / "Report.de.md", folder / "Report.de 2.md"}));
    EXPECT_EQ(fileText(folder / "Report.de.md"), "Hallo.\n");
    EXPECT_EQ(fileText(folder / "Report.de 2.md"), "Hallo 2.\n");
    EXPECT_EQ(shownAlert(), nullptr);

    // A typed language stays in the note's folder; parts left untranslated are told.
    aiDocument->documentTranslated({{"parts", 3}, {"failed", 1}, {"held", 1}, {"text", "x"}}, "../x");
    EXPECT_EQ(opened.back(), folder / "Report.-.-x.md");
    EXPECT_TRUE(fs::exists(folder / "Report.-.-x.md"));
    EXPECT_EQ(takeAlert(), (std::make_pair(std::string("2 parts weren’t translated."), std::string("They stay in the original language."))));

    // Link updates pending: the translation opens untitled and the refusal shows.
    linksBusy = true;
    aiDocument->documentTranslated({{"parts", 1}, {"text", "Busy text."}}, "Italian");
    EXPECT_FALSE(fs::exists(folder / "Report.it.md"));
    ASSERT_EQ(shownNew.size(), 1u);
    EXPECT_EQ(shownNew[0]->mirror()->text(), "Busy text.");
    EXPECT_EQ(takeAlert().first, "File links are still updating. Try again in a moment.");

    // Every part failed: nothing opens.
    linksBusy = false;
    const auto before = opened.size();
    aiDocument->documentTranslated({{"parts", 2}, {"failed", 1}, {"edited", 1}, {"text", "x"}, {"message", "No answer."}}, "Dutch");
    EXPECT_EQ(takeAlert().first, "No answer.");
    aiDocument->documentTranslated({{"parts", 2}, {"failed", 2}}, "Dutch");
    EXPECT_EQ(takeAlert().first, "The document couldn’t be translated.");
    EXPECT_EQ(opened.size(), before);
    EXPECT_FALSE(fs::exists(folder / "Report.nl.md"));
    EXPECT_EQ(shownNew.size(), 1u);
}

TEST_F(AIDocumentWindowTest, AnUntitledNotesTranslationIsAnUntitledEditedDocumentKeptByTheJournal) {
    // The untitled documents the application makes journal into a folder of the test's.
    TempDir journalDir;
    JournalStore journal(journalDir.path() / "Journal");
    appDocuments->onMakeUntitledDocument = [&] {
        auto documentServices = this->documentServices();
        documentServices.journal = &journal;
        return MarkdownDocument::create(documentServices);
    };
    const auto document = untitled();
    const auto controller = window(document);
    feature<AIDocumentFeature>(*controller)->documentTranslated({{"parts", 1}, {"text", "Hallo \xF0\x9F\x91\x8B."}}, "German");
    ASSERT_EQ(shownNew.size(), 1u);
    EXPECT_FALSE(shownNew[0]->filePath());
    EXPECT_EQ(shownNew[0]->mirror()->text(), "Hallo \xF0\x9F\x91\x8B.");
    EXPECT_TRUE(shownNew[0]->isDocumentEdited());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(shownAlert(), nullptr);

    // Its text survives a crash or a quit as any untitled document's does: an entry of its own,
    // without a file.
    std::vector<Journal::Taken> entries;
    ASSERT_TRUE(pumpUntil([&] {
        entries = journal.entries();
        return !entries.empty();
    })) << "the translation was never journalled";
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].entry.path);
    EXPECT_FALSE(entries[0].entry.base);
    EXPECT_EQ(entries[0].entry.text, "Hallo \xF0\x9F\x91\x8B.");
    EXPECT_EQ(shownNew[0]->journalFile(), entries[0].file);
}

// The review sheet: a listed action's name in other capitals runs that action's prompt and
// change; any other text is the instruction itself, a rewrite.
TEST_F(AIDocumentWindowTest, TheReviewSheetMatchesActionNamesIgnoringCase) {
    useProvider("http://127.0.0.1:9/v1");
    const auto document = open("Note.md", "Some text.\n");
    const auto controller = window(document);
    script(*controller->web(), "fake.count = 1; fake.done = {parts: 1, changes: 1}; return true;");
    auto* aiDocument = feature<AIDocumentFeature>(*controller);
    const auto prompt = [&](const std::string& name) {
        for (const auto& action : AIDocumentFeature::documentActions(controller->find<AIWindowRuns>()->provider().actions()))
            if (action.name == name) return action.prompt;
        ADD_FAILURE() << name << " is not listed";
        return std::string();
    };
    const struct {
        const char* typed;
        std::string instruction;
        const char* change;
    } cases[] = {
        {"sHORTEN", prompt("Shorten"), "shorten"},
        {"  make clearer\n", prompt("Make Clearer"), "rewrite"},
        {"PROOFREAD", prompt("Proofread"), "rewrite"},
        {"Make it formal.", "Make it formal.", "rewrite"},
        {"Shorten it", "Shorten it", "rewrite"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.typed);
        aiDocument->review();
        ASSERT_TRUE(pumpUntil([] { return shownAlert() != nullptr; }));
        auto* sheet = GTK_WINDOW(shownAlert());
        GtkWidget* field = textIn(GTK_WIDGET(sheet));
        ASSERT_TRUE(field) << "the sheet has no instruction field";
        // The sheet holds the first listed action's name.
        EXPECT_EQ(std::string(gtk_editable_get_text(GTK_EDITABLE(field))), documentActionNames(*controller).front());
        gtk_editable_set_text(GTK_EDITABLE(field), c.typed);
        gtk_dialog_response(GTK_DIALOG(sheet), 1);
        ASSERT_TRUE(pumpUntil([&] { return script(*controller->web(), "return begun.length;") == i + 1; }));
        const auto begun = script(*controller->web(), "return begun[begun.length - 1];");
        EXPECT_EQ(begun["instruction"], c.instruction);
        EXPECT_EQ(begun["change"], c.change);
        // The run ends before the next.
        ASSERT_TRUE(pumpUntil([&] { return controller->find<AIWindowRuns>()->documentRun() == nullptr; }));
    }
    EXPECT_EQ(shownAlert(), nullptr);
}

}  // namespace
}  // namespace tovra::test
