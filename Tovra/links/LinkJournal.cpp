// LinkJournal.cpp
#include "links/LinkJournal.hpp"

#include <span>

#include "document/DocumentError.hpp"
#include "links/LinkError.hpp"

namespace fs = std::filesystem;

namespace tovra {

// Keeps, for each file path, the edits that undo a rewrite and a SHA-256 of the text they apply
// to, and settles at replay what the file gets. The page's reply goes in through record; payload
// later hashes the file's present text and hands the stored edits back only when the two digests
// match. After moves, relocated copies the entries under the new paths.
FileVersion::Digest textDigest(std::string_view text) {
    return FileVersion::sha256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void LinkJournal::record(const fs::path& file, const nlohmann::json& result) {
    const auto text = result.find("text");
    const auto undo = result.find("undo");
    if (!result.is_object() || text == result.end() || !text->is_string() || undo == result.end() || !undo->is_array())
        throw DocumentError::flushFailed("link history");
    for (const auto& edit : *undo)
        if (!edit.is_object()) throw DocumentError::flushFailed("link history");
    // A strict journal keeps the empty entry, so that payload can still check the file's digest.
    if (undo->empty() && !strict) return;
    entries[file.string()] = {textDigest(text->get_ref<const std::string&>()), *undo};
}

nlohmann::json LinkJournal::payload(nlohmann::json context, const fs::path& file, std::string_view text) const {
    const auto restore = [&](nlohmann::json changes) {
        context["restore"] = {{"expect", std::string(text)}, {"changes", std::move(changes)}};
        return std::move(context);
    };
    const auto entry = entries.find(file.string());
    // With no entry in an incomplete journal, the empty change list asks for nothing to be taken
    // back.
    if (entry == entries.end()) return complete ? std::move(context) : restore(nlohmann::json::array());
    if (textDigest(text) == entry->second.digest) return restore(entry->second.inverse);
    // Only a complete, non-strict journal lets a changed file through to a fresh rewrite.
    if (strict || !complete) throw LinkError::changedSinceRewrite(file);
    return context;
}

std::shared_ptr<LinkJournal> LinkJournal::relocated(const std::vector<WikiRename::Move>& moves) const {
    auto moved = std::make_shared<LinkJournal>();
    moved->complete = complete;
    moved->strict = strict;
    for (const auto& [path, entry] : entries) moved->entries[WikiRename::relocated(path, moves).string()] = entry;
    return moved;
}

}  // namespace tovra
