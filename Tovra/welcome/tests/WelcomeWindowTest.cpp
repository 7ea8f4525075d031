// WelcomeWindowTest.cpp - the welcome window under a private X server: when it opens and over
// which window, the flags opening writes, its pages drawn in both appearances, and the
// typesetting lines on a manual clock.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "ai/AiServices.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "testing/MainLoop.hpp"
#include "testing/MemoryKeyStore.hpp"
#include "testing/TempDir.hpp"
#include "themes/AppearanceService.hpp"
#include "welcome/MarkdownBecomesType.hpp"
#include "welcome/Paper.hpp"
#include "welcome/Welcome.hpp"
#include "welcome/WelcomeView.hpp"
#include "welcome/WelcomeWindow.hpp"

using namespace tovra;
using namespace tovra::test;
using namespace std::chrono_literals;
using Step = WelcomeModel::Step;

namespace {

/// The pixels of a window as it is drawn now, in Cairo's order (B, G, R, A).
struct Picture {
    int width = 0, height = 0;
    std::vector<guchar> bytes;

    /// The red, green and blue of a pixel.
    std::array<int, 3> at(int x, int y) const {
        const auto* p = &bytes[std::size_t(y * width + x) * 4];
        return {p[2], p[1], p[0]};
    }
    std::size_t colours() const {
        std::set<std::uint32_t> seen;
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
            seen.insert(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16);
        return seen.size();
    }
};

/// Draws `window` into a picture, and into a PNG named `name` beside the test.
Picture draw(Gtk::Window& window, const std::string& name) {
    GtkWidget* widget = GTK_WIDGET(window.gobj());
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GskRenderNode* node = nullptr;
    // A window between two frames may have nothing to draw yet.
    for (int tries = 0; !node && tries < 50; ++tries) {
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(widget), gtk_widget_get_height(widget));
        node = gtk_snapshot_free_to_node(snapshot);
        if (!node) pumpFor(10ms);
    }
    Picture picture;
    if (!node) {
        g_object_unref(paintable);
        ADD_FAILURE() << "nothing drawn: " << name;
        return picture;
    }
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(widget)), node, nullptr);
    gdk_texture_save_to_png(texture, (std::filesystem::current_path() / ("welcome-" + name + ".png")).c_str());
    picture.width = gdk_texture_get_width(texture);
    picture.height = gdk_texture_get_height(texture);
    picture.bytes.resize(std::size_t(picture.width * picture.height * 4));
    gdk_texture_download(texture, picture.bytes.data(), std::size_t(picture.width) * 4);
    g_object_unref(texture);
    gsk_render_node_unref(node);
    g_object_unref(paintable);
    return picture;
}

class WelcomeWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gtk_init();
        static auto application = Gtk::Application::create("org.tovra.WelcomeTest", Gio::Application::Flags::NON_UNIQUE);
    }

    WelcomeWindowTest() {
        ai.keys = std::make_unique<MemoryKeyStore>(main);
        ai.client = std::make_unique<AIClient>(*ai.keys, main, scheduler, clock);
        AILocal::Options options;
        options.servers = std::map<std::string, std::string>{};
        options.home = home.path().string();
        options.processEnvironment = AILocal::Environment{{"HOME", home.path().string()}, {"PATH", "/nonexistent"}};
        ai.local = std::make_unique<AILocal>(
            main, [](const AIProvider::Preset&, const std::string&, double, std::function<void(AIClient::ModelsResult)>) {},
            options);
    }

    ~WelcomeWindowTest() override {
        // The searches still running answer into the main loop; let them land before the services go.
        pumpFor(50ms);
    }

    Welcome::Services services(std::optional<std::string> address = std::nullopt) {
        Welcome::Hooks hooks;
        hooks.documentWindow = [this] { return document.get(); };
        hooks.dialogAttached = &Welcome::dialogAttached;
        hooks.crashAddress = [address] { return address; };
        hooks.startCrashReports = [this] { ++crashStarts; };
        return {defaults, scheduler, main, ai, appearance, std::move(hooks)};
    }

    void showDocument() {
        document = std::make_unique<Gtk::Window>();
        document->set_title("Untitled");
        document->set_default_size(900, 700);
        document->present();
        ASSERT_TRUE(pumpUntil([&] { return document->get_mapped(); }));
    }

    /// The welcome window on show, drawn.
    WelcomeWindow& shown(Welcome& welcome) {
        EXPECT_TRUE(pumpUntil([&] {
            return welcome.window() && welcome.window()->window().get_mapped() && welcome.window()->window().get_width() > 0;
        }));
        return *welcome.window();
    }

    TempDir config;
    TempDir home;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    MainQueue main;
    Defaults defaults{config.path() / "settings.json", scheduler, Defaults::Options{0ms, false}};
    AiServices ai;
    AppearanceService appearance{defaults};
    std::unique_ptr<Gtk::Window> document;
    int crashStarts = 0;
};

}  // namespace

