// ExportAppFeature.cpp
#include "export/ExportAppFeature.hpp"

#include "editor/EditorServices.hpp"
#include "export/ExportFeature.hpp"
#include "export/ExportProfilesMenu.hpp"
#include "export/ExportProfilesSection.hpp"
#include "export/ExportServices.hpp"
#include "export/ExportSettingsPane.hpp"
#include "export/PrintOptionsViews.hpp"
#include "themes/ThemeLibrary.hpp"

namespace tovra {

namespace {

// The export profiles as the Export pane holds a section.
class ExportProfilesView final : public SettingsPaneView {
public:
    // The section is owned here because widget() hands out the section's own widget, which must
    // not outlast it.
    explicit ExportProfilesView(std::unique_ptr<ExportProfilesSection> section) : section_(std::move(section)) {}
    Gtk::Widget& widget() override { return section_->widget(); }

private:
    std::unique_ptr<ExportProfilesSection> section_;
};

}  // namespace

ExportAppFeature::ExportAppFeature(AppFeatureServices services, const ThemeLibrary& themes)
    : services_(services), themes_(themes) {}

// Defaulted here because the header only forward-declares ExportProfilesMenu, and destroying its
// unique_ptr needs the complete type.
ExportAppFeature::~ExportAppFeature() = default;

std::vector<WindowFeatureMaker> ExportAppFeature::makeWindowFeatures() const { return {makeExport}; }

void ExportAppFeature::addServices(EditorServices& editors) {
    // Made on the first call only. Later calls hand out the same object, which keeps the webImages
    // of that first call.
    if (!exports_) exports_ = ExportServices::make(services_.defaults, services_.scheduler, editors.webImages);
    editors.exports = exports_;
}

std::vector<SettingsPaneEntry> ExportAppFeature::settingsPanes() {
    auto& defaults = services_.defaults;
    // The makers run after this method has returned. Capturing `defaults` by reference is fine,
    // since it binds to the object behind services_.defaults and not to the local name, but the
    // Export maker also holds `this`, so the feature must outlive the entries.
    return {
        {SettingsPane::export_,
         [this, &defaults](const SettingsPaneHost& host) {
             ExportSettingsPane::Hooks hooks;
             hooks.profiles = [this, &defaults]() -> std::unique_ptr<SettingsPaneView> {
                 ExportProfilesSection::Hooks section;
                 // Builds the list anew on each call, built-in themes first and user themes after
                 // them, each in its library's order.
                 section.themes = [&themes = themes_] {
                     std::vector<ThemeChoice> out;
                     for (const auto* list : {&themes.builtIns(), &themes.userThemes()})
                         for (const auto& theme : *list) out.push_back({theme.rawValue, theme.label});
                     return out;
                 };
                 return std::make_unique<ExportProfilesView>(
                     std::make_unique<ExportProfilesSection>(defaults, std::move(section)));
             };
             return std::make_unique<ExportSettingsPane>(defaults, host.width, std::move(hooks));
         }},
        {SettingsPane::pdf,
         [&defaults](const SettingsPaneHost& host) {
             // The same rows the PDF export asks with, bound to the same keys.
             PdfSettingsPane::Hooks hooks;
             hooks.printOptions = [&defaults](GroupedForm& form) {
                 return std::make_shared<PrintOptionsView>(defaults, form);
             };
             hooks.headerFooter = [&defaults](GroupedForm& form) {
                 return std::make_shared<HeaderFooterView>(defaults, form);
             };
             return std::make_unique<PdfSettingsPane>(host.width, std::move(hooks));
         }},
    };
}

void ExportAppFeature::addMenuSections(MenuSections& sections) {
    // Kept in a member so the menu's profiles live as long as the feature. A second call would
    // replace the earlier object.
    profilesMenu_ = std::make_unique<ExportProfilesMenu>(services_.defaults, sections);
}

}  // namespace tovra
