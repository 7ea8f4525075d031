// WelcomeModelTest.cpp - the welcome flow without a display: its steps as the choice changes,
// the checks on a manual clock against a local server, and what finishing stores.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "ai/AIClient.hpp"
#include "settings/Keys.hpp"
#include "testing/HttpServer.hpp"
#include "testing/MainLoop.hpp"
#include "testing/MemoryKeyStore.hpp"
#include "testing/SettingsHarness.hpp"
#include "welcome/WelcomeBar.hpp"
#include "welcome/WelcomeModel.hpp"

using namespace tovra;
using namespace std::chrono_literals;
using nlohmann::json;
using Step = WelcomeModel::Step;

namespace {

// A found server brings its address and its models, so its set-up page can be filled without a
// check. The assistant below has neither and skips that page.
const AIFound kOllama{"ollama", "http://127.0.0.1:11434/v1", {"llama3", "qwen"}};
const AIFound kClaude{"claude", "", {}};

/// A model list as the services answer it.
test::HttpServer::Response listing(std::vector<std::string> ids) {
    json data = json::array();
    // The inner braces make an object of each name: "a" and "b" give
    // {"data":[{"id":"a"},{"id":"b"}]}.
    for (const auto& id : ids) data.push_back({{"id", id}});
    test::HttpServer::Response response;
    response.body = json{{"data", data}}.dump();
    return response;
}

// Runs the real model and the real client, with the surroundings replaced: keys in memory, time on
// the harness's clock, and the search, the crash reporter and the window's closing merely
// recorded. Each Flow has settings and keys of its own, which several models in one test can
// share.
struct Flow : test::SettingsHarness {
    test::MemoryKeyStore keys{queue};
    AIClient client{keys, queue, scheduler, clock};
    std::optional<std::string> crashAddress;
    int crashStarts = 0;
    // A search is kept here unanswered. The test calls the stored function when it wants the
    // answer to come, even after the user has moved on.
    std::vector<WelcomeModel::Search> searches;
    int closes = 0;

    // The two flags say which questions the flow asks: crash alone gives the welcome and crash
    // steps, both give the AI and provider steps in between.
    std::shared_ptr<WelcomeModel> make(bool crash, bool ai) {
        auto model = WelcomeModel::make(
            {
                .defaults = defaults,
                .scheduler = scheduler,
                .keys = keys,
                .listModels =
                    [this](const AIProvider::Preset& preset, std::string base, std::string key, double seconds,
                           std::function<void(AIClient::ModelsResult)> done) {
                        client.models(preset, std::move(base), std::move(key), seconds, std::move(done));
                    },
                .find = [this](WelcomeModel::Search done) { searches.push_back(std::move(done)); },
                .crashAddress = [this] { return crashAddress; },
                .startCrashReports = [this] { ++crashStarts; },
            },
            crash, ai);
        model->setClose([this] { ++closes; });
        return model;
    }

    /// Turns the private main context until `condition` holds; the limit only bounds a broken test.
    bool waitFor(const std::function<bool()>& condition) {
        return test::pumpUntil(mainContext(), condition);
    }

