// parallel_sort.hpp - sorting the long path lists of a folder walk on several threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <thread>
#include <vector>

namespace tovra::core {

/// Sorts [first, last) by `less`: pieces on up to `threads` threads, then merged. Small ranges,
/// or a thread that cannot be started, fall back to a plain sort.
template <class It, class Less>
void parallel_sort(It first, It last, Less less, unsigned threads) {
    constexpr std::ptrdiff_t kMinPiece = 4096;
    const std::ptrdiff_t n = std::distance(first, last);
    const std::ptrdiff_t pieces = std::min<std::ptrdiff_t>(threads, n / kMinPiece);
    if (pieces < 2) {
        std::sort(first, last, less);
        return;
    }
    std::vector<It> bounds;
    for (std::ptrdiff_t i = 0; i <= pieces; ++i) bounds.push_back(first + n * i / pieces);
    std::vector<std::thread> workers;
    try {
        for (std::ptrdiff_t i = 1; i < pieces; ++i)
            workers.emplace_back([&, i] { std::sort(bounds[i], bounds[i + 1], less); });
    } catch (...) {
        for (std::thread& t : workers) t.join();
        std::sort(first, last, less);
        return;
    }
    std::sort(bounds[0], bounds[1], less);
    for (std::thread& t : workers) t.join();
    // Merge neighbours, doubling the run length each round.
    for (std::ptrdiff_t width = 1; width < pieces; width *= 2)
        for (std::ptrdiff_t i = 0; i + width < pieces; i += 2 * width)
            std::inplace_merge(bounds[i], bounds[i + width], bounds[std::min(i + 2 * width, pieces)], less);
}

}  // namespace tovra::core
