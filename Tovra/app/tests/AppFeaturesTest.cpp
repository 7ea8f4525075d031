// AppFeaturesTest.cpp - the list of subsystems under a private X server: each is made once and
// shares its services with every window, the window parts keep their order among the others,
// and the settings panes and menu rows land where the application had them.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <nlohmann/json.hpp>

#include <map>

#include "ai/AICommands.hpp"
#include "aiactions/AIActionsFeature.hpp"
#include "aidocument/AIDocumentFeature.hpp"
#include "app/AppFeatures.hpp"
#include "app/WindowFeatures.hpp"
#include "appearance/AppThemes.hpp"
#include "appearance/AppearanceFeature.hpp"
#include "checks/ChecksFeature.hpp"
#include "clipboard/ClipboardFeature.hpp"
#include "compare/CompareFeature.hpp"
#include "contextmenu/ContextMenuFeature.hpp"
#include "document/MarkdownDocument.hpp"
#include "documentcommands/DocumentCommands.hpp"
#include "editor/EditorServices.hpp"
#include "editor/MenuSections.hpp"
#include "editor/QuietFiles.hpp"
#include "editorcommands/EditorCommandsFeature.hpp"
#include "export/ExportFeature.hpp"
#include "export/ExportSettingsPane.hpp"
#include "find/FindFeature.hpp"
#include "folderactions/FolderActionsFeature.hpp"
#include "files/FilesSettingsPane.hpp"
#include "images/ImageCleanupFeature.hpp"
#include "images/ImagesFeature.hpp"
#include "images/ImagesSettingsPane.hpp"
#include "links/FormsFeature.hpp"
#include "links/LinksFeature.hpp"
#include "settingsrequests/SettingsRequestsFeature.hpp"
#include "sidebar/SidebarFeature.hpp"
#include "spelling/SpellingFeature.hpp"
#include "statistics/StatisticsFeature.hpp"
#include "testing/SettingsHarness.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"
#include "themes/ThemeTarget.hpp"
#include "toolbarcustomize/ToolbarCustomizeFeature.hpp"

namespace tovra::test {
namespace {

using Maker = std::shared_ptr<WindowFeature> (*)(WindowContext&);

// The sections as the menu bar would show them: rows by section, with their label.
class RecordedSections final : public MenuSections {
public:
    void setRows(Section section, const std::vector<MenuRow>& rows, const std::string& label) override {
        // Keeps only the latest rows and label of a section. The counter covers setRows calls and
        // not setShown, so an unchanged count means that no rows were sent.
        shown[section] = {rows, label};
        ++calls;
    }
    void setShown(Section section, bool on) override { visible[section] = on; }
    std::map<Section, std::pair<std::vector<MenuRow>, std::string>> shown;
    std::map<Section, bool> visible;
    int calls = 0;
};

class AppFeaturesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    // Makes a fresh set of features on the harness's settings, scheduler and queue. File
    // operations are left empty, which the refusals checked further down depend on.
    std::vector<std::unique_ptr<AppFeature>> make() {
        return appFeatures({.defaults = harness.defaults, .scheduler = harness.scheduler, .mainQueue = harness.queue},
                           {.fileOps = {}, .themes = themes});
    }
    // A new record for each call, as for a new window: it shares the harness's objects, while the
    // fields the features provide stay unset until addServices fills them.
    EditorServices services() {
        return {.mainQueue = harness.queue, .scheduler = harness.scheduler, .clock = harness.clock,
                .defaults = harness.defaults, .pool = nullptr, .application = {}, .input = nullptr};
    }

