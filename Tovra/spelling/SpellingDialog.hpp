// SpellingDialog.hpp - the small window that shows a window's misspelled word with the
// dictionary's suggestions, and changes, ignores or goes on to the next word.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Window;
}

namespace tovra {

class SpellingDialog {
public:
    struct Actions {
        /// Replace the selected misspelling with this word.
        std::function<void(const std::string&)> change;
        std::function<void()> findNext;
        /// Spell this word right in the window from now on.
        std::function<void(const std::string&)> ignore;
    };

    SpellingDialog(Gtk::Window& parent, Actions actions);
    ~SpellingDialog();
    SpellingDialog(const SpellingDialog&) = delete;
    SpellingDialog& operator=(const SpellingDialog&) = delete;

    /// Shows `word` ("" when none is misspelled) and its suggestions.
    void update(const std::string& word, const std::vector<std::string>& suggestions);
    const std::string& word() const noexcept { return word_; }
    std::vector<std::string> suggestions() const;

    bool visible() const;
    void show();
    void hide();

private:
    struct Widgets;
    std::unique_ptr<Widgets> widgets_;
    Actions actions_;
    std::string word_;
};

}  // namespace tovra
