// RecentDocuments.cpp - the Open Recent list and its file.
#include "app/RecentDocuments.hpp"

#include <glib.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/ReadFile.hpp"
#include "storage/AtomicFile.hpp"
#include "storage/DataFolder.hpp"

namespace tovra {

namespace fs = std::filesystem;

namespace {

// Ten paths; anything this large is not ours.
constexpr std::size_t kMaxFileBytes = 1024 * 1024;

fs::path normalised(const fs::path& url) {
    std::error_code error;
    auto absolute = fs::absolute(url, error);
    if (error) absolute = url;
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
        if (!entry.is_string()) continue;
        const fs::path url = normalised(entry.get<std::string>());
        if (!url.is_absolute() || std::find(urls_.begin(), urls_.end(), url) != urls_.end()) continue;
        urls_.push_back(url);
        if (urls_.size() == limit_) break;
    }
}

fs::path RecentDocuments::standardPath() { return appDataDir() / "recent-documents.json"; }

void RecentDocuments::note(const fs::path& url) {
    const auto entry = normalised(url);
    if (!g_utf8_validate(entry.c_str(), -1, nullptr)) return;
    std::erase(urls_, entry);
    urls_.insert(urls_.begin(), entry);
    if (urls_.size() > limit_) urls_.resize(limit_);
    save();
}

void RecentDocuments::clear() {
    urls_.clear();
    save();
}

void RecentDocuments::save() const {
    auto list = nlohmann::json::array();
    for (const auto& url : urls_) list.push_back(url.string());
    makePrivateDir(file_.parent_path());
    // A list that cannot be written stays in memory for this session.
    if (const auto failure = AtomicFile::write(file_, list.dump(2) + "\n", 0600))
        g_warning("Open Recent not saved: %s", failure->message().c_str());
}

}  // namespace tovra
