// AI runs in a shown window, from the page to a local provider and back: the image menu's AI
// item sends the picture beside the note and writes its alt text, a diagram that failed to draw
// is fixed through its button (refused with the beep in a note that can't change), and the image
// item beeps when the rules refuse it at the click.
#include <gtkmm.h>

#include "ai/AIClient.hpp"
#include "ai/AiServices.hpp"
#include "aiactions/AIActionsFeature.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "settings/Keys.hpp"
#include "testing/HttpServer.hpp"
#include "testing/MemoryKeyStore.hpp"
#include "testing/PictureSize.hpp"
#include "testing/PngPicture.hpp"

// After the others: Xlib's macros clash with gtkmm's and the test framework's names.
#include <X11/XKBlib.h>
// Xlib's macros would clash with the test framework's names.
#undef None
#undef Bool
#undef Status
#undef True
#undef False

namespace tovra::test {
namespace {

/// One streamed piece of an OpenAI-style answer.
std::string sse(const std::string& text) {
    return "data: " + json{{"choices", json::array({{{"delta", {{"content", text}}}}})}}.dump() + "\n\n";
}

/// The bells the X server rang, as its keyboard extension reports them to any client.
class Bells {
public:
    Bells() : display_(XOpenDisplay(nullptr)) {
        int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        ok_ = display_ && XkbQueryExtension(display_, &opcode, &event_, &error, &major, &minor) &&
              XkbSelectEvents(display_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
        if (display_) XSync(display_, 0);
    }
    ~Bells() {
        if (display_) XCloseDisplay(display_);
    }
    Bells(const Bells&) = delete;
    Bells& operator=(const Bells&) = delete;

    bool ok() const { return ok_; }
    int rung() {
        XSync(display_, 0);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == event_ && reinterpret_cast<XkbEvent&>(event).any.xkb_type == XkbBellNotify) ++rung_;
        }
        return rung_;
    }

private:
    Display* display_;
    int event_ = 0;
    bool ok_ = false;
    int rung_ = 0;
};

class AIRunsWindowTest : public FeatureTest<makeAIActions> {
protected:
    void SetUp() override {
        FeatureTest::SetUp();
        ai.keys = std::make_unique<MemoryKeyStore>(queue);
        ai.client = std::make_unique<AIClient>(*ai.keys, queue, docScheduler, docClock);
        services->ai = &ai;
        defaults->set(keys::aiEnabled, true);
        defaults->set(keys::aiProvider, std::string("custom"));
        defaults->set(keys::aiBaseURL, server.url("/v1"));
        defaults->set(keys::aiModel, std::string("fake"));
    }

    /// Validates the window's actions until `action` is enabled: the page reports what it allows
    /// on its own time.
    bool enabled(EditorController& controller, const char* action) {
        return pumpUntil([&] {
            controller.validateActions();
            return g_action_group_get_action_enabled(G_ACTION_GROUP(controller.window()->gtkWindow().gobj()), action);
        });
    }
    /// Takes the proposal once it is ready, with its first button, as a click would.
    bool takeProposal(EditorController& controller) {
        constexpr const char* kReady = "return !!document.querySelector('.cm-ai-ready .cm-ai-buttons button');";
        if (!pumpUntil([&] { return script(*controller.web(), kReady) == true; })) return false;
        script(*controller.web(), "document.querySelector('.cm-ai-ready .cm-ai-buttons button').click(); return true;");
        return true;
    }

