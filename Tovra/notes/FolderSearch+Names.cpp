// FolderSearch+Names.cpp - files whose names hold the query: case and accents ignored, the
// options for case and regular expressions never apply, whole words by their boundaries.
#include <optional>
#include <stdexcept>

#include "document/Regex.hpp"
#include "folders/Folding.hpp"
#include "notes/FolderSearch.hpp"
#include "platform/PathNames.hpp"

namespace tovra {

namespace {

// Whether ASCII `name` holds `needle` (folded) with ASCII letters compared case-insensitively:
// folding an ASCII name only lower-cases it, so it needs no copy.
bool asciiContains(std::string_view name, std::string_view needle) {
    if (needle.size() > name.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t at = 0; at + needle.size() <= name.size(); ++at) {
        std::size_t i = 0;
        while (i < needle.size() && lower(name[at + i]) == needle[i]) ++i;
        if (i == needle.size()) return true;
    }
    return false;
}

}  // namespace

const std::string& FolderSearch::foldedName(std::string_view name) {
    const std::string key(name);
    if (const auto found = foldedNames_.find(key); found != foldedNames_.end()) return found->second;
    if (foldedNames_.size() >= kSearchFoldedNames) foldedNames_.clear();
    return foldedNames_.emplace(key, fold(validUtf8(name))).first->second;
}

std::vector<std::shared_ptr<FolderSearch::NameHit>> FolderSearch::nameHits(const Query& query,
                                                                            const std::filesystem::path& root,
                                                                            const std::vector<std::string>& files) {
    const std::string needle = fold(query.text);
    std::optional<Regex> word;
    if (query.wholeWord) {
        try {
            word.emplace("(?<![\\p{L}\\p{N}_])" + Regex::escape(needle) + "(?![\\p{L}\\p{N}_])");
        } catch (const std::invalid_argument&) {
            // plain containment then
        }
    }

    std::vector<std::shared_ptr<NameHit>> hits;
    for (const auto& file : files) {
        const auto slash = file.rfind('/');
        const std::string_view name = slash == std::string::npos ? std::string_view(file)
                                                                  : std::string_view(file).substr(slash + 1);
        // Containment first: a whole word is contained too, and most names hold neither.
        bool matches;
        if (isAscii(name)) {
            matches = asciiContains(name, needle) && (!word || word->search(fold(name)));
        } else {
            const auto& folded = foldedName(name);
            matches = folded.find(needle) != std::string::npos && (!word || word->search(folded));
        }
        if (!matches) continue;
        const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash);
        hits.push_back(std::make_shared<NameHit>(root / file, validUtf8(folder)));
        if (hits.size() == kSearchNameHits) break;
    }
    return hits;
}

}  // namespace tovra