    /// Waits for the server without turning the main context, so no answer reaches the flow.
    static bool served(const test::HttpServer& server, std::size_t count) {
        // Real time, not the harness's clock: the request travels over a socket while that clock
        // stands still.
        const auto end = std::chrono::steady_clock::now() + test::kEventLimit;
        while (server.requestCount() < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(1ms);
        return server.requestCount() >= count;
    }

    /// The key the store holds for the host of `base`.
    std::optional<std::string> storedKey(const std::string& base) {
        // The outer optional tells whether the store answered, the inner one whether it holds a
        // key. Both kinds of empty come out as nullopt, so a caller sees no difference between
        // them.
        std::optional<std::optional<std::string>> answer;
        keys.key(base, [&](std::optional<std::string> key) { answer = key; });
        // The answer is written into a local variable, so it has to arrive before this method
        // returns.
        drain();
        return answer.value_or(std::nullopt);
    }

    /// Goes to the set-up page of `choice`, with the search answered with `found`.
    void toSetup(WelcomeModel& model, const std::string& choice, std::vector<AIFound> found = {}) {
        // The search is answered before the choice is made, because an answer can itself pick an
        // entry. Index 2 is the provider page, after welcome and ai, and next() goes from there to
        // the set-up page.
        model.searched(std::move(found), std::nullopt);
        model.setAt(2);
        model.setChoice(choice);
        model.next();
        ASSERT_EQ(model.current(), Step::setup);
    }
};

}  // namespace

TEST(WelcomeModel, StepsFollowTheChoiceAndTheCurrentPageStays) {
    Flow flow;
    const auto both = flow.make(true, true);
    // No entry is offered here, so the choice is left to the loop below.
    both->searched({kClaude, kOllama}, std::nullopt);
    both->setAt(2);
    const std::vector<Step> withSetup{Step::welcome, Step::ai, Step::provider, Step::setup, Step::crash};
    const std::vector<Step> without{Step::welcome, Step::ai, Step::provider, Step::crash};
    struct Case {
        const char* choice;
        std::vector<Step> steps;
    };
    // Set-up comes with a service from the list, a found server or the custom entry. An assistant,
    // an id outside that list such as "groq", and no choice at all go without it.
    for (const Case& c : {Case{"anthropic", withSetup}, Case{"ollama", withSetup}, Case{"custom", withSetup},
                          Case{"claude", without}, Case{"groq", without}, Case{"none", without}}) {
        SCOPED_TRACE(c.choice);
        both->setChoice(c.choice);
        EXPECT_EQ(both->steps(), c.steps);
        // The set-up step enters at index 3, behind the provider page at index 2, so the position
        // stays right without being adjusted.
        EXPECT_EQ(both->current(), Step::provider) << "setup comes and goes after the current page";
    }
    EXPECT_EQ(flow.make(true, false)->steps(), (std::vector<Step>{Step::welcome, Step::crash}));
    const auto ai = flow.make(false, true);
    // The second argument is the entry offered to the user. It becomes the choice, as nothing was
    // chosen before.
    ai->searched({kClaude}, kClaude);
    EXPECT_EQ(*ai->choice(), "claude") << "the offered entry is chosen";
    EXPECT_EQ(ai->steps(), (std::vector<Step>{Step::welcome, Step::ai, Step::provider}));

    std::vector<std::string> ids;
    for (const auto& preset : WelcomeModel::services()) ids.push_back(preset.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"anthropic", "openai", "gemini", "openrouter", "mistral", "custom"}));
}

TEST(WelcomeModel, LaterSkipsTheProviderAndALateSearchChangesOnlyTheList) {
    Flow flow;
    // From the provider page, with the crash question pending: on to the crash page.
    const auto model = flow.make(true, true);
    model->search();
    ASSERT_EQ(flow.searches.size(), 1u);
    model->setAt(2);
    model->later();
    EXPECT_EQ(model->current(), Step::crash);
    // The answer comes after later(): the list takes it in, but the offered server must not undo
    // the user's decision to put this off.
    flow.searches[0]({kClaude, kOllama}, kOllama);
    EXPECT_EQ(model->found()->value(), (std::vector<AIFound>{kClaude, kOllama}));
    EXPECT_EQ(*model->choice(), "none") << "put off: the late answer picks nothing";

    // From the set-up page without the crash question: the flow ends with nothing stored.
    const auto setup = flow.make(false, true);
    flow.toSetup(*setup, "anthropic");
    setup->setKey("sk-typed");
    setup->later();
    flow.drain();
    EXPECT_EQ(flow.closes, 1);
    // Neither the provider nor the typed key may leave a trace: later() ends the flow without
    // storing the set-up.
    EXPECT_EQ(flow.defaults.persistentDomain(), json::object());
    EXPECT_EQ(flow.storedKey("https://api.anthropic.com/v1"), std::nullopt);

    // From the set-up page with the crash question pending: the crash page.
    const auto both = flow.make(true, true);
    flow.toSetup(*both, "ollama", {kOllama});
    both->later();
    EXPECT_EQ(both->current(), Step::crash);
    // Putting it off takes the set-up step out of the list as well, so Back from the crash page
    // would not lead into it.
    EXPECT_EQ(both->steps(), (std::vector<Step>{Step::welcome, Step::ai, Step::provider, Step::crash}));
}

