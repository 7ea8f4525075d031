// WelcomeWindowTest.cpp - the welcome window under a private X server: when it opens and over
// which window, the flags opening writes, its pages drawn in both appearances, and the
// typesetting lines on a manual clock.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <atomic>
#include <mutex>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ai/AiServices.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "testing/MainLoop.hpp"
#include "testing/MemoryKeyStore.hpp"
#include "testing/TempDir.hpp"
#include "testing/WidgetPicture.hpp"
#include "themes/AppearanceService.hpp"
#include "welcome/AIShowcase.hpp"
#include "welcome/FitRow.hpp"
#include "welcome/MarkdownBecomesType.hpp"
#include "welcome/Paper.hpp"
#include "welcome/ProviderFlow.hpp"
#include "welcome/ProviderTile.hpp"
#include "welcome/Welcome.hpp"
#include "welcome/WelcomeProvider.hpp"
#include "welcome/WelcomeSetup.hpp"
#include "welcome/WelcomeView.hpp"
#include "welcome/WelcomeWindow.hpp"
#include "testing/SettingsHarness.hpp"

using namespace tovra;
using namespace tovra::test;
using namespace std::chrono_literals;
using Step = WelcomeModel::Step;

namespace {

/// The pixels of a window as it is drawn now, in Cairo's order (B, G, R, A).
struct Picture {
    // Both stay 0 and bytes stays empty when nothing could be drawn; colours() then gives 0, which
    // fails the tests' threshold of 50.
    int width = 0, height = 0;
    // Rows follow each other without padding, four bytes to a pixel. draw() downloads with a row
    // length of width * 4, and at() relies on that.
    std::vector<guchar> bytes;

    /// The red, green and blue of a pixel.
    std::array<int, 3> at(int x, int y) const {
        // For example, pixel (8, 60) of a picture 900 wide starts at byte (60 * 900 + 8) * 4 =
        // 216032. Its red is the third byte and its blue the first. x and y must lie inside the
        // picture; nothing checks them here.
        const auto* p = &bytes[std::size_t(y * width + x) * 4];
        return {p[2], p[1], p[0]};
    }
    // The number of different colours, with alpha left out. A window filled with one colour gives
    // 1, while drawn text and its smoothed edges give many, so the tests take more than 50 as
    // proof of a real page.
    std::size_t colours() const {
        std::set<std::uint32_t> seen;
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
            seen.insert(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16);
        return seen.size();
    }
};

/// Draws `window` into a picture, and into a PNG named `name` beside the test.
Picture draw(Gtk::Window& window, const std::string& name) {
    // The texture's reference belongs to this function, which releases it once the pixels are
    // copied out.
    GdkTexture* texture = widgetTexture(GTK_WIDGET(window.gobj()), 50);
    Picture picture;
    if (!texture) {
        // Records the failure without leaving the test; the caller goes on with an empty picture.
        ADD_FAILURE() << "nothing drawn: " << name;
        return picture;
    }
    // The file goes to the working directory and replaces one of the same name. A test that draws
    // repeatedly while it waits therefore leaves its last attempt behind.
    gdk_texture_save_to_png(texture, (std::filesystem::current_path() / ("welcome-" + name + ".png")).c_str());
    picture.width = gdk_texture_get_width(texture);
    picture.height = gdk_texture_get_height(texture);
    picture.bytes.resize(std::size_t(picture.width * picture.height * 4));
    gdk_texture_download(texture, picture.bytes.data(), std::size_t(picture.width) * 4);
    g_object_unref(texture);
    return picture;
}

/// Every label's text in `widget`'s tree, in order, with the hidden ones left out.
void collectTexts(Gtk::Widget& widget, std::vector<std::string>& out) {
    // Returning here drops the whole subtree, so a visible label inside a hidden box isn't listed.
    // The flag is the widget's own: starting below a hidden parent still lists what is there.
    if (!widget.get_visible()) return;
    // get_text() gives the text without its markup, so tests compare against what is read on
    // screen. A button's caption counts too, since it is a label inside the button.
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out.push_back(label->get_text());
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) collectTexts(*child, out);
}

std::vector<std::string> texts(Gtk::Widget& widget) {
    std::vector<std::string> out;
    collectTexts(widget, out);
    return out;
}

/// GTK's warnings and criticals logged since it was made; they still reach the log as before.
class GtkComplaints {
public:
    // GLib accepts a log writer once per process, so the first instance installs it and it stays.
    // Later instances just note where the shared count stands.
    GtkComplaints() {
        static std::once_flag installed;
        std::call_once(installed, [] { g_log_set_writer_func(&GtkComplaints::write, nullptr, nullptr); });
        from_ = count_;
    }
    // Counts from this instance's own start, so complaints logged by earlier tests don't show up
    // here.
    int seen() const { return count_ - from_; }

private:
    // GLib may call the writer from whichever thread logs, which is why the count is atomic.
    static GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
        // The level is a set of bits, so it is masked rather than compared. A negative field
        // length is GLib's sign for a null-terminated string; a field with an explicit length
        // can't be read as a C string and is passed over. The domain must be exactly "Gtk", so
        // warnings from GLib or GObject aren't counted.
        if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL))
            for (gsize i = 0; i < count; ++i)
                if (std::string_view(fields[i].key) == "GLIB_DOMAIN" && fields[i].length < 0 &&
                    std::string_view(static_cast<const char*>(fields[i].value)) == "Gtk")
                    ++count_;
        // Hands the message on unchanged, so that it is still printed and fatal levels keep their
        // effect.
        return g_log_writer_default(level, fields, count, data);
    }
    // Shared by all instances and not reset; an instance subtracts from_ instead.
    static inline std::atomic<int> count_ = 0;
    int from_ = 0;
};

// The text must equal a whole label, not a part of one. Hidden labels don't count, so this also
// tells whether a line has been taken off the page.
bool shows(Gtk::Widget& widget, const std::string& text) {
    const auto all = texts(widget);
    return std::find(all.begin(), all.end(), text) != all.end();
}