    // Declared before the harness, so XDG_RUNTIME_DIR already points into a temporary folder when
    // the harness and the themes are built.
    TempDir runtime;
    EnvGuard runtimeDir{"XDG_RUNTIME_DIR", runtime.path().string()};
    SettingsHarness harness;
    // Built on the harness, so it has to come after it. It has no targets to paint and nothing to
    // open.
    AppThemes themes{{.defaults = harness.defaults,
                      .scheduler = harness.scheduler,
                      .mainQueue = harness.queue,
                      .targets = [] { return std::vector<std::shared_ptr<ThemeTarget>>{}; },
                      .showAppearanceSettings = [] {}}};
};

TEST_F(AppFeaturesTest, WindowPartsKeepTheirPlaceAmongTheOtherFeatures) {
    const auto features = make();
    // The order is part of what is checked, since the vectors are compared element by element: a
    // maker that is present but moved fails too.
    const std::vector<Maker> expected{
        makeSidebar, makeFind, makeContextMenu, makeStatistics, makeClipboard, makeSpelling, makeDocumentCommands,
        makeLinks, makeForms, makeEditorCommands, makeToolbarCustomize,
        // The appearance's, the images' and the export's parts, where they were before they had an
        // app feature.
        makeAppearance, makeImages, makeImageCleanup, makeExport,
        makeFolderActions, makeSettingsRequests, makeCompare, makeChecks,
        // The AI's part, still before the AI document's, which finds its runs.
        makeAIActions, makeAIDocument,
    };
    std::vector<Maker> made;
    for (const auto& maker : windowFeatures(features)) {
        // target() gives a pointer only if the std::function holds a plain function of exactly
        // this type. A part wrapped in a lambda would give null and stop the test, as it could not
        // be compared with the list above.
        const auto* target = maker.target<Maker>();
        ASSERT_NE(target, nullptr);
        made.push_back(*target);
    }
    EXPECT_EQ(made, expected);
}

TEST_F(AppFeaturesTest, EveryWindowSharesTheServicesMadeOnce) {
    const auto features = make();
    auto first = services();
    auto second = services();
    // The first record is filled completely before the second, as with a window opened later.
    // Equal pointers afterwards show that the features handed out what they already had instead of
    // making it again.
    for (const auto& feature : features) feature->addServices(first);
    for (const auto& feature : features) feature->addServices(second);
    ASSERT_TRUE(first.assets && first.webImages && first.uploader && first.exports && first.previewPanel && first.scratch);
    EXPECT_EQ(first.assets, second.assets);
    EXPECT_EQ(first.webImages, second.webImages);
    EXPECT_EQ(first.uploader, second.uploader);
    EXPECT_EQ(first.exports, second.exports);
    EXPECT_EQ(first.previewPanel, second.previewPanel);
    ASSERT_NE(first.ai, nullptr);
    EXPECT_EQ(first.ai, second.ai);
    EXPECT_EQ(first.scratch, second.scratch);
    ASSERT_NE(first.themes, nullptr) << "the appearance hands the themes to every window";
    EXPECT_EQ(first.themes, second.themes);
    // Without file operations yet, a Trash or quiet move is refused with a message, not a crash.
    const auto file = harness.files.path() / "a.png";
    auto* quiet = first.offers->find<QuietFiles>();
    ASSERT_NE(quiet, nullptr);
    // The returned text is the error message, so the refusal is checked by its wording.
    EXPECT_EQ(quiet->trashFile(file, "Move to Trash"), "no file operations");
    EXPECT_EQ(quiet->moveQuietly(file, harness.files.path() / "b.png"), "no file operations");
    EXPECT_EQ(second.offers->find<QuietFiles>(), quiet) << "offered to each window's registry";
    EXPECT_NE(first.offers->find<AICommands>(), nullptr) << "the windows' AI commands are answered";

    // The hooks start empty; both asset callbacks must have been filled in by some feature.
    DocumentHooks hooks;
    for (const auto& feature : features) feature->addDocumentHooks(hooks);
    EXPECT_TRUE(hooks.adoptAssets && hooks.relocateAssets);
}

TEST_F(AppFeaturesTest, SettingsPanesLandInTheirTabsOnce) {
    const auto features = make();
    // The AI tab needs the AI services, made with the first window.
    auto editors = services();
    for (const auto& feature : features) feature->addServices(editors);
    // Counted apart from the panes because a second pane for the same tab would just replace the
    // first in the other map. Comparing the whole count also catches a pane in a tab that is not
    // expected.
    std::map<SettingsPane, int> count;
    std::map<SettingsPane, std::unique_ptr<SettingsPaneView>> made;
    Gtk::Window parent;
    for (const auto& feature : features) {
        for (const auto& entry : feature->settingsPanes()) {
            ++count[entry.place];
            made[entry.place] = entry.make({.width = 700, .parent = [&parent] { return &parent; }});
        }
    }
    EXPECT_EQ(count, (std::map<SettingsPane, int>{{SettingsPane::appearance, 1},
                                                  {SettingsPane::images, 1},
                                                  {SettingsPane::files, 1},
                                                  {SettingsPane::export_, 1},
                                                  {SettingsPane::pdf, 1},
                                                  {SettingsPane::ai, 1}}));
    ASSERT_NE(made[SettingsPane::appearance], nullptr);
    EXPECT_NE(made[SettingsPane::appearance]->widget().gobj(), nullptr);
    // Checks the concrete type, so two panes swapped between their tabs would be noticed; a null
    // pane fails here as well.
    EXPECT_NE(dynamic_cast<ImagesSettingsPane*>(made[SettingsPane::images].get()), nullptr);
    EXPECT_NE(dynamic_cast<FilesSettingsPane*>(made[SettingsPane::files].get()), nullptr);
    EXPECT_NE(dynamic_cast<ExportSettingsPane*>(made[SettingsPane::export_].get()), nullptr);
    EXPECT_NE(dynamic_cast<PdfSettingsPane*>(made[SettingsPane::pdf].get()), nullptr);
}

TEST_F(AppFeaturesTest, ExportProfilesFollowTheSettingsUntilTheFeatureGoes) {
    using Section = MenuSections::Section;
    // Declared before the features, so it outlives them even if the test stops early.
    RecordedSections sections;
    auto features = make();
    // The profile is set before the sections are attached, so the rows checked first come from
    // attaching and not from a change notice.
    harness.defaults.set("exportProfiles", nlohmann::json::array({{{"name", "Print"}, {"format", "pdf"}}}));
    for (const auto& feature : features) feature->addMenuSections(sections);
    ASSERT_EQ(sections.shown.size(), 2u) << "the export profiles and the AI actions";
    auto& [rows, label] = sections.shown[Section::exportProfiles];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].action, "win.exportProfile");
    // The target is text that tells the one action which profile is meant; the only profile here
    // has "0".
    EXPECT_EQ(rows[0].target, "0");
    EXPECT_FALSE(label.empty());

    // No profiles left: the section empties, and loses its label so nothing of it shows.
    harness.defaults.set("exportProfiles", nlohmann::json::array());
    // No main loop runs between the change and this check, so the section has to be updated within
    // the call to set().
    EXPECT_TRUE(sections.shown[Section::exportProfiles].first.empty());
    EXPECT_TRUE(sections.shown[Section::exportProfiles].second.empty());

    // Once the features are gone a change reaches no section.
    features.clear();
    const auto calls = sections.calls;
    harness.defaults.set("exportProfiles", nlohmann::json::array({{{"name", "Late"}, {"format", "html"}}}));
    EXPECT_EQ(sections.calls, calls);
}

TEST_F(AppFeaturesTest, AiRowsComeFromTheActionFilesAndTheirItemFollowsTheSetting) {
    using Section = MenuSections::Section;
    RecordedSections sections;
    auto features = make();
    for (const auto& feature : features) feature->addMenuSections(sections);
    const auto& rows = sections.shown[Section::aiActions].first;
    ASSERT_FALSE(rows.empty()) << "the installed actions";
    // rfind with position 0 can match only at the start, so this is a prefix test: every row has
    // to name a window action for AI.
    for (const auto& row : rows) EXPECT_EQ(row.action.rfind("win.aiAction-", 0), 0u) << row.action;

    // Switching off and then on checks both directions. Reading a section that was never set gives
    // false, so it is the second check that shows the setting reaches setShown.
    harness.defaults.set("aiEnabled", false);
    EXPECT_FALSE(sections.visible[Section::aiActions]);
    harness.defaults.set("aiEnabled", true);
    EXPECT_TRUE(sections.visible[Section::aiActions]);
}

}  // namespace
}  // namespace tovra::test
