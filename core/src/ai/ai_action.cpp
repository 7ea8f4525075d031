// ai_action.cpp - AI action files, writing styles and excluded folders.
#include "ai/ai_action.hpp"

#include <algorithm>
#include <array>

#include "ai/ai_limits.hpp"
#include "ai/ai_text.hpp"
#include "notes/front_matter.hpp"

namespace tovra::core {

namespace {

// Turns action files into AiAction values, lists where an AI.md may lie, puts a style into a
// message list and tests paths against excluded folders. ai_action cleans the text once and takes
// both the front matter and the prompt from that copy. Path work is purely textual: components
// gives the form in which two paths are compared, while parent cuts the original string, so the
// listed places keep the caller's spelling. No state is kept between calls.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kStyleIntro =
    "The writer's instructions for documents in this folder follow. Follow them where they apply, "
    "unless they conflict with the rules above or the instruction.";

// Entries must be lower case: one_of lowers the value from the file before it searches, so a
// capital here could never match.
constexpr std::array<std::string_view, 13> kChanges = {"alt",     "sort",    "fill",      "meta",     "insert",
                                                       "column",  "rewrite", "shorten",   "diagram",  "cleanup",
                                                       "mermaid", "translate", "structure"};
constexpr std::array<std::string_view, 3> kContexts = {"nearby", "document", "selection"};
// "replace" is not listed because it is the fallback; a file that names it gets the same result
// that way.
constexpr std::array<std::string_view, 2> kPlaces = {"below", "above"};

// Removes several marks in a row, not just one. The result is a view into the caller's text.
std::string_view without_boms(std::string_view s) {
    while (s.starts_with(kBom)) s.remove_prefix(kBom.size());
    return s;
}

std::string without_crlf(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only a CR directly before an LF goes. "a\r\r\nb" becomes "a\r\nb": the first CR is
        // followed by another CR and stays.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out.push_back(s[i]);
    }
    return out;
}

// Returns the lower-case spelling, so "Sort" gives "sort". An absent or unlisted value gives the
// fallback and no error.
template <std::size_t N>
std::string one_of(const std::optional<std::string>& value, const std::array<std::string_view, N>& accepted,
                   std::string_view fallback) {
    if (value) {
        std::string lowered = ai_util::lower(*value);
        if (std::find(accepted.begin(), accepted.end(), lowered) != accepted.end()) return lowered;
    }
    return std::string(fallback);
}

// A path's components as a path library compares them: the root, a leading ".", then the
// names; empty pieces and "." elsewhere are left out.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    const bool rooted = path.starts_with('/');
    if (rooted) out.push_back("/");
    // `i` counts pieces, empty ones included, so it is 0 only for the very first. After the last
    // piece `start` becomes size + 1, which ends the loop; "a//b/./" yields "a" and "b". The views
    // point into `path`.
    for (std::size_t i = 0, start = 0; start <= path.size(); ++i) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view piece = path.substr(start, slash - start);
        start = slash + 1;
        if (piece.empty()) continue;
        if (piece == ".") {
            // Because the leading "." is kept, "./a" and "a" do not compare equal, while "a/./b"
            // and "a/b" do.
            if (i == 0 && !rooted) out.push_back(piece);
            continue;
        }
        out.push_back(piece);
    }
    return out;
}

// The last piece of `path[from, end)` after its last "/", and whether a "/" came before it.
std::pair<std::string_view, bool> last_piece(std::string_view path, std::size_t from, std::size_t end) {
    const std::string_view body = path.substr(from, end - from);
    const std::size_t slash = body.rfind('/');
    if (slash == std::string_view::npos) return {body, false};
    return {body.substr(slash + 1), true};
}

// The folder above `path` as a prefix of it (trailing separators and "." pieces dropped), or none
// for the root and the empty path. The parent of a lone name is the empty path.
std::optional<std::string_view> parent(std::string_view path) {
    const bool rooted = path.starts_with('/');
    const bool dot_first = !rooted && (path == "." || path.starts_with("./"));
    // `start` is the floor for `end`: 1 protects the leading "/" or "." from being cut off as if
    // it were an ordinary piece.
    const std::size_t start = rooted || dot_first ? 1 : 0;
    std::size_t end = path.size();
    auto skip_empty = [&] {
        while (end > start) {
            auto [piece, slash] = last_piece(path, start, end);
            if (!piece.empty() && piece != ".") return;
            // Takes the "/" before the piece along with it. For "/a/b/./", `end` goes from 7 to 6
            // to 4, leaving "/a/b".
            end -= piece.size() + (slash ? 1 : 0);
        }
    };
    skip_empty();
    // Nothing is left above the floor. A lone "." still has the empty path above it, so "./a"
    // climbs to ".", then to the empty path, then stops.
    if (end == start) {
        if (dot_first) return path.substr(0, 0);
        return std::nullopt;
    }
    auto [piece, slash] = last_piece(path, start, end);
    end -= piece.size() + (slash ? 1 : 0);
    // Needed again after the name is cut: "a//b" leaves "a/" at first, and this pass makes it "a".
    skip_empty();
    return path.substr(0, end);
}

}  // namespace

