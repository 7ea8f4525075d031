// AIRunsEndToEndTest.cpp - an AI action over a selection in the real program: Proofread streamed
// slowly by a custom provider on the loopback, taken from the keyboard and saved.
#include "app/tests/AIEndToEnd.hpp"

namespace tovra::test {
namespace {

TEST(AIRunsEndToEnd, ProofreadStreamsFromACustomProviderAndIsTakenAndSaved) {
    const std::string xdotool = TOVRA_XDOTOOL;
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    HttpServer server([](const HttpServer::Request&) {
        HttpServer::Response response;
        response.headers = {{"Content-Type", "text/event-stream"}};
        response.sendLength = false;
        response.chunks = {sse("The "), sse("quick "), sse("brown "), sse("fox."), "data: [DONE]\n\n"};
        response.chunkPause = std::chrono::milliseconds(300);
        return response;
    });
    TempDir home;
    const auto note = home.write("Notes/Note.md", "Teh quik brwn fox.\n");
    home.write("config/tovra/settings.json", customProvider(server).dump());
    Program app(home, {note.string()}, false);
    ASSERT_GT(app.pid(), 0);
    proofread(app, note);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find("Teh quik brwn fox."), std::string::npos) << requests[0].body;
    EXPECT_EQ(requests[0].header("Authorization"), "");
    EXPECT_EQ(requests[0].header("x-api-key"), "");
}

}  // namespace
}  // namespace tovra::test
