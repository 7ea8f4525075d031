// WelcomeSetUpEndToEndTest.cpp - the real tovra's first launch in a fresh home with no AI tool
// installed, driven with xdotool: through the welcome and AI pages to the provider page, which
// finds nothing; the other service chosen, a local server's address and a key typed, its models
// listed; "Get Started" stores the provider in the settings and the key in the keyring.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include "app/tests/RealProgram.hpp"
#include "testing/HttpServer.hpp"
#include "testing/Keyring.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace {

using tovra::test::fileText;
using tovra::test::HttpServer;
using tovra::test::Keyring;
using tovra::test::nonEmptyLines;
using tovra::test::Program;
using tovra::test::shellOutput;
using tovra::test::TempDir;
using tovra::test::waitFor;

TEST(WelcomeSetUpEndToEnd, TheOtherServiceIsSetUpWithItsKeyInTheKeyring) {
    const std::string xdotool = TOVRA_XDOTOOL;
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    TempDir home;
    Keyring keyring(TOVRA_GNOME_KEYRING, home.path());
    ASSERT_TRUE(keyring.running()) << "the Secret Service did not start";
    HttpServer server([](const HttpServer::Request& request) {
        HttpServer::Response response;
        if (request.target.rfind("/v1/models", 0) != 0) {
            response.status = 404;
            return response;
        }
        response.body = R"({"data": [{"id": "model-b"}, {"id": "model-a"}]})";
        return response;
    });
    const std::string base = server.url("/v1");
    const auto note = home.write("Notes/A.md", "# A\n");
    // A fresh home whose AI question is still pending.
    const auto settings = home.path() / "config" / "tovra" / "settings.json";
    home.write("config/tovra/settings.json", R"({"aiOffered": false})");

    Program app(home, {note.string()}, true);
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.waitForLog("welcome: the welcome page")) << app.log();
    std::string window;
    ASSERT_TRUE(waitFor([&] {
        const auto found = nonEmptyLines(shellOutput(xdotool + " search --onlyvisible --name '^Welcome to Tovra$'"));
        if (!found.empty()) window = found.front();
        return !found.empty();
    })) << app.log();
    const auto keys = [&](const std::string& what) {
        shellOutput(xdotool + " windowactivate --sync " + window + " 2>/dev/null; " + xdotool + " " + what);
    };

    // Each Return after the page it acts on has come.
    keys("key Return");
    ASSERT_TRUE(app.waitForLog("welcome: the ai page")) << app.log();
    keys("key Return");
    ASSERT_TRUE(app.waitForLog("welcome: the provider page")) << app.log();
    ASSERT_TRUE(app.waitForLog("welcome: the provider page shows no AI tools found")) << app.log();

    // The other service is the last card, at the bottom right above the button bar.
    const auto geometry = shellOutput(xdotool + " getwindowgeometry --shell " + window);
    const auto value = [&](const std::string& name) {
        const auto at = geometry.find(name + "=");
        return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + name.size() + 1));
    };
    const int width = value("WIDTH"), height = value("HEIGHT");
    ASSERT_GT(width, 200) << geometry;
    // A click that comes before the new page's cards are laid out finds none: clicked again
    // until the card says it was chosen.
    const auto choices = app.count("welcome: chose custom");
    ASSERT_TRUE(waitFor([&] {
        keys("mousemove --window " + window + " " + std::to_string(width - 110) + " " + std::to_string(height - 100) +
             " click 1");
        return waitFor([&] { return app.count("welcome: chose custom") > choices; }, std::chrono::seconds(3));
    })) << app.log();
    keys("key Return");
    ASSERT_TRUE(app.waitForLog("welcome: the setup page")) << app.log();
    ASSERT_TRUE(app.logs("welcome: setting up custom")) << app.log();

    // The address field has the keyboard; Tab goes on to the key.
    keys("type --delay 20 '" + base + "'");
    keys("key Tab");
    keys("type --delay 20 'sk-welcome'");
    ASSERT_TRUE(app.waitForLog("welcome: 2 models listed")) << app.log();
    ASSERT_TRUE(waitFor([&] {
        for (const auto& request : server.requests())
            if (request.header("Authorization") == "Bearer sk-welcome") return true;
        return false;
    })) << "the listing carried the key";

    keys("key Return");
    ASSERT_TRUE(waitFor([&] {
        const auto values = nlohmann::json::parse(fileText(settings), nullptr, false);
        return values.is_object() && values.value("aiEnabled", false);
    })) << fileText(settings) << app.log();
    const auto values = nlohmann::json::parse(fileText(settings));
    EXPECT_EQ(values.value("aiProvider", ""), "custom");
    EXPECT_EQ(values.value("aiBaseURL", ""), base);
    EXPECT_EQ(values.value("aiModel", ""), "model-a") << "the first of the sorted list, as the picker showed it";
    EXPECT_EQ(values.value("aiOffered", false), true);
    const auto stored = nonEmptyLines(shellOutput(std::string(TOVRA_SECRET_TOOL) + " lookup service 'Tovra AI' account 127.0.0.1"));
    EXPECT_EQ(stored, std::vector<std::string>{"sk-welcome"}) << "the key in the keyring";
    EXPECT_TRUE(waitFor([&] {
        return nonEmptyLines(shellOutput(xdotool + " search --onlyvisible --name '^Welcome to Tovra$'")).empty();
    })) << "the welcome window closed";
    app.signal(SIGTERM);
    app.wait();
}

}  // namespace
