// AIFormModel.cpp - the AI form's rows, context and choices.
#include "aiactions/AIFormModel.hpp"

#include <glib.h>

#include <algorithm>

#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "settings/StateKeys.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

constexpr const char* kInstructionIcon = "document-edit-symbolic";
constexpr const char* kRecentIcon = "document-open-recent-symbolic";
constexpr const char* kDefaultIcon = "starred-symbolic";

// Inner white space stays: " fix  it \n" becomes "fix  it". Text of nothing but white space
// becomes empty, which the callers treat as nothing typed.
std::string trimmed(const std::string& text) {
    constexpr const char* kSpace = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// GLib returns a new string that must be freed here. Folding makes the comparisons below ignore
// case beyond ASCII too.
std::string folded(const std::string& text) {
    gchar* fold = g_utf8_casefold(text.c_str(), static_cast<gssize>(text.size()));
    std::string out = fold ? fold : text;
    g_free(fold);
    return out;
}

bool beginsWith(const std::string& text, const std::string& prefix) { return folded(text).starts_with(folded(prefix)); }
bool sameText(const std::string& a, const std::string& b) { return folded(a) == folded(b); }
bool containsText(const std::string& text, const std::string& part) {
    return folded(text).find(folded(part)) != std::string::npos;
}

bool tableChange(const std::string& change) { return change == "column" || change == "sort" || change == "fill"; }

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    if (what.empty()) return text;
    // The search resumes after the inserted text, so a value that itself contains `what` is not
    // replaced again and the loop ends.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

AIFormModel::AIFormModel(Flags flags, std::vector<AIActionItem> actions, Defaults& defaults,
                         std::optional<AIActionItem> asking, std::string text)
    : flags_(std::move(flags)), actions_(std::move(actions)), defaults_(defaults), asking_(std::move(asking)),
      text_(std::move(text)) {
    refresh();
}

void AIFormModel::setText(std::string text) {
    text_ = std::move(text);
    refresh();
}

std::string AIFormModel::placeholder() const {
    if (asking_) return asking_->param.value_or(std::string());
    return Localization::title(flags_.revise || flags_.insert ? "Instruction" : "Action or instruction");
}

// An action must fit the selection's flags and then the typed text, which may begin either its
// stored name or its shown name.
bool AIFormModel::passes(const AIActionItem& action, const std::string& typed) const {
    const std::string& change = action.change;
    // "meta" fits under every flag. Any other change must pass all the tests below: in a diagram
    // only "mermaid" is left, and outside one "mermaid" is left out. With `keep` set, "rewrite"
    // fails and "insert" passes.
    const bool fits = change == "meta" ||
                      (!flags_.metaOnly && (flags_.inTable || !tableChange(change)) && (flags_.inImage || change != "alt") &&
                       (!flags_.keep || change == "insert" || change == "diagram" || change == "structure") &&
                       (change == "mermaid") == flags_.inDiagram);
    if (!fits) return false;
    return typed.empty() || beginsWith(action.name, typed) || beginsWith(AIActionItem::shownName(action.name), typed);
}

// Rebuilds the rows from the field, then the selection, then the context. The order matters,
// because the context depends on the selected row. Any earlier selection is dropped.
void AIFormModel::refresh() {
    const std::string typed = trimmed(text_);
    rows_.clear();
    if (asking_) {
        for (auto& value : asking_->choices(defaults_))
            if (typed.empty() || beginsWith(value, typed)) rows_.push_back({Row::Kind::value, std::move(value), std::nullopt});
        // A value that begins none of the known choices is offered as its own row, so a new value
        // can be chosen.
        if (rows_.empty() && !typed.empty()) rows_.push_back({Row::Kind::value, typed, std::nullopt});
    } else if (!flags_.revise) {
        std::vector<Row> first, others;
        // With nothing selected, no action is listed; only the typed instruction and remembered
        // ones are.
        if (!flags_.insert)
            for (const auto& action : actions_) {
                if (!passes(action, typed)) continue;
                // What only a table or an image offers comes first.
                auto& group = tableChange(action.change) || action.change == "alt" ? first : others;
                group.push_back({Row::Kind::action, action.name, action});
            }
        const bool anyAction = !first.empty() || !others.empty();
        std::vector<std::string> recent;
        // Remembered instructions match anywhere in their text, while actions match only from the
        // start: "short" finds "Make it short" here.
        for (auto& entry : defaults_.get(keys::aiRecent))
            if (typed.empty() || containsText(entry, typed)) recent.push_back(std::move(entry));
        rows_ = std::move(first);
        rows_.insert(rows_.end(), others.begin(), others.end());
        // The typed text gets its own row only when no action matches and it is not already among
        // the remembered rows. So typing the start of an action's name shows no instruction row.
        if (!typed.empty() && !anyAction && std::ranges::find(recent, typed) == recent.end())
            rows_.push_back({Row::Kind::instruction, typed, std::nullopt});
        for (auto& entry : recent) rows_.push_back({Row::Kind::recent, std::move(entry), std::nullopt});
    }
    // The first row is the default. An action whose full name was typed wins over it, so Return
    // runs that action even when a longer name with the same beginning is listed earlier.
    selected_.reset();
    if (!rows_.empty()) {
        selected_ = 0;
        if (!asking_)
            for (std::size_t i = 0; i < rows_.size(); ++i)
                if (rows_[i].kind == Row::Kind::action &&
                    (sameText(rows_[i].text, typed) || sameText(AIActionItem::shownName(rows_[i].text), typed))) {
                    selected_ = i;
                    break;
                }
    }
    showContext();
}

void AIFormModel::select(std::optional<std::size_t> row) {
    // An index past the end clears the selection instead of being clamped.
    selected_ = row && *row < rows_.size() ? row : std::nullopt;
    showContext();
}

bool AIFormModel::moveDown() {
    if (rows_.empty()) return false;
    // Without a selection, Down starts at the first row; on the last row it stays there.
    select(selected_ ? std::min(*selected_ + 1, rows_.size() - 1) : 0);
    return true;
}

bool AIFormModel::moveUp() {
    if (rows_.empty()) return false;
    select(selected_ && *selected_ > 0 ? *selected_ - 1 : 0);
    return true;
}

std::string AIFormModel::title(const Row& row) const {
    return row.kind == Row::Kind::action ? AIActionItem::shownName(row.text) : row.text;
}

std::string AIFormModel::icon(const Row& row) const {
    const auto symbolOf = [](const std::string& name) {
        const auto& icons = AIActionItem::symbols();
        const auto found = icons.find(name);
        // An action without a symbol of its own gets the default icon.
        return found == icons.end() ? std::string(kDefaultIcon) : found->second;
    };
    switch (row.kind) {
        case Row::Kind::action: return symbolOf(row.text);
        case Row::Kind::instruction: return kInstructionIcon;
        case Row::Kind::recent: return kRecentIcon;
        // A value row shows the icon of the action that asks for it.
        case Row::Kind::value: return asking_ ? symbolOf(asking_->name) : std::string(kDefaultIcon);
    }
    return kDefaultIcon;
}

std::vector<std::pair<std::string, std::string>> AIFormModel::contextItems() const {
    std::vector<std::pair<std::string, std::string>> items;
    // With nothing selected there is no selection to send, so that item is left out.
    if (!flags_.insert) items.emplace_back(Localization::title("Selection Only"), "selection");
    items.emplace_back(Localization::title("Nearby Text"), "nearby");
    items.emplace_back(Localization::title("Whole Document"), "document");
    return items;
}

// The action being asked about wins over the rows, which hold only its values by then. Instruction
// and remembered rows give none.
std::optional<AIActionItem> AIFormModel::action() const {
    if (asking_) return asking_;
    if (selected_ && *selected_ < rows_.size() && rows_[*selected_].kind == Row::Kind::action)
        return rows_[*selected_].action;
    return std::nullopt;
}

// The context comes from the action, or from the saved setting when there is none. A pick made for
// the same action overrides either, and what the pop-up does not offer falls back to "nearby".
void AIFormModel::showContext() {
    const auto current = action();
    std::string context = current ? current->context : settingText(defaults_.get(keys::aiContext));
    // The pick is keyed by name, with an empty name for no action. It therefore survives a move to
    // another row and back, and the step from choosing an action to asking for its parameter.
    if (picked_ && picked_->first == (current ? current->name : std::string())) context = picked_->second;
    const auto items = contextItems();
    const bool offered = std::ranges::any_of(items, [&](const auto& item) { return item.second == context; });
    // For example, a saved "selection" shows as "nearby" when nothing is selected.
    context_ = offered ? context : "nearby";
}

void AIFormModel::pickContext(const std::string& value) {
    const auto items = contextItems();
    const bool offered = std::ranges::any_of(items, [&](const auto& item) { return item.second == value; });
    context_ = offered ? value : "nearby";
    const auto current = action();
    picked_ = {current ? current->name : std::string(), context_};
    // A pick for an action lasts while the form is open; one without an action is kept.
    if (current) return;
    // Only a value that parses as an `AIContext` is stored.
    if (const auto chosen = SettingEnum<AIContext>::parse(context_)) defaults_.set(keys::aiContext, *chosen);
}

std::string AIFormModel::note() const {
    // The note appears only when the whole document would leave this computer, and never while
    // revising.
    if (flags_.revise || context_ != "document" || !flags_.remote) return {};
    return Localization::format("The whole document goes to %@.", {*flags_.remote});
}

// The order decides when several flags are set: `metaOnly` wins over a diagram, and a diagram wins
// over inserting.
std::string AIFormModel::freeChange() const {
    if (flags_.metaOnly) return "meta";
    if (flags_.inDiagram) return "mermaid";
    if (flags_.insert || flags_.keep) return "insert";
    return "rewrite";
}

void AIFormModel::remember(Defaults& defaults, const std::string& instruction) {
    // With a, b, c, d, e stored, running c gives c, a, b, d, e, and running a new f gives f, a, b,
    // c, d. The comparison is exact, so a different case counts as another instruction.
    std::vector<std::string> list{instruction};
    for (auto& entry : defaults.get(keys::aiRecent))
        if (entry != instruction) list.push_back(std::move(entry));
    if (list.size() > kRecentLimit) list.resize(kRecentLimit);
    defaults.set(keys::aiRecent, list);
}

AIFormModel::Outcome AIFormModel::runInstruction(const std::string& text) {
    // Revision instructions stay out of the remembered list.
    if (!flags_.revise) remember(defaults_, text);
    run_ = Run{text, freeChange(), std::nullopt, context_, "replace"};
    return Outcome::ran;
}

AIFormModel::Outcome AIFormModel::choose() {
    // The last run is cleared first, so after a beep or a question `run` holds nothing stale.
    run_.reset();
    const std::string typed = trimmed(text_);
    // With rows but no selection, the first row counts as chosen.
    const Row* chosen = rows_.empty() ? nullptr : &rows_[selected_.value_or(0)];
    if (asking_) {
        // The value is copied, from the selected row or else from the typed text. Empty means
        // there is nothing to fill in, so the form beeps.
        const std::string value = chosen && chosen->kind == Row::Kind::value ? chosen->text : typed;
        if (value.empty()) return Outcome::beep;
        std::string prompt = asking_->prompt;
        if (asking_->param) {
            // The value is stored under the parameter's own key, then put in place of each marker:
            // for a parameter named "tone", every "{{tone}}" in the prompt becomes the value.
            defaults_.set(keys::aiParam(*asking_->param), value);
            prompt = replaced(std::move(prompt), "{{" + *asking_->param + "}}", value);
        }
        run_ = Run{std::move(prompt), asking_->change, asking_->model, context_, asking_->place};
        return Outcome::ran;
    }
    // Without rows, as always while revising, the typed text itself is the instruction.
    if (!chosen) return typed.empty() ? Outcome::beep : runInstruction(typed);
    switch (chosen->kind) {
        case Row::Kind::action: {
            // This must be a copy: `refresh` below rebuilds the rows that `chosen` points into.
            const AIActionItem item = *chosen->action;
            if (item.param) {
                // Setting `asking_` before the refresh makes the new rows the parameter's values;
                // the next `choose` then takes the branch above.
                asking_ = item;
                text_.clear();
                refresh();
                return Outcome::asking;
            }
            run_ = Run{item.prompt, item.change, item.model, context_, item.place};
            return Outcome::ran;
        }
        case Row::Kind::instruction:
        case Row::Kind::recent: return runInstruction(std::string(chosen->text));
        case Row::Kind::value: return Outcome::nothing;
    }
    return Outcome::nothing;
}

}  // namespace tovra