TEST_F(WelcomeWindowTest, OpensASecondAfterLaunchWhenAQuestionIsPendingAndWritesItsFlags) {
    showDocument();
    struct Case {
        std::optional<std::string> address;
        bool enabled, offered, asked;
    };
    std::vector<Case> cases;
    for (const auto& address : {std::optional<std::string>(), std::optional<std::string>(""),
                                std::optional<std::string>("https://reports.example/1")})
        for (const bool enabled : {false, true})
            for (const bool offered : {false, true})
                for (const bool asked : {false, true}) cases.push_back({address, enabled, offered, asked});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "address " << c.address.value_or("(none)") << ", aiEnabled " << c.enabled
                                        << ", aiOffered " << c.offered << ", crashReportsAsked " << c.asked);
        defaults.setMany({{"aiEnabled", c.enabled}, {"aiOffered", c.offered}, {"crashReportsAsked", c.asked}});
        const bool crash = c.address && !c.address->empty() && !c.asked;
        const bool offer = !c.enabled && !c.offered;
        Welcome welcome(services(c.address));
        EXPECT_EQ(welcome.showAtLaunch(), crash || offer);
        scheduler.advance(999ms);
        EXPECT_EQ(welcome.window(), nullptr);
        EXPECT_EQ(defaults.get(keys::aiOffered), c.offered) << "nothing is written before it opens";
        scheduler.advance(1ms);
        ASSERT_EQ(welcome.window() != nullptr, crash || offer);
        EXPECT_EQ(defaults.get(keys::crashReportsAsked), c.asked || crash);
        EXPECT_EQ(defaults.get(keys::aiOffered), c.offered || offer);
        if (!welcome.window()) continue;
        EXPECT_EQ(welcome.window()->window().get_transient_for(), document.get());
        const auto steps = welcome.current()->steps();
        EXPECT_EQ(std::count(steps.begin(), steps.end(), Step::crash), crash ? 1 : 0);
        EXPECT_EQ(std::count(steps.begin(), steps.end(), Step::ai), offer ? 1 : 0);
    }
}

TEST_F(WelcomeWindowTest, ADialogOnTheDocumentWindowPutsItOffAndNoWindowOpensItAlone) {
    showDocument();
    Gtk::Window dialog;
    dialog.set_modal(true);
    dialog.set_transient_for(*document);
    dialog.present();
    ASSERT_TRUE(pumpUntil([&] { return dialog.get_mapped(); }));
    {
        Welcome welcome(services());
        EXPECT_TRUE(welcome.showAtLaunch());
        scheduler.advance(1s);
        EXPECT_EQ(welcome.window(), nullptr);
        EXPECT_EQ(defaults.persistentDomain(), nlohmann::json::object()) << "due again at the next launch";
    }
    dialog.hide();
    document.reset();
    Welcome welcome(services());
    EXPECT_TRUE(welcome.showAtLaunch());
    scheduler.advance(1s);
    auto& window = shown(welcome);
    EXPECT_EQ(window.window().get_transient_for(), nullptr);
    EXPECT_EQ(window.window().get_width(), WelcomeView::kWidth);
    EXPECT_GE(window.window().get_height(), WelcomeView::kMinimumHeight);

    // Closed at once: the flow goes with the window, and only the flag stays.
    window.window().close();
    ASSERT_TRUE(pumpUntil([&] { return !welcome.window(); }));
    EXPECT_EQ(welcome.current(), nullptr);
    EXPECT_EQ(defaults.persistentDomain(), (nlohmann::json{{"aiOffered", true}}));
}

