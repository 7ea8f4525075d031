// FormModels.cpp - the forms' requests, results, prefill and names.
#include "links/FormModels.hpp"

#include <algorithm>
#include <cmath>
#include <regex>

#include "editor/WikiIndex.hpp"
#include "folders/NameOrder.hpp"

using nlohmann::json;

namespace tovra::FormModels {

namespace {

// The pointer leads into `payload` and is valid only as long as that is alive and unchanged. A key
// holding JSON null is found, so callers still check the type.
const json* member(const json& payload, const char* key) {
    if (!payload.is_object()) return nullptr;
    const auto found = payload.find(key);
    return found == payload.end() ? nullptr : &*found;
}

std::string string(const json& payload, const char* key) {
    const json* value = member(payload, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

json rectOf(const json& payload) {
    const json* rect = member(payload, "rect");
    return rect && rect->is_object() ? *rect : json::object();
}

int count(const json& payload, const char* key) {
    const json* value = member(payload, key);
    if (!value || !value->is_number()) return 1;
    const double number = value->get<double>();
    if (!std::isfinite(number)) return 1;
    // A count beyond any table's is as good as the largest the form offers.
    return static_cast<int>(std::clamp(std::trunc(number), -1e9, 1e9));
}

// The request's own members that the result hands back unchanged.
json echo(const json& request, std::initializer_list<const char*> keys) {
    // A key the request lacks stays absent from the result instead of becoming null.
    json out = json::object();
    for (const char* key : keys)
        if (const json* value = member(request, key)) out[key] = *value;
    return out;
}

// Entries must be lower case and without the dot, as isImageName() compares them with a lowered
// extension.
constexpr const char* kImageExtensions[] = {"png", "jpg", "jpeg", "gif", "svg", "webp", "bmp", "avif", "heic", "tif", "tiff"};

}  // namespace

LinkRequest readLink(const json& payload) {
    LinkRequest request;
    request.rect = rectOf(payload);
    const json* editing = member(payload, "editing");
    // Only a JSON true counts; 1 or "true" leaves the form in its adding state.
    request.editing = editing && editing->is_boolean() && editing->get<bool>();
    request.url = string(payload, "url");
    request.text = string(payload, "text");
    // Left unset for anything but a string, which keeps "no wiki link" apart from an empty text.
    if (const json* wiki = member(payload, "wiki"); wiki && wiki->is_string()) request.wiki = wiki->get<std::string>();
    return request;
}

TableRequest readTable(const json& payload) {
    TableRequest request;
    request.rect = rectOf(payload);
    request.cols = count(payload, "cols");
    request.rows = count(payload, "rows");
    request.menu = string(payload, "action") == "menu";
    return request;
}

std::string prefillAddress(const std::string& url, const std::optional<std::string>& clipboard) {
    if (!url.empty()) return url;
    if (!clipboard) return {};
    // Line breaks are trimmed here as well, unlike in trimBlanks(), since copied text often ends
    // in one.
    const auto first = clipboard->find_first_not_of(" \t\r\n\v\f");
    if (first == std::string::npos) return {};
    const auto last = clipboard->find_last_not_of(" \t\r\n\v\f");
    std::string trimmed = clipboard->substr(first, last - first + 1);
    // Compiled once, on first use. The whole text must match, so a blank inside it or nothing
    // after the colon rules it out; the scheme may be in any case.
    static const std::regex address("^(https?|mailto|ftp):\\S+$", std::regex::icase);
    return std::regex_match(trimmed, address) ? trimmed : std::string();
}

std::string trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Editing with an address gives Open, Copy, Remove Link, Done; editing with an empty one gives
// Remove Link, Done; a new link gives only Add Link.
std::vector<std::string> linkButtons(bool editing, const std::string& url) {
    std::vector<std::string> buttons;
    if (editing && !url.empty()) buttons = {"Open", "Copy"};
    if (editing) buttons.emplace_back("Remove Link");
    buttons.emplace_back(editing ? "Done" : "Add Link");
    return buttons;
}

json linkApply(const json& request, const std::string& text, const std::string& url) {
    json out = echo(request, {"from", "to", "was", "editing"});
    out["text"] = text;
    out["url"] = url;
    return out;
}

json wikiApply(const json& request, const std::string& name, const std::string& text) {
    json out = echo(request, {"from", "to", "was", "editing", "wiki"});
    const json* wiki = member(request, "wiki");
    // The kind is read from the request and not from the form, so a missing or non-string `wiki`
    // is treated as a link and keeps its text.
    const bool embed = wiki && wiki->is_string() && wiki->get<std::string>() == "embed";
    out["url"] = trimBlanks(name);
    out["text"] = embed ? std::string() : text;
    return out;
}

bool isImageName(std::string_view name) {
    // Only the last dot counts: "photo.old.PNG" is an image, "photo.png.md" is not, and a name
    // without a dot never is.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string extension(name.substr(dot + 1));
    // Taking each byte as unsigned char matters, because std::tolower is undefined for negative
    // values, which non-ASCII bytes can be.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(std::begin(kImageExtensions), std::end(kImageExtensions), extension) != std::end(kImageExtensions);
}

std::vector<std::string> wikiFormNames(const WikiIndex::Files& files, bool embed, const NameOrder& order) {
    std::vector<std::string> names = WikiIndex::names(files);
    if (!embed) std::erase_if(names, [](const std::string& name) { return isImageName(name); });
    // Names the order holds equal keep the sequence WikiIndex::names gave them, so the list does
    // not shuffle between openings.
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return order.compare(a, b) < 0; });
    return names;
}

json tableResize(int cols, int rows) {
    return {{"commandId", "tableResize"}, {"args", {{"cols", cols}, {"rows", rows}}}};
}

}  // namespace tovra::FormModels
