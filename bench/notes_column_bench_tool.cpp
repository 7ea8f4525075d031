// The program that bench/notes-column-vs-rg runs beside ripgrep: one notes column standing alone
// in a shown window, over a folder with its subfolders.
//
//   tovra-notes-column-bench ROOT   lists ROOT until its rows are drawn, then scrolls through
//                                   every row a page at a time; prints
//                                   "notes N count TEXT seconds S pages P slowest-page-ms M
//                                   load-stall-ms L scroll-stall-ms T", the stalls being the
//                                   longest the main loop went without looking for input while
//                                   the rows came and while scrolling
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "notes/NoteLists.hpp"
#include "noteslist/NotesColumn.hpp"
#include "platform/Clock.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "testing/TempDir.hpp"

#include "MainLoopProbe.hpp"

using namespace tovra;
using bench::Seconds;
using bench::StallProbe;
using bench::waitForFrame;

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
    SystemClock clock;
    const MainQueue queue;
    Defaults defaults(settings.path() / "settings.json", scheduler, Defaults::Options{std::chrono::milliseconds(0), false});
    NoteLists lists(NoteListServices{defaults, queue, scheduler, clock});
    NotesColumn column(lists, defaults, {});
    Gtk::Window window;
    window.set_default_size(320, 1000);
    window.set_child(column.widget());
    window.present();
    while (!column.widget().get_mapped() || column.widget().get_height() == 0) g_main_context_iteration(nullptr, TRUE);
    waitForFrame(column.widget());

    const StallProbe probe;
    StallProbe::take();
    const auto start = std::chrono::steady_clock::now();
    column.list().reload(NoteList::Source::ofFolder(root, true), false, false);
    while (column.list().loading() || column.list().rows().empty()) g_main_context_iteration(nullptr, TRUE);
    waitForFrame(column.widget());
    const Seconds took = std::chrono::steady_clock::now() - start;
    const Seconds loadStall = StallProbe::take();

    // A page at a time to the end: how long the slowest page takes to show.
    auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(dynamic_cast<Gtk::Overlay&>(column.widget()).get_child());
    auto adjustment = scroll->get_vadjustment();
    int pages = 0;
    Seconds slowest{0};
    while (adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper()) {
        const auto before = std::chrono::steady_clock::now();
        adjustment->set_value(adjustment->get_value() + adjustment->get_page_size());
        waitForFrame(column.widget());
        slowest = std::max<Seconds>(slowest, std::chrono::steady_clock::now() - before);
        ++pages;
    }
    const Seconds scrollStall = StallProbe::take();
    std::size_t notes = 0;
    for (const auto& row : column.list().rows()) notes += row.note != nullptr;
    std::printf("notes %zu count %s seconds %.4f pages %d slowest-page-ms %.1f load-stall-ms %.1f "
                "scroll-stall-ms %.1f\n",
                notes, column.list().count().c_str(), took.count(), pages, slowest.count() * 1000,
                loadStall.count() * 1000, scrollStall.count() * 1000);
    window.unset_child();
    return 0;
}
