// PathJson.hpp - file-system paths in the JSON files we write, whatever bytes they hold.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tovra {

/// Stores `path` in `object` under `key` as text, repaired to U+FFFD where it is not UTF-8.
/// The raw bytes of such a path also go under `key` + "Bytes", in Base64, so that a reader
/// finds the very file again.
void putPath(nlohmann::json& object, const std::string& key, const std::string& path);
/// The path stored under `key`: the raw bytes when `key` + "Bytes" holds Base64, else the
/// text. Nothing when `key` holds no string.
std::optional<std::string> getPath(const nlohmann::json& object, const std::string& key);

/// A list of paths for the preferences, which hold UTF-8 text only: the paths as repaired texts,
/// in order, and an object that keeps the very bytes of each path that is not UTF-8 under its
/// text (null when there is none).
std::pair<nlohmann::json, nlohmann::json> putPathList(const std::vector<std::string>& paths);
/// The paths of `texts`: for each, the bytes `bytes` keeps under it, else the text itself.
std::vector<std::string> getPathList(const std::vector<std::string>& texts, const nlohmann::json& bytes);

}  // namespace tovra