    std::string answer = "A green square.";
    HttpServer server{[this](const HttpServer::Request&) {
        HttpServer::Response response;
        response.headers = {{"Content-Type", "text/event-stream"}};
        response.sendLength = false;
        response.chunks = {sse(answer.substr(0, 2)), sse(answer.substr(2)), "data: [DONE]\n\n"};
        return response;
    }};
    AiServices ai;
};

/// The picture a request carries, decoded: its width and height; none without one.
std::optional<std::pair<int, int>> sentPicture(const std::string& body) {
    const json request = json::parse(body, nullptr, false);
    if (request.is_discarded()) return std::nullopt;
    for (const auto& message : request.value("messages", json::array()))
        if (message.contains("content") && message["content"].is_array())
            for (const auto& part : message["content"])
                if (part.value("type", "") == "image_url") {
                    const std::string url = part["image_url"]["url"];
                    const std::string prefix = "data:image/jpeg;base64,";
                    if (!url.starts_with(prefix)) return std::nullopt;
                    return base64PictureSize(url.substr(prefix.size()));
                }
    return std::nullopt;
}

TEST_F(AIRunsWindowTest, TheImageItemSendsThePictureBesideTheNoteAndWritesItsAltText) {
    files.write("Notes/pic.png", pngPicture(30, 20, 0.2, 0.7, 0.2));
    const auto document = open("Notes/n.md", "Intro.\n\n![](pic.png)\n");
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    struct Case {
        const char* what;
        int anchor, head;  // in the text before the run
        std::string answer, after;
    };
    const Case cases[] = {
        {"a caret in the image", 15, 15, "A green square.", "Intro.\n\n![A green square.](pic.png)\n"},
        {"the whole image selected", 8, 35, "A small green square.", "Intro.\n\n![A small green square.](pic.png)\n"},
    };
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answer = c.answer;
        select(*controller, c.anchor, c.head);
        ASSERT_TRUE(enabled(*controller, "describeContextImage"));
        // As the image menu's item does: the first action that writes alt text, by its name.
        gtk_widget_activate_action(GTK_WIDGET(controller->window()->gtkWindow().gobj()), "win.describeContextImage", "s",
                                   "Describe Image");
        ASSERT_TRUE(takeProposal(*controller));
        EXPECT_TRUE(pumpUntil([&] { return pageText(*controller->web()) == c.after; })) << pageText(*controller->web());

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), ++sent);
        EXPECT_EQ(sentPicture(requests.back().body), std::pair(30, 20)) << requests.back().body.substr(0, 400);
    }
}

TEST_F(AIRunsWindowTest, TheImageItemBeepsWhenTheRulesRefuseItAtTheClick) {
    Bells bells;
    if (!bells.ok()) GTEST_SKIP() << "the X server reports no bells";
    files.write("Notes/pic.png", pngPicture(30, 20));
    const std::string text = "![](pic.png)\n";
    const auto document = open("Notes/n.md", text);
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    select(*controller, 5, 5);
    ASSERT_TRUE(enabled(*controller, "describeContextImage"));
    const int before = bells.rung();

    // The menu was validated; then AI turned off before the click.
    defaults->set(keys::aiEnabled, false);
    ASSERT_TRUE(g_action_group_get_action_enabled(G_ACTION_GROUP(controller->window()->gtkWindow().gobj()),
                                                  "describeContextImage"));
    gtk_widget_activate_action(GTK_WIDGET(controller->window()->gtkWindow().gobj()), "win.describeContextImage", "s",
                               "Describe Image");
    EXPECT_TRUE(pumpUntil([&] { return bells.rung() > before; }));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(script(*controller->web(), "return !!document.querySelector('.cm-ai-proposal');"), false);
}

TEST_F(AIRunsWindowTest, ADiagramThatFailedToDrawIsFixedThroughItsButton) {
    answer = "graph TD\n  A --> B";
    const std::string text = "```mermaid\ngraph TD\n  A -->\n```\n\nEnd\n";
    const auto document = open("n.md", text);
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    // The button shows while the caret is away from the diagram; it selects the diagram's body.
    const auto fix = [&] {
        select(*controller, static_cast<int>(text.size()), static_cast<int>(text.size()));
        constexpr const char* kButton = "return !!document.querySelector('.cm-live-diagram-fix');";
        if (!pumpUntil([&] { return script(*controller->web(), kButton) == true; })) return false;
        script(*controller->web(), "document.querySelector('.cm-live-diagram-fix').click(); return true;");
        return true;
    };

    // A note that can't change refuses the fix with the beep.
    Bells bells;
    if (bells.ok()) {
        const int before = bells.rung();
        document->setReading(true);
        controller->setReadOnly(true);
        ASSERT_TRUE(pumpUntil([&] { return script(*controller->web(), "return tovra.view.state.readOnly;") == true; }));
        ASSERT_TRUE(fix());
        EXPECT_TRUE(pumpUntil([&] { return bells.rung() > before; }));
        EXPECT_TRUE(server.requests().empty());
        document->setReading(false);
        controller->setReadOnly(false);
        ASSERT_TRUE(pumpUntil([&] { return script(*controller->web(), "return tovra.view.state.readOnly;") == false; }));
    }

    ASSERT_TRUE(fix());
    ASSERT_TRUE(takeProposal(*controller));
    EXPECT_TRUE(pumpUntil([&] { return pageText(*controller->web()) == "```mermaid\ngraph TD\n  A --> B\n```\n\nEnd\n"; }))
        << pageText(*controller->web());

    // The request carried the diagram that failed, as the fragment.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find("Fragment:\\ngraph TD\\n  A -->"), std::string::npos) << requests[0].body;
}

}  // namespace
}  // namespace tovra::test