AiAction ai_action(std::string_view text) {
    const std::string prepared = without_crlf(without_boms(text));
    const std::map<std::string, std::string> front = values(prepared);
    // A blank value is reported as absent, so one_of falls back and the optional fields stay
    // empty.
    auto lookup = [&](const char* key) -> std::optional<std::string> {
        auto it = front.find(key);
        if (it == front.end()) return std::nullopt;
        const std::string_view value = ai_util::trim(it->second);
        if (value.empty()) return std::nullopt;
        return std::string(value);
    };

    AiAction action;
    action.name = lookup("name");
    action.change = one_of(lookup("change"), kChanges, "rewrite");
    action.param = lookup("param");
    action.model = lookup("model");
    if (const auto options = lookup("options")) {
        std::string_view rest = *options;
        while (true) {
            const std::size_t comma = rest.find(',');
            // Without a comma the count is npos and the piece is the whole remainder, so the last
            // option needs no special case. "a, ,b" gives "a" and "b".
            const std::string_view piece = ai_util::trim(rest.substr(0, comma));
            if (!piece.empty()) action.options.emplace_back(piece);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    action.context = one_of(lookup("context"), kContexts, "nearby");
    action.place = one_of(lookup("place"), kPlaces, "replace");
    action.prompt = ai_util::trim(body(prepared));
    return action;
}

std::vector<std::string> ai_style_places(std::string_view dir, std::string_view home) {
    while (home.ends_with('/')) home.remove_suffix(1);
    // Split once, before the walk. A home of "/" has been stripped to the empty path by now, so it
    // matches no rooted folder and the walk ends at the root through parent instead.
    const std::vector<std::string_view> home_components = components(home);
    std::vector<std::string> places;
    std::string_view folder = dir;
    while (true) {
        // The empty path must give the relative "AI.md"; adding a "/" would name a file in the
        // root. For the same reason a folder that already ends in "/" gets no second one.
        if (folder.empty())
            places.emplace_back("AI.md");
        else
            places.push_back(std::string(folder) + (folder.ends_with('/') ? "" : "/") + "AI.md");
        // Tested after the path is added, so `home` itself is included: "/u/x/d" with home "/u/x"
        // gives "/u/x/d/AI.md" and "/u/x/AI.md". Comparing components lets "/u//x" count as home
        // too.
        if (folder == home || components(folder) == home_components) break;
        const std::optional<std::string_view> up = parent(folder);
        if (!up) break;
        // Each parent is shorter than the folder before it, so the loop ends even when home is
        // never met.
        folder = *up;
    }
    return places;
}

std::vector<AiMessage> ai_with_style(const std::vector<AiMessage>& messages, std::string_view style) {
    // Trimming comes before the length cut, so surrounding white space does not use up the limit.
    style = ai_util::trim(without_boms(style));
    if (style.empty()) return messages;
    style = ai_util::first_chars(style, kAiStyleChars);
    const std::string block =
        std::string(kStyleIntro) + "\n<instructions>\n" + std::string(style) + "\n</instructions>";

    std::vector<AiMessage> out = messages;
    // Only the first "system" message gets the block; later ones are left as they are.
    auto system = std::find_if(out.begin(), out.end(), [](const AiMessage& m) { return m.role == "system"; });
    if (system != out.end())
        system->content += "\n\n" + block;
    else
        out.insert(out.begin(), AiMessage{"system", block});
    return out;
}

// A folder excludes a path when its components are the first components of that path. "/a/b"
// covers "/a/b" and "/a/b/c" but not "/a/bc", which a plain string prefix would wrongly include.
bool ai_excluded(std::string_view path, const std::vector<std::string>& folders) {
    const std::vector<std::string_view> inside = components(path);
    return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
        // An empty folder has no components and would count as a prefix of every path.
        if (folder.empty()) return false;
        const std::vector<std::string_view> outer = components(folder);
        // The size test must come first: std::equal reads as many elements of `inside` as `outer`
        // has.
        return outer.size() <= inside.size() && std::equal(outer.begin(), outer.end(), inside.begin());
    });
}

}  // namespace tovra::core
