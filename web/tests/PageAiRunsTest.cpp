// An AI run in a shown page: the selection's form request goes out before the command's reply,
// the proposal grows with the partial answers, the result is taken and undone as one step, a
// failure offers its retry, and discarding a running proposal cancels the run.
#include "PageFixture.hpp"

namespace tovra::test {
namespace {

class PageAiRunsTest : public PageTest {};

/// The attach payload's keys with AI actions on and the selection on [anchor, head].
json withAI(int anchor, int head) {
    return {{"settings", {{"ai", {{"actions", true}}}}}, {"selection", {{"anchor", anchor}, {"head", head}}}};
}

TEST_F(PageAiRunsTest, TheFormRequestComesBeforeTheReplyAndTheProposalIsTakenAsOneStep) {
    SharedDocument shared("Teh quik fox.\n\nNext.");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach(withAI(0, 13));

    window->execute("showAIActions");
    ASSERT_EQ(window->count("ai.form"), 1u);
    const json form = window->last("ai.form");
    EXPECT_EQ(form["from"], 0);
    EXPECT_EQ(form["to"], 13);
    EXPECT_EQ(form["was"], "Teh quik fox.");
    EXPECT_EQ(form["insert"], false);
    EXPECT_TRUE(form["rect"].is_object() && form["rect"].contains("height"));

    const json begun = window->ask("ai.begin", {{"runId", 7}, {"from", 0}, {"to", 13}, {"instruction", "Fix it."},
                                                {"change", "rewrite"}, {"context", "selection"}});
    ASSERT_EQ(begun["messages"].size(), 2u);
    EXPECT_EQ(begun["messages"][1]["content"], "Fix it.\n\nFragment:\nTeh quik fox.");

    const auto shown = [&] { return window->js("return document.querySelector('.cm-ai-text')?.textContent ?? null;"); };
    window->ask("ai.partial", {{"runId", 7}, {"text", "The"}});
    EXPECT_EQ(shown(), "The");
    window->ask("ai.partial", {{"runId", 7}, {"text", "The quick"}});
    EXPECT_EQ(shown(), "The quick");
    ASSERT_TRUE(pumpUntil([&] { return window->last("cmd.state")["commands"]["aiStop"]["enabled"] == true; }));
    window->ask("ai.partial", {{"runId", 8}, {"text", "another run"}});
    EXPECT_EQ(shown(), "The quick");

    window->ask("ai.result", {{"runId", 7}, {"text", "The quick fox."}, {"usage", {{"input", 3}, {"output", 4}}}});
    ASSERT_TRUE(pumpUntil([&] { return window->last("cmd.state")["commands"]["aiReplace"]["enabled"] == true; }));
    window->execute("aiReplace");
    ASSERT_TRUE(window->settled());
    EXPECT_EQ(shared.text(), "The quick fox.\n\nNext.");
    EXPECT_EQ(shown(), nullptr);
    window->execute("undo");
    ASSERT_TRUE(window->settled());
    EXPECT_EQ(shared.text(), "Teh quik fox.\n\nNext.");
}

TEST_F(PageAiRunsTest, AFailureOffersItsRetryAndDiscardingARunningProposalCancelsIt) {
    SharedDocument shared("Some text.");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach(withAI(0, 10));
    window->ask("ai.begin", {{"runId", 3}, {"from", 0}, {"to", 10}, {"instruction", "Shorter."}, {"change", "shorten"},
                             {"context", "selection"}, {"place", "below"}});
    window->ask("ai.error", {{"runId", 3}, {"message", "Remote is busy."}, {"retry", true}, {"settings", false}});
    EXPECT_EQ(window->js("return document.querySelector('.cm-ai-text').textContent;"), "Remote is busy.");
    EXPECT_EQ(window->js("return [...document.querySelectorAll('.cm-ai-buttons button')].map((b) => b.textContent);"),
              json({"Try Again", "Discard"}));
    window->js("document.querySelector('.cm-ai-buttons button').click();");
    ASSERT_TRUE(pumpUntil([&] { return window->count("ai.retry") == 1; }));
    EXPECT_EQ(window->last("ai.retry"), json({{"runId", 3}}));

    // Streaming again after the retry: discarding it cancels the run and leaves the text.
    window->ask("ai.partial", {{"runId", 3}, {"text", "Short"}});
    window->execute("aiDiscard");
    ASSERT_TRUE(pumpUntil([&] { return window->count("ai.cancel") == 1; }));
    EXPECT_EQ(window->last("ai.cancel"), json({{"runId", 3}}));
    EXPECT_EQ(window->js("return document.querySelector('.cm-ai-proposal');"), nullptr);
    EXPECT_EQ(shared.text(), "Some text.");
}

}  // namespace
}  // namespace tovra::test
