// The AI runs of a window with a fake page and a fake provider: which request opens the form,
// runs at once, beeps or asks for a model; the exact messages of a run, the pacing of partial
// answers, its end, retry and cancel; and the folder's style file on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "aiactions/AIRuns.hpp"
#include "shell/Localization.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/TempDir.hpp"

using nlohmann::json;
using tovra::test::DocumentHarness;

namespace tovra {
namespace {

namespace fs = std::filesystem;

// The prompt is "Do <name>" and is built from item.name, because the parameter has been moved from
// by then. No parameter is set, so such an action can run without the form asking for a value.
AIActionItem action(std::string name, std::string change, std::string context = "selection", std::string place = "replace") {
    AIActionItem item;
    item.name = std::move(name);
    item.prompt = "Do " + item.name;
    item.change = std::move(change);
    item.context = std::move(context);
    item.place = std::move(place);
    return item;
}

// The address is the same for both sorts: whether a provider counts as local comes from the flag
// alone. Nothing connects to it, as FakeWindow takes over sending.
AIProvider provider(bool local, AIProvider::Kind kind = AIProvider::Kind::http(TovraCore::AiProtocol::openAi)) {
    AIProvider p;
    p.name = local ? "Server" : "Remote";
    p.kind = kind;
    p.base = "http://127.0.0.1:1/v1";
    p.model = "m";
    p.local = local;
    return p;
}

// Stands in for a running request. Cancelling only sets a flag shared with the recorded Send, so a
// test can read it after the runs have let go of this object.
class Cancel final : public AICancellable {
public:
    explicit Cancel(std::shared_ptr<bool> flag) : flag_(std::move(flag)) {}
    void cancel() override { *flag_ = true; }

private:
    std::shared_ptr<bool> flag_;
};

/// One window's runs over a page that answers only when the test says so.
struct FakeWindow {
    // A call to the page, kept open until the test answers it. Copies are fine, since a copy of
    // the completion still reaches the same run.
    struct Call {
        std::string kind;
        json payload;
        BridgeCaller::Completion done;
        void answer(json result = json::object()) const { done(BridgeResult::success(std::move(result))); }
    };
    // A request to the provider, with its callbacks kept so that the test plays the answer, also
    // late or after a cancel.
    struct Send {
        std::vector<TovraCore::AiMessage> messages;
        std::optional<TovraCore::AiImage> image;
        AIClient::Partial partial;
        AIClient::Done done;
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    };

    // The callbacks capture this, so a FakeWindow must stay where it was built and not be copied
    // or moved. They read its fields at each call, which lets a test change the provider, the
    // generation or the permission between two steps of a run.
    FakeWindow(AIRunIds& ids, Scheduler& scheduler, std::shared_ptr<MarkdownDocument> document = nullptr,
           fs::path home = "/nonexistent-home")
        : document(std::move(document)) {
        AIRuns::Window window{
            .call = [this](ToPageKind kind, json payload, BridgeCaller::Completion done) {
                calls.push_back({std::string(kind.name()), std::move(payload), std::move(done)});
            },
            .generation = [this] { return generation; },
            .attached = [] { return true; },
            .document = [this] { return this->document; },
            .beep = [this] { ++beeps; },
            .say = [this](const std::string& text) { said.push_back(text); },
            .showSetUp = [this] { ++setUps; },
            .showForm = [this](const AIRuns::Window::FormRequest& request) { forms.push_back(request); },
        };
        AIRuns::Provider services{
            .allowed = [this](const MarkdownDocument*) { return allowed; },
            .allowedFile = [this](const fs::path& file) { return !excluded || !file.string().starts_with(excluded->string()); },
            .current = [this](const std::optional<std::string>& model) {
                // Notes the model asked for even when there is no provider to give back.
                models.push_back(model);
                return current;
            },
            .send = [this](const AIProvider&, std::vector<TovraCore::AiMessage> messages, std::optional<TovraCore::AiImage> image,
                           bool, std::function<bool()>, AIClient::Partial partial, AIClient::Done done) {
                // Leaves out the last field, so each request gets its own new cancel flag.
                sends.push_back({std::move(messages), std::move(image), std::move(partial), std::move(done)});
                return std::make_shared<Cancel>(sends.back().cancelled);
            },
            .actions = [this] { return actions; },
            .loadImage = [this](const std::string& src, std::function<void(AIRuns::ImageResult)> done) {
                loads.push_back(src);
                // Answers before it returns, so an image run sends within the page's own reply and
                // the test needs no waiting.
                done(TovraCore::AiImage{"image/jpeg", "AAAA"});
            },
            .home = home,
        };
        // The ids come in by pointer and are shared between windows of a test; the services and
        // the page side belong to this window.
        runs = std::make_shared<AIRuns>(std::move(window), std::move(services), &ids, scheduler);
    }