// Gives a test its own settings file, home directory and manual clock. Time moves only through
// scheduler.advance(), while GTK's own work, such as mapping and drawing, needs the real main loop
// to be pumped.
class WelcomeWindowTest : public ::testing::Test {
protected:
    // GTK must be initialised before the first widget is made. The application is static so that
    // it outlives the tests, and NON_UNIQUE keeps it from handing over to another running instance
    // with the same id.
    static void SetUpTestSuite() {
        gtk_init();
        static auto application = Gtk::Application::create("org.tovra.WelcomeTest", Gio::Application::Flags::NON_UNIQUE);
    }

    WelcomeWindowTest() {
        // The key store comes first because the client is built on a reference to it.
        ai.keys = std::make_unique<MemoryKeyStore>(main);
        ai.client = std::make_unique<AIClient>(*ai.keys, main, scheduler, clock);
        AILocal::Options options;
        // No servers, an empty home and a PATH that leads nowhere keep the search from turning up
        // tools installed on the machine that runs the tests.
        options.servers = std::map<std::string, std::string>{};
        options.home = home.path().string();
        options.processEnvironment = AILocal::Environment{{"HOME", home.path().string()}, {"PATH", "/nonexistent"}};
        // The listing function drops its callback, so a listing asked for through this service
        // gets no answer. Tests that need one use flow().
        ai.local = std::make_unique<AILocal>(
            main, [](const AIProvider::Preset&, const std::string&, double, std::function<void(AIClient::ModelsResult)>) {},
            options);
    }

    // This has to happen in the destructor's body: the members are still alive here and are
    // destroyed right after it.
    ~WelcomeWindowTest() override {
        // The searches still running answer into the main loop; let them land before the services go.
        pumpFor(50ms);
    }

    // What a Welcome needs, wired to this fixture. The hooks keep a pointer to the fixture, and
    // the document window is looked up when the hook is called, so a test may show or drop the
    // document after making the services.
    Welcome::Services services(std::optional<std::string> address = std::nullopt) {
        Welcome::Hooks hooks;
        hooks.documentWindow = [this] { return document.get(); };
        hooks.dialogAttached = &Welcome::dialogAttached;
        // Captured by value, because the hook is called long after this function's parameter is
        // gone.
        hooks.crashAddress = [address] { return address; };
        hooks.startCrashReports = [this] { ++crashStarts; };
        return {defaults, scheduler, main, ai, appearance, std::move(hooks)};
    }

    // A failed ASSERT in here leaves just this helper, not the test that called it.
    void showDocument() {
        document = std::make_unique<Gtk::Window>();
        document->set_title("Untitled");
        document->set_default_size(900, 700);
        document->present();
        ASSERT_TRUE(pumpUntil([&] { return document->get_mapped(); }));
    }

    /// The welcome window on show, drawn.
    WelcomeWindow& shown(Welcome& welcome) {
        // The order of the conditions matters: window() is null until the launch delay has passed.
        // A mapped window may not have its size yet, and drawing needs one.
        EXPECT_TRUE(pumpUntil([&] {
            return welcome.window() && welcome.window()->window().get_mapped() && welcome.window()->window().get_width() > 0;
        }));
        return *welcome.window();
    }

    /// A flow on the fixture's clock whose searches and listings wait for the test to answer.
    std::shared_ptr<WelcomeModel> flow() {
        // The listing hook stores the address and the callback side by side instead of going to a
        // network. A test later plays the service by calling answers.back() with a list of models
        // or a Failure. The search hook does nothing, so results come in through
        // model->searched().
        WelcomeModel::Services flowServices{
            defaults, scheduler, *ai.keys,
            [this](const AIProvider::Preset&, std::string base, std::string, double,
                   std::function<void(AIClient::ModelsResult)> done) {
                listings.push_back(base);
                answers.push_back(std::move(done));
            },
            [](WelcomeModel::Search) {}, {}, {}};
        // With these two flags, step 1 is the page with the showcase and step 2 the provider page,
        // which is where the numbers given to setAt() come from. The flags the other way round
        // lead from the welcome page straight to the crash page.
        return WelcomeModel::make(flowServices, false, true);
    }

    /// A welcome window on `model`, on show.
    std::unique_ptr<WelcomeWindow> open(const std::shared_ptr<WelcomeModel>& model) {
        // The window shares the model with the test, so a test can drive the flow from outside and
        // look at what the page makes of it.
        auto window = std::make_unique<WelcomeWindow>(model, scheduler, appearance, [] {});
        window->window().present();
        EXPECT_TRUE(pumpUntil([&] { return window->window().get_mapped() && window->window().get_width() > 0; }));
        return window;
    }

    // Grows in step with answers: listings[i] is the address that answers[i] was asked about.
    std::vector<std::string> listings;
    std::vector<std::function<void(AIClient::ModelsResult)>> answers;
    // The order of the members matters from here on. They are built from top to bottom and
    // destroyed in reverse: the settings need config and the scheduler, the scheduler needs the
    // clock, and the appearance needs the settings.
    TempDir config;
    TempDir home;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    MainQueue main;
    // The file lives in this test's own temporary directory, so the settings start out empty. The
    // comparisons of the whole persistent domain depend on that.
    Defaults defaults{config.path() / "settings.json", scheduler, Defaults::Options{0ms, false}};
    AiServices ai;
    AppearanceService appearance{defaults};
    // Null until showDocument(), and after a reset. Welcome then has no document window to open
    // over.
    std::unique_ptr<Gtk::Window> document;
    int crashStarts = 0;
};

}  // namespace

