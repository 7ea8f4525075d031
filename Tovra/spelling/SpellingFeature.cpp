// SpellingFeature.cpp - the spelling commands: the page hands over its text and where to start,
// enchant finds the next misspelled word, the page selects it and the spelling window shows it.
// Each window keeps its own ignored words.
#include "spelling/SpellingFeature.hpp"

#include <gtkmm.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include "editor/EditorServices.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "editor/WindowKinds.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "platform/SerialQueue.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "spelling/SpellChecker.hpp"
#include "spelling/SpellingDialog.hpp"
#include "web/BridgeValues.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;

namespace tovra {

namespace {

/// A note edited while it was being checked is asked for again, this often at most.
constexpr int kWholeNoteTries = 3;

// Counts surrogate pairs as two, so a letter and an emoji make 3 units. It needs valid UTF-8,
// because stepping relies on each lead byte, and it stops at the first null character.
std::uint64_t utf16Length(const std::string& text) {
    std::uint64_t units = 0;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
    return units;
}

}  // namespace

SpellingFeature::SpellingFeature(WindowContext& context) : WindowFeature(context) {}

// The settings handler holds a bare this, so it must be disconnected before the object goes.
SpellingFeature::~SpellingFeature() { settingChanges_.disconnect(); }

// A shared pointer is needed because the handlers and page callbacks hold weak pointers to the
// feature.
std::shared_ptr<WindowFeature> makeSpelling(WindowContext& context) {
    return std::make_shared<SpellingFeature>(context);
}

void SpellingFeature::install(WindowKinds& kinds, Gio::ActionMap& actions) {
    // The handlers registered below hold only this weak pointer: they do not keep the feature
    // alive, and they do nothing once it is gone.
    const auto weak = weakFrom(this);
    const auto add = [&](const char* name, void (SpellingFeature::*run)()) {
        actions.add_action(name, [weak, run] {
            if (const auto self = weak.lock()) (self.get()->*run)();
        });
    };
    add("checkSpelling", &SpellingFeature::checkSpelling);
    add("showGuessPanel", &SpellingFeature::showGuessPanel);
    kinds.on(PageKind::textTags, [weak](const BridgeMessage& message) {
        if (const auto self = weak.lock()) self->handleSpeech(message);
    });
    auto& defaults = context().services().defaults;
    // Read before the signal is connected, so the first change is compared with the real setting.
    // A setting that was never stored counts as off.
    spellCheck_ = defaults.find(keys::spellCheck).value_or(false);
    settingChanges_ = defaults.signalChanged().connect([this] { settingsChanged(); });
}

void SpellingFeature::settingsChanged() {
    const bool on = context().services().defaults.find(keys::spellCheck).value_or(false);
    // The exchange stores the new value even when the method returns here. Only a step from off to
    // on goes further; an unchanged value or a switch to off ends here.
    if (on == std::exchange(spellCheck_, on) || !on) return;
    // The web view checks only the words typed from now on: the rest of the note is checked here.
    if (context().facts().attached()) markWholeNote(kWholeNoteTries);
}

// Goes through four stages: the page gives its text, the background queue checks it, the main
// queue takes the ranges back, and the page draws them and says whether they were stale. The
// feature or the page can go away between any two stages, so each callback locks the weak pointer
// again.
void SpellingFeature::markWholeNote(int tries) {
    context().call(PageKind::spellText, json::object(), [weak = weakFrom(this), tries](const BridgeResult& result) {
        const auto self = weak.lock();
        if (!self || !result.ok() || !result.value().is_object()) return;
        const json* text = bridgeField(result.value(), "text");
        if (!text || !text->is_string()) return;
        const auto& services = self->context().services();
        // The text and the ignored words are copied in, as the job may run on another thread while
        // the window goes on changing its own set.
        auto check = [weak, tries, text = text->get<std::string>(), ignored = self->ignoredWords_,
                      queue = &services.mainQueue] {
            json ranges = json::array();
            runGuarded(
                [&] {
                    // A checker of its own: enchant's dictionaries are not shared between threads.
                    const auto speller = SpellChecker::open();
                    // This leaves only the inner lambda: with no dictionary, an empty list of
                    // ranges is still posted.
                    if (!speller) return;
                    for (const auto& miss : speller->misses(text, ignored))
                        ranges.push_back(json::array({miss.location, miss.length}));
                },
                "whole-note spelling");
            queue->post([weak, tries, ranges = std::move(ranges)] {
                const auto self = weak.lock();
                // Spelling may have been switched off, or the page detached, while the check ran;
                // its ranges are then dropped.
                if (!self || !self->spellCheck_ || !self->context().facts().attached()) return;
                self->context().call(PageKind::spellMarks, {{"ranges", ranges}}, [weak, tries](const BridgeResult& result) {
                    const auto self = weak.lock();
                    if (!self || !result.ok() || !result.value().is_object()) return;
                    const json* stale = bridgeField(result.value(), "stale");
                    // Comparing the JSON value with true lets a field of another type count as not
                    // stale instead of throwing. Starting from 3, the rounds run with 3, 2 and 1,
                    // and the last one does not ask again.
                    if (stale && *stale == true && tries > 1 && self->spellCheck_) self->markWholeNote(tries - 1);
                });
            });
        };
        if (services.background) {
            services.background->async(std::move(check));
        } else {
            check();
        }
    });
}

void SpellingFeature::applySpellChecking(WebKitWebContext* context, bool on) {
    if (!context) return;
    if (on) {
        // The tag is looked up without loading a dictionary, by the same candidate order the
        // checker uses. When nothing serves, WebKit is still given a language to work with.
        const std::string language = SpellChecker::availableLanguage().value_or("en_US");
        // WebKit expects a list ended by null. The entry points into the string above, which must
        // stay alive through the call.
        const char* languages[] = {language.c_str(), nullptr};
        webkit_web_context_set_spell_checking_languages(context, languages);
    }
    webkit_web_context_set_spell_checking_enabled(context, on);
}

void SpellingFeature::checkSpelling() {
    if (context().facts().attached()) findMisspelling();
}

void SpellingFeature::showGuessPanel() {
    // A second call while the window shows only hides it and starts no search.
    if (spelling_ && spelling_->visible()) {
        spelling_->hide();
        return;
    }
    auto* window = context().gtkWindow();
    if (!window) return;
    // Built on first use and then kept, so hiding and showing reuse the same dialog. Its callbacks
    // hold weak pointers because the feature owns the dialog; shared ones would form a cycle and
    // neither would be freed.
    if (!spelling_) {
        const auto weak = weakFrom(this);
        spelling_ = std::make_shared<SpellingDialog>(
            *window,
            SpellingDialog::Actions{
                .change =
                    [weak](const std::string& replacement) {
                        const auto self = weak.lock();
                        if (!self || !self->context().facts().attached() || !self->context().web()) return;
                        // Typed over the selected word, so the page's undo takes it.
                        webkit_web_view_execute_editing_command_with_argument(self->context().web()->webView(),
                                                                              "InsertText", replacement.c_str());
                        // Comes after the editing command, as the search asks the page for its
                        // text afresh and should find the replacement in it.
                        self->findMisspelling();
                    },
                .findNext =
                    [weak] {
                        if (const auto self = weak.lock(); self && self->context().facts().attached()) self->findMisspelling();
                    },
                .ignore =
                    [weak](const std::string& word) {
                        if (const auto self = weak.lock()) {
                            // The word must be in the set before the search starts, or the same
                            // word could be found again. It is recorded even when no page is
                            // attached.
                            self->ignoreSpelling(word);
                            if (self->context().facts().attached()) self->findMisspelling();
                        }
                    },
            });
    }
    // The window opens with its previous contents; the search fills it only when the page has
    // answered.
    spelling_->show();
    if (context().facts().attached()) findMisspelling();
}

void SpellingFeature::ignoreSpelling(const std::string& word) {
    // The set keeps the exact spelling, so ignoring "Teh" leaves "teh" a misspelling.
    if (!word.empty()) ignoredWords_.insert(word);
}

// Asks the page for its text and start offset, and does the rest in the answer: find the next
// miss, refresh the spelling window, select the word. An answer without a text or a numeric offset
// changes nothing.
void SpellingFeature::findMisspelling() {
    context().call(PageKind::spellText, json::object(), [weak = weakFrom(this)](const BridgeResult& result) {
        const auto self = weak.lock();
        if (!self || !result.ok() || !result.value().is_object()) return;
        const json* text = bridgeField(result.value(), "text");
        const json* from = bridgeField(result.value(), "from");
        if (!text || !text->is_string() || !from || !from->is_number()) return;
        const auto& source = text->get_ref<const std::string&>();
        // Negative values are raised to 0 before the cast, since converting a negative double to
        // an unsigned integer is undefined.
        const double start = std::max(0.0, from->get<double>());
        // An offset past the end becomes the text's length: 50 in a text of 12 units becomes 12,
        // and the search then wraps to the beginning.
        const auto offset = std::min<std::uint64_t>(static_cast<std::uint64_t>(start), utf16Length(source));
        // Loaded at the first search and kept for later ones. If no dictionary was found, each new
        // search tries again.
        if (!self->speller_) self->speller_ = SpellChecker::open();
        const auto miss = self->speller_ ? self->speller_->next(source, offset, self->ignoredWords_) : std::nullopt;
        // The spelling window may never have been opened; the miss is then only selected in the
        // page. With no miss, the window is cleared instead of keeping the last word.
        if (self->spelling_)
            self->spelling_->update(miss ? miss->word : "", miss ? self->speller_->suggestions(miss->word)
                                                                 : std::vector<std::string>{});
        if (!miss) return;
        // The offsets are already in the page's UTF-16 units: a miss at 8 with length 3 is
        // selected from 8 to 11.
        self->context().call(PageKind::selectionSet,
                             {{"anchor", miss->location}, {"head", miss->location + miss->length}},
                             [](const BridgeResult&) {});
    });
}

}  // namespace tovra
