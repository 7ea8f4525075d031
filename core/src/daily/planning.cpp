// planning.cpp - vault lookup and daily-note paths.
#include "daily/planning.hpp"

#include <sys/stat.h>

#include "daily/containment.hpp"
#include "daily/moment_format.hpp"
#include "daily/white_space.hpp"

namespace tovra::core::daily {
namespace {

// Turns a folder, a date format and a template setting into the paths of a daily note and its
// template. relative_plan works them out as plain text relative to a root, and rooted puts the
// root in front. daily_plan runs stays_in_vault between those two steps and falls back to the base
// folder with blank settings, while plan_daily_note goes straight from one to the other. vault_of
// is a separate lookup that climbs parent folders.
constexpr std::string_view kDefaultFormat = "YYYY-MM-DD";

bool is_directory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

bool ends_with_md(std::string_view name) {
    if (name.size() < 3) return false;
    const std::string_view tail = name.substr(name.size() - 3);
    // Setting bit 0x20 folds ASCII upper case to lower, so 'M' (0x4D) becomes 'm' (0x6D) and
    // "Note.MD" passes.
    return tail[0] == '.' && (tail[1] | 0x20) == 'm' && (tail[2] | 0x20) == 'd';
}

// The note and template of a plan relative to its root.
struct RelativePlan {
    std::string note;
    std::optional<std::string> templatePath;
};

RelativePlan relative_plan(std::string_view folder, std::string_view format,
                           std::string_view templatePath, const Moment& at, const DateNames& names) {
    std::vector<std::string> parts = inside(folder);
    const std::string_view usedFormat = has_non_white_space(format) ? format : kDefaultFormat;
    // The formatted date is split like a path, so a format of "YYYY/MM-DD" adds a year folder, and
    // any ".." it produces is dropped just as in the folder setting.
    std::vector<std::string> dateParts = inside(format_moment(usedFormat, at, names));
    // A format that yields nothing usable ("", "/", "[..]") falls back to the plain date.
    if (dateParts.empty()) dateParts = inside(format_moment(kDefaultFormat, at, names));
    parts.insert(parts.end(), dateParts.begin(), dateParts.end());

    // The note always gets ".md" added, whatever the format ends with; only the template name
    // below is tested first.
    RelativePlan plan{joined(parts) + ".md", std::nullopt};
    const std::vector<std::string> templateParts = inside(trim_white_space(templatePath));
    // A blank template setting, or one such as "/" that leaves no parts, means the plan has no
    // template.
    if (!templateParts.empty()) {
        std::string name = joined(templateParts);
        if (!ends_with_md(name)) name += ".md";
        plan.templatePath = std::move(name);
    }
    return plan;
}

DailyPlan rooted(std::string_view root, const RelativePlan& plan) {
    DailyPlan out{join_path(root, plan.note), std::nullopt};
    if (plan.templatePath) out.template_ = join_path(root, *plan.templatePath);
    return out;
}

// Vault settings are outside input: a link inside the vault must not carry the note or the
// template anywhere else.
bool stays_in_vault(const std::string& vault, const RelativePlan& plan) {
    const std::optional<std::string> root = canonical_path(vault);
    // The root is resolved once and both joins below start from that result, so the checks compare
    // against the same text. A vault that is missing or not a folder is refused.
    if (!root || !is_directory(*root)) return false;
    if (place_beneath(*root, join_path(*root, plan.note), false) != Placement::Inside) return false;
    return !plan.templatePath ||
           place_beneath(*root, join_path(*root, *plan.templatePath), false) == Placement::Inside;
}

}  // namespace

std::vector<std::string> inside(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound is <= so that an empty last part still ends the loop: for "a/b" the second pass
    // sets start to 4, past the size of 3. "a//../b" gives "a" and "b".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

std::string join_path(std::string_view folder, std::string_view relative) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/') out += '/';
    out += relative;
    return out;
}

std::optional<std::string> vault_of(std::string_view folder) {
    std::string p(folder);
    for (;;) {
        // With an empty folder this tests ".obsidian" relative to the working directory.
        if (is_directory(join_path(p, ".obsidian"))) return p;
        std::optional<std::string> up = parent_path(p);
        if (!up) return std::nullopt;
        p = std::move(*up);
    }
}

DailyPlan plan_daily_note(std::string_view base, const std::optional<std::string>& vault,
                          std::string_view folder, std::string_view format,
                          std::string_view templatePath, const Moment& at, const DateNames& names) {
    // Blank settings give no folder parts, the default format and no template.
    if (!vault) return rooted(base, relative_plan({}, {}, {}, at, names));
    return rooted(*vault, relative_plan(folder, format, templatePath, at, names));
}

DailyPlan daily_plan(std::string_view base, const std::optional<std::string>& vault,
                     std::string_view folder, std::string_view format, std::string_view templatePath,
                     const Moment& at, const DateNames& names) {
    if (vault) {
        const RelativePlan plan = relative_plan(folder, format, templatePath, at, names);
        // The plan that was checked is reused as is, but the returned paths begin with the vault
        // as the caller wrote it, not with its canonical form.
        if (stays_in_vault(*vault, plan)) return rooted(*vault, plan);
    }
    return rooted(base, relative_plan({}, {}, {}, at, names));
}

}  // namespace tovra::core::daily
