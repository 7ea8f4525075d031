// AIRunsEndToEndTest.cpp - an AI action over a selection in the real program: Proofread streamed
// slowly by a custom provider on the loopback, taken from the keyboard and saved.
#include "app/tests/AIEndToEnd.hpp"

namespace tovra::test {
namespace {

using AIRunsEndToEnd = AIEndToEndTest;

TEST_F(AIRunsEndToEnd, ProofreadStreamsFromACustomProviderAndIsTakenAndSaved) {
    startProvider({"The ", "quick ", "brown ", "fox."}, std::chrono::milliseconds(300));
    const auto note = home.write("Notes/Note.md", "Teh quik brwn fox.\n");
    Program app(home, {note.string()}, false);
    ASSERT_GT(app.pid(), 0);
    proofread(app, note);

    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find("Teh quik brwn fox."), std::string::npos) << requests[0].body;
    EXPECT_EQ(requests[0].header("Authorization"), "");
    EXPECT_EQ(requests[0].header("x-api-key"), "");
}

}  // namespace
}  // namespace tovra::test
