// AIClaudeEndToEndTest.cpp - an AI action over a selection in the real program: Proofread
// streamed slowly by a fake claude assistant in the fresh home's .local/bin, taken and saved.
#include <sys/stat.h>

#include "app/tests/AIEndToEnd.hpp"

namespace tovra::test {
namespace {

using AIRunsEndToEnd = AIEndToEndTest;

TEST_F(AIRunsEndToEnd, ProofreadStreamsFromAFakeClaudeInTheHomesLocalBin) {
    const auto note = home.write("Notes/Note.md", "Teh quik brwn fox.\n");
    home.write("config/tovra/settings.json", json{{"aiEnabled", true}, {"aiProvider", "claude"}}.dump());
    // The fake keeps its input, then streams its answer slowly.
    std::string script = "#!/bin/sh\ncat > \"$HOME/claude-input\"\n";
    for (const char* piece : {"The ", "quick ", "brown ", "fox."})
        script += "printf '%s\\n' '" + claudeLine(piece) + "'\nsleep 0.3\n";
    script += "printf '%s\\n' '" +
              json{{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", "The quick brown fox."},
                   {"usage", {{"input_tokens", 5}, {"output_tokens", 4}}}}
                  .dump() +
              "'\n";
    const auto claude = home.write(".local/bin/claude", script);
    ::chmod(claude.c_str(), 0755);
    Program app(home, {note.string()}, false);
    ASSERT_GT(app.pid(), 0);
    proofread(app, note);
    EXPECT_NE(fileText(home.path() / "claude-input").find("Teh quik brwn fox."), std::string::npos);
}

}  // namespace
}  // namespace tovra::test
