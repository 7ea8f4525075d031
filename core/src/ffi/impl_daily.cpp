// impl_daily.cpp - exports of date formatting, templates, daily notes and per-folder settings.
#include "daily/moment_format.hpp"
#include "daily/planning.hpp"
#include "daily/templates.hpp"
#include "ffi/impl.hpp"
#include "workspace/workspace.hpp"

namespace tovra::core::ffi::impl {

// The daily:: and workspace:: qualifiers resolve outwards to tovra::core and pick the core
// operation; the bare name would find the export itself and recurse.
DailyPlan daily_plan(std::string_view base, std::optional<std::string> vault, std::string_view folder,
                     std::string_view format, std::string_view a_template, Moment at, DateNames names) {
    return daily::daily_plan(base, vault, folder, format, a_template, at, names);
}

// title, date_format and time_format are views of one type in a row, so only their order tells
// them apart.
std::string fill_template(std::string_view text, std::string_view title, std::string_view date_format,
                          std::string_view time_format, Moment at, DateNames names) {
    return daily::fill_template(text, title, date_format, time_format, at, names);
}

// The moment and the names are both parameters, so this layer consults neither a clock nor a
// locale.
std::string format_moment(std::string_view format, Moment at, DateNames names) {
    return daily::format_moment(format, at, names);
}

std::optional<std::string> vault_of(std::string_view folder) { return daily::vault_of(folder); }

std::string update_workspace_settings(std::string_view text, WorkspaceSettings settings) {
    return workspace::update_workspace_settings(text, settings);
}

// Takes the settings record where daily_plan takes the vault, folder, format and template one by
// one; both return the same DailyPlan.
DailyPlan workspace_daily_plan(std::string_view root, WorkspaceSettings settings, Moment at,
                               DateNames names) {
    return workspace::workspace_daily_plan(root, settings, at, names);
}

std::string workspace_path(std::string_view root, std::string_view relative_path, bool directory) {
    return workspace::workspace_path(root, relative_path, directory);
}

WorkspaceSettings workspace_settings(std::string_view text) {
    return workspace::workspace_settings(text);
}

}  // namespace tovra::core::ffi::impl
