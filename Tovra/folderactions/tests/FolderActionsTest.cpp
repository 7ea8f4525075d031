// FolderActionsTest.cpp - the window's folder commands in a real window with a stand-in sidebar.
#include <gtkmm.h>

#include <algorithm>

#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "editor/tests/FakeSidebar.hpp"
#include "folderactions/FolderActionsFeature.hpp"
#include "testing/FakeNoteCommands.hpp"

namespace tovra::test {
namespace {

using FolderActionsTest = FeatureTest<makeFolderActions>;

TEST_F(FolderActionsTest, FolderSettingsActsOnlyOnTheSidebarsRootFolder) {
    std::vector<std::string> calls;
    FakeSidebar* sidebar = nullptr;
    services->features.push_back(fakeSidebarFeature([&] {
        auto made = std::make_unique<FakeSidebar>();
        sidebar = made.get();
        return made;
    }));
    // The window finds its sidebar's root again before it acts.
    const auto refreshes = [&] { return std::count(sidebar->calls.begin(), sidebar->calls.end(), "refreshRoot"); };
    FakeNoteCommands commands{services->offers};
    commands.onShowFolderSettings = [&](const std::filesystem::path& folder) {
        calls.push_back("settings " + folder.filename().string());
    };
    commands.onNewQuickNote = [&](WindowContext&) { calls.push_back("quick note"); };
    hookedSpare();
    const auto controller = shown(untitled());
    auto& window = controller->window()->gtkWindow();
    const auto settings = std::dynamic_pointer_cast<Gio::SimpleAction>(window.lookup_action("showFolderSettings"));
    ASSERT_TRUE(settings);
    ASSERT_NE(sidebar, nullptr);
    EXPECT_FALSE(settings->get_enabled()) << "no root folder";

    sidebar->setRoot(files.mkdir("Project"), false);
    controller->find<SidebarRootWatch>()->sidebarRootChanged();
    EXPECT_TRUE(settings->get_enabled());
    window.activate_action("win.showFolderSettings");
    EXPECT_EQ(refreshes(), 1);
    // The root went while the menu was open: it is found again first, and nothing opens.
    sidebar->setRoot(std::nullopt, false);
    window.activate_action("win.showFolderSettings");
    EXPECT_EQ(refreshes(), 2);
    EXPECT_FALSE(settings->get_enabled());
    window.activate_action("win.newQuickNote");
    EXPECT_EQ(calls, (std::vector<std::string>{"settings Project", "quick note"}));
}

}  // namespace
}  // namespace tovra::test
