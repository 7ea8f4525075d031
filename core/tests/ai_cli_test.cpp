// Command-line assistants: argument vectors, standard input and the readers of their output.
#include <gtest/gtest.h>

#include "ai/ai_cli.hpp"
#include "ai_test_support.hpp"

using namespace tovra::core;

namespace {

using Args = std::vector<std::string>;

const Args kClaudeFixed = {"-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages",
                           "--tools", "", "--strict-mcp-config", "--setting-sources", "",
                           "--no-session-persistence", "--disable-slash-commands", "--system-prompt"};
const Args kCodexFixed = {"exec", "--json", "--ephemeral", "--skip-git-repo-check", "--ignore-user-config",
                          "--ignore-rules", "-s", "read-only"};

Args concat(Args a, const Args& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using ai_test::repeat;

}  // namespace

TEST(AiCli, Flat) {
    struct Case {
        const char* name;
        std::vector<AiMessage> messages;
        AiFlat want;
    };
    const Case cases[] = {
        {"system, user, assistant, user",
         {{"system", "S"}, {"user", "A"}, {"assistant", "B"}, {"user", "C"}},
         {"S", "<earlier-request>\nA\n</earlier-request>\n\n<your-answer>\nB\n</your-answer>\n\nC"}},
        {"system messages only", {{"system", "S1"}, {"system", "S2"}}, {"S1\n\nS2", ""}},
        {"one user message", {{"user", "Just this"}}, {"", "Just this"}},
        {"last turn unlabelled whatever its role; capital System is a turn",
         {{"System", "X"}, {"tool", "T"}, {"assistant", "Last"}},
         {"", "<earlier-request>\nX\n</earlier-request>\n\n<earlier-request>\nT\n</earlier-request>\n\nLast"}},
        {"nothing", {}, {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ai_flat(c.messages), c.want);
    }
}

TEST(AiCli, Commands) {
    const std::vector<AiMessage> plain = {{"user", "Hello"}};
    const std::vector<AiMessage> with_system = {{"system", "Rules"}, {"user", "Q1"}, {"assistant", "A1"}, {"user", "Q2 \xC3\xA9"}};
    const std::string flat_prompt = "<earlier-request>\nQ1\n</earlier-request>\n\n<your-answer>\nA1\n</your-answer>\n\nQ2 \xC3\xA9";
    const AiImage image{"image/png", "iVBO\"R"};
    struct Case {
        const char* name;
        AiTool tool;
        std::string model;
        std::optional<std::string> effort;
        std::vector<AiMessage> messages;
        std::optional<AiImage> image;
        std::optional<std::string> image_file;
        AiCommand want;
    };
    const Case cases[] = {
        {"claude, nothing extra", AiTool::claude, "", std::nullopt, plain, std::nullopt, std::nullopt,
         {concat(kClaudeFixed, {""}), "Hello"}},
        {"claude, model before effort", AiTool::claude, "opus", "high", with_system, std::nullopt, std::nullopt,
         {concat(kClaudeFixed, {"Rules", "--model=opus", "--effort=high"}), flat_prompt}},
        {"claude, empty effort, image inline, image file ignored", AiTool::claude, "", "", with_system, image,
         "/tmp/img.png",
         {concat(kClaudeFixed, {"Rules", "--input-format", "stream-json"}),
          R"({"message":{"content":[{"source":{"data":"iVBO\"R","media_type":"image/png","type":"base64"},"type":"image"},)"
          R"({"text":")" +
              std::string(R"(<earlier-request>\nQ1\n</earlier-request>\n\n<your-answer>\nA1\n</your-answer>\n\nQ2 )") +
              "\xC3\xA9" + R"(","type":"text"}],"role":"user"},"type":"user"})" + "\n"}},
        {"codex, effort before model", AiTool::codex, "gpt-5", "high", plain, std::nullopt, std::nullopt,
         {concat(kCodexFixed, {"-c", "model_reasoning_effort=\"high\"", "--model=gpt-5", "-"}), "Hello"}},
        {"codex, system text on standard input, empty effort", AiTool::codex, "", "", with_system, std::nullopt,
         std::nullopt, {concat(kCodexFixed, {"-"}), "Rules\n\n" + flat_prompt}},
        {"codex, image without a file is not passed", AiTool::codex, "", std::nullopt, plain, image, std::nullopt,
         {concat(kCodexFixed, {"-"}), "Hello"}},
        {"codex, image file just before the dash, even empty", AiTool::codex, "m", "minimal_2-x", plain, image, "",
         {concat(kCodexFixed, {"-c", "model_reasoning_effort=\"minimal_2-x\"", "--model=m", "--image=", "-"}), "Hello"}},
        {"codex, image file path", AiTool::codex, "", std::nullopt, plain, std::nullopt, "/tmp/a b.png",
         {concat(kCodexFixed, {"--image=/tmp/a b.png", "-"}), "Hello"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ai_cli_command(c.tool, c.model, c.effort, c.messages, c.image, c.image_file), c.want);
    }
}

