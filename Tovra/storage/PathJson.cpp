// PathJson.cpp
#include "storage/PathJson.hpp"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "platform/CHandle.hpp"
#include "platform/PathNames.hpp"

namespace tovra {

// Carries file paths through JSON without losing bytes that are not UTF-8. Such a path is stored
// both as repaired text and as Base64, and reading prefers the Base64. The list functions build on
// the single-path ones: the bytes go into a side object keyed by the repaired text, where
// getPathList looks each text up.
void putPath(nlohmann::json& object, const std::string& key, const std::string& path) {
    object[key] = validUtf8(path);
    if (isValidUtf8(path)) return;
    const CHandle<char, g_free> encoded(g_base64_encode(reinterpret_cast<const guchar*>(path.data()), path.size()));
    object[key + "Bytes"] = encoded.get();
}

std::optional<std::string> getPath(const nlohmann::json& object, const std::string& key) {
    if (!object.is_object()) return std::nullopt;
    const auto text = object.find(key);
    if (text == object.end() || !text->is_string()) return std::nullopt;
    if (const auto bytes = object.find(key + "Bytes"); bytes != object.end() && bytes->is_string()) {
        gsize length = 0;
        const CHandle<guchar, g_free> raw(g_base64_decode(bytes->get_ref<const std::string&>().c_str(), &length));
        // Base64 that decodes to nothing falls through to the text.
        if (raw && length > 0) return std::string(reinterpret_cast<const char*>(raw.get()), length);
    }
    return text->get<std::string>();
}

std::pair<nlohmann::json, nlohmann::json> putPathList(const std::vector<std::string>& paths) {
    nlohmann::json texts = nlohmann::json::array(), bytes = nlohmann::json::object();
    for (const auto& path : paths) {
        auto text = validUtf8(path);
        // The bytes 61 ff become the text "a" plus U+FFFD, and under that text an object whose
        // "pathBytes" is "Yf8=".
        if (text != path) putPath(bytes[text], "path", path);
        texts.push_back(std::move(text));
    }
    if (bytes.empty()) bytes = nullptr;
    return {std::move(texts), std::move(bytes)};
}

std::vector<std::string> getPathList(const std::vector<std::string>& texts, const nlohmann::json& bytes) {
    std::vector<std::string> paths;
    paths.reserve(texts.size());
    for (const auto& text : texts) {
        std::optional<std::string> raw;
        if (bytes.is_object())
            if (const auto found = bytes.find(text); found != bytes.end()) raw = getPath(*found, "path");
        paths.push_back(raw.value_or(text));
    }
    return paths;
}

}  // namespace tovra
