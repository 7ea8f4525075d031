// search_vs_rg_tool.cpp - runs one folder operation for the search-vs-rg comparison script.
//
//   tovra-search-bench list ROOT            prints every listed path, like `rg --files`
//   tovra-search-bench search ROOT QUERY [--regex] [--word] [--ignore-case]
//                      [--max-hits N] [--count-cap N] [--threads N]
//                                           prints the hits and the totals
//   tovra-search-bench tags ROOT [ROUNDS]   folder_tags: median times and reads of a first call,
//                                           a second call, and a call after one file was touched
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
            // Written through stdio's buffer, as ripgrep writes its list: one string of the
            // whole list would be megabytes of fresh pages to fault in.
            for (const std::string& f : list_files(root, false, token)) {
                std::fwrite(f.data(), 1, f.size(), stdout);
                std::fputc('\n', stdout);
            }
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
            // Each round spells the root with one more trailing "/": the cache keys on the text,
            // so every round's first call finds nothing cached, as a first call would.
            const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
            std::vector<double> first, second, edited;
            std::uint64_t reads_second = 0, reads_edited = 0;
            bool same = true;
            for (int i = 0; i < rounds; ++i) {
                const std::string key = root + std::string(static_cast<std::size_t>(i) + 1, '/');
                auto timed = [&](std::vector<double>& times) {
                    CancelToken t;
                    const auto start = std::chrono::steady_clock::now();
                    FolderTags r = folder_tags(key, false, 1000000, t);
                    times.push_back(seconds_since(start));
                    return r;
                };
                const FolderTags a = timed(first);
                std::uint64_t reads = search_detail::folder_tags_file_reads();
                same = timed(second) == a && same;
                reads_second += search_detail::folder_tags_file_reads() - reads;
                // Touch one tagged file: the next call walks again and reads that file only.
                if (!a.files.empty()) utimensat(AT_FDCWD, (key + a.files.front().path).c_str(), nullptr, 0);
                reads = search_detail::folder_tags_file_reads();
                same = timed(edited) == a && same;
                reads_edited += search_detail::folder_tags_file_reads() - reads;
            }
            auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            std::printf("first %.4f second %.4f edited %.4f reads-second %llu reads-edited %llu rounds %d same %d\n",
                        median(first), median(second), median(edited), static_cast<unsigned long long>(reads_second),
                        static_cast<unsigned long long>(reads_edited), rounds, same ? 1 : 0);
            return 0;
        }
    } catch (const CoreError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return usage();
}