// Runs through 3 addresses and 2 values for each of 3 flags, 24 cases in all. In 9 of them a
// question is pending: 4 for crash reports, 6 for the AI offer, and one of those is both.
TEST_F(WelcomeWindowTest, OpensASecondAfterLaunchWhenAQuestionIsPendingAndWritesItsFlags) {
    showDocument();
    struct Case {
        std::optional<std::string> address;
        bool enabled, offered, asked;
    };
    std::vector<Case> cases;
    // No address and an empty address must behave alike: there is nowhere to send reports, so the
    // crash question isn't asked.
    for (const auto& address : {std::optional<std::string>(), std::optional<std::string>(""),
                                std::optional<std::string>("https://reports.example/1")})
        for (const bool enabled : {false, true})
            for (const bool offered : {false, true})
                for (const bool asked : {false, true}) cases.push_back({address, enabled, offered, asked});
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "address " << c.address.value_or("(none)") << ", aiEnabled " << c.enabled
                                        << ", aiOffered " << c.offered << ", crashReportsAsked " << c.asked);
        // Writes all three flags, because the settings are shared by the whole loop and the
        // previous case may have changed them by opening its window.
        defaults.setMany(storedValues({{"aiEnabled", c.enabled}, {"aiOffered", c.offered}, {"crashReportsAsked", c.asked}}));
        // The expected answers, worked out apart from Welcome. With a real address, aiEnabled
        // false, aiOffered true and crashReportsAsked false, crash is true and offer false: the
        // window opens with a crash step and no AI step, and crashReportsAsked turns true.
        const bool crash = c.address && !c.address->empty() && !c.asked;
        const bool offer = !c.enabled && !c.offered;
        // Made inside the loop so that it and its window are gone before the next case begins.
        Welcome welcome(services(c.address));
        EXPECT_EQ(welcome.showAtLaunch(), crash || offer);
        // Stopping at 999 ms and then adding 1 ms pins the delay to exactly one second.
        // showAtLaunch() merely tells whether a window is due.
        scheduler.advance(999ms);
        EXPECT_EQ(welcome.window(), nullptr);
        EXPECT_EQ(defaults.get(keys::aiOffered), c.offered) << "nothing is written before it opens";
        scheduler.advance(1ms);
        // An ASSERT, since the lines below go through the window.
        ASSERT_EQ(welcome.window() != nullptr, crash || offer);
        EXPECT_EQ(defaults.get(keys::crashReportsAsked), c.asked || crash);
        EXPECT_EQ(defaults.get(keys::aiOffered), c.offered || offer);
        // With nothing pending there is no window and no flow to look into; the flags have been
        // checked by now.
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
        // In a block of its own, so that this Welcome is gone before the second one stands in for
        // the next launch.
        Welcome welcome(services());
        EXPECT_TRUE(welcome.showAtLaunch());
        scheduler.advance(1s);
        EXPECT_EQ(welcome.window(), nullptr);
        // An empty object means that neither flag was written. Had aiOffered been set here, the
        // second half of the test would find nothing left to offer.
        EXPECT_EQ(defaults.persistentDomain(), nlohmann::json::object()) << "due again at the next launch";
    }
    dialog.hide();
    // From here on the documentWindow hook returns null, so the window opens without a parent.
    document.reset();
    // No crash address is given, so the AI offer is the sole question. That is why a single flag
    // is left in the settings at the end.
    Welcome welcome(services());
    EXPECT_TRUE(welcome.showAtLaunch());
    scheduler.advance(1s);
    auto& window = shown(welcome);
    EXPECT_EQ(window.window().get_transient_for(), nullptr);
    EXPECT_EQ(window.window().get_width(), WelcomeView::kWidth);
    EXPECT_GE(window.window().get_height(), WelcomeView::kMinimumHeight);

    // Closed at once: the flow goes with the window, and only the flag stays.
    window.window().close();
    // Closing is finished by the main loop. Once this holds, `window` refers to a window that
    // Welcome has let go, so it must not be used below.
    ASSERT_TRUE(pumpUntil([&] { return !welcome.window(); }));
    EXPECT_EQ(welcome.current(), nullptr);
    EXPECT_EQ(defaults.persistentDomain(), (nlohmann::json{{"aiOffered", true}}));
}

