// Decoding throughput of whole files: 64 MB of UTF-8 and of windows-1252 prose.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "text/decode.hpp"

using namespace tovra::core;

namespace {

constexpr std::size_t kSize = 64u << 20;

// Prose with accented words every few lines, the usual shape of a European note.
std::string make_text(bool utf8) {
    static const char* const words[] = {"the", "note", "of", "caf\xc3\xa9", "cr\xc3\xa8me", "and",
                                        "na\xc3\xafve", "text", "\xc3\xa9t\xc3\xa9", "line"};
    std::mt19937 rng(42);
    std::string out;
    out.reserve(kSize + 64);
    while (out.size() < kSize) {
        std::string w = words[rng() % 10];
        if (!utf8) {
            // Latin-1 letters as single bytes, as windows-1252 writes them.
            std::string one;
            for (std::size_t i = 0; i < w.size(); ++i) {
                const auto c = static_cast<unsigned char>(w[i]);
                if (c == 0xC3) {
                    one.push_back(static_cast<char>(0x40 + static_cast<unsigned char>(w[++i])));
                } else {
                    one.push_back(w[i]);
                }
            }
            w = one;
        }
        out += w;
        out += (rng() % 12 == 0) ? '\n' : ' ';
    }
    return out;
}

void BM_DecodeUtf8(benchmark::State& state) {
    const std::string text = make_text(true);
    for (auto _ : state) benchmark::DoNotOptimize(decode_text(as_bytes(text)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeUtf8)->Unit(benchmark::kMillisecond);

void BM_DecodeWindows1252(benchmark::State& state) {
    const std::string text = make_text(false);
    for (auto _ : state) benchmark::DoNotOptimize(decode_text(as_bytes(text)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeWindows1252)->Unit(benchmark::kMillisecond);

}  // namespace
