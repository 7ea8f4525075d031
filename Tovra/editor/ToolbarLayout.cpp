// ToolbarLayout.cpp
#include "editor/ToolbarLayout.hpp"

#include <algorithm>
#include <array>

#include "editor/CommandRules.hpp"

namespace tovra::ToolbarLayout {

namespace {


constexpr std::array<std::string_view, 15> kItems = {"listEdge", "textStyle",  "lists",    "insert",   "task",
                                                     "link",     "image",      "quote",    "typography",
                                                     "sourceMode", "headings", "share",    "find",
                                                     "statistics", "ai"};

bool isItem(std::string_view id) { return std::find(kItems.begin(), kItems.end(), id) != kItems.end(); }

}  // namespace

const std::vector<std::string>& defaultItems() {
    static const std::vector<std::string> items = {
        kFlexibleSpace, kToggleSidebar, kSidebarSeparator, "listEdge", kFlexibleSpace, "textStyle", "lists", "insert",
        kSpace,         "ai",           "sourceMode",      "headings", "share",        kSpace,      "find"};
    return items;
}

const std::vector<std::string>& allowedItems() {
    static const std::vector<std::string> items = [] {
        std::vector<std::string> list = {"typography", "task", "link", "image", "quote", "statistics", "ai"};
        for (const auto& id : defaultItems())
            if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
        return list;
    }();
    return items;
}

const char* itemAction(std::string_view item) {
    if (item == "image") return "win.insertImage";
    if (item == "typography") return "win.showTypography";
    if (item == "find") return "win.showFind";
    if (item == kToggleSidebar) return "win.toggleTovraSidebar";
    if (item == "sourceMode") return "win.cmd-toggleSource";
    // The button shows the statistics, or hides them when shown.
    if (item == "statistics") return "win.toggleStatistics";
    return nullptr;
}

std::optional<std::string> itemCommand(std::string_view item) {
    // Sent to the page even while a field of ours has the keyboard, which turns the menus'
    // items off: a click on the toolbar names the note, unlike a key.
    if (item == "task") return "taskList";
    if (item == "link") return "link";
    if (item == "quote") return "quote";
    // The page offers its AI actions in a read-only note too, where the menu's item is off with
    // the other editing commands.
    if (item == "ai") return "showAIActions";
    return std::nullopt;
}

std::optional<std::vector<std::string>> migrate(const std::vector<std::string>& saved) {
    const std::string F = kFlexibleSpace, T = kToggleSidebar, S = kSidebarSeparator;
    const std::vector<std::string> tail(defaultItems().begin() + 5, defaultItems().end());
    const std::vector<std::vector<std::string>> leads = {
        {T, "sidebarMode", F, S},          {T, F, "sidebarMode", S},
        {T, F, "sidebarMode", S, F},       {F, "sidebarMode", T, S},
        {F, "sidebarMode", T, S, "listEdge", F}, {F, "sidebarMode", T, "listEdge", S},
        {F, T, "listEdge", S},             {F, T, S, "listEdge", "docTitle", F}};
    // Earlier versions had the typography item where the AI item now stands.
    const auto withTypography = [](std::vector<std::string> list) {
        std::replace(list.begin(), list.end(), std::string("ai"), std::string("typography"));
        return list;
    };
    bool known = saved == withTypography(defaultItems());
    for (const auto& lead : leads) {
        if (known) break;
        auto layout = lead;
        layout.insert(layout.end(), tail.begin(), tail.end());
        known = saved == layout || saved == withTypography(layout);
    }
    if (known) return defaultItems();

    auto repaired = saved;
    std::erase(repaired, "sidebarMode");
    const auto edge = std::find(repaired.begin(), repaired.end(), "listEdge");
    const auto separator = std::find(repaired.begin(), repaired.end(), S);
    if (edge != repaired.end() && separator != repaired.end() && edge < separator) {
        repaired.erase(edge);
        const auto after = std::find(repaired.begin(), repaired.end(), S) + 1;
        repaired.insert(after, "listEdge");
    }
    std::erase(repaired, "docTitle");
    if (repaired == saved) return std::nullopt;
    return repaired;
}

std::optional<bool> enabled(std::string_view item, const CommandFacts& facts, bool aiAllowed) {
    if (itemAction(item)) return std::nullopt;
    if (item == "headings" || item == "share") return facts.attached;
    if (item == "ai") return facts.attached && aiAllowed && facts.enabled("showAIActions");
    if (!isItem(item)) return true;
    if (const auto command = itemCommand(item))
        return facts.attached && facts.enabled(*command) && !facts.readOnlyDocument();
    // The list edge and the formatting menus change the text.
    return facts.attached && facts.hasDocument && !facts.readOnly;
}

}  // namespace tovra::ToolbarLayout