TEST_F(WelcomeWindowTest, PagesAreDrawnOnPaperThatFollowsTheAppearance) {
    showDocument();
    // Set explicitly, so that the desktop's own preference doesn't decide the first picture.
    defaults.set(keys::appAppearance, Appearance::Light);
    // The address is there to bring the crash page into the flow.
    Welcome welcome(services("https://reports.example/1"));
    ASSERT_TRUE(welcome.showAtLaunch());
    scheduler.advance(1s);
    auto& window = shown(welcome);
    // The band's paper, under the title bar at the window's left edge.
    const auto paper = [&](const Picture& picture) { return picture.at(8, 60); };

    const auto light = draw(window.window(), "welcome-light");
    EXPECT_GT(light.colours(), 50u) << "the page is drawn";
    // Light paper must have a red above 220 and dark paper one below 80. The wide gap keeps a
    // half-changed frame from passing as either.
    EXPECT_GT(paper(light)[0], 220);

    // The crash question comes last in the flow, hence the index size - 1.
    welcome.current()->setAt(int(welcome.current()->steps().size()) - 1);
    ASSERT_EQ(window.view().shown(), Step::crash);
    ASSERT_NE(window.view().sendReports(), nullptr);
    window.view().sendReports()->set_active(true);
    // Flipping the switch on the page must reach the model, not just the widget.
    EXPECT_TRUE(*welcome.current()->sendReports());
    EXPECT_EQ(window.view().mainButton().get_label(), "Get Started");
    const auto crashLight = draw(window.window(), "crash-light");
    EXPECT_GT(crashLight.colours(), 50u);

    // Switching the appearance recolours the band with the next frame.
    defaults.set(keys::appAppearance, Appearance::Dark);
    // The style classes change together with the setting, before a frame is drawn. The old class
    // has to go as well, or the rules for both papers would match the button.
    EXPECT_TRUE(window.window().has_css_class(Paper::styleClass(true)));
    EXPECT_TRUE(window.view().mainButton().has_css_class(Paper::styleClass(true)));
    EXPECT_FALSE(window.view().mainButton().has_css_class(Paper::styleClass(false)));
    // Declared outside the wait so that the last picture drawn is still there for the count below.
    Picture dark;
    // Draws afresh on each attempt, since the new colours arrive with a later frame. It gives up
    // after three seconds.
    EXPECT_TRUE(pumpUntil([&] {
        dark = draw(window.window(), "crash-dark");
        return paper(dark)[0] < 80;
    }, 3s));
    EXPECT_GT(dark.colours(), 50u);
    // Going back while dark checks that a page shown after the switch takes the dark paper too.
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
    // The state as a string, one letter a line from the top: T for typeset, S for source. "TSS"
    // means that just the first line has turned.
    const auto typeset = [&] {
        std::string out;
        for (int i = 0; i < MarkdownBecomesType::kLines; ++i) out += lines.typeset(i) ? 'T' : 'S';
        return out;
    };
    // The loop repeats every 5.0 s. The first line turns at 1.8 s and back at 5.0 s, then at 6.8 s
    // and back at 10.0 s. The other two follow 0.18 s and 0.36 s later, so 1980 ms gives "TTS" and
    // 5180 ms gives "SST".
    struct Moment {
        std::chrono::milliseconds at;
        const char* lines;
    };
    // From the start: the source for 1.8 s, the lines turn 0.18 s apart; back at 5.0 s; again at 6.8 s.
    const Moment moments[] = {{1799ms, "SSS"}, {1800ms, "TSS"}, {1980ms, "TTS"}, {2160ms, "TTT"}, {4999ms, "TTT"},
                              {5000ms, "STT"}, {5180ms, "SST"}, {5360ms, "SSS"}, {6800ms, "TSS"}, {10000ms, "STT"}};
    std::chrono::milliseconds now{0};
    for (const auto& moment : moments) {
        // The moments count from the start while advance() takes a distance, so the step is the
        // difference: 1 ms from 1799 to 1800.
        scheduler.advance(moment.at - now);
        now = moment.at;
        EXPECT_EQ(typeset(), moment.lines) << "at " << moment.at.count() << " ms";
    }

    // Reduced motion: typeset at once, for good.
    MarkdownBecomesType still(scheduler, false);
    // Checked before the clock moves and again after 20 s, which is four full rounds of the
    // animated loop.
    for (int i = 0; i < MarkdownBecomesType::kLines; ++i) EXPECT_TRUE(still.typeset(i));
    scheduler.advance(20s);
    for (int i = 0; i < MarkdownBecomesType::kLines; ++i) EXPECT_TRUE(still.typeset(i));

    // Leaving the welcome page ends its loop.
    ManualClock pageClock;
    // A scheduler of its own, because `lines` above still has its loop waiting on the fixture's
    // one. That would keep pending() from reaching 0.
    ManualScheduler pageScheduler(pageClock);
    WelcomeModel::Services modelServices{defaults, pageScheduler, *ai.keys, {}, [](WelcomeModel::Search) {}, {}, {}};
    // With these flags the crash page follows the welcome page directly, so one next() leaves the
    // animation behind.
    const auto model = WelcomeModel::make(modelServices, true, false);
    WelcomeView view(model, pageScheduler, true);
    ASSERT_NE(view.animation(), nullptr);
    EXPECT_GT(pageScheduler.pending(), 0u);
    model->next();
    EXPECT_EQ(view.shown(), Step::crash);
    // The animation goes with its page, and its timer must go too. A timer left waiting would call
    // into a page that no longer exists.
    EXPECT_EQ(view.animation(), nullptr);
    EXPECT_EQ(pageScheduler.pending(), 0u);
    model->back();
    ASSERT_NE(view.animation(), nullptr);
    EXPECT_FALSE(view.animation()->typeset(0)) << "coming back starts from the source";
}

