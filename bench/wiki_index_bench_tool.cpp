// The program that bench/wiki-index-vs-rg runs beside ripgrep: one window's wiki index asked
// for its files cold, on its low-priority scan worker and the main loop (walk, order, keys).
//
//   tovra-wiki-index-bench ROOT     prints "files N seconds S walk W order O": the whole request,
//                                   then its walk and its ordering (with the keys) alone
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "editor/WikiIndex.hpp"
#include "platform/Clock.hpp"
#include "platform/MainQueue.hpp"
#include "platform/SerialQueue.hpp"

using namespace tovra;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    SystemClock clock;
    const MainQueue queue;
    SerialQueue scans(true);
    WikiIndex index(clock, queue, &scans,
                    {[&] { return std::optional(root); }, [&] { return std::optional(root / "note.md"); }});
    std::optional<std::size_t> listed;
    const auto start = std::chrono::steady_clock::now();
    index.files([&](const WikiIndex::Files& files) { listed = files.size(); });
    while (!listed) g_main_context_iteration(nullptr, TRUE);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // The parts, once more on this thread.
    const auto walkStart = std::chrono::steady_clock::now();
    auto files = WikiIndex::walk(root);
    const auto walked = std::chrono::steady_clock::now();
    WikiIndex::order(files, root);
    const std::chrono::duration<double> walk = walked - walkStart, order = std::chrono::steady_clock::now() - walked;
    std::printf("files %zu seconds %.6f walk %.6f order %.6f\n", *listed, took.count(), walk.count(), order.count());
    return 0;
}
