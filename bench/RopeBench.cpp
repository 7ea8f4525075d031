// RopeBench.cpp - the rope mirror at 100 KB, 10 MB and 100 MB. A one-character delta and a
// snapshot cost the tree's depth, not the text's size; building and hashing go by the byte.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mirror/mirror.hpp"
#include "mirror/rope.hpp"
#include "mirror/text_hash.hpp"

namespace {

using tovra::core::Rope;
using tovra::core::RopeMirror;
using tovra::core::TextChange;

// Note-like text with two- and three-byte characters. Nothing above U+FFFF, so that every UTF-16
// offset is a place a delta may use.
const std::string& text_of(std::int64_t bytes) {
    static std::map<std::int64_t, std::string> made;
    auto& text = made[bytes];
    if (text.empty()) {
        static const char* const kWords[] = {"the ",          "mirror ",       "keeps ",       "caf\u00E9 ",
                                             "\u20AC5 ",      "notes\n",       "and ",         "text ",
                                             "\u4E2D\u6587 ", "# Heading\n\n", "- [ ] todo\n", "**bold** "};
        std::mt19937_64 rng(42);
        std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
        text.reserve(static_cast<std::size_t>(bytes) + 16);
        while (text.size() < static_cast<std::size_t>(bytes)) text += kWords[pick(rng)];
    }
    return text;
}

// Random places in `text`: each a UTF-16 offset and the character found there.
struct Place {
    std::uint64_t offset;
    std::string character;
};

std::vector<Place> random_places(const std::string& text) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<std::size_t> byte(0, text.size() - 1);
    std::vector<std::size_t> starts(1 << 16);
    for (auto& at : starts) {
        at = byte(rng);
        while ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    }
    std::sort(starts.begin(), starts.end());
    std::vector<Place> places;
    places.reserve(starts.size());
    std::uint64_t units = 0;
    std::size_t counted = 0;
    for (const std::size_t at : starts) {
        units += tovra::core::count_text(std::string_view(text).substr(counted, at - counted)).utf16;
        counted = at;
        std::size_t end = at + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        places.push_back({units, text.substr(at, end - at)});
    }
    std::shuffle(places.begin(), places.end(), rng);
    return places;
}

// Replaces one character at a random offset with itself: a one-character delta that leaves the
// text as it was, however many iterations run.
void BM_OneCharacterDelta(benchmark::State& state) {
    const std::string& text = text_of(state.range(0));
    RopeMirror mirror(text, 0);
    const auto places = random_places(text);
    std::vector<TextChange> changes(1);
    std::uint64_t revision = 0;
    for (auto _ : state) {
        const Place& place = places[revision % places.size()];
        changes[0] = {place.offset, place.offset + 1, place.character};
        mirror.apply_delta(revision, revision + 1, changes, std::nullopt);
        ++revision;
    }
}
BENCHMARK(BM_OneCharacterDelta)->Arg(100'000)->Arg(10'000'000)->Arg(100'000'000);

// Types at one place, a character per delta, as an editor does.
void BM_Typing(benchmark::State& state) {
    static const char* const kTyped[] = {"t", "y", "p", "e", "d", " ", "\u00E9", "\u20AC", "\u4E2D", "\n"};
    RopeMirror mirror(text_of(state.range(0)), 0);
    std::uint64_t cursor = mirror.len_utf16() / 3;
    std::vector<TextChange> changes(1);
    std::uint64_t revision = 0;
    for (auto _ : state) {
        changes[0] = {cursor, cursor, kTyped[revision % std::size(kTyped)]};
        mirror.apply_delta(revision, revision + 1, changes, std::nullopt);
        ++cursor;
        ++revision;
    }
}
BENCHMARK(BM_Typing)->Arg(100'000)->Arg(10'000'000)->Arg(100'000'000);

void BM_Snapshot(benchmark::State& state) {
    const RopeMirror mirror(text_of(state.range(0)), 0);
    for (auto _ : state) benchmark::DoNotOptimize(mirror.snapshot());
}
BENCHMARK(BM_Snapshot)->Arg(100'000)->Arg(10'000'000)->Arg(100'000'000);

void BM_BuildFromString(benchmark::State& state) {
    const std::string& text = text_of(state.range(0));
    for (auto _ : state) {
        const Rope rope(text);
        benchmark::DoNotOptimize(rope.len_utf16());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildFromString)->Arg(100'000)->Arg(10'000'000)->Arg(100'000'000)->Unit(benchmark::kMillisecond);

void BM_Hash(benchmark::State& state) {
    const RopeMirror mirror(text_of(state.range(0)), 0);
    for (auto _ : state) benchmark::DoNotOptimize(mirror.hash());
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Hash)->Arg(100'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

}  // namespace
