// The AI tab in a real settings window under a private X server: the picker's groups and the
// rows of each kind of provider, the offer, folders excluded through the desktop's chooser, and
// typed keys reaching a real Secret Service (gnome-keyring on the test's private session bus), or
// failing without one and staying out of every file.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <sys/stat.h>


#include "ai/AiServices.hpp"
#include "aiactions/AISettingsModel.hpp"
#include "aiactions/AISettingsPane.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "settingswindow/SettingsWindow.hpp"
#include "testing/Keyring.hpp"
#include "testing/MainLoop.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace tovra {
namespace {

using test::pumpUntil;

// Lets the settings window hold the AI pane through its SettingsPaneView interface. The pane is a
// public value member, so a test can reach its rows through this adapter while the window owns it.
class PaneView final : public SettingsPaneView {
public:
    PaneView(Defaults& defaults, AiServices& ai) : pane(defaults, ai, SettingsWindow::paneWidth()) {}
    Gtk::Widget& widget() override { return pane.widget(); }
    AISettingsPane pane;
};

// Each test gets its own services, settings file and folders below one temporary directory. The
// constructor wires the services, shown() opens the window on them, and the destructor takes the
// window down before the services it uses.
class AISettingsPaneTest : public ::testing::Test {
protected:
    // These tests make no Gtk::Application, which would otherwise set up gtkmm's wrapper types, so
    // both libraries are initialised by hand once, before the first widget exists.
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    AISettingsPaneTest() {
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(root / "home");
        ::mkdir((root / "work").c_str(), 0700);
        script(root / "shell", "[ \"$1\" = -ilc ] || exit 9\nexec /bin/sh -c \"$2\"");
        // The key store comes first because the client below is built on a reference to it.
        ai.keys = std::make_unique<SecretKeyStore>(queue);
        AIClient::Options options;
        // Nothing leaves this computer: the services' own hosts lead nowhere.
        for (const auto& preset : AIProvider::Preset::all())
            if (const auto host = AIProvider::host(preset.base); host && !AIProvider::loopback(*host))
                options.resolve.push_back(*host + ":443:127.0.0.1");
        ai.client = std::make_unique<AIClient>(*ai.keys, queue, scheduler, clock, options);
        AILocal::Options local;
        local.folder = root / "work";
        local.home = (root / "home").string();
        // The test's bin folder is first in PATH, so a script written there is found before an
        // installed program of the same name; /usr/bin and /bin remain for the tools scripts call.
        local.processEnvironment = AILocal::Environment{
            {"PATH", bin.string() + ":/usr/bin:/bin"}, {"HOME", (root / "home").string()}, {"SHELL", (root / "shell").string()}};
        local.servers = std::map<std::string, std::string>{};
        // The client and the local finder need each other. The finder reaches the client through a
        // callback that reads ai.client only when it is called, with an empty key; the client gets
        // a plain pointer to the finder afterwards.
        ai.local = std::make_unique<AILocal>(queue, [this](const AIProvider::Preset& preset, const std::string& base,
                                                           double seconds, std::function<void(AIClient::ModelsResult)> done) {
            ai.client->models(preset, base, "", seconds, std::move(done));
        }, local);
        ai.client->setLocal(ai.local.get());
    }
    ~AISettingsPaneTest() override {
        // The window goes while the services and settings its pane refers to still exist. The loop
        // then runs briefly, so queued answers are delivered before the members are destroyed.
        settings.reset();
        // Answers still on their way reach nothing.
        test::pumpFor(std::chrono::milliseconds(50));
    }

    // Writes an executable shell script; the body follows the #! line, so the script's exit status
    // is that of its last command.
    void script(const std::filesystem::path& file, const std::string& body) {
        test::writeFile(file, "#!/bin/sh\n" + body + "\n");
        ::chmod(file.c_str(), 0755);
    }

    /// The settings window on its AI tab.
    AISettingsPane& shown() {
        SettingsWindow::Config config;
        // The factory keeps a plain pointer before ownership passes to the window. The wait below
        // dereferences it, so the factory must have run by the time show() returns.
        config.panes[SettingsPane::ai] = [this](SettingsWindow&) {
            auto made = std::make_unique<PaneView>(defaults, ai);
            view = made.get();
            return made;
        };
        settings = std::make_unique<SettingsWindow>(std::move(config));
        settings->show(SettingsPane::ai);
        EXPECT_TRUE(pumpUntil([&] { return view->widget().get_mapped(); }));
        return view->pane;
    }

