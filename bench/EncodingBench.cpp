// Throughput of the WHATWG converters on whole files: strict decoding and strict encoding of
// 64 MB of European prose (UTF-8 and windows-1252) and 16 MB of Japanese and Chinese text.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "encoding/whatwg.hpp"

using namespace tovra::core;
using whatwg::Encoding;

namespace {

// Words drawn from a fixed list with a fixed seed, a line break every dozen words or so.
std::string make_text(const std::vector<std::string>& words, std::size_t size) {
    // The standard fixes the output of mt19937 for a given seed, and the plain % adds no
    // library-dependent distribution, so each run measures the same text.
    std::mt19937 rng(42);
    std::string out;
    // The loop may overshoot size by part of a word and its separator. The extra 64 bytes cover
    // that, so the string doesn't reallocate at the end.
    out.reserve(size + 64);
    while (out.size() < size) {
        out += words[rng() % words.size()];
        out += (rng() % 12 == 0) ? '\n' : ' ';
    }
    return out;
}

const std::string& european_text() {
    // Built on first use and then shared. Every word must exist in windows-1252, including the
    // euro sign and the curly quotes, or the decoding benchmark is skipped. The euro literal is
    // split because "\xac12" would be read as one long hex escape.
    static const std::string text = make_text(
        {"the", "note", "of", "caf\xc3\xa9", "cr\xc3\xa8me", "and", "na\xc3\xafve", "text",
         "\xc3\xa9t\xc3\xa9", "line", "\xe2\x82\xac" "12", "\xe2\x80\x9cquoted\xe2\x80\x9d"},
        64u << 20);
    return text;
}

const std::string& cjk_text() {
    static const std::string text = make_text(
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\xe3\x81\xae", "\xe6\x96\x87\xe7\xab\xa0",
         "\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82", "ASCII", "2024", "\xe4\xb8\xad\xe6\x96\x87"},
        16u << 20);
    return text;
}

void BM_Decode(benchmark::State& state, Encoding encoding, const std::string& (*source)()) {
    // Encoding the sample happens outside the timed loop.
    const auto bytes = whatwg::encode_strict(encoding, source());
    if (!bytes) {
        state.SkipWithError("sample text not encodable");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(whatwg::decode_strict(encoding, *bytes));
    // Counts encoded bytes, whereas BM_Encode counts UTF-8 input. A three-character word such as
    // the first in cjk_text is 6 bytes in Shift_JIS but 9 in UTF-8, so the two rates don't compare
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes->size()));
}

void BM_Encode(benchmark::State& state, Encoding encoding, const std::string& (*source)()) {
    // Fetched before the loop, so building the text on first use isn't timed.
    const std::string& text = source();
    for (auto _ : state) benchmark::DoNotOptimize(whatwg::encode_html(encoding, text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(BM_Decode, utf8, Encoding::Utf8, european_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, utf8, Encoding::Utf8, european_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, windows1252, Encoding::Windows1252, european_text)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, windows1252, Encoding::Windows1252, european_text)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, shift_jis, Encoding::ShiftJis, cjk_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, shift_jis, Encoding::ShiftJis, cjk_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, gb18030, Encoding::Gb18030, cjk_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, gb18030, Encoding::Gb18030, cjk_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, iso_2022_jp, Encoding::Iso2022Jp, cjk_text)
    ->Unit(benchmark::kMillisecond);

}  // namespace
