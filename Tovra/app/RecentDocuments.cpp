// RecentDocuments.cpp - the Open Recent list and its file.
#include "app/RecentDocuments.hpp"

#include <glib.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "storage/AtomicFile.hpp"
#include "storage/DataFolder.hpp"
#include "storage/PathJson.hpp"

namespace tovra {

namespace fs = std::filesystem;

namespace {

// Ten paths; anything this large is not ours.
constexpr std::size_t kMaxFileBytes = 1024 * 1024;

fs::path normalised(const fs::path& path) {
    std::error_code error;
    auto absolute = fs::absolute(path, error);
    if (error) absolute = path;
    auto result = absolute.lexically_normal();
    // "/notes/" and "/notes" are one folder.
    if (!result.has_filename() && result.has_parent_path() && result != result.root_path()) result = result.parent_path();
    return result;
}

}  // namespace

RecentDocuments::RecentDocuments(fs::path file, std::size_t limit) : file_(std::move(file)), limit_(limit) {
    const auto text = readFile(file_, {.limit = kMaxFileBytes});
    if (!text) return;
    const auto value = nlohmann::json::parse(*text, nullptr, false);
    if (!value.is_array()) return;
    for (const auto& entry : value) {
        // A path that is not UTF-8 is an object holding its raw bytes as well.
        const auto stored = entry.is_string() ? entry.get<std::string>() : getPath(entry, "path");
        if (!stored) continue;
        const fs::path path = normalised(*stored);
        if (!path.is_absolute() || std::find(paths_.begin(), paths_.end(), path) != paths_.end()) continue;
        paths_.push_back(path);
        if (paths_.size() == limit_) break;
    }
}

fs::path RecentDocuments::standardPath() { return appDataDir() / "recent-documents.json"; }

void RecentDocuments::note(const fs::path& path) {
    const auto entry = normalised(path);
    std::erase(paths_, entry);
    paths_.insert(paths_.begin(), entry);
    if (paths_.size() > limit_) paths_.resize(limit_);
    save();
}

void RecentDocuments::clear() {
    paths_.clear();
    save();
}

void RecentDocuments::save() const {
    auto list = nlohmann::json::array();
    for (const auto& path : paths_) {
        if (isValidUtf8(path.native())) {
            list.push_back(path.native());
        } else {
            auto entry = nlohmann::json::object();
            putPath(entry, "path", path.native());
            list.push_back(std::move(entry));
        }
    }
    makePrivateDir(file_.parent_path());
    // A list that cannot be written stays in memory for this session.
    if (const auto failure = AtomicFile::write(file_, list.dump(2) + "\n", 0600))
        g_warning("Open Recent not saved: %s", failure->message().c_str());
}

}  // namespace tovra
