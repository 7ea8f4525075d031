// MarkdownDocument+SuggestedName.cpp - a file name proposed from an untitled document's text.
#include "document/Graphemes.hpp"
#include "document/MarkdownDocument.hpp"
#include "document/Regex.hpp"
#include "platform/PathNames.hpp"
#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

namespace {

// Gives an empty view when s is empty or holds nothing but chars. Otherwise the result points into
// s, so s must outlive it.
std::string_view trimmed(std::string_view s, std::string_view chars) {
    const auto first = s.find_first_not_of(chars);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

}  // namespace

// A front matter title wins over the body. Nothing is returned when no line has text, or when the
// first one that does cleans down to nothing.
std::optional<std::string> MarkdownDocument::suggestedName(std::string_view input) {
    static const Regex trailingBlanks(R"([ \t]+$)");
    // The outer group repeats, so nested markers go in one pass: "> - [x] Task" becomes "Task". A
    // hash needs a blank after it, so "#tag" stays whole.
    static const Regex linePrefixes(R"(^(\s*(#{1,6}\s+|>\s*|[-*+]\s+(\[[^\]]\]\s+)?|\d+[.)]\s+))+)");
    static const Regex closingHashes(R"(\s+#+\s*$)");

    const std::string text = validUtf8(input);
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const auto end = text.find('\n', start);
        // On the last line end is npos; substr clamps the huge count to the rest of the text.
        lines.push_back(trailingBlanks.replaceAll(std::string_view(text).substr(start, end - start), ""));
        if (end == std::string::npos) break;
        start = end + 1;
    }

    std::size_t first = 0;
    if (lines.size() > 1 && lines[0] == "---") {
        for (std::size_t i = 1; i < lines.size(); ++i) {
            // Without a closing line, first stays 0 and the opening "---" counts as ordinary text.
            if (lines[i] != "---" && lines[i] != "...") continue;
            const auto values = TovraCore::frontMatterValues(text);
            if (const auto title = values.find("title"); title != values.end()) {
                // A title that cleans down to nothing falls through to the body below the block.
                if (auto name = fileName(title->second)) return name;
            }
            first = i + 1;
            break;
        }
    }
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (trimmed(lines[i], " \t").empty()) continue;
        // Only the first line with text is tried.
        return fileName(closingHashes.replaceAll(linePrefixes.replaceAll(lines[i], ""), ""));
    }
    return std::nullopt;
}

// Order matters: autolinks are unwrapped before tagsAndMarks, which would otherwise delete them
// whole. Separators cannot stay in a file name, so "a/b: c" becomes "a - b - c".
std::optional<std::string> MarkdownDocument::fileName(std::string_view line) {
    static const Regex links(R"(!?\[([^\]]*)\]\([^)]*\))");
    static const Regex autolinks(R"(<((?:https?|mailto|ftp):[^>\s]*|[^>\s@]+@[^>\s]+)>)");
    static const Regex tagsAndMarks(R"(<[^>]*>|[*_`~])");
    static const Regex separators(R"(\s*[/:\\]+\s*)");
    static const Regex blanks(R"(\s+)");

    std::string name = links.replaceAll(line, "$1");
    name = autolinks.replaceAll(name, "$1");
    name = tagsAndMarks.replaceAll(name, "");
    name = separators.replaceAll(name, " - ");
    name = blanks.replaceAll(name, " ");
    // A leading dot would make the file hidden.
    name = std::string(trimmed(name, " \t."));

    // Characters as the user sees them: an emoji or a letter with its accents counts once.
    const auto cut = graphemePrefix(name, kSuggestedNameLength);
    if (cut < name.size()) {
        name.resize(cut);
        // Drops the word the cut may have split; a name without spaces keeps the hard cut.
        if (const auto space = name.rfind(' '); space != std::string::npos) name.resize(space);
    }
    if (name.empty()) return std::nullopt;
    return name;
}

std::string MarkdownDocument::savePanelName(const std::string& defaultName) const {
    if (filePath_) return defaultName;
    auto name = suggestedName(mirror_->head(kSuggestedNameHead));
    if (!name) return defaultName;
    // Appended, not replaced: "v1.2" with the default "Untitled.md" gives "v1.2.md".
    if (const auto extension = std::filesystem::path(defaultName).extension(); !extension.empty())
        *name += extension.string();
    return *name;
}

}  // namespace tovra
