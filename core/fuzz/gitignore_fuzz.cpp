// Ignore-file parsing and matching on arbitrary bytes: no crash, no runaway matching.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "search/gitignore.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // First line: the path to match; the rest: the ignore file.
    const std::size_t nl = input.find('\n');
    const std::string_view path = input.substr(0, nl);
    const std::string_view file = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);
    const tovra::core::IgnoreFile rules = tovra::core::IgnoreFile::parse(file);
    (void)rules.match(path, false);
    (void)rules.match(path, true);
    (void)tovra::core::glob_match(file.substr(0, 64), path);
    return 0;
}
