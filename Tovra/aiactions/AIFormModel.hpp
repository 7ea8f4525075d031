// AIFormModel.hpp - what the AI form shows and does, without widgets: the rows for the typed
// text, the selected row, the context shown, the note, the keys and the choice that starts a run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/AIActionItem.hpp"

namespace tovra {

class Defaults;

/// Main thread only. The model reads the settings store at every refresh and writes
/// `aiRecent`, `aiContext` and `aiParam.<param>` as the user chooses.
class AIFormModel {
public:
    /// What the page's selection allows, and the provider.
    struct Flags {
        /// Only an instruction is asked for: no action list, no context choice.
        bool revise = false;
        /// Nothing is selected: new text is inserted.
        bool insert = false;
        bool inTable = false;
        bool inImage = false;
        /// The selected text stays as it is: only what adds text may run.
        bool keep = false;
        bool inDiagram = false;
        /// Only actions whose change is "meta" may run.
        bool metaOnly = false;
        /// The provider's name when it is not on this computer.
        std::optional<std::string> remote = std::nullopt;
    };

    struct Row {
        enum class Kind { action, instruction, recent, value };
        Kind kind = Kind::instruction;
        /// The instruction, the remembered instruction or the value; the action's name.
        std::string text;
        std::optional<AIActionItem> action;
        bool operator==(const Row&) const = default;
    };

    /// What the form hands to the run.
    struct Run {
        std::string instruction;
        std::string change;
        std::optional<std::string> model;
        std::string context;
        std::string place;
        bool operator==(const Run&) const = default;
    };

    /// What a choice did.
    enum class Outcome {
        /// Nothing to run: the beep.
        beep,
        /// The action asks for its parameter first: the field empties and the rows change.
        asking,
        /// `run` holds the run.
        ran,
        /// A value row outside the asking mode.
        nothing,
    };

    /// The rows most shown at once; more scroll.
    static constexpr std::size_t kVisibleRows = 12;
    /// The most instructions `aiRecent` keeps.
    static constexpr std::size_t kRecentLimit = 5;

    /// `defaults` outlives the model. `asking`: an action with a parameter whose value the
    /// form asks for at once; `text`: what the field starts with (an action's name).
    AIFormModel(Flags flags, std::vector<AIActionItem> actions, Defaults& defaults,
                std::optional<AIActionItem> asking = std::nullopt, std::string text = {});

    // The field.
    const std::string& text() const noexcept { return text_; }
    /// A new text in the field: the rows and the selection are made again.
    void setText(std::string text);
    std::string placeholder() const;

    // The list.
    const std::vector<Row>& rows() const noexcept { return rows_; }
    std::optional<std::size_t> selected() const noexcept { return selected_; }
    /// Selects a row (none when out of range) and shows its context.
    void select(std::optional<std::size_t> row);
    /// Down and Up: the next or previous row, kept at the ends. False without rows.
    bool moveDown();
    bool moveUp();
    /// The rows the list shows at once.
    std::size_t visibleRows() const noexcept { return std::min(rows_.size(), kVisibleRows); }
    /// A row's title and its themed icon name.
    std::string title(const Row& row) const;
    std::string icon(const Row& row) const;

    // The context.
    /// The pop-up's items, in order: the title and the value.
    std::vector<std::pair<std::string, std::string>> contextItems() const;
    /// The value the pop-up shows.
    const std::string& chosenContext() const noexcept { return context_; }
    /// The user picked `value` in the pop-up.
    void pickContext(const std::string& value);
    /// The note under the form; empty when hidden.
    std::string note() const;

    // Choosing.
    /// The selected action, or the one asked about.
    std::optional<AIActionItem> action() const;
    const std::optional<AIActionItem>& asking() const noexcept { return asking_; }
    /// Return or a double click.
    Outcome choose();
    /// The run of the last choice that ran.
    const std::optional<Run>& run() const noexcept { return run_; }
    /// The change of a free instruction under these flags.
    std::string freeChange() const;

    /// Puts `instruction` first in `aiRecent`, without repeats, at most five kept.
    static void remember(Defaults& defaults, const std::string& instruction);

    const Flags& flags() const noexcept { return flags_; }

private:
    void refresh();
    void showContext();
    bool passes(const AIActionItem& action, const std::string& typed) const;
    Outcome runInstruction(const std::string& text);

    Flags flags_;
    std::vector<AIActionItem> actions_;
    Defaults& defaults_;
    std::optional<AIActionItem> asking_;
    std::string text_;
    std::vector<Row> rows_;
    std::optional<std::size_t> selected_;
    std::string context_ = "nearby";
    /// The action's name (empty: none) and the context picked for it.
    std::optional<std::pair<std::string, std::string>> picked_;
    std::optional<Run> run_;
};

}  // namespace tovra
