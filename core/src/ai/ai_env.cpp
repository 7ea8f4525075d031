// ai_env.cpp - assistant discovery, the login-shell environment and the provider offer.
#include "ai/ai_env.hpp"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "ai/ai_json.hpp"
#include "utf8/utf8.hpp"

namespace tovra::core {

namespace {

// Written by ai_shell_env_script and sought by ai_shell_env, so that whatever the shell prints
// before it can be told from the environment. Both use this one constant and must keep agreeing on
// it.
constexpr std::string_view kEnvMarker = "__TOVRA_ENV__";

// Where user-level installers put executables, relative to the home folder: the installer
// scripts, npm with a user prefix, bun and volta.
constexpr std::string_view kHomeFolders[] = {".local/bin", ".claude/local", ".npm-global/bin", ".bun/bin",
                                             ".volta/bin"};
// System-wide installs: npm's global prefix, then distribution packages.
constexpr std::string_view kSystemFolders[] = {"/usr/local/bin", "/usr/bin"};

// Makes "/usr/bin/" and "/usr/bin" equal for the duplicate check in ai_cli_places. "/" becomes
// empty, which still gives "/name" once the slash and executable name are added.
std::string_view without_trailing_slashes(std::string_view s) {
    while (s.ends_with('/')) s.remove_suffix(1);
    return s;
}

// One bad character makes the whole piece 0, with no partial number: "11-rc1" gives 0, not 11. The
// range is checked after each digit, so the 64-bit value cannot overflow before an oversized piece
// is given up as 0.
std::uint32_t version_piece(std::string_view piece) {
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) return 0;
    }
    return static_cast<std::uint32_t>(value);
}

// "v20.11.1" becomes {20, 11, 1} and "v20" becomes {20}. Comparing numbers puts 11 above 9, which
// comparing text would not, and a longer key ranks above its own prefix. The key has at least one
// element, even for an empty name.
std::vector<std::uint32_t> version_key(std::string_view name) {
    while (name.starts_with('v')) name.remove_prefix(1);
    std::vector<std::uint32_t> key;
    for (;;) {
        const std::size_t dot = name.find('.');
        key.push_back(version_piece(name.substr(0, dot)));
        if (dot == std::string_view::npos) return key;
        name.remove_prefix(dot + 1);
    }
}

// unique_ptr calls this only for a non-null pointer, so a failed opendir closes nothing.
struct DirCloser {
    void operator()(DIR* dir) const noexcept { closedir(dir); }
};

}  // namespace

std::vector<std::string> node_versions(const std::string& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) return names;
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!utf8::is_valid(name)) continue;
        // Copied at once, because a later readdir may overwrite the entry.
        names.emplace_back(name);
    }
    std::vector<std::pair<std::vector<std::uint32_t>, std::string>> keyed;
    keyed.reserve(names.size());
    // std::move is only a cast here: the string is moved inside emplace_back, after version_key
    // has read it, whatever the order of the arguments.
    for (auto& name : names) keyed.emplace_back(version_key(name), std::move(name));
    // Names with equal keys, such as two that are not versions, stay in the order the folder
    // listed them.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    names.clear();
    for (auto& [key, name] : keyed) names.push_back(std::move(name));
    return names;
}

std::vector<std::string> ai_cli_places(AiTool tool, std::string_view home, std::string_view path) {
    home = without_trailing_slashes(home);
    std::vector<std::string> folders;
    // An empty `path` still runs once; its single empty entry fails the test for a leading slash,
    // as relative entries do.
    while (true) {
        const std::size_t colon = path.find(':');
        const std::string_view entry = path.substr(0, colon);
        if (entry.starts_with('/')) folders.emplace_back(without_trailing_slashes(entry));
        if (colon == std::string_view::npos) break;
        path.remove_prefix(colon + 1);
    }
    for (std::string_view sub : kHomeFolders) folders.push_back(std::string(home) + "/" + std::string(sub));
    for (std::string_view system : kSystemFolders) folders.emplace_back(system);
    const std::string nvm = std::string(home) + "/.nvm/versions/node";
    for (const std::string& version : node_versions(nvm)) folders.push_back(nvm + "/" + version + "/bin");

    std::vector<std::string> places;
    // These views point into `folders`, which must not change during the loop below.
    std::vector<std::string_view> seen;
    for (const std::string& folder : folders) {
        if (std::find(seen.begin(), seen.end(), folder) != seen.end()) continue;
        seen.push_back(folder);
        places.push_back(folder + "/" + std::string(ai_tool_name(tool)));
    }
    return places;
}

std::string ai_shell_env_script() {
    // NUL separators let values contain newlines. The printf adds no newline, so the first
    // variable's name starts right after the marker.
    return "printf '" + std::string(kEnvMarker) + "'; /usr/bin/env -0";
}

std::vector<AiVar> ai_shell_env(std::string_view output) {
    std::vector<AiVar> vars;
    const std::size_t marker = output.rfind(kEnvMarker);
    if (marker == std::string_view::npos) return vars;
    std::string_view rest = output.substr(marker + kEnvMarker.size());
    while (true) {
        const std::size_t nul = rest.find('\0');
        const std::string_view piece = rest.substr(0, nul);
        // Only the first "=" splits: "A=b=c" gives the name "A" and the value "b=c".
        const std::size_t eq = piece.find('=');
        if (eq != std::string_view::npos) {
            const std::string_view name = piece.substr(0, eq);
            // A line break in the name marks stray text rather than a variable, so the piece is
            // dropped.
            if (!name.empty() && name.find('\n') == std::string_view::npos)
                vars.push_back({std::string(name), std::string(piece.substr(eq + 1))});
        }
        if (nul == std::string_view::npos) break;
        rest.remove_prefix(nul + 1);
    }
    return vars;
}

// Numbers, booleans and nested values are skipped, not converted: {"env": {"B": "2", "A": "1",
// "N": 3}} gives A=1, then B=2.
std::vector<AiVar> ai_claude_env(std::string_view settings) {
    std::vector<AiVar> vars;
    const ai_util::Json document = ai_util::parse_json(settings);
    const ai_util::Json* env = ai_util::member(document, "env");
    if (!env || !env->is_object()) return vars;
    // The object keeps its members sorted by name, the later of two equal names winning.
    for (const auto& [name, value] : env->items())
        if (value.is_string()) vars.push_back({name, value.get<std::string>()});
    return vars;
}

// The order of `found` does not matter. With "ollama" and "apple" found, the offer is "apple" when
// `apple_speaks` is true and "ollama" otherwise; "claude" and "codex" come first either way.
std::optional<std::string> ai_offer(const std::vector<std::string>& found, bool apple_speaks) {
    using Order = std::array<std::string_view, 5>;
    static constexpr Order kOrder = {"claude", "codex", "lmstudio", "ollama", "apple"};
    static constexpr Order kAppleFirst = {"claude", "codex", "apple", "lmstudio", "ollama"};
    for (std::string_view provider : apple_speaks ? kAppleFirst : kOrder)
        if (std::find(found.begin(), found.end(), provider) != found.end()) return std::string(provider);
    return std::nullopt;
}

}  // namespace tovra::core
