// files.cpp - note extensions, the folder-tree filter and wiki paths.
#include "notes/files.hpp"

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include "notes/glob.hpp"
#include "notes/unicode.hpp"

namespace tovra::core {

using namespace notes_detail;

namespace {

// Decides which names count as notes, filters names for the folder tree and resolves wiki names
// against a list of files. The custom tree filter compiles its comma-separated patterns into a
// glob set, kept in one process-wide cache behind a mutex. Callers receive shared ownership of
// that set, so it stays alive while they match even if another pattern text replaces it. Wiki
// names that start with "./" or "../" become absolute paths first, and the file look-up then
// compares whole paths instead of suffixes.
constexpr std::array<std::string_view, 16> kExtensions = {
    "md",   "markdown", "mdown", "mmd", "text",   "txt", "rmarkdown", "mkd",
    "mdwn", "mdtxt",    "rmd",   "qmd", "mdtext", "mdx", "apib",      "mkdn",
};

// Folds only `a`, so `b` must already be lower case.
bool equals_ascii_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != b[i]) return false;
    }
    return true;
}

struct GlobSet {
    std::vector<Glob> globs;
};

// `patterns` is the text that `set` was compiled from; both are read and replaced under `lock`.
struct FilterCache {
    std::mutex lock;
    std::string patterns;
    std::shared_ptr<const GlobSet> set;  // null until the first custom call
};

FilterCache& filter_cache() {
    static FilterCache cache;
    return cache;
}

std::atomic<std::uint64_t> compilations{0};

std::shared_ptr<const GlobSet> compile_patterns(std::string_view patterns) {
    compilations.fetch_add(1, std::memory_order_relaxed);
    auto set = std::make_shared<GlobSet>();
    std::size_t pos = 0;
    // The bound includes the end, so an empty text or a trailing comma yields one last empty
    // piece, which is skipped.
    while (pos <= patterns.size()) {
        const auto comma = patterns.find(',', pos);
        const auto piece = trim(patterns.substr(pos, comma == std::string_view::npos ? std::string_view::npos
                                                                                     : comma - pos));
        if (!piece.empty()) {
            // Braces match themselves: they never open alternatives.
            std::u32string glob_text;
            // Patterns are lowered here and names in `tree_shows`, which makes matching ignore
            // case; the two must stay in step.
            for (char32_t c : to_u32(lower(piece))) {
                if (c == U'{') {
                    glob_text += U"[{]";
                } else if (c == U'}') {
                    glob_text += U"[}]";
                } else {
                    glob_text += c;
                }
            }
            // A pattern that does not compile is dropped and the others still apply.
            if (auto glob = Glob::compile(glob_text)) set->globs.push_back(std::move(*glob));
        }
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return set;
}

std::shared_ptr<const GlobSet> cached_patterns(std::string_view patterns) {
    FilterCache& cache = filter_cache();
    std::lock_guard guard(cache.lock);
    // The null test matters for an empty pattern text: it equals the initial `patterns`, and
    // without the test a null set would be returned.
    if (!cache.set || cache.patterns != patterns) {
        cache.set = compile_patterns(patterns);
        cache.patterns = std::string(patterns);
    }
    return cache.set;
}

}  // namespace

namespace notes_detail {
std::uint64_t tree_filter_compilations() { return compilations.load(std::memory_order_relaxed); }
}  // namespace notes_detail

bool supported(std::string_view name) {
    std::string_view last;
    bool have_last = false;
    std::size_t pos = 0;
    while (pos <= name.size()) {
        const auto slash = name.find('/', pos);
        const auto piece = name.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        // Empty pieces and a "." after the first component are ignored, so "a.md/" and "a.md/."
        // are both judged as "a.md".
        if (!piece.empty() && !(piece == "." && have_last)) {
            last = piece;
            have_last = true;
        }
        if (slash == std::string_view::npos) break;
        pos = slash + 1;
    }
    if (!have_last || last == "." || last == "..") return false;
    const auto dot = last.rfind('.');
    // A dot in front belongs to the name, so ".md" has no extension.
    if (dot == std::string_view::npos || dot == 0) return false;
    const auto extension = last.substr(dot + 1);
    for (std::string_view known : kExtensions) {
        if (equals_ascii_folded(extension, known)) return true;
    }
    return false;
}

std::vector<std::string> supported_extensions() { return {kExtensions.begin(), kExtensions.end()}; }

bool tree_shows(std::string_view name, std::string_view filter, std::string_view patterns) {
    if (filter == "all") return true;
    if (filter != "custom") return supported(name);
    // Matching runs outside the lock, on a set that a later pattern text cannot change.
    const auto set = cached_patterns(patterns);
    if (set->globs.empty()) return false;
    const std::u32string lowered = to_u32(lower(name));
    for (const Glob& glob : set->globs) {
        if (glob.matches(lowered)) return true;
    }
    return false;
}

std::optional<std::string> wiki_relative_path(std::string_view name, std::string_view document) {
    if (!name.starts_with("./") && !name.starts_with("../")) return std::nullopt;
    const auto slash = document.rfind('/');
    std::string joined(slash == std::string_view::npos ? std::string_view{} : document.substr(0, slash));
    // The slash is added even when `document` has no folder, so the name is then resolved from the
    // top.
    joined += '/';
    joined += name;
    std::vector<std::string_view> pieces;
    const std::string_view view = joined;
    std::size_t pos = 0;
    while (pos <= view.size()) {
        const auto next = view.find('/', pos);
        const auto piece = view.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        if (piece == "..") {
            // From "/notes/a/b.md", "../c" drops "a" and gives "/notes/c"; a ".." with nothing
            // left to drop is ignored.
            if (!pieces.empty()) pieces.pop_back();
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        if (next == std::string_view::npos) break;
        pos = next + 1;
    }
    std::string out = "/";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += '/';
        out += pieces[i];
    }
    return out;
}

std::optional<std::uint32_t> wiki_file_index(std::string_view name, std::string_view document,
                                             const std::vector<std::string>& files) {
    const auto relative = wiki_relative_path(name, document);
    // The leading slash makes a suffix match begin at a component: "b.md" finds "/x/b.md" but not
    // "/x/ab.md".
    const std::string target = relative ? *relative : "/" + std::string(name);
    // The whole list is searched for the name as given before ".md" is tried, so an exact match
    // late in the list beats an earlier one with ".md" added.
    for (const std::string& wanted : {target, target + ".md"}) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const bool found = relative ? files[i] == wanted : files[i].ends_with(wanted);
            if (!found) continue;
            if (i > UINT32_MAX) return std::nullopt;
            return static_cast<std::uint32_t>(i);
        }
    }
    return std::nullopt;
}

std::string quick_note_name(std::uint32_t year, std::uint32_t month, std::uint32_t day,
                            std::uint32_t hour, std::uint32_t minute) {
    // Five numbers of up to 10 digits, 7 other characters and the terminator need 58 bytes, so any
    // arguments fit.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u.%02u.md", year, month, day, hour, minute);
    return buffer;
}

}  // namespace tovra::core
