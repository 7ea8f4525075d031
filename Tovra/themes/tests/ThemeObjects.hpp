// ThemeObjects.hpp - theme files as the tests write them, and a page that takes them.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "themes/ThemeTarget.hpp"

namespace tovra::test {

/// The smallest theme: the four required containers, with `extra` merged over it.
inline nlohmann::json themeObject(const std::string& id, const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json object{{"id", id}, {"page", nlohmann::json::object()}, {"typography", {{"body", nlohmann::json::object()}}}};
    object.merge_patch(extra);
    return object;
}

/// An editor page that takes every user theme it is sent; `sent` holds each request.
class TakingTarget final : public ThemeTarget {
public:
    bool attached() const override { return true; }
    void request(Request, nlohmann::json payload, Answered answered) override {
        nlohmann::json files = nlohmann::json::array();
        for (const auto& theme : payload["themes"]) files.push_back(theme["$file"]);
        sent.push_back(payload);
        answered(nlohmann::json{{"loaded", files}, {"files", files}, {"taken", payload["themes"]}});
    }
    void applySettings() override {}
    std::vector<nlohmann::json> sent;
};

}  // namespace tovra::test
