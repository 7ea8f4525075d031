// The AI settings pane's rules over the real provider layer: keys in the in-memory store, model
// listings from local servers, fake assistants on a temporary PATH, and the excluded folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "ai/AiServices.hpp"
#include "ai/tests/AITestSupport.hpp"
#include "aiactions/AISettingsModel.hpp"
#include "editor/DocumentSettings.hpp"
#include "settings/Keys.hpp"
#include "testing/HttpServer.hpp"
#include "testing/MainLoop.hpp"
#include "testing/MemoryKeyStore.hpp"
#include "testing/SettingsHarness.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace tovra {
namespace {

using nlohmann::json;
using test::HttpServer;
using Badge = AISettingsModel::Badge;
using namespace std::chrono_literals;

// An empty list still gives {"data":[]}, because data starts out as an array; a default json value
// would be written as null. The ids "alpha" and "beta" give
// {"data":[{"id":"alpha"},{"id":"beta"}]}, in the order passed, which matters to the tests that
// expect the first model to be taken.
HttpServer::Response modelList(const std::vector<std::string>& ids) {
    json data = json::array();
    for (const auto& id : ids) data.push_back({{"id", id}});
    HttpServer::Response r;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = json{{"data", data}}.dump();
    return r;
}

// Builds a real client and local provider layer over an in-memory key store, so a test drives the
// model alone and then pumps the main loop until the answers arrive. The settings, queue, clock
// and temporary files come from SettingsHarness, a base class, and so exist before the members
// here that use them.
class AISettingsModelTest : public ::testing::Test, public test::SettingsHarness {
protected:
    AISettingsModelTest() {
        // Makes the harness's context the thread's default, so GLib work that attaches to the
        // default context runs when the tests pump it. The destructor must pop it again on the
        // same thread.
        g_main_context_push_thread_default(mainContext());
        // A login shell that hands over this process's environment unchanged.
        script(assistants.shell, "[ \"$1\" = -ilc ] || exit 9\nexec /bin/sh -c \"$2\"");

        // The raw pointer is taken before the move, as keyStore is null afterwards. services owns
        // the store from then on.
        auto keyStore = std::make_unique<test::MemoryKeyStore>(queue);
        keys = keyStore.get();
        services.keys = std::move(keyStore);
        AIClient::Options options;
        // Nothing leaves this computer: the services' own hosts lead nowhere.
        for (const auto& preset : AIProvider::Preset::all())
            if (const auto host = AIProvider::host(preset.base); host && !AIProvider::loopback(*host))
                options.resolve.push_back(*host + ":443:127.0.0.1");
        // The order matters: the client needs the key store, the local layer needs the client, and
        // only then can the client be given the local layer. Both stay owned by services, and
        // setLocal gets a bare pointer.
        services.client = std::make_unique<AIClient>(*services.keys, queue, scheduler, clock, options);
        services.local = test::localOver(queue, *services.client, assistants.options());
        services.client->setLocal(services.local.get());
    }
    // The model goes first, then the drain runs what is still queued while the services and the
    // pushed context exist. Popping the context earlier would leave that work running without it
    // as the default.
    ~AISettingsModelTest() override {
        model.reset();
        drain();
        g_main_context_pop_thread_default(mainContext());
    }

    // The call is qualified because this member hides the free function of the same name. It
    // supplies the harness's context, so conditions are tested while that loop runs.
    bool pumpUntil(const std::function<bool()>& condition) {
        return test::pumpUntil(mainContext(), condition);
    }

    // Writes an executable shell script. The mode is set after the write, since a newly created
    // file has no execute permission and could not be started as a program.
    void script(const std::filesystem::path& file, const std::string& body) {
        test::writeFile(file, "#!/bin/sh\n" + body + "\n");
        ::chmod(file.c_str(), 0755);
    }

    /// The key the store holds for an address, read as the pane reads it.
    std::optional<std::string> stored(const std::string& base) {
        // Tells a finished read that found no key from one still under way, as out is empty in
        // both cases. The callback writes to these locals by reference, so the loop is pumped here
        // before returning.
        bool answered = false;
        std::optional<std::string> out;
        keys->key(base, [&](std::optional<std::string> key) {
            out = std::move(key);
            answered = true;
        });
        pumpUntil([&] { return answered; });
        return out;
    }