TEST(AiCli, CodexEffortThatCouldEscapeItsQuotesIsLeftOut) {
    for (const char* effort : {"high\" --other=\"x", "a b", "h\\", "\xC3\xA9", "x\n"}) {
        SCOPED_TRACE(effort);
        EXPECT_EQ(ai_cli_command(AiTool::codex, "m", std::string(effort), {{"user", "Hi"}}, std::nullopt, std::nullopt)
                      .args,
                  concat(kCodexFixed, {"--model=m", "-"}));
    }
    // The claude effort is one whole argument and goes through unchanged.
    EXPECT_EQ(ai_cli_command(AiTool::claude, "", std::string("a \"b\""), {}, std::nullopt, std::nullopt).args.back(),
              "--effort=a \"b\"");
}

TEST(AiCli, ClaudeAnswers) {
    const std::string long_error = repeat("z", 320) + " Credit Balance is too low";
    struct Case {
        const char* name;
        std::string out;
        std::string err;
        AiAnswer want;
    };
    const Case cases[] = {
        {"success", R"({"type":"result","subtype":"success","is_error":false,"result":"<think>x</think> Fine "})",
         "", AiAnswer::text("Fine ")},
        {"cut off", R"({"type":"result","subtype":"success","is_error":false,"result":"Part","stop_reason":"max_tokens"})",
         "", AiAnswer::truncated()},
        {"empty success", R"({"type":"result","subtype":"success","result":"  "})", "",
         AiAnswer::failed(AiErrorKind::empty, "")},
        {"error result, kind from the whole text, message cut",
         R"({"type":"result","subtype":"success","is_error":true,"result":")" + long_error + R"("})", "",
         AiAnswer::failed(AiErrorKind::credit, long_error.substr(0, 300))},
        {"error result named by its subtype and status",
         R"({"type":"result","subtype":"error_during_execution","is_error":true,"result":"","api_error_status":529})",
         "", AiAnswer::failed(AiErrorKind::busy, "error_during_execution")},
        {"error result without subtype or text", R"({"type":"result","is_error":true})", "",
         AiAnswer::failed(AiErrorKind::other, "error")},
        {"is_error as a string does not count",
         R"({"type":"result","subtype":"success","is_error":"true","result":"ok"})", "", AiAnswer::text("ok")},
        {"the last result line decides; later lines ignored",
         "{\"type\":\"result\",\"subtype\":\"success\",\"result\":\"first\"}\r\n"
         "{\"type\":\"result\",\"subtype\":\"success\",\"result\":\"second\"}\n"
         "not json\n{\"type\":\"assistant\"}\n\n",
         "", AiAnswer::text("second")},
        {"no result, empty standard error", "{\"type\":\"system\"}\n", " \n", AiAnswer::failed(AiErrorKind::other, "no result")},
        {"no result, sign-in needed", "", "  Invalid API key \xC2\xB7 Please run /login\n",
         AiAnswer::failed(AiErrorKind::signIn, "Invalid API key \xC2\xB7 Please run /login")},
        {"a key echoed on standard error is masked", "", "Auth failed for sk-ant-api03-SECRET_value",
         AiAnswer::failed(AiErrorKind::other, "Auth failed for sk-\xE2\x80\xA6")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ai_cli_answer(AiTool::claude, 1, c.out, c.err), c.want);
    }
}

