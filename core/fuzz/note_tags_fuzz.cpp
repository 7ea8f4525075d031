// Fuzzes the tags of one note: front-matter forms and the Markdown body walk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "notes/tags.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovra::core;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    for (const auto& tag : note_tags(text)) {
        if (tag.empty()) std::abort();
    }
    // Blanking keeps every byte offset and every line feed.
    const std::string blanked = without_blocks(text);
    if (blanked.size() != text.size()) std::abort();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((text[i] == '\n') != (blanked[i] == '\n')) std::abort();
    }
    return 0;
}