    // Each call replaces the model, so a reference from an earlier call must not be used
    // afterwards. Tests store their settings first, so that the pane starts from them.
    AISettingsModel& shown() {
        model = AISettingsModel::make(defaults, services);
        model->appear();
        return *model;
    }

    test::AssistantsHome assistants{files.path()};
    const std::filesystem::path& bin = assistants.bin;
    AiServices services;
    // Not owned: it points into services.keys and lets a test plant keys or make the store refuse
    // them. The keys:: in the tests still means the namespace, because a name before :: is never
    // looked up as a variable.
    test::MemoryKeyStore* keys = nullptr;
    std::shared_ptr<AISettingsModel> model;
};

TEST_F(AISettingsModelTest, EachServiceKeepsItsOwnKeyAndStaleReadsAreDropped) {
    keys->put("api.openai.com", "sk-open");
    keys->put("api.mistral.ai", "sk-mistral");
    defaults.set(keys::aiProvider, std::string("openai"));
    auto& pane = shown();
    ASSERT_TRUE(pumpUntil([&] { return pane.key() == "sk-open"; }));

    // A typed key is saved under the first service's address when the provider changes.
    pane.setKey("sk-open-2");
    // No saveKey comes before this, so the switch itself has to save the typed key. The field must
    // be empty at once, before the loop runs, so that the first service's key is never shown under
    // the second.
    pane.setProvider("mistral");
    EXPECT_EQ(pane.key(), "");
    ASSERT_TRUE(pumpUntil([&] { return pane.key() == "sk-mistral"; }));
    EXPECT_EQ(stored("https://api.openai.com/v1"), "sk-open-2");
    pane.setProvider("openai");
    ASSERT_TRUE(pumpUntil([&] { return pane.key() == "sk-open-2"; }));
    EXPECT_EQ(pane.health(), std::nullopt);
    EXPECT_TRUE(pane.canCheck());

    // A read that answers after a switch never reaches the field.
    std::vector<std::string> seen;
    // Records the field at every change, since a wrong key that appeared briefly and was replaced
    // would not show in the final value.
    const auto watch = pane.changed().connect([&] { seen.push_back(pane.key()); });
    // Both switches happen without running the loop between them, so the first one's key is
    // overtaken before its answer can be delivered here.
    pane.setProvider("mistral");
    pane.setProvider("openai");
    ASSERT_TRUE(pumpUntil([&] { return pane.key() == "sk-open-2"; }));
    // The right key may arrive before the overtaken read has answered. Draining gives that answer
    // its chance to do harm before the record is counted.
    drain();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "sk-mistral"), 0);

    // Spaces count as no key, and saving them deletes the stored one.
    pane.setKey("   ");
    EXPECT_EQ(pane.health(), (Badge{"Needs an API key", Badge::Tone::warning}));
    EXPECT_FALSE(pane.canCheck());
    pane.saveKey();
    drain();
    EXPECT_EQ(stored("https://api.openai.com/v1"), std::nullopt);
}

TEST_F(AISettingsModelTest, ARefusedKeyStaysOnlyInTheField) {
    defaults.set(keys::aiProvider, std::string("openai"));
    auto& pane = shown();
    drain();
    keys->refuse = true;
    pane.setKey("sk-secret-key");
    // Leaving the pane saves the typed key without a call to saveKey. The refusal comes back
    // through the loop, hence the wait for a status.
    pane.disappear();
    ASSERT_TRUE(pumpUntil([&] { return !pane.status().empty(); }));
    EXPECT_EQ(pane.status(), "The key couldn’t be saved in the keyring.");
    EXPECT_EQ(pane.key(), "sk-secret-key");
    // Flushed first, so the search below reads what the settings really put on disk. It looks for
    // the key's beginning, which would also catch a shortened copy.
    ASSERT_FALSE(defaults.flush());
    EXPECT_EQ(test::fileText(defaults.path()).find("sk-secret"), std::string::npos);

    // The next save tries again.
    keys->refuse = false;
    // The key is not typed again: the refused save left it in the field, and that is what gets
    // stored now.
    pane.saveKey();
    drain();
    EXPECT_EQ(stored("https://api.openai.com/v1"), "sk-secret-key");
}

