// SpellingFeature.hpp - the spelling commands of a window (Check Document Now, the spelling
// window, the words the tab ignores) and the word classes the page colours.
#pragma once

#include <sigc++/connection.h>

#include <memory>
#include <set>
#include <string>

#include "editor/WindowFeature.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace tovra {

class SpellChecker;
class SpellingDialog;
struct BridgeMessage;

class SpellingFeature final : public WindowFeature {
public:
    explicit SpellingFeature(WindowContext& context);
    ~SpellingFeature() override;

    /// Check Document Now and Show Spelling and Grammar; the page's word classes; the whole
    /// note checked when spelling while typing is switched on.
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;

    /// Selects the next misspelled word in the page and shows it in the spelling window.
    void checkSpelling();
    /// Hides the spelling window when it shows, else shows it and finds the next misspelling.
    void showGuessPanel();
    /// Spells `word` right in this window from now on.
    void ignoreSpelling(const std::string& word);
    /// The words this window ignores.
    const std::set<std::string>& ignoredWords() const noexcept { return ignoredWords_; }
    /// The spelling window, once shown.
    SpellingDialog* spellingDialog() const noexcept { return spelling_.get(); }
    /// Switches spelling while typing for every page of `context`, in the dictionary's language.
    static void applySpellChecking(WebKitWebContext* context, bool on);

private:
    void findMisspelling();
    void settingsChanged();
    /// Underlines every misspelling of the note in the page, checked off the main thread; asks
    /// again, `tries` times at most, when the text changed while it was checked.
    void markWholeNote(int tries);
    /// The page's "text.tags": tagged off the main thread, answered on it.
    void handleSpeech(const BridgeMessage& message);

    std::set<std::string> ignoredWords_;
    std::shared_ptr<SpellingDialog> spelling_;
    std::shared_ptr<SpellChecker> speller_;
    bool spellCheck_ = false;
    sigc::connection settingChanges_;
};

std::shared_ptr<WindowFeature> makeSpelling(WindowContext& context);

}  // namespace tovra
