// The active provider, the exclusion rule, the label and the failure texts, as tables over a
// real settings store and real folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ai/AIProvider.hpp"
#include "document/MarkdownDocument.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/SettingsHarness.hpp"

namespace tovra {
namespace {

using nlohmann::json;
using TovraCore::AiErrorKind;

// Checks which provider AIProvider picks from stored settings, which files its exclusion rule lets
// through, and what the footer and failure texts say. Apart from the preset and kind checks, the
// tests write keys into a settings harness and then ask AIProvider, so the answers depend on what
// is stored at that moment. A CurrentCase row holds the settings, the optional model argument and
// the expected provider; where `some` is false the fields after it are not compared.
struct CurrentCase {
    const char* name;
    json stored;  // settings keys and values
    // Passed to current() as it stands. nullopt leaves the model to the settings, while an empty
    // string counts as a choice of no model and gives no provider. " given " keeps its spaces,
    // although a stored " \tqwen3 " is trimmed to "qwen3".
    std::optional<std::string> model;
    bool some;
    // A custom provider is named after the host in its base, or "The provider" when the base has
    // none. Codex and the on-device model have neither a base nor a model, so both stay empty.
    std::string providerName, base, chosen;
    // A stored effort is passed on untrimmed, as " high" shows, and a stored empty string means
    // none.
    std::optional<std::string> effort;
    // True for the loopback addresses and the on-device model. Codex has no base either, yet it is
    // not local.
    bool local;
};

// A preset's default model holds only on its own base: openai on the proxy address has no model
// and so no provider, while its own address with spaces around it still gets gpt-5.4-nano. The
// default effort goes with the default model in the same way: gpt-5.4-nano gets "none", gpt-4o
// gets no effort unless one is stored.
TEST(AIProvider, CurrentFollowsTheSettings) {
    const std::vector<CurrentCase> cases = {
        {"no AI settings", json::object(), std::nullopt, true, "Anthropic", "https://api.anthropic.com/v1", "claude-haiku-5-5",
         "disabled", false},
        {"unknown preset", {{"aiProvider", "nope"}}, std::nullopt, true, "Anthropic", "https://api.anthropic.com/v1",
         "claude-haiku-5-5", "disabled", false},
        {"lmstudio without a model", {{"aiProvider", "lmstudio"}}, std::nullopt, false, "", "", "", std::nullopt, false},
        {"lmstudio with a spaced model", {{"aiProvider", "lmstudio"}, {"aiModel", " \tqwen3 "}}, std::nullopt, true, "LM Studio",
         "http://localhost:1234/v1", "qwen3", std::nullopt, true},
        {"openai on another base", {{"aiProvider", "openai"}, {"aiBaseURL", "https://proxy.example/v1"}}, std::nullopt, false, "",
         "", "", std::nullopt, false},
        {"openai on its own base written out", {{"aiProvider", "openai"}, {"aiBaseURL", " https://api.openai.com/v1 "}},
         std::nullopt, true, "OpenAI", "https://api.openai.com/v1", "gpt-5.4-nano", "none", false},
        {"openai, another model", {{"aiProvider", "openai"}, {"aiModel", "gpt-4o"}}, std::nullopt, true, "OpenAI",
         "https://api.openai.com/v1", "gpt-4o", std::nullopt, false},
        {"openai, another model and an effort", {{"aiProvider", "openai"}, {"aiModel", "gpt-4o"}, {"aiEffort", " high"}},
         std::nullopt, true, "OpenAI", "https://api.openai.com/v1", "gpt-4o", " high", false},
        {"openai, empty effort stored", {{"aiProvider", "openai"}, {"aiEffort", ""}}, std::nullopt, true, "OpenAI",
         "https://api.openai.com/v1", "gpt-5.4-nano", std::nullopt, false},
        {"codex", {{"aiProvider", "codex"}}, std::nullopt, true, "Codex", "", "", "low", false},
        {"apple", {{"aiProvider", "apple"}}, std::nullopt, true, "On-Device Model", "", "", std::nullopt, true},
        {"custom on the IPv6 loopback", {{"aiProvider", "custom"}, {"aiBaseURL", "http://[::1]:8080/v1"}, {"aiModel", "m"}},
         std::nullopt, true, "::1", "http://[::1]:8080/v1", "m", std::nullopt, true},
        {"custom without a host", {{"aiProvider", "custom"}, {"aiBaseURL", "no-host"}, {"aiModel", "m"}}, std::nullopt, true,
         "The provider", "no-host", "m", std::nullopt, false},
        {"custom on a remote name", {{"aiProvider", "custom"}, {"aiBaseURL", "https://AI.Example.com/v1"}, {"aiModel", "m"}},
         std::nullopt, true, "AI.Example.com", "https://AI.Example.com/v1", "m", std::nullopt, false},
        {"model argument replaces the stored one", {{"aiModel", "stored"}}, " given ", true, "Anthropic",
         "https://api.anthropic.com/v1", " given ", std::nullopt, false},
        {"empty model argument", json::object(), "", false, "", "", "", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each row, so keys set by one row cannot leak into the next.
        test::SettingsHarness harness;
        for (const auto& [key, value] : c.stored.items()) harness.defaults.set(key, value);
        const auto provider = AIProvider::current(harness.defaults, c.model);
        // A mismatch here ends the whole test, so the rows after it are not run.
        ASSERT_EQ(provider.has_value(), c.some);
        // Rows that expect no provider are done; the checks below would dereference an empty
        // optional.
        if (!provider) continue;
        EXPECT_EQ(provider->name, c.providerName);
        EXPECT_EQ(provider->base, c.base);
        EXPECT_EQ(provider->model, c.chosen);
        // Compares optionals, so an empty effort string would not pass for a missing one.
        EXPECT_EQ(provider->effort, c.effort);
        EXPECT_EQ(provider->local, c.local);
    }
}

TEST(AIProvider, PresetsByIdAndKindEquality) {
    // Adding or removing a preset fails here until the count is changed with it.
    EXPECT_EQ(AIProvider::Preset::all().size(), 13u);
    EXPECT_EQ(AIProvider::Preset::named("ollama").base, "http://127.0.0.1:11434/v1");
    EXPECT_EQ(AIProvider::Preset::named("Ollama").id, "anthropic");  // ids are exact
    using Kind = AIProvider::Kind;
    EXPECT_EQ(Kind::http(TovraCore::AiProtocol::openAi), Kind::http(TovraCore::AiProtocol::openAi));
    // Two kinds of the same sort still differ when their protocol differs; the next check says the
    // same of the tools.
    EXPECT_FALSE(Kind::http(TovraCore::AiProtocol::openAi) == Kind::http(TovraCore::AiProtocol::anthropic));
    EXPECT_FALSE(Kind::assistant(TovraCore::AiTool::codex) == Kind::assistant(TovraCore::AiTool::claude));
    EXPECT_EQ(Kind::apple(), Kind::apple());
    // The brackets and the port are dropped, which is why a custom provider on this loopback is
    // named "::1".
    EXPECT_EQ(AIProvider::host("http://[::1]:1/v1"), "::1");
    EXPECT_EQ(AIProvider::host("localhost:1234"), std::nullopt);  // "localhost" is read as a scheme
}

// Uses real folders and a real link, since the rule has to see that two different paths lead to
// the same place. The setting that turns AI on is left alone: the overload that takes a path
// answers for the folders only.
TEST(AIProvider, ExcludedFoldersByComponentCaseLinkAndNormalForm) {
    test::SettingsHarness harness;
    const auto root = harness.files.path();
    std::filesystem::create_directories(root / "Secret");
    // Begins with the same letters as Secret, so comparing the paths as plain text would wrongly
    // exclude it.
    std::filesystem::create_directories(root / "Secret2");
    // Here the é is one code point, U+00E9; the NFD rows spell it as e followed by U+0301, which
    // gives different bytes for the same name.
    std::filesystem::create_directories(root / "Caf\u00e9");
    std::filesystem::create_symlink(root / "Secret", root / "link");
    // Only the folders are made, not the notes in them, so the rule must also answer for a file
    // that does not exist.
    const auto inSecret = root / "Secret" / "a.md";
    const auto inSibling = root / "Secret2" / "a.md";
    const auto inCafe = root / "Caf\u00e9" / "b.md";

    struct Case {
        const char* name;
        json folders;
        std::filesystem::path file;
        bool allowed;
    };
    // Each row pairs a stored folder list with one file. An empty entry must exclude nothing,
    // rather than match every path.
    const std::vector<Case> cases = {
        {"no folders", json::array(), inSecret, true},
        {"inside", json::array({(root / "Secret").string()}), inSecret, false},
        {"a sibling with the same start", json::array({(root / "Secret").string()}), inSibling, true},
        {"other letter case", json::array({(root / "SECRET").string()}), inSecret, false},
        {"folder through a link", json::array({(root / "link").string()}), inSecret, false},
        {"file through a link", json::array({(root / "Secret").string()}), root / "link" / "a.md", false},
        {"folder in NFD", json::array({(root / "Cafe\u0301").string()}), inCafe, false},
        {"folder in NFD, upper case", json::array({(root / "CAFE\u0301").string()}), inCafe, false},
        {"an empty entry", json::array({""}), inSecret, true},
        {"a trailing slash", json::array({(root / "Secret").string() + "/"}), inSecret, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the list of the row before, so one store can serve all rows.
        harness.defaults.set("aiExcludedFolders", c.folders);
        EXPECT_EQ(AIProvider::allowed(harness.defaults, c.file), c.allowed);
    }
}

TEST(AIProvider, DocumentsNeedAIOnAndAFileOutsideTheExcludedFolders) {
    test::SettingsHarness settings;
    test::DocumentHarness documents;
    std::filesystem::create_directories(documents.files.path() / "private");
    const auto inside = documents.files.path() / "private" / "a.md";
    const auto outside = documents.files.path() / "b.md";
    // Each stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the documents are opened.
    for (const auto& file : {inside, outside}) std::ofstream(file) << "# Note\n";
    settings.defaults.set("aiExcludedFolders", json::array({(documents.files.path() / "private").string()}));
    const auto untitled = documents.untitled();
    const auto excluded = documents.open(inside);
    const auto ordinary = documents.open(outside);
    documents.drain();

    EXPECT_FALSE(AIProvider::allowed(settings.defaults, untitled.get()));  // AI is off by default
    settings.defaults.set("aiEnabled", true);
    EXPECT_TRUE(AIProvider::allowed(settings.defaults, untitled.get()));  // never saved
    EXPECT_FALSE(AIProvider::allowed(settings.defaults, excluded.get()));
    EXPECT_TRUE(AIProvider::allowed(settings.defaults, ordinary.get()));
    // The cast selects the overload that takes a document. No document means not allowed, even
    // with AI on.
    EXPECT_FALSE(AIProvider::allowed(settings.defaults, static_cast<const MarkdownDocument*>(nullptr)));
}

TEST(AIProvider, FooterAndFailures) {
    test::SettingsHarness harness;
    harness.defaults.set("aiProvider", "lmstudio");
    harness.defaults.set("aiModel", "qwen3");
    // Dereferenced unchecked, so the settings above must name a usable provider; lmstudio is one
    // only with a stored model.
    const auto local = *AIProvider::current(harness.defaults);
    EXPECT_EQ(local.footer(), "LM Studio on this computer \u00b7 qwen3");
    harness.defaults.set("aiProvider", "codex");
    // Without this, qwen3 would stay stored for the providers below, and the Anthropic footer
    // could not show its default model.
    harness.defaults.remove("aiModel");
    const auto codex = *AIProvider::current(harness.defaults);
    // With no model to show, the footer is the name alone, without the dot.
    EXPECT_EQ(codex.footer(), "Codex");
    harness.defaults.set("aiProvider", "anthropic");
    const auto remote = *AIProvider::current(harness.defaults);
    EXPECT_EQ(remote.footer(), "Anthropic \u00b7 claude-haiku-5-5");

    using F = AIProvider::Failure;
    // The comparison covers the message and both flags. Only a rejected key sets the second flag,
    // and the text for an empty answer is the one that does not name the provider.
    const std::vector<std::tuple<AiErrorKind, F>> cases = {
        {AiErrorKind::key, {"Anthropic rejected the API key.", false, true}},
        {AiErrorKind::credit, {"Your Anthropic account is out of credit.", false, false}},
        {AiErrorKind::busy, {"Anthropic is busy. Try again in a moment.", true, false}},
        {AiErrorKind::empty, {"The model returned no text.", true, false}},
        {AiErrorKind::signIn, {"Anthropic isn’t signed in. Run “claude” in a terminal to sign in.", true, false}},
        {AiErrorKind::limit, {"Anthropic has reached your plan’s usage limit.", false, false}},
        {AiErrorKind::other, {"Anthropic couldn’t complete the request.", true, false}},
    };
    for (const auto& [kind, expected] : cases) EXPECT_EQ(remote.failure(kind), expected) << expected.message;
    // The command in the sign-in text follows the provider: “claude” above, “codex login” here.
    EXPECT_EQ(codex.failure(AiErrorKind::signIn).message, "Codex isn’t signed in. Run “codex login” in a terminal to sign in.");
}

}  // namespace
}  // namespace tovra
