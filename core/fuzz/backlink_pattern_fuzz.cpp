// Every list of note names gives a backlink pattern that the search engine accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/core_error.hpp"
#include "search/backlink_pattern.hpp"
#include "search/matcher.hpp"
#include "search/path_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 400));
    // Never ends up empty: empty input gives one empty name, and "a\n" gives "a" and an empty
    // name.
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = input.find('\n', start);
        // On the last line nl is npos, so the count is huge and substr stops at the end of the
        // input.
        names.push_back(tovra::core::path_text(input.substr(start, nl - start)));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    tovra::core::SearchOptions o;
    o.regex = true;
    try {
        (void)tovra::core::Matcher::compile(tovra::core::backlink_pattern(names), o);
    } catch (const tovra::core::CoreError&) {
        // The names were made valid by path_text, so a refusal here means the pattern itself is
        // bad.
        std::abort();
    }
    return 0;
}