TEST_F(AISettingsModelTest, ListingsOfALocalServerAndTheirStaleness) {
    // These are declared before the server, so they outlive it and its handler. The handler runs
    // while the test pumps its own loop, so hold is atomic and ids is guarded by the mutex.
    std::atomic<bool> hold{false};
    std::vector<std::string> ids{"alpha", "beta", "gamma"};
    std::mutex mutex;
    HttpServer server([&](const HttpServer::Request&) {
        while (hold) std::this_thread::sleep_for(5ms);
        std::lock_guard lock(mutex);
        return modelList(ids);
    });
    defaults.set(keys::aiProvider, std::string("custom"));
    defaults.set(keys::aiBaseURL, server.url("/v1"));
    defaults.set(keys::aiEnabled, true);
    auto& pane = shown();
    EXPECT_EQ(pane.providerClass(), AISettingsModel::ProviderClass::server);
    EXPECT_EQ(pane.keyFooter(), "");
    EXPECT_TRUE(pane.canCheck());  // no key needed on this computer

    // The silent listing on showing fills the models only.
    ASSERT_TRUE(pumpUntil([&] { return pane.models().size() == 3; }));
    EXPECT_EQ(pane.status(), "");
    EXPECT_EQ(pane.model(), "");
    EXPECT_EQ(pane.health(), (Badge{"Ready", Badge::Tone::ready}));

    // A shown check with an empty model takes the first one.
    pane.list(true);
    // Checked before the loop runs: a check counts as under way from the call itself, and a second
    // one is refused until it ends.
    EXPECT_TRUE(pane.checking());
    EXPECT_FALSE(pane.canCheck());
    ASSERT_TRUE(pumpUntil([&] { return !pane.checking(); }));
    EXPECT_EQ(pane.status(), "Connected. 3 models.");
    EXPECT_EQ(pane.model(), "alpha");
    EXPECT_EQ(defaults.get(keys::aiModel), "alpha");

    // No models: no badge.
    {
        std::lock_guard lock(mutex);
        ids.clear();
    }
    pane.list(true);
    ASSERT_TRUE(pumpUntil([&] { return !pane.checking(); }));
    EXPECT_EQ(pane.status(), "Connected. No models are loaded.");
    EXPECT_EQ(pane.health(), std::nullopt);

    // An answer after the address changed only clears `checking`.
    {
        std::lock_guard lock(mutex);
        ids = {"late"};
    }
    hold = true;
    pane.list(true);
    // The new address has the same port, so the held request can still be answered with "late".
    // That model must not appear, because it was asked for under the old address.
    pane.setBaseURL("http://localhost:" + std::to_string(server.port()) + "/v1");
    EXPECT_TRUE(pane.models().empty());
    EXPECT_EQ(pane.status(), "");
    hold = false;
    ASSERT_TRUE(pumpUntil([&] { return !pane.checking(); }));
    drain();
    EXPECT_TRUE(pane.models().empty());
    EXPECT_EQ(pane.status(), "");

    // After a provider change too.
    hold = true;
    pane.list(true);
    pane.setProvider("ollama");
    hold = false;
    ASSERT_TRUE(pumpUntil([&] { return !pane.checking(); }));
    EXPECT_EQ(pane.status(), "");
    EXPECT_EQ(pane.baseURL(), "");
    EXPECT_EQ(pane.model(), "");

    // A failure clears the models and shows its message.
    std::string gone;
    {
        // The server lives only inside this block. Its address is kept after it stops, which gives
        // a port where nothing is expected to answer.
        HttpServer stopped([](const HttpServer::Request&) { return modelList({"x"}); });
        gone = stopped.url("/v1");
    }
    pane.setProvider("custom");
    pane.setBaseURL(server.url("/v1"));
    // Submitting the address starts a listing without a call to list. The server still offers only
    // "late", so one model arrives.
    pane.submitAddress();
    ASSERT_TRUE(pumpUntil([&] { return pane.models().size() == 1; }));
    pane.setBaseURL(gone);
    pane.list(true);
    ASSERT_TRUE(pumpUntil([&] { return !pane.checking(); }));
    EXPECT_TRUE(pane.models().empty());
    EXPECT_FALSE(pane.status().empty());
    // rfind with position 0 matches only at the very start, so npos means that the status does not
    // begin with "Connected".
    EXPECT_EQ(pane.status().rfind("Connected", 0), std::string::npos) << pane.status();
}

