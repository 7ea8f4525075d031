// FormModels.hpp - what the link, wiki and table size forms read from the page's requests and
// send back, their prefill, their buttons and the wiki form's names. Display-free.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/WikiIndex.hpp"

namespace tovra {

class NameOrder;

namespace FormModels {

/// The page's request for a link or wiki form.
struct LinkRequest {
    /// The link's place in page coordinates; an empty object when missing or malformed.
    nlohmann::json rect = nlohmann::json::object();
    bool editing = false;
    std::string url;
    std::string text;
    /// A wiki link: "embed" for an embed, any other text for a link.
    std::optional<std::string> wiki;
    bool embed() const { return wiki == "embed"; }
};
LinkRequest readLink(const nlohmann::json& payload);

/// The page's request for the table size form or the table menu.
struct TableRequest {
    nlohmann::json rect = nlohmann::json::object();
    int cols = 1;
    int rows = 1;
    bool menu = false;
};
TableRequest readTable(const nlohmann::json& payload);

/// The link form's first address: the request's own; else the clipboard's text, trimmed, when
/// it is a web, mail or ftp address without spaces; else empty.
std::string prefillAddress(const std::string& url, const std::optional<std::string>& clipboard);

/// `text` without spaces and tabs at either end (line breaks stay).
std::string trimBlanks(std::string_view text);

/// The link form's buttons, left to right, by their titles: "Open", "Copy", "Remove Link" and
/// the default button ("Done" or "Add Link").
std::vector<std::string> linkButtons(bool editing, const std::string& url);

/// The result of the link form: `from`, `to`, `was` and `editing` of the request as they came,
/// with the fields as typed.
nlohmann::json linkApply(const nlohmann::json& request, const std::string& text, const std::string& url);
/// The result of the wiki form: the same, `wiki` kept, the name trimmed, no text for an embed.
nlohmann::json wikiApply(const nlohmann::json& request, const std::string& name, const std::string& text);

/// Whether `name` ends in an image file's extension, any case.
bool isImageName(std::string_view name);
/// The names the wiki form offers for `files` (WikiIndex::names), without images for a link,
/// in the file lists' order.
std::vector<std::string> wikiFormNames(const WikiIndex::Files& files, bool embed, const NameOrder& order);

/// The page command that gives the table its size.
nlohmann::json tableResize(int cols, int rows);

}  // namespace FormModels
}  // namespace tovra
