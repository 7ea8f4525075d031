// The program that bench/open-folder runs beside ripgrep: one sidebar in a shown window opening
// a folder, on the real walk queue, watch and tag index.
//
//   tovra-open-folder-bench ROOT   opens ROOT until its row, its first level and the Tags row
//                                  are drawn, waits for the tag index, then opens 200 folders,
//                                  adds a note and lets the change relist them; prints
//                                  "shown S first-level N tags T tag-count C stall-ms M
//                                   relist-folders F relist-ms R relist-stall-ms X"
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "folders/FileNode.hpp"
#include "folders/TreeMade.hpp"
#include "folders/WatchBudget.hpp"
#include "platform/Clock.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "platform/SerialQueue.hpp"
#include "settings/Defaults.hpp"
#include "sidebar/FileTree.hpp"
#include "sidebar/SidebarController.hpp"
#include "testing/TempDir.hpp"

#include "MainLoopProbe.hpp"

using namespace tovra;
using Steady = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;
using bench::StallProbe;
using bench::waitForFrame;

namespace {

constexpr std::size_t kExpandedFolders = 200;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    gtk_init();
    Gtk::init_gtkmm_internals();
    const std::filesystem::path root = argv[1];
    test::TempDir settings;
    GLibScheduler scheduler;
    const MainQueue queue;
    Defaults defaults(settings.path() / "settings.json", scheduler, Defaults::Options{std::chrono::milliseconds(0), false});
    defaults.set("showTagsSection", true);
    defaults.set("tagsSectionExpanded", true);
    TreeMade made;
    SerialQueue walks(true);
    WatchBudget budget(WatchBudget::standardLimit());
    SidebarController sidebar({defaults, made, queue, scheduler, walks, budget}, {});
    Gtk::Window window;
    window.set_default_size(300, 1000);
    window.set_child(sidebar.view());
    // Polled from the first turn on, so that the opening's own stretch counts.
    const StallProbe stalls;
    window.present();
    while (!sidebar.view().get_mapped() || sidebar.view().get_height() == 0) g_main_context_iteration(nullptr, TRUE);
    waitForFrame(sidebar.view());

    auto& tree = sidebar.tree();
    StallProbe::take();
    const auto start = Steady::now();
    sidebar.setRoot(root, false);
    // The root's row, its whole first level (which comes in by turns after its first screenful)
    // and the Tags row.
    const auto firstLevel = [&]() -> std::size_t {
        const auto node = sidebar.tree().nodeAt(0);
        if (!node || !node->children() || tree.filling() || !tree.rootExpanded() || !tree.tagsRow()) return 0;
        return node->children()->size();
    };
    while (firstLevel() == 0) g_main_context_iteration(nullptr, TRUE);
    waitForFrame(sidebar.view());
    const double shown = std::chrono::duration<double>(Steady::now() - start).count();
    const auto level = firstLevel();

    auto& tags = sidebar.tags();
    while (tags.stale() || tags.running()) g_main_context_iteration(nullptr, TRUE);
    waitForFrame(sidebar.view());
    const double tagged = std::chrono::duration<double>(Steady::now() - start).count();
    const double stall = Millis(StallProbe::take()).count();

    // Open folders down the tree, the way a user leaves them open.
    std::size_t opened = 0;
    for (std::size_t row = 0; row < tree.rowCount() && opened < kExpandedFolders; ++row) {
        bool header = false;
        const auto node = tree.nodeAt(row, &header);
        if (!node || header || !node->isDirectory() || tree.isExpanded(*node)) continue;
        tree.expand(*node);
        ++opened;
    }
    waitForFrame(sidebar.view());
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::ofstream(root / "open-folder-bench.md") << "# Added\n";
    StallProbe::take();
    const auto relistStart = Steady::now();
    sidebar.filesChanged();
    while (sidebar.relisting()) g_main_context_iteration(nullptr, TRUE);
    waitForFrame(sidebar.view());
    const double relist = Millis(Steady::now() - relistStart).count();
    const double relistStall = Millis(StallProbe::take()).count();
    std::filesystem::remove(root / "open-folder-bench.md");

    std::printf("shown %.4f first-level %zu tags %.4f tag-count %zu stall-ms %.1f relist-folders %zu relist-ms %.1f "
                "relist-stall-ms %.1f\n",
                shown, level, tagged, tags.roots().size(), stall, opened, relist, relistStall);
    window.unset_child();
    return 0;
}