TEST_F(AISettingsModelTest, AssistantsListSilentlyAndCheckWhenAsked) {
    // Prints the signed-out answer only for exactly "auth status". With other arguments the test
    // fails and the script ends with a non-zero status and no output.
    script(bin / "claude", R"([ "$*" = 'auth status' ] && echo '{"loggedIn": false}')");
    script(bin / "codex",
           "case \"$*\" in\n"
           "'login status') echo 'Logged in using ChatGPT' >&2 ;;\n"
           "'debug models') echo '{\"models\":[{\"slug\":\"gpt-5\",\"visibility\":\"list\"}]}' ;;\n"
           "*) exit 3 ;;\nesac");
    defaults.set(keys::aiProvider, std::string("codex"));
    defaults.set(keys::aiEnabled, true);
    auto& pane = shown();
    ASSERT_TRUE(pumpUntil([&] { return pane.models() == std::vector<std::string>{"gpt-5"}; }));
    EXPECT_EQ(pane.status(), "");
    EXPECT_EQ(pane.modelPlaceholder(), "Default");
    // Found: codex, signed in; claude is signed out.
    ASSERT_TRUE(pumpUntil([&] { return pane.found().size() == 1; }));
    EXPECT_EQ(pane.pickerGroups()[0].size(), 7u);
    // claude is found on the PATH but signed out, so it is absent here. Once it is the current
    // provider it is listed all the same, as the check after the switch shows.
    EXPECT_EQ(pane.pickerGroups()[1], (std::vector<std::string>{"codex", "lmstudio", "ollama"}));
    EXPECT_EQ(pane.pickerGroups()[2], (std::vector<std::string>{"custom"}));

    pane.list(true);
    ASSERT_TRUE(pumpUntil([&] { return !pane.checking(); }));
    EXPECT_EQ(pane.status(), "Ready.");

    // A provider change lists the new assistant's models silently and clears the status.
    pane.setProvider("claude");
    EXPECT_EQ(pane.status(), "");
    EXPECT_EQ(pane.pickerGroups()[1], (std::vector<std::string>{"claude", "codex", "lmstudio", "ollama"}));
    // The fake claude prints no models, so these three cannot come from its output.
    ASSERT_TRUE(pumpUntil([&] { return pane.models().size() == 3; }));
    EXPECT_EQ(pane.modelPlaceholder(), "haiku");
    pane.list(true);
    ASSERT_TRUE(pumpUntil([&] { return !pane.checking(); }));
    EXPECT_EQ(pane.status(), "Claude Code isn’t signed in. Run “claude” in a terminal to sign in.");

    struct Case {
        const char* id;
        bool local;
        const char* text;
        AISettingsModel::ProviderClass kind;
    };
    const std::vector<Case> cases = {
        {"claude", false, "Goes through Claude Code", AISettingsModel::ProviderClass::assistant},
        {"codex", false, "Goes to Codex", AISettingsModel::ProviderClass::assistant},
        {"ollama", true, "Stays on this computer", AISettingsModel::ProviderClass::server},
        {"apple", true, "Stays on this computer", AISettingsModel::ProviderClass::onDevice},
        {"openai", false, "Goes to OpenAI", AISettingsModel::ProviderClass::service},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        pane.setProvider(c.id);
        EXPECT_EQ(pane.destination().local, c.local);
        EXPECT_EQ(pane.destination().text, c.text);
        EXPECT_EQ(pane.providerClass(), c.kind);
    }
    // The on-device model is always checkable and lists in the picker only while current.
    pane.setProvider("apple");
    EXPECT_TRUE(pane.canCheck());
    EXPECT_EQ(pane.pickerGroups()[1], (std::vector<std::string>{"codex", "apple", "lmstudio", "ollama"}));
    pane.setProvider("custom");
    EXPECT_EQ(pane.pickerGroups()[1], (std::vector<std::string>{"codex", "lmstudio", "ollama"}));
    // The switch to custom leaves no address, so there is no host to name and both texts use
    // general words. With an address set, the footer names its host alone, without scheme or path.
    EXPECT_EQ(pane.destination().text, "Goes to The provider");
    EXPECT_EQ(pane.keyFooter(), "Tovra keeps the key in your keyring and sends it only to the address above.");
    pane.setBaseURL("https://ai.example.org/v1");
    EXPECT_EQ(pane.keyFooter(), "Tovra keeps the key in your keyring and sends it only to ai.example.org.");
    drain();
}