TEST_F(WelcomeWindowTest, PagesAreDrawnOnPaperThatFollowsTheAppearance) {
    showDocument();
    defaults.set(keys::appAppearance, "light");
    Welcome welcome(services("https://reports.example/1"));
    ASSERT_TRUE(welcome.showAtLaunch());
    scheduler.advance(1s);
    auto& window = shown(welcome);
    // The band's paper, under the title bar at the window's left edge.
    const auto paper = [&](const Picture& picture) { return picture.at(8, 60); };

    const auto light = draw(window.window(), "welcome-light");
    EXPECT_GT(light.colours(), 50u) << "the page is drawn";
    EXPECT_GT(paper(light)[0], 220);

    welcome.current()->setAt(int(welcome.current()->steps().size()) - 1);
    ASSERT_EQ(window.view().shown(), Step::crash);
    ASSERT_NE(window.view().sendReports(), nullptr);
    window.view().sendReports()->set_active(true);
    EXPECT_TRUE(*welcome.current()->sendReports());
    EXPECT_EQ(window.view().mainButton().get_label(), "Get Started");
    const auto crashLight = draw(window.window(), "crash-light");
    EXPECT_GT(crashLight.colours(), 50u);

    // Switching the appearance recolours the band with the next frame.
    defaults.set(keys::appAppearance, "dark");
    EXPECT_TRUE(window.window().has_css_class(Paper::styleClass(true)));
    EXPECT_TRUE(window.view().mainButton().has_css_class(Paper::styleClass(true)));
    EXPECT_FALSE(window.view().mainButton().has_css_class(Paper::styleClass(false)));
    Picture dark;
    EXPECT_TRUE(pumpUntil([&] {
        dark = draw(window.window(), "crash-dark");
        return paper(dark)[0] < 80;
    }, 3s));
    EXPECT_GT(dark.colours(), 50u);
    welcome.current()->setAt(0);
    ASSERT_EQ(window.view().shown(), Step::welcome);
    Picture welcomeDark;
    EXPECT_TRUE(pumpUntil([&] {
        welcomeDark = draw(window.window(), "welcome-dark");
        return paper(welcomeDark)[0] < 80;
    }, 3s));
    EXPECT_GT(welcomeDark.colours(), 50u);
}

TEST_F(WelcomeWindowTest, TheLinesTurnInStepsAndStopWithThePage) {
    MarkdownBecomesType lines(scheduler, true);
    const auto typeset = [&] {
        std::string out;
        for (int i = 0; i < MarkdownBecomesType::kLines; ++i) out += lines.typeset(i) ? 'T' : 'S';
        return out;
    };
    struct Moment {
        std::chrono::milliseconds at;
        const char* lines;
    };
    // From the start: the source for 1.8 s, the lines turn 0.18 s apart; back at 5.0 s; again at 6.8 s.
    const Moment moments[] = {{1799ms, "SSS"}, {1800ms, "TSS"}, {1980ms, "TTS"}, {2160ms, "TTT"}, {4999ms, "TTT"},
                              {5000ms, "STT"}, {5180ms, "SST"}, {5360ms, "SSS"}, {6800ms, "TSS"}, {10000ms, "STT"}};
    std::chrono::milliseconds now{0};
    for (const auto& moment : moments) {
        scheduler.advance(moment.at - now);
        now = moment.at;
        EXPECT_EQ(typeset(), moment.lines) << "at " << moment.at.count() << " ms";
    }

    // Reduced motion: typeset at once, for good.
    MarkdownBecomesType still(scheduler, false);
    for (int i = 0; i < MarkdownBecomesType::kLines; ++i) EXPECT_TRUE(still.typeset(i));
    scheduler.advance(20s);
    for (int i = 0; i < MarkdownBecomesType::kLines; ++i) EXPECT_TRUE(still.typeset(i));

    // Leaving the welcome page ends its loop.
    ManualClock pageClock;
    ManualScheduler pageScheduler(pageClock);
    WelcomeModel::Services modelServices{defaults, pageScheduler, *ai.keys, {}, [](WelcomeModel::Search) {}, {}, {}};
    const auto model = WelcomeModel::make(modelServices, true, false);
    WelcomeView view(model, pageScheduler, true);
    ASSERT_NE(view.animation(), nullptr);
    EXPECT_GT(pageScheduler.pending(), 0u);
    model->next();
    EXPECT_EQ(view.shown(), Step::crash);
    EXPECT_EQ(view.animation(), nullptr);
    EXPECT_EQ(pageScheduler.pending(), 0u);
    model->back();
    ASSERT_NE(view.animation(), nullptr);
    EXPECT_FALSE(view.animation()->typeset(0)) << "coming back starts from the source";
}

TEST(MarkdownBecomesType, MarksAreCutAtEveryPairOfStars) {
    const std::string mark = "<span foreground=\"" + Paper::vermilion().hex() + "\">**</span>";
    struct Case {
        const char* text;
        std::string marked, bold;
    };
    const Case cases[] = {
        {"Your notes stay **plain text**.", "Your notes stay " + mark + "plain text" + mark + ".",
         "Your notes stay <b>plain text</b>."},
        {"Nothing marked & <kept>", "Nothing marked &amp; &lt;kept&gt;", "Nothing marked &amp; &lt;kept&gt;"},
        {"One **unclosed", "One " + mark + "unclosed" + mark, "One <b>unclosed</b>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MarkdownBecomesType::marked(c.text), c.marked);
        EXPECT_EQ(MarkdownBecomesType::bold(c.text), c.bold);
    }
}
