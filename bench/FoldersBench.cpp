// The folder tree lists folders on the main thread: the first listing and the relisting (which
// keeps every node) of one folder of notes, for 1,000 and 10,000 entries.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "folders/FileNode.hpp"
#include "folders/NameOrder.hpp"
#include "folders/TreeContext.hpp"
#include "folders/TreeMade.hpp"
#include "testing/TempDir.hpp"

using namespace tovra;

namespace {

// A folder of notes named like real ones: words and numbers, a few subfolders among them.
class NotesFolder {
public:
    explicit NotesFolder(int entries)
        : scheduler_(clock_),
          defaults_(settings_.path() / "settings.json", scheduler_, Defaults::Options{std::chrono::milliseconds(0), false}) {
        // The modulus 8 in the name below is this array's length, so a word added or removed here
        // must change it too.
        static const char* const words[] = {"Meeting", "notes", "Plan", "draft", "Ideas", "Journal", "todo", "Réunion"};
        // The fixed seed repeats the same names from run to run, which keeps timings comparable.
        std::mt19937 rng(42);
        for (int i = 0; i < entries; ++i) {
            // The index at the end makes each name unique; without it two entries could collide
            // and the folder would hold fewer than `entries`.
            std::string name = std::string(words[rng() % 8]) + " " + std::to_string(rng() % 5000) + " " +
                               std::to_string(i);
            // Index 0 counts too: 1,000 entries make 20 subfolders and 980 notes.
            if (i % 50 == 0)
                folder_.mkdir(name);
            else
                folder_.write(name + ".md", "# note\n");
        }
    }
    TreeContext context() const { return {defaults_, made_}; }
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    // Members are built in this order and destroyed in reverse: defaults_ needs the settings path
    // and the scheduler, which needs the clock. Settings have their own directory, so they add
    // nothing to the listed folder.
    test::TempDir folder_, settings_;
    ManualClock clock_;
    ManualScheduler scheduler_;
    Defaults defaults_;
    TreeMade made_;
};

void BM_FirstListing(benchmark::State& state) {
    const NotesFolder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new node each round has no earlier listing to reuse; its construction and destruction
        // are timed as well.
        FileNode node(folder.path(), true);
        node.load(folder.context());
        benchmark::DoNotOptimize(node.children()->size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FirstListing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Relisting(benchmark::State& state) {
    const NotesFolder folder(static_cast<int>(state.range(0)));
    FileNode node(folder.path(), true);
    // This first load stays outside the timing, so every timed load is a relisting.
    node.load(folder.context());
    for (auto _ : state) node.load(folder.context());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Relisting)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SortKeys(benchmark::State& state) {
    const NameOrder order;
    const std::string name = "Meeting notes 2024-03 Réunion 17.md";
    for (auto _ : state) benchmark::DoNotOptimize(order.key(name));
}
BENCHMARK(BM_SortKeys);

}  // namespace
