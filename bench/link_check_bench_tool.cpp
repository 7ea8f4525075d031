// The program that bench/link-check-vs-cmark runs beside cmark: a document-check snapshot of a
// folder and the folder's link check by the editor page in a shown view, from the request to the
// decoded report, split into the capture, the transfer both ways and the page's own work.
//
//   tovra-link-check-bench ROOT [ROUNDS]   prints one line per round: "capture C transfer T
//                                          there H page P total S documents N issues I"
//                                          (seconds; "there" is the part of the transfer
//                                          until the page starts the job)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "PageFixture.hpp"
#include "doctools/DocumentCheckRecords.hpp"
#include "doctools/DocumentCheckSnapshot.hpp"
#include "doctools/JobHost.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;
using Stopwatch = std::chrono::steady_clock;

namespace {

double nowEpochMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double seconds(Stopwatch::duration d) { return std::chrono::duration<double>(d).count(); }

/// A window whose page is the shown view: its requests go to that view.
class BenchHost final : public JobHost {
public:
    BenchHost(const MainQueue& queue, fs::path root, std::shared_ptr<MarkdownDocument> document,
              std::shared_ptr<MirrorWindow> page)
        : queue_(queue), root_(std::move(root)), document_(std::move(document)), page_(std::move(page)) {}
    std::shared_ptr<MarkdownDocument> document() const override { return document_; }
    std::int64_t generation() const override { return 1; }
    bool attached() const override { return true; }
    std::optional<fs::path> noteSearchRoot() const override { return root_; }
    std::vector<std::shared_ptr<MarkdownDocument>> openDocuments() const override { return {document_}; }
    std::map<std::string, bool> markdownFlags() const override { return {{"obsidian", true}}; }
    void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) override {
        page_->caller.call(page_->target(), std::string(kind.name()), std::move(payload), std::move(done));
    }
    const MainQueue& mainQueue() const override { return queue_; }

private:
    const MainQueue& queue_;
    fs::path root_;
    std::shared_ptr<MarkdownDocument> document_;
    std::shared_ptr<MirrorWindow> page_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s ROOT [ROUNDS]\n", argv[0]);
        return 2;
    }
    const fs::path root = fs::canonical(argv[1]);
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 7;
    std::optional<fs::path> first;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename().string().starts_with(".")) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && it->path().extension() == ".md" && (!first || it->path() < *first)) first = it->path();
    }
    if (!first) {
        std::fprintf(stderr, "no notes in %s\n", root.c_str());
        return 1;
    }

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
    // The page's own time for each job, kept where the bench reads it.
    page->js(R"JS(
      const check = tovra.handlers['document.check'];
      tovra.handlers['document.check'] = async (p, m) => {
        window.benchEntered = Date.now();
        const start = performance.now();
        const answer = await check(p, m);
        window.benchWork = (performance.now() - start) / 1000;
        return answer;
      };
      return true;
    )JS");

    const auto document = MarkdownDocument::open(*first, DocumentServices{shared.queue, shared.scheduler, shared.clock, shared.ids});
    const auto host = std::make_shared<BenchHost>(shared.queue, root, document, page);
    for (int round = 0; round <= rounds; ++round) {
        const auto start = Stopwatch::now();
        std::optional<TovraCore::AsyncResult<DocumentCheckSnapshot>> captured;
        DocumentCheckSnapshot::capture(host, nullptr, [&](auto result) { captured.emplace(std::move(result)); });
        pumpUntil([&] { return captured.has_value(); }, std::chrono::minutes(5));
        const auto snapshot = std::move(*captured).get();
        const auto requested = Stopwatch::now();
        const double requestedEpochMs = nowEpochMs();
        std::vector<std::string> all;
        for (const auto& note : snapshot.input.documents) all.push_back(note.path);
        std::optional<TovraCore::AsyncResult<DocumentCheckReport>> answered;
        snapshot.call<DocumentCheckReport>(PageKind::documentCheck, all, host, true, nlohmann::json::object(), nullptr,
                                           [&](auto result) { answered.emplace(std::move(result)); });
        pumpUntil([&] { return answered.has_value(); }, std::chrono::minutes(5));
        const auto report = std::move(*answered).get();
        const auto end = Stopwatch::now();
        const auto times = page->js("return [window.benchWork, window.benchEntered];");
        const double work = times[0].get<double>();
        const double toPage = (times[1].get<double>() - requestedEpochMs) / 1000;
        // Round 0 warms the caches, the web process and the link engine's loading.
        if (round == 0) continue;
        std::printf("capture %.6f transfer %.6f there %.6f page %.6f total %.6f documents %lld issues %zu\n",
                    seconds(requested - start), seconds(end - requested) - work, toPage, work, seconds(end - start),
                    static_cast<long long>(report.checked), report.issues.size());
        std::fflush(stdout);
    }
    gtk_window_destroy(GTK_WINDOW(window));
    return 0;
}