TEST(WelcomeModel, EditsWaitForTheLastOneAndOnlyTheNewestAnswerCounts) {
    Flow flow;
    // Numbers the answers, so a model's name tells which request it came from: "model-1" the
    // first, "model-2" the second.
    std::atomic<int> served = 0;
    test::HttpServer server([&](const test::HttpServer::Request&) {
        return listing({"model-" + std::to_string(++served)});
    });
    const auto model = flow.make(false, true);
    flow.toSetup(*model, "custom");
    model->setBase(server.url("/v1"));
    // Five edits 100 ms apart: each starts the wait anew, so at 500 ms nothing has been sent. The
    // 600 ms that follow bring it to 700 ms after the last edit, enough for one request with the
    // final key.
    for (const char* key : {"k", "ke", "key", "key1", "key12"}) {
        model->setKey(key);
        flow.advance(100ms);
    }
    EXPECT_EQ(server.requestCount(), 0u);
    flow.advance(600ms);
    // Waits without turning the main context: the first answer is under way but has not reached
    // the model when the next edit comes.
    ASSERT_TRUE(Flow::served(server, 1));
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer key12");

    // A second listing starts before the first answer reached the flow: that answer is dropped.
    model->setKey("key123");
    flow.advance(700ms);
    ASSERT_TRUE(flow.waitFor([&] { return !*model->checking(); }));
    EXPECT_EQ(server.requestCount(), 2u);
    // Two answers were sent, and the list shows the second alone. Its first entry also becomes the
    // chosen model.
    EXPECT_EQ(*model->models(), (std::vector<std::string>{"model-2"}));
    EXPECT_EQ(*model->model(), "model-2");

    // A key belongs to one host: a new host drops it, a new path keeps it.
    model->setBase(server.url("/api/v1"));
    EXPECT_EQ(*model->key(), "key123");
    // The same server and port under another host name. The comparison goes by the name, so the
    // key is dropped although the request would end up in the same place.
    model->setBase("http://localhost:" + std::to_string(server.port()) + "/api/v1");
    EXPECT_EQ(*model->key(), "");

    // The other service without an address sends nothing.
    model->setBase("");
    model->check(true);
    EXPECT_EQ(*model->problem(), "Enter the service’s address.");
    EXPECT_FALSE(*model->checking());
    // Goes past the wait after an edit, to show that clearing the address left no delayed request
    // behind. The count stays at the two from before.
    flow.advance(1s);
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST(WelcomeModel, ContinueChecksFirstAndMovesOnOnceWhenModelsArrive) {
    Flow flow;
    test::HttpServer server([](const test::HttpServer::Request&) { return listing({"a", "b"}); });
    const auto model = flow.make(true, true);
    flow.toSetup(*model, "custom");
    model->setBase(server.url("/v1"));
    // With no listing yet the button stays enabled, since pressing it is what starts the check.
    EXPECT_TRUE(WelcomeBar::of(*model).mainEnabled) << "before any listing";
    model->next();
    EXPECT_TRUE(*model->checking());
    model->next();  // only confirms the move
    EXPECT_EQ(model->current(), Step::setup);
    ASSERT_TRUE(flow.waitFor([&] { return !*model->checking(); }));
    EXPECT_EQ(model->current(), Step::crash) << "moved on once";
    // Two presses, one request: the second press joined the running check and did not cause a
    // second step either.
    EXPECT_EQ(server.requestCount(), 1u);

    // "Back" stops a running check; its answer is dropped.
    model->back();
    ASSERT_EQ(model->current(), Step::setup);
    model->setBase(server.url("/v2"));
    model->next();
    ASSERT_TRUE(*model->checking());
    model->back();
    EXPECT_FALSE(*model->checking());
    EXPECT_EQ(model->current(), Step::provider);
    // The request had gone out before Back was pressed, so an answer does come. The model has to
    // drop it, neither filling the list nor moving on.
    ASSERT_TRUE(Flow::served(server, 2));
    flow.advance(1s);
    EXPECT_EQ(model->models()->has_value(), false);
    EXPECT_EQ(model->current(), Step::provider);

    // An empty listing leaves nothing to continue with.
    test::HttpServer empty([](const test::HttpServer::Request&) { return listing({}); });
    const auto none = flow.make(false, true);
    flow.toSetup(*none, "custom");
    none->setBase(empty.url("/v1"));
    flow.advance(700ms);
    ASSERT_TRUE(flow.waitFor([&] { return none->models()->has_value(); }));
    EXPECT_FALSE(WelcomeBar::of(*none).mainEnabled);
    none->next();
    EXPECT_EQ(none->current(), Step::setup);
}

// An empty setting stands for the preset's own value. Storing it that way lets a user who changed
// nothing follow the preset when it changes.
TEST(WelcomeModel, UseStoresOnlyWhatDiffersFromThePreset) {
    Flow flow;
    const auto& anthropic = AIProvider::Preset::named("anthropic");
    struct Case {
        const char* name;
        std::string base, model;
        json stored;
    };
    // Typing the preset's own address counts as no change. With a different address the model's
    // name is written out even when it equals the preset's, as the last case shows.
    const Case cases[] = {
        {"the preset's own", "", anthropic.model, {{"aiBaseURL", ""}, {"aiModel", ""}}},
        {"its own address typed", anthropic.base, anthropic.model, {{"aiBaseURL", ""}, {"aiModel", ""}}},
        {"another model", "", "claude-other", {{"aiBaseURL", ""}, {"aiModel", "claude-other"}}},
        {"a typed address", "https://proxy.example/v1", anthropic.model,
         {{"aiBaseURL", "https://proxy.example/v1"}, {"aiModel", anthropic.model}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = flow.make(false, true);
        model->setBase(c.base);
        model->setModel(c.model);
        model->use(anthropic);
        json want = c.stored;
        want["aiProvider"] = "anthropic";
        want["aiEnabled"] = true;
        EXPECT_EQ(flow.defaults.persistentDomain(), want);
        // The cases share one set of settings, and the comparison covers the whole domain, so what
        // one case stored must go before the next.
        for (const char* key : {"aiProvider", "aiEnabled", "aiBaseURL", "aiModel"}) flow.defaults.remove(key);
    }
}

TEST(WelcomeModel, FinishingStoresTheKeyFirstAndTheConsentOnlyWhenAsked) {
    Flow flow;
    flow.crashAddress = "https://reports.example/1";

    // A refused key: back to the set-up page, nothing stored, the window stays.
    flow.keys.refuse = true;
    const auto refused = flow.make(true, true);
    flow.toSetup(*refused, "anthropic");
    refused->setKey("sk-1");
    refused->setSendReports(true);
    // Index 4 is the crash page, the last of the five steps with a set-up page, so next() finishes
    // the flow.
    refused->setAt(4);
    refused->next();
    EXPECT_TRUE(refused->finishing());
    flow.drain();
    EXPECT_EQ(refused->current(), Step::setup);
    EXPECT_EQ(*refused->problem(), "The key couldn’t be saved in the keyring.");
    EXPECT_EQ(flow.closes, 0);
    EXPECT_EQ(flow.crashStarts, 0);
    // The consent is missing as well, although it was given: the key is stored first, and its
    // failure stops the settings that would follow.
    EXPECT_EQ(flow.defaults.persistentDomain(), json::object());

    // Stored: the key, the consent, the provider; the reporter starts once.
    flow.keys.refuse = false;
    // The same model goes on with the key and the consent it already has; nothing is typed again.
    refused->setAt(4);
    refused->next();
    flow.drain();
    EXPECT_EQ(flow.closes, 1);
    EXPECT_EQ(flow.crashStarts, 1);
    EXPECT_EQ(flow.storedKey("https://api.anthropic.com/v1"), "sk-1");
    EXPECT_EQ(flow.defaults.persistentDomain(),
              (json{{"sendCrashReports", true}, {"aiProvider", "anthropic"}, {"aiBaseURL", ""}, {"aiModel", ""},
                    {"aiEnabled", true}}));

    // Consent not given: written false, no reporter; a found assistant goes through its own use.
    Flow other;
    other.crashAddress = "https://reports.example/1";
    const auto declined = other.make(true, true);
    declined->searched({kClaude}, kClaude);
    // The assistant has no set-up page, so the crash page is at index 3 here, not 4.
    declined->setAt(3);
    declined->next();
    other.drain();
    EXPECT_EQ(other.crashStarts, 0);
    EXPECT_EQ(other.defaults.persistentDomain(),
              (json{{"sendCrashReports", false}, {"aiProvider", "claude"}, {"aiBaseURL", ""}, {"aiModel", ""},
                    {"aiEnabled", true}}));

    // No crash question: the consent is not touched.
    Flow plain;
    const auto aiOnly = plain.make(false, true);
    aiOnly->searched({kOllama}, kOllama);
    aiOnly->setAt(2);
    aiOnly->next();
    EXPECT_EQ(aiOnly->current(), Step::setup);
    EXPECT_EQ(*aiOnly->base(), kOllama.base) << "the server's address and models, no check";
    EXPECT_EQ(*aiOnly->model(), "llama3");
    aiOnly->next();
    // There is no key to wait for, so the flow closes within next(), without a drain().
    EXPECT_EQ(plain.closes, 1);
    // The page showed the server's address, yet an empty one is stored because it matches the
    // preset's. The model's name, "llama3", is written out.
    EXPECT_EQ(plain.defaults.persistentDomain(),
              (json{{"aiProvider", "ollama"}, {"aiBaseURL", ""}, {"aiModel", "llama3"}, {"aiEnabled", true}}));
}

TEST(WelcomeModel, ButtonBarFollowsTheSteps) {
    Flow flow;
    struct Case {
        const char* name;
        bool crash, ai;
        int at;
        std::optional<std::vector<AIFound>> found;
        const char* choice;
        // In order: Back shown, Set Up Later shown, the main button's label, whether it is
        // enabled, the number of dots and the current dot's index.
        WelcomeBar bar;
    };
    const std::vector<AIFound> some{kClaude};
    // Two steps get no dots. While the search is unanswered the main button waits, even with an
    // assistant chosen. A service adds the set-up step, which turns "Get Started" into "Continue"
    // and three dots into four.
    const Case cases[] = {
        {"crash only, first", true, false, 0, std::nullopt, "none", {false, false, "Continue", true, 0, 0}},
        {"crash only, last", true, false, 1, std::nullopt, "none", {true, false, "Get Started", true, 0, 1}},
        {"ai, searching", false, true, 2, std::nullopt, "claude", {true, true, "Get Started", false, 3, 2}},
        {"ai, nothing chosen", false, true, 2, some, "none", {true, true, "Get Started", false, 3, 2}},
        {"ai, chosen", false, true, 2, some, "claude", {true, true, "Get Started", true, 3, 2}},
        {"ai, a service", false, true, 2, some, "openai", {true, true, "Continue", true, 4, 2}},
        {"both, the ai page", true, true, 1, some, "openai", {true, false, "Continue", true, 5, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = flow.make(c.crash, c.ai);
        // Left out for the cases without a result: a search not yet answered differs from one that
        // found nothing.
        if (c.found) model->searched(*c.found, std::nullopt);
        model->setChoice(c.choice);
        model->setAt(c.at);
        EXPECT_EQ(WelcomeBar::of(*model), c.bar);
    }
}