TEST(AiCli, CodexAnswers) {
    const std::string first = R"({"type":"item.completed","item":{"type":"agent_message","text":"First"}})";
    const std::string second = R"({"type":"item.completed","item":{"type":"agent_message","text":"Second"}})";
    struct Case {
        const char* name;
        int exit_code;
        std::string out;
        std::string err;
        AiAnswer want;
    };
    const Case cases[] = {
        {"the later agent message wins", 0, first + "\n" + second + "\n", "", AiAnswer::text("Second")},
        {"a non-string text leaves no text", 0,
         first + "\n" + R"({"type":"item.completed","item":{"type":"agent_message","text":5}})", "",
         AiAnswer::failed(AiErrorKind::empty, "")},
        {"exit code does not matter once there is text", 3, first, "boom", AiAnswer::text("First")},
        {"turn failed after a message", 0,
         first + "\n" + R"({"type":"turn.failed","error":{"message":"You've hit your usage limit."}})" + "\n" + second,
         "", AiAnswer::failed(AiErrorKind::limit, "You've hit your usage limit.")},
        {"turn failed without message", 0, R"({"type":"turn.failed","error":"x"})", "",
         AiAnswer::failed(AiErrorKind::other, "turn failed")},
        {"error line", 0, R"({"type":"error","message":"stream disconnected before completion"})", "",
         AiAnswer::failed(AiErrorKind::busy, "stream disconnected before completion")},
        {"error line without message", 0, R"({"type":"error"})", "", AiAnswer::failed(AiErrorKind::other, "error")},
        {"only item.completed counts", 0, R"({"type":"item.started","item":{"type":"agent_message","text":"x"}})",
         "", AiAnswer::failed(AiErrorKind::empty, "")},
        {"no message, exit 1, empty standard error", 1, "", "\n", AiAnswer::failed(AiErrorKind::other, "exited")},
        {"no message, exit 1, standard error", 1, "", " Please run codex login \n",
         AiAnswer::failed(AiErrorKind::signIn, "Please run codex login")},
        {"no message, exit 0", 0, "garbage\n", "warning", AiAnswer::failed(AiErrorKind::empty, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ai_cli_answer(AiTool::codex, c.exit_code, c.out, c.err), c.want);
    }
}

TEST(AiCli, KindOf) {
    struct Case {
        std::string text;
        std::uint64_t status;
        AiErrorKind want;
    };
    const Case cases[] = {
        {"Not Logged In", 0, AiErrorKind::signIn},
        {"OAuth token has expired", 529, AiErrorKind::signIn},
        {"API Error: 401 Unauthorized", 0, AiErrorKind::signIn},
        {"authentication_error", 0, AiErrorKind::signIn},
        {"Your credit balance is too low; usage limit", 0, AiErrorKind::credit},
        {"You HIT YOUR LIMIT", 0, AiErrorKind::limit},
        {"Limit reached", 429, AiErrorKind::limit},
        {"anything", 429, AiErrorKind::busy},
        {"anything", 408, AiErrorKind::busy},
        {"anything", 400, AiErrorKind::other},
        {"anything", 0, AiErrorKind::other},
        {"Overloaded", 0, AiErrorKind::busy},
        {"high demand right now", 0, AiErrorKind::busy},
        // Full lower-casing: the capital dotted I becomes "i̇", so this is no sign-in phrase.
        {"PLEASE LOG \xC4\xB0N", 0, AiErrorKind::other},
        {"USAGE LIMIT \xCE\xA3", 0, AiErrorKind::limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.status));
        EXPECT_EQ(kind_of(c.text, c.status), c.want);
    }
}

TEST(AiCli, ModelsSignInAndAliases) {
    EXPECT_EQ(ai_cli_models_args(AiTool::claude), std::nullopt);
    EXPECT_EQ(ai_cli_models_args(AiTool::codex), (Args{"debug", "models"}));
    EXPECT_EQ(ai_cli_status_args(AiTool::claude), (Args{"auth", "status"}));
    EXPECT_EQ(ai_cli_status_args(AiTool::codex), (Args{"login", "status"}));
    EXPECT_EQ(ai_cli_aliases(AiTool::claude), (Args{"haiku", "sonnet", "opus"}));
    EXPECT_EQ(ai_cli_aliases(AiTool::codex), Args{});

    const std::string document =
        R"({"models":[{"slug":"gpt-5","visibility":"list"},{"slug":"hidden","visibility":"hide"},)"
        R"({"slug":"codex-mini","visibility":"list"},{"slug":1,"visibility":"list"},{"visibility":"list"},)"
        R"({"slug":"List","visibility":"List"},{"slug":"gpt-5","visibility":"list"}]})";
    struct ModelsCase {
        const char* name;
        std::string output;
        Args want;
    };
    const ModelsCase models[] = {
        {"text before the document", "Loading models...\n" + document + "\n\n", {"gpt-5", "codex-mini", "gpt-5"}},
        {"text after the document", document + "\ndone\n", {}},
        {"an earlier brace that breaks it", "warn {x}\n" + document, {}},
        {"no brace", "no models", {}},
        {"no models array", R"({"models":{}})", {}},
    };
    for (const ModelsCase& c : models) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ai_cli_models(c.output), c.want);
    }

    struct SignedInCase {
        AiTool tool;
        int exit_code;
        const char* output;
        bool want;
    };
    const SignedInCase signed_in[] = {
        {AiTool::claude, 1, " {\"loggedIn\": true, \"authMethod\": \"claude.ai\"}\n", true},
        {AiTool::claude, 0, "{\"loggedIn\": false}", false},
        {AiTool::claude, 0, "{\"loggedIn\": \"true\"}", false},
        {AiTool::claude, 0, "Logged in as x", false},
        {AiTool::codex, 0, "Logged in using ChatGPT\n", true},
        {AiTool::codex, 1, "Logged in using ChatGPT\n", false},
        {AiTool::codex, 0, "not logged in\n", false},
    };
    for (const SignedInCase& c : signed_in) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(ai_cli_signed_in(c.tool, c.exit_code, c.output), c.want);
    }
}