TEST_F(AISettingsModelTest, TheOfferTurnsAIOnWithTheFoundProvider) {
    HttpServer server([](const HttpServer::Request&) { return modelList({"llama", "qwen"}); });
    struct Case {
        const char* name;
        std::string current;
        AIFound found;
        std::string base, model;
    };
    // Each row gives the provider before, the offer, and the address and model expected after. An
    // offer with models brings its first one, here "llama"; the assistant's has neither address
    // nor models, so both must end up empty.
    const std::vector<Case> cases = {
        {"another provider", "anthropic", {"ollama", server.url("/v1"), {"llama", "qwen"}}, server.url("/v1"), "llama"},
        {"the current one", "ollama", {"ollama", server.url("/v1"), {"llama", "qwen"}}, server.url("/v1"), "llama"},
        {"an assistant", "openai", {"claude", "", {}}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set afresh for each row, with an address and model that no offer contains. If use left
        // either in place, the comparison would show "stale". The second row matters because the
        // provider's id does not change there.
        defaults.setMany({{keys::aiProvider, c.current}, {keys::aiEnabled, false},
                          {keys::aiBaseURL, "http://stale:1/v1"}, {keys::aiModel, "stale"}});
        auto& pane = shown();
        drain();
        pane.use(c.found);
        EXPECT_EQ(pane.provider(), c.found.id);
        EXPECT_EQ(pane.baseURL(), c.base);
        EXPECT_EQ(pane.model(), c.model);
        EXPECT_TRUE(pane.enabled());
        EXPECT_EQ(pane.offerName(), "");  // with AI on the row is gone
        drain();
    }
}

TEST_F(AISettingsModelTest, ExcludedFoldersAreStoredWholeSortedAndRepaired) {
    defaults.set(keys::aiEnabled, true);
    const auto root = files.path();
    auto& pane = shown();
    // The trailing slash and the repeat test that paths are unified: b and a/, then a and c, must
    // give just a, b, c, sorted and without the slash.
    pane.addFolders({root / "b", root / "a/"});
    pane.addFolders({root / "a", root / "c"});
    const std::vector<std::string> sorted{(root / "a").string(), (root / "b").string(), (root / "c").string()};
    EXPECT_EQ(pane.excluded(), sorted);
    EXPECT_EQ(defaults.get(keys::aiExcludedFolders), sorted);
    EXPECT_FALSE(AIProvider::allowed(defaults, root / "b" / "note.md"));
    EXPECT_FALSE(aiAllowed(defaults, true, root / "a" / "note.md"));

    pane.pick(sorted[0]);
    pane.removePicked();
    EXPECT_EQ(pane.picked(), std::nullopt);
    EXPECT_EQ(pane.excluded(), (std::vector<std::string>{sorted[1], sorted[2]}));
    EXPECT_EQ(defaults.get(keys::aiExcludedFolders), pane.excluded());
    EXPECT_TRUE(aiAllowed(defaults, true, root / "a" / "note.md"));

    // A name that is not UTF-8 is stored repaired, and still keeps its files from AI.
    const std::filesystem::path raw = root / std::string("caf\xE9");
    std::filesystem::create_directories(raw);
    pane.addFolders({raw});
    const auto stored = defaults.get(keys::aiExcludedFolders);
    EXPECT_NE(std::find(stored.begin(), stored.end(), (root / "caf\uFFFD").string()), stored.end());
    EXPECT_FALSE(AIProvider::allowed(defaults, raw / "note.md"));
    EXPECT_TRUE(AIProvider::allowed(defaults, root / "cafe" / "note.md"));
    ASSERT_FALSE(defaults.flush());
    // The parser throws on invalid UTF-8, so this would fail if the raw byte had reached the
    // settings file.
    EXPECT_NO_THROW((void)json::parse(test::fileText(defaults.path())));

    // A fresh pane reads the stored list.
    EXPECT_EQ(AISettingsModel::make(defaults, services)->excluded(), stored);
}

}  // namespace
}  // namespace tovra
