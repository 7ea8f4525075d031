// ThemeObjects.hpp - theme files as the tests write them.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tovra::test {

/// The smallest theme: the four required containers, with `extra` merged over it.
inline nlohmann::json themeObject(const std::string& id, const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json object{{"id", id}, {"page", nlohmann::json::object()}, {"typography", {{"body", nlohmann::json::object()}}}};
    object.merge_patch(extra);
    return object;
}

}  // namespace tovra::test