    /// What `secret-tool` finds for the host; empty when nothing.
    static std::string lookup(const std::string& host) {
        // Runs secret-tool and blocks until it ends. It looks up from outside the program, by the
        // attributes service and account, so it sees what was really stored. A failed launch and a
        // missing entry both come back as an empty string.
        gchar* out = nullptr;
        gint status = 1;
        const char* argv[] = {TOVRA_SECRET_TOOL, "lookup", "service", "Tovra AI", "account", host.c_str(), nullptr};
        if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
                          nullptr, &status, nullptr))
            return {};
        std::string text = out ? out : "";
        g_free(out);
        return text;
    }


    // The order of these members matters. The paths are built from dir, and the services refer to
    // the queue, clock and scheduler declared before them. Destruction runs in reverse, so the
    // temporary directory goes last.
    test::TempDir dir;
    const std::filesystem::path root = dir.path();
    const std::filesystem::path bin = root / "bin";
    test::EnvGuard home{"HOME", (root / "home").string()};
    MainQueue queue;
    SystemClock clock;
    GLibScheduler scheduler;
    Defaults defaults{root / "config" / "settings.json", scheduler, Defaults::Options{std::chrono::milliseconds(0), false}};
    AiServices ai;
    std::unique_ptr<SettingsWindow> settings;
    // Not owned: it points into the settings window and is valid only as long as that window keeps
    // its pane.
    PaneView* view = nullptr;
};

TEST_F(AISettingsPaneTest, ThePickerListsAssistantsOnlyWhenFoundOrCurrentAndEachKindShowsItsRows) {
    // Answers only the exact arguments "auth status", with a logged-in reply; with others the test
    // fails and so does the script.
    script(bin / "claude", R"([ "$*" = 'auth status' ] && echo '{"loggedIn": true}')");
    defaults.set(keys::aiProvider, std::string("openai"));
    auto& pane = shown();
    // The search for assistants finishes on the main loop some time after the window shows, so the
    // picker is read only once something was found.
    ASSERT_TRUE(pumpUntil([&] { return !pane.model().found().empty(); }));
    // The empty strings are the breaks between the picker's groups. The assistant claude is
    // expected because the script makes it found; apple is missing because it is neither found nor
    // current.
    const std::vector<std::string> services{"anthropic", "openai", "gemini", "openrouter", "groq", "cerebras", "mistral", ""};
    auto expected = services;
    expected.insert(expected.end(), {"claude", "lmstudio", "ollama", "", "custom"});
    EXPECT_EQ(pane.pickerEntries(), expected);

    // AI off: the offer, the greyed sections and the destination at half opacity.
    EXPECT_TRUE(pane.offerRow().get_visible());
    EXPECT_EQ(std::string(pane.offerButton().get_label()), "Use Claude Code");
    for (auto* section : pane.dependentSections()) EXPECT_FALSE(section->get_sensitive());
    EXPECT_NEAR(pane.destinationRow().get_opacity(), 0.5, 0.01);
    EXPECT_EQ(std::string(pane.badge().get_text()), "Needs an API key");
    EXPECT_TRUE(pane.badge().has_css_class("warning"));

    // One click does two things, both checked below: it switches AI on and makes the offered
    // assistant the provider in place of openai.
    g_signal_emit_by_name(pane.offerButton().gobj(), "clicked");
    EXPECT_TRUE(pane.enabledSwitch().get_active());
    EXPECT_FALSE(pane.offerRow().get_visible());
    for (auto* section : pane.dependentSections()) EXPECT_TRUE(section->get_sensitive());
    EXPECT_NEAR(pane.destinationRow().get_opacity(), 1.0, 0.01);
    EXPECT_EQ(defaults.get(keys::aiProvider), "claude");

    // The rows expected to be visible once the provider with this id is picked.
    struct Case {
        const char* id;
        bool address, key, model, footer;
    };
    const Case cases[] = {
        {"claude", false, false, true, false},
        {"apple", false, false, false, false},
        {"ollama", true, false, true, false},
        {"openai", true, true, true, true},
    };
    // One pane goes through all the cases, so rows must come back as well as go: the model row
    // hides at apple and shows again at ollama.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        pane.pickProvider(c.id);
        EXPECT_EQ(pane.addressRow().get_visible(), c.address);
        EXPECT_EQ(pane.keyRow().get_visible(), c.key);
        EXPECT_EQ(pane.modelRow().get_visible(), c.model);
        EXPECT_EQ(pane.keyFooter().get_visible(), c.footer);
    }
    // Relies on openai being the last case above, since the footer names the provider picked last.
    EXPECT_EQ(std::string(pane.keyFooter().get_text()), "Tovra keeps the key in your keyring and sends it only to OpenAI.");
    // The on-device model lists while it is the current one only.
    pane.pickProvider("apple");
    const auto withApple = pane.pickerEntries();
    EXPECT_NE(std::find(withApple.begin(), withApple.end(), "apple"), withApple.end());
    pane.pickProvider("custom");
    expected = services;
    expected.insert(expected.end(), {"claude", "lmstudio", "ollama", "", "custom"});
    EXPECT_EQ(pane.pickerEntries(), expected);
}