    /// The calls of one kind, in order.
    std::vector<Call> of(const std::string& kind) const {
        // Copies the calls out, so a list fetched earlier doesn't see calls made later and has to
        // be fetched again.
        std::vector<Call> found;
        for (const auto& call : calls)
            if (call.kind == kind) found.push_back(call);
        return found;
    }

    /// Chooses `name` from a menu and has the page ask with `payload`.
    void choose(const std::string& name, json payload) {
        // The order is the rule here: runAction leaves the action pending, and showForm, playing
        // the page's ai.form, uses it up. The other way round the form would open without an
        // action.
        runs->runAction(name);
        runs->showForm(std::move(payload));
    }

    std::shared_ptr<MarkdownDocument> document;
    // Raising it plays a new page: replies and callbacks from the older number must then do
    // nothing.
    std::int64_t generation = 1;
    bool allowed = true;
    std::optional<fs::path> excluded;
    // Remote by default, so an action that sends the whole document opens the form first instead
    // of running.
    std::optional<AIProvider> current = provider(false);
    // Covers the changes rewrite, insert, alt, mermaid, meta and sort, as each is allowed in
    // different places. Summary is the one that sends the whole document.
    std::vector<AIActionItem> actions = {action("Proofread", "rewrite"), action("Continue", "insert", "nearby", "below"),
                                         action("Describe", "alt"),      action("Fix", "mermaid"),
                                         action("Title", "meta"),        action("Sort", "sort"),
                                         action("Summary", "rewrite", "document", "above")};
    std::vector<Call> calls;
    std::vector<Send> sends;
    std::vector<std::optional<std::string>> models;
    std::vector<std::string> loads;
    std::vector<AIRuns::Window::FormRequest> forms;
    std::vector<std::string> said;
    int beeps = 0;
    int setUps = 0;
    // Declared last, so it is released first, while the fields its callbacks use still exist.
    std::shared_ptr<AIRuns> runs;
};

// Time moves only when a test advances the scheduler, so the pacing can be checked to the
// millisecond. Each test has new ids, so its first run is number 1.
struct AIRunsTest : ::testing::Test {
    AIRunsTest() { Localization::init(); }
    ManualClock clock;
    ManualScheduler scheduler{clock};
    AIRunIds ids;
};

TEST_F(AIRunsTest, ThePagesRequestRunsOpensTheFormBeepsOrAsksForAModel) {
    struct Case {
        const char* what;
        std::optional<std::string> chosen;
        json payload;
        std::optional<AIProvider> provider;
        const char* expect;  // run, form, beep, setUp
    };
    // Not among the window's usual actions, so the loop adds it to each window.
    auto withParam = action("Translate", "translate");
    withParam.param = "language";
    // The payload flags say what is under the selection, and the action's change decides whether
    // it fits. A meta action passes even where the page refused, when inserting and in a diagram.
    // An action that doesn't fit beeps. One that fits still opens the form when it has a
    // parameter, in a revision, or when the whole document would go to a remote provider.
    const std::vector<Case> cases = {
        {"nothing chosen", std::nullopt, json::object(), provider(false), "form"},
        {"refused without an action", std::nullopt, {{"refused", false}}, provider(false), "form"},
        {"refused, a meta action", "Title", {{"refused", true}}, provider(false), "run"},
        {"refused, any other action", "Proofread", {{"refused", true}}, provider(false), "beep"},
        {"insert, a rewrite", "Proofread", {{"insert", true}}, provider(false), "beep"},
        {"insert, a meta action", "Title", {{"insert", true}}, provider(false), "run"},
        {"a sort outside a table", "Sort", json::object(), provider(false), "beep"},
        {"a sort in a table", "Sort", {{"table", true}}, provider(false), "run"},
        {"a description without an image", "Describe", json::object(), provider(false), "beep"},
        {"a description on an image", "Describe", {{"image", {{"src", "a.png"}}}}, provider(false), "run"},
        {"keep, a rewrite", "Proofread", {{"keep", true}}, provider(false), "beep"},
        {"keep, an insertion", "Continue", {{"keep", true}}, provider(false), "run"},
        {"a diagram fix outside a diagram", "Fix", json::object(), provider(false), "beep"},
        {"a rewrite inside a diagram", "Proofread", {{"diagram", true}}, provider(false), "beep"},
        {"a diagram fix in a diagram", "Fix", {{"diagram", true}}, provider(false), "run"},
        {"a meta action in a diagram", "Title", {{"diagram", true}}, provider(false), "run"},
        {"an action with a parameter", "Translate", json::object(), provider(false), "form"},
        {"revise", "Proofread", {{"revise", true}}, provider(false), "form"},
        {"document context, local provider", "Summary", json::object(), provider(true), "run"},
        {"document context, remote provider", "Summary", json::object(), provider(false), "form"},
        {"no provider", "Proofread", json::object(), std::nullopt, "setUp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindow window(ids, scheduler);
        window.actions.push_back(withParam);
        window.current = c.provider;
        if (c.chosen) window.runs->runAction(*c.chosen);
        window.runs->showForm(c.payload);
        // Names the first effect found, with a run ahead of a form, a beep and the set-up.
        const std::string got = !window.of("ai.begin").empty() ? "run"
                                : !window.forms.empty()       ? "form"
                                : window.beeps > 0            ? "beep"
                                : window.setUps > 0           ? "setUp"
                                                              : "nothing";
        EXPECT_EQ(got, c.expect);
        // The chosen action is used up whatever came of it, so the page's next request can't run
        // it by surprise.
        EXPECT_FALSE(window.runs->pending());
        // The form gets the chosen action along, so it can go on with that one.
        if (got == "form" && c.chosen) EXPECT_EQ(window.forms[0].action->name, *c.chosen);
    }
}

TEST_F(AIRunsTest, MenusNeedAnAllowedDocumentAndFixDiagramAMermaidAction) {
    FakeWindow refused(ids, scheduler);
    refused.allowed = false;
    refused.runs->runAction("Proofread");
    EXPECT_TRUE(refused.calls.empty());
    EXPECT_EQ(refused.beeps, 0);  // silent from a menu
    // Unlike the menu, this command beeps when the document isn't allowed.
    refused.runs->fixDiagram();
    EXPECT_EQ(refused.beeps, 1);

    FakeWindow noFix(ids, scheduler);
    // With no action whose change is "mermaid" there is nothing to fix a diagram with, so it beeps
    // although the document is allowed.
    noFix.actions = {action("Proofread", "rewrite")};
    noFix.runs->fixDiagram();
    EXPECT_EQ(noFix.beeps, 1);
    // An unknown name stops before the page is asked, so no command goes out.
    noFix.runs->runAction("No such action");
    EXPECT_TRUE(noFix.calls.empty());

    // The page's ai.form comes before the command's reply; one after it finds no action.
    FakeWindow late(ids, scheduler);
    late.runs->runAction("Proofread");
    ASSERT_EQ(late.of("cmd.execute").size(), 1u);
    // A menu action doesn't begin a run by itself: it has the page run this command, and the page
    // answers with its own request.
    EXPECT_EQ(late.of("cmd.execute")[0].payload, json({{"commandId", "showAIActions"}}));
    // The reply clears the pending action, so the request after it opens the form with no action.
    late.of("cmd.execute")[0].answer();
    late.runs->showForm(json::object());
    ASSERT_EQ(late.forms.size(), 1u);
    EXPECT_FALSE(late.forms[0].action);
}

TEST_F(AIRunsTest, BeginCarriesOnlyItsKeysAndAnImageRunTheImagesOnes) {
    FakeWindow window(ids, scheduler);
    // Holds more than a run may pass on: rect, table, place and image must not turn up in
    // ai.begin. The image has its own range, 20 to 22, next to the selection's 3 to 9.
    const json page = {{"from", 3}, {"to", 9}, {"was", "chosen"}, {"keep", false}, {"rect", {{"x", 1}}}, {"table", false},
                       {"place", "replace"}, {"image", {{"src", "pic.png"}, {"from", 20}, {"to", 22}, {"was", "alt"}}}};
    window.choose("Proofread", page);
    window.choose("Continue", page);
    window.choose("Describe", page);
    const auto begins = window.of("ai.begin");
    ASSERT_EQ(begins.size(), 3u);
    // No place is sent for a plain replacement. The run's own keys are added to the four taken
    // from the page.
    EXPECT_EQ(begins[0].payload, json({{"from", 3}, {"to", 9}, {"was", "chosen"}, {"keep", false}, {"runId", 1},
                                       {"instruction", "Do Proofread"}, {"change", "rewrite"}, {"context", "selection"}}));
    // The action's place wins over the page's "replace".
    EXPECT_EQ(begins[1].payload["place"], "below");
    EXPECT_EQ(begins[1].payload["runId"], 2);
    // The range and the old text come from the image object, and keep is left out.
    EXPECT_EQ(begins[2].payload, json({{"from", 20}, {"to", 22}, {"was", "alt"}, {"runId", 3}, {"instruction", "Do Describe"},
                                       {"change", "alt"}, {"context", "selection"}}));

    // The image run loads its source before it sends.
    begins[2].answer({{"messages", {{{"content", "describe"}}}}});
    EXPECT_EQ(window.loads, std::vector<std::string>{"pic.png"});
    ASSERT_EQ(window.sends.size(), 1u);
    EXPECT_EQ(window.sends[0].messages, (std::vector<TovraCore::AiMessage>{{"user", "describe"}}));
    ASSERT_TRUE(window.sends[0].image);

    // A reply without messages beeps; a reply after a new page does nothing.
    begins[0].answer(json::object());
    EXPECT_EQ(window.beeps, 1);
    // The third reply belongs to a page that is gone, so its run must not be sent.
    window.generation = 2;
    begins[1].answer({{"messages", json::array()}});
    EXPECT_EQ(window.sends.size(), 1u);
}

TEST_F(AIRunsTest, ARunStreamsPacedEndsRetriesAndCancels) {
    FakeWindow window(ids, scheduler);
    window.choose("Proofread", {{"from", 0}, {"to", 4}});
    window.of("ai.begin")[0].answer({{"messages", {{{"role", "system"}, {"content", "s"}}, {{"content", "Fragment:\nteh"}}}}});
    ASSERT_EQ(window.sends.size(), 1u);
    EXPECT_EQ(window.said, std::vector<std::string>{"Writing"});

    // Three partials within the pace: one ai.partial with the newest text, and the next one
    // only after the page answered.
    for (const char* text : {"t", "th", "the"}) window.sends[0].partial(text);
    // The pace is 50 ms: nothing goes out at 49, and one more millisecond sends the newest text.
    scheduler.advance(std::chrono::milliseconds(49));
    EXPECT_TRUE(window.of("ai.partial").empty());
    scheduler.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(window.of("ai.partial").size(), 1u);
    EXPECT_EQ(window.of("ai.partial")[0].payload, json({{"runId", 1}, {"text", "the"}}));
    // The first ai.partial is still unanswered, so this text waits however much time goes by. The
    // answer frees the way, and 50 ms later the second one goes out. A slow page thus never has
    // more than one partial to work through.
    window.sends[0].partial("the ");
    scheduler.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(window.of("ai.partial").size(), 1u);
    window.of("ai.partial")[0].answer();
    scheduler.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(window.of("ai.partial").size(), 2u);

    // A failure keeps the prompt: the retry sends the same messages.
    window.sends[0].done(AIProvider::Failure{"Remote is busy.", true, false});
    ASSERT_EQ(window.of("ai.error").size(), 1u);
    EXPECT_EQ(window.of("ai.error")[0].payload, json({{"runId", 1}, {"message", "Remote is busy."}, {"retry", true}, {"settings", false}}));
    EXPECT_EQ(window.said.back(), "Remote is busy.");
    // Uses the messages kept from the page's reply, so the page isn't asked to begin again.
    window.runs->send(1);
    ASSERT_EQ(window.sends.size(), 2u);
    EXPECT_EQ(window.sends[1].messages, window.sends[0].messages);

    // The result with its usage ends the run: a retry then does nothing.
    window.sends[1].done(AIProvider::Reply{"the", TovraCore::AiUsage{10, 2, 0.5}});
    ASSERT_EQ(window.of("ai.result").size(), 1u);
    EXPECT_EQ(window.of("ai.result")[0].payload,
              json({{"runId", 1}, {"text", "the"}, {"usage", {{"input", 10}, {"output", 2}, {"cost", 0.5}}}}));
    EXPECT_EQ(window.said.back(), "Suggestion ready");
    // Run 1 was forgotten with its result, so its number starts nothing and the count stays at
    // two.
    window.runs->send(1);
    EXPECT_EQ(window.sends.size(), 2u);

    // A cancelled run stops its request and reports nothing after.
    window.choose("Proofread", json::object());
    // An empty list of messages still sends; only a reply that has no list at all beeps.
    window.of("ai.begin")[1].answer({{"messages", json::array()}});
    ASSERT_EQ(window.sends.size(), 3u);
    window.runs->cancel(2);
    EXPECT_TRUE(*window.sends[2].cancelled);
    // Counted after the cancel, so any call from here on would come from the late callbacks.
    const auto before = window.calls.size();
    window.sends[2].partial("late");
    window.sends[2].done(AIProvider::Reply{"late", std::nullopt});
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(window.calls.size(), before);

    // A new page drops the callbacks of the older one.
    window.choose("Proofread", json::object());
    window.of("ai.begin")[2].answer({{"messages", json::array()}});
    // Here the run was never cancelled: the changed generation alone must silence its callbacks.
    window.generation = 2;
    window.sends[3].partial("old");
    window.sends[3].done(AIProvider::Reply{"old", std::nullopt});
    scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(window.calls.size(), before + 2);  // cmd.execute and ai.begin only
}

TEST_F(AIRunsTest, SendingWithoutAProviderOrToOneThatCantReadImagesReportsIt) {
    FakeWindow window(ids, scheduler);
    window.choose("Proofread", json::object());
    // Taken away after the run began, which shows that the provider is looked up again when
    // sending.
    window.current.reset();
    window.of("ai.begin")[0].answer({{"messages", json::array()}});
    ASSERT_EQ(window.of("ai.error").size(), 1u);
    EXPECT_EQ(window.of("ai.error")[0].payload,
              json({{"runId", 1}, {"message", "Choose a model for AI actions."}, {"retry", true}, {"settings", true}}));
    window.current = provider(false);
    // The failed try kept its messages, so once a provider is there the same run can be sent. This
    // is the first request to reach one.
    window.runs->send(1);
    EXPECT_EQ(window.sends.size(), 1u);

    window.choose("Describe", {{"image", {{"src", "a.png"}}}});
    // Swapped before the page answers. This kind can't take an image, and that is checked before
    // the source is loaded, so loads stays empty. Trying again wouldn't help, hence retry is false
    // and the settings are offered.
    window.current = provider(true, AIProvider::Kind::apple());
    window.of("ai.begin")[1].answer({{"messages", json::array()}});
    ASSERT_EQ(window.of("ai.error").size(), 2u);
    EXPECT_EQ(window.of("ai.error")[1].payload,
              json({{"runId", 2}, {"message", "Server can’t read images."}, {"retry", false}, {"settings", true}}));
    EXPECT_TRUE(window.loads.empty());
}

TEST_F(AIRunsTest, RunIdsAreUniqueAcrossWindowsAndCancelAllForgetsEverything) {
    // Both windows draw from one counter: 1 goes to the first, 2 to the second and 3 to the first
    // again, so a number names one run across windows.
    FakeWindow first(ids, scheduler);
    FakeWindow second(ids, scheduler);
    first.choose("Proofread", json::object());
    second.choose("Proofread", json::object());
    first.choose("Proofread", json::object());
    EXPECT_EQ(first.of("ai.begin")[0].payload["runId"], 1);
    EXPECT_EQ(second.of("ai.begin")[0].payload["runId"], 2);
    EXPECT_EQ(first.of("ai.begin")[1].payload["runId"], 3);

    // Brings the window into three states at once: run 1 is sending, run 3 still waits for the
    // page, and the next line leaves an action pending.
    first.of("ai.begin")[0].answer({{"messages", json::array()}});
    first.runs->runAction("Proofread");
    first.runs->cancelAll();
    // Forgetting a run isn't enough: the request already out is stopped too.
    EXPECT_TRUE(*first.sends[0].cancelled);
    EXPECT_FALSE(first.runs->live(1));
    EXPECT_FALSE(first.runs->pending());
}

// Files are written at three levels, the home folder, notes and notes/deep, each nearer to the
// note than the last. The window is given this temporary home, so the real one plays no part.
TEST_F(AIRunsTest, TheNearestStyleFileDecides) {
    DocumentHarness documents;
    const fs::path home = documents.files.path();
    fs::create_directories(home / "notes" / "deep");
    const fs::path note = home / "notes" / "deep" / "n.md";
    std::ofstream(note) << "text";
    // Removes the old file first, so each write makes a new one instead of changing the old one in
    // place. Binary mode keeps the bytes exactly as given.
    const auto write = [](const fs::path& file, const std::string& bytes) {
        fs::remove(file);
        std::ofstream(file, std::ios::binary) << bytes;
    };
    FakeWindow window(ids, scheduler, documents.open(note), home);
    // Asks again at every call, so each check sees the files as they are at that moment.
    const auto style = [&] { return window.runs->folderStyle(); };

    EXPECT_EQ(style(), std::nullopt);
    write(home / "AI.md", "Home style");
    EXPECT_EQ(style(), "Home style");

    // 40,000 bytes give the first 32,768; a character cut there is dropped whole.
    write(home / "notes" / "AI.md", std::string(40000, 'a'));
    EXPECT_EQ(style(), std::string(32768, 'a'));
    // The two-byte character takes bytes 32,768 and 32,769, so the limit falls between them.
    // Keeping the first half would leave broken UTF-8, so the result ends at 32,767.
    write(home / "notes" / "AI.md", std::string(32767, 'a') + "\xC3\xA9" + "tail");
    EXPECT_EQ(style(), std::string(32767, 'a'));
    // The length of 9 is needed, or the string would end at the zero byte. A file with such a byte
    // gives no style, and the home folder's file doesn't step in for it.
    write(home / "notes" / "AI.md", std::string("zero\0byte", 9));
    EXPECT_EQ(style(), std::nullopt);

    // The nearest file decides even when it can't be read, and in an excluded folder.
    write(home / "notes" / "deep" / "AI.md", "near");
    EXPECT_EQ(style(), "near");
    // Root reads every file: the unreadable one is looked at as an ordinary user.
    fs::permissions(home / "notes" / "deep" / "AI.md", fs::perms::none);
    // The other user must be able to pass through the temporary folder, or every file in it would
    // be out of reach and the check would say nothing about this one.
    ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
    EXPECT_EQ(test::asUnprivileged([&] {
                  // Opens a readable file first, so a folder that can't be entered shows up as 2
                  // and isn't taken for the result being tested.
                  if (!std::ifstream(home / "notes" / "AI.md")) return 2;  // the folder itself is out of reach
                  return style() == std::nullopt ? 0 : 1;
              }),
              0);
    // Makes the file readable again, so the next check depends on the exclusion and not on the
    // permissions.
    fs::permissions(home / "notes" / "deep" / "AI.md", fs::perms::owner_all);
    window.excluded = home / "notes" / "deep";
    EXPECT_EQ(style(), std::nullopt);
    window.excluded.reset();

    // A FIFO of that name neither blocks nor counts.
    fs::remove(home / "notes" / "deep" / "AI.md");
    // Opening a FIFO for reading normally waits for a writer. None comes here, so a plain open
    // would hang the test.
    ASSERT_EQ(mkfifo((home / "notes" / "deep" / "AI.md").c_str(), 0600), 0);
    EXPECT_EQ(style(), std::nullopt);
}

}  // namespace
}  // namespace tovra
