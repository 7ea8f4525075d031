// EditorController+Spelling.cpp - the spelling commands: the page hands over its text and where
// to start, enchant finds the next misspelled word, the page selects it and the spelling window
// shows it. Each window keeps its own ignored words.
#include <gtkmm.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include "editor/EditorController.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SpellChecker.hpp"
#include "editor/SpellingDialog.hpp"
#include "web/BridgeValues.hpp"
#include "web/EditorWebView.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// Counts in the UTF-16 units the page's offsets use: a code point above 0xFFFF takes two, so "a"
// and one emoji make 3. Expects valid UTF-8 and stops at the first zero byte.
std::uint64_t utf16Length(const std::string& text) {
    std::uint64_t units = 0;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
    return units;
}

}  // namespace

void EditorController::applySpellChecking(WebKitWebContext* context, bool on) {
    if (!context) return;
    // The languages are set before checking is switched on; switching it off leaves them as they
    // were.
    if (on) {
        const std::string language = SpellChecker::availableLanguage().value_or("en_US");
        // WebKit reads a null-terminated list. The pointer borrows from `language`, which has to
        // live until the call below returns.
        const char* languages[] = {language.c_str(), nullptr};
        webkit_web_context_set_spell_checking_languages(context, languages);
    }
    webkit_web_context_set_spell_checking_enabled(context, on);
}

void EditorController::checkSpelling() {
    if (attached_) findMisspelling();
}

// Works as a toggle: a visible window is hidden and no search starts. Otherwise the window is
// built once, kept in spelling_ and shown again on later calls.
void EditorController::showGuessPanel() {
    if (spelling_ && spelling_->visible()) {
        spelling_->hide();
        return;
    }
    if (!window_) return;
    if (!spelling_) {
        // The controller owns the dialog, so the actions hold it weakly; a shared pointer here
        // would keep both alive in a cycle.
        const auto weak = weak_from_this();
        spelling_ = std::make_shared<SpellingDialog>(
            window_->gtkWindow(),
            SpellingDialog::Actions{
                .change =
                    [weak](const std::string& replacement) {
                        const auto self = weak.lock();
                        if (!self || !self->attached_ || !self->web_) return;
                        // Typed over the selected word, so the page's undo takes it.
                        webkit_web_view_execute_editing_command_with_argument(self->web_->webView(), "InsertText",
                                                                              replacement.c_str());
                        // Searches again after the replacement, which moves the selection on to
                        // the next misspelling.
                        self->findMisspelling();
                    },
                .findNext =
                    [weak] {
                        if (const auto self = weak.lock(); self && self->attached_) self->findMisspelling();
                    },
                .ignore =
                    [weak](const std::string& word) {
                        if (const auto self = weak.lock()) {
                            // The word is remembered even when no page is attached; only the new
                            // search needs one.
                            self->ignoreSpelling(word);
                            if (self->attached_) self->findMisspelling();
                        }
                    },
            });
    }
    spelling_->show();
    if (attached_) findMisspelling();
}

void EditorController::ignoreSpelling(const std::string& word) {
    if (!word.empty()) ignoredWords_.insert(word);
}

// Asks the page for its text and start offset and does the rest when the answer comes. A failed or
// malformed answer ends the search with the selection and the spelling window untouched.
void EditorController::findMisspelling() {
    call("spell.text", json::object(), [weak = weak_from_this()](const BridgeResult& result) {
        const auto self = weak.lock();
        if (!self || !result.ok() || !result.value().is_object()) return;
        const json* text = bridgeField(result.value(), "text");
        const json* from = bridgeField(result.value(), "from");
        if (!text || !text->is_string() || !from || !from->is_number()) return;
        const auto& source = text->get_ref<const std::string&>();
        // Negative offsets become 0 before the cast, as converting a negative double to an
        // unsigned integer is undefined.
        const double start = std::max(0.0, from->get<double>());
        // An offset past the end is cut to the text's length: 12 in a text of 5 units becomes 5.
        const auto offset = std::min<std::uint64_t>(static_cast<std::uint64_t>(start), utf16Length(source));
        // Opened on the first search. If that gives nothing, the next search tries again and this
        // one counts as finding no word.
        if (!self->speller_) self->speller_ = SpellChecker::open();
        const auto miss = self->speller_ ? self->speller_->next(source, offset, self->ignoredWords_) : std::nullopt;
        // The window may not exist, as checkSpelling() does not build it. With no word found it
        // gets an empty word and no suggestions.
        if (self->spelling_)
            self->spelling_->update(miss ? miss->word : "", miss ? self->speller_->suggestions(miss->word)
                                                                 : std::vector<std::string>{});
        if (!miss) return;
        // Selects the whole word, so a word at 10 with length 4 gives anchor 10 and head 14. The
        // change action relies on this selection, since it types over it.
        self->call("selection.set", {{"anchor", miss->location}, {"head", miss->location + miss->length}},
                   [](const BridgeResult&) {});
    });
}

}  // namespace tovra