TEST_F(AISettingsPaneTest, AddFolderTakesTheChoosersAnswerAndACancelChangesNothing) {
    defaults.set(keys::aiEnabled, true);
    const auto notes = root / "home" / "notes";
    const auto archive = root / "home" / "archive";
    std::filesystem::create_directories(notes);
    std::filesystem::create_directories(archive);
    auto& pane = shown();
    // answer FOLDER: the desktop's chooser from "Add Folder…", answered with FOLDER chosen, or
    // cancelled when none.
    const auto answer = [&](const std::optional<std::filesystem::path>& folder) {
        g_signal_emit_by_name(pane.addFolderButton().gobj(), "clicked");
        Gtk::FileChooserDialog* chooser = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            // Only a visible chooser counts, because one answered earlier may still be among the
            // toplevels while hidden.
            for (auto* window : Gtk::Window::list_toplevels())
                if (auto* found = dynamic_cast<Gtk::FileChooserDialog*>(window); found && found->get_visible()) chooser = found;
            return chooser != nullptr;
        }));
        EXPECT_EQ(chooser->get_action(), Gtk::FileChooser::Action::SELECT_FOLDER);
        EXPECT_TRUE(chooser->get_select_multiple());
        if (!folder) return chooser->response(Gtk::ResponseType::CANCEL);
        chooser->set_file(Gio::File::create_for_path(folder->string()));
        // The chooser selects it once it has listed the folder around it.
        ASSERT_TRUE(pumpUntil([&] {
            // The list, each item and each path belong to the caller and are released here. A file
            // without a local path gives null, which is checked before the comparison.
            GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(chooser->gobj()));
            bool chosen = false;
            for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
                auto* file = static_cast<GFile*>(g_list_model_get_item(files, i));
                char* path = g_file_get_path(file);
                chosen = chosen || (path && folder->string() == path);
                g_free(path);
                g_object_unref(file);
            }
            g_object_unref(files);
            return chosen;
        }));
        chooser->response(Gtk::ResponseType::ACCEPT);
    };
    // Counts rows by asking for indexes from 0 until none is returned: with two rows, index 2 ends
    // the loop.
    const auto rows = [&] {
        int count = 0;
        while (pane.folderList().get_row_at_index(count)) ++count;
        return count;
    };

    answer(notes);
    ASSERT_TRUE(pumpUntil([&] { return rows() == 1; }));
    answer(archive);
    ASSERT_TRUE(pumpUntil([&] { return rows() == 2; }));
    // The order is not that of choosing: notes was added first, yet archive is expected before it,
    // in the model and in the settings alike.
    const std::vector<std::string> both{archive.string(), notes.string()};
    EXPECT_EQ(pane.model().excluded(), both);
    EXPECT_EQ(defaults.get(keys::aiExcludedFolders), both);
    // The same folder again is not listed twice; a cancelled chooser adds nothing.
    answer(notes);
    answer(std::nullopt);
    ASSERT_TRUE(pumpUntil([] {
        for (auto* window : Gtk::Window::list_toplevels())
            if (dynamic_cast<Gtk::FileChooserDialog*>(window) && window->get_visible()) return false;
        return true;
    }));
    // An extra turn of the loop after the choosers have gone, so an addition arriving late would
    // still show in the checks below.
    test::pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(pane.model().excluded(), both);
    EXPECT_EQ(rows(), 2);
}

TEST_F(AISettingsPaneTest, ATypedKeyIsInTheKeyringOnceTheWindowCloses) {
    std::filesystem::create_directories(root / "keyring");
    // The key store was already made in the fixture's constructor, so it has to find a service
    // that starts after it.
    test::Keyring keyring(TOVRA_GNOME_KEYRING, root / "keyring");
    ASSERT_TRUE(keyring.running());
    defaults.set(keys::aiProvider, std::string("openai"));
    defaults.set(keys::aiEnabled, true);
    auto& pane = shown();
    pane.keyEntry().set_text("sk-typed-4711");
    EXPECT_EQ(pane.model().key(), "sk-typed-4711");
    EXPECT_EQ(lookup("api.openai.com"), "");  // typing alone saves nothing
    // Closing the window is what commits the typed key. The save completes later, so the keyring
    // is asked again until the key turns up.
    settings->window()->close();
    ASSERT_TRUE(pumpUntil([&] { return lookup("api.openai.com") == "sk-typed-4711"; }));
    // Only the settings folder is searched, since the keyring's own files lie under root too.
    EXPECT_FALSE(test::anyFileHolds(root / "config", "sk-typed-4711"));
}

// No keyring is started here, so the save has no service to go to.
TEST_F(AISettingsPaneTest, WithoutASecretServiceTheFailureShowsAndNoFileHoldsTheKey) {
    defaults.set(keys::aiProvider, std::string("openai"));
    defaults.set(keys::aiEnabled, true);
    auto& pane = shown();
    pane.keyEntry().set_text("sk-nowhere-4712");
    // Return in the key field.
    g_signal_emit_by_name(pane.keyEntry().gobj(), "activate");
    ASSERT_TRUE(pumpUntil([&] { return std::string(pane.statusLabel().get_text()) == "The key couldn’t be saved in the keyring."; }));
    // The key stays in the field after the failure, so the user need not type it again.
    EXPECT_EQ(std::string(pane.keyEntry().get_text()), "sk-nowhere-4712");
    settings->window()->close();
    // Pending settings are written out first, so a key that had slipped into them would be on disk
    // for the search. Here the whole of root is searched, not just the settings folder.
    ASSERT_FALSE(defaults.flush());
    test::pumpFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(test::anyFileHolds(root, "sk-nowhere-4712"));
}

}  // namespace
}  // namespace tovra
