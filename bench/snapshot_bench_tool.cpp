// The program that bench/snapshot-vs-rg runs beside ripgrep: one document-check snapshot of a
// folder, with some of its notes open, taken as a window takes it (the open texts encoded on the
// main loop, the core's listing, then the walk and the reads on their own thread).
//
//   tovra-snapshot-bench ROOT [OPEN]   prints "documents N skipped K seconds S stall T": the
//                                      documents read, the ones left out, the whole capture
//                                      and the longest stretch the main loop did not poll
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "doctools/DocumentCheckSnapshot.hpp"
#include "doctools/JobHost.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/Clock.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"

#include "MainLoopProbe.hpp"

using namespace tovra;
namespace fs = std::filesystem;

namespace {

/// A window without a page: its documents have no editor to flush.
class BenchHost final : public JobHost {
public:
    BenchHost(const MainQueue& queue, fs::path root, std::vector<std::shared_ptr<MarkdownDocument>> open)
        : queue_(queue), root_(std::move(root)), open_(std::move(open)) {}
    std::shared_ptr<MarkdownDocument> document() const override { return open_.front(); }
    std::int64_t generation() const override { return 1; }
    bool attached() const override { return true; }
    std::optional<fs::path> noteSearchRoot() const override { return root_; }
    std::vector<std::shared_ptr<MarkdownDocument>> openDocuments() const override { return open_; }
    std::map<std::string, bool> markdownFlags() const override { return {{"obsidian", true}}; }
    void call(ToPageKind, nlohmann::json, BridgeCaller::Completion) override {}
    const MainQueue& mainQueue() const override { return queue_; }

private:
    const MainQueue& queue_;
    fs::path root_;
    std::vector<std::shared_ptr<MarkdownDocument>> open_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s ROOT [OPEN]\n", argv[0]);
        return 2;
    }
    const fs::path root = fs::canonical(argv[1]);
    const std::size_t openCount = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 20;
    // The first notes in path order, outside hidden folders.
    std::vector<fs::path> notes;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename().string().starts_with(".")) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && it->path().extension() == ".md") notes.push_back(it->path());
    }
    std::sort(notes.begin(), notes.end());
    notes.resize(std::min(notes.size(), std::max<std::size_t>(openCount, 1)));
    if (notes.empty()) {
        std::fprintf(stderr, "no notes in %s\n", root.c_str());
        return 1;
    }

    const MainQueue queue;
    GLibScheduler scheduler;
    SystemClock clock;
    DocumentIds ids;
    std::vector<std::shared_ptr<MarkdownDocument>> open;
    for (const auto& note : notes) open.push_back(MarkdownDocument::open(note, DocumentServices{queue, scheduler, clock, ids}));
    const auto host = std::make_shared<BenchHost>(queue, root, open);

    bench::StallProbe stalls;
    std::optional<TovraCore::AsyncResult<DocumentCheckSnapshot>> outcome;
    const auto start = std::chrono::steady_clock::now();
    bench::StallProbe::take();
    DocumentCheckSnapshot::capture(host, nullptr, [&](auto result) { outcome.emplace(std::move(result)); });
    while (!outcome) g_main_context_iteration(nullptr, TRUE);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const auto stall = bench::StallProbe::take();
    const auto snapshot = std::move(*outcome).get();
    std::printf("documents %zu skipped %zu seconds %.6f stall %.6f\n", snapshot.input.documents.size(),
                snapshot.input.skipped.size(), took.count(), stall.count());
    return 0;
}
