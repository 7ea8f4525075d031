// ExportSettingsPane.hpp - the Export tab, whose last section, the export profiles, comes from
// the export feature through app/; and the PDF tab, which frames the export feature's print
// options and header and footer rows, also through app/.
#pragma once

#include <functional>
#include <memory>

#include "ui/PaneTable.hpp"
#include "ui/SettingsPaneView.hpp"

namespace Gtk {
class ScrolledWindow;
class TextView;
}  // namespace Gtk

namespace tovra {

class ExportSettingsPane final : public SettingsPaneView {
public:
    struct Hooks {
        /// The profiles section, placed last; none: the pane ends after "HTML".
        std::function<std::unique_ptr<SettingsPaneView>()> profiles;
    };

    static const PaneTable& table();
    /// The most lines an HTML field grows to before it scrolls.
    static constexpr int kFieldLines = 4;

    ExportSettingsPane(Defaults& defaults, int width, Hooks hooks);
    ~ExportSettingsPane() override;

    Gtk::Widget& widget() override;
    const PaneForm& form() const { return form_; }
    // For tests: an HTML field's text and its scrolled frame.
    Gtk::TextView& field(const std::string& key) const;
    Gtk::ScrolledWindow& fieldFrame(const std::string& key) const;

private:
    void addField(const PaneRow& row, FormSection& section);

    Defaults& defaults_;
    PaneForm form_;
    std::unique_ptr<SettingsPaneView> profiles_;
};

class PdfSettingsPane final : public SettingsPaneView {
public:
    /// Adds a view's rows to the form as one section and returns what keeps them working.
    using Frame = std::function<std::shared_ptr<void>(GroupedForm& form)>;
    struct Hooks {
        /// The margins and the page break, bound to printMargins and printBreakTopHeadings.
        Frame printOptions;
        /// The header and footer rows, bound to printHeader and printFooter.
        Frame headerFooter;
    };

    /// The keys the framed views are bound to, with their fallbacks.
    static const PaneTable& table();

    PdfSettingsPane(int width, Hooks hooks);
    ~PdfSettingsPane() override;
    Gtk::Widget& widget() override;
    GroupedForm& form() { return *form_; }

private:
    std::unique_ptr<GroupedForm> form_;
    std::shared_ptr<void> options_;
    std::shared_ptr<void> headerFooter_;
};

}  // namespace tovra
