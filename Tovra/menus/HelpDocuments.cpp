// HelpDocuments.cpp
#include "menus/HelpDocuments.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <system_error>

#include "platform/ReadFile.hpp"

namespace tovra::HelpDocuments {

namespace fs = std::filesystem;

namespace {

// "Locked" here is the read-only mode: the immutable flag needs privileges a user lacks.
constexpr auto kWriteBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

// Answers false when either file cannot be read, so renewCopy then tries a fresh copy.
bool sameBytes(const fs::path& a, const fs::path& b) {
    const auto left = readFile(a);
    const auto right = readFile(b);
    return left && right && *left == *right;
}

void copyLocked(const fs::path& source, const fs::path& target) {
    std::error_code ignored;
    fs::create_directories(target.parent_path(), ignored);
    // copy_file without options fails when the target exists, so the old copy must go first. If
    // the target is a link, the link itself is removed, not the file it points to.
    fs::remove(target, ignored);
    std::error_code error;
    fs::copy_file(source, target, error);
    if (!error) fs::permissions(target, kWriteBits, fs::perm_options::remove, ignored);
}

}  // namespace

const std::vector<std::vector<const char*>>& menuGroups() {
    // Titles that name other products read neutrally.
    static const std::vector<std::vector<const char*>> groups{
        {"Quick Start", "Markdown Reference", "Keyboard Shortcuts"},
        {"Writing and Editing", "Tables", "Math, Diagrams and Code", "Images", "Folders and Notes", "AI Actions",
         "Windows and Tabs", "Themes and Typography", "Export and Print", "Saving and Versions"},
        {"Switching from Other Editors", "Privacy"},
    };
    return groups;
}

fs::path defaultFolder() { return fs::path(g_get_user_data_dir()) / "tovra" / "Help"; }

void renewCopy(const fs::path& source, const fs::path& target) {
    std::error_code error;
    const auto kind = fs::status(source, error).type();
    if (error || kind != fs::file_type::regular) return;
    const auto status = fs::symlink_status(target, error);
    if (!error && fs::exists(status)) {
        // copyLocked clears this bit, so finding it set means the copy was unlocked afterwards:
        // mode 0444 goes on to the comparison, 0644 returns here.
        if ((status.permissions() & fs::perms::owner_write) != fs::perms::none) return;  // the user's copy
        if (sameBytes(source, target)) return;
        std::error_code ignored;
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ignored);
    }
    copyLocked(source, target);
}

std::optional<fs::path> refresh(const fs::path& resources, const fs::path& folder, std::string_view name,
                                const fs::path& extra) {
    std::error_code error;
    if (fs::is_directory(resources, error)) {
        fs::recursive_directory_iterator it(resources, fs::directory_options::skip_permission_denied, error);
        // Folders reach renewCopy too, which ignores them; copyLocked creates a folder when a file
        // in it is copied. An iteration error ends the walk, and what was copied so far stays.
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const auto relative = it->path().lexically_relative(resources);
            const auto hidden = relative.filename().string().starts_with(".");
            if (hidden) {
                // Must be set before the iterator advances: the test above looks only at an
                // entry's own name, so files below a hidden folder would otherwise be copied.
                if (it->is_directory(error)) it.disable_recursion_pending();
                continue;
            }
            renewCopy(it->path(), folder / relative);
        }
    }
    const auto target = folder / (std::string(name) + ".md");
    if (!extra.empty()) renewCopy(extra, target);
    // Asks for the file, not for a successful copy, so an older or user-edited copy is answered as
    // well.
    if (fs::is_regular_file(target, error)) return target;
    return std::nullopt;
}

}  // namespace tovra::HelpDocuments
