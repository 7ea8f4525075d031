// search_as_you_type_tool.cpp - times the search models over the real core for
// bench/search-as-you-type.
//
//   tovra-typing-bench search ROOT QUERY [--word] [--regex] ROUNDS
//       median seconds of folder search from the end of the typing pause to its results shown
//       (after one warm-up run), then the lines found and the file names found
//   tovra-typing-bench rank ROOT QUERY ROUNDS
//       median seconds of the core's listing of ROOT, then of Open Quickly ranking those files
//       for QUERY, then the number of candidates and of results
#include <gio/gio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TovraCore/CoreError.hpp"
#include "notes/FolderSearch.hpp"
#include "notes/QuickOpen.hpp"
#include "notes/SearchPort.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "platform/SerialQueue.hpp"
#include "settings/Defaults.hpp"

using namespace tovra;
using Wall = std::chrono::steady_clock;

namespace {

// A results list that shows nothing: the model's own work is what is timed.
class NoView : public SearchPort {
public:
    void reload() override {}
    bool isExpanded(const FolderSearch::Item&) const override { return false; }
    void expand(const FolderSearch::Item&) override {}
    std::optional<std::size_t> rowOf(const FolderSearch::Item&) const override { return std::nullopt; }
    const FolderSearch::Item* itemAt(std::size_t) const override { return nullptr; }
    const FolderSearch::Item* selectedItem() const override { return nullptr; }
    void select(std::size_t) override {}
    void scrollTo(std::size_t) override {}
    std::optional<ScrollOrigin> scrollOrigin() const override { return std::nullopt; }
    void setScrollOrigin(ScrollOrigin) override {}
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double since(Wall::time_point start) { return std::chrono::duration<double>(Wall::now() - start).count(); }

void turnUntil(const bool& done) {
    while (!done) g_main_context_iteration(nullptr, TRUE);
}

int usage() {
    std::fprintf(stderr, "usage: tovra-typing-bench search ROOT QUERY [--word] [--regex] ROUNDS\n"
                         "       tovra-typing-bench rank ROOT QUERY ROUNDS\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return usage();
    const std::string mode = argv[1];
    const std::filesystem::path root = argv[2];
    const std::string query = argv[3];
    const int rounds = std::max(1, std::atoi(argv[argc - 1]));
    char scratch[] = "/tmp/tovra-typing-bench-XXXXXX";
    if (!::mkdtemp(scratch)) return 1;
    GLibScheduler scheduler;
    MainQueue queue;
    int status = 0;
    {
        Defaults defaults(std::filesystem::path(scratch) / "settings.json", scheduler,
                          Defaults::Options{std::chrono::milliseconds(0), false});
        if (mode == "search") {
            FolderSearch::Query q{query};
            for (int i = 4; i < argc - 1; ++i) {
                q.wholeWord |= std::strcmp(argv[i], "--word") == 0;
                q.regex |= std::strcmp(argv[i], "--regex") == 0;
            }
            NoView view;
            FolderSearch search({scheduler, defaults}, view, {.root = [&] { return std::optional(root); }});
            std::vector<double> times;
            for (int round = 0; round <= rounds; ++round) {
                bool done = false;
                const auto start = Wall::now();
                search.search(q, std::nullopt, [&] { done = true; });
                turnUntil(done);
                if (round > 0) times.push_back(since(start));  // the first run warms caches
            }
            std::size_t lines = 0;
            for (const auto& group : search.groups()) lines += group->lines.size();
            std::printf("%.6f %zu %zu\n", median(times), lines, search.names().size());
        } else if (mode == "rank") {
            std::vector<double> listing;
            std::vector<std::string> files;
            const auto core = FolderCore::real();
            for (int round = 0; round <= rounds; ++round) {
                bool done = false;
                GCancellable* cancellable = g_cancellable_new();
                const auto start = Wall::now();
                core.listFiles(root.string(), false, cancellable, [&](TovraCore::AsyncResult<std::vector<std::string>> r) {
                    files = std::move(r).get();
                    done = true;
                });
                turnUntil(done);
                g_object_unref(cancellable);
                if (round > 0) listing.push_back(since(start));
            }
            SerialQueue walks;
            FolderCore listed = core;
            listed.listFiles = [&](const std::string&, bool, GCancellable*, TovraCore::Completion<std::vector<std::string>> done) {
                queue.post([&files, done] { done(TovraCore::AsyncResult<std::vector<std::string>>(files)); });
            };
            // An empty home folder: only the ranking is timed.
            QuickOpen quickOpen({scheduler, queue, walks, scratch, listed}, {});
            quickOpen.show({.root = root});
            while (!quickOpen.loaded()) g_main_context_iteration(nullptr, TRUE);
            std::vector<double> ranking;
            for (int round = 0; round <= rounds; ++round) {
                quickOpen.setText("");
                const auto start = Wall::now();
                quickOpen.setText(query);
                if (round > 0) ranking.push_back(since(start));
            }
            std::printf("%.6f %.6f %zu %zu\n", median(listing), median(ranking), quickOpen.candidates().size(),
                        quickOpen.results().size());
            quickOpen.close();
        } else {
            status = usage();
        }
    }
    std::filesystem::remove_all(scratch);
    return status;
}
