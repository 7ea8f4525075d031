// search_vs_rg_tool.cpp - runs one folder operation for the search-vs-rg comparison script.
//
//   tovra-search-bench list ROOT            prints every listed path, like `rg --files`
//   tovra-search-bench search ROOT QUERY [--regex] [--word] [--ignore-case]
//                      [--max-hits N] [--count-cap N] [--threads N]
//                                           prints the hits and the totals
//   tovra-search-bench tags ROOT            three folder_tags calls: times and reads
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/core_error.hpp"
#include "search/folder_tags.hpp"
#include "search/list_files.hpp"
#include "search/search_folder.hpp"

using namespace tovra::core;

namespace {

int usage() {
    std::fprintf(stderr, "usage: tovra-search-bench list|search|tags ROOT [QUERY] [options]\n");
    return 2;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string mode = argv[1];
    const std::string root = argv[2];
    CancelToken token;
    try {
        if (mode == "list") {
            std::string out;
            for (const std::string& f : list_files(root, false, token)) {
                out += f;
                out += '\n';
            }
            std::fwrite(out.data(), 1, out.size(), stdout);
            return 0;
        }
        if (mode == "search") {
            if (argc < 4) return usage();
            SearchOptions o;
            o.caseSensitive = true;
            o.maxHits = 2000;
            unsigned threads = 0;
            for (int i = 4; i < argc; ++i) {
                const std::string a = argv[i];
                if (a == "--regex") o.regex = true;
                else if (a == "--word") o.wholeWord = true;
                else if (a == "--ignore-case") o.caseSensitive = false;
                else if (a == "--max-hits" && i + 1 < argc) o.maxHits = static_cast<std::uint32_t>(std::atoll(argv[++i]));
                else if (a == "--count-cap" && i + 1 < argc) o.countCap = std::strtoull(argv[++i], nullptr, 10);
                else if (a == "--threads" && i + 1 < argc) threads = static_cast<unsigned>(std::atoi(argv[++i]));
                else return usage();
            }
            const SearchResult r = search_folder_on(root, argv[3], o, token, threads);
            std::string out;
            for (const SearchHit& h : r.hits) {
                out += h.path + ":" + std::to_string(h.line) + ":" + h.text + "\n";
            }
            std::fwrite(out.data(), 1, out.size(), stdout);
            std::fprintf(stdout, "matches %llu lines-truncated %d files-with-matches %llu files %llu bytes %llu\n",
                         static_cast<unsigned long long>(r.totalMatches), r.truncated ? 1 : 0,
                         static_cast<unsigned long long>(r.filesWithMatches),
                         static_cast<unsigned long long>(r.filesSearched),
                         static_cast<unsigned long long>(r.bytesSearched));
            return 0;
        }
        if (mode == "tags") {
            auto start = std::chrono::steady_clock::now();
            const FolderTags first = folder_tags(root, false, 1000000, token);
            const double t1 = seconds_since(start);
            const std::uint64_t reads = search_detail::folder_tags_file_reads();
            start = std::chrono::steady_clock::now();
            CancelToken second_token;
            const FolderTags second = folder_tags(root, false, 1000000, second_token);
            const double t2 = seconds_since(start);
            const std::uint64_t reads_second = search_detail::folder_tags_file_reads() - reads;
            start = std::chrono::steady_clock::now();
            CancelToken third_token;
            (void)folder_tags(root, false, 1000000, third_token);
            const double t3 = seconds_since(start);
            std::printf("first %.4f second %.4f files %zu reads-first %llu reads-second %llu same %d third %.4f\n", t1,
                        t2, first.files.size(), static_cast<unsigned long long>(reads),
                        static_cast<unsigned long long>(reads_second), first == second ? 1 : 0, t3);
            return 0;
        }
    } catch (const CoreError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return usage();
}
