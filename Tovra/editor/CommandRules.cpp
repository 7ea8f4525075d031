// CommandRules.cpp
#include "editor/CommandRules.hpp"

#include <array>

#include "shell/Localization.hpp"

namespace tovra {

namespace {

// Works out from a CommandFacts snapshot how a menu item looks and where its command goes, without
// changing any state. The page's reported flags are the base, and a missing map, command or flag
// reads as false. command() lays focus, renaming, file undo, a fresh click and read-only rules
// over them, and route() tests field, renaming and file undo in the same order, so the two must be
// changed together.
bool flag(const std::map<std::string, std::map<std::string, bool>>* commands, const std::string& id, const char* name) {
    if (!commands) return false;
    const auto entry = commands->find(id);
    if (entry == commands->end()) return false;
    const auto value = entry->second.find(name);
    return value != entry->second.end() && value->second;
}

// substr() stops at the end of a shorter text, so "tab" compared with "table" is simply unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

template <std::size_t N>
bool among(std::string_view id, const std::array<std::string_view, N>& list) {
    for (const auto entry : list)
        if (entry == id) return true;
    return false;
}

// The only commands that command() can leave enabled in a read-only document.
constexpr std::array<std::string_view, 5> kReadOnlySafe = {"toggleSource", "copyCode", "jumpToSelection", "openLink",
                                                           "copyLink"};
// These ids affect the tooltip only; whether they are enabled is decided like any other command.
constexpr std::array<std::string_view, 5> kObsidianIds = {"insertWikiLink", "insertEmbed", "inlineFootnote",
                                                          "obsidianComment", "copyBlockLink"};

const char* insertTitle(std::string_view id) {
    if (id == "link") return "Link";
    if (id == "insertWikiLink") return "Link to Note";
    if (id == "insertEmbed") return "Embed Note";
    return nullptr;
}

const char* syntaxHint(std::string_view id) {
    if (id == "highlight" || id == "superscript" || id == "subscript")
        return "Turn this syntax on in Settings ▸ Markdown.";
    if (id == "inlineMath") return "Turn this syntax on in Settings ▸ Math.";
    return nullptr;
}

/// What a fresh right click says about a command of the context menu; nothing when the
/// command is not one of those.
std::optional<bool> clickDecides(std::string_view id, const CommandFacts::Click& click) {
    // The prefix covers ids that begin with "table"; "formatTable" does not and needs its own
    // test.
    if (startsWith(id, "table") || id == "formatTable") return click.table;
    if (id == "openLink" || id == "copyLink") return click.link;
    if (id == "removeLink") return click.inlineLink;
    if (id == "copyCode") return click.code;
    return std::nullopt;
}

}  // namespace

bool CommandFacts::enabled(const std::string& id) const { return flag(commands, id, "enabled"); }
bool CommandFacts::checked(const std::string& id) const { return flag(commands, id, "checked"); }

namespace CommandRules {

bool readOnlySafe(std::string_view id) { return among(id, kReadOnlySafe); }

ItemState command(const std::string& id, const CommandFacts& facts) {
    ItemState state;
    if (id == "showAIActions" && !facts.aiAllowed) {
        state.enabled = false;
        return state;
    }
    const bool undo = id == "undo", redo = id == "redo";
    // Set before the early returns below, so an insert command disabled by an active field still
    // has its title.
    if (const char* title = insertTitle(id)) {
        state.title = Localization::title(title);
        // With forms on, these open a form in live mode.
        if (facts.viewMode == "live" && facts.insertForms) *state.title += "…";
    }
    // An active field answers undo and redo itself and disables the rest. Only toggleSource falls
    // through to the page's rules.
    if (facts.fieldActive) {
        if (undo || redo) {
            state.title = Localization::title(undo ? "Undo" : "Redo");
            state.enabled = undo ? facts.fieldCanUndo : facts.fieldCanRedo;
            return state;
        }
        if (id != "toggleSource") {
            state.enabled = false;
            return state;
        }
    } else if (undo || redo) {
        // Renaming is tested before file undo, so while a name is edited neither file undo nor the
        // page's undo is offered.
        if (facts.renaming) {
            state.title = Localization::title(undo ? "Undo" : "Redo");
            state.enabled = false;
            return state;
        }
        if (facts.fileUndo) {
            state.title = undo ? facts.fileUndoTitle : facts.fileRedoTitle;
            state.enabled = undo ? facts.fileCanUndo : facts.fileCanRedo;
            return state;
        }
        state.title = Localization::title(undo ? "Undo" : "Redo");
    }
    state.checked = facts.checked(id);
    // The hint appears only when the page is attached, the document can be edited and the page
    // reports the command as disabled. Otherwise the empty text takes its place.
    if (const char* hint = syntaxHint(id))
        state.toolTip = facts.attached && !facts.enabled(id) && !facts.readOnly ? Localization::title(hint) : "";
    if (among(id, kObsidianIds) || startsWith(id, "callout"))
        state.toolTip = facts.obsidian ? "" : Localization::title("Turn on Obsidian syntax in Settings ▸ Markdown.");

    if (!facts.attached) {
        state.enabled = false;
    } else {
        std::optional<bool> byClick;
        if (facts.freshClick) byClick = clickDecides(id, *facts.freshClick);
        // An answer of false from the click counts too: with a fresh click outside a link,
        // openLink is disabled even if the page reports it as enabled. Only a command the click
        // says nothing about uses the page's flag.
        state.enabled = byClick ? *byClick : facts.enabled(id);
        // Read-only can take away but never grant: copyCode clicked in code stays enabled,
        // removeLink on an inline link does not.
        if (facts.readOnlyDocument()) state.enabled = state.enabled && readOnlySafe(id);
    }
    return state;
}

ItemState sidebarItem(SidebarMode mode, const CommandFacts& facts) {
    return ItemState{.checked = facts.sidebarShown && facts.sidebarMode == mode};
}

ItemState fileViewItem(const CommandFacts& facts) {
    // Without a file view the choice is empty, so no view's name is given.
    return ItemState{.enabled = facts.hasRoot, .choice = facts.fileView ? fileViewName(*facts.fileView) : ""};
}

Route route(const std::string& id, const CommandFacts& facts) {
    // Undo and redo go to exactly one receiver. It is not checked here whether that receiver has
    // anything to undo; command() expresses that through `enabled`.
    if (id == "undo" || id == "redo") {
        if (facts.fieldActive) return Route::Field;
        if (facts.renaming) return Route::Nothing;
        if (facts.fileUndo) return Route::FileUndo;
        return Route::Page;
    }
    // A typed-in field keeps the keyboard; only the mode switch still reaches the page.
    if (facts.fieldActive && id != "toggleSource") return Route::Nothing;
    return Route::Page;
}

}  // namespace CommandRules

}  // namespace tovra
