// impl_notes.cpp - exports of note text, link destinations and note files.
#include "ffi/impl.hpp"
#include "notes/destination.hpp"
#include "notes/files.hpp"
#include "notes/front_matter.hpp"
#include "notes/tags.hpp"

namespace tovra::core::ffi::impl {

std::string backlink_line(std::string_view line) { return core::backlink_line(line); }

// The export and core names differ here, as they do for front_matter_values (values) and
// is_supported (supported); the interface definition fixes only the export name.
std::optional<std::string> decode_entity(std::string_view source) { return core::entity(source); }

DecodedDestination decode_markdown_destination(std::string_view source, bool split_suffix) {
    return core::decode_markdown_destination(source, split_suffix);
}

// A std::map holds one value per key and iterates in key order, so neither repeated keys nor the
// order in the note's text reach the caller.
std::map<std::string, std::string> front_matter_values(std::string_view text) {
    return core::values(text);
}

bool is_supported(std::string_view name) { return core::supported(name); }

std::string note_snippet(std::string_view text) { return core::note_snippet(text); }
std::vector<std::string> note_tags(std::string_view text) { return core::note_tags(text); }
std::optional<std::string> note_title(std::string_view text) { return core::note_title(text); }

// Five numbers of one type, from the largest unit to the smallest; a swapped pair would still
// compile.
std::string quick_note_name(std::uint32_t year, std::uint32_t month, std::uint32_t day,
                            std::uint32_t hour, std::uint32_t minute) {
    return core::quick_note_name(year, month, day, hour, minute);
}

std::vector<std::string> supported_extensions() { return core::supported_extensions(); }

bool tree_shows(std::string_view name, std::string_view filter, std::string_view patterns) {
    return core::tree_shows(name, filter, patterns);
}

// The optional keeps index 0 distinct from no result, so callers must test for presence and not
// for zero.
std::optional<std::uint32_t> wiki_file_index(std::string_view name, std::string_view document,
                                             std::vector<std::string> files) {
    return core::wiki_file_index(name, document, files);
}

std::optional<std::string> wiki_relative_path(std::string_view name, std::string_view document) {
    return core::wiki_relative_path(name, document);
}

}  // namespace tovra::core::ffi::impl