TEST(MarkdownBecomesType, MarksAreCutAtEveryPairOfStars) {
    // marked() keeps the stars on show in this colour, while bold() takes them out. The colour is
    // read from Paper so that the expected text follows a change there.
    const std::string mark = "<span foreground=\"" + Paper::vermilion().hex() + "\">**</span>";
    struct Case {
        const char* text;
        std::string marked, bold;
    };
    // The text is cut at each "**" and every second piece is the marked one. "One **unclosed"
    // gives "One " and "unclosed"; the second piece is closed although the text doesn't close it,
    // since Pango refuses markup with an open tag. Characters special to markup are escaped.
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

TEST_F(WelcomeWindowTest, TheProviderPageWaitsForTheSearchAndFollowsTheChoice) {
    defaults.set(keys::appAppearance, Appearance::Light);
    const auto model = flow();
    model->setAt(2);
    const auto window = open(model);
    auto* page = window->view().provider();
    ASSERT_NE(page, nullptr);

    // Before the search answers: the waiting row, no rows and no cards to press, no diagram.
    EXPECT_TRUE(page->waiting().get_visible());
    EXPECT_TRUE(page->rows().empty());
    // The cards exist while the search is running, which is why front() is allowed, but they
    // aren't on screen and can't be pressed.
    EXPECT_FALSE(page->cards().front().button->is_drawable());
    EXPECT_FALSE(page->flow().drawn());
    EXPECT_GT(draw(window->window(), "provider-waiting").colours(), 50u);

    // Nothing found: the line, then the services' cards, none chosen.
    model->searched({}, std::nullopt);
    // The page follows searched() at once, without the main loop being pumped.
    EXPECT_FALSE(page->waiting().get_visible());
    EXPECT_TRUE(page->nothing().get_visible());
    EXPECT_TRUE(shows(page->widget(), "No AI tools found on this computer."));
    // The heading belongs to the found tools, so it must be gone when there are none.
    EXPECT_FALSE(shows(page->widget(), "On This Computer"));
    std::vector<std::string> cards;
    // The ids are compared as a list, which fixes the order of the cards as well as their number.
    // The entry for one's own service comes last.
    for (const auto& card : page->cards()) cards.push_back(card.id);
    EXPECT_EQ(cards, (std::vector<std::string>{"anthropic", "openai", "gemini", "openrouter", "mistral", "custom"}));
    EXPECT_FALSE(page->flow().drawn()) << "nothing chosen yet";
    for (const bool dark : {false, true}) {
        defaults.set(keys::appAppearance, dark ? Appearance::Dark : Appearance::Light);
        EXPECT_GT(draw(window->window(), std::string("provider-none-") + (dark ? "dark" : "light")).colours(), 50u);
    }
}

TEST_F(WelcomeWindowTest, RowsAndCardsChooseAndTheDiagramFollows) {
    const auto model = flow();
    model->setAt(2);
    const auto window = open(model);
    auto& page = *window->view().provider();
    // The second argument is the suggestion. It names claude, although ollama comes first in the
    // list, so the first step below can tell the suggestion apart from plainly taking the first
    // row.
    model->searched({{"ollama", "http://127.0.0.1:11434/v1", {"llama3"}}, {"claude", "", {}}},
                    AIFound{"claude", "", {}});

    std::vector<std::string> rows;
    for (const auto& row : page.rows()) rows.push_back(row.id);
    EXPECT_EQ(rows, (std::vector<std::string>{"ollama", "claude"})) << "in the list's order";
    EXPECT_TRUE(shows(page.widget(), "On This Computer"));
    EXPECT_TRUE(shows(page.widget(), "Uses your Claude plan. Sends the text to Anthropic."));
    EXPECT_TRUE(shows(page.widget(), "Runs on this computer. The text stays here."));
    EXPECT_FALSE(page.nothing().get_visible());

    // Looks through rows and cards together, so a choice that forgot to clear the other list would
    // show up as two ids.
    const auto chosen = [&] {
        std::vector<std::string> out;
        for (const auto* list : {&page.rows(), &page.cards()})
            for (const auto& choice : *list)
                if (choice.button->has_css_class("chosen")) out.push_back(choice.id);
        return out;
    };
    // Rows alone carry a check mark, so choosing a card must leave this list empty.
    const auto checked = [&] {
        std::vector<std::string> out;
        for (const auto& row : page.rows())
            if (std::string(row.check->get_icon_name()) == "emblem-ok-symbolic") out.push_back(row.id);
        return out;
    };
    // Inside this test the name Step means a press and what follows from it, and hides the alias
    // for the model's steps.
    struct Step {
        std::string press;
        std::vector<std::string> chosen, checked;
        std::string caption, symbol;
    };
    // The steps build on one another. The empty press matches no id, so nothing is clicked and the
    // suggestion is what gets checked. Later presses go from row to card and must undo the choice
    // before them.
    const Step steps[] = {
        {"", {"claude"}, {"claude"}, "Goes to Anthropic", "weather-overcast-symbolic"},
        {"ollama", {"ollama"}, {"ollama"}, "Stays on this computer", "computer-symbolic"},
        {"openrouter", {"openrouter"}, {}, "Goes to OpenRouter", "weather-overcast-symbolic"},
        {"gemini", {"gemini"}, {}, "Goes to Google Gemini", "weather-overcast-symbolic"},
        {"custom", {"custom"}, {}, "Goes to the service", "weather-overcast-symbolic"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.press);
        for (const auto* list : {&page.rows(), &page.cards()})
            for (const auto& choice : *list)
                if (choice.id == step.press) g_signal_emit_by_name(choice.button->gobj(), "clicked");
        EXPECT_EQ(chosen(), step.chosen);
        EXPECT_EQ(checked(), step.checked);
        EXPECT_EQ(page.flow().shownCaption(), step.caption);
        EXPECT_EQ(page.flow().shownSymbol(), step.symbol);
        EXPECT_TRUE(page.flow().drawn());
    }
    // The card carries the short name; the diagram and the notes the preset's.
    const auto& gemini = *std::find_if(page.cards().begin(), page.cards().end(), [](const auto& c) { return c.id == "gemini"; });
    EXPECT_TRUE(shows(*gemini.button, "Gemini"));
    // The last press is still the model's choice, so the pictures below show the page with the
    // custom card chosen.
    EXPECT_EQ(*model->choice(), "custom");
    for (const bool dark : {false, true}) {
        defaults.set(keys::appAppearance, dark ? Appearance::Dark : Appearance::Light);
        EXPECT_GT(draw(window->window(), std::string("provider-found-") + (dark ? "dark" : "light")).colours(), 50u);
    }
}

TEST_F(WelcomeWindowTest, TheSetUpPageAsksWhatTheChoiceStillNeeds) {
    const AIFound ollama{"ollama", "http://127.0.0.1:11434/v1", {"llama3", "qwen"}};
    // `address` and `key` tell which rows are visible. `model` is either "picker" or the line
    // shown in its place, `notes` is the full list in order, and `link` tells whether there is a
    // page to get a key from.
    struct Case {
        std::string choice, base;
        const char* title;
        bool address, key;
        std::string addressHint, keyHint, model;
        std::vector<std::string> notes;
        bool link;
    };
    const std::string keyring = "Tovra keeps the key in your keyring and sends it only to ";
    const Case cases[] = {
        {"anthropic", "", "Set Up Anthropic", false, true, "https://api.anthropic.com/v1", "Required",
         "Listed once the key is checked",
         {keyring + "Anthropic.", "Anthropic bills for what you use, separately from any ChatGPT or Claude plan.",
          "Get an API key from Anthropic"},
         true},
        {"gemini", "", "Set Up Gemini", false, true, "https://generativelanguage.googleapis.com/v1beta/openai", "Required",
         "Listed once the key is checked",
         {keyring + "Google Gemini.",
          "Google Gemini bills for what you use, separately from any ChatGPT or Claude plan.",
          "Get an API key from Google Gemini"},
         true},
        {"custom", "", "Set Up Another Service", true, true, WelcomeSetup::kExampleAddress, "Optional",
         "Listed once the address answers",
         {"Tovra keeps the key in your keyring and sends it only to the address above."}, false},
        {"custom", "https://llm.example.org/v1", "Set Up Another Service", true, true, WelcomeSetup::kExampleAddress,
         "Optional", "Listed once the address answers", {keyring + "llm.example.org."}, false},
        {"ollama", "", "Set Up Ollama", true, false, "http://127.0.0.1:11434/v1", "", "picker",
         {"Runs on this computer. The text stays here."}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice + " " + c.base);
        const auto model = flow();
        // The models found along with ollama are what its picker shows. No listing is answered in
        // this test, so the services stay at the line that says when their models will be listed.
        model->searched({ollama}, std::nullopt);
        model->setAt(2);
        model->setChoice(c.choice);
        model->next();
        ASSERT_EQ(model->current(), Step::setup);
        // Set before the window opens, so this checks what the page reads from the model when it
        // is built, not how it reacts to typing.
        if (!c.base.empty()) model->setBase(c.base);
        const auto window = open(model);
        auto& page = *window->view().setup();
        EXPECT_TRUE(shows(window->view().widget(), c.title));
        EXPECT_EQ(page.addressRow().get_visible(), c.address);
        EXPECT_EQ(page.keyRow().get_visible(), c.key);
        EXPECT_EQ(std::string(page.address().get_placeholder_text()), c.addressHint);
        if (c.key) {
            EXPECT_EQ(std::string(page.key().property_placeholder_text().get_value()), c.keyHint);
        }
        EXPECT_EQ(page.modelState(), c.model);
        EXPECT_EQ(page.notes(), c.notes);
        EXPECT_EQ(page.link() != nullptr, c.link);
        if (page.link()) {
            EXPECT_EQ(std::string(page.link()->get_uri()).substr(0, 8), "https://");
        }
        // Three kinds of caption: a tool on this computer, a preset under its full name, and a
        // custom service under its host or, lacking an address, as "the service".
        EXPECT_EQ(page.flow().shownCaption(),
                  c.choice == "ollama" ? "Stays on this computer"
                  : c.choice != "custom" ? "Goes to " + AIProvider::Preset::named(c.choice).name
                  : c.base.empty()       ? "Goes to the service"
                                         : "Goes to llm.example.org");
        // The "-host" in the name keeps the two custom cases from overwriting each other's
        // pictures.
        for (const bool dark : {false, true}) {
            defaults.set(keys::appAppearance, dark ? Appearance::Dark : Appearance::Light);
            EXPECT_GT(draw(window->window(), "setup-" + c.choice + (c.base.empty() ? "" : "-host") + (dark ? "-dark" : "-light"))
                          .colours(),
                      50u);
        }
    }
}

TEST_F(WelcomeWindowTest, TheModelRowAndTheNotesFollowTheListing) {
    const auto model = flow();
    model->searched({}, std::nullopt);
    model->setAt(2);
    model->setChoice("openai");
    model->next();
    const auto window = open(model);
    auto& page = *window->view().setup();
    ASSERT_NE(page.link(), nullptr);

    // Typed into the field, the key reaches the flow, and the listing starts after the pause.
    page.key().set_text("sk-1");
    // Setting the text counts as typing: the field's change signal carries it to the model at
    // once, while the listing waits for the pause.
    EXPECT_EQ(*model->key(), "sk-1");
    scheduler.advance(WelcomeModel::kCheckDelay);
    // Exactly one listing, and an ASSERT because answers.back() on an empty list would be
    // undefined.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(page.modelState(), "listing");

    // A failure: its message leads the notes, and the key page's link goes until it is cleared.
    answers.back()(AIProvider::Failure{"The key was refused."});
    // The answer reaches the page within the call, so no pumping is needed between answering and
    // checking.
    EXPECT_EQ(page.notes().front(), "The key was refused.");
    // link() is asked anew each time instead of being kept, because the link comes and goes with
    // the notes.
    EXPECT_EQ(page.link(), nullptr);
    EXPECT_EQ(page.modelState(), "Listed once the key is checked");

    // Return in the key field goes on: here it lists again.
    g_signal_emit_by_name(page.key().gobj(), "activate");
    // The clock hasn't moved since Return was pressed, so this listing started without the pause.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(page.modelState(), "listing");
    // An empty list is an answer, not a failure: the page says that there are no models instead of
    // showing a problem.
    answers.back()(std::vector<std::string>{});
    EXPECT_EQ(page.modelState(), "No models");

    // A new key clears the problem: the link is back.
    page.key().set_text("sk-2");
    EXPECT_NE(page.link(), nullptr);
    scheduler.advance(WelcomeModel::kCheckDelay);
    ASSERT_EQ(answers.size(), 3u);
    answers.back()(std::vector<std::string>{"gpt-a", "gpt-b"});
    EXPECT_EQ(page.modelState(), "picker");
    // The first model listed is taken unasked, so the flow has a model before the user touches the
    // picker.
    EXPECT_EQ(page.models().get_selected(), 0u);
    EXPECT_EQ(*model->model(), "gpt-a");
    page.models().set_selected(1);
    EXPECT_EQ(*model->model(), "gpt-b") << "the picker writes the model";
    // The page has redrawn its notes and model row several times by now. Had it also filled in the
    // field again, text and cursor could be lost in mid-typing.
    EXPECT_EQ(std::string(page.key().get_text()), "sk-2") << "typing is not undone by the redraw";
}

TEST(ProviderTile, SymbolsColoursAndInitials) {
    struct Case {
        const char* id;
        std::optional<std::string> symbol;
        std::string initial;
    };
    // No symbol is expected for gemini, openrouter and groq, which is what nullopt stands for. An
    // initial is given in all cases, also for those that have a symbol.
    const Case cases[] = {{"claude", "utilities-terminal-symbolic", "C"}, {"ollama", "computer-symbolic", "O"},
                          {"custom", "network-server-symbolic", "C"},     {"gemini", std::nullopt, "G"},
                          {"openrouter", std::nullopt, "O"},              {"groq", std::nullopt, "G"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ProviderTile::symbol(c.id), c.symbol);
        EXPECT_EQ(ProviderTile::initial(c.id), c.initial);
    }
    EXPECT_EQ(ProviderTile::colour("anthropic").hex(), "#cc7854");
    // Compared with another id that has no colour of its own, so the shade of grey can change
    // without touching this test.
    EXPECT_EQ(ProviderTile::colour("groq").hex(), ProviderTile::colour("codex").hex()) << "grey without a colour";
}

TEST(AIShowcase, MarkedTextRendersBeforeAfterAndAsTheChange) {
    const std::string del = "<span strikethrough=\"true\" fgalpha=\"55%\" background=\"#e01b24\" bgalpha=\"14%\">";
    const std::string ins = "<span background=\"#2ec27e\" bgalpha=\"18%\" underline=\"single\" underline_color=\"#2ec27e\">";
    // [-x-] marks a deletion and {+x+} an insertion. plain() keeps the deletions, after() the
    // insertions, and marked() both in their spans. "[-discus-]{+discuss+} the [-the -]plan" thus
    // reads "discus the the plan" before and "discuss the plan" after. A mark that isn't closed
    // stays as ordinary text.
    struct Case {
        const char* text;
        std::string plain, after, marked;
    };
    const Case cases[] = {
        {"We meet on Tuesday to [-discus-]{+discuss+} the [-the -]plan for March.",
         "We meet on Tuesday to discus the the plan for March.", "We meet on Tuesday to discuss the plan for March.",
         "We meet on Tuesday to " + del + "discus</span>" + ins + "discuss</span> the " + del + "the </span>plan for March."},
        {"The beta starts [-in May-]{+on 4 May+}.", "The beta starts in May.", "The beta starts on 4 May.",
         "The beta starts " + del + "in May</span>" + ins + "on 4 May</span>."},
        {"Every tester gets [-a-]{+an+} invite and a short guide.", "Every tester gets a invite and a short guide.",
         "Every tester gets an invite and a short guide.",
         "Every tester gets " + del + "a</span>" + ins + "an</span> invite and a short guide."},
        {"No marks at all.", "No marks at all.", "No marks at all.", "No marks at all."},
        {"Fish & <chips> [-&-]{+<b>+}", "Fish &amp; &lt;chips&gt; &amp;", "Fish &amp; &lt;chips&gt; &lt;b&gt;",
         "Fish &amp; &lt;chips&gt; " + del + "&amp;</span>" + ins + "&lt;b&gt;</span>"},
        {"Unclosed [-mark and {+one", "Unclosed [-mark and {+one", "Unclosed [-mark and {+one",
         "Unclosed [-mark and {+one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AIShowcase::plain(c.text), c.plain);
        EXPECT_EQ(AIShowcase::after(c.text), c.after);
        EXPECT_EQ(AIShowcase::marked(c.text), c.marked);
        // Pango takes null for the results that aren't wanted and -1 for a null-terminated text.
        // This looks at the expected string, which the line above has just found equal to the real
        // one.
        EXPECT_TRUE(pango_parse_markup(c.marked.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr)) << "valid markup";
    }
}

TEST_F(WelcomeWindowTest, TheShowcaseCyclesOnItsClockUntilTheUserActs) {
    using Demo = AIShowcase::Demo;
    AIShowcase showcase(scheduler, true);
    EXPECT_EQ(showcase.count().get_text(), "Tovra comes with 18 actions, and you can write your own.");
    // A demonstration lasts 0.7 + 4.5 = 5.2 s, so the four begin at 0, 5.2, 10.4 and 15.6 s, and
    // the round starts again at 20.8 s. Its answer comes 0.7 s in, as at 5.9 s for the second.
    struct Moment {
        std::chrono::milliseconds at;
        Demo shown;
        bool answered;
    };
    // The answer 0.7 s after each demonstration comes, the next 4.5 s after that, and round again.
    const Moment moments[] = {{0ms, Demo::proofread, false},     {699ms, Demo::proofread, false},
                              {700ms, Demo::proofread, true},    {5199ms, Demo::proofread, true},
                              {5200ms, Demo::translate, false},  {5900ms, Demo::translate, true},
                              {10400ms, Demo::diagram, false},   {15600ms, Demo::review, false},
                              {16300ms, Demo::review, true},     {20800ms, Demo::proofread, false}};
    std::chrono::milliseconds now{0};
    for (const auto& moment : moments) {
        scheduler.advance(moment.at - now);
        now = moment.at;
        EXPECT_EQ(showcase.shown(), moment.shown) << "at " << moment.at.count() << " ms";
        EXPECT_EQ(showcase.answered(), moment.answered) << "at " << moment.at.count() << " ms";
    }
    EXPECT_TRUE(showcase.chip(Demo::proofread).has_css_class("shown"));

    // A chip during the wait: its demonstration answers, then stays.
    scheduler.advance(2s);
    g_signal_emit_by_name(showcase.chip(Demo::diagram).gobj(), "clicked");
    // At 22.8 s the first demonstration had its answer and was waiting for its successor. The
    // click replaces that wait with a new one for the chosen demonstration's answer.
    EXPECT_EQ(showcase.shown(), Demo::diagram);
    EXPECT_FALSE(showcase.answered());
    EXPECT_TRUE(showcase.chip(Demo::diagram).has_css_class("shown"));
    EXPECT_FALSE(showcase.chip(Demo::proofread).has_css_class("shown"));
    scheduler.advance(700ms);
    EXPECT_TRUE(showcase.answered());
    // Longer than a whole round of 20.8 s, so a cycle still running would have moved on.
    scheduler.advance(30s);
    EXPECT_EQ(showcase.shown(), Demo::diagram);
    // Staying put isn't enough: no timer may be left at all, or the page would keep waking up.
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(WelcomeWindowTest, TakingAndDiscardingChangeOnlyWhatThePageShows) {
    using Demo = AIShowcase::Demo;
    const std::string undo = "Edit ▸ Undo takes it back.";
    // The square brackets in the expected texts stand for the selected sample. Replace gives the
    // new sentence without them, and Discard leaves the old one selected.
    struct Case {
        Demo demo;
        const char* button;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {Demo::proofread, "Replace", {"We meet on Tuesday to discuss the plan for March.", undo}},
        {Demo::proofread, "Discard", {"[We meet on Tuesday to discus the the plan for March.]"}},
        {Demo::translate, "Replace", {"La reunión pasa al viernes a las diez.", undo}},
        {Demo::diagram, "Insert Below",
         {"Write a draft, send it for review, then publish it.", "Draft", "Review", "Publish", undo}},
        {Demo::diagram, "Discard", {"Write a draft, send it for review, then publish it."}},
        {Demo::review, "Keep All",
         {"Launch Plan", "The beta starts on 4 May.", "Every tester gets an invite and a short guide.", undo}},
        {Demo::review, "Revert All",
         {"Launch Plan", "The beta starts in May.", "Every tester gets a invite and a short guide."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // A fresh showcase for each case, because a decision ends the demonstration.
        AIShowcase showcase(scheduler, true);
        // Choosing starts the wait for the answer, even for the demonstration already on show. The
        // buttons exist once the answer is there.
        showcase.choose(c.demo);
        scheduler.advance(AIShowcase::kAnswer);
        ASSERT_TRUE(showcase.answered());
        auto* button = showcase.pageButton(c.button);
        ASSERT_NE(button, nullptr);
        g_signal_emit_by_name(button->gobj(), "clicked");
        // Discard and Revert All turn the change down; the other buttons take it. Either way the
        // user has acted, so chosen() is true below.
        EXPECT_EQ(showcase.taken(), std::string(c.button) != "Discard" && std::string(c.button) != "Revert All");
        EXPECT_TRUE(showcase.chosen());
        EXPECT_EQ(showcase.pageTexts(), c.texts);
        // pageButton() gives null for a button that isn't on the page.
        EXPECT_EQ(showcase.pageButton("Discard"), nullptr) << "the card is gone";
        scheduler.advance(20s);
        EXPECT_EQ(showcase.shown(), c.demo) << "no more advancing";
    }

    // Before any decision the proofread card shows the change beside the selected sample.
    AIShowcase fresh(scheduler, true);
    // Before the answer, the page holds nothing but the sample.
    EXPECT_EQ(fresh.pageTexts(), (std::vector<std::string>{"[We meet on Tuesday to discus the the plan for March.]"}));
    scheduler.advance(AIShowcase::kAnswer);
    // The card's text is read without its markup, so struck-out and inserted words run together:
    // "discus" and "discuss" become "discusdiscuss", and the second "the", which the change
    // deletes, is still there.
    EXPECT_EQ(fresh.pageTexts(),
              (std::vector<std::string>{"[We meet on Tuesday to discus the the plan for March.]", "Proofread",
                                        "We meet on Tuesday to discusdiscuss the the plan for March.", "Discard",
                                        "Replace"}));
}

TEST_F(WelcomeWindowTest, WithoutAnimationsTheShowcaseAnswersAtOnceAndStays) {
    using Demo = AIShowcase::Demo;
    AIShowcase showcase(scheduler, false);
    // True without moving the clock: with animations off there is no wait, and so no timer to
    // cancel later.
    EXPECT_TRUE(showcase.answered());
    EXPECT_NE(showcase.pageButton("Replace"), nullptr);
    EXPECT_EQ(scheduler.pending(), 0u);
    scheduler.advance(60s);
    EXPECT_EQ(showcase.shown(), Demo::proofread);
    // A choice by hand is answered just as directly, and again leaves no timer behind.
    showcase.choose(Demo::review);
    EXPECT_TRUE(showcase.answered());
    EXPECT_NE(showcase.pageButton("Keep All"), nullptr);
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(WelcomeWindowTest, TheShowcaseIsDrawnOnTheAIPage) {
    using Demo = AIShowcase::Demo;
    const auto model = flow();
    model->setAt(1);
    const auto window = open(model);
    auto* showcase = window->view().showcase();
    ASSERT_NE(showcase, nullptr);
    for (const auto demo : AIShowcase::kDemos) {
        showcase->choose(demo);
        // Lets the answer arrive first, so that the pictures show the demonstrations with their
        // results.
        scheduler.advance(AIShowcase::kAnswer);
        for (const bool dark : {false, true}) {
            defaults.set(keys::appAppearance, dark ? Appearance::Dark : Appearance::Light);
            const auto name = "showcase-" + std::to_string(int(demo)) + (dark ? "-dark" : "-light");
            EXPECT_GT(draw(window->window(), name).colours(), 50u) << name;
        }
    }
    EXPECT_FALSE(showcase->tightChips()) << "the chips fit the page's width";
    // Leaving the page ends its timers.
    showcase->choose(Demo::proofread);
    // The answer to the choice above is still awaited, so there is a timer for the page change to
    // end.
    EXPECT_GT(scheduler.pending(), 0u);
    // The showcase goes with its page, so the `showcase` pointer must not be used after this; the
    // next line asks the view again.
    model->setAt(2);
    EXPECT_EQ(window->view().showcase(), nullptr);
    EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(WelcomeWindowTest, PagesGoWithoutAComplaintFromGtk) {
    const auto model = flow();
    const auto window = open(model);
    // Made after the window is open, so that only complaints from changing pages count.
    const GtkComplaints complaints;
    // Every page shown, then left for the next or the one before; a page left goes whole.
    const int last = int(model->steps().size()) - 1;
    // Goes forwards, backwards and across several steps at once, from the first page to the last
    // and back.
    for (const int at : {1, 2, 1, 0, 1, last, 0}) {
        SCOPED_TRACE(at);
        model->setAt(at);
        ASSERT_EQ(window->view().shown(), model->current());
        auto* stack = dynamic_cast<Gtk::Stack*>(window->view().widget().get_first_child());
        ASSERT_NE(stack, nullptr);
        // Waits until the new page is mapped and has a size. Complaints about laying it out or
        // taking the old one away come from the main loop, and checking sooner could miss them.
        EXPECT_TRUE(pumpUntil([&] {
            const auto* page = stack->get_visible_child();
            return page && page->get_mapped() && page->get_width() > 0;
        }));
    }
    EXPECT_EQ(complaints.seen(), 0);
}

TEST_F(WelcomeWindowTest, ARowThatDoesNotFitShowsItsTightForm) {
    // One width has ample room for the long label and the other clearly too little. The 300 below
    // merely separates the two and isn't a limit of FitRow's.
    for (const int width : {900, 120}) {
        SCOPED_TRACE(width);
        Gtk::Window window;
        auto* roomy = Gtk::make_managed<Gtk::Label>("Proofread  Translate  Make Diagram  Review Whole Document");
        auto* tight = Gtk::make_managed<Gtk::Label>("P T M R");
        auto* row = Gtk::make_managed<FitRow>(*roomy, *tight);
        window.set_child(*row);
        window.set_default_size(width, -1);
        window.present();
        ASSERT_TRUE(pumpUntil([&] { return window.get_mapped() && row->get_width() > 0; }));
        EXPECT_EQ(row->tight(), width < 300);
        // The child-visible flag is the one a container sets while laying out its children. The
        // label's own visible flag is a different one and isn't what is checked here.
        EXPECT_EQ(roomy->get_child_visible(), width >= 300);
        window.close();
    }
}
