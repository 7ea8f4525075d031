// The program that bench/notes-list-vs-rg runs beside ripgrep: one window's notes list over a
// folder with its subfolders, on the real workers and main loop.
//
//   tovra-notes-list-bench list ROOT     reload until the final rows are shown; prints
//                                        "notes N count TEXT previews P seconds S"
//   tovra-notes-list-bench relist ROOT   then show the visible rows, touch one shown note, list
//                                        again and show the visible rows; prints "reads R"
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "notes/NoteList.hpp"
#include "notes/NoteListPort.hpp"
#include "notes/NoteLists.hpp"
#include "platform/Clock.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "platform/SerialQueue.hpp"
#include "settings/Defaults.hpp"
#include "testing/TempDir.hpp"

using namespace tovra;

namespace {

// A table about 1,000 points high: 17 rows get their previews with the listing.
class Table : public NoteListPort {
public:
    void replaceRows(std::size_t, std::size_t, std::size_t) override {}
    void reloadRow(std::size_t) override {}
    std::optional<std::size_t> selectedRow() const override { return std::nullopt; }
    void select(std::size_t) override {}
    void deselectAll() override {}
    void scrollTo(std::size_t) override {}
    bool hasFocus() const override { return false; }
    double scrollOffset() const override { return 0; }
    void setScrollOffset(double) override {}
    double visibleHeight() const override { return 1000; }
    void showEmpty(NoteList::EmptyState) override {}
};

constexpr std::size_t kVisibleRows = 16;

void waitFor(const NoteList& list) {
    while (list.loading()) g_main_context_iteration(nullptr, TRUE);
}

// Displays the visible rows and waits for the previews they asked for.
void showVisibleRows(NoteList& list, SerialQueue& reads) {
    for (std::size_t row = 0; row < std::min(kVisibleRows, list.rows().size()); ++row) list.cellAt(row);
    reads.sync();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "list") != 0 && std::strcmp(argv[1], "relist") != 0)) {
        std::fprintf(stderr, "usage: %s list|relist ROOT\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[2];
    test::TempDir settings;
    GLibScheduler scheduler;
    SystemClock clock;
    const MainQueue queue;
    Defaults defaults(settings.path() / "settings.json", scheduler, Defaults::Options{std::chrono::milliseconds(0), false});
    SerialQueue reads;
    std::atomic<int> readCount{0};
    NoteLists lists(NoteListServices{defaults, queue, scheduler, clock, {}, {}, [&](std::function<void()> work) {
                                         ++readCount;
                                         reads.async(std::move(work));
                                     }});
    Table table;
    NoteList list(lists, table, {});

    const auto start = std::chrono::steady_clock::now();
    list.reload(NoteList::Source::ofFolder(root, true), false, false);
    waitFor(list);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (std::strcmp(argv[1], "list") == 0) {
        std::size_t notes = 0;
        for (const auto& row : list.rows()) notes += row.note != nullptr;
        std::printf("notes %zu count %s previews %zu seconds %.4f\n", notes, list.count().c_str(),
                    lists.previews.size(), took.count());
        return 0;
    }

    showVisibleRows(list, reads);
    const int before = readCount;
    std::optional<NoteList::Note> touched;
    for (std::size_t row = 0; row < list.rows().size() && !touched; ++row) touched = list.note(static_cast<std::ptrdiff_t>(row));
    if (!touched || ::utimensat(AT_FDCWD, touched->key.c_str(), nullptr, 0) != 0) {
        std::fprintf(stderr, "no note to touch\n");
        return 1;
    }
    list.setStale();
    list.reload(list.source(), false, true);
    waitFor(list);
    showVisibleRows(list, reads);
    std::printf("reads %d\n", readCount - before);
    return 0;
}
