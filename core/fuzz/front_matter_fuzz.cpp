// Fuzzes the note-text scanners: front matter, body, title, snippet and backlink lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "notes/front_matter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovra::core;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto pairs = values(text);
    const std::string_view rest = body(text);
    // The body is always a suffix of the text.
    if (rest.size() > text.size() || text.substr(text.size() - rest.size()) != rest) std::abort();
    if (!pairs.empty() && rest.size() == text.size()) std::abort();

    (void)note_title(text);
    const std::string snippet = note_snippet(text);
    if (snippet.size() > 200 * 4) std::abort();
    (void)backlink_line(text);
    (void)plain(text);
    (void)plain_line(text);
    return 0;
}
