// The program that bench/portable-copy-vs-zip runs beside zip and cp: one portable copy of a
// folder, its notes planned as unchanged texts from a snapshot and every other file copied byte
// for byte, written as a ZIP archive or as a folder.
//
//   tovra-portable-copy-bench ROOT DESTINATION zip|folder   prints "entries N bytes B seconds S":
//                                                           the plan's size and the write alone
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "checks/PortableCopy.hpp"

using namespace tovra;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[3], "zip") != 0 && std::strcmp(argv[3], "folder") != 0)) {
        std::fprintf(stderr, "usage: %s ROOT DESTINATION zip|folder\n", argv[0]);
        return 2;
    }
    const fs::path root = fs::canonical(argv[1]);
    std::vector<std::string> notes, others;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file()) continue;
        const auto relative = item.path().lexically_relative(root).string();
        (item.path().extension() == ".md" ? notes : others).push_back(relative);
    }
    if (notes.empty()) {
        std::fprintf(stderr, "no notes in %s\n", root.c_str());
        return 1;
    }
    DocToolsLimits limits;
    limits.documents = notes.size();
    limits.totalBytes = UINT64_MAX;
    DocumentCheckSnapshot::Options options;
    options.limits = limits;
    const auto snapshot = DocumentCheckSnapshot::read(root.string(), (root / notes.front()).string(), notes, {}, {},
                                                      nullptr, options);
    PortableCopyPlan plan;
    std::uint64_t bytes = 0;
    for (const auto& note : notes) {
        const auto& file = snapshot.documents.at((root / note).string());
        plan.entries.push_back({(root / note).string(), note, file.text.str()});
        bytes += file.bytes.size();
    }
    for (const auto& other : others) {
        plan.entries.push_back({(root / other).string(), other, {}});
        bytes += fs::file_size(root / other);
    }

    const auto start = std::chrono::steady_clock::now();
    PortableCopy::write(plan, snapshot, argv[2], std::strcmp(argv[3], "zip") == 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("entries %zu bytes %llu seconds %.6f\n", plan.entries.size(), static_cast<unsigned long long>(bytes),
                took.count());
    return 0;
}
