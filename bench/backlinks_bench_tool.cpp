// The program that bench/backlinks-vs-rg runs beside ripgrep: the backlinks of one note of a
// folder computed as a window computes them (the core's folder search, the candidates read on a
// low-priority worker, the editor page's "document.backlinks" jobs in a shown view), from the
// start to the rows.
//
//   tovra-backlinks-bench ROOT NOTE [ROUNDS]   prints the search pattern once ("pattern P"),
//                                              then two lines per round: "seconds S rows R" for
//                                              texts the page reads afresh, "again S rows R" for
//                                              the same texts asked again
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "PageFixture.hpp"
#include "doctools/JobHost.hpp"
#include "links/Backlinks.hpp"
#include "platform/SerialQueue.hpp"
#include "settings/Defaults.hpp"
#include "settings/Prefs.hpp"
#include "shell/Resources.hpp"
#include "testing/TempDir.hpp"
#include "TovraCore/Functions.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;
using Stopwatch = std::chrono::steady_clock;

namespace {

/// A window whose page is the shown view: its requests go to that view.
class BenchHost final : public JobHost {
public:
    BenchHost(const MainQueue& queue, fs::path root, std::shared_ptr<MirrorWindow> page)
        : queue_(queue), root_(std::move(root)), page_(std::move(page)) {}
    std::shared_ptr<MarkdownDocument> document() const override { return nullptr; }
    std::int64_t generation() const override { return 1; }
    bool attached() const override { return true; }
    std::optional<fs::path> noteSearchRoot() const override { return root_; }
    std::vector<std::shared_ptr<MarkdownDocument>> openDocuments() const override { return {}; }
    /// A switch the page does not know, flipped, makes it read every text again, as for a note
    /// it never showed: it answers a text it read before, under the same note and switches, as
    /// it did.
    std::map<std::string, bool> markdownFlags() const override { return {{"obsidian", true}, {"benchAfresh", afresh}}; }
    bool afresh = false;
    void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) override {
        page_->caller.call(page_->target(), std::string(kind.name()), std::move(payload), std::move(done));
    }
    const MainQueue& mainQueue() const override { return queue_; }

private:
    const MainQueue& queue_;
    fs::path root_;
    std::shared_ptr<MirrorWindow> page_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s ROOT NOTE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const fs::path root = fs::canonical(argv[1]);
    const fs::path note = fs::canonical(argv[2]);
    const int rounds = argc == 4 ? std::atoi(argv[3]) : 7;
    std::printf("pattern %s\n", TovraCore::backlinkPattern(Backlinks::names(note.stem().string())).c_str());
    std::fflush(stdout);

    ensureGtk();
    const auto pool = WebPool::create({});
    MirrorWindow::hearAll(*pool->bridge());
    auto view = pool->make();
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 800);
    gtk_window_set_child(GTK_WINDOW(window), view->widget());
    gtk_window_present(GTK_WINDOW(window));
    pumpUntil([&] { return view->ready(); });
    SharedDocument shared("# Bench\n");
    const auto page = MirrorWindow::open(shared, view);
    page->attach();

    const TempDir settings;
    GLibScheduler scheduler;
    Defaults defaults(settings.path() / "settings.json", scheduler);
    Prefs::registerDefaults(defaults, Resources::path("settings.schema.json"));
    SerialQueue reads(true);
    const auto host = std::make_shared<BenchHost>(shared.queue, root, page);
    // Round 0 warms the caches, the web process and the link engine's loading. Each round then
    // computes the rows twice: first with texts the page has not read under these switches, then
    // again, as a window does when it comes to the front or its folder changes.
    for (int round = 0; round <= rounds; ++round) {
        host->afresh = !host->afresh;
        for (const char* label : {"seconds", "again"}) {
            const auto start = Stopwatch::now();
            std::optional<std::optional<nlohmann::json>> items;
            Backlinks::compute(host, defaults, &reads, note, root, nullptr, {},
                               [&](std::optional<nlohmann::json> result) { items.emplace(std::move(result)); });
            pumpUntil([&] { return items.has_value(); }, std::chrono::minutes(5));
            const std::chrono::duration<double> took = Stopwatch::now() - start;
            if (!items || !*items) {
                std::fprintf(stderr, "no rows\n");
                return 1;
            }
            if (round == 0) continue;
            std::printf("%s %.6f rows %zu\n", label, took.count(), (*items)->size());
            std::fflush(stdout);
        }
    }
    gtk_window_destroy(GTK_WINDOW(window));
    return 0;
}
