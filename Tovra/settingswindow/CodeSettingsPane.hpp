// CodeSettingsPane.hpp - the Code tab (code blocks and Markdown source) and the Math tab (math
// syntax, equation numbers and how formulas are copied).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ui/PaneTable.hpp"
#include "settingswindow/SettingsWindow.hpp"

namespace tovra {

class CodeSettingsPane final : public SettingsPaneView {
public:
    /// A language: the id code blocks name it by, and its label.
    using Language = std::pair<std::string, std::string>;

    static const PaneTable& table();

    /// The entries of a language list: the elements of exactly two strings, in order; none at all
    /// when the text is not an array of arrays of strings.
    static std::vector<Language> parseLanguages(const std::string& text);
    /// The same from a file; none when it cannot be read.
    static std::vector<Language> readLanguages(const std::filesystem::path& file);
    /// The application's list, read once per run.
    static const std::vector<Language>& languages();

    /// The "Default language" choices for the stored `value` over `list`.
    static std::vector<PaneChoice> languageChoices(const std::string& value, const std::vector<Language>& list);

    /// `list`: the languages offered; the application's when not given.
    CodeSettingsPane(Defaults& defaults, int width);
    CodeSettingsPane(Defaults& defaults, int width, std::vector<Language> list);
    Gtk::Widget& widget() override { return form_.widget(); }
    const PaneForm& form() const { return form_; }

private:
    Defaults& defaults_;
    std::vector<Language> list_;
    PaneForm form_;
};

class MathSettingsPane final : public SettingsPaneView {
public:
    static const PaneTable& table();

    MathSettingsPane(Defaults& defaults, int width);
    Gtk::Widget& widget() override { return form_.widget(); }
    const PaneForm& form() const { return form_; }

private:
    PaneForm form_;
};

}  // namespace tovra
